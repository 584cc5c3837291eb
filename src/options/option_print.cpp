// The printers of non-default options.
#include "options/option_print.h"

#include <cstdio>
#include <cstring>

#include "core/context.h"
#include "options/option_checks.h"
#include "options/option_rows.h"
#include "options/option_table.h"
#include "options/param_parser.h"
#include "runtime/numeric.h"
#include "core/output.h"

namespace {

// Conditions and forms of the printed options.
enum : unsigned {
  kFindiff = 1u << 0,    // considered only when gradopt is 2 or 3
  kMsEnable = 1u << 1,   // printed when not 0; when 1 the multistart group follows
  kMsGroup = 1u << 2,    // printed only when ms_enable is 1
  // Skips only the comparison with the default. The group gates are tested earlier and still
  // suppress the row.
  kAlways = 1u << 3,     // in its group, printed whatever its value
  kTuner = 1u << 4,      // printed when 1; only then the tuner group follows
  kTunerGroup = 1u << 5, // printed only when tuner is 1
  kCplex = 1u << 6,      // printed only when act_lpsolver is 2
  kDravix = 1u << 7,     // printed only when act_lpsolver is 3
  kPositive = 1u << 8,   // printed only when positive (0 or less means automatic)
  kConic = 1u << 9,      // tuner printer: only with L2-norm constraints and the effective algorithm 1
  // Has no effect in the ordinary printers, which use "%g" for these rows as well.
  kFixed5 = 1u << 10,    // tuner printer: "%.5f"
  kNotTuner = 1u << 11,  // not printed by the tuner printer
};

// One list entry: the option's index in kOptTable and the conditions for printing it.
struct Printed {
  int row;
  unsigned flags;
};

#define P(name, flags) {optRowOf(name), flags}

// The order here is the order of the output. Only xtol_iters follows xtol, and the tuner printer
// skips it, so the mixed-integer options inserted after xtol come last in the tuner's output.
inline constexpr Printed kGeneral[] = {
    P("algorithm", 0), P("act_lpalg", 0), P("act_lpdumpmps", kNotTuner), P("act_lpfeastol", 0),
    P("act_lppenalty", 0), P("act_lppresolve", 0), P("act_lpsolver", 0), P("act_parametric", 0),
    P("act_qpalg", 0), P("act_qppenalty", 0), P("bar_conic_enable", kConic), P("bar_directinterval", 0),
    P("bar_feasible", 0), P("bar_feasmodetol", 0), P("bar_globalize", 0), P("bar_initmu", kPositive),
    P("bar_initpi_mpec", 0), P("bar_initpt", 0), P("bar_initshifttol", 0), P("bar_linsys", 0),
    P("bar_linsys_storage", 0), P("bar_maxcorrectors", 0), P("bar_maxcrossit", 0), P("bar_maxmu", 0),
    P("bar_maxrefactor", 0), P("bar_mpec_heuristic", 0), P("bar_murule", 0), P("bar_penaltycons", 0),
    P("bar_penaltyrule", 0), P("bar_refinement", 0), P("bar_relaxcons", 0), P("bar_slackboundpush", 0),
    P("bar_switchobj", 0), P("bar_switchrule", 0), P("bar_watchdog", kNotTuner), P("bfgs_scaling", 0),
    P("blas_numthreads", 0), P("blasoption", 0), P("blasoptionlib", 0), P("bndrange", 0), P("cg_maxit", 0),
    P("cg_pmem", 0), P("cg_precond", 0), P("cg_stoptol", 0), P("concurrent_evals", 0),
    P("conic_numthreads", 0), P("convex", 0), P("cplexlibname", kCplex), P("cpuplatform", 0),
    P("datacheck", kNotTuner), P("debug", 0), P("delta", 0), P("derivcheck", kNotTuner),
    P("derivcheck_terminate", kNotTuner), P("derivcheck_type", kNotTuner), P("derivcheck_tol", kNotTuner),
    P("eval_fcga", 0), P("feastol", 0), P("feastolabs", 0), P("findiff_estnoise", kFindiff),
    P("findiff_numthreads", kFindiff), P("findiff_relstepsize", kFindiff), P("findiff_terminate", kFindiff),
    P("fstopval", kNotTuner), P("ftol", kNotTuner), P("ftol_iters", kNotTuner), P("gradopt", 0),
    P("hessopt", 0), P("hessian_no_f", 0), P("honorbnds", 0), P("infeastol", 0), P("infeastol_iters", 0),
    P("initpenalty", 0), P("linesearch", 0), P("linesearch_maxtrials", 0), P("linsolver", 0),
    P("linsolver_inexact", 0), P("linsolver_inexacttol", 0), P("linsolver_maxitref", 0),
    P("linsolver_nodeamalg", 0), P("linsolver_numthreads", 0), P("linsolver_ooc", 0),
    P("linsolver_ordering", 0), P("linsolver_pivottol", 0), P("linsolver_scaling", 0), P("lmsize", 0),
    P("ma_maxtime_cpu", 0), P("ma_maxtime_real", 0), P("ma_outsub", 0), P("ma_terminate", 0),
    P("maxfevals", 0), P("maxit", 0), P("maxtimecpu", kNotTuner), P("maxtime_real", kNotTuner),
    P("ms_enable", kMsEnable), P("ms_deterministic", kMsGroup), P("ms_maxbndrange", kMsGroup),
    P("ms_startptrange", kMsGroup), P("ms_seed", kMsGroup), P("ms_maxsolves", kMsGroup | kAlways),
    P("ms_maxtime_cpu", kMsGroup), P("ms_maxtime_real", kMsGroup), P("ms_num_to_save", kMsGroup),
    P("ms_outsub", kMsGroup), P("ms_savetol", kMsGroup), P("ms_terminate", kMsGroup),
    P("ms_numthreads", kMsGroup), P("ms_initpt_cluster", kMsGroup | kNotTuner), P("ncvx_qcqp_init", 0),
    P("newpoint", 0), P("numthreads", 0), P("objrange", 0), P("opttol", 0), P("opttolabs", 0),
    P("out_csvinfo", kNotTuner), P("out_csvname", kNotTuner), P("out_hints", 0), P("out_jsoninfo", kNotTuner),
    P("out_jsonname", kNotTuner), P("debugoptionsname", kNotTuner), P("outappend", 0), P("outdir", 0),
    P("outlev", 0), P("outmode", 0), P("outname", 0), P("presolve", 0), P("presolve_dbg", 0),
    P("presolve_initpt", 0), P("presolve_level", 0), P("presolve_passes", 0), P("presolve_tol", 0),
    P("presolveop_bigm", 0), P("presolveop_redundant", 0), P("presolveop_substitution", 0),
    P("presolveop_substitution_tol", 0), P("presolveop_substitution_zero_tol", 0), P("presolveop_tighten", 0),
    P("presolveop_varbnd_abs_max_val", 0), P("presolveop_varbnd_drop_redundant", 0),
    P("presolveop_varbnd_rel_min_change", 0), P("restarts", 0), P("restarts_maxit", 0), P("scale", 0),
    P("scale_vars", 0), P("soc", 0), P("strat_warm_start", 0), P("tuner", kTuner),
    P("tuner_optionsfile", kTunerGroup | kNotTuner), P("tuner_maxtime_cpu", kTunerGroup),
    P("tuner_maxtime_real", kTunerGroup), P("tuner_outsub", kTunerGroup), P("tuner_terminate", kTunerGroup),
    P("dravixlibname", kDravix), P("xtol", 0), P("xtol_iters", kNotTuner),
};

// These rows carry no flags other than kNotTuner and kFixed5, and both matter only to the tuner
// printer. In the ordinary printer each option is therefore printed exactly when it differs from
// its default.
inline constexpr Printed kMinlp[] = {
    P("mip_branchrule", 0), P("mip_clique", 0), P("mip_cut_flowcover", 0), P("mip_cut_probing", 0),
    P("mip_cut_strategy", 0), P("mip_cutting_plane", 0), P("mip_cutfactor", kFixed5), P("mip_cutoff", kFixed5),
    P("mip_debug", kNotTuner), P("mip_gomory", 0), P("mip_gub_branch", 0), P("mip_heuristic", 0),
    P("mip_heuristic_diving", 0), P("mip_heuristic_feaspump", 0), P("mip_heuristic_maxit", 0),
    P("mip_heuristic_misqp", 0), P("mip_heuristic_mpec", 0), P("mip_heuristic_lns", 0),
    P("mip_heuristic_localsearch", 0), P("mip_heuristic_strategy", 0), P("mip_heuristic_terminate", 0),
    P("mip_implications", 0), P("mip_integer_tol", kFixed5), P("mip_intvar_strategy", kNotTuner),
    P("mip_knapsack", 0), P("mip_liftproject", 0), P("mip_lpalg", 0), P("mip_maxnodes", 0),
    P("mip_maxsolves", 0), P("mip_maxtimecpu", kNotTuner), P("mip_maxtimereal", kNotTuner), P("mip_method", 0),
    P("mip_mir", 0), P("mip_multistart", 0), P("mip_nodealg", 0), P("mip_numthreads", 0),
    P("mip_opt_gap_abs", kNotTuner), P("mip_opt_gap_rel", kNotTuner), P("mip_outinterval", kNotTuner),
    P("mip_outlevel", kNotTuner), P("mip_outsub", kNotTuner), P("mip_pseudoinit", 0),
    P("mip_relaxable", kNotTuner), P("mip_restart", 0), P("mip_rootalg", 0), P("mip_rounding", 0),
    P("mip_selectdir", 0), P("mip_selectrule", 0), P("mip_strong_candlim", kNotTuner),
    P("mip_strong_level", kNotTuner), P("mip_strong_maxit", kNotTuner), P("mip_terminate", kNotTuner),
    P("mip_zerohalf", 0),
};

#undef P

// The tuner printer inserts the mixed-integer options after this one.
inline constexpr int kTunerMipAfter = optRowOf("xtol");

// Zero-based offset at which the value starts, counted from the beginning of the line; a name too
// long for it pushes the value further right.
inline constexpr int kColumn = 25;
inline constexpr int kTunerColumn = 22;

// A printer's pass over one list.
struct Printer {
  ZQ_context* zq;
  // Values and group gates come from here, while the context role and the effective algorithm come
  // from zq. For the tuner this is the caller's snapshot, which need not be the context's current
  // options.
  ZqOptions& o;  // read only
  bool tuner;    // the tuner printer
  int num_conic; // L2-norm constraints of the model (tuner printer)

