// Range checks of the option slots and the checks of option combinations.
// The range checks are driven by a rule table: each rule names an option (as
// its warning prints it) and the values that replace an illegal one; the
// limits themselves are the option's range in option_list.def.
#include "options/option_checks.h"

#include <limits>

#include "core/context.h"
#include "options/option_table.h"
#include "core/output.h"

namespace {

// ---- the rule table -----------------------------------------------------------

// Marks the side of a range that has no check.
constexpr double kNoCheck = std::numeric_limits<double>::quiet_NaN();
// NaN is the only value unequal to itself, so this is false exactly for kNoCheck. A plain
// comparison also works at compile time, where the checks of the table need it.
constexpr bool isChecked(double replacement) { return replacement == replacement; }

// Decides where applyRule finds the limit: a kRange rule takes it from the option's own row, fixed
// at compile time, while a kCap rule reads another option's slot at the moment it runs. That makes
// the position of a kCap rule in the table matter.
enum class RuleKind : unsigned char {
  kRange,  // the option's range, with a replacement value for each side
  kCap,    // the option may not exceed the current value of another option
};

// The rule holds replacements but not limits, which stay in the option's row so that there is one
// place to change them. If a row gains or loses a limit, rulesMatchRows stops the build until the
// rule here agrees.
struct CheckRule {
  RuleKind kind;
  bool multistart_only;  // applied only when ms_enable is 1
  const char* name;      // the option's name in the warning
  int row;               // its row in kOptTable: slot, type and limits
  double below;          // replaces a value under the lower limit (kNoCheck: none)
  double above;          // replaces a value over the upper limit (kNoCheck: none)
  int cap_row;           // kCap: the row whose value is the upper limit
};

// Leaving out the last argument means that the upper side has no check: range("maxit", 0) replaces
// values below the lower limit by 0 and lets large ones through. The -1 is a filler, since cap_row
// is read for kCap rules only.
consteval CheckRule range(const char* name, double below, double above = kNoCheck) {
  return {RuleKind::kRange, false, name, optRowOf(name), below, above, -1};
}
// The same rule as range, but chkspecs passes over it unless multistart is on. An illegal value of
// such an option then stays in its slot without a warning.
consteval CheckRule msRange(const char* name, double below, double above = kNoCheck) {
  CheckRule r = range(name, below, above);
  r.multistart_only = true;
  return r;
}
// Both replacements are kNoCheck because a cap needs none: the value of the limiting option is the
// limit and the replacement at once.
consteval CheckRule cap(const char* name, const char* limit_name, bool multistart_only = false) {
  return {RuleKind::kCap, multistart_only, name, optRowOf(name), kNoCheck, kNoCheck, optRowOf(limit_name)};
}

// In the order in which the checks run (the order of the warnings).
constexpr CheckRule kRules[] = {
    range("algorithm", 0, 0),
    range("ma_terminate", 1, 1),
    range("ma_outsub", 0, 0),
    range("maxit", 0),
    range("outmode", 0, 0),
    range("outlev", 2, 2),
    range("outappend", 0, 0),
    range("hessopt", 0, 0),
    range("hessian_no_f", 0, 0),
    range("gradopt", 1, 1),
    range("bar_initpt", 0, 0),
    range("bar_initshifttol", 0),
    range("soc", 1, 1),
    range("bar_feasible", 0, 0),
    range("opttol", 0),
    range("feastol", 0),
    range("opttol_abs", 0),
    range("feastol_abs", 0),
    range("infeastol", 0),
    range("infeastol_iters", 50),
    range("delta", 1e-14),
    range("linsolver_pivottol", 0, 0.5),
    range("bar_initpi_mpec", 0),
    range("newpoint", 0, 0),
    range("honorbnds", -1, -1),
    range("scale", 1, 1),
    range("cg_maxit", -1),
    range("initpenalty", 0),
    range("act_lpfeastol", 0),
    range("cg_stoptol", 0),
    range("xtol", 0),
    range("xtol_iters", 0),
    range("linesearch", 0, 0),
    range("objrange", 1e20),
    range("bndrange", 1e20),
    range("bar_feasmodetol", 0),
    range("maxtime_cpu", 1e8),
    range("maxtime_real", 1e8),
    range("bar_murule", 0, 0),
    range("act_lpsolver", 1, 1),
    range("act_qpalg", 0, 0),
    range("lmsize", 1, 100),
    range("restarts", -1),
    range("restarts_maxit", 0),
    range("linsolver", 0, 0),
    range("blasoption", -1, -1),
    range("linsolver_inexact", 0, 0),
    range("linsolver_inexacttol", 1e-3, 1),
    range("linsolver_maxitref", 2),
    range("linsolver_ooc", 0, 0),
    range("linsolver_nodeamalg", 0),
    range("linsolver_ordering", -1, -1),
    range("linsolver_scaling", 0, 0),
    range("ma_maxtime_cpu", 1e8),
    range("ma_maxtime_real", 1e8),
    cap("maxtime_cpu", "ma_maxtime_cpu"),
    cap("maxtime_real", "ma_maxtime_real"),
    range("tuner_maxtime_cpu", 1e8),
    range("tuner_maxtime_real", 1e8),
    cap("maxtime_cpu", "tuner_maxtime_cpu"),
    cap("maxtime_real", "tuner_maxtime_real"),
    range("bar_mpec_heuristic", 0, 0),
    range("findiff_estnoise", 0, 0),
    range("findiff_numthreads", 0),
    range("findiff_terminate", 1, 1),
    range("bar_maxcorrectors", 0),
    range("bar_maxcrossit", 0),
    range("ms_enable", 0, 0),
    msRange("ms_maxsolves", 0),
    msRange("ms_maxbndrange", 1000),
    msRange("ms_startptrange", 1e20),
    msRange("ms_seed", 0),
    msRange("ms_maxtime_cpu", 1e8),
    msRange("ms_maxtime_real", 1e8),
    cap("maxtime_cpu", "ms_maxtime_cpu", true),
    cap("maxtime_real", "ms_maxtime_real", true),
    msRange("ms_num_to_save", 0),
    msRange("ms_savetol", 1e-6),
    msRange("ms_terminate", 0, 0),
    msRange("ms_deterministic", 1, 1),
    msRange("ms_outsub", 0, 0),
    msRange("ms_initpt_cluster", 0, 0),
    range("presolve", 1, 1),
    range("presolve_debug", 0, 0),
    range("presolve_initpt", -1, -1),
    range("presolve_level", -1, -1),
    range("presolve_passes", 10),
    range("presolve_tol", 0),
    range("ftol", 0),
    range("ftol_iters", 5),
    range("datacheck", 1, 1),
    range("out_csvinfo", 0, 0),
    range("out_jsoninfo", 0, 0),
    range("derivcheck", 0, 0),
    range("derivcheck_terminate", 1, 1),
    range("derivcheck_type", 1, 1),
    range("derivcheck_tol", 0),
    range("bar_directinterval", -1),
    range("bar_maxrefactor", -1),
    range("linesearch_maxtrials", 3),
    range("bar_penaltyrule", 0, 0),
    range("bar_penaltycons", -1, -1),
    range("bar_switchrule", -1, -1),
    range("bar_switchobj", 1, 1),
    range("act_parametric", 1, 1),
    range("act_lpdumpmps", 0, 0),
    range("act_lppresolve", 0, 0),
    range("act_lpalg", 0, 0),
    range("act_lppenalty", 1, 1),
    range("act_qppenalty", -1, -1),
    range("bar_conic_enable", -1, -1),
    range("convex", -1, -1),
    range("out_hints", 1, 1),
    range("eval_fcga", 0, 0),
    range("strat_warm_start", 0, 0),
    range("bar_watchdog", 0, 0),
    range("cpuplatform", -1, -1),
    range("simplex_maxit", 0),
    range("cg_precond", 0, 0),
    range("debug", 0, 0),
    range("tuner", 0, 0),
    range("tuner_outsub", 0, 0),
    range("tuner_terminate", 0, 0),
    range("bar_refinement", 0, 0),
    range("bar_relaxcons", 2, 2),
    range("mip_method", 0, 0),
    range("mip_nodealg", 0, 0),
    range("mip_rootalg", 0, 0),
    range("mip_heuristic", -1, -1),
    range("mip_heuristic_maxit", 0),
    range("mip_heuristic_terminate", 1, 1),
    range("mip_heuristic_strategy", -1, -1),
    range("mip_heuristic_feaspump", -1, -1),
    range("mip_heuristic_mpec", -1, -1),
    range("mip_heuristic_misqp", -1, -1),
    range("mip_heuristic_diving", -1, -1),
    range("mip_heuristic_lns", -1, -1),
    range("mip_heuristic_localsearch", -1, -1),
    range("mip_lpalg", 0, 0),
    range("mip_branchrule", 0, 0),
    range("mip_selectrule", 0, 0),
    range("mip_skipfactor", -1),
    range("mip_selectdir", 0, 0),
    range("mip_rounding", -1, -1),
    range("mip_maxsepcons", 10000),
    range("mip_maxtime_cpu", 1e8),
    range("mip_maxtime_real", 1e8),
    range("mip_maxnodes", 0),
    range("mip_maxsolves", 0),
    range("mip_integer_tol", 1e-8, 1e-8),
    range("mip_opt_gap_abs", 1e-6),
    range("mip_opt_gap_rel", 1e-4),
    range("mip_outinterval", 0),
    range("mip_outlevel", 2, 2),
    range("mip_outsub", 0, 0),
    range("mip_debug", 0, 0),
    range("mip_gub_branch", 0, 0),
    range("mip_multistart", 0, 0),
    range("mip_implications", 1, 1),
    range("mip_restart", 1, 1),
    range("mip_knapsack", -1, -1),
    range("mip_zerohalf", -1, -1),
    range("mip_mir", -1, -1),
    range("mip_clique", -1, -1),
    range("mip_gomory", -1, -1),
    range("mip_liftproject", -1, -1),
    range("mip_cut_probing", -1, -1),
    range("mip_cut_flowcover", -1, -1),
    range("mip_cutting_plane", 1, 1),
    range("mip_cutfactor", 1.0),
    range("mip_terminate", 0, 0),
    range("mip_strong_maxit", 0),
    range("mip_strong_candlim", 0),
    range("mip_strong_level", 0),
    range("mip_pseudoinit", 0, 0),
    range("mip_intvar_strategy", 0, 0),
    range("mip_relaxable", 1, 1),
    range("par_concurrent_evals", 1, 1),
    range("par_numthreads", -1),
    range("par_blasnumthreads", 0),
    range("par_lsnumthreads", 0),
    range("par_msnumthreads", 0),
    range("par_conicnumthreads", 0),
    range("mip_numthreads", 0),
    range("cg_pmem", 10),
    range("presolveop_redundant", 1, 1),
    range("presolveop_tighten", -1, -1),
    range("presolveop_substitution", -1, -1),
    range("presolveop_substitution_tol", 0.01),
    range("presolveop_substitution_zero_tol", 1e-11),
    range("presolveop_bigm", 1, 1),
    range("presolveop_varbnd_rel_min_change", 1000),
    range("presolveop_varbnd_abs_max_val", 1e8),
    range("presolveop_varbnd_drop_redundant", 1, 1),
    range("mip_cut_strategy", -1, -1),
    range("bar_linsys", -1, -1),
    range("bar_linsys_storage", -1, -1),
    range("bfgs_scaling", 0, 0),
    range("ncvx_qcqp_init", -1, -1),
    range("scale_vars", 0, 0),
    range("bar_maxmu", 1e16, 1e16),
    range("bar_globalize", 2, 2),
};

// ---- compile-time checks of the rules against the option rows ----------------

constexpr bool finiteLimit(double v) { return v > -kInf && v < kInf; }

// A rule checks a side of the range exactly when the option's row limits that
// side; its replacements are legal values of the option's type.
constexpr bool rulesMatchRows() {
  // Runs at compile time only, through the static_assert below. A new rule that contradicts its
  // option's row therefore fails the build instead of misbehaving in a solve.
  for (const CheckRule& r : kRules) {
    const ZqOptDesc& d = kOptTable[r.row];
    if (d.type == kOptString) return false;
    if (r.kind == RuleKind::kCap) {
      // applyRule reads both options of a cap through double slots, so an integer option on either
      // side would be read as the wrong type.
      if (d.type != kOptDouble || kOptTable[r.cap_row].type != kOptDouble) return false;
      continue;
    }
    // The comparison works in both directions: a limit without a replacement fails, and so does a
    // replacement without a limit. range("lmsize", 1, 100), for example, requires finite limits on
    // both sides of that row.
    if (finiteLimit(d.lo) != isChecked(r.below) || finiteLimit(d.hi) != isChecked(r.above)) return false;
    if (!finiteLimit(d.lo) && !finiteLimit(d.hi)) return false;
    for (double v : {r.below, r.above}) {
      if (!isChecked(v)) continue;
      // A replacement outside the range would leave the slot illegal after its own correction.
      if (v < d.lo || v > d.hi) return false;
      // applyRule casts the replacements of an integer option to int. A value such as 0.5 would
      // silently become 0, so it is refused here.
      if (d.type == kOptInt && v != double(int(v))) return false;
    }
  }
  return true;
}
// Also protects the casts in applyRule: a side with a replacement is known to have a finite limit,
// and converting an infinite one to int would be undefined.
static_assert(rulesMatchRows(), "a range rule disagrees with its option's row");

// Every option whose row has a range is checked by some rule.
constexpr bool everyRangeChecked() {
  // The reverse of rulesMatchRows: it starts from the options and looks for rules, so that an
  // option added with a range but without a rule is noticed. Rows without a slot of their own,
  // aliases and strings are left out.
  for (const ZqOptDesc& d : kOptTable) {
    if (d.offset < 0 || (d.flags & (kOptNoSlot | kOptAlias)) || d.type == kOptString) continue;
    if (!finiteLimit(d.lo) && !finiteLimit(d.hi)) continue;
    bool found = false;
    // Rules are matched by slot offset and not by row number, so a rule counts whichever name of
    // the slot it uses. Caps do not count, as they say nothing about the option's own range.
    for (const CheckRule& r : kRules)
      if (r.kind == RuleKind::kRange && kOptTable[r.row].offset == d.offset) found = true;
    if (!found) return false;
  }
  return true;
}
static_assert(everyRangeChecked(), "an option with a range has no range rule");

// Corrects one slot in place. The slot's type comes from the option's row, and rulesMatchRows has
// already ruled out strings, so the else branch below can only meet doubles.
void applyRule(ZQ_context* zq, const CheckRule& r) {
  const ZqOptDesc& d = kOptTable[r.row];
  if (r.kind == RuleKind::kCap) {
    // The limit is read now, after the earlier range rules have corrected it. Successive caps add
    // up: with maxtime_cpu 1000, ma_maxtime_cpu 600 and tuner_maxtime_cpu 300, the value falls to
    // 600 and then to 300.
    const double limit = *zqOptDoubleSlot(zq->opt, kOptTable[r.cap_row]);
    chkDoubleUpperLimit(zq, r.name, limit, limit, zqOptDoubleSlot(zq->opt, d));
    return;
  }
  if (d.type == kOptInt) {
    int* slot = zqOptIntSlot(zq->opt, d);
    // At most one of the two tests changes the slot. A value raised by the first gets a
    // replacement inside the range, so the second leaves it alone.
    if (isChecked(r.below)) chkIntLowerLimit(zq, r.name, int(d.lo), int(r.below), slot);
    if (isChecked(r.above)) chkIntUpperLimit(zq, r.name, int(d.hi), int(r.above), slot);
  } else {
    double* slot = zqOptDoubleSlot(zq->opt, d);
    if (isChecked(r.below)) chkDoubleLowerLimit(zq, r.name, d.lo, r.below, slot);
    if (isChecked(r.above)) chkDoubleUpperLimit(zq, r.name, d.hi, r.above, slot);
  }
}

// Has to be called before the slot is overwritten, because the message shows the old value next to
// the new one.
void warnIllegalInt(ZQ_context* zq, const char* name, int from, int to) {
  zql_printf(zq, "%s", szWarnIllegalValue);
  zql_printf(zq, "          Changing '%s' from %d to %d.\n", name, from, to);
}

// %g prints six significant digits, so a value just outside its limit can look equal to the limit
// in the message.
void warnIllegalDouble(ZQ_context* zq, const char* name, double from, double to) {
  zql_printf(zq, "%s", szWarnIllegalValue);
  zql_printf(zq, "          Changing '%s' from %g to %g.\n", name, from, to);
}


// A value that is neither of these words nor one of isActiveSet's makes both tests false. Neither
// may be used as the negation of the other.
bool isBarrier(int alg) { return alg == optWord("algorithm", "direct") || alg == optWord("algorithm", "cg"); }
bool isActiveSet(int alg) { return alg == optWord("algorithm", "active") || alg == optWord("algorithm", "sqp"); }
// Covers both ways of getting Hessian-vector products, differenced or from the host, since the
// rules on algorithms and on L2-norm structure treat them alike. Rules that concern only the
// differenced form compare with product_findiff directly.
bool isHessProduct(int h) { return h == optWord("hessopt", "product_findiff") || h == optWord("hessopt", "product"); }

// The two flags are not opposites. A model can have one callback with exact gradients and another
// with central differences, which sets both; forward differences everywhere set neither.
struct DerivativeFacts {
  bool exact_grad;    // some callback has exact or host-computed gradients
  bool central_diff;  // some callback uses central differences
};

// The facts of a model record win over gradopt when the caller passes them. Without them a single
// option decides, so at most one flag is set: central gives {false, true} and user_central gives
// {true, false}, because there the host does the differencing.
DerivativeFacts derivativeFacts(const ZQ_context* zq, const ZqModelFacts* facts) {
  if (facts) return {facts->has_exact_grad != 0, facts->uses_central_diff != 0};
  // Without a model record (older interface) the one set of evaluation
  // routines follows gradopt: the host computes gradients for exact and the
  // two user finite-difference modes, the library differences otherwise.
  const int g = zq->opt.gradopt;
  return {g == optWord("gradopt", "exact") || g == optWord("gradopt", "user_forward") || g == optWord("gradopt", "user_central"), g == optWord("gradopt", "central")};
}

}  // namespace

