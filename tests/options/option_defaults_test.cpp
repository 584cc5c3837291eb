// Option defaults of a new context and the reset.
#include <cfloat>
#include <cstring>

#include "options/option_table.h"
#include "option_test_util.h"

namespace {

using Defaults = OptionsTest;

// Every integer and double option that the getters accept reads back the
// default of its row.
void expectTableDefaults(ZQ_context_ptr zq, bool mipsub) {
  // Counts the rows that were really compared. A getter that began to refuse an option would only
  // shorten the loop through the continue branches, so the fixed total at the end is what turns
  // such a loss into a failure.
  int checked = 0;
  for (const ZqOptDesc& d : kOptTable) {
    // A table row carries two defaults, one for an ordinary context and one for a MIP sub-problem.
    // The caller picks the column, which must match the role the context had when its options were
    // last filled in.
    const double def = mipsub ? d.def_mipsub : d.def;
    if (d.type == kOptInt) {
      // The start value is a marker that equals no default in the hand-written rows. A getter that
      // returns 0 without storing anything therefore fails the comparison.
      int v = -12345;
      if (ZQL_get_int_param(zq, d.id, &v) != 0) continue;
      // Defaults are read from the row as doubles for both types, so an integer option needs the
      // conversion back before comparing.
      EXPECT_EQ(v, int(def)) << d.name;
      ++checked;
    } else if (d.type == kOptDouble) {
      double v = -12345;
      if (ZQL_get_double_param(zq, d.id, &v) != 0) continue;
      // The comparison is exact on purpose: a default is stored and read back with no arithmetic
      // in between, so a tolerance would only hide a changed value such as 1e-6 against 1e-8.
      EXPECT_EQ(v, def) << d.name;
      ++checked;
    }
  }
  // All options with a slot, less the nine strings and the unnamed 999; the
  // six aliases read through their own identifiers.
  EXPECT_EQ(checked, 208);
}

// The default of every option, written out by hand from the option lists
// (the hidden options included; the unnamed option 999 has tests of its own).
// A new option needs its row here: HandRowsNameEveryOption fails until
// it has one.
struct IntDefault {
  int id;
  const char* name;
  int value;
};
// Rows are looked up by identifier or walked in full, so their order and the group headings serve
// the reader only. The values must stay literals: copying them from kOptTable would make
// expectHandDefaults compare the table with itself.
const IntDefault kIntDefaults[] = {
    // General, termination, derivative and output.
    {1001, "newpoint", 0},
    {1002, "honorbnds", -1},
    {1003, "algorithm", 0},
    {1007, "gradopt", 1},
    {1008, "hessopt", 0},
    {1014, "maxit", 0},
    {1015, "outlev", 2},
    {1016, "outmode", 0},
    {1017, "scale", 1},
    {1019, "soc", 1},
    {1031, "debug", 0},
    {1046, "outappend", 0},
    {1096, "out_csvinfo", 0},
    {4008, "out_jsoninfo", 0},
    {1115, "out_hints", 1},
    {1087, "datacheck", 1},
    {1080, "derivcheck", 0},
    {1081, "derivcheck_type", 1},
    {1088, "derivcheck_terminate", 1},
    {1085, "maxfevals", -1},
    {1091, "ftol_iters", 5},
    {1094, "xtol_iters", 0},
    {1124, "infeastol_iters", 50},
    {1114, "convex", -1},
    {1116, "eval_fcga", 0},
    {1062, "hessian_no_f", 0},
    {1038, "lmsize", 10},
    {1131, "bfgs_scaling", 0},
    {1119, "findiff_terminate", 1},
    {1140, "findiff_estnoise", 0},
    {1118, "strat_warm_start", 0},
    {1100, "restarts", -1},
    {1101, "restarts_maxit", 0},
    {1153, "scale_vars", 0},
    {1139, "ncvx_qcqp_init", -1},
    {1095, "linesearch", 0},
    {1044, "linesearch_maxtrials", 3},
    // Barrier, linear algebra and platform.
    {1004, "bar_murule", 0},
    {1006, "bar_feasible", 0},
    {1009, "bar_initpt", 0},
    {1039, "bar_maxcrossit", 0},
    {1043, "bar_maxrefactor", -1},
    {1049, "bar_penaltyrule", 0},
    {1050, "bar_penaltycons", -1},
    {1058, "bar_directinterval", -1},
    {1061, "bar_switchrule", -1},
    {1077, "bar_relaxcons", 2},
    {1079, "bar_refinement", 0},
    {1089, "bar_watchdog", 0},
    {1104, "bar_switchobj", 1},
    {1113, "bar_conic_enable", -1},
    {1117, "bar_maxcorrectors", -1},
    {1126, "bar_linsys", -1},
    {1129, "bar_linsys_storage", -1},
    {1142, "bar_mpec_heuristic", 0},
    {1155, "bar_globalize", 2},
    {1013, "cg_maxit", -1},
    {1041, "cg_precond", 0},
    {1103, "cg_pmem", 10},
    {1057, "linsolver", 0},
    {1076, "linsolver_ooc", 0},
    {1130, "linsolver_maxitref", 2},
    {1144, "linsolver_ordering", -1},
    {1145, "linsolver_nodeamalg", 0},
    {1156, "linsolver_scaling", 0},
    {1083, "linsolver_inexact", 0},
    {1042, "blasoption", -1},
    {1120, "cpuplatform", -1},
    // Active set and presolve.
    {1012, "act_lpsolver", 1},
    {1092, "act_qpalg", 0},
    {1107, "act_parametric", 1},
    {1108, "act_lpdumpmps", 0},
    {1109, "act_lpalg", 0},
    {1110, "act_lppresolve", 0},
    {1111, "act_lppenalty", 1},
    {1128, "act_qppenalty", -1},
    {4001, "simplex_maxit", 0},
    {1059, "presolve", 1},
    {1121, "presolve_passes", 10},
    {1122, "presolve_level", -1},
    {1127, "presolve_initpt", -1},
    {1053, "presolve_dbg", 0},
    {1125, "presolveop_tighten", -1},
    {1143, "presolveop_redundant", 1},
    {1146, "presolveop_substitution", -1},
    {1152, "presolveop_varbnd_drop_redundant", 1},
    {4012, "presolveop_bigm", 1},
    // Mixed integer.
    {2001, "mip_method", 0},
    {2002, "mip_branchrule", 0},
    {2003, "mip_selectrule", 0},
    {2034, "mip_selectdir", 0},
    {2008, "mip_maxsolves", 0},
    {2021, "mip_maxnodes", 0},
    {2020, "mip_terminate", 0},
    {2010, "mip_outlevel", 2},
    {2011, "mip_outinterval", 0},
    {2012, "mip_outsub", 0},
    {2013, "mip_debug", 0},
    {2014, "mip_implications", 1},
    {2015, "mip_gub_branch", 0},
    {2017, "mip_rounding", -1},
    {2018, "mip_rootalg", 0},
    {2032, "mip_nodealg", 0},
    {2019, "mip_lpalg", 0},
    {2026, "mip_pseudoinit", 0},
    {2027, "mip_strong_maxit", 1000},
    {2028, "mip_strong_candlim", 128},
    {2029, "mip_strong_level", 10},
    {2030, "mip_intvar_strategy", 0},
    {2031, "mip_relaxable", 1},
    {2022, "mip_heuristic", -1},
    {2023, "mip_heuristic_maxit", 100},
    {2033, "mip_heuristic_terminate", 1},
    {2039, "mip_heuristic_strategy", -1},
    {2040, "mip_heuristic_feaspump", -1},
    {2041, "mip_heuristic_mpec", -1},
    {2049, "mip_heuristic_misqp", -1},
    {2054, "mip_heuristic_localsearch", -1},
    {2042, "mip_heuristic_diving", -1},
    {2045, "mip_heuristic_lns", -1},
    {2043, "mip_cutting_plane", 1},
    {2016, "mip_knapsack", -1},
    {2036, "mip_zerohalf", -1},
    {2037, "mip_mir", -1},
    {2038, "mip_clique", -1},
    {2051, "mip_gomory", -1},
    {2047, "mip_liftproject", -1},
    {2052, "mip_cut_probing", -1},
    {2053, "mip_cut_flowcover", -1},
    {4007, "mip_cut_strategy", -1},
    {2046, "mip_multistart", 0},
    {2050, "mip_restart", 1},
    {2048, "mip_numthreads", 0},
    {4004, "mip_skipfactor", -1},
    {4005, "mip_maxsepcons", 10000},
    // Multistart, multi-algorithm, tuner and threads.
    {1033, "ms_enable", 0},
    {1034, "ms_maxsolves", 0},
    {1051, "ms_num_to_save", 0},
    {1054, "ms_terminate", 0},
    {1066, "ms_seed", 0},
    {1068, "ms_outsub", 0},
    {1078, "ms_deterministic", 1},
    {1149, "ms_initpt_cluster", 0},
    {1063, "ma_terminate", 1},
    {1067, "ma_outsub", 0},
    {1070, "tuner", 0},
    {1074, "tuner_outsub", 0},
    {1075, "tuner_terminate", 0},
    {1133, "numthreads", -1},
    {1134, "concurrent_evals", 1},
    {1135, "blas_numthreads", 0},
    {1136, "linsolver_numthreads", 0},
    {1137, "ms_numthreads", 0},
    {1138, "conic_numthreads", 0},
    {1141, "findiff_numthreads", 0},
    // Aliases with identifiers of their own share the slot of their option.
    {3001, "par_numthreads", -1},
    {3002, "par_concurrent_evals", 1},
    {3003, "par_blasnumthreads", 0},
    {3004, "par_lsnumthreads", 0},
    {3005, "par_msnumthreads", 0},
    {3006, "par_conicnumthreads", 0},
};
struct DoubleDefault {
  int id;
  const char* name;
  double value;
};
// These values are compared exactly too, so a row must give the very same double as the option
// table, including DBL_MAX for fstopval and mip_cutoff.
const DoubleDefault kDoubleDefaults[] = {
    // General, termination, derivative and output.
    {1020, "delta", 1.0},
    {1022, "feastol", 1e-6},
    {1023, "feastolabs", 1e-3},
    {1024, "maxtimecpu", 1e8},
    {1026, "objrange", 1e20},
    {1027, "opttol", 1e-6},
    {1028, "opttolabs", 1e-3},
    {1030, "xtol", 1e-12},
    {1040, "maxtime_real", 1e8},
    {1082, "derivcheck_tol", 1e-6},
    {1086, "fstopval", DBL_MAX},
    {1090, "ftol", 1e-15},
    {1056, "infeastol", 1e-8},
    {1112, "bndrange", 1e20},
    {1123, "findiff_relstepsize", 0.0},
    {1097, "initpenalty", 10.0},
    // Barrier, linear algebra and platform.
    {1021, "bar_feasmodetol", 1e-4},
    {1025, "bar_initmu", -1.0},
    {1093, "bar_initpi_mpec", 0.0},
    {1102, "bar_slackboundpush", -1.0},
    {1132, "bar_initshifttol", 1e-4},
    {1154, "bar_maxmu", 1e16},
    {1099, "cg_stoptol", 0.01},
    {1029, "linsolver_pivottol", 1e-8},
    {1084, "linsolver_inexacttol", 1e-3},
    // Active set and presolve.
    {1098, "act_lpfeastol", 1e-8},
    {1060, "presolve_tol", 1e-6},
    {1147, "presolveop_substitution_tol", 0.01},
    {1148, "presolveop_substitution_zero_tol", 1e-11},
    {1150, "presolveop_varbnd_rel_min_change", 1000.0},
    {1151, "presolveop_varbnd_abs_max_val", 1e8},
    // Mixed integer.
    {2004, "mip_opt_gap_abs", 1e-6},
    {2005, "mip_opt_gap_rel", 1e-4},
    {2006, "mip_maxtimecpu", 1e8},
    {2007, "mip_maxtimereal", 1e8},
    {2009, "mip_integer_tol", 1e-8},
    {2044, "mip_cutoff", DBL_MAX},
    {2035, "mip_cutfactor", 1.0},
    // Multistart, multi-algorithm, tuner and threads.
    {1035, "ms_maxbndrange", 1000.0},
    {1055, "ms_startptrange", 1e20},
    {1036, "ms_maxtime_cpu", 1e8},
    {1037, "ms_maxtime_real", 1e8},
    {1052, "ms_savetol", 1e-6},
    {1064, "ma_maxtime_cpu", 1e8},
    {1065, "ma_maxtime_real", 1e8},
    {1072, "tuner_maxtime_cpu", 1e8},
    {1073, "tuner_maxtime_real", 1e8},
};
// The string options start unset.
const struct {
  // There is no value column, because the expected state is the same for all of them: a null
  // pointer in the option's slot.
  int id;
  const char* name;
} kStringOptions[] = {
    {1047, "outdir"},       {1105, "outname"},       {1106, "out_csvname"},   {4009, "out_jsonname"},
    {4011, "debugoptionsname"}, {1045, "blasoptionlib"}, {1048, "cplexlibname"}, {1069, "dravixlibname"},
    {1071, "tuner_optionsfile"},
};

// Complements expectTableDefaults: a wrong edit to a default in kOptTable would still agree with
// itself there, but not with the literals here. A refused getter is a failure in this helper, not
// a skip. It suits ordinary contexts only, since the feastolabs row holds 1e-3 and not the
// sub-problem value.
void expectHandDefaults(ZQ_context_ptr zq) {
  for (const auto& c : kIntDefaults) {
    int v = -12345;
    EXPECT_EQ(ZQL_get_int_param(zq, c.id, &v), 0) << c.name;
    EXPECT_EQ(v, c.value) << c.name;
  }
  for (const auto& c : kDoubleDefaults) {
    double v = -12345;
    EXPECT_EQ(ZQL_get_double_param(zq, c.id, &v), 0) << c.name;
    EXPECT_EQ(v, c.value) << c.name;
  }
}

void expectStringsUnset(ZQ_context_ptr zq) {
  for (const auto& c : kStringOptions) {
    const ZqOptDesc* d = zqOptById(c.id);
    // The assertion guards the dereference on the next line. In a helper it leaves only this
    // function, so the calling test carries on with its remaining checks.
    ASSERT_NE(d, nullptr) << c.name;
    // The slot is the address of the char pointer in the option struct, so one dereference gives
    // the string itself. Unset means null; an empty string would fail.
    EXPECT_EQ(*zqOptStringSlot(zq->opt, *d), nullptr) << c.name;
  }
}

// The hand-written rows and the option rows name the same options: every
// option with a slot (but the unnamed 999) has a row of its type above, under
// its own name, and every row above is an option of that type.
TEST(DefaultsTable, HandRowsNameEveryOption) {
  // First direction: each hand-written row must be found in the option table with the same type
  // and name. This catches a row that outlived its option or has a mistyped identifier.
  auto rowOf = [](int id, int type, const char* name) {
    const ZqOptDesc* d = zqOptById(id);
    EXPECT_NE(d, nullptr) << name;
    // An unknown identifier has already been reported, so leave before the null row is read; the
    // remaining rows are still checked.
    if (!d) return;
    EXPECT_EQ(d->type, type) << name;
    EXPECT_STREQ(d->name, name) << id;
  };
  for (const auto& c : kIntDefaults) rowOf(c.id, kOptInt, c.name);
  for (const auto& c : kDoubleDefaults) rowOf(c.id, kOptDouble, c.name);
  for (const auto& c : kStringOptions) rowOf(c.id, kOptString, c.name);

  // The parameter is generic because the three hand-written tables have different element types,
  // and it is a reference so that the array keeps its length for the range loop.
  auto named = [](const auto& table, int id) {
    for (const auto& c : table)
      if (c.id == id) return true;
    return false;
  };
  // Second direction: walk the option table and look for the hand-written row. Options without a
  // slot store no value, so they need none.
  for (const ZqOptDesc& d : kOptTable) {
    if (!zqOptHasSlot(d) || d.id == 999) continue;
    // The search stays within the table of the option's own type, so a row placed in the wrong
    // table does not count. Anything neither integer nor double is looked up among the strings.
    const bool hand = d.type == kOptInt      ? named(kIntDefaults, d.id)
                      : d.type == kOptDouble ? named(kDoubleDefaults, d.id)
                                             : named(kStringOptions, d.id);
    EXPECT_TRUE(hand) << d.name << " (" << d.id << ") has no hand-written default";
  }
}

TEST_F(Defaults, NewContextHoldsEveryDefault) {
  expectTableDefaults(zq, false);
  expectHandDefaults(zq);
  expectStringsUnset(zq);
  // This field and the next one have no row in the hand-written tables, so they are read straight
  // from the struct.
  EXPECT_EQ(zq->opt.unnamed_999, 0);
  EXPECT_EQ(zq->opt.presolve_subst_fill_limit, 10);
}

// Moves every option away from its default, through the setters where they
// reach it.
void changeEverything(ZQ_context_ptr zq) {
  for (const ZqOptDesc& d : kOptTable) {
    if (d.id == 1016) continue;  // keep the log on the screen: no file is opened
    // Return codes are ignored because a setter may refuse the value. Adding 3 always differs from
    // the default: maxit goes from 0 to 3, numthreads from -1 to 2. An alias has the same default
    // as its option, so both write the same number to the shared slot.
    if (d.type == kOptInt) ZQL_set_int_param(zq, d.id, int(d.def) + 3);
    // Halving moves a default such as delta from 1.0 to 0.5, but would leave zero at zero, so zero
    // defaults get 0.5 instead.
    if (d.type == kOptDouble) ZQL_set_double_param(zq, d.id, d.def == 0 ? 0.5 : d.def / 2);
    if (d.type == kOptString) ZQL_set_char_param(zq, d.id, "/tmp");  // a directory, for outdir
  }
  // Option 1016 was skipped in the loop, so its field is written directly; the reset then still
  // has a changed value to restore.
  zq->opt.outmode = 1;
  std::free(zq->opt.tuner_optionsfile);  // the name the setter recorded
  // The slot owns a heap string that is released with free, so the replacement has to come from
  // malloc and not from a literal or new. Eight bytes hold the five characters of the name and the
  // terminator.
  zq->opt.tuner_optionsfile = static_cast<char*>(std::malloc(8));  // as the tuner file reader would
  std::strcpy(zq->opt.tuner_optionsfile, "t.opt");
  zq->opt.presolve_subst_fill_limit = 3;
}

TEST_F(Defaults, ResetRestoresEveryDefault) {
  ::testing::internal::CaptureStdout();
  changeEverything(zq);
  ::testing::internal::GetCapturedStdout();
  // Prove that the changes took hold before resetting, with one integer and one string as samples.
  // If changeEverything did nothing, the checks after the reset would pass without testing
  // anything. The 3 is the maxit default 0 plus 3.
  int v = 0;
  ASSERT_EQ(ZQL_get_int_param(zq, 1014, &v), 0);
  ASSERT_EQ(v, 3);
  ASSERT_NE(zq->opt.outdir, nullptr);

  // The effective copies belong to the solve driver: the reset leaves them.
  std::memset(&zq->eff, 0x5a, sizeof zq->eff);
  // The snapshot is a byte copy because memcmp below also compares padding, which a plain struct
  // assignment need not preserve. The non-zero fill makes a reset that cleared or refilled any of
  // it visible.
  ZqEffectiveOptions effBefore;
  std::memcpy(&effBefore, &zq->eff, sizeof effBefore);

  EXPECT_EQ(ZQL_reset_params_to_defaults(zq), 0);
  expectTableDefaults(zq, false);
  expectHandDefaults(zq);
  expectStringsUnset(zq);
  EXPECT_EQ(zq->opt.presolve_subst_fill_limit, 10);
  // The 3 is what changeEverything stored through the setter, its default 0 plus 3.
  EXPECT_EQ(zq->opt.unnamed_999, 3);  // option 999 keeps what the host set
  EXPECT_EQ(std::memcmp(&effBefore, &zq->eff, sizeof effBefore), 0);
}

TEST_F(Defaults, ResetExamples) {
  ASSERT_EQ(ZQL_set_int_param(zq, 1015, 6), 0);
  ASSERT_EQ(ZQL_set_char_param(zq, 1047, "/tmp"), 0);
  ASSERT_EQ(ZQL_set_int_param(zq, 1092, 2), 0);
  ASSERT_EQ(ZQL_set_int_param(zq, 999, 1), 0);
  // Goes through the ZQ_ entry point, while the other tests call the ZQL_ one, so both names of
  // the reset are exercised.
  EXPECT_EQ(ZQ_reset_params_to_defaults(zq), 0);
  int v = -1;
  EXPECT_EQ(ZQL_get_int_param(zq, 1015, &v), 0);
  EXPECT_EQ(v, 2);
  EXPECT_EQ(zq->opt.outdir, nullptr);
  // Before this call v still holds 2 from the outlev check, so reading 0 shows that the getter
  // stored the restored act_qpalg.
  EXPECT_EQ(ZQL_get_int_param(zq, 1092, &v), 0);
  EXPECT_EQ(v, 0);
  EXPECT_EQ(zq->opt.unnamed_999, 1);
}

TEST_F(Defaults, MipSubProblemContextsHaveATighterAbsoluteFeasibilityTolerance) {
  double v = 0;
  ASSERT_EQ(ZQL_get_double_param(zq, 1023, &v), 0);
  EXPECT_EQ(v, 1e-3);
  // The role is switched on an existing context, so the new defaults appear only once the reset
  // runs and picks its column by this flag. The read above shows 1e-3 for the same context before
  // that.
  zq->role[0] = 1;  // created as a MIP sub-problem
  ASSERT_EQ(ZQL_reset_params_to_defaults(zq), 0);
  ASSERT_EQ(ZQL_get_double_param(zq, 1023, &v), 0);
  EXPECT_EQ(v, 1e-6);
  // Only the table check is used here, because the hand-written feastolabs row expects the
  // ordinary 1e-3.
  expectTableDefaults(zq, true);
  // Only feastolabs differs.
  int differing = 0;
  // Compares the two columns over the whole table, including rows the getters refuse. Together
  // with the 1e-3 and 1e-6 read above, a count of one means that feastolabs is the single
  // difference.
  for (const ZqOptDesc& d : kOptTable)
    if (d.def != d.def_mipsub) ++differing;
  EXPECT_EQ(differing, 1);
}

TEST_F(Defaults, ResetWorksInTheErrorState) {
  // The error state and maxit are set as plain fields, and maxit is read back the same way, so the
  // result does not depend on how setters and getters behave while an error is pending.
  zq->sticky_error = 1;
  zq->return_code = -517;
  zq->opt.maxit = 17;
  EXPECT_EQ(ZQL_reset_params_to_defaults(zq), 0);
  EXPECT_EQ(zq->opt.maxit, 0);
  // The reset succeeds but must not clear the pending error: both the flag and the return code
  // stay as they were.
  EXPECT_EQ(zq->sticky_error, 1);
  EXPECT_EQ(zq->return_code, -517);
}

}  // namespace
