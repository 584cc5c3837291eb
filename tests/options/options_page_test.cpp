// docs/options.md against the library: every name the page gives for a way
// in reaches the option's identifier by that way, and every value word it
// shows sets the value it shows, by name and in an options file.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "options/option_table.h"
#include "options/option_test_util.h"

namespace {

struct PageWord {
  std::string word;
  int value;
};

// One option row of the page.
struct PageRow {
  int id = 0;
  std::string type;
  std::string query_name;   // the name for ZQ_get_param_id, "" when none
  std::string parser_name;  // the name by name and in files, "" when none
  std::vector<PageWord> words;
  std::string line;         // the row as the page has it, for messages
};

std::vector<std::string> cellsOf(const std::string& line) {
  std::vector<std::string> cells;
  std::string cur;
  for (std::size_t k = 1; k < line.size(); ++k) {
    if (line[k] == '\\' && k + 1 < line.size() && line[k + 1] == '|') {
      cur += '|';
      ++k;
    } else if (line[k] == '|') {
      cells.push_back(cur);
      cur.clear();
    } else {
      cur += line[k];
    }
  }
  for (std::string& c : cells) {
    const auto b = c.find_first_not_of(' ');
    c = b == std::string::npos ? "" : c.substr(b, c.find_last_not_of(' ') + 1 - b);
  }
  return cells;
}

// The option rows of the page (tables of seven columns; retired options
// left out: the page says they are refused).
std::vector<PageRow> pageRows() {
  std::ifstream in(std::string(ZQ_SOURCE_DIR) + "/docs/options.md");
  EXPECT_TRUE(in) << "docs/options.md not found";
  static const std::regex both(R"(^`(\w+)`$)");
  static const std::regex differ(R"(^`(\w+)` by name and in files, `(\w+)` for `ZQ_get_param_id`$)");
  static const std::regex queryOnly(R"(^`(\w+)` for `ZQ_get_param_id` only$)");
  static const std::regex parserOnly(R"(^`(\w+)` by name and in files only$)");
  static const std::regex ident(R"((\d+)$)");
  static const std::regex word(R"(`([^`]+)` (-?\d+))");
  std::vector<PageRow> rows;
  for (std::string line; std::getline(in, line);) {
    if (line.rfind("| ", 0) != 0) continue;
    const std::vector<std::string> c = cellsOf(line);
    if (c.size() != 7 || c[0] == "Option" || c[0].rfind("---", 0) == 0) continue;
    if (c[6].find("Retired:") == 0) continue;
    PageRow r;
    r.line = line;
    std::smatch m;
    if (!std::regex_search(c[1], m, ident)) {
      ADD_FAILURE() << "no identifier in " << line;
      continue;
    }
    r.id = std::stoi(m[1].str());
    r.type = c[2];
    if (std::regex_match(c[0], m, both)) {
      r.query_name = r.parser_name = m[1].str();
    } else if (std::regex_match(c[0], m, differ)) {
      r.parser_name = m[1].str();
      r.query_name = m[2].str();
    } else if (std::regex_match(c[0], m, queryOnly)) {
      r.query_name = m[1].str();
    } else if (std::regex_match(c[0], m, parserOnly)) {
      r.parser_name = m[1].str();
    } else if (c[0] != "identifier only") {
      ADD_FAILURE() << "unreadable option cell in " << line;
    }
    for (std::sregex_iterator it(c[5].begin(), c[5].end(), word), end; it != end; ++it)
      r.words.push_back({(*it)[1].str(), std::stoi((*it)[2].str())});
    rows.push_back(r);
  }
  return rows;
}

const std::vector<PageRow>& rows() {
  static const std::vector<PageRow> r = pageRows();
  return r;
}

std::string scratchDir() {
  const char* tmp = std::getenv("ZQ_TEST_TMP");
  std::string dir = tmp ? tmp : ZQ_TEST_BINARY_DIR;
  std::system(("mkdir -p '" + dir + "'").c_str());
  return dir;
}

class OptionsPageTest : public OptionsTest {
 protected:
  void SetUp() override {
    OptionsTest::SetUp();
    ASSERT_EQ(ZQ_set_char_param(zq, ZQ_PARAM_OUTDIR, scratchDir().c_str()), 0);
    // The page must list every option of the table that is not retired: an
    // unread or short page would pass the checks below.
    std::size_t listed = 0;
    for (const ZqOptDesc& d : kOptTable)
      if (!(d.flags & kOptNoSlot)) ++listed;
    ASSERT_EQ(rows().size(), listed);
  }
};

TEST_F(OptionsPageTest, EveryNameForTheIdentifierQueryGivesTheIdentifierShown) {
  int named = 0;
  for (const PageRow& r : rows()) {
    if (r.query_name.empty()) continue;
    int id = 0;
    int rc = 0;
    stdoutOf([&] { rc = ZQ_get_param_id(zq, r.query_name.c_str(), &id); });
    EXPECT_EQ(rc, 0) << r.line;
    EXPECT_EQ(id, r.id) << r.line;
    ++named;
  }
  EXPECT_GT(named, 200);
}

// Sets the option's slot by identifier to a value other than `value`, then by
// name to `value`, and reads the slot back.
TEST_F(OptionsPageTest, EveryNameOfTheSettersByNameReachesTheOptionShown) {
  const std::string tuner = scratchDir() + "/page_tuner.opt";
  std::ofstream(tuner) << "";
  for (const PageRow& r : rows()) {
    if (r.parser_name.empty()) continue;
    const char* name = r.parser_name.c_str();
    const ZqOptDesc* d = zqOptById(r.id);
    ASSERT_NE(d, nullptr) << r.line;
    int rc = 0;
    if (r.type == "integer") {
      int* slot = zqOptIntSlot(zq->opt, *d);
      const int value = *slot;
      *slot = value + 1;
      stdoutOf([&] { rc = ZQ_set_int_param_by_name(zq, name, value); });
      EXPECT_EQ(rc, 0) << r.line;
      EXPECT_EQ(*slot, value) << r.line;
    } else if (r.type == "double") {
      double* slot = zqOptDoubleSlot(zq->opt, *d);
      const double value = *slot;
      *slot = value + 1.0;
      stdoutOf([&] { rc = ZQ_set_double_param_by_name(zq, name, value); });
      EXPECT_EQ(rc, 0) << r.line;
      EXPECT_EQ(*slot, value) << r.line;
    } else {
      const std::string value = d->offset == kOptTable[optRowOf("tuner_optionsfile")].offset ? tuner
                                : d->offset == kOptTable[optRowOf("outdir")].offset           ? scratchDir()
                                                                                              : "page_value";
      stdoutOf([&] { rc = ZQ_set_char_param_by_name(zq, name, value.c_str()); });
      EXPECT_EQ(rc, 0) << r.line;
      // outdir keeps its folder with a closing '/'.
      const std::string text = *zqOptStringSlot(zq->opt, *d) ? *zqOptStringSlot(zq->opt, *d) : "";
      EXPECT_EQ(text.substr(0, value.size()), value) << r.line;
    }
  }
}

TEST_F(OptionsPageTest, EveryValueWordShownSetsItsValueByName) {
  int words = 0;
  for (const PageRow& r : rows()) {
    for (const PageWord& w : r.words) {
      ASSERT_FALSE(r.parser_name.empty()) << "value words without a name: " << r.line;
      const ZqOptDesc* d = zqOptById(r.id);
      int* slot = zqOptIntSlot(zq->opt, *d);
      *slot = w.value + 1;
      int rc = 0;
      stdoutOf([&] { rc = ZQ_set_char_param_by_name(zq, r.parser_name.c_str(), w.word.c_str()); });
      EXPECT_EQ(rc, 0) << w.word << " in " << r.line;
      EXPECT_EQ(*slot, w.value) << w.word << " in " << r.line;
      ++words;
    }
    // outmode 1 and 2 open a log file, debug 2 traces every entry: back to
    // the defaults for the next rows.
    zq->opt.outmode = 0;
    zq->opt.debug = 0;
  }
  EXPECT_GT(words, 300);
}

// One options file with a line for every name and every word shown: read
// without a refused line, and each value word's line sets its value.
TEST_F(OptionsPageTest, AnOptionsFileTakesEveryNameAndWordShown) {
  const std::string path = scratchDir() + "/page_options.opt";
  std::ofstream file(path);
  struct Expect {
    const PageRow* row;
    int value;
  };
  std::vector<Expect> expected;
  for (const PageRow& r : rows()) {
    if (r.parser_name.empty() || r.type == "string") continue;
    if (r.type == "double") file << r.parser_name << " " << zqOptById(r.id)->def << "\n";
    if (r.type == "integer" && r.words.empty()) file << r.parser_name << " " << int(zqOptById(r.id)->def) << "\n";
  }
  // The words last, each option's last word deciding its value; outmode stays
  // on the screen.
  for (const PageRow& r : rows()) {
    if (r.words.empty()) continue;
    for (const PageWord& w : r.words)
      if (r.parser_name != "outmode" || w.value == 0) file << r.parser_name << " " << w.word << "\n";
    const PageWord& last = r.parser_name == "outmode" ? r.words.front() : r.words.back();
    expected.push_back({&r, last.value});
  }
  file.close();
  int rc = 0;
  const std::string out = stdoutOf([&] { rc = ZQ_load_param_file(zq, path.c_str()); });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out.find("ZQL_load_param_file"), std::string::npos) << out;
  for (const Expect& e : expected) {
    // Alias rows share their target's slot; the target's own line comes
    // later in the file only when it follows in the page.
    const ZqOptDesc* d = zqOptById(e.row->id);
    if (d->flags & kOptAlias) continue;
    EXPECT_EQ(*zqOptIntSlot(zq->opt, *d), e.value) << e.row->line;
  }
  zq->opt.debug = 0;  // no entry trace of the release
}

}  // namespace
