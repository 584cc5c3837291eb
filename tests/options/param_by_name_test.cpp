// Setting and reading options by name, through the option-line parser.
#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

#include "option_test_util.h"
#include "zoquel.h"

namespace {

using ByName = OptionsTest;

// Reads the option by identifier, so the check does not lean on the name lookup under test. The
// sentinel -12345 shows up if the getter returns 0 without writing.
int intOpt(ZQ_context* zq, int id) {
  int v = -12345;
  EXPECT_EQ(ZQL_get_int_param(zq, id, &v), 0);
  return v;
}

// The counterpart of intOpt for double options, with the same sentinel.
double dblOpt(ZQ_context* zq, int id) {
  double v = -12345.0;
  EXPECT_EQ(ZQL_get_double_param(zq, id, &v), 0);
  return v;
}

// One text setting through ZQ_set_char_param_by_name: the result, the
// integer option it reaches and its value afterwards, and a piece of the
// message (empty: nothing printed).
struct TextCase {
  const char* name;
  const char* value;
  int rc;
  int id;
  // In a row with a nonzero rc, 0 means the value the option had before the call; another number,
  // such as -1, is compared as it stands. In a row with rc 0, a 0 is meant literally.
  int expect;
  const char* message;
};

// Number texts follow C prefixes: 0x10 gives 16, 010 gives 8, and 12abc stops at 12. Too large a
// number is held at 2147483647. Words and numbers have separate limits: klu stores 10 for
// linsolver, yet the text 10 is refused because numbers stop at 9; likewise expanded stores 2 for
// presolve while the text 2 is refused. The nout row inverts its value, so 1 leaves outmode at 0.
TEST_F(ByName, TextSettingsFollowTheParserRows) {
  const int unchanged = 0;
  const std::vector<TextCase> cases = {
      {"HESSOPT", "LBFGS", 0, ZQ_PARAM_HESSOPT, 6, ""},
      {"hessopt", "lbfgs", 0, ZQ_PARAM_HESSOPT, 6, ""},
      {"hessopt", "newton", 1, ZQ_PARAM_HESSOPT, unchanged, "ZQL_set_param detects syntax error for 'hessopt'\n"},
      {"maxit", "0x10", 0, ZQ_PARAM_MAXIT, 16, ""},
      {"maxit", "010", 0, ZQ_PARAM_MAXIT, 8, ""},
      {"maxit", "12abc", 0, ZQ_PARAM_MAXIT, 12, ""},
      {"maxit", "-5", 0, ZQ_PARAM_MAXIT, -5, ""},
      {"maxit", "many", 1, ZQ_PARAM_MAXIT, unchanged,
       "ZQL_set_param detects bad option value 'many' for option 'maxit'.\n"
       "The value for this option setting should be a simple number.\n"},
      {"maxit", "99999999999", 0, ZQ_PARAM_MAXIT, 2147483647, ""},
      {"linsolver", "klu", 0, ZQ_PARAM_LINSOLVER, 10, ""},
      {"linsolver", "10", 1, ZQ_PARAM_LINSOLVER, unchanged,
       "ZQL_set_param finds value 10 for 'linsolver' out of range (maximum is 9)\n"},
      {"presolveop_tighten", "4", 0, ZQ_PARAM_PRESOLVEOP_TIGHTEN, 4, ""},
      {"presolveop_tighten", "coef", 1, ZQ_PARAM_PRESOLVEOP_TIGHTEN, -1, "syntax error"},
      {"cpuplatform", "compat", 0, ZQ_PARAM_CPUPLATFORM, 1, ""},
      {"mip_heuristic_lns", "4", 1, ZQ_PARAM_MIP_HEURISTIC_LNS, -1, "(maximum is 3)"},
      {"presolve", "basic", 0, ZQ_PARAM_PRESOLVE, 1, ""},
      {"presolve", "expanded", 0, ZQ_PARAM_PRESOLVE, 2, ""},
      {"presolve", "2", 1, ZQ_PARAM_PRESOLVE, 1, "ZQL_set_param finds value 2 for 'presolve' out of range (maximum is 1)\n"},
      {"barrule", "quality", 0, ZQ_PARAM_BAR_MURULE, 6, ""},
      {"par_numthreads", "3", 0, ZQ_PARAM_NUMTHREADS, 3,
       "WARNING:  Option 'par_numthreads' deprecated, please use 'numthreads'.\n"},
      {"maxcgit", "7", 0, ZQ_PARAM_CG_MAXIT, 7, "WARNING:  Option 'maxcgit' deprecated, please use 'cg_maxit'.\n"},
      {"bar_penaltycons", "none", 0, ZQ_PARAM_BAR_PENALTYCONS, 0, ""},
      {"nout", "1", 0, ZQ_PARAM_OUTMODE, 0, "WARNING:  Option 'nout' deprecated, please use 'outmode'.\n"},
      {"nosuchoption", "1", 1, ZQ_PARAM_MAXIT, unchanged, "ZQ_set_param found unknown token 'nosuchoption'\n"},
  };
  for (const TextCase& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.value);
    // Every row gets its own context, so a value set by one row cannot reach the next, and the
    // defaults in refused rows hold.
    ZQ_context* h = nullptr;
    ASSERT_NE(h = ZQL_new(), nullptr);
    int before = intOpt(h, c.id);
    // For example, maxit set to many has rc 1 and expect 0, so the value read before the call is
    // used; presolve set to 2 has expect 1, which is used directly.
    const int expect = (c.rc != 0 && c.expect == unchanged) ? before : c.expect;
    int rc = 0;
    const std::string out = stdoutOf([&] { rc = ZQ_set_char_param_by_name(h, c.name, c.value); });
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(intOpt(h, c.id), expect);
    // An empty message demands complete silence; otherwise the text need only appear somewhere in
    // the output.
    if (*c.message)
      EXPECT_NE(out.find(c.message), std::string::npos) << out;
    else
      EXPECT_EQ(out, "");
    ZQL_free(&h);
  }
}

