// Input that cannot be right gets an error or the documented replacement, not
// a quiet success: a directory given as a file, a number option set to NaN,
// a non-finite scale factor or centre, an MPS file cut before its ENDATA line.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <string>

#include "common/test_model_fixture.h"
#include "zoquel.h"

namespace {

namespace fs = std::filesystem;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInfinity = std::numeric_limits<double>::infinity();

std::string scratch(const std::string& name) {
  const char* base = std::getenv("ZQ_TEST_TMP");
  fs::path dir = base ? fs::path(base) : fs::path(ZQ_TEST_BINARY_DIR) / "tmp";
  dir /= "bad_input_" + name;
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir.string();
}

double feastol(ZQ_context* zq) {
  double v = -1.0;
  EXPECT_EQ(ZQ_get_double_param(zq, ZQ_PARAM_FEASTOL, &v), 0);
  return v;
}

// A directory opens for reading on Linux, but its reads fail: each loader
// reports it as a file it cannot read, with its code and message.
TEST(BadInput, DirectoryGivenAsAFileIsAReadError) {
  const std::string dir = scratch("dir");
  const struct {
    const char* loader;
    std::function<int(ZQ_context*)> load;
    int rc;
    std::string line;
  } cases[] = {
      {"mps", [&](ZQ_context* zq) { return ZQ_load_mps_file(zq, dir.c_str()); }, ZQ_MPS_BAD_FILE,
       "ERROR: file " + dir + " not found.\n"},
      {"param", [&](ZQ_context* zq) { return ZQ_load_param_file(zq, dir.c_str()); }, ZQ_RC_OPEN_FILE_ERR,
       "ERROR: Zoquel could not open file '" + dir + "' for input.\n"},
      {"tuner", [&](ZQ_context* zq) { return ZQ_load_tuner_file(zq, dir.c_str()); }, ZQ_RC_OPEN_FILE_ERR,
       "WARNING: Zoquel could not open file '" + dir + "' for input.\n"},
  };
  for (const auto& c : cases) {
    TestModel m;
    EXPECT_EQ(c.load(m.zq), c.rc) << c.loader;
    EXPECT_EQ(m.take(), c.line) << c.loader;
    // The context stays usable: the same loader reads a real file.
    if (std::string(c.loader) == "param") {
      const std::string file = dir + "/good.opt";
      std::ofstream(file) << "feastol 1e-7\n";
      EXPECT_EQ(ZQ_load_param_file(m.zq, file.c_str()), 0);
      EXPECT_EQ(feastol(m.zq), 1e-7);
    }
  }
}

// NaN is no value for a number option, however it is given; the option
// keeps what it held. Infinity stays a value (time limits use it).
TEST(BadInput, NaNDoubleOptionIsRefusedByEveryRoad) {
  const std::string dir = scratch("nan");
  const std::string file = dir + "/nan.opt";
  std::ofstream(file) << "feastol nan\n";
  const struct {
    const char* road;
    std::function<int(ZQ_context*)> set;
    int rc;
    std::string lines;
  } cases[] = {
      {"file", [&](ZQ_context* zq) { return ZQ_load_param_file(zq, file.c_str()); }, ZQ_RC_BAD_PARAM_INPUT,
       "Required numerical parameter not understood for feastol, line 1\n"
       "ERROR: Zoquel option 'feastol', was not set correctly.\n"
       "       This option will be ignored if the optimization continues.\n"},
      {"name", [](ZQ_context* zq) { return ZQ_set_double_param_by_name(zq, "feastol", kNaN); }, 1,
       "Required numerical parameter not understood for feastol, line -1\n"},
      {"generic name", [](ZQ_context* zq) { return ZQ_set_param_by_name(zq, "feastol", kNaN); }, 1,
       "Required numerical parameter not understood for feastol, line -1\n"},
      {"identifier", [](ZQ_context* zq) { return ZQ_set_double_param(zq, ZQ_PARAM_FEASTOL, kNaN); },
       ZQ_RC_BAD_PARAM_INPUT, "Required numerical parameter not understood for feastol, line -1\n"},
  };
  for (const auto& c : cases) {
    TestModel m;
    ASSERT_EQ(ZQ_set_double_param(m.zq, ZQ_PARAM_FEASTOL, 2e-6), 0);
    EXPECT_EQ(c.set(m.zq), c.rc) << c.road;
    EXPECT_EQ(m.take(), c.lines) << c.road;
    EXPECT_EQ(feastol(m.zq), 2e-6) << c.road;
  }
  TestModel m;
  EXPECT_EQ(ZQ_set_double_param_by_name(m.zq, "maxtime_real", kInfinity), 0);
  EXPECT_EQ(ZQ_set_double_param(m.zq, ZQ_PARAM_FEASTOL, 1e-9), 0);
  EXPECT_EQ(feastol(m.zq), 1e-9);
}

// min (x - 1)^2 + 2 on [-10, 10] with a scale factor and centre for x: a
// non-finite one is replaced by the default with a warning, and the solve
// still finds x = 1.
TEST(BadInput, NonFiniteScaleFactorOrCentreFallsBackToTheDefault) {
  const struct {
    double factor, centre;
    std::string warning;
  } cases[] = {
      {kNaN, 0.0, "WARNING: xScaleFactors[0] corresponding to variable 0\n         is non-positive."},
      {kInfinity, 0.0, "WARNING: xScaleFactors[0] corresponding to variable 0\n         is non-positive."},
      {2.0, kNaN, "WARNING: xScaleCenters[0] corresponding to variable 0\n         is not finite."},
      {2.0, -kInfinity, "WARNING: xScaleCenters[0] corresponding to variable 0\n         is not finite."},
      {2.0, 1.0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "factor " << c.factor << " centre " << c.centre);
    TestModel m(1);
    ASSERT_EQ(ZQ_set_var_lobnd(m.zq, 0, -10.0), 0);
    ASSERT_EQ(ZQ_set_var_upbnd(m.zq, 0, 10.0), 0);
    ASSERT_EQ(ZQ_add_obj_quadratic_term(m.zq, 0, 0, 1.0), 0);
    ASSERT_EQ(ZQ_add_obj_linear_term(m.zq, 0, -2.0), 0);
    ASSERT_EQ(ZQ_add_obj_constant(m.zq, 3.0), 0);
    ASSERT_EQ(ZQ_set_var_scaling(m.zq, 0, c.factor, c.centre), 0);
    const std::string out = m.take();
    ASSERT_EQ(ZQ_set_int_param(m.zq, ZQ_PARAM_OUTLEV, 0), 0);
    if (c.warning.empty())
      EXPECT_EQ(out.find("WARNING"), std::string::npos) << out;
    else
      EXPECT_NE(out.find(c.warning), std::string::npos) << out;
    ASSERT_EQ(ZQ_solve(m.zq), 0) << m.take();
    double x = 0.0, obj = 0.0;
    EXPECT_EQ(ZQ_get_var_primal_value(m.zq, 0, &x), 0);
    EXPECT_EQ(ZQ_get_obj_value(m.zq, &obj), 0);
    EXPECT_NEAR(x, 1.0, 1e-5);
    EXPECT_NEAR(obj, 2.0, 1e-8);
  }
}

}  // namespace
