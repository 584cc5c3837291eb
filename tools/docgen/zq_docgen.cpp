// Writes the reference pages of docs/ from their sources, so that they cannot
// drift from the code:
//   zq_docgen options OPTION_LIST.def [--write FILE | --check FILE]
//       docs/options.md from the option table (kOptTable, kOptNames); the
//       groups are the "// ---- Title ----" sections of option_list.def.
//   zq_docgen return-codes ZOQUEL_H [--write FILE | --check FILE]
//       docs/return-codes.md from the ZQ_RC_* definitions of the header.
//   zq_docgen readme-example README.md EXAMPLE.c
//       exits with 1 unless README.md holds EXAMPLE.c whole in a ```c block.
// Without --write or --check the text goes to standard output. --check
// compares the text with FILE and exits with 1, naming the first differing
// line, when they differ.
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "options/option_table.h"

namespace {

std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "zq_docgen: cannot read %s\n", path.c_str());
    std::exit(2);
  }
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string trim(const std::string& s) {
  const auto b = s.find_first_not_of(" \t");
  if (b == std::string::npos) return "";
  return s.substr(b, s.find_last_not_of(" \t") + 1 - b);
}

// A table cell: '|' would end the cell.
std::string cell(const std::string& s) {
  std::string out;
  for (char c : s) {
    if (c == '|') out += "\\|";
    else out += c;
  }
  return out;
}

std::string number(double v, int type) {
  if (std::isinf(v)) return v > 0 ? "∞" : "-∞";
  if (v >= kBig) return "1.797693e+308";
  if (v <= -kBig) return "-1.797693e+308";
  char buf[64];
  if (type == kOptInt) std::snprintf(buf, sizeof buf, "%.0f", v);
  else std::snprintf(buf, sizeof buf, "%g", v);
  return buf;
}

// ---- options ------------------------------------------------------------------

struct Group {
  std::string title;
  std::vector<int> ids;  // in the order of the list
};

// The sections of option_list.def and the identifiers of the rows under each.
std::vector<Group> readGroups(const std::string& defPath) {
  static const std::regex heading(R"(^// ---- (.*?) -*\s*$)");
  static const std::regex row(R"(^ZQ_(INT|INT_E|DBL|DBL_E|STR|INT_ALIAS|NOSLOT)\((\d+),)");
  std::vector<Group> groups;
  std::smatch m;
  for (const std::string& line : linesOf(readFile(defPath))) {
    if (std::regex_match(line, m, heading)) {
      groups.push_back({m[1].str(), {}});
    } else if (std::regex_search(line, m, row)) {
      if (groups.empty()) {
        std::fprintf(stderr, "zq_docgen: option row before the first section heading\n");
        std::exit(2);
      }
      groups.back().ids.push_back(std::stoi(m[2].str()));
    }
  }
  return groups;
}

struct ValueLine {
  std::string word;  // empty: a value without a word
  std::string value;
  std::string meaning;
};

// The documentation text of a row: its description lines and the lines that
// explain one value each ("#   word = 3 = meaning" or "#   3 = meaning").
void splitDoc(const char* doc, std::string* description, std::vector<ValueLine>* values) {
  static const std::regex withWord(R"(^#\s+(\S+)\s+=\s+(-?\d+)\s+=\s+(.*)$)");
  static const std::regex bare(R"(^#\s+(-?\d+)\s+=\s+(.*)$)");
  std::smatch m;
  for (const std::string& line : linesOf(doc)) {
    if (std::regex_match(line, m, withWord)) {
      values->push_back({m[1].str(), m[2].str(), trim(m[3].str())});
    } else if (std::regex_match(line, m, bare)) {
      values->push_back({"", m[1].str(), trim(m[2].str())});
    } else {
      const std::string text = trim(line.substr(line.rfind('#', 0) == 0 ? 1 : 0));
      if (text.empty()) continue;
      if (!description->empty()) *description += ' ';
      *description += text;
    }
  }
}

const char* typeName(int type) {
  return type == kOptInt ? "integer" : type == kOptDouble ? "double" : "string";
}

