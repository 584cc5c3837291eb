// The debug-options tree and its accessors.
#include "solve/json_stats.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "common/test_model_fixture.h"
#include "core/context.h"
#include "zoquel.h"

namespace {

TEST(DebugOptions, AccessorsFollowThePathAndFallBack) {
  TestModel m(1);
  // Nothing has been loaded yet: a value lookup returns the caller's default and a section lookup
  // returns null.
  EXPECT_STREQ(getDebugOptionStringValue2(m.zq, "MIP", "SolutionPathMiplib", ""), "");
  EXPECT_EQ(getJsonSection1(m.zq, "MIP"), nullptr);

  const std::string path = std::string(std::getenv("ZQ_TEST_TMP") ? std::getenv("ZQ_TEST_TMP") : "/tmp") +
                           "/zq_debug_options.json";
  std::remove(path.c_str());
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr) << "cannot write " << path;
  // The keys are lower case while the lookups below ask for "MIP" and "SolutionPathMiplib", so a
  // name must match whatever the case the caller writes it in.
  std::fputs("{\"mip\": {\"solutionpathmiplib\": \"a.sol\", \"depth\": 3, \"ratio\": 0.5,"
             " \"inner\": {\"k\": 7}}}", f);
  std::fclose(f);
  ASSERT_EQ(ZQ_set_char_param_by_name(m.zq, "debugoptionsname", path.c_str()), 0);
  zqLoadDebugOptions(m.zq);
  EXPECT_STREQ(getDebugOptionStringValue2(m.zq, "MIP", "SolutionPathMiplib", "def"), "a.sol");
  EXPECT_EQ(getDebugOptionIntValue2(m.zq, "MIP", "depth", -1), 3);
  EXPECT_DOUBLE_EQ(getDebugOptionDoubleValue2(m.zq, "MIP", "ratio", -1.0), 0.5);
  EXPECT_EQ(getDebugOptionIntValue3(m.zq, "MIP", "inner", "k", -1), 7);
  EXPECT_EQ(getDebugOptionIntValue3(m.zq, "MIP", "missing", "k", -1), -1);
  EXPECT_EQ(getDebugOptionIntValue1(m.zq, "nothing", 9), 9);
  // The default covers only a missing entry. "depth" exists but is a number, so the string
  // accessor returns null, and a caller has to expect that even when it passes a default.
  EXPECT_EQ(getDebugOptionStringValue2(m.zq, "MIP", "depth", "def"), nullptr) << "wrong type: no default";
  EXPECT_NE(getJsonSection2(m.zq, "mip", "inner"), nullptr);
  // After the free, lookups fall back to the default again, as they did before the load.
  zqFreeDebugOptions(m.zq);
  EXPECT_EQ(getDebugOptionIntValue2(m.zq, "MIP", "depth", -1), -1);

  // A file that cannot be opened gives an empty tree.
  ASSERT_EQ(ZQ_set_char_param_by_name(m.zq, "debugoptionsname", (path + ".missing").c_str()), 0);
  // The tree pointer is set even though the open failed, so it is freed below like a loaded one.
  zqLoadDebugOptions(m.zq);
  EXPECT_NE(m.zq->drv.debug_options, nullptr);
  EXPECT_EQ(getDebugOptionIntValue1(m.zq, "MIP", 4), 4);
  zqFreeDebugOptions(m.zq);
  std::remove(path.c_str());
}

}  // namespace
