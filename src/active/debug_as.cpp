// The active-set debug files.
#include "active/debug_as.h"

#include <cstdio>

#include "active/active_block.h"
#include "active/presolved_view.h"
#include "core/context.h"
#include "options/option_rows.h"
#include "runtime/debug_files.h"
#include "runtime/profile.h"
#include "runtime/solve_log.h"

namespace {

// Indices into the stream array of the debug files. The first five also index kTitles and are the
// tables that get a row per iteration; kProfile must stay last, because the loops up to 5 rely on
// leaving it out.
enum { kSumm = 0, kStep, kLp, kEqp, kActSet, kProfile };

// In the order of the enum above; a new table needs its title at the same place.
const char* const kTitles[5] = {"Summary information", "Step information", "LP subproblem information",
                                "EQP subproblem information", "Active Set information"};

// The gate for all printing and closing here: null unless the debug option is "problem" and outlev
// is at least 1, and also null when no files have been opened. Callers only test for null.
ZqDebugFiles* files(ZQ_context* zq) {
  if (zq->opt.debug != optWord("debug", "problem") || zq->opt.outlev < 1) return nullptr;
  return zq->drv.dbg_act;
}

// Tests the block first, since the headers may be asked for without one.
bool misqpMode(const ZQ_context* zq) { return zq->act && zq->act->misqp; }

// Writes the column titles of the five tables. head is true for the titles at the start of a run
// and false for repeats; it changes only the step table, where the repeated titles include the
// step type.
void headers(ZQ_context* zq, ZqDebugFiles* f, bool head) {
  // A stream may be missing on its own, so each one is tested and the other tables are still
  // written.
  auto put = [&](int k, const char* text) {
    if (f->stream[k]) std::fputs(text, f->stream[k]);
  };
  put(kSumm, "  Iter    Res    Objective   PrimFeas  DualFeas    Comp     CGits "
             "     ared       pred     ||d||   ||lmbda||     nu\n");
  put(kSumm, "--------  --- ------------- --------- --------- --------- -------- "
             "---------- ---------- --------- --------- ---------\n");
  put(kStep, "  Iter    Res    Objective   PrimFeas");
  // The step table has two layouts. printDebugIterAS chooses its row by the same test, so a column
  // added to one side has to be added to the other.
  if (misqpMode(zq)) {
    put(kStep, "   DeltaC    DeltaI    ||d||     ||dI||   ||dSOC||\n");
    put(kStep, "--------  --- ------------- --------- --------- --------- --------- --------- ---------\n");
  } else {
    put(kStep, "   DeltaLP   alphaLP   ||dLP||   ||dN||   DeltaEQP  alphaEQP  ||dEQP||");
    if (head) {
      put(kStep, "    Delta     ||d||   ||dSOC||   tauPLP\n");
      put(kStep, "--------  --- ------------- --------- --------- --------- --------- --------- --------- "
                 "--------- --------- --------- --------- ---------\n");
    } else {
      put(kStep, "    Delta     ||d||   ||dSOC||   tauPLP  type\n");
      put(kStep, "--------  --- ------------- --------- --------- --------- --------- --------- --------- "
                 "--------- --------- --------- --------- --------- -----\n");
    }
  }
  put(kLp, "  Iter    Res    LPobj    LPinfeas   DeltaLP  ||dLP||  #LP #QP LPits status\n");
  put(kLp, "--------  --- ---------- --------- --------- --------- --- --- -----    ---\n");
  put(kEqp, "  Iter    Res    EQPobj   DeltaEQP  ||dEQP||     tol  "
            " #EQP CGits relCG status   tauEQP  type newViol  maxViol   distViol  alphaEQP\n");
  put(kEqp, "--------  --- ---------- --------- --------- --------- ---- ----- -----     -- --------- ---- "
            "------- --------- --------- ---------\n");
  put(kActSet, "  Iter     #work    #eq    #ineq   #bnds    #TR "
               " #ch(wk) #ch(TR)    #deg   #degEq  #degIn  #degBd  bnd=TR\n");
  put(kActSet, "------  ------  ------  ------  ------  ------  ------ | ------  ------  ------  ------  ------\n");
}

// The same step_type reads differently by how the step was computed: 3 is "DSOC " for an SQP or
// direct step and "CGSOC" otherwise. Codes 5 and 6 have a name only in the first group. The texts
// are five characters wide to keep the column aligned.
const char* stepKind(const ZqActiveSet* a) {
  if (a->sqp_step || a->direct_eqp) {
    switch (a->step_type) {
      case 1: return "DNWT ";
      case 2: return "DCHY ";
      case 3: return "DSOC ";
      case 5: return "DIQP ";
      case 4:
      case 6: return "DLS  ";
      default: return "UNK  ";
    }
  }
  switch (a->step_type) {
    case 1: return "CGNWT";
    case 2: return "CGCHY";
    case 3: return "CGSOC";
    case 4: return "CGLS ";
    default: return "UNK  ";
  }
}

double percent(int part, int whole) { return whole > 0 ? double(part) / double(whole) : 0.0; }

}  // namespace