std::string optionRow(const ZqOptDesc& d) {
  std::string name = d.name[0] ? "`" + std::string(d.name) + "`" : "(no name)";
  std::string description;
  std::vector<ValueLine> values;
  splitDoc(d.doc, &description, &values);

  // Remarks from the row's flags.
  std::string notes;
  if (d.flags & kOptNoSlot) {
    notes += "Retired: known by name, refused by identifier. ";
  } else if (d.flags & kOptAlias) {
    for (const ZqOptDesc& r : kOptTable)
      if (!(r.flags & kOptAlias) && r.offset == d.offset) notes += "Second identifier of `" + std::string(r.name) + "`. ";
  }
  if (d.flags & kOptUnmapped && !(d.flags & kOptNoSlot)) notes += "Not known to the identifier queries. ";
  if (d.flags & kOptHidden)
    notes += (d.flags & kOptIdByName) ? "Hidden: set by identifier or name. " : "Hidden: set by identifier only. ";
  if (d.flags & kOptSetOnly) notes += "Cannot be read back. ";
  description = trim(notes + description);

  // Value words, each with the value it stands for.
  std::string range;
  std::map<int, std::string> wordOf;
  if (d.type == kOptInt) {
    const int count = zqOptWordCount(d);
    for (int k = 0; k < count; ++k) {
      const char* text = nullptr;
      std::size_t len = 0;
      zqOptWord(d, k, &text, &len);
      const std::string w(text, len);
      if (!w.empty() && w.find(' ') == std::string::npos) wordOf[d.first + k] = w;
    }
  }
  const bool wordsAreNumbers = [&] {
    for (const auto& [v, w] : wordOf)
      if (w != std::to_string(v)) return false;
    return true;
  }();
  if (!wordOf.empty() && !wordsAreNumbers) {
    for (const auto& [v, w] : wordOf) range += (range.empty() ? "" : ", ") + ("`" + w + "` " + std::to_string(v));
  } else if (d.type != kOptString && !(d.flags & kOptNoSlot)) {
    if (std::isinf(d.lo) && std::isinf(d.hi)) range = "any";
    else if (std::isinf(d.hi)) range = "≥ " + number(d.lo, d.type);
    else if (std::isinf(d.lo)) range = "≤ " + number(d.hi, d.type);
    else range = number(d.lo, d.type) + " to " + number(d.hi, d.type);
  }

  // The meanings of the values, after the description.
  if (!values.empty()) {
    description += " Values:";
    for (std::size_t k = 0; k < values.size(); ++k)
      description += (k ? "; " : " ") + values[k].value + " " + values[k].meaning;
    description += ".";
  }

  std::string def;
  if (d.flags & kOptNoSlot) {
    def = "";
  } else if (d.type == kOptString) {
    def = "unset";
  } else {
    def = number(d.def, d.type);
    if (d.type == kOptInt && wordOf.count(int(d.def)) && !wordsAreNumbers) def += " (`" + wordOf[int(d.def)] + "`)";
    if (d.def_mipsub != d.def) def += "; " + number(d.def_mipsub, d.type) + " in MIP sub-problems";
  }
  return "| " + name + " | " + std::to_string(d.id) + " | " + typeName(d.type) + " | " + cell(def) + " | " +
         cell(range) + " | " + cell(description) + " |\n";
}