// ---- the four range tests ------------------------------------------------------

void chkIntLowerLimit(ZQ_context* zq, const char* name, int limit, int replacement, int* slot) {
  // The limit itself is legal: with limit 1 a slot of 1 stays and a slot of 0 is replaced. The
  // replacement need not be the limit, so an illegal value can jump to a default well inside the
  // range.
  if (*slot >= limit) return;
  warnIllegalInt(zq, name, *slot, replacement);
  *slot = replacement;
}

void chkIntUpperLimit(ZQ_context* zq, const char* name, int limit, int replacement, int* slot) {
  // Mirrors the lower test, again with the limit itself allowed.
  if (*slot <= limit) return;
  warnIllegalInt(zq, name, *slot, replacement);
  *slot = replacement;
}

// Written as "return if at least the limit" so that a NaN, for which each ordered comparison is
// false, falls through to the replacement. Turning the test into "less than" would let NaN pass.
void chkDoubleLowerLimit(ZQ_context* zq, const char* name, double limit, double replacement, double* slot) {
  if (*slot >= limit) return;  // a NaN is illegal too
  warnIllegalDouble(zq, name, *slot, replacement);
  *slot = replacement;
}

void chkDoubleUpperLimit(ZQ_context* zq, const char* name, double limit, double replacement, double* slot) {
  // A NaN counts as not above the limit and is left here. For an option with a lower limit it has
  // already been replaced, since applyRule tests the lower side first. The maxtime options get
  // their range rules before their caps for the same effect.
  if (!(*slot > limit)) return;
  // A per-solve time limit above the limit of the whole meta-solve is lowered
  // without a warning.
  if (!zqOptNameEqual(name, "maxtime_cpu") && !zqOptNameEqual(name, "maxtime_real"))
    warnIllegalDouble(zq, name, *slot, replacement);
  *slot = replacement;
}