  // The row is found by pointer difference, so d must refer to an element of kOptTable itself; a
  // copy of the descriptor would give a meaningless index. The table's own name is used when the
  // parser has no main row for the option.
  const char* nameOf(const ZqOptDesc& d) const {
    const ZqParseRow* r = zqParseMainRow(int(&d - kOptTable.data()));
    return r ? r->name : d.name;
  }

  // A context in the MIP sub-context role is measured against its own defaults for every numeric
  // option, so values it has merely by being such a context are not reported as changes.
  bool differs(const ZqOptDesc& d) const {
    const double def = zq->role[kZqRoleMipSub] ? d.def_mipsub : d.def;
    switch (d.type) {
      case kOptInt: return *zqOptIntSlot(o, d) != int(def);
      case kOptDouble: {
        const double v = *zqOptDoubleSlot(o, d);
        // These options are compared exactly, so even a change within the 2^-52 tolerance used for
        // the other doubles is printed. The test looks at the table name, which may not be the
        // name printed.
        if (std::strncmp(d.name, "presolveop_", 11) == 0) return v != def;
        return !equalFloats(v, def, 0x1p-52);
      }
      default: return *zqOptStringSlot(o, d) != nullptr;
    }
  }

  // "name:", blanks up to the column, the value.
  void line(const ZqOptDesc& d, unsigned flags, int column) const {
    // Holds numbers only. A string is printed straight from its slot, so its length is not limited
    // here, while "%.5f" of a huge number is cut at 63 characters instead of overrunning the
    // buffer.
    char value[64];
    const char* text = value;
    bool signedColumn = false;
    switch (d.type) {
      case kOptInt:
        // Options that default to -1 reserve a place for the sign, so that 3 is written as " 3"
        // and lines up with the digit of "-1".
        signedColumn = d.def == -1.0;
        std::snprintf(value, sizeof value, signedColumn ? "%2d" : "%d", *zqOptIntSlot(o, d));
        break;
      case kOptDouble:
        // "%g" keeps six significant digits: 0.1234567 appears as 0.123457, and as 0.12346 in the
        // fixed form. Two values that differ only beyond that look the same in the output.
        std::snprintf(value, sizeof value, (tuner && (flags & kFixed5)) ? "%.5f" : "%g",
                      *zqOptDoubleSlot(o, d));
        break;
      // A string row gets here only after differs has found its slot not NULL. Giving such a row
      // kAlways would break that and hand NULL to "%s".
      default: text = *zqOptStringSlot(o, d); break;
    }
    const char* name = nameOf(d);
    const int used = int(std::strlen(name)) + 1;
    // For a printed name of 5 characters, used is 6 and the pad is 19, so the value starts at
    // offset 25. With a sign place the pad is 18 and the two-character number puts its digit at
    // the same offset.
    int pad = column - used - (signedColumn ? 1 : 0);
    // A 30-character name gives 25 - 31 = -6. printf takes a negative width as left alignment in 6
    // places, which would print six blanks, so the pad is raised to 1. The number is then
    // rewritten without its sign place to leave exactly one blank.
    if (pad < 1) {
      pad = 1;
      if (signedColumn) std::snprintf(value, sizeof value, "%d", *zqOptIntSlot(o, d));
    }
    zql_printf(zq, "%s:%*s%s\n", name, pad, "", text);
  }