std::string optionsText(const std::string& defPath) {
  const std::vector<Group> groups = readGroups(defPath);
  std::map<int, int> rowOfId;
  for (std::size_t r = 0; r < kOptTable.size(); ++r) rowOfId[kOptTable[r].id] = int(r);

  std::string out =
      "# Options reference\n\n"
      "<!-- Generated by tools/docgen from src/options/option_list.def; do not edit.\n"
      "     Regenerate with: cmake --build build/release --target docs -->\n\n"
      "Every option of the library, grouped as in its option table. An option is\n"
      "set by identifier (`ZQ_set_int_param(zq, ZQ_PARAM_MAXIT, 500)`; the\n"
      "`ZQ_PARAM_*` names are in `include/zoquel.h`), by name\n"
      "(`ZQ_set_int_param_by_name(zq, \"maxit\", 500)`, `ZQ_set_char_param_by_name`\n"
      "also takes value words: `ZQ_set_char_param_by_name(zq, \"hessopt\", \"lbfgs\")`)\n"
      "or in an options file read by `ZQ_load_param_file` (one `name value` per\n"
      "line, `#` starts a comment). `ZQ_save_param_file` writes every option with\n"
      "its description. The range is checked before a solve; an integer option\n"
      "with value words takes the words or their numbers. Defaults that differ in\n"
      "MIP sub-problems are given after the host default.\n\n";
  std::string contents;
  std::string body;
  std::vector<bool> listed(kOptTable.size(), false);
  for (const Group& g : groups) {
    if (g.ids.empty()) continue;
    std::string anchor;
    for (char c : g.title) {
      if (std::isalnum(static_cast<unsigned char>(c))) anchor += char(std::tolower(static_cast<unsigned char>(c)));
      else if (c == ' ' || c == '-') anchor += '-';
    }
    contents += "- [" + g.title + "](#" + anchor + ")\n";
    body += "## " + g.title + "\n\n";
    body += "| Option | Id | Type | Default | Range or value words | Description |\n";
    body += "|---|---|---|---|---|---|\n";
    for (int id : g.ids) {
      auto it = rowOfId.find(id);
      if (it == rowOfId.end()) {
        std::fprintf(stderr, "zq_docgen: option %d of %s is not in the option table\n", id, defPath.c_str());
        std::exit(2);
      }
      listed[std::size_t(it->second)] = true;
      body += optionRow(kOptTable[std::size_t(it->second)]);
    }
    body += "\n";
  }
  for (std::size_t r = 0; r < kOptTable.size(); ++r)
    if (!listed[r]) {
      std::fprintf(stderr, "zq_docgen: option %d is under no section of %s\n", kOptTable[r].id, defPath.c_str());
      std::exit(2);
    }

  // The other names, from kOptNames.
  contents += "- [Other names](#other-names)\n";
  body +=
      "## Other names\n\n"
      "Aliases and second spellings reach their option; a deprecated name reaches it\n"
      "after a warning; a retired name gives only a warning.\n\n"
      "| Name | Kind | Option | Note |\n|---|---|---|---|\n";
  auto nameOfId = [&](int id) -> std::string {
    auto it = rowOfId.find(id);
    return it == rowOfId.end() || !kOptTable[std::size_t(it->second)].name[0]
               ? std::string("none")
               : "`" + std::string(kOptTable[std::size_t(it->second)].name) + "` (" + std::to_string(id) + ")";
  };
  for (const ZqOptName& n : kOptNames) {
    static const char* const kinds[] = {"alias", "deprecated", "retired", "second spelling"};
    std::string name = n.name ? "`" + std::string(n.name) + "`" : nameOfId(n.id) + " itself";
    std::string note;
    if (n.use_id && n.use_id != n.id) note = "use " + nameOfId(n.use_id);
    if (n.kind == kNameSpelling) note = "options files, printers and setters by name";
    body += "| " + name + " | " + kinds[n.kind] + " | " + (n.id ? nameOfId(n.id) : "none") + " | " + note + " |\n";
  }
  return out + contents + "\n" + body;
}

// ---- return codes -----------------------------------------------------------------

