/*
 * Prints the closing report of a mixed-integer solve from what the solve left in the context and
 * its MINLP record. printFinalStats drives it: the EXIT lines come first, then the hints, and then
 * the path splits by method. The tree search prints its own report and returns there, while the
 * other methods go on to the gap, node and cut figures, the times, the vectors at high output
 * levels, the debug timing block and the CSV row. The gap and the elapsed times are worked out
 * once and reused by those last two. The record may be missing, so reads that need one are guarded
 * or go through getters that accept NULL.
 */
#include "mip/mip_report.h"

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <mutex>

#include "core/context.h"
#include "core/output.h"
#include "mip/record/minlp.h"
#include "options/option_rows.h"
#include "runtime/profile.h"
#include "solve/csv_report.h"
#include "solve/final_report.h"
#include "treesearch/search/search_report.h"
#include "zoquel.h"

namespace {

// A context without a profile yields 0, so the time lines still print instead of reading through a
// null pointer.
double slotTime(const ZQ_context* zq, int slot) { return zq->profile ? double(zq->profile->wall_total[slot]) : 0.0; }

// Writes to the debug file f, not to the solver's normal output. Percentages are shares of total:
// 5 seconds out of 20 print as 25.0%.
void timingBlock(ZQ_context* zq, FILE* f, double total, double cpu) {
  std::fprintf(f, "\n");
  std::fprintf(f, "Timing information for MINLP\n");
  std::fprintf(f, "----------------------------\n");
  std::fprintf(f, "Total program time (secs)           =  %12.5f (%10.3f CPU time)\n", total, cpu);
  const int method = zq->opt.mip_method;
  // Both formats and slots live in one table so that adding a row needs no new code. The
  // fixed-integer slot appears twice under different labels, but the conditions (method 1 or 4,
  // method 2) exclude each other, so one of the two prints at most. Each format must take exactly
  // two doubles: seconds, then percent.
  const struct {
    const char* format;
    int slot;
    bool shown;
  } rows[] = {
      {"Time spent in all node subproblems  =  %12.5f ( %4.1f%% )\n", kZqMipSlotNodes, true},
      {"  Root node subproblem              =  %12.5f ( %4.1f%% )\n", kZqMipSlotRoot, true},
      {"  Relaxed subproblems               =  %12.5f ( %4.1f%% )\n", kZqMipSlotRelaxed, method == 1 || method == 4},
      {"  Fixed int subproblems             =  %12.5f ( %4.1f%% )\n", kZqMipSlotFixedInt, method == 1 || method == 4},
      {"  HQG master subproblems            =  %12.5f ( %4.1f%% )\n", kZqMipSlotHqgMaster, method == 2},
      {"  HQG fixed int subproblems         =  %12.5f ( %4.1f%% )\n", kZqMipSlotFixedInt, method == 2},
      {"  HQG feasibility subproblems       =  %12.5f ( %4.1f%% )\n", kZqMipSlotHqgFeas, method == 2},
      {"Time spent in heuristic search      =  %12.5f ( %4.1f%% )\n", kZqMipSlotHeuristic, true},
      {"Time spent in rounding              =  %12.5f ( %4.1f%% )\n", kZqMipSlotRounding, true},
      {"Time spent in strong branching      =  %12.5f ( %4.1f%% )\n", kZqMipSlotStrong, true},
  };
  for (const auto& r : rows) {
    if (!r.shown) continue;
    const double t = slotTime(zq, r.slot);
    // A zero total would divide by zero, so the share is then printed as 0.
    std::fprintf(f, r.format, t, total > 0.0 ? 100.0 * t / total : 0.0);
  }
  std::fprintf(f, "\n");
  // The stream stays open after this block; MINLPdestruct closes it.
  std::fflush(f);
}

// One row of the table that printMipExitMessage searches by code.
struct ExitLine {
  int code;
  const char* line;
  const char* misqp;  // the line under mixed-integer SQP; NULL: line
};

// The EXIT lines of the codes other than 0, -101 and -103 (whose lines
// read options).
constexpr const char* kMisqpNoPoint = "EXIT: MISQP algorithm completed. No integer feasible point found.\n";
// Codes are unique here, so the first match decides. A row for 0, -101 or -103 would have no
// effect, because those codes return before the table is searched.
constexpr ExitLine kExitLines[] = {
    {-102, "EXIT: MISQP feasible solution estimate cannot be improved.\n", nullptr},
    {-200, "EXIT: Problem appears to be infeasible.\n", kMisqpNoPoint},
    {-201, "EXIT: Problem appears to be infeasible.\n", kMisqpNoPoint},
    {-202, "EXIT: Problem appears to be infeasible.\n", kMisqpNoPoint},
    {-203, "EXIT: Problem appears to be infeasible.\n", nullptr},
    {-204, "EXIT: Problem appears to be infeasible.\n", nullptr},
    {-205, "EXIT: Problem appears to be infeasible.\n", nullptr},
    {-300, "EXIT: Problem appears to be unbounded.\n", nullptr},
    {-301, "EXIT: Problem is unbounded or infeasible.\n", nullptr},
    {-400, "EXIT: Iteration limit reached. Integer feasible point found.\n", nullptr},
    {-401, "EXIT: Time limit reached. Integer feasible point found.\n", nullptr},
    {-402, "EXIT: Function evaluation limit reached. Integer feasible point found.\n", nullptr},
    {-403, "EXIT: All nodes have been explored. Integer feasible point found.\n",
     "EXIT: MISQP algorithm completed. Integer feasible point found.\n"},
    {-404, "EXIT: Terminating at first integer feasible point.\n", nullptr},
    {-405, "EXIT: Subproblem solve limit reached. Integer feasible point found.\n", nullptr},
    {-406, "EXIT: Node limit reached. Integer feasible point found.\n", nullptr},
    {-410, "EXIT: Iteration limit reached. No integer feasible point found.\n", nullptr},
    {-411, "EXIT: Time limit reached. No integer feasible point found.\n", nullptr},
    {-412, "EXIT: Function evaluation limit reached. No integer feasible point found.\n", nullptr},
    {-413, "EXIT: All nodes have been explored. No integer feasible point found.\n", kMisqpNoPoint},
    {-415, "EXIT: Subproblem solve limit reached. No integer feasible point found.\n", nullptr},
    {-416, "EXIT: Node limit reached. No integer feasible point found.\n", nullptr},
    {-500, "EXIT: Callback function error.\n", nullptr},
    {-501, "EXIT: LP solver error.\n", nullptr},
    {-502, "EXIT: Evaluation error.\n", nullptr},
    {-503, "EXIT: Not enough memory available to solve problem.\n", nullptr},
    {-504, "EXIT: Termination by user.\n", nullptr},
};

}  // namespace

