// The output routine, the log file, the output directory and openOutputFile.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "core/context.h"
#include "runtime/alloc.h"
#include "core/output.h"
#include "zoquel.h"

namespace {

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Tests where printed text ends up: on the screen, in the log file, in a host's routine, or
// nowhere. The fixture gives each test an empty directory and a context whose outdir points to it.
// A test sets the output options, opens the log with openPrintFile, prints, and compares the
// captured streams and the file contents exactly. The order matters, because the name, directory
// and append choice take effect when a file is opened, not when text is printed. The constant here
// is the block expected at the head of each appended section of a debug file.
const std::string kSeparator =
    "\n======================================================================\n";

// ZQL_free takes the address of a context pointer. It gets that of the by-value parameter, so the
// copy inside the unique_ptr is not touched.
struct ContextDeleter {
  void operator()(ZQ_context* zq) const { ZQL_free(&zq); }
};
using ContextPtr = std::unique_ptr<ZQ_context, ContextDeleter>;

// Reads in binary mode so that the bytes compare unchanged. A file that cannot be opened gives an
// empty string, the same as an empty file, so tests for absence use fs::exists instead.
std::string readFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Opening without the append flag empties an existing file first, so a test can reset a file to
// known contents with one call.
void writeFile(const fs::path& p, const std::string& text) {
  std::ofstream out(p, std::ios::binary);
  out << text;
}

struct Collected {
  std::vector<std::string> texts;
  void* seen_user = nullptr;
};
// Copies the text, so the record does not depend on how long the caller keeps its buffer. The
// return value 42 matches no text length used here, which lets a test see that zql_printf passes
// on the routine's own result.
int collect(const char* s, void* user) {
  auto* c = static_cast<Collected*>(user);
  c->texts.emplace_back(s);
  c->seen_user = user;
  return 42;
}

// A fresh directory per test under the build tree and a context whose
// output directory is that directory.
class OutputTest : public testing::Test {
 protected:
  void SetUp() override {
    const char* base = std::getenv("ZQ_TEST_TMP");
    fs::path root = base ? fs::path(base) : fs::path(ZQ_TEST_BINARY_DIR) / "tmp";
    const auto* info = testing::UnitTest::GetInstance()->current_test_info();
    dir_ = root / "output" / info->name();
    // Cleared before use, since a log left by an earlier run would spoil the append tests. There
    // is no TearDown, so the files stay on disk until the next run of the same test.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    zq_.reset(ZQL_new());
    // The slash at the end is the form that validateOutDir leaves in the field. It is added by
    // hand because the field is set directly.
    setString(&zq_->opt.outdir, dir_.string() + "/");
  }
  ZQ_context* zq() { return zq_.get(); }
  // Replaces an option string the context owns. The old value goes back through the library's own
  // free and the new one is a library copy, so the context can release it later. The field must
  // hold NULL or such a copy, not a literal.
  void setString(char** field, const std::string& value) {
    zql_free_char(field);
    *field = zql_strdup(zq(), value.c_str());
  }
  fs::path dir_;
  ContextPtr zq_;
};

TEST_F(OutputTest, OutlevZeroIsSilentEverywhere) {
  zq()->opt.outlev = 0;
  zq()->opt.outmode = 2;
  openPrintFile(zq());
  EXPECT_EQ(zq()->log_file, nullptr);
  EXPECT_FALSE(fs::exists(dir_ / "zoquel.log"));
  Collected out;
  CaptureStdout();
  EXPECT_EQ(zql_printf(zq(), "nothing %d\n", 1), 0);
  ZQL_set_puts_callback(zq(), collect);
  zq()->puts_user = &out;
  // Setting a routine does not lift the silence: outlev 0 wins over the routine as well as over
  // outmode, and the call returns 0 rather than the routine's 42.
  EXPECT_EQ(zql_printf(zq(), "nothing %d\n", 2), 0);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_TRUE(out.texts.empty());
}

TEST_F(OutputTest, ScreenModeWritesAndFlushesStdout) {
  zq()->opt.outmode = 0;
  CaptureStdout();
  EXPECT_EQ(zql_printf(zq(), "a=%d b=%s\n", 5, "x"), 0);
  EXPECT_EQ(GetCapturedStdout(), "a=5 b=x\n");
}

TEST_F(OutputTest, RoutineReceivesAllTextCutTo1024Characters) {
  Collected out;
  zq()->puts_user = &out;
  ZQL_set_puts_callback(zq(), collect);
  zq()->opt.outmode = 2;
  openPrintFile(zq());  // no log file while a routine is set
  EXPECT_EQ(zq()->log_file, nullptr);
  zq()->opt.outmode = 1;
  openPrintFile(zq());
  EXPECT_EQ(zq()->log_file, nullptr);
  // The two sides of the limit: 1024 characters arrive whole, while of 3000 only the first 1024
  // arrive and the rest is not sent in a second call.
  const std::string exact(1024, 'e');
  const std::string longer(3000, 'l');
  CaptureStdout();
  EXPECT_EQ(zql_printf(zq(), "%s", exact.c_str()), 42);
  EXPECT_EQ(zql_printf(zq(), "%s", longer.c_str()), 42);
  EXPECT_EQ(zql_printf(zq(), "short %d\n", 9), 42);
  EXPECT_EQ(GetCapturedStdout(), "");
  ASSERT_EQ(out.texts.size(), 3u);
  EXPECT_EQ(out.texts[0], exact);
  EXPECT_EQ(out.texts[1], longer.substr(0, 1024));
  EXPECT_EQ(out.texts[2], "short 9\n");
  EXPECT_EQ(out.seen_user, &out);
  EXPECT_FALSE(fs::exists(dir_ / "zoquel.log"));
}

TEST_F(OutputTest, BothModeWritesFileThenScreen) {
  zq()->opt.outmode = 2;
  openPrintFile(zq());
  ASSERT_NE(zq()->log_file, nullptr);
  CaptureStdout();
  EXPECT_EQ(zql_printf(zq(), "line %d\n", 1), 7);
  const std::string long_text(5000, 'z');  // the file path has no length limit
  zql_printf(zq(), "%s\n", long_text.c_str());
  EXPECT_EQ(GetCapturedStdout(), "line 1\n" + long_text + "\n");
  // Flushed at every call: readable before the file is closed.
  EXPECT_EQ(readFile(dir_ / "zoquel.log"), "line 1\n" + long_text + "\n");
}

TEST_F(OutputTest, FileModeWritesOnlyTheLogAndDropsWithoutOne) {
  // File mode does not fall back to the screen while no log is open: the first text shows up
  // neither on stdout nor in the log opened after it.
  zq()->opt.outmode = 1;
  CaptureStdout();
  zql_printf(zq(), "dropped\n");  // no log file open yet
  setString(&zq()->opt.outname, "run.log");
  openPrintFile(zq());
  ASSERT_NE(zq()->log_file, nullptr);
  zql_printf(zq(), "kept\n");
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(readFile(dir_ / "run.log"), "kept\n");
  // outname and outdir are read only when the file is opened.
  setString(&zq()->opt.outname, "other.log");
  // While a log is open, a second open keeps it. The new name would count only after
  // closePrintFile has set log_file back to null.
  openPrintFile(zq());
  zql_printf(zq(), "still here\n");
  EXPECT_EQ(readFile(dir_ / "run.log"), "kept\nstill here\n");
  EXPECT_FALSE(fs::exists(dir_ / "other.log"));
  closePrintFile(zq());
  EXPECT_EQ(zq()->log_file, nullptr);
  closePrintFile(zq());  // closing twice is harmless
}

TEST_F(OutputTest, LogFileAppendsOrTruncates) {
  writeFile(dir_ / "zoquel.log", "old\n");
  zq()->opt.outmode = 1;
  zq()->opt.outappend = 1;
  openPrintFile(zq());
  zql_printf(zq(), "new\n");
  closePrintFile(zq());
  EXPECT_EQ(readFile(dir_ / "zoquel.log"), "old\nnew\n");
  // The file was closed above, so this open takes the new setting and empties it; both earlier
  // lines are gone.
  zq()->opt.outappend = 0;
  openPrintFile(zq());
  zql_printf(zq(), "only\n");
  closePrintFile(zq());
  EXPECT_EQ(readFile(dir_ / "zoquel.log"), "only\n");
}

TEST_F(OutputTest, UnopenableLogFileFallsBackToScreen) {
  struct Case {
    const char* outname;  // nullptr: default name
    const char* shown;
  };
  for (const Case& c : {Case{nullptr, "zoquel.log"}, Case{"mine.log", "mine.log"}}) {
    SCOPED_TRACE(c.shown);
    const std::string missing = (dir_ / "missing").string() + "/";
    setString(&zq()->opt.outdir, missing);
    zql_free_char(&zq()->opt.outname);
    if (c.outname) setString(&zq()->opt.outname, c.outname);
    // Set again in each round, because the failed open of the round before changed outmode to 0.
    zq()->opt.outmode = 1;
    CaptureStderr();
    openPrintFile(zq());
    // The first line gives the full path that was tried, the warning only the bare name. Both go
    // to stderr, as the log they would belong to does not exist.
    EXPECT_EQ(GetCapturedStderr(), "Error opening " + missing + c.shown + ".\n" +
                                       "WARNING: Could not open file " + c.shown + ".\n" +
                                       "         Output will be sent to the screen (outmode=0).\n");
    EXPECT_EQ(zq()->log_file, nullptr);
    EXPECT_EQ(zq()->opt.outmode, 0);
    CaptureStdout();
    zql_printf(zq(), "to the screen\n");
    EXPECT_EQ(GetCapturedStdout(), "to the screen\n");
  }
}

TEST_F(OutputTest, DebugFileGetsSeparatorOnlyWhenAppending) {
  zq()->opt.outmode = 1;
  zq()->opt.outappend = 1;
  setString(&zq()->opt.outname, "zdbg_trace.log");
  // The separator is written at each opening, even when the file is new, so the text starts with
  // one and has a second between the two runs.
  for (const char* text : {"one\n", "two\n"}) {
    openPrintFile(zq());
    zql_printf(zq(), "%s", text);
    closePrintFile(zq());
  }
  EXPECT_EQ(readFile(dir_ / "zdbg_trace.log"), kSeparator + "one\n" + kSeparator + "two\n");
  zq()->opt.outappend = 0;
  openPrintFile(zq());
  zql_printf(zq(), "three\n");
  closePrintFile(zq());
  EXPECT_EQ(readFile(dir_ / "zdbg_trace.log"), "three\n");
  // The default name never gets one.
  zql_free_char(&zq()->opt.outname);
  zq()->opt.outappend = 1;
  openPrintFile(zq());
  zql_printf(zq(), "plain\n");
  closePrintFile(zq());
  EXPECT_EQ(readFile(dir_ / "zoquel.log"), "plain\n");
}

TEST_F(OutputTest, ValidateOutDirNormalises) {
  fs::create_directories(dir_ / "sub");
  writeFile(dir_ / "plain_file", "x");
  struct Case {
    std::string value;
    std::string warning;
  };
  const std::string sub = (dir_ / "sub").string();
  const std::string missing = (dir_ / "nope").string();
  const std::string file = (dir_ / "plain_file").string();
  const std::string tail = "         Output files will be in the current directory.\n";
  // The order counts: the loop takes the first two entries as kept values and expects NULL for the
  // rest. NULL stands for the current directory, which is why "." and "./" are cleared without a
  // warning.
  const Case cases[] = {
      {sub, ""},  // kept, with "/" added
      {sub + "/", ""},  // kept as it is
      {".", ""},
      {"./", ""},
      {missing,
       "WARNING: Could not find outdir '" + missing + "'.\n         Unix error = ENOENT (no such entry).\n" + tail},
      {file,
       "WARNING: Could not find outdir '" + file + "'.\n         Unix error = ENOTDIR (not a directory).\n" + tail},
  };
  const std::string with_slash = sub + "/";
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    SCOPED_TRACE(c.value);
    setString(&zq()->opt.outdir, c.value);
    CaptureStdout();
    validateOutDir(zq());
    EXPECT_EQ(GetCapturedStdout(), c.warning);
    if (i < 2) {
      ASSERT_NE(zq()->opt.outdir, nullptr);
      EXPECT_EQ(std::string(zq()->opt.outdir), with_slash);
    } else {
      EXPECT_EQ(zq()->opt.outdir, nullptr);
    }
  }
  zql_free_char(&zq()->opt.outdir);
  validateOutDir(zq());  // NULL stays NULL
  EXPECT_EQ(zq()->opt.outdir, nullptr);
}

