/*
 * Writes the barrier's progress as fixed-width text tables, one table to each of six debug
 * streams, and a closing report of times and counters. A run first prints titles, column heads and
 * a start row, then one row per stream for an iteration, and last the report before the streams
 * are closed. The entry points return at once when the debug output is off, and a table whose
 * stream is null is skipped. Numbers are read from the barrier state, which is not changed here.
 * Heads, rules and row formats are separate strings, so a changed column must be changed in all of
 * them.
 */
#include "interior/ip_debug.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/context.h"
#include "interior/ip_state.h"
#include "runtime/debug_files.h"
#include "runtime/profile.h"
#include "runtime/solve_log.h"

namespace {

// The index is the stream number, 0 to 5, so the order here must match the tables written to
// stream(zq, k).
constexpr const char* kTitles[] = {"Summary information", "Step information", "Barrier subproblem information",
                                   "Normal subproblem information", "Tangential subproblem information",
                                   "Direct Step information"};

// Adjacent literals are joined into one line. The widths follow the row formats of
// printDebugIterBar: 8 dashes, two blanks, 3 dashes, a blank and 13 dashes in the rule stand for
// "%8d  ", "%3s " and "%13.5e".
constexpr const char* kSummaryHead =
    "  Iter    Res    Objective   PrimFeas  DualFeas    Comp     minComp   maxComp   aveComp"
    "  maxLmbda  minLmb_g  minSlack/ maxSlack   CGits      mu    Memory\n";
constexpr const char* kSummaryRule =
    "--------  --- ------------- --------- --------- --------- --------- --------- ---------"
    " --------- --------- --------- --------- -------- --------- ------\n";
constexpr const char* kStepHead =
    "  Iter    Res    Objective   PrimFeas  DualFeas    Comp  "
    "    Delta   ||step||    ||v||    ||Zu||    ||SOC||   alphaS    alphaLS #bk #cr   pertH   regKKT  regAUG\n";
constexpr const char* kStepRule =
    "--------  --- ------------- --------- --------- ---------"
    " --------- --------- --------- --------- --------- --------- --------- --- ---  ------- ------- -------\n";
constexpr const char* kBarrierHead1 = "                 Barrier      Barrier   Barrier   Barrier\n";
constexpr const char* kBarrierHead2 =
    "  Iter    Res   Objective    PrimFeas  DualFeas     Comp "
    "   pi_obj    pi_con    nu_low      nu       a_red     a_cred      p_red     p_cred       mu      penErr\n";
constexpr const char* kBarrierRule =
    "--------  --- ------------- --------- --------- --------- --------- --------- --------- ---------- ----------"
    " ---------- ---------- --------- ---------\n";
constexpr const char* kNormalHead =
    "  Iter    Res    ||v||    ||vC||    ||vI||    ||vN||     cred     ||c||  ||c+Av|| type\n";
constexpr const char* kNormalRule =
    "--------  --- --------- --------- --------- --------- --------- -------- -------- ----\n";
constexpr const char* kTangHead1 = "                 Barrier      Barrier\n";
constexpr const char* kTangHead2 = "  Iter    Res   Objective    PrimFeas    CGits type\n";
constexpr const char* kTangRule = "--------  --- ------------- --------- -------- ----\n";
constexpr const char* kDirectHead = "  Iter    Res      mu       alphaP    alphaD   #bk soc   pertH    regKKT\n";
constexpr const char* kDirectRule = "--------  --- --------- --------- --------- --- --- --------- ---------\n";

// The pointer test matters as much as the options: stream() dereferences dbg_bar without a test of
// its own, so on() has to hold before any call of it.
bool on(const ZQ_context* zq) { return zq->opt.debug == 1 && zq->opt.outlev >= 1 && zq->drv.dbg_bar; }

// The result may be null for a single table, which is why callers test it before printing.
FILE* stream(const ZQ_context* zq, int k) { return zq->drv.dbg_bar->stream[k]; }

// Undoes the sign that ipEvalFC applies. A maximised objective of 7 is held as -7 and printed as
// -1 * -7 = 7.
double hostObj(const ZqIpState& st, double f) { return st.objSign * f; }

// The zeros remain as the printed values when the model has neither inequality nor bound rows.
struct Extremes {
  double minComp = 0.0, maxComp = 0.0, aveComp = 0.0, maxLam = 0.0, minLamG = 0.0, minSlack = 0.0,
         maxSlack = 0.0;
};

// Gathers everything in one walk over the rows. Two rows with (s, z) = (2, 0.5) and (1, 3) have
// products 1 and 3, so minComp is 1, maxComp 3, aveComp 2, minLamG 0.5 and maxLam 3.
Extremes extremes(const ZqIpState& st) {
  Extremes e;
  int count = 0;
  bool first = true;
  auto take = [&](double s, double z) {
    const double c = s * z;
    // The first row seeds the minima. Started from 0.0 they would stay at zero, as slacks and
    // multipliers of an interior point are positive.
    if (first) {
      e.minComp = e.maxComp = c;
      e.minLamG = z;
      e.minSlack = e.maxSlack = s;
      first = false;
    }
    e.minComp = std::min(e.minComp, c);
    e.maxComp = std::max(e.maxComp, c);
    e.minLamG = std::min(e.minLamG, z);
    e.minSlack = std::min(e.minSlack, s);
    e.maxSlack = std::max(e.maxSlack, s);
    e.aveComp += c;
    e.maxLam = std::max(e.maxLam, z);
    ++count;
  };
  for (int r = 0; r < st.mI; ++r) take(st.s[r], st.z[r]);
  // Bound rows store no slack, so the distance is formed from x. With x = 3 and an upper bound of
  // 5 it is -1 * (3 - 5) = 2.
  for (int r = 0; r < st.mB; ++r) take(st.bSig[r] * (st.x[st.bVar[r]] - st.bBnd[r]), st.zB[r]);
  // Equality multipliers can have either sign, hence the absolute value. They have no slack and
  // stay out of the products and of the count.
  for (int r = 0; r < st.mE; ++r) e.maxLam = std::max(e.maxLam, std::fabs(st.y[r]));
  // Until here aveComp holds the sum; the test avoids dividing by zero when there are no rows.
  if (count > 0) e.aveComp /= count;
  return e;
}

// The helper accepts a null file, so streams with a two-line head are passed on untested. Streams
// 2 and 4 have an extra line on top and need their own test before fputs. A nonzero direct adds
// the head of stream 5.
void heads(ZQ_context* zq, int direct) {
  auto two = [](FILE* f, const char* h, const char* r) {
    if (!f) return;
    std::fputs(h, f);
    std::fputs(r, f);
  };
  two(stream(zq, 0), kSummaryHead, kSummaryRule);
  two(stream(zq, 1), kStepHead, kStepRule);
  if (FILE* f = stream(zq, 2)) {
    std::fputs(kBarrierHead1, f);
    two(f, kBarrierHead2, kBarrierRule);
  }
  two(stream(zq, 3), kNormalHead, kNormalRule);
  if (FILE* f = stream(zq, 4)) {
    std::fputs(kTangHead1, f);
    two(f, kTangHead2, kTangRule);
  }
  if (direct) two(stream(zq, 5), kDirectHead, kDirectRule);
}

}  // namespace

