// Option queries: names, identifiers, types, value words, documentation and
// the release text.
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <string>

#include "options/option_table.h"
#include "option_test_util.h"

namespace {

using Queries = OptionsTest;

// A refused query leaves the buffer alone, so the result is then "untouched"; pass rc to tell that
// from a real name.
std::string nameOf(ZQ_context_ptr zq, int id, int* rc = nullptr) {
  char buf[128] = "untouched";
  const int r = ZQL_get_param_name(zq, id, buf, sizeof buf);
  if (rc) *rc = r;
  return buf;
}

// For words that must exist: a nonzero return is reported as a failure with the identifier and
// index.
std::string valueWord(ZQ_context_ptr zq, int id, int k) {
  char buf[128] = "untouched";
  EXPECT_EQ(ZQL_get_param_value_doc(zq, id, k, buf, sizeof buf), 0) << id << " index " << k;
  return buf;
}

// "outlev" has six characters and needs seven bytes. A size of 6 is refused as a whole, with no
// shortened name left in the buffer.
TEST_F(Queries, NameNeedsRoomForTheTerminatingZero) {
  char buf[8];
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(ZQL_get_param_name(zq, 1015, buf, 6), ZQ_RC_BAD_PARAM_INPUT);
  EXPECT_EQ(std::string(buf, sizeof buf), std::string(8, 'x'));
  EXPECT_EQ(ZQL_get_param_name(zq, 1015, buf, 7), 0);
  EXPECT_STREQ(buf, "outlev");
}

// The lookup ignores case and accepts several spellings of one option, such as presolve_dbg and
// Presolve_Debug for 1053. Some of these identifiers, 1053 and 1148 among them, are found by name
// although the queries by identifier refuse them.
TEST_F(Queries, IdentifierOfName) {
  const struct {
    const char* name;
    int id;
  } cases[] = {
      {"OutLev", 1015},           {"blasoption", 1042},      {"bar_initshifttol", 1132},
      {"ALG", 1003},              {"barrule", 1004},         {"feasible", 1006},
      {"lpsolver", 1012},         {"maxcgit", 1013},         {"feasmodetol", 1021},
      {"mu", 1025},               {"pivot", 1029},           {"multistart", 1033},
      {"maxcrossit", 1039},       {"presolve_dbg", 1053},    {"Presolve_Debug", 1053},
      {"linsolver_inexact", 1083}, {"linsolver_inexacttol", 1084},
      {"mip_heuristic_maxtimecpu", 2024}, {"mip_heuristic_maxtimereal", 2025},
      {"par_numthreads", 3001},   {"par_conicnumthreads", 3006},
      {"presolveop_substitution_zero_tol", 1148}, {"presolveop_varbnd_drop_redundant", 1152},
      {"mip_cut_strategy", 4007}, {"presolveop_bigm", 4012}, {"debugoptionsname", 4011},
  };
  for (const auto& c : cases) {
    // -7 is no option's identifier, so an output that was not written shows up.
    int id = -7;
    const std::string out = stdoutOf([&] { EXPECT_EQ(ZQL_get_param_id(zq, c.name, &id), 0) << c.name; });
    EXPECT_EQ(id, c.id) << c.name;
    EXPECT_EQ(out, "") << c.name;
  }
}

// The match is on the whole name, without trimming or prefixes: "outlev " and "outlevel" both
// fail. Even feastol_abs, the spelling printOptions uses, is refused here.
TEST_F(Queries, UnknownNamesAreRefusedSilently) {
  // Hidden options known only to the option-line parser, second spellings
  // used by the options file, and plain unknown names.
  for (const char* name : {"simplex_maxit", "mip_skipfactor", "mip_maxsepcons", "feastol_abs", "maxtime_cpu",
                           "bar_initshiftol", "outlevel", "", "outlev "}) {
    int id = -7;
    const std::string out =
        stdoutOf([&] { EXPECT_EQ(ZQL_get_param_id(zq, name, &id), ZQ_RC_BAD_PARAM_INPUT) << name; });
    EXPECT_EQ(id, -7) << name;
    EXPECT_EQ(out, "") << name;
  }
}

// Two groups share the warning format. The deprecated mip names still resolve, to the identifier
// of their replacement. The retired names return -521 and leave id at -7, although the warning
// names a replacement. The warning shows the option in lower case whatever the caller typed.
TEST_F(Queries, DeprecatedAndRetiredNamesWarn) {
  const struct {
    const char* name;
    int rc, id;
    const char* warning;
  } cases[] = {
      {"mip_heuristic", 0, 2022, "WARNING:  Option 'mip_heuristic' deprecated, please use 'mip_heuristic_strategy'.\n"},
      {"MIP_integral_gap_abs", 0, 2004,
       "WARNING:  Option 'mip_integral_gap_abs' deprecated, please use 'mip_opt_gap_abs'.\n"},
      {"mip_integral_gap_rel", 0, 2005,
       "WARNING:  Option 'mip_integral_gap_rel' deprecated, please use 'mip_opt_gap_rel'.\n"},
      {"direct", -521, -7, "WARNING:  Option 'direct' deprecated, please use 'algorithm'.\n"},
      {"iprint", -521, -7, "WARNING:  Option 'iprint' deprecated, please use 'outlev'.\n"},
      {"nout", -521, -7, "WARNING:  Option 'nout' deprecated, please use 'outmode'.\n"},
      {"shiftinit", -521, -7, "WARNING:  Option 'shiftinit' deprecated, please use 'honorbnds'.\n"},
      {"initpt", -521, -7, "WARNING:  Option 'initpt' deprecated, please use 'bar_initpt'.\n"},
  };
  for (const auto& c : cases) {
    int id = -7;
    const std::string out = stdoutOf([&] { EXPECT_EQ(ZQL_get_param_id(zq, c.name, &id), c.rc) << c.name; });
    EXPECT_EQ(id, c.id) << c.name;
    EXPECT_EQ(out, c.warning);
  }
  // Messages follow outlev: silent at 0.
  ASSERT_EQ(ZQL_set_int_param(zq, 1015, 0), 0);
  int id = 0;
  // Only the text is suppressed; the name still resolves to 2022.
  EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(ZQL_get_param_id(zq, "mip_heuristic", &id), 0); }), "");
  EXPECT_EQ(id, 2022);
}