TEST_F(ByName, DoubleAndStringTexts) {
  // A text that is no number is refused with 1 and the default 1e-6 stays in place.
  std::string out = stdoutOf([&] { EXPECT_EQ(ZQ_set_char_param_by_name(zq, "feastol", "abc"), 1); });
  EXPECT_EQ(out, "Required numerical parameter not understood for feastol, line -1\n");
  EXPECT_EQ(dblOpt(zq, ZQ_PARAM_FEASTOL), 1e-6);

  // The old name warns but still works, and its value lands in the option that replaces it.
  out = stdoutOf([&] { EXPECT_EQ(ZQ_set_char_param_by_name(zq, "mip_integral_gap_abs", "0.5"), 0); });
  EXPECT_EQ(out, "WARNING:  Option 'mip_integral_gap_abs' deprecated, please use 'mip_opt_gap_abs'.\n");
  EXPECT_EQ(dblOpt(zq, ZQ_PARAM_MIP_OPT_GAP_ABS), 0.5);

  EXPECT_EQ(ZQ_set_char_param_by_name(zq, "feastolabs", "2e-3"), 0);
  // The short name pivot reaches the pivot tolerance of the linear solver, as the check by
  // identifier below shows.
  EXPECT_EQ(ZQ_set_char_param_by_name(zq, "pivot", "1e-10"), 0);
  EXPECT_EQ(dblOpt(zq, ZQ_PARAM_FEASTOLABS), 2e-3);
  EXPECT_EQ(dblOpt(zq, ZQ_PARAM_LINSOLVER_PIVOTTOL), 1e-10);
  // The table spelling of the CPU time limit is not a parser name.
  EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(ZQ_set_char_param_by_name(zq, "maxtimecpu", "5"), 1); }),
            "ZQ_set_param found unknown token 'maxtimecpu'\n");
  EXPECT_EQ(ZQ_set_char_param_by_name(zq, "maxtime_cpu", "5"), 0);
  EXPECT_EQ(dblOpt(zq, ZQ_PARAM_MAXTIMECPU), 5.0);

  // The value holds a space and must be kept whole, not cut at the first word.
  ASSERT_EQ(ZQ_set_char_param_by_name(zq, "outname", "my results.log"), 0);
  EXPECT_STREQ(zq->opt.outname, "my results.log");
}

