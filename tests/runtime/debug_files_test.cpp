// Families of debug files: when they open, which files, the append
// separator, the build line and the closing.
#include "runtime/debug_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "common/test_model_fixture.h"
#include "core/context.h"
#include "core/output.h"
#include "zoquel.h"

namespace {

struct Dir {
  Dir() {
    // mkdtemp overwrites the X characters in place, so the template must be a writable array and
    // not a string literal.
    char t[] = "/tmp/zq_dbg_XXXXXX";
    path = mkdtemp(t) ? t : "/tmp";
  }
  ~Dir() { std::system(("rm -rf '" + path + "'").c_str()); }
  bool exists(const char* name) const { return access((path + "/" + name).c_str(), F_OK) == 0; }
  // A file that cannot be opened reads as an empty string, so checks on expected text fail for an
  // absent file too.
  std::string read(const char* name) const {
    std::ifstream in(path + "/" + name);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::string path;
};

// The ASSERT macros return from this helper alone, and the calling test carries on after such a
// failure. The directory is validated after outdir is set, and the algorithm goes straight into
// the effective settings without a solve.
void configure(TestModel& m, const Dir& d, int debug, int outlev, int algorithm) {
  ASSERT_EQ(ZQ_set_char_param_by_name(m.zq, "outdir", d.path.c_str()), 0);
  ASSERT_EQ(ZQ_set_int_param_by_name(m.zq, "debug", debug), 0);
  ASSERT_EQ(ZQ_set_int_param_by_name(m.zq, "outlev", outlev), 0);
  validateOutDir(m.zq);
  m.zq->eff.algorithm = algorithm;
}

TEST(DebugFiles, OpenOnlyWithDebugAndOutput) {
  Dir d;
  TestModel m(1);
  configure(m, d, 1, 0, 1);
  ZqDebugFiles* rec = nullptr;
  // The return value 1 means no error, not that files were opened: with outlev 0 the record stays
  // null.
  EXPECT_EQ(openDebugFiles(m.zq, &rec, kDebugBarrier), 1);
  EXPECT_EQ(rec, nullptr);
  EXPECT_FALSE(d.exists("zdbg_summIP.log"));
}

TEST(DebugFiles, BarrierFamilyByAlgorithm) {
  for (int alg : {1, 2}) {
    Dir d;
    TestModel m(1);
    configure(m, d, 1, 1, alg);
    ZqDebugFiles* rec = nullptr;
    ASSERT_EQ(openDebugFiles(m.zq, &rec, kDebugBarrier), 1);
    for (int k = 0; k < zqDebugStreamCount(kDebugBarrier); ++k) {
      // Stream 5 belongs to algorithm 1 alone; the other barrier streams must exist for both
      // algorithms.
      const bool direct = k == 5;
      EXPECT_EQ(d.exists(zqDebugFileName(kDebugBarrier, k)), !direct || alg == 1) << zqDebugFileName(kDebugBarrier, k);
    }
    writeDebugRunHead(m.zq, rec, kDebugBarrier);
    // The close comes before the read, so that text still buffered in the streams has reached the
    // file.
    closeDebugFiles(m.zq, &rec, kDebugBarrier);
    EXPECT_EQ(rec, nullptr);
    const std::string profile = d.read("zdbg_profileIP.log");
    // Searching backwards from position 0 can match only at the start, which makes this a prefix
    // test.
    EXPECT_EQ(profile.rfind("Built ", 0), 0u) << profile;
    EXPECT_NE(profile.find(" for Linux (x86 64-bit), gcc "), std::string::npos);
    EXPECT_NE(profile.find("Zoquel 14.0.0 (Barrier Algorithm)\n\n"), std::string::npos);
    EXPECT_NE(profile.find("Timing information\n"), std::string::npos);
  }
}

TEST(DebugFiles, AppendedRunsStartWithTheSeparator) {
  Dir d;
  TestModel m(1);
  configure(m, d, 1, 1, 3);
  ASSERT_EQ(ZQ_set_int_param_by_name(m.zq, "outappend", 1), 0);
  for (int run = 0; run < 2; ++run) {
    ZqDebugFiles* rec = nullptr;
    ASSERT_EQ(openDebugFiles(m.zq, &rec, kDebugActiveSet), 1);
    closeDebugFiles(m.zq, &rec, kDebugActiveSet);
  }
  const std::string summary = d.read("zdbg_summAS.log");
  // Two separators show that the first run writes one even though the file is new, and that the
  // second run keeps the first run's text.
  EXPECT_EQ(summary, std::string(kZqDebugFileSeparator) + kZqDebugFileSeparator);
  EXPECT_FALSE(d.exists("zdbg_summIP.log"));
}

TEST(DebugFiles, UnopenableStreamStopsWithFileError) {
  Dir d;
  TestModel m(1);
  configure(m, d, 1, 1, 1);
  // A directory in the place of the second file.
  ASSERT_EQ(mkdir((d.path + "/zdbg_stepIP.log").c_str(), 0700), 0);
  ZqDebugFiles* rec = nullptr;
  EXPECT_EQ(openDebugFiles(m.zq, &rec, kDebugBarrier), 0);
  EXPECT_EQ(m.zq->return_code, ZQ_RC_OPEN_FILE_ERR);
  // A failed open still leaves a record with stream 0 open, so the caller has to close it. The
  // close must also accept the null entries of streams that were never reached.
  ASSERT_NE(rec, nullptr);
  EXPECT_NE(rec->stream[0], nullptr) << "the streams opened so far stay";
  EXPECT_EQ(rec->stream[2], nullptr);
  closeDebugFiles(m.zq, &rec, kDebugBarrier);
  EXPECT_EQ(rec, nullptr);
}

}  // namespace
