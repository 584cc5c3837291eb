// Options files: the reader, the writer, and what a saved file gives back.
#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "option_test_util.h"
#include "options/option_table.h"
#include "options/param_file.h"
#include "options/param_parser.h"
#include "zoquel.h"

namespace {

// Joins without adding a separator, because TempDir() already ends in one. A slash inside name
// must lead to an existing directory, which the failure tests use to get a path that cannot be
// opened.
std::string tempPath(const std::string& name) { return ::testing::TempDir() + name; }

// Binary mode keeps "\r\n" and zero bytes exactly as the test wrote them. The unnamed stream is
// destroyed at the end of its statement, so the text is on disk before the path is returned, and a
// reused name starts from an emptied file.
std::string writeFile(const std::string& name, const std::string& text) {
  const std::string path = tempPath(name);
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// A file that cannot be opened gives an empty string, so a failed save shows up as a text mismatch
// in the caller.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

using ParamFile = OptionsTest;

// The refused line sits between two good ones. Finding feastol changed proves that reading goes on
// past a refusal and that only the return code remembers it.
TEST_F(ParamFile, RefusedLineIsReportedAndTheOthersApply) {
  const std::string path = writeFile("refused.opt", "maxit 100\nunknownopt 3\nfeastol 1e-7\n");
  int rc = 0;
  const std::string out = stdoutOf([&] { rc = ZQ_load_param_file(zq, path.c_str()); });
  EXPECT_EQ(rc, ZQ_RC_BAD_PARAM_INPUT);
  EXPECT_EQ(out,
            "ZQ_load_param_file found unknown token 'unknownopt', line 2\n"
            "ERROR: Zoquel option 'unknownopt', was not set correctly.\n"
            "       This option will be ignored if the optimization continues.\n");
  EXPECT_EQ(zq->opt.maxit, 100);
  EXPECT_EQ(zq->opt.feastol, 1e-7);
}

TEST_F(ParamFile, MissingFileAndRefusedCalls) {
  const std::string path = tempPath("no_such_dir/none.opt");
  EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(ZQ_load_param_file(zq, path.c_str()), ZQ_RC_OPEN_FILE_ERR); }),
            "ERROR: Zoquel could not open file '" + path + "' for input.\n");
  EXPECT_EQ(ZQ_load_param_file(zq, nullptr), ZQ_RC_NULL_POINTER);
  // The path is the same one that could not be opened above. Getting the illegal-call code instead
  // of the open error shows that the solving check comes before the file is touched.
  zq->solving = 1;
  EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(ZQ_load_param_file(zq, path.c_str()), ZQ_RC_ILLEGAL_CALL); }),
            "ERROR: Cannot call ZQL_load_param_file while solving.\n");
}

// Words, comments and line pieces as the reader splits them.
TEST_F(ParamFile, LinesAndWords) {
  // A null text stands for the long line, which is built at run time. A maxit of 0 is what a new
  // context holds, so it also means that the line was refused or left the option alone.
  struct Case {
    const char* text;
    int rc;
    int maxit;
    const char* message;  // piece of the output; "" for none
  };
  // Six characters of "maxit " and 1100 digits make 1106. The first piece still sets maxit, and
  // since the number is far beyond int, the expected value is the largest int, 2147483647.
  const std::string longLine = "maxit " + std::string(1100, '7') + "\n";
  const std::vector<Case> cases = {
      {"", 0, 0, ""},
      {"# only a comment\n\n   \t\n", 0, 0, ""},
      {"maxit 100 #x\n", 0, 100, ""},
      {"maxit 100#x\n", 0, 100, ""},
      {"#maxit 5\n", 0, 0, ""},
      {"maxit 42\r\nfeastol 1e-3\r\n", 0, 42, ""},
      {"maxit 1 2\n", ZQ_RC_BAD_PARAM_INPUT, 0, "ZQL_load_param_file found extra tokens for 'maxit', line 1\n"},
      {"maxit\n", ZQ_RC_BAD_PARAM_INPUT, 0, "ZQL_load_param_file missing argument for 'maxit', line 1\n"},
      {"hessopt nonsense\n", ZQ_RC_BAD_PARAM_INPUT, 0, "detects syntax error for 'hessopt', line 1\n"},
      // A line of 1106 characters is read as two pieces; the next line is line 3.
      {nullptr, ZQ_RC_BAD_PARAM_INPUT, 2147483647, "found unknown token 'bogus', line 3\n"},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    const Case& c = cases[k];
    SCOPED_TRACE(k);
    // A new context for each case, so that a maxit set by one row cannot make the next row pass.
    ZQ_context* h = ZQL_new();
    const std::string text = c.text ? c.text : longLine + "bogus 1\n";
    const std::string path = writeFile("lines.opt", text);
    int rc = 0;
    const std::string out = stdoutOf([&] { rc = ZQ_load_param_file(h, path.c_str()); });
    EXPECT_EQ(rc, c.rc);
    EXPECT_EQ(h->opt.maxit, c.maxit);
    // Rows without a message must print nothing at all, while the others only need their piece
    // somewhere in the output.
    if (*c.message)
      EXPECT_NE(out.find(c.message), std::string::npos) << out;
    else
      EXPECT_EQ(out, "");
    ZQL_free(&h);
  }
}