TEST_F(ByName, NumericSettersAndGetters) {
  // The int setter accepts a double option and stores 2 as 2.0. The reverse is refused: the double
  // setter does not take maxit further down.
  EXPECT_EQ(ZQ_set_int_param_by_name(zq, "feastol", 2), 0);
  EXPECT_EQ(dblOpt(zq, ZQ_PARAM_FEASTOL), 2.0);

  // Fractions are cut towards zero, so 7.9 gives 7 and -7.9 gives -7. A value too large for an int
  // is held at 2147483647, and NaN gives 0. A bare cast would be undefined for those last two. NaN
  // comes after 1e300, so its 0 must really have been written.
  for (const auto& [value, expect] : std::vector<std::pair<double, int>>{
           {7.9, 7}, {-7.9, -7}, {1e300, 2147483647}, {NAN, 0}}) {
    EXPECT_EQ(ZQ_set_param_by_name(zq, "maxit", value), 0);
    EXPECT_EQ(intOpt(zq, ZQ_PARAM_MAXIT), expect) << value;
  }
  EXPECT_EQ(ZQ_set_param_by_name(zq, "maxcrossit", 4.0), 0);
  EXPECT_EQ(intOpt(zq, ZQ_PARAM_BAR_MAXCROSSIT), 4);
  EXPECT_EQ(ZQ_set_param_by_name(zq, "pivot", 1e-9), 0);
  EXPECT_EQ(dblOpt(zq, ZQ_PARAM_LINSOLVER_PIVOTTOL), 1e-9);
  EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(ZQ_set_param_by_name(zq, "mip_heuristic", 2.0), 0); }),
            "WARNING:  Option 'mip_heuristic' deprecated, please use 'mip_heuristic_strategy'.\n");
  EXPECT_EQ(intOpt(zq, ZQ_PARAM_MIP_HEURISTIC), 2);
  // Through this entry nout prints its warning and is then refused, while the text setter accepts
  // the same name and returns 0.
  EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(ZQ_set_param_by_name(zq, "nout", 1.0), ZQ_RC_BAD_CONTEXT); }),
            "WARNING:  Option 'nout' deprecated, please use 'outmode'.\n");

  // Names each entry does not know, and silence where the entry says so.
  const std::vector<std::pair<const char*, int>> generic = {
      {"outdir", ZQ_RC_BAD_PARAM_INPUT},
      {"lpsolver", ZQ_RC_BAD_PARAM_INPUT},
      {"presolveop_varbnd_drop_redundant", ZQ_RC_BAD_PARAM_INPUT},
      {"presolveop_varbnd_abs_max_val", ZQ_RC_BAD_PARAM_INPUT},
  };
  for (const auto& [name, rc] : generic)
    EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(ZQ_set_param_by_name(zq, name, 1.0), rc) << name; }), "");
  // The name is known but has the wrong type, which gives a different code from the unknown names
  // above, again without a message.
  EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(ZQ_set_double_param_by_name(zq, "maxit", 3.0), ZQ_RC_BAD_CONTEXT); }), "");

  int iv = 5;
  EXPECT_EQ(ZQ_get_int_param_by_name(zq, "nosuch", &iv), ZQ_RC_BAD_PARAM_INPUT);
  // A failed get by name overwrites the output with 0, so the 5 is gone. Callers must look at the
  // result code, since 0 can also be a real value.
  EXPECT_EQ(iv, 0);
  EXPECT_EQ(ZQ_get_int_param_by_name(zq, "lpsolver", &iv), ZQ_RC_BAD_PARAM_INPUT);
  EXPECT_EQ(ZQ_get_int_param_by_name(zq, "barrule", &iv), 0);
  EXPECT_EQ(iv, 0);
  EXPECT_EQ(ZQ_get_int_param_by_name(zq, "maxit", &iv), 0);
  EXPECT_EQ(iv, intOpt(zq, ZQ_PARAM_MAXIT));
  double dv = 5.0;
  // A type mismatch returns the same code as in the double setter, and the output is set to 0 here
  // too.
  EXPECT_EQ(ZQ_get_double_param_by_name(zq, "maxit", &dv), ZQ_RC_BAD_CONTEXT);
  EXPECT_EQ(dv, 0.0);
  EXPECT_EQ(ZQ_get_double_param_by_name(zq, "feastol_abs", &dv), 0);
  EXPECT_EQ(dv, 1e-3);
}

