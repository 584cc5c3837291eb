// The barrier's debug files: the summary, step, barrier-subproblem, normal
// and tangential tables (the direct-step table is written by the direct
// step itself) and the end-of-run report of the profile file.
#include "interior/bar_debug.h"

#include <cmath>
#include <cstdio>

#include "core/context.h"
#include "interior/bar_multipliers.h"
#include "interior/bar_mu.h"
#include "interior/bar_penalty.h"
#include "interior/barrier.h"
#include "interior/iterate_extremes.h"
#include "linalg/blas.h"
#include "linalg/kernel_profile.h"
#include "options/option_rows.h"
#include "runtime/debug_files.h"
#include "runtime/profile.h"
#include "runtime/solve_log.h"

namespace {

// Turns the state of the context and the barrier block into debug tables and an end-of-run report.
// The printers ask files() for the open family, do nothing without it, and skip streams that are
// not open. Opening also makes the direct-step table write its heading again; then come titles,
// column heads and start rows, and after a step one row per stream, read from the outcome and
// norms the step left in the block. Closing prints the report while the profile stream is still
// open. The enum values index the streams, so their order is shared with the direct step's stream
// numbers.
enum { kSumm = 0, kStep, kBarrier, kNormal, kTang, kDirect, kProfile };
// Loops up to this bound reach kSumm to kTang and leave kDirect (5) and kProfile (6) alone. A
// table added before kDirect shifts both and must be matched in bar_direct.cpp.
constexpr int kTables = 5;  // streams with a table of their own here

// Indexed by the enum, so the titles must stay in its order.
const char* const kTitles[kTables] = {"Summary information", "Step information", "Barrier subproblem information",
                                      "Normal subproblem information", "Tangential subproblem information"};

// The gate of the printers. The result can also be null when both options ask for output but no
// family is open, so callers test the pointer and not the options.
ZqDebugFiles* files(const ZQ_context* zq) {
  if (zq->opt.debug != optWord("debug", "problem") || zq->opt.outlev < 1) return nullptr;
  return zq->drv.dbg_bar;
}

// Objective as the host states it: unscaled, with the sign of a maximisation.
double hostObj(const ZQ_context* zq, double obj) {
  // The entry after the pre_m row factors belongs to the objective. With a factor of 0.5 a stored
  // 3 becomes 6; a zero factor is skipped because it would divide by zero.
  if (zq->opt.scale != 0 && zq->scale_factors && zq->scale_factors[zq->pre_m] != 0.0)
    obj /= zq->scale_factors[zq->pre_m];
  // With obj_goal 1 the solver works on the negated objective, so a stored -6 is printed as 6.
  return zq->obj_goal == 1 ? -obj : obj;
}

// Decides on the theta column in the heads and in the summary row alike; both must ask the same
// question or the columns no longer line up.
bool lbfgs(const ZQ_context* zq) { return zq->eff.hessopt == optWord("hessopt", "lbfgs"); }

// Writes column heads without titles, so that printDebugIterBar can repeat them in the middle of a
// table.
void headers(ZQ_context* zq, ZqDebugFiles* f) {
  // Tables are opened one by one, so a missing stream drops its text here and the calls below need
  // no test of their own.
  auto put = [&](int k, const char* text) {
    if (f->stream[k]) std::fputs(text, f->stream[k]);
  };
  put(kSumm, "  Iter    Res    Objective   PrimFeas  DualFeas    Comp     minComp   maxComp   aveComp"
             "  maxLmbda  minLmb_g  minSlack/ maxSlack   CGits      mu    Memory");
  put(kSumm, lbfgs(zq) ? "    theta\n" : "\n");
  put(kSumm, "--------  --- ------------- --------- --------- --------- --------- --------- ---------"
             " --------- --------- --------- --------- -------- --------- ------");
  put(kSumm, lbfgs(zq) ? " ---------\n" : "\n");
  put(kStep, "  Iter    Res    Objective   PrimFeas  DualFeas    Comp  "
             "    Delta   ||step||    ||v||    ||Zu||    ||SOC||   alphaS    alphaLS"
             " #bk #cr   pertH   regKKT  regAUG\n");
  put(kStep, "--------  --- ------------- --------- --------- ---------"
             " --------- --------- --------- --------- --------- --------- ---------"
             " --- ---  ------- ------- -------\n");
  put(kBarrier, "                 Barrier      Barrier   Barrier   Barrier\n");
  put(kBarrier, "  Iter    Res   Objective    PrimFeas  DualFeas     Comp "
                "   pi_obj    pi_con    nu_low      nu       a_red     a_cred"
                "      p_red     p_cred       mu      penErr\n");
  put(kBarrier, "--------  --- ------------- --------- --------- --------- --------- --------- --------- ---------"
                " ---------- ---------- ---------- ---------- --------- ---------\n");
  put(kNormal, "  Iter    Res    ||v||    ||vC||    ||vI||    ||vN||     cred     ||c||  ||c+Av|| type\n");
  put(kNormal, "--------  --- --------- --------- --------- --------- --------- -------- -------- ----\n");
  put(kTang, "                 Barrier      Barrier\n");
  put(kTang, "  Iter    Res   Objective    PrimFeas    CGits type\n");
  put(kTang, "--------  --- ------------- --------- -------- ----\n");
}

// Flushing after each set of rows hands them to the system, so they are still in the files if the
// process ends abruptly later.
void flushAll(ZqDebugFiles* f) {
  for (int k = 0; k < kTables; ++k)
    if (f->stream[k]) std::fflush(f->stream[k]);
}

// cidamax gives the position of the largest magnitude, used here as a zero-based index. An empty
// vector has no such entry, hence the test on n; its norm counts as 0.
double largestAbs(ZQ_context* zq, int n, const double* v) {
  return n > 0 ? std::fabs(v[cidamax(zq, n, v, 1)]) : 0.0;
}

}  // namespace

