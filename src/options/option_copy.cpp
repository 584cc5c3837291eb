// The copies of non-default options.
#include "options/option_copy.h"

#include "core/context.h"
#include "options/option_rows.h"
#include "options/option_table.h"
#include "runtime/numeric.h"
#include "zoquel.h"

namespace {

// A walk over a list reads these flags in a fixed order. kMsGroup is a gate and is tested first,
// then kEffective, kMipDefault and kLibName are tried as alternatives, so a row should carry at
// most one of those three. A row with none of them goes to pass, where kAlways switches off the
// comparison with the default.
enum : unsigned {
  kEffective = 1u << 0,  // hessopt: the source's effective value, passed when not 0
  kMipDefault = 1u << 1, // feastolabs: compared with the default of a MIP context when the source is one
  kLibName = 1u << 2,    // the LP library of the source's act_lpsolver (cplexlibname or dravixlibname)
  kMsEnable = 1u << 3,   // passed when not 0; when 1 the multistart group follows
  kMsGroup = 1u << 4,    // passed only when ms_enable is 1
  kAlways = 1u << 5,     // in its group, passed whatever its value
};

// One list entry: the index of the option in kOptTable and the rule by which its value is handed
// over. The lists are constexpr, so names are resolved to rows at compile time.
struct Copied {
  int row;
  unsigned flags;
};

#define C(name, flags) {optRowOf(name), flags}

// The order here is the order of the setter calls on the target. An option listed in none of the
// three arrays is not copied, so a new option needs an entry in one of them. The cplexlibname
// entry stands for both library names; dravixlibname has no entry of its own.
inline constexpr Copied kGeneral[] = {
    C("algorithm", 0), C("ma_terminate", 0), C("bar_directinterval", 0), C("bar_feasible", 0),
    C("bar_feasmodetol", 0), C("bar_initmu", 0), C("bar_initpi_mpec", 0), C("bar_initpt", 0),
    C("linesearch_maxtrials", 0), C("bar_maxrefactor", 0), C("bar_murule", 0), C("bar_penaltycons", 0),
    C("bar_penaltyrule", 0), C("bar_switchrule", 0), C("bar_switchobj", 0), C("act_parametric", 0),
    C("act_lpdumpmps", 0), C("act_lpalg", 0), C("act_lppresolve", 0), C("act_lppenalty", 0),
    C("act_qppenalty", 0), C("bar_conic_enable", 0), C("convex", 0), C("cpuplatform", 0), C("out_hints", 0),
    C("eval_fcga", 0), C("strat_warm_start", 0), C("blasoption", 0), C("blasoptionlib", 0),
    C("cplexlibname", kLibName), C("debug", 0), C("delta", 0), C("feastol", 0), C("feastolabs", kMipDefault),
    C("gradopt", 0), C("hessopt", kEffective), C("hessian_no_f", 0), C("honorbnds", 0), C("infeastol", 0),
    C("infeastol_iters", 0), C("linsolver", 0), C("linsolver_inexact", 0), C("linsolver_inexacttol", 0),
    C("linsolver_ooc", 0), C("linsolver_maxitref", 0), C("linsolver_ordering", 0), C("linsolver_scaling", 0),
    C("linsolver_nodeamalg", 0), C("lmsize", 0), C("restarts", 0), C("restarts_maxit", 0),
    C("act_lpsolver", 0), C("act_qpalg", 0), C("ma_maxtime_cpu", 0), C("ma_maxtime_real", 0),
    C("cg_maxit", 0), C("findiff_estnoise", 0), C("findiff_numthreads", 0), C("findiff_terminate", 0),
    C("bar_mpec_heuristic", 0), C("bar_maxcorrectors", 0), C("bar_maxcrossit", 0), C("maxfevals", 0),
    C("maxit", 0), C("maxtimecpu", 0), C("maxtime_real", 0), C("ms_enable", kMsEnable),
    C("ms_maxbndrange", kMsGroup), C("ms_startptrange", kMsGroup), C("ms_seed", kMsGroup),
    C("ms_maxsolves", kMsGroup | kAlways), C("ms_maxtime_cpu", kMsGroup), C("ms_maxtime_real", kMsGroup),
    C("ms_num_to_save", kMsGroup), C("ms_savetol", kMsGroup), C("ms_terminate", kMsGroup),
    C("ms_deterministic", kMsGroup), C("ms_outsub", kMsGroup), C("ms_initpt_cluster", kMsGroup),
    C("newpoint", 0), C("initpenalty", 0), C("act_lpfeastol", 0), C("cg_stoptol", 0),
    C("bar_slackboundpush", 0), C("objrange", 0), C("bndrange", 0), C("findiff_relstepsize", 0),
    C("bar_initshifttol", 0), C("opttol", 0), C("opttolabs", 0), C("outappend", 0), C("outdir", 0),
    C("outname", 0), C("out_csvname", 0), C("out_jsonname", 0), C("debugoptionsname", 0), C("outlev", 0),
    C("outmode", 0), C("linsolver_pivottol", 0), C("cg_precond", 0), C("cg_pmem", 0),
    C("presolveop_redundant", 0), C("presolveop_tighten", 0), C("presolveop_substitution", 0),
    C("presolveop_substitution_tol", 0), C("presolveop_substitution_zero_tol", 0), C("presolveop_bigm", 0),
    C("presolveop_varbnd_rel_min_change", 0), C("presolveop_varbnd_abs_max_val", 0),
    C("presolveop_varbnd_drop_redundant", 0), C("presolve", 0), C("presolve_dbg", 0), C("presolve_initpt", 0),
    C("presolve_level", 0), C("presolve_passes", 0), C("presolve_tol", 0), C("derivcheck", 0),
    C("derivcheck_terminate", 0), C("derivcheck_type", 0), C("derivcheck_tol", 0), C("fstopval", 0),
    C("ftol", 0), C("ftol_iters", 0), C("datacheck", 0), C("out_csvinfo", 0), C("out_jsoninfo", 0),
    C("bar_watchdog", 0), C("scale", 0), C("simplex_maxit", 0), C("soc", 0), C("tuner", 0),
    C("tuner_maxtime_cpu", 0), C("tuner_maxtime_real", 0), C("tuner_outsub", 0), C("tuner_terminate", 0),
    C("bar_refinement", 0), C("bar_relaxcons", 0), C("xtol", 0), C("xtol_iters", 0), C("linesearch", 0),
    C("bar_linsys", 0), C("bar_linsys_storage", 0), C("bfgs_scaling", 0), C("ncvx_qcqp_init", 0),
    C("scale_vars", 0), C("bar_maxmu", 0), C("bar_globalize", 0),
};

// No entry has a flag, so each value is compared with the ordinary default d.def, even when the
// source is a MIP context.
inline constexpr Copied kMip[] = {
    C("mip_method", 0), C("mip_rootalg", 0), C("mip_lpalg", 0), C("mip_nodealg", 0), C("mip_heuristic_maxit", 0),
    C("mip_heuristic_terminate", 0), C("mip_heuristic_strategy", 0), C("mip_heuristic_feaspump", 0),
    C("mip_heuristic_mpec", 0), C("mip_heuristic_misqp", 0), C("mip_heuristic_diving", 0),
    C("mip_heuristic_lns", 0), C("mip_heuristic_localsearch", 0), C("mip_branchrule", 0),
    C("mip_selectrule", 0), C("mip_selectdir", 0), C("mip_rounding", 0), C("mip_maxnodes", 0),
    C("mip_maxsolves", 0), C("mip_outlevel", 0), C("mip_outinterval", 0), C("mip_outsub", 0),
    C("mip_debug", 0), C("mip_implications", 0), C("mip_gub_branch", 0), C("mip_knapsack", 0),
    C("mip_zerohalf", 0), C("mip_mir", 0), C("mip_clique", 0), C("mip_multistart", 0), C("mip_restart", 0),
    C("mip_liftproject", 0), C("mip_gomory", 0), C("mip_cut_probing", 0), C("mip_cut_flowcover", 0),
    C("mip_cut_strategy", 0), C("mip_cutting_plane", 0), C("mip_cutfactor", 0), C("mip_cutoff", 0),
    C("mip_terminate", 0), C("mip_strong_maxit", 0), C("mip_strong_candlim", 0), C("mip_strong_level", 0),
    C("mip_pseudoinit", 0), C("mip_intvar_strategy", 0), C("mip_relaxable", 0), C("mip_maxtimecpu", 0),
    C("mip_maxtimereal", 0), C("mip_integer_tol", 0), C("mip_opt_gap_abs", 0), C("mip_opt_gap_rel", 0),
};

// Kept apart from the other lists so that a caller can copy the settings and still choose the
// thread counts itself. ms_numthreads has no kMsGroup flag here and is therefore passed on even
// when multistart is off.
inline constexpr Copied kParallel[] = {
    C("concurrent_evals", 0), C("numthreads", 0),       C("blas_numthreads", 0), C("linsolver_numthreads", 0),
    C("conic_numthreads", 0), C("ms_numthreads", 0),    C("mip_numthreads", 0),
};

#undef C

// Rows that walk picks by the source's act_lpsolver. The second one is reached only this way.
inline constexpr int kCplexRow = optRowOf("cplexlibname");
inline constexpr int kDravixRow = optRowOf("dravixlibname");

// Passes one option of the source when it differs from its default.
void pass(ZQ_context* src, ZQ_context* dst, const ZqOptDesc& d, bool always) {
  // The table keeps defaults as double for integer options too; a double holds a 32-bit int
  // exactly, so the cast back to int below loses nothing.
  const double def = d.def;
  switch (d.type) {
    case kOptInt: {
      const int v = *zqOptIntSlot(src->opt, d);
      if (always || v != int(def)) ZQL_set_int_param(dst, d.id, v);
      break;
    }
    case kOptDouble: {
      const double v = *zqOptDoubleSlot(src->opt, d);
      // The tolerance is 2^-52, about 2.2e-16, so rounding noise around the default does not count
      // as a user's change.
      if (always || !equalFloats(v, def, 0x1p-52)) ZQL_set_double_param(dst, d.id, v);
      break;
    }
    // A string option has no default text to compare with: a NULL slot means unset. The always
    // argument has no effect here, because an unset string leaves nothing to pass.
    default:
      if (const char* text = *zqOptStringSlot(src->opt, d)) ZQL_set_char_param(dst, d.id, text);
      break;
  }
}

// Both the gates and the values are read from the source, so the position of ms_enable in the list
// does not matter to the multistart rows after it.
void walk(ZQ_context* src, ZQ_context* dst, const Copied* list, std::size_t count) {
  for (std::size_t i = 0; i < count; ++i) {
    const Copied& c = list[i];
    const ZqOptDesc& d = kOptTable[c.row];
    // With ms_enable 0, a changed ms_seed stays behind, and so does ms_maxsolves despite its
    // kAlways flag, since this gate comes first.
    if ((c.flags & kMsGroup) && src->opt.ms_enable != optWord("ms_enable", "yes")) continue;
    if (c.flags & kEffective) {
      // The dependency checks may correct the effective copy and leave the user's slot alone, so
      // the target gets the value the source really runs with. It is passed even when it equals
      // the default; with 0 the target keeps what it has.
      if (src->eff.hessopt != 0) ZQL_set_int_param(dst, d.id, src->eff.hessopt);
    } else if (c.flags & kMipDefault) {
      // A MIP source has its own default for this tolerance. Measured against d.def, an untouched
      // value could look like a user's setting and be forced on the target.
      const double def = src->mip.is_mip ? d.def_mipsub : d.def;
      const double v = *zqOptDoubleSlot(src->opt, d);
      if (!equalFloats(v, def, 0x1p-52)) ZQL_set_double_param(dst, d.id, v);
    } else if (c.flags & kLibName) {
      // The row of the entry itself is not used for the choice. With act_lpsolver 2 and both names
      // set, only cplexlibname is passed; with a solver other than these two, neither is.
      const int lp = src->opt.act_lpsolver;
      if (lp == optWord("act_lpsolver", "cplex")) pass(src, dst, kOptTable[kCplexRow], false);
      if (lp == optWord("act_lpsolver", "dravix")) pass(src, dst, kOptTable[kDravixRow], false);
    } else {
      pass(src, dst, d, (c.flags & kAlways) != 0);
    }
  }
}

}  // namespace

// An option at its default in the source causes no setter call. If the target already had maxit 50
// and the source has the default, the target would stay at 50, which is why it must start from
// defaults.
void copyNondefaultOptions(ZQ_context* source, ZQ_context* target) {
  walk(source, target, kGeneral, std::size(kGeneral));
}

void copyNondefaultMipOptions(ZQ_context* source, ZQ_context* target) { walk(source, target, kMip, std::size(kMip)); }

// Call this only when the target should inherit the thread counts; the other two copies leave all
// seven alone.
void copyNondefaultParallelOptions(ZQ_context* source, ZQ_context* target) {
  walk(source, target, kParallel, std::size(kParallel));
}
