// The meta-solvers on HS071 defined through the older interface: their
// sub-contexts carry the host's routines and hand them the host's user
// pointer.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "api/older_models_fixture.h"
#include "zoquel.h"

namespace {

// Runs the meta-solvers on problems defined through the older ZQL interface and checks that they
// still reach the known optimum. The fixture adds an output directory named after the process id
// to the HS071 model and removes it at the end. Call counters filled by the model's routines are
// read after the solve, to show that the evaluations really went through them. The least-squares
// test builds its context by hand and frees it itself.
struct MetaOlderHs071 : older_test::OlderHs071 {
  std::filesystem::path dir;
  MetaOlderHs071() {
    dir = std::filesystem::temp_directory_path() / ("zq_older_meta_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    setInt("outlev", 2);
    EXPECT_EQ(ZQL_set_char_param_by_name(zq, "outdir", dir.c_str()), 0);
  }
  ~MetaOlderHs071() { std::filesystem::remove_all(dir); }
};

TEST(OlderMeta, SubSolvesEvaluateThroughTheHostsRoutines) {
  struct Case {
    const char* name;
    const char* option;
    int value;
    int threads;
  };
  const Case cases[] = {
      {"multistart", "ms_enable", 1, 1},
      {"multistart on two threads", "ms_enable", 1, 2},
      {"multi-algorithm mode", "algorithm", 5, 1},
      {"tuner", "tuner", 1, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MetaOlderHs071 hs;
    hs.setInt(c.option, c.value);
    // Set in every case, while ms_numthreads below applies only to the multistart ones; the
    // two-thread case needs both set to 2.
    hs.setInt("numthreads", c.threads);
    if (c.value == 1 && std::string(c.option) == "ms_enable") {
      hs.setInt("ms_maxsolves", 4);
      hs.setInt("ms_numthreads", c.threads);
    }
    EXPECT_EQ(hs.solve(), 0);
    const std::string out = hs.take();
    EXPECT_NEAR(hs.obj, older_test::kHs071Optimum, 1e-5) << out;
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    // A correct optimum alone would not show who evaluated the model. These counters must have
    // moved, and badArgs must have stayed at zero.
    EXPECT_GT(hs.calls.subContext.load(), 0);
    EXPECT_GT(hs.calls.ga.load(), 0);
    EXPECT_GT(hs.calls.h.load(), 0);
    EXPECT_EQ(hs.calls.badArgs.load(), 0);
  }
}

// Mixes the two callback forms on purpose: the residuals come through lsq32 and the Jacobian
// through the 64 variant, on one thread and on two.
TEST(OlderMeta, LeastSquaresMultistartEvaluatesTheResidualRoutines) {
  for (int threads : {1, 2}) {
    SCOPED_TRACE(threads);
    older_test::LsqCalls calls;
    std::string out;
    // The problem is given the addresses of calls and out, so both are declared first and must
    // live until ZQL_free.
    ZQ_context* zq = older_test::newLsqProblem(&calls, &out);
    ASSERT_NE(zq, nullptr);
    ASSERT_EQ(ZQL_lsq_set_res_callback(zq, older_test::lsq32), 0);
    ASSERT_EQ(ZQL_lsq_set_jac_callback64(zq, older_test::lsq64), 0);
    ASSERT_EQ(ZQL_set_int_param_by_name(zq, "ms_enable", 1), 0);
    ASSERT_EQ(ZQL_set_int_param_by_name(zq, "ms_maxsolves", 3), 0);
    ASSERT_EQ(ZQL_set_int_param_by_name(zq, "ms_numthreads", threads), 0);
    // Starts away from the solution (1, 1), where the objective is practically zero, hence the
    // tiny bound on obj below.
    double x[2] = {-1.2, 1.0}, lambda[2] = {0, 0}, obj = -1;
    EXPECT_EQ(ZQL_solve(zq, x, lambda, 0, &obj, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0) << out;
    EXPECT_NEAR(x[0], 1.0, 1e-5) << out;
    EXPECT_NEAR(x[1], 1.0, 1e-5);
    EXPECT_LT(obj, 1e-10);
    EXPECT_GT(calls.jac.load(), 0);
    EXPECT_NE(out.find("Multistart stopping, reached ms_maxsolves limit."), std::string::npos) << out;
    ZQL_free(&zq);
  }
}

}  // namespace