// Identifiers that the queries do not know, although some of them can be
// set by identifier.
TEST_F(Queries, IdentifiersWithoutAMapEntryAreUnknown) {
  for (int id : {999, 1005, 1018, 1053, 1083, 1084, 1148, 1150, 1151, 1152, 2024, 2025, 3007, 3011, 3100, 4001,
                 4002, 4004, 4005, 4010, 4013, 0, -1, 5000}) {
    // One buffer and one integer serve the five queries, so the checks after them show that none
    // of the refusals wrote to its output.
    char buf[64] = "untouched";
    int n = -7;
    EXPECT_EQ(ZQL_get_param_name(zq, id, buf, sizeof buf), -521) << id;
    EXPECT_EQ(ZQL_get_param_doc(zq, id, buf, sizeof buf), -521) << id;
    EXPECT_EQ(ZQL_get_param_value_doc(zq, id, 0, buf, sizeof buf), -521) << id;
    EXPECT_EQ(ZQL_get_param_type(zq, id, &n), -521) << id;
    EXPECT_EQ(ZQL_get_num_param_values(zq, id, &n), -521) << id;
    EXPECT_STREQ(buf, "untouched");
    EXPECT_EQ(n, -7);
  }
  double v = 0;
  // 1148 was refused by the queries above, yet its value can be read by identifier.
  EXPECT_EQ(ZQL_get_double_param(zq, 1148, &v), 0);
  EXPECT_EQ(v, 1e-11);
}