// With outname as the first word, j is the eleventh. From there on the double space, the tab and
// even the line end come back unchanged as part of the value.
TEST_F(ParamFile, EleventhWordKeepsTheRestOfTheLine) {
  const std::string path = writeFile("words.opt", "outname a b c d e f g h i j  k\tl m\n");
  ASSERT_EQ(ZQ_load_param_file(zq, path.c_str()), 0);
  EXPECT_STREQ(zq->opt.outname, "a b c d e f g h i j  k\tl m\n");

  // The leading blanks give no empty word and the comment is not counted, hence 2. Comparing
  // words[1] as a C string also requires the word to end before the text that followed it.
  char line[] = "  one two # three";
  char* words[kOptionLineWords];
  ASSERT_EQ(zqSplitOptionLine(line, words), 2);
  EXPECT_STREQ(words[1], "two");
}

TEST_F(ParamFile, TunerFileIsReadWhenTheFileTurnsTheTunerOn) {
  const std::string tuner = writeFile("from_opts.tun", "hessopt\n");
  for (const bool on : {false, true}) {
    ZQ_context* h = ZQL_new();
    // The file name comes before the line that turns the tuner on, so the decision to read cannot
    // be taken when the name is met. The last part of this test uses the opposite order.
    const std::string opts = "tuner_optionsfile " + tuner + (on ? "\ntuner on\n" : "\n");
    const std::string path = writeFile("with_tuner.opt", opts);
    EXPECT_EQ(ZQ_load_param_file(h, path.c_str()), 0);
    EXPECT_STREQ(h->opt.tuner_optionsfile, tuner.c_str());
    // With the tuner off, the name is stored but the file is not read.
    EXPECT_EQ(h->tuner_file_read, on ? 1 : 0);
    ZQL_free(&h);
  }
  // A tuner file that cannot be opened makes the options file's result -521.
  const std::string path = writeFile("bad_tuner.opt", "tuner on\ntuner_optionsfile " + tempPath("none/x.tun") + "\n");
  EXPECT_EQ(ZQ_load_param_file(zq, path.c_str()), ZQ_RC_BAD_PARAM_INPUT);
  // The failure changes only the result; the line that turned the tuner on keeps its effect.
  EXPECT_EQ(zq->opt.tuner, 1);
}

// ---- writer ------------------------------------------------------------------------

bool written(const ZqParseRow& r) {
  // Rows for these options are read but not expected in a saved file. The list holds option names,
  // so it is compared with the name of the row's option and not with the row's own name.
  static const char* const notWritten[] = {
      "debugoptionsname",  "linsolver_inexact", "mip_cut_strategy", "mip_maxsepcons", "mip_skipfactor",
      "out_jsoninfo",      "out_jsonname",      "presolve_dbg",     "presolveop_substitution_tol",
      "presolveop_substitution_zero_tol", "presolveop_varbnd_abs_max_val", "presolveop_varbnd_drop_redundant",
      "presolveop_varbnd_rel_min_change", "simplex_maxit"};
  if (!(r.flags & kRowMain)) return false;
  for (const char* n : notWritten)
    if (zqOptNameEqual(n, zqParseRowOption(r).name)) return false;
  return true;
}

// Every value an integer row accepts: its words, and numbers up to its
// maximum (no lower limit).
std::vector<int> acceptedValues(const ZqParseRow& r) {
  // -7 stands for the missing lower limit, and a maximum of 0 or less counts as no maximum, so
  // 123456 is tried instead. A row with maximum 2 and words for 0, 1 and 2 ends up with -7, 0, 1,
  // 2.
  std::vector<int> v = {-7, 0, 1};
  v.push_back(r.max > 0 ? r.max : 123456);
  for (int k = -1; k <= 20; ++k) {
    std::size_t len = 0;
    if (zqParseWordFor(r, k, &len)) v.push_back(k);
  }
  // std::unique only drops neighbours that are equal, so the sort has to come first.
  std::sort(v.begin(), v.end());
  v.erase(std::unique(v.begin(), v.end()), v.end());
  return v;
}