int openBarrierDebugFiles(ZQ_context* zq) {
  closeDebugFiles(zq, &zq->drv.dbg_bar, kDebugBarrier);
  // The direct step writes its heading once and then sets this flag. A newly opened file needs the
  // heading again, so the flag is cleared with the reopening.
  if (zq->bar) zq->bar->dirx.tableHeadDone = 0;
  return openDebugFiles(zq, &zq->drv.dbg_bar, kDebugBarrier);
}

void closeBarrierDebugFiles(ZQ_context* zq) {
  // With debugging off, or nothing open, there is neither a report to write nor a family to close.
  if (!files(zq)) return;
  // Must precede the closing call, since the report goes into a stream of the same family.
  printDebugFinalBar(zq);
  closeDebugFiles(zq, &zq->drv.dbg_bar, kDebugBarrier);
}

void printDebugFinalBar(ZQ_context* zq) {
  ZqDebugFiles* f = files(zq);
  if (!f) return;
  writeDebugRunHead(zq, f, kDebugBarrier);
  if (FILE* p = f->stream[kProfile]) {
    const ZqProfile* pr = zq->profile;
    // Without a profile the times print as 0 and the layout of the report stays the same.
    auto wall = [pr](int slot) { return pr ? double(pr->wall_total[slot]) : 0.0; };
    // The KKT system counts its own analyses, factorisations and solves;
    // the other lines take the calls the kernels counted.
    auto count = [zq](int slot) {
      // Only the three KKT slots are diverted to the record; without a barrier block they too fall
      // back on the kernel counts.
      const ZqKktNewton* x = zq->bar ? &zq->bar->kktx : nullptr;
      if (x && slot == kZqWallKktAnalyze) return int(x->analyses);
      if (x && slot == kZqWallKktFactor) return int(x->factorisations);
      if (x && slot == kZqWallKktSolve) return int(x->solverCalls);
      return int(zq->kernel_prof.calls[slot]);
    };
    std::fprintf(p, "Time solving Normal subproblem ........ %12.5f\n", wall(kZqWallNormal));
    std::fprintf(p, "Time solving Tangential subproblem .... %12.5f\n", wall(kZqWallTangential));
    std::fprintf(p, "Time computing LS multipliers ......... %12.5f\n", wall(kZqWallLsMultipliers));
    const struct {
      const char* label;
      int slot;
    } lines[] = {{"Av Product time/count .................", kZqWallAv},
                 {"ATv Product time/count ................", kZqWallATv},
                 {"ATA Product time/count ................", kZqWallATAProduct},
                 {"Hv Product time/count .................", kZqWallHv},
                 {"AUG Form time/count ...................", kZqWallAugForm},
                 {"AUG Analyze time/count ................", kZqWallAugAnalyze},
                 {"AUG Factorization time/count ..........", kZqWallAugFactor},
                 {"AUG Backsolve time/count ..............", kZqWallAugSolve},
                 {"KKT Form time/count ...................", kZqWallKktForm},
                 {"KKT Analyze time/count ................", kZqWallKktAnalyze},
                 {"KKT Factorization time/count ..........", kZqWallKktFactor},
                 {"KKT Backsolve time/count ..............", kZqWallKktSolve}};
    for (const auto& l : lines) std::fprintf(p, "%s %12.5f / %6d\n", l.label, wall(l.slot), count(l.slot));
    const int major = zq->num_iters, minor = zq->num_minor_iters;
    const ZqBarrier* b = zq->bar;
    const int fixedMajor = 0, fixedMinor = 0;
    // The counters live in the barrier block, so a run that never built one reports 0 for both.
    const int restoration = b ? b->loopx.mode3Iters : 0;
    const int perturbations = b ? b->dirx.hessPerturbCount : 0;
    // Quotients over no iterations print as 0.
    auto quot = [](int a, int c) { return c > 0 ? double(a) / double(c) : 0.0; };
    std::fprintf(p, "\nCounters\n");
    std::fprintf(p, "---------------------------------------\n");
    std::fprintf(p, "# Major Iterations (barrier) ...........%10d\n", major);
    std::fprintf(p, "# Minor Iterations (barrier) ...........%10d\n", minor);
    std::fprintf(p, "# Major Fixed Iterations (barrier) .....%10d\n", fixedMajor);
    std::fprintf(p, "# Minor Fixed Iterations (barrier) .....%10d\n", fixedMinor);
    std::fprintf(p, "%% Major Fixed Iterations (barrier) .....%6.2f\n", quot(fixedMajor, major));
    std::fprintf(p, "%% Minor Fixed Iterations (barrier) .....%6.2f\n", quot(fixedMinor, minor));
    std::fprintf(p, "# Restoration Iterations (barrier) .....%10d\n", restoration);
    std::fprintf(p, "%% Restoration Iterations (barrier) .....%6.2f\n", quot(restoration, major));
    std::fprintf(p, "# Hessian Perturbations (barrier) ......%10d\n", perturbations);
    std::fprintf(p, "---------------------------------------\n");
    std::fflush(p);
  }
}