TEST_F(Queries, NameAndIdentifierAreInverse) {
  int known = 0;
  // The range is scanned blindly and unknown identifiers are skipped, so a new option is picked up
  // without a change here, but the expected total below must then be raised.
  for (int id = 1; id <= 4100; ++id) {
    int rc;
    const std::string name = nameOf(zq, id, &rc);
    if (rc != 0) continue;
    ++known;
    int back = 0;
    EXPECT_EQ(ZQL_get_param_id(zq, name.c_str(), &back), 0) << name;
    EXPECT_EQ(back, id) << name;
  }
  // The rows of the five option lists, less the hidden options, the four
  // unmapped presolve rows and the two retired rows; plus the six aliases.
  EXPECT_EQ(known, 207);
}

// The count is the number of word indexes, not of valid values. Option 1007 reports 6 because
// index 0 holds a sentence saying that 0 is invalid, and 1120 reports 7 although its index 1 is an
// empty word. In these rows the options of type 1 and 2 have no words.
TEST_F(Queries, TypesAndValueWords) {
  const struct {
    int id, type, count;
  } cases[] = {
      {4012, 0, 2}, {1014, 0, 0}, {1003, 0, 6}, {1008, 0, 8}, {1119, 0, 2}, {1007, 0, 6}, {1088, 0, 3},
      {1012, 0, 4}, {2033, 0, 3}, {2002, 0, 4}, {1050, 0, 5}, {1061, 0, 5}, {1120, 0, 7}, {1129, 0, 4},
      {1122, 0, 4}, {2017, 0, 6}, {2022, 0, 6}, {2019, 0, 6}, {2043, 0, 3}, {1068, 0, 2}, {1074, 0, 3},
      {3002, 0, 2}, {3001, 0, 0}, {1022, 1, 0}, {1086, 1, 0}, {1047, 2, 0}, {4009, 2, 0}, {1071, 2, 0},
  };
  for (const auto& c : cases) {
    int type = -7, count = -7;
    EXPECT_EQ(ZQL_get_param_type(zq, c.id, &type), 0) << c.id;
    EXPECT_EQ(type, c.type) << c.id;
    EXPECT_EQ(ZQL_get_num_param_values(zq, c.id, &count), 0) << c.id;
    EXPECT_EQ(count, c.count) << c.id;
  }
  EXPECT_EQ(valueWord(zq, 1007, 0), "valid option values are 1-5, option 0 is invalid.");
  EXPECT_EQ(valueWord(zq, 1007, 1), "exact");
  EXPECT_EQ(valueWord(zq, 1012, 0), "valid option values are 1-3, option 0 is invalid.");
  EXPECT_EQ(valueWord(zq, 1088, 0), "valid option values are 1-2, option 0 is invalid.");
  EXPECT_EQ(valueWord(zq, 2033, 0), "valid option values are 1-2, option 0 is invalid.");
  EXPECT_EQ(valueWord(zq, 1008, 7), "gauss_newton");
  EXPECT_EQ(valueWord(zq, 1119, 1), "errest");
  EXPECT_EQ(valueWord(zq, 1002, 0), "auto");
  EXPECT_EQ(valueWord(zq, 1002, 3), "initpt");
  // Two indexes may share one word, so a word does not identify its index.
  EXPECT_EQ(valueWord(zq, 1050, 1), "none");
  EXPECT_EQ(valueWord(zq, 1050, 2), "none");
  EXPECT_EQ(valueWord(zq, 1061, 2), "never");
  EXPECT_EQ(valueWord(zq, 1120, 1), "");
  EXPECT_EQ(valueWord(zq, 1120, 6), "avx512");
  EXPECT_EQ(valueWord(zq, 1129, 1), "");
  EXPECT_EQ(valueWord(zq, 1122, 1), "");
  EXPECT_EQ(valueWord(zq, 2001, 1), "BB");
  EXPECT_EQ(valueWord(zq, 2019, 5), "multi");
  EXPECT_EQ(valueWord(zq, 2043, 2), "all");
  EXPECT_EQ(valueWord(zq, 1001, 3), "user");
  EXPECT_EQ(valueWord(zq, 1074, 2), "2");
  EXPECT_EQ(valueWord(zq, 2002, 3), "strong");
}