TEST_F(OutputTest, OpenOutputFileAppendRules) {
  struct Case {
    const char* name;
    int use_outappend, append, outappend;
    bool appends;
  };
  // With use_outappend 1 the option outappend decides and append is passed as -1. With 0 the
  // append argument decides: the two mspoints.log rows set outappend to the opposite value to show
  // that it is ignored.
  const Case cases[] = {
      {"summary.log", 1, -1, 1, true},   {"summary.log", 1, -1, 0, false},
      {"mspoints.log", 0, 0, 1, false},  {"mspoints.log", 0, 1, 0, true},
      {"zdbg_mip.log", 1, -1, 1, true},  {"zdbg_mip.log", 1, -1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.use_outappend) + std::to_string(c.append) +
                 std::to_string(c.outappend));
    // Written anew in each round, since the names repeat and the round before changed the file.
    writeFile(dir_ / c.name, "old\n");
    zq()->opt.outappend = c.outappend;
    FILE* f = openOutputFile(zq(), c.name, c.use_outappend, c.append);
    ASSERT_NE(f, nullptr);
    std::fputs("new\n", f);
    std::fclose(f);
    // Only names that begin with "zdbg_" get the separator, and only when appending: zdbg_mip.log
    // with outappend 1 holds "old", the separator, then "new", and with outappend 0 just "new".
    const bool debug_file = std::string(c.name).rfind("zdbg_", 0) == 0;
    const std::string expected =
        c.appends ? "old\n" + (debug_file ? kSeparator : std::string()) + "new\n" : std::string("new\n");
    EXPECT_EQ(readFile(dir_ / c.name), expected);
  }
  // Without outdir the name is used as given.
  zql_free_char(&zq()->opt.outdir);
  const std::string direct = (dir_ / "direct.txt").string();
  FILE* f = openOutputFile(zq(), direct.c_str(), 1, -1);
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_TRUE(fs::exists(direct));
  // Failure: the message on standard error and NULL.
  const std::string missing = (dir_ / "nope").string() + "/";
  setString(&zq()->opt.outdir, missing);
  CaptureStderr();
  EXPECT_EQ(openOutputFile(zq(), "x.log", 1, -1), nullptr);
  EXPECT_EQ(GetCapturedStderr(), "Error opening " + missing + "x.log.\n");
}

TEST_F(OutputTest, ReleaseClosesTheLogFile) {
  zq()->opt.outmode = 1;
  openPrintFile(zq());
  ASSERT_NE(zq()->log_file, nullptr);
  zql_printf(zq(), "before release\n");
  // Ownership is taken from the fixture first, otherwise its deleter would free the context a
  // second time.
  ZQ_context* raw = zq_.release();
  EXPECT_EQ(ZQL_free(&raw), 0);
  EXPECT_EQ(readFile(dir_ / "zoquel.log"), "before release\n");
}

}  // namespace