void printProjectionInfo(ZQ_context* zq, FILE* stream, int first, int cgIter, double rNorm, double prNorm,
                         double rPr, double cosine) {
  if (!stream) return;
  if (first) {
    std::fputs(" Iter(maj/min)   CGiter    ||r||     ||Pr||     rPr       cos\n", stream);
    std::fputs("---------------  -------  --------  --------  --------  --------\n", stream);
    std::fprintf(stream, "%7d/%7d  %7d  %9.2e  %9.2e  %9.2e  %9.2e\n", zq->num_iters + 1, zq->num_minor_iters + 1,
                 cgIter, rNorm, prNorm, rPr, cosine);
  } else {
    // With tab stops of eight, two tabs and a blank fill the 17 columns that the iteration pair
    // and its two blanks take in the first line (7 + 1 + 7 + 2), so the CG counts stay aligned.
    std::fprintf(stream, "\t\t %7d  %9.2e  %9.2e  %9.2e  %9.2e\n", cgIter, rNorm, prNorm, rPr, cosine);
  }
}

// Needs a block whose start point is already evaluated: the rows read the objective, the
// constraint values cB, mu and the trust radius. No step exists yet, so the result column shows
// dashes and the step columns stay blank.
void printDebugHeadBar(ZQ_context* zq) {
  ZqDebugFiles* f = files(zq);
  ZqBarrier* b = zq->bar;
  if (!f || !b) return;
  char rel[16];
  zqReleaseText(rel);
  // Cuts the release text to at most 14 characters for the title line.
  rel[14] = '\0';
  for (int k = 0; k < kTables; ++k)
    if (FILE* s = f->stream[k]) std::fprintf(s, "%s (Barrier Algorithm)\n%s\n\n", rel, kTitles[k]);
  headers(zq, f);
  const int it = zq->num_iters;
  const double obj = hostObj(zq, b->objAtIterate);
  const double feas = b->loopx.feaserr;
  // The barrier table measures feasibility by the largest entry of cB, the constraints with their
  // slacks, while the summary and step tables show feaserr.
  const double barFeas = largestAbs(zq, b->numCons, b->cB);
  const double penErr = penaltyErrorInfNorm(zq, b->xB);
  if (FILE* s = f->stream[kSumm]) {
    std::fprintf(s, "%8d  --- %13.5e %9.2e  \t\t\t\t\t\t\t\t\t\t\t\t         %9.2e ", it, obj, feas, b->mu);
    std::fprintf(s, "%6zu\n", MemoryUsageGetCurrentRSS_Mb());
  }
  if (FILE* s = f->stream[kStep])
    std::fprintf(s, "%8d  --- %13.5e %9.2e                     %9.2e\n", it, obj, feas, b->trRadius);
  if (FILE* s = f->stream[kBarrier])
    std::fprintf(s, "%8d  --- %13.5e %9.2e  \t\t\t\t\t\t        %9.2e \t\t\t\t              %9.2e %9.2e\n", it,
                 hostObj(zq, b->phiB), barFeas, zq->eff.initpenalty, b->mu, penErr);
  if (FILE* s = f->stream[kNormal]) std::fprintf(s, "%8d  ---\n", it);
  if (FILE* s = f->stream[kTang]) std::fprintf(s, "%8d  --- %13.5e %9.2e\n", it, hostObj(zq, b->phiB), barFeas);
  flushAll(f);
}