TEST_F(Queries, ValueWordOutsideTheRowOrBufferTooSmall) {
  char buf[16] = "untouched";
  // Option 1003 has six words, at indexes 0 to 5, so 6 is the first index past the end.
  for (int k : {-1, 6, 100}) EXPECT_EQ(ZQL_get_param_value_doc(zq, 1003, k, buf, sizeof buf), -521) << k;
  EXPECT_EQ(ZQL_get_param_value_doc(zq, 1014, 0, buf, sizeof buf), -521);  // maxit has no words
  EXPECT_EQ(ZQL_get_param_value_doc(zq, 1008, 7, buf, 12), -521);          // "gauss_newton" is 12
  EXPECT_STREQ(buf, "untouched");
  EXPECT_EQ(ZQL_get_param_value_doc(zq, 1008, 7, buf, 13), 0);
  EXPECT_STREQ(buf, "gauss_newton");
  // Just the terminating zero is written, which replaces the text left by the query before.
  EXPECT_EQ(ZQL_get_param_value_doc(zq, 1120, 1, buf, 1), 0);  // an empty word fits in one byte
  EXPECT_STREQ(buf, "");
}

TEST_F(Queries, Documentation) {
  const std::string outmode =
      "# Where to direct the output.\n"
      "#   screen  = 0 = directed to stdout\n"
      "#   file    = 1 = directed to a file (default name 'zoquel.log')\n"
      "#   both    = 2 = both stdout and file (default name 'zoquel.log')\n";
  char buf[1024];
  ASSERT_EQ(ZQL_get_param_doc(zq, 1016, buf, sizeof buf), 0);
  EXPECT_EQ(buf, outmode);
  // Refilled so that the refused call can be seen to write nothing: a size equal to the text
  // length leaves no room for the terminating zero, and one byte more is enough.
  std::memset(buf, 'x', sizeof buf);
  EXPECT_EQ(ZQL_get_param_doc(zq, 1016, buf, outmode.size()), -521);
  EXPECT_EQ(buf[0], 'x');
  EXPECT_EQ(ZQL_get_param_doc(zq, 1016, buf, outmode.size() + 1), 0);

  // The five newest options have no text: an empty one comes back.
  for (int id : {4007, 4008, 4009, 4011, 4012}) {
    std::strcpy(buf, "untouched");
    EXPECT_EQ(ZQL_get_param_doc(zq, id, buf, sizeof buf), 0) << id;
    EXPECT_STREQ(buf, "") << id;
  }

  // Every other option has a text, and an option with value words has one
  // line per named value.
  for (int id = 1; id <= kMaxOptId; ++id) {
    // Identifiers without documentation are skipped, as is the range around the options whose text
    // is empty.
    if (ZQL_get_param_doc(zq, id, buf, sizeof buf) != 0 || (id >= 4007 && id <= 4012)) continue;
    const std::string doc = buf;
    EXPECT_FALSE(doc.empty()) << id;
    int words = 0, named = 0;
    ASSERT_EQ(ZQL_get_num_param_values(zq, id, &words), 0);
    for (int k = 0; k < words; ++k) {
      char w[128];
      ASSERT_EQ(ZQL_get_param_value_doc(zq, id, k, w, sizeof w), 0);
      // Empty words and the sentence about an invalid 0 stand for no value, so they need no line
      // in the text. 19 is the length of "valid option values".
      if (!*w || std::strncmp(w, "valid option values", 19) == 0) continue;
      ++named;
      // The trailing space makes the whole word match, not just the start of a longer one.
      EXPECT_NE(doc.find(std::string("#   ") + w + " "), std::string::npos) << id << " lacks " << w;
    }
    // Matches lines such as "#   screen  = 0 = directed to stdout" and also allows negative
    // values. A heading has a single space after the # and does not match.
    static const std::regex valueLine(R"(#   \S+ += +-?\d+ = .+)");
    int valueLines = 0;
    // Walks the text line by line and relies on the last line ending in a newline too. Without it
    // find would return npos, and e + 1 would wrap to 0 and start the walk again.
    for (std::size_t b = 0, e; b < doc.size(); b = e + 1) {
      e = doc.find('\n', b);
      if (std::regex_match(doc.substr(b, e - b), valueLine)) ++valueLines;
    }
    // The search above finds words that lack a line; equal counts also rule out lines that have no
    // word. The outmode text has three such lines and so needs three named words.
    EXPECT_EQ(valueLines, named) << id;
  }
}