// Tries code 0 first, then the two codes whose text needs option values, then the table, and last
// a generic line. Under MISQP, code -413 takes its own wording, while -411 has none and falls back
// to the common line.
void printMipExitMessage(ZQ_context* zq, int code) {
  const bool misqp = zq->opt.mip_method == optWord("mip_method", "MISQP");
  if (code == 0) {
    if (misqp) {
      zql_printf(zq, "EXIT: Satisfactory solution found.\n");
      // With obj_goal 1 the objective is maximized, so reaching fstopval means being at or above
      // it; otherwise at or below.
      zql_printf(zq, zq->obj_goal == 1 ? "      The solution estimate is feasible with objective >= %e\n"
                                       : "      The solution estimate is feasible with objective <= %e\n",
                 zq->opt.fstopval);
    } else if (zq->pclass.isConvex == 1) {
      // The claim of optimality depends on isConvex: 1 states it outright, 0 states it under an
      // assumption, and any other value reports just a satisfactory solution.
      zql_printf(zq, "EXIT: Optimal solution found.\n");
    } else if (zq->pclass.isConvex == 0) {
      zql_printf(zq, "EXIT: Optimal solution found (assuming convexity).\n");
    } else {
      zql_printf(zq, "EXIT: Satisfactory solution found.\n");
      zql_printf(zq, "      The solution estimate is feasible and satisfies the optimality gap\n");
      zql_printf(zq, "      tolerance. Optimality not verified since model is non-convex.\n");
    }
    return;
  }
  switch (code) {
    case -101:
      zql_printf(zq, "EXIT: MISQP converged to a feasible solution estimate; terminate because the\n");
      // One iteration gets its own wording, since "for 1 consecutive iterations" would read
      // wrongly.
      if (zq->opt.xtol_iters == 1) {
        zql_printf(zq, "      relative change in solution estimate < xtol.\n");
      } else {
        zql_printf(zq, "      relative change in solution estimate < xtol for %d consecutive iterations.\n",
                   zq->opt.xtol_iters);
      }
      return;
    case -103:
      zql_printf(zq, "EXIT: MISQP converged to a feasible solution estimate; terminate because the\n");
      zql_printf(zq, "      relative change in the objective function < %e for %d consecutive\n", zq->opt.ftol,
                 zq->opt.ftol_iters);
      zql_printf(zq, "      feasible iterations.\n");
      return;
    default:
      break;
  }
  for (const ExitLine& r : kExitLines) {
    if (r.code != code) continue;
    zql_printf(zq, "%s", misqp && r.misqp ? r.misqp : r.line);
    return;
  }
  // Reached by a code without a table row, such as -414.
  zql_printf(zq, "EXIT: Termination code %d.\n", code);
  zql_printf(zq, "      Zoquel could not solve the problem.\n");
}