void closeBarrierDebugFiles(ZQ_context* zq, const ZqIpState& st) {
  if (!on(zq)) return;
  writeDebugRunHead(zq, zq->drv.dbg_bar, kDebugBarrier);
  if (FILE* f = stream(zq, zqDebugProfileStream(kDebugBarrier))) {
    const ZqProfile* p = zq->profile;
    // Without a profile every time is printed as zero, so the report keeps its layout.
    auto wall = [p](int slot) { return p ? double(p->wall_total[slot]) : 0.0; };
    std::fprintf(f, "Time solving Normal subproblem ........ %12.5f\n", wall(kZqWallNormal));
    std::fprintf(f, "Time solving Tangential subproblem .... %12.5f\n", wall(kZqWallTangential));
    std::fprintf(f, "Time computing LS multipliers ......... %12.5f\n", wall(kZqWallLsMultipliers));
    std::fprintf(f, "KKT Analyze time/count ................ %12.5f / %6d\n", wall(kZqWallKktAnalyze), 1);
    // The count is derived from two counters: 20 iterations with 3 perturbed factorisations print
    // 23.
    std::fprintf(f, "KKT Factorization time/count .......... %12.5f / %6d\n", wall(kZqWallKktFactor),
                 st.iter + st.hessPerturbations);
    std::fprintf(f, "\nCounters\n");
    std::fprintf(f, "---------------------------------------\n");
    std::fprintf(f, "# Major Iterations (barrier) ...........%10d\n", st.iter);
    std::fprintf(f, "# Minor Iterations (barrier) ...........%10d\n", st.iter);
    std::fprintf(f, "# Major Fixed Iterations (barrier) .....%10d\n", 0);
    std::fprintf(f, "# Minor Fixed Iterations (barrier) .....%10d\n", 0);
    std::fprintf(f, "%% Major Fixed Iterations (barrier) .....%6.2f\n", 0.0);
    std::fprintf(f, "%% Minor Fixed Iterations (barrier) .....%6.2f\n", 0.0);
    std::fprintf(f, "# Restoration Iterations (barrier) .....%10d\n", 0);
    std::fprintf(f, "%% Restoration Iterations (barrier) .....%6.2f\n", 0.0);
    std::fprintf(f, "# Hessian Perturbations (barrier) ......%10d\n", st.hessPerturbations);
    std::fprintf(f, "---------------------------------------\n");
    std::fflush(f);
  }
  // Must come last, because the report above still writes to one of these streams. The address of
  // dbg_bar is passed, so the callee can change the pointer itself.
  closeDebugFiles(zq, &zq->drv.dbg_bar, kDebugBarrier);
}

