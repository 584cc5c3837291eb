// Range checks of the options and the checks of option combinations.
#include "options/option_checks.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "option_test_util.h"
#include "options/option_table.h"

namespace {

// NaN stands for "no upper limit" in the table. It compares unequal even to itself, so it has to
// be tested with std::isnan and never with ==.
constexpr double kNone = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfD = std::numeric_limits<double>::infinity();

// The context hands back puts_user as the user pointer, which must therefore point to a
// std::string that outlives the context's printing.
int collect(const char* s, void* user) {
  static_cast<std::string*>(user)->append(s);
  return 0;
}

// A context whose messages are collected in `out`.
class Checks : public OptionsTest {
 protected:
  void SetUp() override {
    // The base set-up runs first because the following lines write into zq.
    OptionsTest::SetUp();
    zq->puts_fn = collect;
    zq->puts_user = &out;
  }
  // Back to the defaults with nothing collected.
  void reset() {
    // The text is cleared last, so anything printed while the defaults are set is dropped too.
    // Tests that depend on the zq->eff copies assign those themselves after this call.
    zqSetDefaultOptions(zq);
    out.clear();
  }
  std::string out;
};

const ZqOptDesc& row(int id) {
  const ZqOptDesc* d = zqOptById(id);
  EXPECT_NE(d, nullptr) << id;
  return *d;
}
// The accessors return references into zq->opt, so a test can store an illegal value directly in
// the slot and leave the correction to the check it calls.
int& intSlot(ZQ_context* zq, int id) { return *zqOptIntSlot(zq->opt, row(id)); }
double& dblSlot(ZQ_context* zq, int id) { return *zqOptDoubleSlot(zq->opt, row(id)); }

std::string illegalInt(const char* name, int from, int to) {
  char line[256];
  // The expected text repeats the format of the real message, ten leading blanks included, because
  // the tests compare whole strings. A changed message has to be changed here as well.
  std::snprintf(line, sizeof line, "          Changing '%s' from %d to %d.\n", name, from, to);
  return std::string("WARNING:  Detected an illegal value for a user option.\n") + line;
}
std::string illegalDouble(const char* name, double from, double to) {
  char line[256];
  // %g decides how limits look in the expected lines: 1e8 prints as 1e+08 and 1e-20 as 1e-20.
  std::snprintf(line, sizeof line, "          Changing '%s' from %g to %g.\n", name, from, to);
  return std::string("WARNING:  Detected an illegal value for a user option.\n") + line;
}

// ---- range checks ---------------------------------------------------------------

// One row per range check: the option (identifier and the name its warning
// prints), the lower limit and the value replacing a smaller one, the upper
// limit and the value replacing a larger one (kNone: no upper check), and
// whether the check runs only with multistart enabled. The time limits of
// the meta-solvers also cap maxtime_cpu (1024) or maxtime_real (1040).
struct RangeRow {
  // Integer limits are held as doubles too, which represent each int exactly, so one row type
  // serves both kinds of option. A nonzero caps is the identifier of the general time limit that
  // this option also lowers.
  int id;
  const char* name;
  double lo, lo_repl;
  double hi, hi_repl;
  bool ms = false;
  int caps = 0;
};

// The replacement is often not the nearest limit. outlev accepts 0 to 6, but both -1 and 7 become
// 2; bar_maxmu accepts 3e-16 to 1e16, and a value that is too small jumps to the upper end, 1e16.
// lo_repl and hi_repl are therefore given separately. A new range check needs a row here, and a
// changed limit or replacement has to be changed in its row.
const RangeRow kRangeRows[] = {
    {1003, "algorithm", -1, 0, 5, 0},
    {1063, "ma_terminate", 0, 1, 3, 1},
    {1067, "ma_outsub", 0, 0, 1, 0},
    {1014, "maxit", 0, 0, kNone, kNone},
    {1016, "outmode", 0, 0, 2, 0},
    {1015, "outlev", 0, 2, 6, 2},
    {1046, "outappend", 0, 0, 1, 0},
    {1008, "hessopt", 0, 0, 7, 0},
    {1062, "hessian_no_f", 0, 0, 1, 0},
    {1007, "gradopt", 1, 1, 5, 1},
    {1009, "bar_initpt", 0, 0, 3, 0},
    {1132, "bar_initshifttol", 0, 0, kNone, kNone},
    {1019, "soc", 0, 1, 2, 1},
    {1006, "bar_feasible", 0, 0, 4, 0},
    {1027, "opttol", 0, 0, kNone, kNone},
    {1022, "feastol", 0, 0, kNone, kNone},
    {1028, "opttol_abs", 0, 0, kNone, kNone},
    {1023, "feastol_abs", 0, 0, kNone, kNone},
    {1056, "infeastol", 0, 0, kNone, kNone},
    {1124, "infeastol_iters", 1, 50, kNone, kNone},
    {1020, "delta", 1e-14, 1e-14, kNone, kNone},
    {1029, "linsolver_pivottol", 0, 0, 0.5, 0.5},
    {1093, "bar_initpi_mpec", 0, 0, kNone, kNone},
    {1001, "newpoint", 0, 0, 3, 0},
    {1002, "honorbnds", -1, -1, 2, -1},
    {1017, "scale", 0, 1, 3, 1},
    {1013, "cg_maxit", -1, -1, kNone, kNone},
    {1097, "initpenalty", 0, 0, kNone, kNone},
    {1098, "act_lpfeastol", 0, 0, kNone, kNone},
    {1099, "cg_stoptol", 0, 0, kNone, kNone},
    {1030, "xtol", 0, 0, kNone, kNone},
    {1094, "xtol_iters", 0, 0, kNone, kNone},
    {1095, "linesearch", 0, 0, 3, 0},
    {1026, "objrange", 0, 1e20, kNone, kNone},
    {1112, "bndrange", 0, 1e20, kNone, kNone},
    {1021, "bar_feasmodetol", 0, 0, kNone, kNone},
    {1024, "maxtime_cpu", 0, 1e8, kNone, kNone},
    {1040, "maxtime_real", 0, 1e8, kNone, kNone},
    {1004, "bar_murule", 0, 0, 7, 0},
    {1012, "act_lpsolver", 1, 1, 3, 1},
    {1092, "act_qpalg", 0, 0, 3, 0},
    {1038, "lmsize", 1, 1, 100, 100},
    {1100, "restarts", -1, -1, kNone, kNone},
    {1101, "restarts_maxit", 0, 0, kNone, kNone},
    {1057, "linsolver", 0, 0, 8, 0},
    {1042, "blasoption", -1, -1, 4, -1},
    {1083, "linsolver_inexact", 0, 0, 1, 0},
    {1084, "linsolver_inexacttol", 0, 1e-3, 1, 1},
    {1130, "linsolver_maxitref", 0, 2, kNone, kNone},
    {1076, "linsolver_ooc", 0, 0, 2, 0},
    {1145, "linsolver_nodeamalg", 0, 0, kNone, kNone},
    {1144, "linsolver_ordering", -1, -1, 2, -1},
    {1156, "linsolver_scaling", 0, 0, 2, 0},
    {1064, "ma_maxtime_cpu", 0, 1e8, kNone, kNone, false, 1024},
    {1065, "ma_maxtime_real", 0, 1e8, kNone, kNone, false, 1040},
    {1072, "tuner_maxtime_cpu", 0, 1e8, kNone, kNone, false, 1024},
    {1073, "tuner_maxtime_real", 0, 1e8, kNone, kNone, false, 1040},
    {1142, "bar_mpec_heuristic", 0, 0, 1, 0},
    {1140, "findiff_estnoise", 0, 0, 2, 0},
    {1141, "findiff_numthreads", 0, 0, kNone, kNone},
    {1119, "findiff_terminate", 0, 1, 1, 1},
    {1117, "bar_maxcorrectors", -1, 0, kNone, kNone},
    {1039, "bar_maxcrossit", 0, 0, kNone, kNone},
    {1033, "ms_enable", 0, 0, 1, 0},
    {1034, "ms_maxsolves", 0, 0, kNone, kNone, true},
    {1035, "ms_maxbndrange", 0, 1000, kNone, kNone, true},
    {1055, "ms_startptrange", 0, 1e20, kNone, kNone, true},
    {1066, "ms_seed", 0, 0, kNone, kNone, true},
    {1036, "ms_maxtime_cpu", 0, 1e8, kNone, kNone, true, 1024},
    {1037, "ms_maxtime_real", 0, 1e8, kNone, kNone, true, 1040},
    {1051, "ms_num_to_save", 0, 0, kNone, kNone, true},
    {1052, "ms_savetol", 0, 1e-6, kNone, kNone, true},
    {1054, "ms_terminate", 0, 0, 4, 0, true},
    {1078, "ms_deterministic", 0, 1, 1, 1, true},
    {1068, "ms_outsub", 0, 0, 1, 0, true},
    {1149, "ms_initpt_cluster", 0, 0, 3, 0, true},
    {1059, "presolve", 0, 1, 1, 1},
    {1053, "presolve_debug", 0, 0, 2, 0},
    {1127, "presolve_initpt", -1, -1, 2, -1},
    {1122, "presolve_level", -1, -1, 2, -1},
    {1121, "presolve_passes", 0, 10, kNone, kNone},
    {1060, "presolve_tol", 0, 0, kNone, kNone},
    {1090, "ftol", 0, 0, kNone, kNone},
    {1091, "ftol_iters", 1, 5, kNone, kNone},
    {1087, "datacheck", 0, 1, 1, 1},
    {1096, "out_csvinfo", 0, 0, 1, 0},
    {4008, "out_jsoninfo", 0, 0, 1, 0},
    {1080, "derivcheck", 0, 0, 3, 0},
    {1088, "derivcheck_terminate", 1, 1, 2, 1},
    {1081, "derivcheck_type", 1, 1, 2, 1},
    {1082, "derivcheck_tol", 0, 0, kNone, kNone},
    {1058, "bar_directinterval", -1, -1, kNone, kNone},
    {1043, "bar_maxrefactor", -1, -1, kNone, kNone},
    {1044, "linesearch_maxtrials", 0, 3, kNone, kNone},
    {1049, "bar_penaltyrule", 0, 0, 2, 0},
    {1050, "bar_penaltycons", -1, -1, 3, -1},
    {1061, "bar_switchrule", -1, -1, 3, -1},
    {1104, "bar_switchobj", 0, 1, 2, 1},
    {1107, "act_parametric", 0, 1, 2, 1},
    {1108, "act_lpdumpmps", 0, 0, 1, 0},
    {1110, "act_lppresolve", 0, 0, 1, 0},
    {1109, "act_lpalg", 0, 0, 3, 0},
    {1111, "act_lppenalty", 0, 1, 3, 1},
    {1128, "act_qppenalty", -1, -1, 1, -1},
    {1113, "bar_conic_enable", -1, -1, 1, -1},
    {1114, "convex", -1, -1, 1, -1},
    {1115, "out_hints", 0, 1, 1, 1},
    {1116, "eval_fcga", 0, 0, 1, 0},
    {1118, "strat_warm_start", 0, 0, 1, 0},
    {1089, "bar_watchdog", 0, 0, 1, 0},
    {1120, "cpuplatform", -1, -1, 5, -1},
    {4001, "simplex_maxit", 0, 0, kNone, kNone},
    {1041, "cg_precond", 0, 0, 1, 0},
    {1031, "debug", 0, 0, 2, 0},
    {1070, "tuner", 0, 0, 1, 0},
    {1074, "tuner_outsub", 0, 0, 2, 0},
    {1075, "tuner_terminate", 0, 0, 3, 0},
    {1079, "bar_refinement", 0, 0, 1, 0},
    {1077, "bar_relaxcons", 0, 2, 3, 2},
    {2001, "mip_method", 0, 0, 4, 0},
    {2032, "mip_nodealg", 0, 0, 5, 0},
    {2018, "mip_rootalg", 0, 0, 5, 0},
    {2022, "mip_heuristic", -1, -1, 4, -1},
    {2023, "mip_heuristic_maxit", 0, 0, kNone, kNone},
    {2033, "mip_heuristic_terminate", 1, 1, 2, 1},
    {2039, "mip_heuristic_strategy", -1, -1, 3, -1},
    {2040, "mip_heuristic_feaspump", -1, -1, 1, -1},
    {2041, "mip_heuristic_mpec", -1, -1, 1, -1},
    {2049, "mip_heuristic_misqp", -1, -1, 1, -1},
    {2042, "mip_heuristic_diving", -1, -1, 31, -1},
    {2045, "mip_heuristic_lns", -1, -1, 31, -1},
    {2054, "mip_heuristic_localsearch", -1, -1, 1, -1},
    {2019, "mip_lpalg", 0, 0, 3, 0},
    {2002, "mip_branchrule", 0, 0, 8, 0},
    {2003, "mip_selectrule", 0, 0, 3, 0},
    {4004, "mip_skipfactor", -1, -1, kNone, kNone},
    {2034, "mip_selectdir", 0, 0, 1, 0},
    {2017, "mip_rounding", -1, -1, 4, -1},
    {4005, "mip_maxsepcons", 0, 10000, kNone, kNone},
    {2006, "mip_maxtime_cpu", 0, 1e8, kNone, kNone},
    {2007, "mip_maxtime_real", 0, 1e8, kNone, kNone},
    {2021, "mip_maxnodes", 0, 0, kNone, kNone},
    {2008, "mip_maxsolves", 0, 0, kNone, kNone},
    {2009, "mip_integer_tol", 0, 1e-8, 1, 1e-8},
    {2004, "mip_opt_gap_abs", -1, 1e-6, kNone, kNone},
    {2005, "mip_opt_gap_rel", -1, 1e-4, kNone, kNone},
    {2011, "mip_outinterval", 0, 0, kNone, kNone},
    {2010, "mip_outlevel", 0, 2, 3, 2},
    {2012, "mip_outsub", 0, 0, 2, 0},
    {2013, "mip_debug", 0, 0, 1, 0},
    {2015, "mip_gub_branch", 0, 0, 1, 0},
    {2046, "mip_multistart", 0, 0, 1, 0},
    {2014, "mip_implications", 0, 1, 1, 1},
    {2050, "mip_restart", 0, 1, 1, 1},
    {2016, "mip_knapsack", -1, -1, 2, -1},
    {2036, "mip_zerohalf", -1, -1, 2, -1},
    {2037, "mip_mir", -1, -1, 2, -1},
    {2038, "mip_clique", -1, -1, 2, -1},
    {2051, "mip_gomory", -1, -1, 2, -1},
    {2047, "mip_liftproject", -1, -1, 1, -1},
    {2052, "mip_cut_probing", -1, -1, 2, -1},
    {2053, "mip_cut_flowcover", -1, -1, 2, -1},
    {2043, "mip_cutting_plane", 0, 1, 1, 1},
    {2035, "mip_cutfactor", 0, 1.0, kNone, kNone},
    {2020, "mip_terminate", 0, 0, 2, 0},
    {2027, "mip_strong_maxit", 0, 0, kNone, kNone},
    {2028, "mip_strong_candlim", 0, 0, kNone, kNone},
    {2029, "mip_strong_level", 0, 0, kNone, kNone},
    {2026, "mip_pseudoinit", 0, 0, 2, 0},
    {2030, "mip_intvar_strategy", 0, 0, 2, 0},
    {2031, "mip_relaxable", 0, 1, 1, 1},
    {3002, "par_concurrent_evals", 0, 1, 1, 1},
    {3001, "par_numthreads", -1, -1, kNone, kNone},
    {3003, "par_blasnumthreads", 0, 0, kNone, kNone},
    {3004, "par_lsnumthreads", 0, 0, kNone, kNone},
    {3005, "par_msnumthreads", 0, 0, kNone, kNone},
    {3006, "par_conicnumthreads", 0, 0, kNone, kNone},
    {2048, "mip_numthreads", 0, 0, kNone, kNone},
    {1103, "cg_pmem", 0, 10, kNone, kNone},
    {1143, "presolveop_redundant", 0, 1, 2, 1},
    {1125, "presolveop_tighten", -1, -1, 4, -1},
    {1146, "presolveop_substitution", -1, -1, 3, -1},
    {1147, "presolveop_substitution_tol", 0, 0.01, kNone, kNone},
    {1148, "presolveop_substitution_zero_tol", 0, 1e-11, kNone, kNone},
    {4012, "presolveop_bigm", 0, 1, 1, 1},
    {1150, "presolveop_varbnd_rel_min_change", 0, 1000, kNone, kNone},
    {1151, "presolveop_varbnd_abs_max_val", 0, 1e8, kNone, kNone},
    {1152, "presolveop_varbnd_drop_redundant", 0, 1, 3, 1},
    {4007, "mip_cut_strategy", -1, -1, 2, -1},
    {1126, "bar_linsys", -1, -1, 3, -1},
    {1129, "bar_linsys_storage", -1, -1, 2, -1},
    {1131, "bfgs_scaling", 0, 0, 2, 0},
    {1139, "ncvx_qcqp_init", -1, -1, 4, -1},
    {1153, "scale_vars", 0, 0, 1, 0},
    {1154, "bar_maxmu", 3e-16, 1e16, 1e16, 1e16},
    {1155, "bar_globalize", 0, 2, 2, 2},
};

// Every other numeric slot of zq reads as in ref.
void expectOtherSlotsEqual(ZQ_context* zq, ZQ_context* ref, int offset) {
  // This catches a check that reads or writes the wrong slot. The option under test is recognised
  // by its offset, so another table row that shares its slot is skipped as well. String options
  // and rows without a slot have no number to compare.
  for (const ZqOptDesc& d : kOptTable) {
    if (!zqOptHasSlot(d) || d.offset == offset || d.type == kOptString) continue;
    if (d.type == kOptInt)
      EXPECT_EQ(*zqOptIntSlot(zq->opt, d), *zqOptIntSlot(ref->opt, d)) << d.name;
    else
      EXPECT_EQ(*zqOptDoubleSlot(zq->opt, d), *zqOptDoubleSlot(ref->opt, d)) << d.name;
  }
}

TEST_F(Checks, EveryRangeCheckReplacesIllegalValuesAndKeepsItsLimits) {
  // The reference context never goes through chkspecs. It holds the defaults plus the few changes
  // a case is allowed to cause, and zq is compared against it slot by slot.
  ZQ_context_ptr ref = ZQL_new();
  ASSERT_NE(ref, nullptr);
  for (const RangeRow& r : kRangeRows) {
    SCOPED_TRACE(r.name);
    const ZqOptDesc& d = row(r.id);
    const bool is_int = d.type == kOptInt;
    struct Case {
      double value, expected;
    };
    std::vector<Case> cases;
    if (is_int) {
      // Cases sit on both sides of each limit and at the ends of the int range. For outlev: -1 and
      // INT_MIN become 2, 0 and 6 stay, 7 and INT_MAX become 2. The limits themselves are legal,
      // so a check written with <= in place of < would fail.
      cases.push_back({r.lo - 1, r.lo_repl});
      cases.push_back({INT_MIN, r.lo_repl});
      cases.push_back({r.lo, r.lo});
      if (std::isnan(r.hi)) {
        // Without an upper check the largest int has to survive.
        cases.push_back({INT_MAX, INT_MAX});
      } else {
        cases.push_back({r.hi, r.hi});
        cases.push_back({r.hi + 1, r.hi_repl});
        cases.push_back({INT_MAX, r.hi_repl});
      }
    } else {
      // nextafter gives the closest double below the limit; for a limit of 0 that is the tiniest
      // negative number. A check with some tolerance built in would miss it.
      cases.push_back({std::nextafter(r.lo, -kInfD), r.lo_repl});
      cases.push_back({-kInfD, r.lo_repl});
      cases.push_back({r.lo, r.lo});
      // A double option without an upper limit gets no large value at all; the rows say nothing
      // about infinity there.
      if (!std::isnan(r.hi)) {
        cases.push_back({r.hi, r.hi});
        cases.push_back({std::nextafter(r.hi, kInfD), r.hi_repl});
        cases.push_back({kInfD, r.hi_repl});
      }
    }
    for (const Case& c : cases) {
      SCOPED_TRACE(c.value);
      // Each case starts from the defaults in both contexts, so a correction or a lowered time
      // limit from the case before cannot leak into this one.
      reset();
      zqSetDefaultOptions(ref);
      // The multistart group is checked with ms_enable on and skipped otherwise. The reference
      // gets the same setting, or the comparison of the other slots would report ms_enable itself.
      if (r.ms) intSlot(zq, 1033) = intSlot(ref, 1033) = 1;
      std::string expected_text;
      if (is_int) {
        intSlot(zq, r.id) = int(c.value);
        chkspecs(zq);
        EXPECT_EQ(intSlot(zq, r.id), int(c.expected));
        // A legal value is its own expected value, so the text stays empty and the comparison
        // below also proves that nothing was printed.
        if (c.value != c.expected) expected_text = illegalInt(r.name, int(c.value), int(c.expected));
      } else {
        dblSlot(zq, r.id) = c.value;
        chkspecs(zq);
        EXPECT_EQ(dblSlot(zq, r.id), c.expected);
        if (c.value != c.expected) expected_text = illegalDouble(r.name, c.value, c.expected);
      }
      EXPECT_EQ(out, expected_text);
      // The time limits of the meta-solvers lower the general limit as a side effect, and the
      // reference has to follow. The cap uses the corrected value: ma_maxtime_cpu = 0 is legal and
      // brings maxtime_cpu down to 0, while -1 first becomes 1e8 and caps at that.
      if (r.caps) dblSlot(ref, r.caps) = std::min(dblSlot(ref, r.caps), c.expected);
      expectOtherSlotsEqual(zq, ref, d.offset);
    }
  }
  ZQL_free(&ref);
}

TEST_F(Checks, RangeEdgeCasesPrintTheirExactLines) {
  // These lines are written out by hand, so they also guard against a mistake shared by the table
  // and the helpers that build its texts. Option 1135, absent from the table, reports under the
  // name par_blasnumthreads.
  const struct {
    int id;
    double value, expected;
    const char* text;
  } cases[] = {
      {1015, -3, 2, "          Changing 'outlev' from -3 to 2.\n"},
      {1003, -2, 0, "          Changing 'algorithm' from -2 to 0.\n"},
      {1154, 1e-20, 1e16, "          Changing 'bar_maxmu' from 1e-20 to 1e+16.\n"},
      {1154, 2e16, 1e16, "          Changing 'bar_maxmu' from 2e+16 to 1e+16.\n"},
      {1131, 5, 0, "          Changing 'bfgs_scaling' from 5 to 0.\n"},
      {1131, -1, 0, "          Changing 'bfgs_scaling' from -1 to 0.\n"},
      {1024, -1, 1e8, "          Changing 'maxtime_cpu' from -1 to 1e+08.\n"},
      {1023, -0.5, 0, "          Changing 'feastol_abs' from -0.5 to 0.\n"},
      {1053, 3, 0, "          Changing 'presolve_debug' from 3 to 0.\n"},
      {3002, 2, 1, "          Changing 'par_concurrent_evals' from 2 to 1.\n"},
      {1135, -2, 0, "          Changing 'par_blasnumthreads' from -2 to 0.\n"},
      // Algorithm -1 (stop after the presolve) is legal.
      {1003, -1, -1, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    reset();
    const ZqOptDesc& d = row(c.id);
    if (d.type == kOptInt)
      intSlot(zq, c.id) = int(c.value);
    else
      dblSlot(zq, c.id) = c.value;
    chkspecs(zq);
    // The conditional turns an int slot into a double, so both kinds compare against the same
    // field.
    EXPECT_EQ(d.type == kOptInt ? intSlot(zq, c.id) : dblSlot(zq, c.id), c.expected);
    // An empty text means a legal value, for which the heading must be missing too.
    EXPECT_EQ(out, *c.text ? std::string(szWarnIllegalValue) + c.text : "");
  }
}

TEST_F(Checks, NanIsIllegalInARangedDoubleOption) {
  // NaN answers false to each ordering comparison, so a check of the form "value < 0" would let it
  // pass. The range check has to treat it as below the limit and put in the lower replacement, 0.
  dblSlot(zq, 1027) = std::numeric_limits<double>::quiet_NaN();
  chkspecs(zq);
  EXPECT_EQ(dblSlot(zq, 1027), 0.0);
  EXPECT_EQ(out, std::string(szWarnIllegalValue) + "          Changing 'opttol' from nan to 0.\n");
}

TEST_F(Checks, DefaultsAreLegalInHostAndMipSubContexts) {
  chkspecs(zq);
  EXPECT_EQ(out, "");
  // The subproblem context receives the collector and its user pointer on creation, so its output
  // lands in the same string as that of the host context.
  ZQ_context_ptr sub = ZQL_new_puts_subproblem(collect, &out, 1);
  ASSERT_NE(sub, nullptr);
  intSlot(sub, 1033) = 1;  // also the multistart group
  chkspecs(sub);
  EXPECT_EQ(out, "");
  // The checks have to leave the subproblem's own default of feastol_abs alone; 1e-6 is legal and
  // stays.
  EXPECT_EQ(dblSlot(sub, 1023), 1e-6);
  ZQL_free(&sub);
}

TEST_F(Checks, ChecksRunInTheirOrderAndPrintOnlyWithOutput) {
  // The values are set in an order unlike that of the checks, so the expected text shows the order
  // of the checks and not that of the assignments. The multistart lines appear between outlev and
  // mip_method, and only because ms_enable is set to 1 here.
  intSlot(zq, 1155) = 9;   // bar_globalize, last
  intSlot(zq, 2001) = -1;  // mip_method
  intSlot(zq, 1003) = 7;   // algorithm, first
  intSlot(zq, 1015) = 9;   // outlev
  intSlot(zq, 1033) = 1;   // ms_enable
  intSlot(zq, 1066) = -2;  // ms_seed
  dblSlot(zq, 1036) = -1;  // ms_maxtime_cpu
  chkspecs(zq);
  const std::string w = szWarnIllegalValue;
  // outlev = 9 is itself illegal but still nonzero, so the algorithm line, which comes before
  // outlev is corrected, is printed as well.
  EXPECT_EQ(out, w + "          Changing 'algorithm' from 7 to 0.\n" +  //
                     w + "          Changing 'outlev' from 9 to 2.\n" +   //
                     w + "          Changing 'ms_seed' from -2 to 0.\n" +
                     w + "          Changing 'ms_maxtime_cpu' from -1 to 1e+08.\n" +
                     w + "          Changing 'mip_method' from -1 to 0.\n" +
                     w + "          Changing 'bar_globalize' from 9 to 2.\n");

  // With outlev 0 the values change without a word.
  reset();
  // Output level 0 is legal, so it is not corrected and silences the warnings. The corrections
  // must still happen: algorithm 7 becomes 0 and mip_gomory 5 becomes -1.
  intSlot(zq, 1015) = 0;
  intSlot(zq, 1003) = 7;
  intSlot(zq, 2051) = 5;
  chkspecs(zq);
  EXPECT_EQ(intSlot(zq, 1003), 0);
  EXPECT_EQ(intSlot(zq, 2051), -1);
  EXPECT_EQ(out, "");
}

TEST_F(Checks, MultistartGroupIsCheckedOnlyWithMultistart) {
  // Three values outside their ranges and one low time limit are set while ms_enable keeps its
  // default. They have to stay as they are, and the limit of 50 must not lower maxtime_cpu from
  // 500.
  intSlot(zq, 1066) = -4;     // ms_seed
  dblSlot(zq, 1052) = -1;     // ms_savetol
  intSlot(zq, 1054) = 9;      // ms_terminate
  dblSlot(zq, 1036) = 50;     // ms_maxtime_cpu
  dblSlot(zq, 1024) = 500;    // maxtime_cpu
  chkspecs(zq);
  EXPECT_EQ(out, "");
  EXPECT_EQ(intSlot(zq, 1066), -4);
  EXPECT_EQ(dblSlot(zq, 1052), -1);
  EXPECT_EQ(intSlot(zq, 1054), 9);
  EXPECT_EQ(dblSlot(zq, 1024), 500);
  // chkspecdependencies reports the seed then.
  const ZqModelFacts exact{0, 1, 0};
  // The facts describe a model without norm terms, with exact gradients and without central
  // differences, so no other rule speaks up. Of the four multistart options set above, ms_seed is
  // the one that gets a line.
  chkspecdependencies(zq, &exact);
  EXPECT_EQ(out, "WARNING: Option ms_seed was set, but option ms_enable='no'.\n");
}

// maxtime_cpu and maxtime_real are lowered without a word to the limits of the
// meta-solvers, after their own lower checks.
TEST_F(Checks, TimeLimitsAreCappedSilentlyByTheMetaSolvers) {
  // The limits are corrected before the minimum is taken. A maxtime_cpu of -1 first becomes 1e8,
  // with a warning, and is then lowered to 100 in silence; an ma_maxtime_cpu of -5 becomes 1e8 and
  // so no longer caps the 500. In "smallest cap wins" the CPU limit is min(500, 100, 80, 90) = 80
  // and the real-time limit min(600, 70, 300, 65) = 65, so the meta-solvers' caps combine and the
  // order in which they are applied does not matter.
  const struct {
    const char* what;
    double cpu, real;                     // maxtime_cpu, maxtime_real
    double ma_cpu, ma_real;               // ma_maxtime_*
    double tuner_cpu, tuner_real;         // tuner_maxtime_*
    int ms_enable;
    double ms_cpu, ms_real;               // ms_maxtime_*
    double expect_cpu, expect_real;
    std::string text;
  } cases[] = {
      {"ma caps", 500, 600, 100, 200, 1e8, 1e8, 0, 1e8, 1e8, 100, 200, ""},
      {"tuner caps", 500, 600, 1e8, 1e8, 50, 60, 0, 1e8, 1e8, 50, 60, ""},
      {"smallest cap wins", 500, 600, 100, 70, 80, 300, 1, 90, 65, 80, 65, ""},
      {"ms caps need multistart", 500, 600, 1e8, 1e8, 1e8, 1e8, 0, 10, 20, 500, 600, ""},
      {"ms caps", 500, 600, 1e8, 1e8, 1e8, 1e8, 1, 10, 20, 10, 20, ""},
      {"limits below caps stay", 5, 6, 100, 100, 100, 100, 1, 100, 100, 5, 6, ""},
      {"negative limit, then capped", -1, 600, 100, 1e9, 1e9, 1e9, 0, 1e8, 1e8, 100, 600,
       std::string(szWarnIllegalValue) + "          Changing 'maxtime_cpu' from -1 to 1e+08.\n"},
      {"negative cap replaced first", 500, 600, -5, 1e9, 1e9, 1e9, 0, 1e8, 1e8, 500, 600,
       std::string(szWarnIllegalValue) + "          Changing 'ma_maxtime_cpu' from -5 to 1e+08.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    reset();
    // Each of the eight limits is written for each case, so no expected result depends on a
    // default time limit.
    dblSlot(zq, 1024) = c.cpu;
    dblSlot(zq, 1040) = c.real;
    dblSlot(zq, 1064) = c.ma_cpu;
    dblSlot(zq, 1065) = c.ma_real;
    dblSlot(zq, 1072) = c.tuner_cpu;
    dblSlot(zq, 1073) = c.tuner_real;
    intSlot(zq, 1033) = c.ms_enable;
    dblSlot(zq, 1036) = c.ms_cpu;
    dblSlot(zq, 1037) = c.ms_real;
    chkspecs(zq);
    EXPECT_EQ(dblSlot(zq, 1024), c.expect_cpu);
    EXPECT_EQ(dblSlot(zq, 1040), c.expect_real);
    // The text holds the line for the illegal value alone; a line about a lowered limit would make
    // this comparison fail.
    EXPECT_EQ(out, c.text);
  }
}

TEST_F(Checks, RangeTestsOnTheirOwn) {
  int i = 5;
  // The arguments are the option name, the limit, the replacement and the value to check. A value
  // equal to the limit is legal in both directions; the replacement 9 differs from the limit so
  // that a wrong correction would show.
  chkIntUpperLimit(zq, "lmsize", 5, 9, &i);
  chkIntLowerLimit(zq, "lmsize", 5, 9, &i);
  EXPECT_EQ(i, 5);
  EXPECT_EQ(out, "");
  double x = 7.5;
  // The general time limit is recognised by its name without regard to case, and its lowering
  // prints nothing: 7.5 becomes 2.
  chkDoubleUpperLimit(zq, "MAXTIME_Real", 2.0, 2.0, &x);  // silent, any case
  EXPECT_EQ(x, 2.0);
  EXPECT_EQ(out, "");
  // ms_maxtime_real contains the same words but is not the general limit, so the match has to be
  // on the whole name and the change is reported. x enters with the 2 left by the call above.
  chkDoubleUpperLimit(zq, "ms_maxtime_real", 1.0, 0.25, &x);
  EXPECT_EQ(x, 0.25);
  EXPECT_EQ(out, std::string(szWarnIllegalValue) + "          Changing 'ms_maxtime_real' from 2 to 0.25.\n");
}

// ---- chkspecdependencies ---------------------------------------------------------

// The effective copies and the option slots that the dependency checks may
// change, as they read after the checks. The defaults are the fixture's start.
struct After {
  // These six are read from zq->eff, the copies the solve works with, so a rule can change them
  // without touching what the host set.
  int algorithm = 1, hessopt = 1, honorbnds = 0, bar_feasible = 0, linsolver = 0, bar_penaltycons = -1;
  // These three are read from zq->opt, where the rules change the option itself. The cases name
  // just the members that differ from the start, and designated initialisers have to keep the
  // order of declaration.
  int linsolver_ooc = 0, derivcheck = 0, debug = 0;
};

struct DepCase {
  const char* what;
  // A plain function pointer accepts lambdas without captures alone, so each set-up works solely
  // on the context and the facts passed in.
  void (*setup)(ZQ_context* zq, ZqModelFacts* facts);
  After after;
  const char* text;
};

// The rules run in a fixed sequence, and later ones see what earlier ones changed. With eval_fcga
// = 1 and hessopt = 4, hessopt is already 6 when the algorithm is examined, so Interior/Direct
// stays. With finite differences, SQP and hessopt = 4, the algorithm moves from 4 to 3 first and
// hessopt becomes 6 afterwards, which gives two warnings. Moving a rule changes both the results
// and the texts.
const DepCase kDepCases[] = {
    {"hessopt 4 with eval_fcga",
     [](ZQ_context* zq, ZqModelFacts*) { zq->opt.eval_fcga = 1, zq->eff.hessopt = 4, zq->eff.algorithm = 2; },
     {.algorithm = 2, .hessopt = 6},
     "WARNING: Option hessopt=4 not valid when eval_fcga=1.\n"
     "         Changing hessopt to 6 (LBFGS).\n"},
    {"eval_fcga changes hessopt 4 before the algorithm is looked at",
     [](ZQ_context* zq, ZqModelFacts*) { zq->opt.eval_fcga = 1, zq->eff.hessopt = 4; },
     {.hessopt = 6},
     "WARNING: Option hessopt=4 not valid when eval_fcga=1.\n"
     "         Changing hessopt to 6 (LBFGS).\n"},
    {"hessopt 5 with eval_fcga is left to the algorithm rule",
     [](ZQ_context* zq, ZqModelFacts*) { zq->opt.eval_fcga = 1, zq->eff.hessopt = 5, zq->eff.algorithm = 2; },
     {.algorithm = 2, .hessopt = 5},
     ""},
    {"L2 norm with the active-set algorithm",
     [](ZQ_context* zq, ZqModelFacts* f) { f->num_conic = 2, zq->eff.algorithm = 3; },
     {.algorithm = 1},
     "WARNING: This model has L2 norm (e.g. conic) structure.\n"
     "         Switching to Interior/Direct algorithm.\n"},
    {"L2 norm with SQP and Hessian products",
     [](ZQ_context* zq, ZqModelFacts* f) { f->num_conic = 1, zq->eff.algorithm = 4, zq->eff.hessopt = 5; },
     {.algorithm = 1, .hessopt = 6},
     "WARNING: This model has L2 norm (e.g. conic) structure.\n"
     "         Switching to Interior/Direct algorithm.\n"
     "WARNING: Option hessopt=5 not valid for model with L2 norm structure.\n"
     "         Changing hessopt to 6 (LBFGS).\n"},
    {"L2 norm with Interior/CG keeps the algorithm",
     [](ZQ_context* zq, ZqModelFacts* f) { f->num_conic = 1, zq->eff.algorithm = 2, zq->eff.hessopt = 4; },
     {.algorithm = 2, .hessopt = 6},
     "WARNING: Option hessopt=4 not valid for model with L2 norm structure.\n"
     "         Changing hessopt to 6 (LBFGS).\n"},
    {"Hessian products move Interior/Direct to Interior/CG",
     [](ZQ_context* zq, ZqModelFacts*) { zq->eff.hessopt = 5; },
     {.algorithm = 2, .hessopt = 5},
     "WARNING: Option hessopt=5 not valid for Interior/Direct algorithm.\n"
     "         Switching to Interior/CG algorithm.\n"},
    {"Hessian products move SQP to the active-set algorithm",
     [](ZQ_context* zq, ZqModelFacts*) { zq->eff.algorithm = 4, zq->eff.hessopt = 4; },
     {.algorithm = 3, .hessopt = 4},
     "WARNING: Option hessopt=4 not valid for Active-Set/SQP algorithm.\n"
     "         Switching to Active-Set/CG algorithm.\n"},
    {"active set: out-of-core, feasibility mode, MA86",
     [](ZQ_context* zq, ZqModelFacts*) {
       // Three rules answer in turn. The out-of-core mode and the linear solver are reset to 0,
       // while bar_feasible is merely reported and keeps its 1.
       zq->eff.algorithm = 3, zq->opt.linsolver_ooc = 2, zq->eff.bar_feasible = 1, zq->eff.linsolver = 8;
     },
     {.algorithm = 3, .bar_feasible = 1, .linsolver = 0},
     "WARNING: Option linsolver_ooc=2 not valid for Active-Set algorithms.\n"
     "         Setting linsolver_ooc=0.\n"
     "WARNING: Option bar_feasible not valid for Active-Set algorithms.\n"
     "WARNING: Option linsolver=8 not available for Active-Set algorithms.\n"
     "         Switching to linsolver=AUTO.\n"},
    {"SQP with MA97",
     [](ZQ_context* zq, ZqModelFacts*) { zq->eff.algorithm = 4, zq->eff.linsolver = 7; },
     {.algorithm = 4, .linsolver = 0},
     "WARNING: Option linsolver=7 not available for Active-Set algorithms.\n"
     "         Switching to linsolver=AUTO.\n"},
    {"active set keeps the other linear solvers",
     [](ZQ_context* zq, ZqModelFacts*) { zq->eff.algorithm = 3, zq->eff.linsolver = 5; },
     {.algorithm = 3, .linsolver = 5},
     ""},
    {"inexact and out-of-core modes without MKL PARDISO",
     [](ZQ_context* zq, ZqModelFacts*) {
       // Both lines are plain notices: linsolver_ooc is still 1 afterwards, unlike with the
       // active-set algorithms, where it is reset.
       zq->opt.linsolver_inexact = 1, zq->opt.linsolver_ooc = 1, zq->eff.linsolver = 5;
     },
     {.linsolver = 5, .linsolver_ooc = 1},
     "WARNING: Option linsolver_inexact=1 is not active for linsolver=5.\n"
     "WARNING: Option linsolver_ooc=1 is not active for linsolver=5.\n"},
    {"inexact and out-of-core modes with MKL PARDISO",
     [](ZQ_context* zq, ZqModelFacts*) {
       // Linear solver 6 is the one these two modes are meant for, so neither the settings nor the
       // output change.
       zq->opt.linsolver_inexact = 1, zq->opt.linsolver_ooc = 2, zq->eff.linsolver = 6;
     },
     {.linsolver = 6, .linsolver_ooc = 2},
     ""},
    {"finite differences with a stay-feasible barrier",
     [](ZQ_context* zq, ZqModelFacts* f) { f->has_exact_grad = 0, zq->eff.algorithm = 2, zq->eff.bar_feasible = 3; },
     {.algorithm = 2, .bar_feasible = 3},
     "WARNING: Option bar_feasible=3 not guaranteed when using finite difference gradients.\n"
     "         Use exact gradients to ensure feasibility stays satisfied.\n"},
    {"finite differences with the active set: only the active-set line",
     [](ZQ_context* zq, ZqModelFacts* f) { f->has_exact_grad = 0, zq->eff.algorithm = 3, zq->eff.bar_feasible = 1; },
     {.algorithm = 3, .bar_feasible = 1},
     "WARNING: Option bar_feasible not valid for Active-Set algorithms.\n"},
    {"exact gradients with a stay-feasible barrier",
     [](ZQ_context* zq, ZqModelFacts*) { zq->eff.bar_feasible = 1; },
     {.bar_feasible = 1},
     ""},
    {"central differences with honorbnds always, exact gradients elsewhere",
     [](ZQ_context* zq, ZqModelFacts* f) { f->uses_central_diff = 1, zq->eff.honorbnds = 1; },
     {.honorbnds = 1},
     "WARNING: Option honorbnds not guaranteed when using central difference gradients.\n"
     "         Use exact gradients or forward differences to ensure feasibility.\n"},
    {"central differences with honorbnds initpt",
     [](ZQ_context* zq, ZqModelFacts* f) { f->uses_central_diff = 1, zq->eff.honorbnds = 2; },
     {.honorbnds = 2},
     ""},
    {"finite differences: Hessian products and the derivative check",
     [](ZQ_context* zq, ZqModelFacts* f) {
       // Algorithm 2 can work with Hessian products, so hessopt reaches the finite-difference rule
       // still at 4 and is changed there. derivcheck = 1 is switched off, whereas the value 3 in a
       // later case is kept.
       f->has_exact_grad = 0, zq->eff.algorithm = 2, zq->eff.hessopt = 4, zq->opt.derivcheck = 1;
     },
     {.algorithm = 2, .hessopt = 6, .derivcheck = 0},
     "WARNING: Option hessopt=4 not valid when using finite difference gradients.\n"
     "         Changing hessopt to 6 (LBFGS).\n"
     "WARNING: Unable to perform a derivative check when using finite difference gradients.\n"
     "         No derivative check will be performed.\n"},
    {"finite differences with SQP and Hessian products",
     [](ZQ_context* zq, ZqModelFacts* f) { f->has_exact_grad = 0, zq->eff.algorithm = 4, zq->eff.hessopt = 4; },
     {.algorithm = 3, .hessopt = 6},
     "WARNING: Option hessopt=4 not valid for Active-Set/SQP algorithm.\n"
     "         Switching to Active-Set/CG algorithm.\n"
     "WARNING: Option hessopt=4 not valid when using finite difference gradients.\n"
     "         Changing hessopt to 6 (LBFGS).\n"},
    {"finite differences keep a second-derivative check",
     [](ZQ_context* zq, ZqModelFacts* f) { f->has_exact_grad = 0, zq->opt.derivcheck = 3; },
     {.derivcheck = 3},
     ""},
    {"debug 1 without output is turned off silently",
     [](ZQ_context* zq, ZqModelFacts*) { zq->opt.debug = 1, zq->opt.outlev = 0; },
     {.debug = 0},
     ""},
    {"debug 1 with output stays",
     [](ZQ_context* zq, ZqModelFacts*) { zq->opt.debug = 1, zq->opt.outlev = 1; },
     {.debug = 1},
     ""},
    {"debug 2 without output stays",
     [](ZQ_context* zq, ZqModelFacts*) { zq->opt.debug = 2, zq->opt.outlev = 0; },
     {.debug = 2},
     ""},
    {"multistart options without multistart",
     [](ZQ_context* zq, ZqModelFacts*) {
       // There is one line per option, in this order. The negative seed can get this far because
       // the range checks leave the multistart group alone while multistart is off.
       zq->opt.ms_maxsolves = 3, zq->opt.ms_maxbndrange = 10, zq->opt.ms_startptrange = 5, zq->opt.ms_seed = -4;
     },
     {},
     "WARNING: Option ms_maxsolves was set, but option ms_enable='no'.\n"
     "WARNING: Option ms_maxbndrange was set, but option ms_enable='no'.\n"
     "WARNING: Option ms_startptrange was set, but option ms_enable='no'.\n"
     "WARNING: Option ms_seed was set, but option ms_enable='no'.\n"},
    {"multistart options with multistart",
     [](ZQ_context* zq, ZqModelFacts*) { zq->opt.ms_enable = 1, zq->opt.ms_maxsolves = 3, zq->opt.ms_seed = 5; },
     {},
     ""},
    {"get-feasible barrier without penalised constraints",
     [](ZQ_context* zq, ZqModelFacts*) { zq->eff.bar_penaltycons = 0, zq->eff.bar_feasible = 2; },
     {.bar_feasible = 2, .bar_penaltycons = 2},
     "WARNING: Option bar_feasible=2 requires bar_penaltycons=2 (all).\n"
     "         Changing bar_penaltycons to 2.\n"},
    {"get-feasible active set keeps the penalty",
     [](ZQ_context* zq, ZqModelFacts*) {
       // The penalty rule applies to the barrier algorithms. Here bar_penaltycons stays 0, while
       // in the case before it is raised to 2.
       zq->eff.algorithm = 3, zq->eff.bar_penaltycons = 0, zq->eff.bar_feasible = 3;
     },
     {.algorithm = 3, .bar_feasible = 3, .bar_penaltycons = 0},
     "WARNING: Option bar_feasible not valid for Active-Set algorithms.\n"},
    {"get-feasible barrier with penalty 1 stays",
     [](ZQ_context* zq, ZqModelFacts*) { zq->eff.bar_penaltycons = 1, zq->eff.bar_feasible = 3; },
     {.bar_feasible = 3, .bar_penaltycons = 1},
     ""},
};

TEST_F(Checks, DependencyRules) {
  for (const DepCase& c : kDepCases) {
    SCOPED_TRACE(c.what);
    reset();
    // The solve driver's copies for Interior/Direct with exact Hessians.
    zq->eff.algorithm = 1;
    zq->eff.hessopt = 1;
    zq->eff.honorbnds = 0;
    zq->eff.bar_feasible = 0;
    zq->eff.linsolver = 0;
    zq->eff.bar_penaltycons = -1;
    ZqModelFacts facts{0, 1, 0};
    // The set-up runs after the assignments above, so it can overwrite them, and before the
    // options are copied below.
    c.setup(zq, &facts);
    // The copy is taken between the set-up and the call, so a difference found later comes from
    // the checks and not from the case. linsolver_ooc, derivcheck and debug are left out of that
    // comparison because the rules may change them in zq->opt.
    const ZqOptions before = zq->opt;
    chkspecdependencies(zq, &facts);
    const After& a = c.after;
    EXPECT_EQ(zq->eff.algorithm, a.algorithm);
    EXPECT_EQ(zq->eff.hessopt, a.hessopt);
    EXPECT_EQ(zq->eff.honorbnds, a.honorbnds);
    EXPECT_EQ(zq->eff.bar_feasible, a.bar_feasible);
    EXPECT_EQ(zq->eff.linsolver, a.linsolver);
    EXPECT_EQ(zq->eff.bar_penaltycons, a.bar_penaltycons);
    EXPECT_EQ(zq->opt.linsolver_ooc, a.linsolver_ooc);
    EXPECT_EQ(zq->opt.derivcheck, a.derivcheck);
    EXPECT_EQ(zq->opt.debug, a.debug);
    // The options themselves keep what the host set.
    EXPECT_EQ(zq->opt.algorithm, before.algorithm);
    EXPECT_EQ(zq->opt.hessopt, before.hessopt);
    EXPECT_EQ(zq->opt.linsolver, before.linsolver);
    EXPECT_EQ(zq->opt.bar_penaltycons, before.bar_penaltycons);
    // Comparing the whole text also proves the order of the warnings and that no further rule
    // spoke.
    EXPECT_EQ(out, c.text);
  }
}

// Without a model record (older interface) the derivative facts follow gradopt.
TEST_F(Checks, ContextsWithoutModelTakeDerivativeFactsFromGradopt) {
  // The test is about contexts without a model record; if the fixture ever attached one, the facts
  // could come from there and the cases would prove nothing.
  ASSERT_EQ(zq->model, nullptr);
  const struct {
    int gradopt;
    // gradopt 2 counts as finite differences, 3 as finite and central differences. The remaining
    // values, 1, 4 and 5, are treated like exact gradients.
    bool finite_diff, central;
  } cases[] = {{1, false, false}, {2, true, false}, {3, true, true}, {4, false, false}, {5, false, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gradopt);
    reset();
    zq->opt.gradopt = c.gradopt;
    // Algorithm 2 is compatible with hessopt 4, so a change of hessopt to 6 can come from the
    // finite-difference rule alone.
    zq->eff.algorithm = 2;
    zq->eff.hessopt = 4;
    // The central-difference warning depends on honorbnds = 1; with another value the last
    // expectation could not tell the cases apart.
    zq->eff.honorbnds = 1;
    zq->eff.bar_feasible = 0;
    zq->eff.linsolver = 0;
    zq->eff.bar_penaltycons = -1;
    chkspecdependencies(zq, nullptr);
    EXPECT_EQ(zq->eff.hessopt, c.finite_diff ? 6 : 4);
    // Neither phrase contains the other, so each search answers for its own rule. With gradopt 3
    // both have to appear.
    EXPECT_EQ(out.find("finite difference gradients") != std::string::npos, c.finite_diff);
    EXPECT_EQ(out.find("central difference gradients") != std::string::npos, c.central);
  }
}

// ---- multistart and MIP dependencies -----------------------------------------------

TEST_F(Checks, MultistartDeterminismNeedsMaxsolvesAndNoClustering) {
  const struct {
    // Two independent reasons switch determinism off: a termination rule of 1 or 4, and a nonzero
    // clustering choice. If both apply, both are reported, so the second test must not be skipped
    // because the first has already set ms_deterministic to 0.
    int deterministic, terminate, cluster, expected;
    const char* text;
  } cases[] = {
      {1, 1, 2, 0,
       "WARNING: Option ms_deterministic not guaranteed with ms_terminate=1.\n"
       "WARNING: Option ms_deterministic not guaranteed with ms_initpt_cluster=2.\n"},
      {1, 4, 0, 0, "WARNING: Option ms_deterministic not guaranteed with ms_terminate=4.\n"},
      {1, 0, 3, 0, "WARNING: Option ms_deterministic not guaranteed with ms_initpt_cluster=3.\n"},
      {1, 0, 0, 1, ""},
      {0, 1, 2, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    reset();
    zq->opt.ms_deterministic = c.deterministic;
    zq->opt.ms_terminate = c.terminate;
    zq->opt.ms_initpt_cluster = c.cluster;
    chkMSspecdependencies(zq);
    EXPECT_EQ(zq->opt.ms_deterministic, c.expected);
    // The options that cause the conflict stay as the host set them; determinism is what gives
    // way.
    EXPECT_EQ(zq->opt.ms_terminate, c.terminate);
    EXPECT_EQ(zq->opt.ms_initpt_cluster, c.cluster);
    EXPECT_EQ(out, c.text);
  }
}

TEST_F(Checks, NonlinearMipGomoryNeedsTheDirectRootAlgorithm) {
  const struct {
    // The rule needs three things at once: a nonlinear model, a root algorithm of 2, 3 or 4, and a
    // positive mip_gomory. A root algorithm of 0, 1 or 5 leaves the cuts on, and the settings 0
    // and -1 pass unchanged because they do not ask for the cuts outright.
    int linear, rootalg, gomory, expected;
    const char* text;
  } cases[] = {
      {0, 2, 1, 0,
       "WARNING: For MINLP, option mip_gomory=1 requires mip_rootalg=1.\n"
       "         Changing mip_gomory to 0.\n"},
      {0, 3, 2, 0,
       "WARNING: For MINLP, option mip_gomory=2 requires mip_rootalg=1.\n"
       "         Changing mip_gomory to 0.\n"},
      {0, 4, 1, 0,
       "WARNING: For MINLP, option mip_gomory=1 requires mip_rootalg=1.\n"
       "         Changing mip_gomory to 0.\n"},
      {1, 2, 1, 1, ""},
      {0, 0, 2, 2, ""},
      {0, 1, 2, 2, ""},
      {0, 5, 2, 2, ""},
      {0, 2, 0, 0, ""},
      {0, 2, -1, -1, ""},
  };
  for (const auto& c : cases) {
    // The text is empty in six of the nine cases, so the three inputs serve as the label instead.
    SCOPED_TRACE(testing::Message() << c.linear << " " << c.rootalg << " " << c.gomory);
    reset();
    zq->opt.mip_rootalg = c.rootalg;
    zq->opt.mip_gomory = c.gomory;
    chkMIPspecdependencies(zq, c.linear);
    EXPECT_EQ(zq->opt.mip_gomory, c.expected);
    EXPECT_EQ(zq->opt.mip_rootalg, c.rootalg);
    EXPECT_EQ(out, c.text);
  }
}

}  // namespace

// Through a whole solve: each corrected value of a mixed-integer solve is
// followed by the line that says what it became, and the solve goes on with
// the new value (a knapsack, optimum 35). The option keeps what the solve
// made of it: mip_method's automatic value is then resolved to 1.
TEST(CorrectedValues, ASolveSaysWhatEachCorrectedValueBecame) {
  const struct {
    int id;
    bool is_int;
    double value;
    const char* name;
    // becomes is the value the warning prints, after the value the option holds when the solve has
    // returned. They differ for mip_method alone: 0 in the line, 1 afterwards.
    double becomes;
    double after;
  } cases[] = {
      {ZQ_PARAM_MIP_METHOD, true, 9, "mip_method", 0, 1},
      {ZQ_PARAM_MIP_OUTLEVEL, true, 7, "mip_outlevel", 2, 2},
      {ZQ_PARAM_MIP_NUMTHREADS, true, -2, "mip_numthreads", 0, 0},
      {ZQ_PARAM_MIP_MAXTIMEREAL, false, -1, "mip_maxtime_real", 1e8, 1e8},
      {ZQ_PARAM_MIP_OPT_GAP_REL, false, -5, "mip_opt_gap_rel", 1e-4, 1e-4},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ZQ_context_ptr zq = nullptr;
    // Each case gets a fresh context, so a value corrected in one solve is not carried into the
    // next.
    ASSERT_EQ(ZQ_new(&zq), 0);
    // The optimum takes the items 0, 1, 2 and 5: values 10 + 13 + 7 + 5 = 35 and weights 5 + 7 + 3
    // + 2 = 17, which uses up the bound exactly.
    const double value[] = {10, 13, 7, 8, 11, 5, 9}, weight[] = {5, 7, 3, 4, 6, 2, 5};
    // Type 2 restricts each variable to 0 or 1. If items could repeat, eight copies of item 5
    // alone would weigh 16 and be worth 40.
    const int types[] = {2, 2, 2, 2, 2, 2, 2}, index[] = {0, 1, 2, 3, 4, 5, 6};
    ZQ_add_vars(zq, 7, nullptr);
    ZQ_set_var_types_all(zq, types);
    ZQ_add_obj_linear_struct(zq, 7, index, value);
    ZQ_set_obj_goal(zq, 1);
    ZQ_add_cons(zq, 1, nullptr);
    ZQ_add_con_linear_struct_one(zq, 7, 0, index, weight);
    ZQ_set_con_upbnd(zq, 0, 17.0);
    // The illegal value goes in through the public setter. The warning is looked for in the output
    // of the solve, since that is where the correction takes place.
    if (c.is_int) ZQ_set_int_param(zq, c.id, int(c.value));
    else ZQ_set_double_param(zq, c.id, c.value);
    int rc = 0;
    // Just the solve is wrapped, so text printed during set-up stays out of the log. The return
    // code leaves the lambda through the captured reference.
    const std::string log = stdoutOf([&] { rc = ZQ_solve(zq); });
    const std::string lines = c.is_int ? illegalInt(c.name, int(c.value), int(c.becomes))
                                       : illegalDouble(c.name, c.value, c.becomes);
    // The solve prints much more than the warning, so the two lines are searched for as one block;
    // finding them together also proves that the change line directly follows its heading. On
    // failure the start of the log is shown.
    EXPECT_NE(log.find(lines), std::string::npos) << log.substr(0, 400);
    double obj = 0;
    // A corrected value is no error: the solve still has to finish with 0 and reach the optimum.
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(ZQ_get_mip_incumbent_obj(zq, &obj), 0);
    EXPECT_NEAR(obj, 35.0, 1e-9);
    if (c.is_int) {
      int now = 0;
      ZQ_get_int_param(zq, c.id, &now);
      // Reading the option back through the public getter shows that the correction is stored in
      // the option and not just used inside the solve.
      EXPECT_EQ(now, int(c.after));
    } else {
      double now = 0;
      ZQ_get_double_param(zq, c.id, &now);
      EXPECT_EQ(now, c.after);
    }
    ZQ_free(&zq);
  }
}
