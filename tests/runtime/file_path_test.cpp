/*
 * Checks how a suffix is placed in a file path. getFileExtensionIndex finds the insertion point,
 * and the two suffix functions give a new string with the text or the number put there. The
 * fixture owns that output string, which successive calls replace and TearDown frees.
 */
#include "runtime/file_path.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/context.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

TEST(FilePath, ExtensionIndex) {
  struct Case {
    const char* path;
    int index;
  };
  // The index is that of the last dot in the final path component, or the string length if there
  // is no extension. A dot that starts the component does not count: "a/.rc" gives 5, its length,
  // while "file." gives 4, the position of its dot.
  const Case cases[] = {
      {"dir/file.csv", 8}, {"a/.rc", 5},       {"name", 4},       {".bashrc", 7},
      {"x.tar.gz", 5},     {"a.b/c", 5},       {"a\\b.c", 3},     {"dir\\.hidden", 11},
      {"file.", 4},        {"", 0},            {"a", 1},          {"./x", 3},
      {"../run.log", 6},   {"out/", 4},        {"a.", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(getFileExtensionIndex(c.path), c.index) << c.path;
}

struct FilePathTest : ::testing::Test {
  void TearDown() override {
    zql_free_char(&out);
    ZQL_free(&zq);
  }
  ZQ_context_ptr zq = ZQL_new();
  char* out = nullptr;
};

TEST_F(FilePathTest, SuffixBeforeTheExtension) {
  struct Case {
    const char* path;
    const char* suffix;
    const char* expected;
  };
  const Case cases[] = {
      {"run.log", "_3", "run_3.log"},
      {"run", "_3", "run_3"},
      {"dir/file.csv", "_x", "dir/file_x.csv"},
      {"a/.rc", "_1", "a/.rc_1"},
      {"x.tar.gz", "-v2", "x.tar-v2.gz"},
      {"d.x/name", "_0", "d.x/name_0"},
      {"run.log", "", "run.log"},
  };
  for (const Case& c : cases) {
    addSuffixToFilePath(zq, c.path, c.suffix, &out);  // replaces the previous string
    ASSERT_NE(out, nullptr);
    EXPECT_STREQ(out, c.expected) << c.path << " + " << c.suffix;
  }
}

TEST_F(FilePathTest, IntegerSuffix) {
  addIntSuffixToFilePath(zq, "run.log", 3, &out);
  EXPECT_STREQ(out, "run_3.log");
  addIntSuffixToFilePath(zq, "run", 3, &out);
  EXPECT_STREQ(out, "run_3");
  addIntSuffixToFilePath(zq, "ms/local.log", -12, &out);
  EXPECT_STREQ(out, "ms/local_-12.log");
}

TEST_F(FilePathTest, PathMayBeTheOutputString) {
  zql_malloc_char(zq, &out, 8);
  std::strcpy(out, "run.log");
  // Input and output share one buffer of 8 characters, while the result needs 10 with its
  // terminator. The path must therefore be read before the old string is released.
  addIntSuffixToFilePath(zq, out, 7, &out);
  EXPECT_STREQ(out, "run_7.log");
}

}  // namespace
