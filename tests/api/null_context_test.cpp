// Every interface entry that takes a context refuses a NULL one the same
// way: -516 (-516.0 for the getters that return a double) and one "Fatal:"
// line on the standard error stream, whatever the output options say (the
// line names the function as its messages do, e.g. the list form). The
// table lists the entries of the public header; the release functions,
// which take the caller's handle and stay silent for NULL, are tested with
// the contexts.
#include <gtest/gtest.h>

#include <regex>
#include <string>

#include "common/entry_table_util.h"
#include "zoquel.h"

TEST(NullContext, EveryEntryRefusesItWithOneFatalLine) {
  const std::regex fatal("Fatal: [A-Za-z][A-Za-z0-9_]*\\(\\) passed NULL for zoquel context pointer\\.\n");
  ZqZeroArgs args;
  for (size_t k = 0; k < kZqNumEntries; ++k) {
    const ZqEntry& e = kZqEntries[k];
    SCOPED_TRACE(e.name);
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const double rc = e.call(nullptr, args);
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(rc, double(ZQ_RC_BAD_CONTEXT));
    EXPECT_TRUE(std::regex_match(err, fatal)) << err;
    EXPECT_EQ(out, "");
  }
}