// Tells other code what chkspecs would put in place of an illegal value, without changing
// anything. Only range rules are reported, not caps. A side without a check comes back as NaN, so
// it has to be tested as NaN and not compared with a number; a row without a rule gives false in
// the first field.
ZqRangeCorrection zqOptRangeCorrection(int row) {
  for (const CheckRule& r : kRules)
    if (r.kind == RuleKind::kRange && r.row == row) return {true, r.below, r.above, r.multistart_only};
  return {false, kNoCheck, kNoCheck, false};
}

// ---- the four checks -----------------------------------------------------------

void chkspecs(ZQ_context* zq) {
  // The table order is part of the behaviour: it fixes the order of the warnings, and it has an
  // option's range corrected before a cap uses it as a limit.
  for (const CheckRule& r : kRules) {
    // ms_enable is read again for each rule. Its own range rule stands ahead of the multistart
    // rules, so an illegal value has become 0 by the time they are reached.
    if (r.multistart_only && zq->opt.ms_enable != optWord("ms_enable", "yes")) continue;
    applyRule(zq, r);
  }
}

// Most corrections go into eff, the values this solve works with, and leave the option in opt as
// it was set; a few switches are changed in opt itself. The blocks run in a fixed order because
// later ones read what earlier ones settled. facts may be null, which skips the L2-norm block and
// makes gradopt the source of the derivative facts.
void chkspecdependencies(ZQ_context* zq, const ZqModelFacts* facts) {
  ZqOptions& opt = zq->opt;
  ZqEffectiveOptions& eff = zq->eff;

  // Finite-difference Hessian-vector products need function values alone.
  if (opt.eval_fcga == optWord("eval_fcga", "yes") && eff.hessopt == optWord("hessopt", "product_findiff")) {
    zql_printf(zq, "WARNING: Option hessopt=%d not valid when eval_fcga=%d.\n", eff.hessopt, opt.eval_fcga);
    zql_printf(zq, "         Changing hessopt to %d (LBFGS).\n", optWord("hessopt", "lbfgs"));
    // With lbfgs in place, the later blocks on Hessian products find nothing to object to, so this
    // combination is reported once.
    eff.hessopt = optWord("hessopt", "lbfgs");
  }

  // L2-norm structure is handled by the interior-point direct algorithm with
  // an explicit Hessian.
  if (facts && facts->num_conic > 0) {
    // Only the active-set words are moved to direct here; cg is left as it is.
    if (isActiveSet(eff.algorithm)) {
      zql_printf(zq, "WARNING: This model has L2 norm (e.g. conic) structure.\n");
      zql_printf(zq, "         Switching to Interior/Direct algorithm.\n");
      eff.algorithm = optWord("algorithm", "direct");
    }
    // Must come before the block on Interior/Direct. For algorithm sqp with hessopt product, the
    // algorithm has just become direct and hessopt now becomes lbfgs, so that block stays quiet.
    // In the other order it would meet direct with a product and switch the algorithm to cg.
    if (isHessProduct(eff.hessopt)) {
      zql_printf(zq, "WARNING: Option hessopt=%d not valid for model with L2 norm structure.\n", eff.hessopt);
      zql_printf(zq, "         Changing hessopt to %d (LBFGS).\n", optWord("hessopt", "lbfgs"));
      eff.hessopt = optWord("hessopt", "lbfgs");
    }
  }

  // Hessian-vector products need the conjugate-gradient variants.
  if (eff.algorithm == optWord("algorithm", "direct") && isHessProduct(eff.hessopt)) {
    // Here the Hessian option is kept and the algorithm gives way, the opposite of the L2-norm
    // block above.
    zql_printf(zq, "WARNING: Option hessopt=%d not valid for Interior/Direct algorithm.\n", eff.hessopt);
    zql_printf(zq, "         Switching to Interior/CG algorithm.\n");
    eff.algorithm = optWord("algorithm", "cg");
  } else if (eff.algorithm == optWord("algorithm", "sqp") && isHessProduct(eff.hessopt)) {
    zql_printf(zq, "WARNING: Option hessopt=%d not valid for Active-Set/SQP algorithm.\n", eff.hessopt);
    zql_printf(zq, "         Switching to Active-Set/CG algorithm.\n");
    // The new value still counts as active-set, so the restrictions of the next block apply to it
    // as well.
    eff.algorithm = optWord("algorithm", "active");
  }

  // Options the active-set algorithms cannot honour.
  if (isActiveSet(eff.algorithm)) {
    // Changed in opt and not in eff, so the option itself reads 0 afterwards. The warning is
    // printed first because it shows the value that was set.
    if (opt.linsolver_ooc != optWord("linsolver_ooc", "no")) {
      zql_printf(zq, "WARNING: Option linsolver_ooc=%d not valid for Active-Set algorithms.\n", opt.linsolver_ooc);
      zql_printf(zq, "         Setting linsolver_ooc=%d.\n", 0);
      opt.linsolver_ooc = 0;
    }
    // A warning only: bar_feasible keeps its value, and the later tests on it ask for a barrier
    // algorithm, so they stay silent here.
    if (eff.bar_feasible != optWord("bar_feasible", "no")) zql_printf(zq, "WARNING: Option bar_feasible not valid for Active-Set algorithms.\n");
    // The linear-solver tests that follow compare and print eff.linsolver, so they see the
    // replacement and not the value that was set.
    if (eff.linsolver == optWord("linsolver", "ma97") || eff.linsolver == optWord("linsolver", "ma86")) {
      zql_printf(zq, "WARNING: Option linsolver=%d not available for Active-Set algorithms.\n", eff.linsolver);
      zql_printf(zq, "         Switching to linsolver=AUTO.\n");
      eff.linsolver = optWord("linsolver", "auto");
    }
  }

  // Modes of one linear solver set for another.
  if (opt.linsolver_inexact > 0 && eff.linsolver != optWord("linsolver", "mklpardiso"))
    zql_printf(zq, "WARNING: Option linsolver_inexact=%d is not active for linsolver=%d.\n", opt.linsolver_inexact,
               eff.linsolver);
  // Nothing is changed, only reported. The solver is compared as it stands in eff, so an automatic
  // choice also draws the warning, because it is not the word mklpardiso.
  if (opt.linsolver_ooc > optWord("linsolver_ooc", "no") && eff.linsolver != optWord("linsolver", "mklpardiso"))
    zql_printf(zq, "WARNING: Option linsolver_ooc=%d is not active for linsolver=%d.\n", opt.linsolver_ooc,
               eff.linsolver);

  // What finite-difference gradients cannot guarantee or support.
  const DerivativeFacts deriv = derivativeFacts(zq, facts);
  // Concerns the modes that promise to stay feasible, which is why get alone is not listed. The
  // algorithm tested is the one left by the switches above: a solve moved from direct to cg is
  // still a barrier solve and is warned about.
  if (!deriv.exact_grad && isBarrier(eff.algorithm) &&
      (eff.bar_feasible == optWord("bar_feasible", "stay") || eff.bar_feasible == optWord("bar_feasible", "get_stay"))) {
    zql_printf(zq, "WARNING: Option bar_feasible=%d not guaranteed when using finite difference gradients.\n",
               eff.bar_feasible);
    zql_printf(zq, "         Use exact gradients to ensure feasibility stays satisfied.\n");
  }
  // Tested apart from exact_grad, because a model that mixes callbacks can have both facts.
  // Neither option is changed.
  if (deriv.central_diff && eff.honorbnds == optWord("honorbnds", "always")) {
    zql_printf(zq, "WARNING: Option honorbnds not guaranteed when using central difference gradients.\n");
    zql_printf(zq, "         Use exact gradients or forward differences to ensure feasibility.\n");
  }
  // Skipped as soon as one callback has exact or host-computed gradients, even if others are
  // differenced by the library.
  if (!deriv.exact_grad) {
    if (eff.hessopt == optWord("hessopt", "product_findiff")) {
      zql_printf(zq, "WARNING: Option hessopt=%d not valid when using finite difference gradients.\n", eff.hessopt);
      zql_printf(zq, "         Changing hessopt to %d (LBFGS).\n", optWord("hessopt", "lbfgs"));
      // The algorithm is not switched back. With direct, product_findiff and gradopt central, the
      // algorithm first becomes cg and then hessopt becomes lbfgs here, so the solve runs cg with
      // lbfgs after two warnings.
      eff.hessopt = optWord("hessopt", "lbfgs");
    }
    // Only the check of first derivatives is turned off; other values of derivcheck pass
    // unchanged.
    if (opt.derivcheck == optWord("derivcheck", "first")) {
      zql_printf(zq, "WARNING: Unable to perform a derivative check when using finite difference gradients.\n");
      zql_printf(zq, "         No derivative check will be performed.\n");
      opt.derivcheck = 0;
    }
  }

  // The debug files are written only with output on.
  if (opt.debug == optWord("debug", "problem") && opt.outlev == optWord("outlev", "none")) {
    zql_printf(zq, "WARNING: Option debug=%d not valid when outlev=%d (debugging turned off).\n", opt.debug,
               opt.outlev);
    // Cleared after the message, which prints the old number, and in opt itself, so later readers
    // of the option see debugging off.
    opt.debug = 0;
  }

  // Multistart options set without multistart.
  if (opt.ms_enable == optWord("ms_enable", "no")) {
    // The values compared with are the replacements of the matching msRange rules and have to be
    // kept in step with them. An option set explicitly to such a value draws no warning. As the
    // multistart rules do not run in this state, an illegal ms_maxsolves, such as -5, is reported
    // here and stays as it is.
    if (opt.ms_maxsolves != 0) zql_printf(zq, "WARNING: Option ms_maxsolves was set, but option ms_enable='no'.\n");
    if (opt.ms_maxbndrange != 1000.0)
      zql_printf(zq, "WARNING: Option ms_maxbndrange was set, but option ms_enable='no'.\n");
    if (opt.ms_startptrange != 1e20)
      zql_printf(zq, "WARNING: Option ms_startptrange was set, but option ms_enable='no'.\n");
    if (opt.ms_seed != 0) zql_printf(zq, "WARNING: Option ms_seed was set, but option ms_enable='no'.\n");
  }

  // The feasibility modes of the barrier need every constraint penalised.
  if (eff.bar_penaltycons == optWord("bar_penaltycons", "none") && isBarrier(eff.algorithm) &&
      (eff.bar_feasible == optWord("bar_feasible", "get") || eff.bar_feasible == optWord("bar_feasible", "get_stay"))) {
    // Applies to the modes that have to reach feasibility, get and get_stay; stay alone is not
    // affected.
    zql_printf(zq, "WARNING: Option bar_feasible=%d requires bar_penaltycons=%d (all).\n", eff.bar_feasible,
               optWord("bar_penaltycons", "all"));
    zql_printf(zq, "         Changing bar_penaltycons to %d.\n", optWord("bar_penaltycons", "all"));
    // Only the word none is overridden. Any other value of bar_penaltycons is left as it stands.
    eff.bar_penaltycons = optWord("bar_penaltycons", "all");
  }
}