// Each round fills context a, saves it, reads the file into the new context b and compares the two
// row by row. Rows that are not written must show the default in b, whatever a held.
TEST_F(ParamFile, SavedFileGivesBackEveryWrittenValue) {
  std::size_t count = 0;
  const ZqParseRow* rows = zqParseRows(&count);
  // These are compared for exact equality later, so the written text needs enough digits to parse
  // back to the same double, also at the ends of the range.
  const std::vector<double> doubles = {1.23456789e-7, DBL_MAX, -0.5, 0.1, 1e-300, 3.0};
  const std::string dir = ::testing::TempDir();
  const std::vector<std::string> texts = {dir, "a b/c.txt", "lib-1.so"};
  // The number of rounds grows to the longest list of accepted values. Shorter lists wrap around
  // with the modulo, so each accepted integer value is used at least once.
  std::size_t rounds = doubles.size();
  for (std::size_t i = 0; i < count; ++i)
    if (rows[i].type == kOptInt && written(rows[i])) rounds = std::max(rounds, acceptedValues(rows[i]).size());

  const std::string path = tempPath("roundtrip.opt");
  for (std::size_t k = 0; k < rounds; ++k) {
    SCOPED_TRACE(k);
    ZQ_context* a = ZQL_new();
    ZQ_context* b = ZQL_new();
    a->opt.outlev = 0;
    for (std::size_t i = 0; i < count; ++i) {
      const ZqOptDesc& d = zqParseRowOption(rows[i]);
      if (!(rows[i].flags & kRowMain)) continue;
      if (d.type == kOptInt) {
        const std::vector<int> v = acceptedValues(rows[i]);
        *zqOptIntSlot(a->opt, d) = v[k % v.size()];
      } else if (d.type == kOptDouble) {
        *zqOptDoubleSlot(a->opt, d) = doubles[k % doubles.size()];
      } else if (d.id != ZQ_PARAM_TUNER_OPTIONSFILE) {  // setting it reads the file
        // The output directory gets a directory that exists. Other strings alternate between
        // texts[1], which contains a space, and texts[2]; round 0 uses "a b/c.txt".
        const std::string& t = d.id == ZQ_PARAM_OUTDIR ? dir : texts[1 + k % 2];
        ASSERT_EQ(ZQL_set_char_param(a, d.id, t.c_str()), 0);
      }
    }
    // Options without a row, and the unnamed option, never reach the file.
    a->opt.linsolver_inexacttol = 0.5;
    a->opt.unnamed_999 = 3;
    a->opt.outmode = 0;  // keep the reading context off the log file
    // Set again because the loop writes integer options straight into their slots and may have
    // replaced the 0 from above.
    a->opt.outlev = 0;
    ASSERT_EQ(ZQ_save_param_file(a, path.c_str()), 0);
    b->opt.outlev = 0;
    ASSERT_EQ(ZQ_load_param_file(b, path.c_str()), 0) << readFile(path);
    for (std::size_t i = 0; i < count; ++i) {
      const ZqParseRow& r = rows[i];
      if (!(r.flags & kRowMain)) continue;
      const ZqOptDesc& d = zqParseRowOption(r);
      SCOPED_TRACE(r.name);
      if (d.type == kOptInt) {
        // For a row that is not written, a usually holds something other than the default, so a
        // writer that let it through would be noticed here.
        const int expect = written(r) ? *zqOptIntSlot(a->opt, d) : int(d.def);
        EXPECT_EQ(*zqOptIntSlot(b->opt, d), expect);
      } else if (d.type == kOptDouble) {
        const double expect = written(r) ? *zqOptDoubleSlot(a->opt, d) : d.def;
        EXPECT_EQ(*zqOptDoubleSlot(b->opt, d), expect);
      } else {
        const char* got = *zqOptStringSlot(b->opt, d);
        // The tuner file name was skipped when a was filled, so null is expected although the
        // option has a main row.
        if (written(r) && d.id != ZQ_PARAM_TUNER_OPTIONSFILE) {
          ASSERT_NE(got, nullptr);
          EXPECT_STREQ(got, *zqOptStringSlot(a->opt, d));
        } else {
          EXPECT_EQ(got, nullptr);
        }
      }
    }
    EXPECT_EQ(b->opt.linsolver_inexacttol, 1e-3);
    EXPECT_EQ(b->opt.unnamed_999, 0);
    ZQL_free(&a);
    ZQL_free(&b);
  }
}