  // Each row passes the gates first, and any of them can drop it; only then is its value compared
  // with the default.
  void walk(const Printed* list, std::size_t count, int column) const {
    for (std::size_t i = 0; i < count; ++i) {
      const Printed& p = list[i];
      const ZqOptDesc& d = kOptTable[p.row];
      if (tuner && (p.flags & kNotTuner)) continue;
      if ((p.flags & kFindiff) && o.gradopt != optWord("gradopt", "forward") && o.gradopt != optWord("gradopt", "central")) continue;
      if ((p.flags & kMsGroup) && o.ms_enable != optWord("ms_enable", "yes")) continue;
      // The tuner row is gated by its own value, so it appears only when the tuner is on, and then
      // without a comparison with the default.
      if ((p.flags & (kTuner | kTunerGroup)) && o.tuner != optWord("tuner", "on")) continue;
      if ((p.flags & kCplex) && o.act_lpsolver != optWord("act_lpsolver", "cplex")) continue;
      if ((p.flags & kDravix) && o.act_lpsolver != optWord("act_lpsolver", "dravix")) continue;
      // The negated form also drops a NaN. A positive value must still differ from the default to
      // be printed.
      if ((p.flags & kPositive) && !(*zqOptDoubleSlot(o, d) > 0.0)) continue;
      // Tested for the tuner only; the ordinary printer shows bar_conic_enable whenever it differs
      // from the default.
      if (tuner && (p.flags & kConic) && !(num_conic > 0 && zq->eff.algorithm == optWord("algorithm", "direct"))) continue;
      // With ms_enable 1, ms_maxsolves is listed even at its default, so the output states the
      // number of solves in force.
      if ((p.flags & (kAlways | kTuner)) || differs(d)) line(d, p.flags, column);
      // Runs whether or not xtol itself was printed, because xtol has no flag that could skip it
      // above. The nested walk goes no deeper, since kMinlp does not contain xtol. Its values
      // start at offset 25, not at the 22 of the surrounding tuner lines.
      if (tuner && p.row == kTunerMipAfter) walk(kMinlp, std::size(kMinlp), kColumn);
    }
  }
};

}  // namespace

// The constraint count of 0 is a filler: it is read only when the tuner member is true.
void printOptions(ZQ_context* zq) { Printer{zq, zq->opt, false, 0}.walk(kGeneral, std::size(kGeneral), kColumn); }

void printMinlpOptions(ZQ_context* zq) { Printer{zq, zq->opt, false, 0}.walk(kMinlp, std::size(kMinlp), kColumn); }

// The snapshot is dereferenced at once and must not be NULL. facts may be; the count is then 0 and
// bar_conic_enable is left out.
void printTunerOptions(ZQ_context* zq, const ZqOptions* snapshot, const ZqModelFacts* facts) {
  // The cast only fits the snapshot to the non-const member; the printer reads the options and
  // does not write to them.
  Printer{zq, const_cast<ZqOptions&>(*snapshot), true, facts ? facts->num_conic : 0}.walk(kGeneral, std::size(kGeneral), kTunerColumn);
}