// Files left from an earlier run are closed first, which also writes their totals, before the
// pointer in the driver state is used for the new set.
int openSlqpDebugFiles(ZQ_context* zq) {
  if (zq->drv.dbg_act) closeSlqpDebugFiles(zq);
  return openDebugFiles(zq, &zq->drv.dbg_act, kDebugActiveSet);
}

// Writes the closing totals from the counters of the active-set block and the profile, so it has
// to run while both still exist. Without files or block it does nothing.
void printDebugFinalAS(ZQ_context* zq) {
  ZqDebugFiles* f = files(zq);
  ZqActiveSet* a = zq->act;
  if (!f || !a) return;
  writeDebugRunHead(zq, f, kDebugActiveSet);
  if (FILE* p = f->stream[kProfile]) {
    const ZqProfile* pr = zq->profile;
    const double wall = getElapsedTime(pr, kZqWallSolve);
    // Share of the solve's wall time: 2 of 8 seconds print as 25.0. A zero wall time or a missing
    // profile gives 0 instead of a division by zero or a null read.
    auto pct = [&](int slot) { return wall > 0 ? 100.0 * (pr ? pr->wall_total[slot] : 0.0) / wall : 0.0; };
    auto t = [&](int slot) { return pr ? double(pr->wall_total[slot]) : 0.0; };
    std::fprintf(p, "LP solve time/count ................... %12.5f / %6d  (%4.1f%% )\n", t(kZqWallLp), a->num_lp,
                 pct(kZqWallLp));
    std::fprintf(p, "EQP solve time/count .................. %12.5f / %6d  (%4.1f%% )\n", t(kZqWallEqp),
                 a->eqp_solves, pct(kZqWallEqp));
    std::fprintf(p, "IQP solve time/count .................. %12.5f / %6d  (%4.1f%% )\n", t(kZqWallIqp), a->num_qp,
                 pct(kZqWallIqp));
    std::fprintf(p, "Analyze time/count (MA27AD) ........... %12.5f / %6d\n", t(kZqWallAugAnalyze), 0);
    std::fprintf(p, "Factorization time/count (MA27BD) ..... %12.5f / %6d\n", t(kZqWallAugFactor), 0);
    std::fprintf(p, "Time computing LS multipliers ......... %12.5f\n", t(kZqWallLsMultipliers));
    std::fprintf(p, "Line search time ...................... %12.5f\n", t(kZqWallLineSearch));
    std::fprintf(p, "---------------------------------------\n");
    std::fflush(p);
  }
  // Independent of the profile block above: either stream may be open without the other. These
  // counters are totals of the run, unlike the per-iteration ones in printDebugIterAS.
  if (FILE* l = f->stream[kLp]) {
    std::fprintf(l, "\n-----------------------------------------------------\n");
    std::fprintf(l, "Total IQP subproblems               %8d\n", a->num_qp);
    std::fprintf(l, "Total IQP iterations                %8d\n", a->qp_iters);
    std::fprintf(l, "Total LP subproblems                %8d\n", a->num_lp);
    std::fprintf(l, "Total LP iterations                 %8d\n", a->lp_iters);
    std::fprintf(l, "Extra LP solves (penalty)           %8d\n", a->pen_lp);
    std::fprintf(l, "Extra LP iters  (penalty) / percent %8d / %6.2f\n", a->pen_lp_iters,
                 percent(a->pen_lp_iters, a->lp_iters));
    std::fprintf(l, "Extra LP solves (cauchy)            %8d\n", a->rs_lp);
    std::fprintf(l, "Extra LP iters  (cauchy)  / percent %8d / %6.2f\n", a->rs_lp_iters,
                 percent(a->rs_lp_iters, a->lp_iters));
    std::fprintf(l, "-----------------------------------------------------\n");
    std::fflush(l);
  }
}