TEST_F(ParamFile, WrittenForm) {
  const std::string path = tempPath("form.opt");
  zq->opt.presolve = 2;
  zq->opt.bar_penaltycons = 1;
  zq->opt.feastol = 1e-6;
  zq->opt.derivcheck = 2;
  ASSERT_EQ(ZQ_save_param_file(zq, path.c_str()), 0);
  const std::string text = readFile(path);
  EXPECT_EQ(text.rfind("\n# Zoquel Developers Zoquel 14.0.0 Options file\n", 0), 0u) << text.substr(0, 80);
  // Finds a line that starts with the name and a blank, so "presolve" does not match
  // "presolveop_tighten" and a commented "#outdir" does not count. The padding is cut off:
  // "feastol" followed by blanks and 1e-06 gives "1e-06". An option without a line gives an empty
  // string.
  auto lineOf = [&](const std::string& name) {
    const std::size_t at = text.find("\n" + name + " ");
    if (at == std::string::npos) return std::string();
    const std::size_t end = text.find('\n', at + 1);
    std::string line = text.substr(at + 1, end - at - 1);
    line.erase(0, name.size());
    line.erase(0, line.find_first_not_of(' '));
    return line;
  };
  EXPECT_EQ(lineOf("presolve"), "expanded");
  EXPECT_EQ(lineOf("bar_penaltycons"), "1");
  EXPECT_EQ(lineOf("feastol"), "1e-06");
  EXPECT_EQ(lineOf("derivcheck"), "2");
  EXPECT_EQ(lineOf("hessopt"), "auto");
  EXPECT_EQ(lineOf("fstopval"), "1.7976931348623157e+308");
  EXPECT_EQ(lineOf("blasoptionlib"), "");
  // An unset outdir is written as a comment, so reading the file back leaves it unset.
  EXPECT_NE(text.find("\n#outdir       .\n"), std::string::npos);
  // algorithm first; presolveop_tighten before presolveop_substitution.
  EXPECT_LT(text.find("\nalgorithm "), text.find("\nact_lpalg "));
  EXPECT_LT(text.find("\npresolveop_tighten "), text.find("\npresolveop_substitution "));
  EXPECT_LT(text.find("\npresolveop_redundant "), text.find("\npresolveop_tighten "));

  ASSERT_EQ(ZQ_set_char_param(zq, ZQ_PARAM_BLASOPTIONLIB, "/x/libblas.so"), 0);
  ASSERT_EQ(ZQ_save_param_file(zq, path.c_str()), 0);
  const std::string withLib = readFile(path);
  const std::size_t blas = withLib.find("\nblasoption ");
  // The searched text begins with the line end of the blasoption line. Equal positions therefore
  // mean that the block follows that line directly.
  EXPECT_EQ(withLib.find("\n\n# Location of the dynamic BLAS/LAPACK library.\nblasoptionlib  /x/libblas.so\n"),
            withLib.find('\n', blas + 1));
}

TEST_F(ParamFile, SaveFailures) {
  // On Linux /dev/full opens normally and then refuses the data, so this reaches the failure while
  // writing. The second path fails at the open; both give the same code but different warnings.
  EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(ZQ_save_param_file(zq, "/dev/full"), ZQ_RC_OPEN_FILE_ERR); }),
            "WARNING: Zoquel could not write file '/dev/full'.\n");
  const std::string bad = tempPath("no_such_dir/out.opt");
  EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(ZQ_save_param_file(zq, bad.c_str()), ZQ_RC_OPEN_FILE_ERR); }),
            "WARNING: Zoquel could not open file '" + bad + "' for output.\n");
}

// Hostile input never crashes or overruns: binary bytes, zero bytes, long
// runs without a line end, lines of many words.
TEST_F(ParamFile, MalformedFilesGiveCodes) {
  std::string binary;
  // 131 is odd, so each run of 256 steps passes through all byte values once, including zero and
  // the line end. The pattern starts 7, 138, 13 and is the same in every run.
  for (int k = 0; k < 4096; ++k) binary.push_back(char((k * 131 + 7) % 256));
  std::string manyWords = "outname";
  for (int k = 0; k < 600; ++k) manyWords += " w";
  // The second input needs its explicit length of 24, as a string built from the bare literal
  // would stop at the first zero byte, after "maxit 5". The repeated word line ends the file
  // without a line end.
  const std::vector<std::string> inputs = {
      binary,
      std::string("maxit 5\0junk\nfeastol\0 1\n", 24),
      std::string(5000, 'x'),
      manyWords + "\n" + manyWords,
      "outdir\n" + std::string(3000, ' ') + "#\n",
      "maxit 0x\nmaxit -\nfeastol nan\nfeastol -inf\nmaxit 99999999999999999999999\n",
  };
  for (std::size_t k = 0; k < inputs.size(); ++k) {
    ZQ_context* h = ZQL_new();
    h->opt.outlev = 0;
    const std::string path = writeFile("hostile.opt", inputs[k]);
    const int rc = ZQ_load_param_file(h, path.c_str());
    // Which of the two codes comes back is left open; the point is that nothing else does and that
    // the call returns.
    EXPECT_TRUE(rc == 0 || rc == ZQ_RC_BAD_PARAM_INPUT) << k << " " << rc;
    ZQL_free(&h);
  }
}

}  // namespace
