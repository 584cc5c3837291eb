/*
 * Turns automatic MIP settings into concrete values just before a solve, then replaces choices
 * that do not fit the problem. chooseMinlpOptions saves the options first, then prints, then
 * resolves, and the order of the resolutions counts: later ones read the method, the root
 * algorithm and the heuristic strategy after these are settled. A setting changes through resolve
 * only while it holds its automatic value, and the cut families take theirs from byStrategy. The
 * corrections of the method and of newpoint follow, since they judge the resolved values.
 */
#include "mip/minlp_options.h"

#include "core/context.h"
#include "core/output.h"
#include "options/mip_values.h"
#include "options/option_checks.h"
#include "options/option_print.h"
#include "options/option_rows.h"
#include "runtime/solve_log.h"

namespace {

void announce(ZQ_context* zq, const char* name, int value) {
  zql_printf(zq, "Zoquel changing %s from AUTO to %d.\n", name, value);
}

// Resolves one option holding its automatic value.
void resolve(ZQ_context* zq, const char* name, int* slot, int autoValue, int value, bool silent = false) {
  // A slot with any other value is an explicit choice and stays. The automatic value is passed in
  // because it differs: 0 for the algorithm choices, -1 for cuts and heuristics, where 0 is a real
  // setting.
  if (*slot != autoValue) return;
  *slot = value;
  if (!silent) announce(zq, name, value);
}

// Cut families by mip_cut_strategy (-1 automatic): the value for each
// strategy, or -1 for a strategy outside -1 ... 2.
int byStrategy(int strategy, int autoCase, int none, int root, int tree) {
  switch (strategy) {
    case -1: return autoCase;
    case 0: return none;
    case 1: return root;
    case 2: return tree;
    default: return -1;
  }
}

void printProblemClass(ZQ_context* zq) {
  const ZqProblemClass& pc = zq->pclass;
  const char* kind = nullptr;
  if (pc.is_lp) {
    zql_printf(zq, "The problem is identified as a MILP.\n");
    return;
  }
  // Tested before is_qp, so a problem with both flags set is named MIQCQP; with neither flag
  // nothing is printed.
  if (pc.is_qcqp) kind = "MIQCQP";
  else if (pc.is_qp) kind = "MIQP";
  if (!kind) return;
  const char* prefix = pc.isConvex == 1 ? "convex " : pc.isConvex == -1 ? "non-convex " : "";
  zql_printf(zq, "The problem is identified as a %s%s.\n", prefix, kind);
}

}  // namespace