// The totals have to be written before the streams are closed. The same gate as for printing
// applies, so nothing happens when debugging is off.
void closeSlqpDebugFiles(ZQ_context* zq) {
  if (!files(zq)) return;
  printDebugFinalAS(zq);
  closeDebugFiles(zq, &zq->drv.dbg_act, kDebugActiveSet);
}

// Starts the tables: title, column titles, then a row for the starting point in the summary and
// step tables. That row has "---" in place of Acc or Rej, as no step has been tried yet.
void printDebugHeadAS(ZQ_context* zq, double objective, double violation, double nu) {
  ZqDebugFiles* f = files(zq);
  if (!f) return;
  char rel[16];
  zqReleaseText(rel);
  // Titles go to the five tables only; the profile stream gets its text at the end of the run.
  for (int k = 0; k < 5; ++k) {
    if (f->stream[k]) std::fprintf(f->stream[k], "%s (Active-Set Algorithm)\n%s\n\n", rel, kTitles[k]);
  }
  headers(zq, f, true);
  const int it = zq->num_iters;
  // The tabs skip the columns that have no value before the first step, so that nu lands near its
  // own title.
  if (f->stream[kSumm])
    std::fprintf(f->stream[kSumm], "%8d  --- %13.5e %9.2e  \t\t\t\t\t\t\t\t\t     %9.2e\n", it, objective, violation,
                 nu);
  if (f->stream[kStep]) std::fprintf(f->stream[kStep], "%8d  --- %13.5e %9.2e\n", it, objective, violation);
  for (int k = 0; k < 5; ++k)
    if (f->stream[k]) std::fflush(f->stream[k]);
}