// Turns the deterministic mode off when another multistart option conflicts with it. The
// conflicting option wins and keeps its value. ms_enable is not looked at, so whether the check
// makes sense is up to the caller.
void chkMSspecdependencies(ZQ_context* zq) {
  ZqOptions& opt = zq->opt;
  if (opt.ms_deterministic != optWord("ms_deterministic", "yes")) return;
  if (opt.ms_terminate != optWord("ms_terminate", "maxsolves")) {
    zql_printf(zq, "WARNING: Option ms_deterministic not guaranteed with ms_terminate=%d.\n", opt.ms_terminate);
    opt.ms_deterministic = 0;
  }
  // Tested even when the block above has already cleared ms_deterministic, so two conflicts give
  // two warnings, each naming its own option, and the same final 0.
  if (opt.ms_initpt_cluster != optWord("ms_initpt_cluster", "none")) {
    zql_printf(zq, "WARNING: Option ms_deterministic not guaranteed with ms_initpt_cluster=%d.\n",
               opt.ms_initpt_cluster);
    opt.ms_deterministic = 0;
  }
}

// A nonzero linear ends the check at once: the conflict between the cuts and the root algorithm
// concerns nonlinear models only.
void chkMIPspecdependencies(ZQ_context* zq, int linear) {
  if (linear) return;
  ZqOptions& opt = zq->opt;
  const int root = opt.mip_rootalg;
  // The root algorithm's number is compared with the words of "algorithm", which requires both
  // options to number these algorithms alike. The cut option conflicts only when it lies above the
  // word none; lower values are left alone without a warning.
  if ((root == optWord("algorithm", "cg") || root == optWord("algorithm", "active") || root == optWord("algorithm", "sqp")) && opt.mip_gomory > optWord("mip_gomory", "none")) {
    zql_printf(zq, "WARNING: For MINLP, option mip_gomory=%d requires mip_rootalg=%d.\n", opt.mip_gomory,
               optWord("mip_rootalg", "direct"));
    zql_printf(zq, "         Changing mip_gomory to %d.\n", 0);
    // The cuts are given up and the chosen root algorithm stays, although the warning names the
    // root algorithm that would allow them. With mip_rootalg at cg and mip_gomory at 1, the solve
    // keeps cg and mip_gomory becomes 0.
    opt.mip_gomory = 0;
  }
}
