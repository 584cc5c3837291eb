// The returns that docs/return-codes.md lists by call family and that are
// not plain negative codes: the setters' own -1 and -2, the 1 of a refused
// line, -516 for a name that no double option has, the MPS statuses, the 1
// of the incumbent getters without an incumbent and the older getters'
// values.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "zoquel.h"

namespace {

// Each test makes API calls on a context that the fixture creates for it and compares the returned
// integer with the documented one. Calls that may print run inside the wrapper below, which
// captures stdout, discards the text and passes the result through. Its captures must not be
// nested, because gtest allows one stdout capture at a time. Tests that need a file take its path
// from a helper that makes the directory but not the file, so a name nobody writes serves as the
// missing file.
template <class F>
int quietly(F&& f) {
  ::testing::internal::CaptureStdout();
  const int rc = f();
  ::testing::internal::GetCapturedStdout();
  return rc;
}

// The environment variable wins over the directory compiled in: with ZQ_TEST_TMP=/tmp/a,
// families.opt becomes /tmp/a/families.opt.
std::string scratchFile(const char* name) {
  const char* tmp = std::getenv("ZQ_TEST_TMP");
  const std::string dir = tmp ? tmp : ZQ_TEST_BINARY_DIR;
  std::system(("mkdir -p '" + dir + "'").c_str());
  return dir + "/" + name;
}

class ReturnFamilies : public ::testing::Test {
 protected:
  // A fatal assertion here makes gtest skip the test body, so no test runs on a context that was
  // not created.
  void SetUp() override { ASSERT_EQ(ZQ_new(&zq), 0); }
  void TearDown() override { ZQ_free(&zq); }
  ZQ_context_ptr zq = nullptr;
};

TEST_F(ReturnFamilies, OptionSettersAndQueries) {
  double d = 0;
  int i = 0;
  char buf[8];
  // The calls run while this array is initialised, row by row from the top and on the same
  // context, so a row sees whatever the rows before it changed.
  const struct {
    const char* what;
    int rc;
    int expected;
  } cases[] = {
      {"string setter, empty value", ZQ_set_char_param(zq, ZQ_PARAM_OUTDIR, ""), -1},
      {"string setter, NULL value", ZQ_set_char_param(zq, ZQ_PARAM_OUTDIR, nullptr), -1},
      {"string setter, integer option", ZQ_set_char_param(zq, ZQ_PARAM_MAXIT, "x"), -2},
      {"integer setter, unknown identifier", quietly([&] { return ZQ_set_int_param(zq, 123456, 1); }),
       ZQ_RC_BAD_PARAM_INPUT},
      {"integer setter, a double option", quietly([&] { return ZQ_set_int_param(zq, ZQ_PARAM_FEASTOL, 1); }),
       ZQ_RC_BAD_PARAM_INPUT},
      {"integer by name, unknown name", quietly([&] { return ZQ_set_int_param_by_name(zq, "no_such", 1); }), 1},
      {"integer by name, above the range", quietly([&] { return ZQ_set_int_param_by_name(zq, "mip_method", 9); }),
       1},
      {"string by name, unknown word", quietly([&] { return ZQ_set_char_param_by_name(zq, "cg_precond", "none"); }),
       1},
      {"string by name, retired name", quietly([&] { return ZQ_set_char_param_by_name(zq, "iprint", "1"); }), 0},
      {"double by name, unknown name", quietly([&] { return ZQ_set_double_param_by_name(zq, "no_such", 1); }),
       ZQ_RC_BAD_CONTEXT},
      {"double getter by name, table name", ZQ_get_double_param_by_name(zq, "mip_maxtimereal", &d), ZQ_RC_BAD_CONTEXT},
      {"generic by name, unknown name", quietly([&] { return ZQ_set_param_by_name(zq, "no_such", 1); }),
       ZQ_RC_BAD_PARAM_INPUT},
      {"generic by name, retired name", quietly([&] { return ZQ_set_param_by_name(zq, "iprint", 1); }),
       ZQ_RC_BAD_CONTEXT},
      {"integer getter by name, unknown name", ZQ_get_int_param_by_name(zq, "no_such", &i), ZQ_RC_BAD_PARAM_INPUT},
      {"identifier of an unknown name", ZQ_get_param_id(zq, "no_such", &i), ZQ_RC_BAD_PARAM_INPUT},
      {"identifier of a second spelling", ZQ_get_param_id(zq, "mip_maxtime_real", &i), ZQ_RC_BAD_PARAM_INPUT},
      {"name into a short buffer", ZQ_get_param_name(zq, ZQ_PARAM_MIP_MAXTIMEREAL, buf, sizeof buf),
       ZQ_RC_BAD_PARAM_INPUT},
      {"release of length 0", ZQ_get_release(0, buf), ZQ_RC_BAD_PARAM_INPUT},
  };
  // Only compares stored results; EXPECT lets one wrong row be reported without hiding the others.
  for (const auto& c : cases) EXPECT_EQ(c.rc, c.expected) << c.what;
}

TEST_F(ReturnFamilies, OptionsFileWithARefusedLine) {
  const std::string path = scratchFile("families.opt");
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the load below reads it.
  std::ofstream(path) << "maxit 50\nmip_maxtimereal 10\n";
  EXPECT_EQ(quietly([&] { return ZQ_load_param_file(zq, path.c_str()); }), ZQ_RC_BAD_PARAM_INPUT);
  EXPECT_EQ(quietly([&] { return ZQ_load_param_file(zq, scratchFile("missing.opt").c_str()); }),
            ZQ_RC_OPEN_FILE_ERR);
}

TEST_F(ReturnFamilies, MpsStatusesAndIncumbentGetters) {
  double obj = 0, x[7];
  // No solve has run on this context, so there is no incumbent; the ZQL_ getter reports the same
  // state as 0, not 1.
  EXPECT_EQ(ZQ_get_mip_incumbent_obj(zq, &obj), 1);
  EXPECT_EQ(ZQ_get_mip_incumbent_x(zq, x), 1);
  EXPECT_EQ(ZQL_get_mip_incumbent_x(zq, x), 0);
  EXPECT_EQ(quietly([&] { return ZQ_load_mps_file(zq, scratchFile("missing.mps").c_str()); }), ZQ_MPS_BAD_FILE);
  // One variable is enough to make the model non-empty. The same missing file now yields
  // ZQ_MPS_NOT_EMPTY, so the load above must come first.
  ZQ_add_vars(zq, 1, nullptr);
  EXPECT_EQ(quietly([&] { return ZQ_load_mps_file(zq, scratchFile("missing.mps").c_str()); }), ZQ_MPS_NOT_EMPTY);
  EXPECT_EQ(ZQ_load_mps_file(nullptr, "x.mps"), ZQ_RC_BAD_CONTEXT);
  EXPECT_EQ(ZQL_get_mip_num_nodes(nullptr), ZQ_RC_BAD_CONTEXT);
  // This getter returns a double, so the error code arrives as a floating-point value.
  EXPECT_EQ(ZQL_get_mip_abs_gap(nullptr), -516.0);
}

}  // namespace
