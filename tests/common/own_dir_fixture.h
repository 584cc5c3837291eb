// Searches write their debug and per-task files into the working directory:
// a test of such a search works in a folder of its own (under ZQ_TEST_TMP,
// else /tmp), named by its prefix and the test, so that tests running at the
// same time never share one. The working directory is restored afterwards.
#pragma once

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>

namespace test_dir {

class InOwnDir : public ::testing::Test {
 protected:
  explicit InOwnDir(std::string prefix) : prefix_(std::move(prefix)) {}
  void SetUp() override {
    char const* tmp = std::getenv("ZQ_TEST_TMP");
    dir = std::string(tmp ? tmp : "/tmp") + "/" + prefix_ +
          ::testing::UnitTest::GetInstance()->current_test_info()->name();
    mkdir(dir.c_str(), 0755);
    ASSERT_NE(getcwd(old, sizeof old), nullptr);
    ASSERT_EQ(chdir(dir.c_str()), 0);
  }
  void TearDown() override { EXPECT_EQ(chdir(old), 0); }
  std::string dir;
  char old[4096];

 private:
  std::string prefix_;
};

}  // namespace test_dir