// Call it once the step's outcome is settled: the label, the iteration number and the norms all
// come from fields that the next step overwrites.
void printDebugIterBar(ZQ_context* zq) {
  ZqDebugFiles* f = files(zq);
  ZqBarrier* b = zq->bar;
  if (!f || !b) return;
  // At higher output levels the heads return at 20, 40, 60 and so on minor iterations. Zero is
  // left out because the heads already stand at the top then.
  if (zq->opt.outlev > 2 && b->loopx.minorIterations > 0 && b->loopx.minorIterations % 20 == 0) headers(zq, f);
  const int outcome = b->stepOutcome;
  // Outcomes 1 and 4 both count as accepted; 2 is a rejection, and other values print as Err.
  const bool accepted = outcome == 1 || outcome == 4;
  const char* res = accepted ? "Acc" : outcome == 2 ? "Rej" : "Err";
  // Accepted rows carry the iteration number. The others get ten blanks, the width of "%8d" and
  // its two spaces, so the columns still line up.
  char prefix[16];
  if (accepted)
    std::snprintf(prefix, sizeof prefix, "%8d  ", zq->num_iters);
  else
    std::snprintf(prefix, sizeof prefix, "%s", "          ");
  const double obj = hostObj(zq, b->objAtIterate);
  const double feas = b->loopx.feaserr, dual = b->optDualErr, comp = b->loopx.optCompErr;
  const int np = b->numPrimal, m = b->numCons;
  // The marks end the rows: "*" for penaltyOn of 2 or more and "F" for barrier mode 3 in the
  // summary, "W" for watchdog state 1 in the summary and barrier tables.
  const char* penMark = b->penaltyOn >= 2 ? "*" : " ";
  const char* phaseMark = b->barrierMode == 3 ? "F" : " ";
  const char* lsMark = b->watchdogState == 1 ? "W" : " ";
  // Only these step kinds are split into a normal and a tangential part. For the others the two
  // vectors may hold an earlier step, so their norms are not printed.
  const bool cgStep = b->stepKind == 1 || b->stepKind == 3;

  if (FILE* s = f->stream[kSumm]) {
    double minC = 0.0, maxC = 0.0, aveC = 0.0;
    getDualityGap(zq, b->xB, b->lambdaB, 0, &minC, &maxC, &aveC);
    // The slacks follow the numBarVars variables in the primal vector.
    const double* slacks = b->xB + b->numBarVars;
    std::fprintf(s, "%s", prefix);
    std::fprintf(s, "%3s %13.5e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e/%9.2e %8d %9.2e ", res, obj, feas,
                 dual, comp, minC, maxC, aveC, getMaxLambdaVal(zq, b->lambdaB), getMinIneqLambdaVal(zq, b->lambdaB),
                 getMinSlackVal(zq, slacks), getMaxSlackVal(zq, slacks), b->cgIters, b->mu);
    std::fprintf(s, "%6zu ", MemoryUsageGetCurrentRSS_Mb());
    // Fills the theta column, which the heads have under the same condition.
    if (lbfgs(zq)) std::fprintf(s, "%9.2e", b->lbfgsSigma);
    std::fprintf(s, "%1s %1s %1s\n", penMark, phaseMark, lsMark);
  }
  if (FILE* s = f->stream[kStep]) {
    std::fprintf(s, "%s", prefix);
    std::fprintf(s, "%3s %13.5e %9.2e %9.2e %9.2e %9.2e %9.2e", res, obj, feas, dual, comp, b->trRadius, b->stepNorm);
    if (cgStep && b->vNormal && b->uTangential)
      std::fprintf(s, " %9.2e %9.2e", cdnrm2(zq, np, b->vNormal, 1), cdnrm2(zq, np, b->uTangential, 1));
    else
      std::fprintf(s, "  --------  --------");
    // The regularisation can sit in the projection system or in the KKT record; the larger one is
    // shown, as the direct step also judges it.
    const double regAUG = b->aug.delta > b->kkt.regAUG ? b->aug.delta : b->kkt.regAUG;
    // dxSOC is measured only when a second-order correction was taken, since otherwise its content
    // does not belong to this step.
    if (b->socTaken && b->dxSOC)
      std::fprintf(s, " %9.2e %9.2e %9.2e %3d %3d  %7.1e %7.1e %7.1e\n", cdnrm2(zq, np, b->dxSOC, 1), b->stepLength,
                   b->alpha, b->backtracks, b->correctorCountPrev, b->kkt.pertH, b->kkt.regKKT, regAUG);
    else
      std::fprintf(s, "  -------- %9.2e %9.2e %3d %3d  %7.1e %7.1e %7.1e\n", b->stepLength, b->alpha, b->backtracks,
                   b->correctorCountPrev, b->kkt.pertH, b->kkt.regKKT, regAUG);
  }
  if (FILE* s = f->stream[kBarrier]) {
    std::fprintf(s, "%s", prefix);
    std::fprintf(s,
                 "%3s %13.5e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %10.2e %10.2e %10.2e %10.2e %9.2e %9.2e %1s\n",
                 res, hostObj(zq, b->phiB), b->barPrimFeas, b->barDualFeas, b->barComp, b->penaltyPiRatio,
                 b->penaltyPi, b->nuLow, zq->eff.initpenalty, b->aRed, b->lsx.aRedC, b->pRed, b->lsx.pRedC, b->mu,
                 penaltyErrorInfNorm(zq, b->xB), lsMark);
  }
  if (FILE* s = f->stream[kNormal]) {
    std::fprintf(s, "%s", prefix);
    // A step without a normal part prints 0 here, where the step table prints dashes.
    const double v = cgStep && b->vNormal ? cdnrm2(zq, np, b->vNormal, 1) : 0.0;
    std::fprintf(s, "%3s %9.2e %9.2e %9.2e %9.2e %9.2e %8.2e %8.2e %4s\n", res, v, 0.0, 0.0, 0.0, 0.0, b->cNorm, 0.0,
                 "UNKN");
  }
  if (FILE* s = f->stream[kTang]) {
    std::fprintf(s, "%s", prefix);
    // The CG count is printed only for steps that ran CG; a direct step shows 0 even if cgIters
    // still holds an older count.
    std::fprintf(s, "%3s %13.5e %9.2e %8d %4s\n", res, hostObj(zq, b->phiB), b->barPrimFeas, cgStep ? b->cgIters : 0,
                 "UNKN");
  }
  (void)m;
  flushAll(f);
}