// A failed query reports through its return value alone. It must not set the context's sticky
// error or return code.
TEST_F(Queries, QueriesNeitherRecordErrorsNorTouchOutputs) {
  char buf[4] = "abc";
  int v = 5;
  EXPECT_EQ(ZQL_get_param_name(zq, 1015, buf, sizeof buf), -521);
  EXPECT_EQ(ZQL_get_param_id(zq, "nosuch", &v), -521);
  EXPECT_EQ(ZQL_get_param_type(zq, 77, &v), -521);
  EXPECT_STREQ(buf, "abc");
  EXPECT_EQ(v, 5);
  EXPECT_EQ(zq->sticky_error, 0);
  EXPECT_EQ(zq->return_code, 0);
  // A context in the error state still answers.
  zq->sticky_error = 1;
  EXPECT_EQ(ZQL_get_param_id(zq, "outlev", &v), 0);
  EXPECT_EQ(v, 1015);
}

// The text queries treat a null buffer or a size of 0 like a buffer that is too small and return
// -521. A null pointer for an integer output or for the name has its own code.
TEST_F(Queries, NullPointersAreRefused) {
  char buf[8];
  EXPECT_EQ(ZQL_get_param_name(zq, 1015, nullptr, 64), -521);
  EXPECT_EQ(ZQL_get_param_doc(zq, 1015, nullptr, 0), -521);
  EXPECT_EQ(ZQL_get_param_value_doc(zq, 1015, 0, buf, 0), -521);
  EXPECT_EQ(ZQL_get_param_type(zq, 1015, nullptr), ZQ_RC_NULL_POINTER);
  EXPECT_EQ(ZQL_get_num_param_values(zq, 1015, nullptr), ZQ_RC_NULL_POINTER);
  int id;
  EXPECT_EQ(ZQL_get_param_id(zq, nullptr, &id), ZQ_RC_NULL_POINTER);
  EXPECT_EQ(ZQL_get_param_id(zq, "outlev", nullptr), ZQ_RC_NULL_POINTER);
}

TEST(QueriesContext, BadContextIsRefused) {
  char buf[64];
  int v;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ZQL_get_param_name(nullptr, 1015, buf, sizeof buf), -516);
  EXPECT_EQ(ZQL_get_param_doc(nullptr, 1015, buf, sizeof buf), -516);
  EXPECT_EQ(ZQL_get_param_type(nullptr, 1015, &v), -516);
  EXPECT_EQ(ZQL_get_num_param_values(nullptr, 1015, &v), -516);
  EXPECT_EQ(ZQL_get_param_value_doc(nullptr, 1015, 0, buf, sizeof buf), -516);
  EXPECT_EQ(ZQL_get_param_id(nullptr, "outlev", &v), -516);
  // Forwards to the older function, so the message it causes carries the ZQL_ name.
  EXPECT_EQ(ZQ_get_param_id(nullptr, "outlev", &v), -516);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Fatal: ZQL_get_param_name() passed NULL for zoquel context pointer.\n"), std::string::npos);
  // The current interface's names report under the older names.
  EXPECT_EQ(err.find("ZQ_get_param_id()"), std::string::npos);

  // Zeroed storage with the size and alignment of a context but no valid magic number. It must be
  // refused with a message different from the one for a null pointer.
  alignas(ZQ_context) unsigned char fake[sizeof(ZQ_context)] = {};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ZQL_get_param_type(reinterpret_cast<ZQ_context*>(fake), 1015, &v), -516);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Fatal: ZQL_get_param_type() passed zoquel context pointer with bad magic number.\n");
}

