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
    hs.setInt("numthreads", c.threads);
    if (c.value == 1 && std::string(c.option) == "ms_enable") {
      hs.setInt("ms_maxsolves", 4);
      hs.setInt("ms_numthreads", c.threads);
    }
    EXPECT_EQ(hs.solve(), 0);
    const std::string out = hs.take();
    EXPECT_NEAR(hs.obj, older_test::kHs071Optimum, 1e-5) << out;
    EXPECT_EQ(out.find("ERROR"), std::string::npos) << out;
    EXPECT_GT(hs.calls.subContext.load(), 0);
    EXPECT_GT(hs.calls.ga.load(), 0);
    EXPECT_GT(hs.calls.h.load(), 0);
    EXPECT_EQ(hs.calls.badArgs.load(), 0);
  }
}

}  // namespace