void chooseMinlpOptions(ZQ_context* zq, int linear, int convex, int* mipMethod, int* branchRule, int* selectRule,
                        int* rounding, int* rootAlg, int* lpAlg, int* nodeAlg, int* heuristic, int* pseudoInit,
                        int* knapsack, int* newpoint, int* nodeCutLimit, int* mir) {
  ZqOptions& o = zq->opt;
  // Must precede the first resolve: the copy keeps the settings as they stood on entry, while o
  // itself is overwritten below.
  zq->mip.user_opt = o;
  const bool quiet = zq->mip.head_suppress != 0;

  printOptions(zq);
  printMinlpOptions(zq);
  chkMIPspecdependencies(zq, linear);
  if (!quiet) printProblemClass(zq);

  // Linear functions have a zero Hessian, so the exact one holds no nonzeros. Only the effective
  // setting changes; the option itself keeps its value.
  if (zq->pclass.is_lp && zq->eff.hessopt != optWord("hessopt", "exact")) {
    zq->eff.hessopt = optWord("hessopt", "exact");
    zq->pre_nnzH = 0;
    if (!quiet) zql_printf(zq, "Zoquel changing hessopt to exact (because the problem is a MILP).\n");
  }

  const int cs = o.mip_cut_strategy;
  // Comes first because the branching rule, the MIR cuts and the output interval below depend on
  // the method: 3 when integer variables may not be relaxed, otherwise 1.
  resolve(zq, "mip_method", mipMethod, 0, o.mip_relaxable != optWord("mip_relaxable", "none") ? 1 : 3);
  resolve(zq, "mip_rootalg", rootAlg, 0, 1);
  resolve(zq, "mip_lpalg", lpAlg, 0, 3);
  if (linear) resolve(zq, "mip_nodealg", nodeAlg, 0, 3);
  resolve(zq, "mip_branchrule", branchRule, 0,
          (*mipMethod == optWord("mip_method", "BB") || *mipMethod == kZqMethodSeqBnb) ? 2 : 1);
  resolve(zq, "mip_selectrule", selectRule, 0, 2);
  resolve(zq, "mip_mir", mir, -1, byStrategy(cs, *mipMethod == kZqMethodSeqBnb ? 0 : 2, 0, 1, 2));
  resolve(zq, "mip_clique", &o.mip_clique, -1, byStrategy(cs, 0, 0, 1, 2));
  resolve(zq, "mip_zerohalf", &o.mip_zerohalf, -1, byStrategy(cs, 0, 0, 1, 2));
  resolve(zq, "mip_liftproject", &o.mip_liftproject, -1, byStrategy(cs, 0, 0, 1, 1));
  resolve(zq, "mip_knapsack", knapsack, -1, byStrategy(cs, 2, 0, 1, 2));
  {
    // Used only under strategy -1. A linear model gets 1; a nonlinear one gets it only when it is
    // convex and its root algorithm is not 2, 3 or 4.
    int autoGomory = 1;
    if (!linear && (*rootAlg == 2 || *rootAlg == 3 || *rootAlg == 4 || !convex)) autoGomory = 0;
    resolve(zq, "mip_gomory", &o.mip_gomory, -1, byStrategy(cs, autoGomory, 0, 1, 2));
  }
  resolve(zq, "mip_cut_flowcover", &o.mip_cut_flowcover, -1, byStrategy(cs, 2, 0, 1, 1));
  resolve(zq, "mip_cut_probing", &o.mip_cut_probing, -1, byStrategy(cs, 1, 0, 1, 1));
  resolve(zq, "mip_rounding", rounding, -1, 3);
  resolve(zq, "mip_heuristic", heuristic, -1, 2, true);
  resolve(zq, "mip_heuristic_strategy", &o.mip_heuristic_strategy, -1, 1);
  // Read after its own resolution, so an automatic strategy counts as 1 here: a nonlinear model
  // then gets 1 for feaspump, mpec and localsearch but 0 for diving and lns. Strategy 3 gives
  // diving 31 and lns 3.
  const int hs = o.mip_heuristic_strategy;
  const bool milp = zq->pclass.is_lp != 0;
  const int pumpLike = (milp || !(hs == 1 || hs == 2 || hs == 3)) ? 0 : 1;
  resolve(zq, "mip_heuristic_feaspump", &o.mip_heuristic_feaspump, -1, pumpLike);
  resolve(zq, "mip_heuristic_misqp", &o.mip_heuristic_misqp, -1, 0);
  resolve(zq, "mip_heuristic_mpec", &o.mip_heuristic_mpec, -1, pumpLike);
  resolve(zq, "mip_heuristic_diving", &o.mip_heuristic_diving, -1, (hs == 2 || hs == 3) ? 31 : 0);
  resolve(zq, "mip_heuristic_lns", &o.mip_heuristic_lns, -1, hs == 3 ? 3 : 0);
  resolve(zq, "mip_heuristic_localsearch", &o.mip_heuristic_localsearch, -1, (hs >= 1 && hs <= 3) ? 1 : 0);
  resolve(zq, "mip_pseudoinit", pseudoInit, 0, 1);
  if (o.mip_outinterval < 1) o.mip_outinterval = *mipMethod == optWord("mip_method", "BB") ? 0 : 10;

  if (zq->num_compcons > 0 && *mipMethod == optWord("mip_method", "HQG")) {
    zql_printf(zq, "WARNING: Option mip_method=%d not valid for problems with\n", *mipMethod);
    zql_printf(zq, "         complementarity constraints.\n");
    zql_printf(zq, "         Switching to branch and bound method.\n");
    *mipMethod = 1;
  } else if (!convex && *mipMethod == optWord("mip_method", "HQG")) {
    zql_printf(zq, "WARNING: Option mip_method=%d not intended for nonconvex problem.\n", *mipMethod);
    zql_printf(zq, "         Recommend switching to branch and bound method.\n");
  }
  // Follows the complementarity switch, so a method just set to 1 there still becomes 3 when
  // integer variables may not be relaxed.
  if (o.mip_relaxable == optWord("mip_relaxable", "none") && *mipMethod != optWord("mip_method", "MISQP")) {
    zql_printf(zq, "WARNING: Option mip_method=%d not valid for problems with\n", *mipMethod);
    zql_printf(zq, "         non-relaxable integer variables.\n");
    zql_printf(zq, "         Switching to mixed-integer SQP (MISQP) method.\n");
    *mipMethod = 3;
  }
  if (*newpoint != 0 && *mipMethod != optWord("mip_method", "BB") && *mipMethod != optWord("mip_method", "MISQP")) {
    zql_printf(zq, "WARNING: Option newpoint=%d not valid for MIP problem.\n", *newpoint);
    zql_printf(zq, "         Resetting to newpoint=%d.\n", 0);
    *newpoint = 0;
  }
  *nodeCutLimit = int(5.0 * o.mip_cutfactor * zq->app_m);
  printHead(zq);
  bool anyInteger = false;
  for (int j = 0; zq->var_types && j < zq->app_n; ++j) {
    if (zq->var_types[j] == 1 || zq->var_types[j] == 2) anyInteger = true;
  }
  if (!anyInteger) zql_printf(zq, "WARNING: MINLP solver invoked, but the problem has no integer variables.\n");
  zql_printf(zq, "\n");
}