// The EXIT lines depend on code alone, while obj feeds the objective line, the relative gap and
// the CSV row. Both x and c may be NULL; their entries are then left out.
void printFinalStats(ZQ_context* zq, int code, const double* x, const double* /*lambda*/, const double* c,
                     double obj) {
  const ZqMinlp* rec = zq->mip.minlp;
  const ZqOptions& o = zq->opt;
  const bool misqp = o.mip_method == optWord("mip_method", "MISQP");
  zql_printf(zq, "\n");
  printMipExitMessage(zq, code);
  if (o.out_hints == optWord("out_hints", "yes")) printHints(zq);
  // This branch returns, so under the tree search nothing below runs, including the debug timing
  // block and the CSV row. Without a record or totals, a default-constructed SearchTotals is
  // printed.
  if (o.mip_method == optWord("mip_method", "BB")) {
    // The tree search's own statistics, from the totals it left.
    const zoquel::SearchTotals none;
    zoquel::print_search_report(zq, rec && rec->search_totals ? *rec->search_totals : none);
    return;
  }
  zql_printf(zq, "\n");

  zql_printf(zq, "Final Statistics for MIP\n");
  zql_printf(zq, "------------------------\n");
  zql_printf(zq, "Final objective value               = %22.14e\n", obj);
  // Both gaps keep DBL_MAX under MISQP or without an incumbent, and go into the CSV row with that
  // value.
  double absGap = DBL_MAX;
  double relGap = DBL_MAX;
  if (misqp) {
    zql_printf(zq, "Final feasibility error (abs / rel) =   %8.2e / %8.2e\n", zq->tail.abs_feas_error,
               ZQL_get_rel_feas_error(zq));
    zql_printf(zq, "# of iterations                     = %10d\n", ZQL_get_number_iters(zq));
    zql_printf(zq, "# of function evaluations           = %10d\n", ZQL_get_number_FC_evals(zq));
  } else {
    zql_printf(zq, "Final optimality gap (abs / rel)   =");
    // MINLPBhaveIncumbent reads through the record without a null test, so rec has to be checked
    // first.
    if (rec && MINLPBhaveIncumbent(rec)) {
      absGap = MINLPgetOptimalityGap(rec);
      // The divisor is at least 1, which keeps the ratio from blowing up near a zero objective.
      // With obj 200 and a gap of 4 the result is 0.02, printed as 2.00%; with obj 0.5 and a gap
      // of 0.1 it is 0.1.
      relGap = absGap / std::fmax(1.0, std::fabs(obj));
      const double pct = 100.0 * relGap;
      zql_printf(zq, "%10.2e / %10.2e", absGap, relGap);
      // Above a million percent the exponent form is used, because fixed notation would print a
      // very long number.
      zql_printf(zq, std::fabs(pct) <= 1e6 ? " (%5.2f%%)\n" : " (%10.2e%%)\n", pct);
    } else {
      zql_printf(zq, "   Infinity\n");
    }
    // These getters return 0 for a NULL record, so no guard is needed here, unlike for the MILP
    // test below.
    zql_printf(zq, "# of nodes processed                = %8d\n", MINLPgetNumberNodesProcessed(rec));
    zql_printf(zq, "# of subproblems processed          = %8d\n", MINLPgetNumberZoquels(rec));
    if (rec && MINLPisProblemMILP(rec)) {
      zql_printf(zq, "# of LP iterations                  = %8d\n", MINLPgetNumberLPiters(rec));
    }
    // s is read through just when at least one cut family is switched on, so sep_stats must be
    // present in that case.
    const ZqSepStats* s = zq->mip.sep_stats;
    // A family gets its line at the option value named here. Gomory is the one that accepts two
    // values, root or tree.
    const bool knap = o.mip_knapsack == optWord("mip_knapsack", "tree"),
               zero = o.mip_zerohalf == optWord("mip_zerohalf", "tree"),
               clique = o.mip_clique == optWord("mip_clique", "tree"), mir = o.mip_mir == optWord("mip_mir", "tree"),
               gomory = o.mip_gomory == optWord("mip_gomory", "root") || o.mip_gomory == optWord("mip_gomory", "tree"),
               lift = o.mip_liftproject == optWord("mip_liftproject", "root");
    auto both = [&](int f) { return s[f].root_cuts + s[f].tree_cuts; };
    if (knap || zero || clique || mir || gomory || lift) {
      // Uses the same counters as the family lines below: root plus tree cuts for knapsack,
      // zero-half and clique, tree_cuts alone for the other three. Families that are switched off
      // are added too, so the total matches the printed lines when their counters are 0.
      const int total = both(kZqSepKnapsack) + both(kZqSepZeroHalf) + both(kZqSepClique) + s[kZqSepMir].tree_cuts +
                        s[kZqSepLiftProject].tree_cuts + s[kZqSepGomory].tree_cuts;
      zql_printf(zq, "# of cuts                           = %8d\n", total);
    }
    if (knap) zql_printf(zq, "  # of knapsack cuts                = %8d\n", both(kZqSepKnapsack));
    if (zero) zql_printf(zq, "  # of zerohalf cuts                = %8d\n", both(kZqSepZeroHalf));
    if (clique) zql_printf(zq, "  # of clique cuts                  = %8d\n", both(kZqSepClique));
    if (mir) zql_printf(zq, "  # of mixed integer rounding cuts  = %8d\n", s[kZqSepMir].tree_cuts);
    if (lift) zql_printf(zq, "  # of lift and project cuts        = %8d\n", s[kZqSepLiftProject].tree_cuts);
    if (gomory) zql_printf(zq, "  # of gomory mixed-integer cuts        = %8d\n", s[kZqSepGomory].tree_cuts);
  }
  // These two values also go to timingBlock, so the debug file and the normal output show the same
  // totals.
  const double total = double(getElapsedTime(zq->profile, kZqWallMip));
  const double cpu = double(getElapsedTimeCPU(zq->profile, kZqCpuMip));
  zql_printf(zq, "Total program time (secs)           =  %12.5f (%10.3f CPU time)\n", total, cpu);
  // MINLPBupdateZoquelInfo adds the time passed for a finished subproblem to this slot.
  zql_printf(zq, "Time spent in evaluations (secs)    =  %12.5f\n", slotTime(zq, kZqWallEvalTotal));

  // The constraint vector needs level "all" as well as at least one constraint and a non-null c;
  // "iter_x" prints the solution vector alone.
  if (o.outlev == optWord("outlev", "iter_x") || o.outlev == optWord("outlev", "all")) {
    zql_printf(zq, "\n");
    if (o.outlev == optWord("outlev", "all") && zq->app_m > 0 && c) {
      zql_printf(zq, "Constraint Vector\n");
      zql_printf(zq, "-----------------\n");
      for (int i = 0; i < zq->app_m; ++i) {
        // A name is used when names were given, the array exists and this entry is set; one
        // missing name falls back to the zero-based index without affecting the others.
        if (zq->names_given && zq->con_names && zq->con_names[i]) zql_printf(zq, "%25s = %19.11e\n", zq->con_names[i], c[i]);
        else zql_printf(zq, "c[%8d] = %19.11e\n", i, c[i]);
      }
      zql_printf(zq, "\n");
    }
    zql_printf(zq, "Solution Vector\n");
    zql_printf(zq, "---------------\n");
    // A null x ends the loop at once, leaving the heading without entries.
    for (int j = 0; x && j < zq->app_n; ++j) {
      // Without a type array every variable counts as type 0 and gets no suffix.
      const int t = zq->var_types ? zq->var_types[j] : 0;
      const char* tail = t == 1 ? "  (integer variable)\n" : t == 2 ? "  (binary variable)\n" : "\n";
      if (zq->names_given && zq->var_names && zq->var_names[j]) zql_printf(zq, "%25s = %19.11e%s", zq->var_names[j], x[j], tail);
      else zql_printf(zq, "x[%8d] = %19.11e%s", j, x[j], tail);
    }
  }
  zql_printf(zq, "\n");
  zql_printf(zq, "===========================================================================\n");
  zql_printf(zq, "\n");

  // The file pointer is NULL when the log was not opened or could not be opened, and the block is
  // then skipped.
  if (o.mip_debug == optWord("mip_debug", "all") && rec && MINLPBgetDebugFilePtr(rec))
    timingBlock(zq, MINLPBgetDebugFilePtr(rec), total, cpu);

  if (o.out_csvinfo != optWord("out_csvinfo", "no")) {
    // Held from opening to closing the file, so that solves on other threads cannot mix their
    // header or row into this one. It is released at the end of this block.
    std::lock_guard<std::mutex> guard(zqCsvPrintMutex());
    openCSVfile(zq);
    printCSVheader(zq);
    printCSVsolveInfo(zq, zq, code, obj, DBL_MAX, DBL_MAX, absGap, relGap);
    closeCSVfile(zq);
  }
}