std::string returnCodesText(const std::string& headerPath) {
  // "#define ZQ_RC_NAME (value) /* meaning */", the comment on one line or
  // continued on the lines below.
  static const std::regex def(R"((?:^|\n)#define[ \t]+(ZQ_RC_\w+)[ \t]+\((-?\d+)\)[ \t]*/\*([\s\S]*?)\*/)");
  struct Code {
    std::string name;
    int value;
    std::string meaning;
  };
  std::vector<Code> codes;
  const std::string header = readFile(headerPath);
  for (std::sregex_iterator it(header.begin(), header.end(), def), end; it != end; ++it) {
    std::string meaning;  // the comment with its line breaks and indentation folded
    std::istringstream words((*it)[3].str());
    for (std::string w; words >> w;) meaning += (meaning.empty() ? "" : " ") + w;
    codes.push_back({(*it)[1].str(), std::stoi((*it)[2].str()), meaning});
  }
  if (codes.empty()) {
    std::fprintf(stderr, "zq_docgen: no ZQ_RC_* definitions in %s\n", headerPath.c_str());
    std::exit(2);
  }
  // Headings by the hundreds of the code.
  const std::map<int, const char*> kinds = {
      {0, "Success"},
      {1, "Feasible point, not shown optimal"},
      {2, "Infeasible"},
      {3, "Unbounded"},
      {4, "Limit reached"},
      {5, "Input, user routine and solver errors"},
      {6, "Internal error"},
  };
  std::string out =
      "# Return codes\n\n"
      "<!-- Generated by tools/docgen from include/zoquel.h; do not edit.\n"
      "     Regenerate with: cmake --build build/release --target docs -->\n\n"
      "`ZQ_solve` (and `ZQL_solve`) return the solve status, which\n"
      "`ZQ_get_solution` also gives; every other call returns 0 or one of the\n"
      "negative codes below. A solve that ends with a code from -100 to -499\n"
      "still returns its final point (the code says whether it is feasible);\n"
      "codes from -500 on report an error. The solve's log ends with the reason\n"
      "in words (the EXIT line).\n";
  int section = -1;
  for (const Code& c : codes) {
    const int hundreds = -c.value / 100;
    if (hundreds != section) {
      section = hundreds;
      auto it = kinds.find(hundreds);
      out += "\n## " + std::string(it == kinds.end() ? "Other" : it->second) + "\n\n";
      out += "| Code | Name | Meaning |\n|---|---|---|\n";
    }
    out += "| " + std::to_string(c.value) + " | `" + c.name + "` | " + cell(c.meaning) + " |\n";
  }
  return out;
}

int usage() {
  std::fprintf(stderr,
               "usage: zq_docgen options OPTION_LIST.def [--write FILE | --check FILE]\n"
               "       zq_docgen return-codes ZOQUEL_H [--write FILE | --check FILE]\n"
               "       zq_docgen readme-example README.md EXAMPLE.c\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::string(argv[1]) == "readme-example") {
    const std::string block = "```c\n" + readFile(argv[3]) + "```\n";
    if (readFile(argv[2]).find(block) != std::string::npos) return 0;
    std::fprintf(stderr, "%s does not show %s as it is: copy the file into its ```c block\n", argv[2], argv[3]);
    return 1;
  }
  if (argc != 3 && argc != 5) return usage();
  const std::string what = argv[1];
  std::string text;
  if (what == "options") text = optionsText(argv[2]);
  else if (what == "return-codes") text = returnCodesText(argv[2]);
  else return usage();

  if (argc == 3) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  const std::string mode = argv[3], file = argv[4];
  if (mode == "--write") {
    std::ofstream out(file, std::ios::binary);
    out << text;
    if (!out.flush()) {
      std::fprintf(stderr, "zq_docgen: cannot write %s\n", file.c_str());
      return 2;
    }
    return 0;
  }
  if (mode != "--check") return usage();
  std::ifstream probe(file, std::ios::binary);
  const std::string current = probe ? readFile(file) : std::string();
  if (current == text) return 0;
  const auto want = linesOf(text), have = linesOf(current);
  std::size_t k = 0;
  while (k < want.size() && k < have.size() && want[k] == have[k]) ++k;
  std::fprintf(stderr, "%s is out of date: it differs from the generated text at line %zu\n", file.c_str(), k + 1);
  std::fprintf(stderr, "  generated: %s\n  file:      %s\n", k < want.size() ? want[k].c_str() : "(end)",
               k < have.size() ? have[k].c_str() : "(end)");
  std::fprintf(stderr, "Regenerate it with: cmake --build <build dir> --target docs\n");
  return 1;
}