// Adds one row per tried step, accepted or not, to each open table. The active-set block must
// exist, as its fields are read without a test.
void printDebugIterAS(ZQ_context* zq) {
  ZqDebugFiles* f = files(zq);
  ZqActiveSet* a = zq->act;
  if (!f) return;
  // Titles come back every 20 minor iterations, at 0, 20, 40 and so on, and only at outlev above
  // 2. Minor iterations are the count to use because rejected steps print rows too.
  if (zq->num_minor_iters % 20 == 0 && zq->opt.outlev > 2) headers(zq, f, false);
  char prefix[16];
  // A rejected step leaves the iteration number blank, with ten spaces standing for the eight
  // digits and two spaces of an accepted one. Even the longest 32-bit number, 11 characters, fits
  // the buffer with the spaces.
  if (a->step_accepted) {
    std::snprintf(prefix, sizeof prefix, "%8d  ", zq->num_iters);
  } else {
    std::snprintf(prefix, sizeof prefix, "          ");
  }
  const char* res = a->step_accepted ? "Acc" : "Rej";
  const double obj = asObjToApp(zq, a->fcur);
  const double feas = zq->drv.feas_error;
  if (FILE* s = f->stream[kSumm]) {
    std::fprintf(s, "%s%3s %13.5e %9.2e %9.2e %9.2e %8d %10.2e %10.2e %9.2e %9.2e %9.2e %1d\n", prefix, res, obj,
                 feas, a->dual_feas, a->comp_err, a->cg_it, a->ared, a->pred, a->dnorm, a->lambda_inf, a->nu,
                 a->opt_source);
  }
  if (FILE* s = f->stream[kStep]) {
    // Must be the same test as in headers, or the values would stand under the titles of the other
    // layout.
    if (misqpMode(zq)) {
      std::fprintf(s, "%s%3s %13.5e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e\n", prefix, res, obj, feas, a->dbg_delta,
                   a->dbg_delta_i, a->dnorm, 0.0, a->dsoc_norm);
      // What the termination test turned a stop into.
      if (a->restart_flag)
        std::fputs("*Restart from better X\n", s);
      else if (a->mq_rescale_flag)
        std::fputs("*Rescale Hessian\n", s);
      else if (a->mq_relax_flag)
        std::fputs("*Relax MIQP and Round\n", s);
    } else {
      std::fprintf(s, "%s%3s %13.5e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %5s",
                   prefix, res, obj, feas, a->dbg_delta_lp, a->alpha_c, a->lp_dnorm, 0.0, a->dbg_delta_eqp,
                   a->alpha_eqp, 0.0, a->dbg_delta, a->dnorm, a->dsoc_norm, a->radius_ratio, stepKind(a));
      // The line is ended here rather than in the format above, so that F can mark an iteration
      // with a fixed working set.
      std::fputs(a->fixed_ws ? " F\n" : "\n", s);
    }
  }
  // The counts are those of this iteration alone, while the LP totals of the run appear in
  // printDebugFinalAS.
  if (FILE* s = f->stream[kLp]) {
    std::fprintf(s, "%s%3s %10.2e %9.2e %9.2e %9.2e %3d %3d %5d    %3d\n", prefix, res, a->lp_objval, a->v_d,
                 a->dbg_delta_lp, a->lp_dnorm, a->lp_count_it, a->qp_count_it, a->lp_iters_it, a->lp_status);
  }
  // The relative CG count is the average per EQP solve: 12 iterations over 3 solves print 4.00. An
  // iteration without an EQP solve prints 0.00 instead of dividing by zero.
  if (FILE* s = f->stream[kEqp]) {
    std::fprintf(s, "%s%3s %10.2e %9.2e %9.2e %9.2e %4d %5d %5.2f     %2d %9.2e %4s %7d %9.2e %9.2e %9.2e\n", prefix,
                 res, 0.0, a->dbg_delta_eqp, 0.0, 0.0, a->eqp_count_it, a->cg_it,
                 a->eqp_count_it > 0 ? double(a->cg_it) / a->eqp_count_it : 0.0, 0, a->alpha_eqp_max, "ZERO", 0, 0.0,
                 1.0, a->alpha_eqp);
  }
  // This table has no Acc or Rej column and prints the iteration number on every row, so rows of
  // rejected steps can repeat a number.
  if (FILE* s = f->stream[kActSet]) {
    std::fprintf(s, "%6d  %6d  %6d  %6d  %6d  %6d  %6d | %6d  %6d  %6d  %6d  %6d\n", zq->num_iters, a->nwork,
                 a->neqw, a->nineqw, a->nbnds, a->ntr, a->ch_wk, a->ch_tr, a->deg, a->deg_eq, a->deg_in, a->deg_bd);
  }
  // Flushing after each step keeps the rows written so far if the run ends abnormally, and lets
  // the files be followed while it goes on.
  for (int k = 0; k < 5; ++k)
    if (f->stream[k]) std::fflush(f->stream[k]);
}