// ZQL_get_release(n, buf) writes n + 1 bytes for n of 0 or more: the text cut or zero-padded to n
// characters, then a terminating zero. The caller's buffer must have that room.
TEST(Release, TextIsCutAndPadded) {
  char buf[32];
  std::memset(buf, 'x', sizeof buf);
  ZQL_get_release(14, buf);
  // The text has 13 characters, so n = 14 gives one padding zero and the terminator, 15 bytes in
  // all. The explicit length makes the comparison include both zeros, which a C string comparison
  // would stop at.
  EXPECT_EQ(std::string(buf, 15), std::string("Zoquel 14.0.0\0\0", 15));
  EXPECT_EQ(buf[15], 'x');

  std::memset(buf, 'x', sizeof buf);
  ZQL_get_release(5, buf);
  // Five characters and the zero fill six bytes; the seventh must still be 'x'.
  EXPECT_EQ(std::string(buf, 7), std::string("Zoque\0x", 7));

  std::memset(buf, 'x', sizeof buf);
  ZQL_get_release(0, buf);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(buf[1], 'x');
  ZQL_get_release(-4, buf);
  EXPECT_EQ(buf[0], '\0');

  // 31 is the largest length this 32-byte buffer can take.
  ZQL_get_release(31, buf);
  EXPECT_STREQ(buf, "Zoquel 14.0.0");
  ZQL_get_release(3, nullptr);  // nothing to write into
}

// Repeats a few queries through the ZQ_ names and expects the answers the ZQL_ functions give.
TEST_F(Queries, CurrentInterfaceForwards) {
  char buf[64];
  int v = 0;
  EXPECT_EQ(ZQ_get_param_name(zq, 1132, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "bar_initshifttol");
  EXPECT_EQ(ZQ_get_param_id(zq, "bar_initshifttol", &v), 0);
  EXPECT_EQ(v, 1132);
  EXPECT_EQ(ZQ_get_param_type(zq, 1132, &v), 0);
  EXPECT_EQ(v, 1);
  EXPECT_EQ(ZQ_get_num_param_values(zq, 1003, &v), 0);
  EXPECT_EQ(v, 6);
  EXPECT_EQ(ZQ_get_param_value_doc(zq, 1003, 4, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "sqp");
  EXPECT_EQ(ZQ_get_param_doc(zq, 4012, buf, sizeof buf), 0);
  // The buffer held "sqp" before, so the empty text was really written.
  EXPECT_STREQ(buf, "");
}

// The identifier constants of the public header agree with the table: each
// ZQ_PARAM_<NAME> is the identifier of the option of that name, and every
// named option with a slot has one.
TEST(PublicHeader, IdentifierConstantsMatchTheTable) {
  const std::string path = ZQ_SOURCE_DIR "/include/zoquel.h";
  std::ifstream in(path);
  ASSERT_TRUE(in) << path;
  // The whole line must match, so a definition followed by a comment or with a value that is not
  // plain decimal is not collected, and its option then counts as missing below.
  const std::regex def(R"(^#define ZQ_PARAM_([A-Z0-9_]+)\s+(\d+)\s*$)");
  std::map<std::string, int> constants;
  for (std::string line; std::getline(in, line);) {
    std::smatch m;
    if (std::regex_match(line, m, def)) constants[m[1]] = std::stoi(m[2]);
  }
  // From header to table: each constant must name an existing row, and that row's name in upper
  // case must equal the constant's suffix.
  for (const auto& [upper, id] : constants) {
    const ZqOptDesc* d = zqOptById(id);
    ASSERT_NE(d, nullptr) << upper;
    std::string name = d->name;
    // The cast is needed because toupper is undefined for negative char values other than EOF.
    for (char& c : name) c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(name, upper) << id;
  }
  int named = 0;
  for (const ZqOptDesc& d : kOptTable) {
    // From table to header: hidden options and rows without a slot need no constant and are left
    // out of the count.
    if ((d.flags & (kOptHidden | kOptNoSlot))) continue;
    ++named;
    std::string upper = d.name;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_EQ(constants.count(upper), 1u) << d.name;
  }
  // Catches surplus constants. One for a hidden option would pass the first loop, but it would
  // make the map larger than the number of named options.
  EXPECT_EQ(int(constants.size()), named);
}

}  // namespace