TEST_F(ByName, RefusedWhileSolvingAndAfterAnError) {
  // Setters are refused with a warning during a solve, while the getter by name still answers.
  zq->solving = 1;
  EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(ZQ_set_int_param_by_name(zq, "maxit", 3), ZQ_RC_ILLEGAL_CALL); }),
            "WARNING: Cannot call ZQL_set_int_param_by_name while solving.\n");
  int v = -1;
  EXPECT_EQ(ZQ_get_int_param_by_name(zq, "maxit", &v), 0);
  EXPECT_EQ(v, 0);
  // Cleared so that the refusals below come from the sticky error alone; they return the same code
  // but print nothing.
  zq->solving = 0;
  zq->sticky_error = 1;
  EXPECT_EQ(stdoutOf([&] {
              EXPECT_EQ(ZQ_set_char_param_by_name(zq, "maxit", "3"), ZQ_RC_ILLEGAL_CALL);
              EXPECT_EQ(ZQ_set_double_param_by_name(zq, "feastol", 3.0), ZQ_RC_ILLEGAL_CALL);
              EXPECT_EQ(ZQ_set_param_by_name(zq, "maxit", 3.0), ZQ_RC_ILLEGAL_CALL);
            }),
            "");
  // The sticky error is still set here, yet the null output pointer is what gets reported.
  EXPECT_EQ(ZQ_get_double_param_by_name(zq, "feastol", nullptr), ZQ_RC_NULL_POINTER);
  // Still 0, so none of the refused calls stored its 3.
  EXPECT_EQ(intOpt(zq, ZQ_PARAM_MAXIT), 0);
}

TEST_F(ByName, LogLevelAndModeTakeEffect) {
  // outlev 0 then a positive level: the log file opens on the second call.
  const std::string dir = ::testing::TempDir();
  ASSERT_EQ(ZQ_set_char_param_by_name(zq, "outdir", dir.c_str()), 0);
  ASSERT_EQ(ZQ_set_char_param_by_name(zq, "outname", "byname_test.log"), 0);
  // The level must be none before the mode becomes file, or the file could open too early for the
  // check that log_file is still null.
  ASSERT_EQ(ZQ_set_char_param_by_name(zq, "outlev", "none"), 0);
  ASSERT_EQ(ZQ_set_char_param_by_name(zq, "outmode", "file"), 0);
  EXPECT_EQ(zq->log_file, nullptr);
  ASSERT_EQ(ZQ_set_char_param_by_name(zq, "outlev", "iter"), 0);
  EXPECT_NE(zq->log_file, nullptr);
  // By name, a numeric outmode is stored as given, so 90 stays 90; the setter by identifier would
  // hold it at 2.
  EXPECT_EQ(ZQ_set_char_param_by_name(zq, "outmode", "90"), 0);
  EXPECT_EQ(intOpt(zq, ZQ_PARAM_OUTMODE), 90);
  // blasoption "dynamic" asks for a fresh set-up of the BLAS back end.
  zq->blas_initialized = 1;
  EXPECT_EQ(ZQ_set_char_param_by_name(zq, "blasoption", "dynamic"), 0);
  EXPECT_EQ(zq->blas_initialized, 0);
}

}  // namespace