// The order gives the file its layout: title, column heads, then the row of iteration 0. That row
// shows "---" for the result, and columns without a start value are filled with tabs or blanks.
void printDebugHeadBar(ZQ_context* zq, const ZqIpState& st) {
  if (!on(zq)) return;
  char rel[16];
  zqReleaseText(rel);
  for (int k = 0; k < 6; ++k) {
    FILE* f = stream(zq, k);
    if (!f) continue;
    std::fprintf(f, "%s (Barrier Algorithm)\n", rel);
    std::fprintf(f, "%s\n\n", kTitles[k]);
  }
  // An open stream 5 gets its title and head here but no start row, since its columns describe a
  // step and none has been taken.
  heads(zq, stream(zq, 5) != nullptr);
  const double obj = hostObj(st, st.f);
  if (FILE* f = stream(zq, 0)) {
    std::fprintf(f, "%8d  --- %13.5e %9.2e  \t\t\t\t\t\t\t\t\t\t\t\t         %9.2e ", 0, obj, st.feasErr, st.mu);
    std::fprintf(f, "%6zu\n", MemoryUsageGetCurrentRSS_Mb());
  }
  if (FILE* f = stream(zq, 1)) std::fprintf(f, "%8d  --- %13.5e %9.2e                     %9.2e\n", 0, obj, st.feasErr, 0.0);
  if (FILE* f = stream(zq, 2))
    std::fprintf(f, "%8d  --- %13.5e %9.2e  \t\t\t\t\t\t        %9.2e \t\t\t\t              %9.2e %9.2e\n", 0,
                 obj, st.feasErr, 0.0, st.mu, 0.0);
  if (FILE* f = stream(zq, 3)) std::fprintf(f, "%8d  ---\n", 0);
  if (FILE* f = stream(zq, 4)) std::fprintf(f, "%8d  --- %13.5e %9.2e\n", 0, obj, st.feasErr);
  // Flushing hands the rows to the system at once, so they can be read during the run and survive
  // an abnormal end of the process.
  for (int k = 0; k < 6; ++k)
    if (FILE* f = stream(zq, k)) std::fflush(f);
}

void printDebugIterBar(ZQ_context* zq, const ZqIpState& st) {
  if (!on(zq)) return;
  // Above output level 2 the heads are repeated before the rows of iterations 20, 40 and so on.
  // The test for iter > 0 avoids a second head right below the first one.
  if (zq->opt.outlev > 2 && st.iter > 0 && st.iter % 20 == 0) heads(zq, stream(zq, 5) != nullptr);
  const Extremes e = extremes(st);
  const double obj = hostObj(st, st.f);
  const double dual = st.optErr;
  // The Comp column is the largest product s * z, so it shows the same number as maxComp in the
  // summary table.
  const double comp = e.maxComp;
  char prefix[16];
  // Ten characters for normal iteration numbers. Even the longest int, 11 characters, plus two
  // blanks and the terminator fits in 16.
  std::snprintf(prefix, sizeof prefix, "%8d  ", st.iter);
  if (FILE* f = stream(zq, 0)) {
    std::fprintf(f, "%s", prefix);
    std::fprintf(f, "%3s %13.5e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e/%9.2e %8d %9.2e ", "Acc", obj,
                 st.feasErr, dual, comp, e.minComp, e.maxComp, e.aveComp, e.maxLam, e.minLamG, e.minSlack,
                 e.maxSlack, 0, st.mu);
    std::fprintf(f, "%6zu ", MemoryUsageGetCurrentRSS_Mb());
    std::fprintf(f, "%1s %1s %1s\n", " ", " ", " ");
  }
  if (FILE* f = stream(zq, 1)) {
    std::fprintf(f, "%s", prefix);
    std::fprintf(f, "%3s %13.5e %9.2e %9.2e %9.2e %9.2e %9.2e", "Acc", obj, st.feasErr, dual, comp, 0.0, st.stepNorm);
    // Dashes fill ||v||, ||Zu|| and ||SOC||. Two blanks and eight dashes take the same ten
    // characters as " %9.2e", so the columns to the right stay aligned.
    std::fprintf(f, "  --------  --------");
    // alphaS and alphaLS both show the primal step length. pertH and regKKT show the deltaW and
    // deltaC that ZqIpKkt::factor stored with its accepted factorisation.
    std::fprintf(f, "  -------- %9.2e %9.2e %3d %3d  %7.1e %7.1e %7.1e\n", st.alphaP, st.alphaP, st.backtracks, 0,
                 st.deltaW, st.deltaC, 0.0);
  }
  if (FILE* f = stream(zq, 2)) {
    std::fprintf(f, "%s", prefix);
    std::fprintf(f, "%3s %13.5e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %9.2e %10.2e %10.2e %10.2e %10.2e %9.2e %9.2e %1s\n",
                 "Acc", obj, st.feasErr, dual, comp, 1.0, 1.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, st.mu, 0.0, " ");
  }
  if (FILE* f = stream(zq, 3)) {
    std::fprintf(f, "%s", prefix);
    std::fprintf(f, "%3s %9.2e %9.2e %9.2e %9.2e %9.2e %8.2e %8.2e %4s\n", "Acc", 0.0, 0.0, 0.0, 0.0, 0.0, 0.0, 0.0,
                 "UNKN");
  }
  if (FILE* f = stream(zq, 4)) {
    std::fprintf(f, "%s", prefix);
    std::fprintf(f, "%3s %13.5e %9.2e %8d %4s\n", "Acc", obj, st.feasErr, 0, "UNKN");
  }
  if (FILE* f = stream(zq, 5)) {
    std::fprintf(f, "%s", prefix);
    // Unlike the step table, this row shows the primal and dual step lengths separately.
    std::fprintf(f, "%3s %9.2e %9.2e %9.2e %3d %3d %9.2e %9.2e\n", "Acc", st.mu, st.alphaP, st.alphaD,
                 st.backtracks, st.socTaken, st.deltaW, st.deltaC);
  }
  for (int k = 0; k < 6; ++k)
    if (FILE* f = stream(zq, k)) std::fflush(f);
}
