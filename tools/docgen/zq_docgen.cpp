// Writes the reference pages of docs/ from their sources, so that they cannot
// drift from the code:
//   zq_docgen options OPTION_LIST.def ZOQUEL_H [--write FILE | --check FILE]
//       docs/options.md from the option table (kOptTable, kOptNames), the
//       option-line parser's rows (names and value words by name and in
//       files), the range checks and the ZQ_PARAM_* names of the header; the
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

#include "options/option_checks.h"
#include "options/option_table.h"
#include "options/param_parser.h"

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

// The ZQ_PARAM_* names of the header by identifier.
std::map<int, std::string> paramMacros(const std::string& headerPath) {
  static const std::regex def(R"(^#define[ \t]+(ZQ_PARAM_\w+)[ \t]+(\d+)\s*$)");
  std::map<int, std::string> names;
  std::smatch m;
  for (const std::string& line : linesOf(readFile(headerPath)))
    if (std::regex_match(line, m, def)) names.emplace(std::stoi(m[2].str()), m[1].str());
  return names;
}

// How the three ways in name an option: the identifier queries
// (ZQ_get_param_id), the setters by name and the options files (the
// option-line parser). Empty where a way does not know the option.
struct WaysIn {
  std::string id_name;
  std::string parser_name;
  const ZqParseRow* parser = nullptr;
};

WaysIn waysIn(int row) {
  const ZqOptDesc& d = kOptTable[std::size_t(row)];
  WaysIn w;
  const bool queried = d.name[0] && !(d.flags & kOptNoSlot) && (!(d.flags & kOptHidden) || (d.flags & kOptIdByName));
  if (queried) w.id_name = d.name;
  w.parser = zqParseMainRow(row);
  if (!w.parser && d.name[0]) {
    // An alias row (par_*) is its target's parser row under its own name.
    const ZqParseRow* r = zqParseRowByName(d.name);
    if (r && zqParseRowOption(*r).offset == d.offset) w.parser = r;
  }
  if (w.parser && !(d.flags & kOptNoSlot)) w.parser_name = w.parser->name;
  return w;
}

std::string optionCell(const ZqOptDesc& d, const WaysIn& w) {
  if (d.flags & kOptNoSlot) return "`" + std::string(d.name) + "`";
  if (!w.id_name.empty() && !w.parser_name.empty()) {
    if (zqOptNameEqual(w.id_name.c_str(), w.parser_name.c_str())) return "`" + w.parser_name + "`";
    return "`" + w.parser_name + "` by name and in files, `" + w.id_name + "` for `ZQ_get_param_id`";
  }
  if (!w.id_name.empty()) return "`" + w.id_name + "` for `ZQ_get_param_id` only";
  if (!w.parser_name.empty()) return "`" + w.parser_name + "` by name and in files only";
  return "identifier only";
}

struct Word {
  std::string text;
  int value;
};

// The words the parser accepts for a row, each once, with the value it sets
// (its first entry), and the words that a later entry lists for another
// value as well.
void parserWords(const ZqParseRow& r, std::vector<Word>* words, std::vector<Word>* shadowed) {
  struct Out {
    std::vector<Word>* words;
    std::vector<Word>* shadowed;
  } out{words, shadowed};
  zqParseEachWord(
      r,
      [](const char* text, std::size_t len, int value, void* user) {
        Out& o = *static_cast<Out*>(user);
        const std::string w(text, len);
        for (const Word& seen : *o.words)
          if (zqOptNameEqual(seen.text.c_str(), w.c_str())) {
            if (seen.value != value) o.shadowed->push_back({w, value});
            return false;
          }
        o.words->push_back({w, value});
        return false;
      },
      &out);
}

// The page's descriptions of the rows whose table text is empty
// (ZQ_get_param_doc gives "" for them).
const std::map<std::string, std::string>& pageDescriptions() {
  static const std::map<std::string, std::string> texts = {
      {"out_jsoninfo",
       "Whether to write the solve statistics to a JSON file, named by `out_jsonname`. Values: 0 no JSON file; "
       "1 write it."},
      {"out_jsonname",
       "Name of the JSON statistics file (default 'zoquel_solve.json'), relative to the working directory "
       "(not `outdir`)."},
      {"debugoptionsname",
       "Name of a JSON file of developer settings that have no option of their own; `ZQ_solve` reads it for "
       "the solve."},
      {"presolveop_bigm", "Whether the presolve runs its structured big-M coefficient operation. Values: 0 no; 1 yes."},
      {"linsolver_inexact",
       "Iterative mode of the outside sparse solvers (`linsolver` 6 to 8): 1 switches their iterative "
       "refinement off; the factorisations stay direct. Values: 0 no; 1 yes."},
      {"linsolver_inexacttol", "Tolerance of the iterative mode of the outside sparse solvers; no effect in this build."},
      {"simplex_maxit",
       "Iteration limit of the simplex LP solves of the active-set method (0 = chosen from the size of the LP)."},
      {"presolve_dbg", "Debug output of the presolve (0 none; 1 and 2 more)."},
      {"mip_skipfactor", "Interval in nodes between the cut separations of a family (-1 = automatic)."},
      {"mip_maxsepcons", "Largest number of rows that the cut separators take in."},
      {"", "Unnamed: 1 makes a multistart count as complete once two local solves have completed."},
      {"mip_cut_strategy",
       "Cut strategy of the mixed-integer solve: the value that each cut family left at -1 (`mip_knapsack`, "
       "`mip_mir`, `mip_gomory`, ...) takes. Values: -1 each family's own automatic choice; 0 no cuts; 1 cuts "
       "at the root; 2 cuts in the tree."},
  };
  return texts;
}

std::string optionRow(int row, const std::map<int, std::string>& macros) {
  const ZqOptDesc& d = kOptTable[std::size_t(row)];
  const WaysIn w = waysIn(row);
  std::string description;
  std::vector<ValueLine> values;
  splitDoc(d.doc, &description, &values);
  const auto page = pageDescriptions().find(d.name);
  if (description.empty() && values.empty()) {
    if (page == pageDescriptions().end()) {
      std::fprintf(stderr, "zq_docgen: option %d (%s) has no description\n", d.id, d.name);
      std::exit(2);
    }
    description = page->second + " (`ZQ_get_param_doc` gives an empty text.)";
  } else if (page != pageDescriptions().end()) {
    std::fprintf(stderr, "zq_docgen: option %s has a text of its own: drop its page description\n", d.name);
    std::exit(2);
  }

  // Remarks from the row's flags.
  std::string notes;
  if (d.flags & kOptNoSlot) {
    notes += "Retired: known by name, refused by identifier. ";
  } else if (d.flags & kOptAlias) {
    for (const ZqOptDesc& r : kOptTable)
      if (!(r.flags & kOptAlias) && r.offset == d.offset)
        notes += "Second identifier of `" + std::string(r.name) + "`; its name warns that it is deprecated. ";
  }
  if (d.flags & kOptUnmapped && !(d.flags & kOptNoSlot)) notes += "Unknown to the queries by identifier (`ZQ_get_param_name`, `ZQ_get_param_doc`, ...). ";
  if (d.flags & kOptHidden)
    notes += (d.flags & kOptIdByName) ? "Hidden: set by identifier, named by `ZQ_get_param_id`. "
                                      : "Hidden: set by identifier only. ";
  if (d.flags & kOptSetOnly) notes += "Cannot be read back. ";
  description = trim(notes + description);

  // The range that the solve enforces.
  std::string range;
  if (d.type != kOptString && !(d.flags & kOptNoSlot)) {
    if (std::isinf(d.lo) && std::isinf(d.hi)) range = "any";
    else if (std::isinf(d.hi)) range = "≥ " + number(d.lo, d.type);
    else if (std::isinf(d.lo)) range = "≤ " + number(d.hi, d.type);
    else range = number(d.lo, d.type) + " to " + number(d.hi, d.type);
  }

  // The value words of the setters by name and the options files.
  std::string wordCell;
  std::map<int, std::string> wordOf;  // the first word of each value
  std::vector<Word> words, shadowed;
  if (d.type == kOptInt && w.parser && !(d.flags & kOptNoSlot)) parserWords(*w.parser, &words, &shadowed);
  for (const Word& x : words) {
    wordCell += (wordCell.empty() ? "" : ", ") + ("`" + x.text + "` " + std::to_string(x.value));
    wordOf.emplace(x.value, x.text);
  }

  // The meanings of the values, after the description.
  if (!values.empty()) {
    description += " Values:";
    for (std::size_t k = 0; k < values.size(); ++k)
      description += (k ? "; " : " ") + values[k].value + " " + values[k].meaning;
    description += ".";
  }
  for (const Word& x : shadowed)
    for (const Word& first : words)
      if (zqOptNameEqual(first.text.c_str(), x.text.c_str()))
        description += " The word `" + first.text + "` stands for " + std::to_string(first.value) + " and for " +
                       std::to_string(x.value) + " in the lists; it sets " + std::to_string(first.value) + ".";

  // Where the table's value texts (ZQ_get_param_value_doc) differ from the
  // parser's words.
  if (d.type == kOptInt && !(d.flags & kOptNoSlot) && w.parser) {
    std::string texts;
    bool differ = false;
    const int count = zqOptWordCount(d);
    for (int k = 0; k < count; ++k) {
      const char* text = nullptr;
      std::size_t len = 0;
      zqOptWord(d, k, &text, &len);
      const std::string t(text, len);
      if (t.empty() || t.find(' ') != std::string::npos || t == std::to_string(d.first + k)) continue;
      texts += (texts.empty() ? "`" : ", `") + t + "`";
      int v = 0;
      if (!zqParseWordValue(*w.parser, t.c_str(), &v) || v != d.first + k) differ = true;
    }
    if (differ)
      description += " `ZQ_get_param_value_doc` lists " + texts + "; by name and in files only the value words count.";
    for (int k = 0; k < count; ++k) {
      const char* text = nullptr;
      std::size_t len = 0;
      zqOptWord(d, k, &text, &len);
      const std::string t(text, len);
      int v = 0;
      if (!t.empty() && zqParseWordValue(*w.parser, t.c_str(), &v) && v != d.first + k)
        description += " By name `" + t + "` sets " + std::to_string(v) + ", not " + std::to_string(d.first + k) + ".";
    }
  }

  if (!w.parser_name.empty()) {
    const unsigned gaps = zqByNameGaps(w.parser_name.c_str());
    if (gaps & kByNameNotGeneric) description += " `ZQ_set_param_by_name` does not know the name.";
    if (gaps & kByNameNotGetter) description += " `ZQ_get_int_param_by_name` does not know the name.";
  }

  // Numbers: the setters store what they are given; the parser refuses
  // numbers above its maximum; the solve replaces what is out of range.
  if (d.type == kOptInt && w.parser && w.parser->max > 0 && !(d.flags & kOptNoSlot) &&
      double(w.parser->max) != d.hi)
    description += " By name and in files numbers up to " + std::to_string(w.parser->max) + " are taken.";
  if (!(d.flags & (kOptNoSlot | kOptAlias))) {
    const ZqRangeCorrection c = zqOptRangeCorrection(row);
    if (c.found) {
      std::string fix;
      if (c.below == c.below) fix += "below " + number(d.lo, d.type) + " becomes " + number(c.below, d.type);
      if (c.above == c.above)
        fix += (fix.empty() ? "" : ", above ") + std::string(fix.empty() ? "above " : "") + number(d.hi, d.type) +
               " becomes " + number(c.above, d.type);
      description += " Out of range: stored as given, changed at the solve (" + fix + ")" +
                     (c.multistart_only ? " when multistart runs" : "") + ".";
    }
  }

  std::string def;
  if (d.flags & kOptNoSlot) {
    def = "";
  } else if (d.type == kOptString) {
    def = "unset";
  } else {
    def = number(d.def, d.type);
    if (d.type == kOptInt && wordOf.count(int(d.def))) def += " (`" + wordOf[int(d.def)] + "`)";
    if (d.def_mipsub != d.def) def += "; " + number(d.def_mipsub, d.type) + " in MIP sub-problems";
  }
  std::string ident = std::to_string(d.id);
  if (auto it = macros.find(d.id); it != macros.end() && !(d.flags & kOptNoSlot)) ident = "`" + it->second + "` " + ident;
  return "| " + optionCell(d, w) + " | " + ident + " | " + typeName(d.type) + " | " + cell(def) + " | " + cell(range) +
         " | " + cell(wordCell) + " | " + cell(description) + " |\n";
}

std::string optionsText(const std::string& defPath, const std::string& headerPath) {
  const std::vector<Group> groups = readGroups(defPath);
  const std::map<int, std::string> macros = paramMacros(headerPath);
  std::map<int, int> rowOfId;
  for (std::size_t r = 0; r < kOptTable.size(); ++r) rowOfId[kOptTable[r].id] = int(r);

  std::string out =
      "# Options reference\n\n"
      "<!-- Generated by tools/docgen from src/options/option_list.def, the option-line\n"
      "     parser and include/zoquel.h; do not edit.\n"
      "     Regenerate with: cmake --build build/release --target docs -->\n\n"
      "Every option of the library, grouped as in its option table. There are three\n"
      "ways in, and they do not all use the same name:\n\n"
      "- **By identifier**: `ZQ_set_int_param(zq, ZQ_PARAM_MAXIT, 500)`,\n"
      "  `ZQ_set_double_param`, `ZQ_set_char_param` and the getters take the\n"
      "  `ZQ_PARAM_*` identifier of the column *Identifier* (defined in\n"
      "  `include/zoquel.h`); integer options take numbers only.\n"
      "  `ZQ_get_param_id` gives the identifier of a name and `ZQ_get_param_name`\n"
      "  the name of an identifier: those are the names of the option table.\n"
      "- **By name**: `ZQ_set_int_param_by_name`, `ZQ_set_double_param_by_name`,\n"
      "  `ZQ_set_char_param_by_name` (which also takes the value words:\n"
      "  `ZQ_set_char_param_by_name(zq, \"hessopt\", \"lbfgs\")`), `ZQ_set_param_by_name`\n"
      "  and the getters by name.\n"
      "- **Options files** read by `ZQ_load_param_file`: one `name value` per line, `#`\n"
      "  starts a comment; they take the same names and words as the setters by name.\n"
      "  `ZQ_save_param_file` writes every option under that name, with its description.\n\n"
      "The column *Option* gives the one name that all three take, or, where they\n"
      "differ, the name by name and in files and the name for `ZQ_get_param_id`.\n"
      "*Value words* are the words that the setters by name and the options files\n"
      "accept for an integer option, each with the value it sets; they take the\n"
      "numbers as well. Every setter stores a number as given, except that the\n"
      "setters by name and the options files refuse an integer above the top of its\n"
      "range (return 1); a value outside the *Range* is changed when a solve starts,\n"
      "as its row says, after the warning \"Detected an illegal value for a user\n"
      "option\" and the line \"Changing '<option>' from <value> to <new value>.\".\n"
      "Defaults that differ in MIP sub-problems are given after the host default.\n\n";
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
    body += "| Option | Identifier | Type | Default | Range | Value words | Description |\n";
    body += "|---|---|---|---|---|---|---|\n";
    for (int id : g.ids) {
      auto it = rowOfId.find(id);
      if (it == rowOfId.end()) {
        std::fprintf(stderr, "zq_docgen: option %d of %s is not in the option table\n", id, defPath.c_str());
        std::exit(2);
      }
      listed[std::size_t(it->second)] = true;
      body += optionRow(it->second, macros);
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
      "after a warning; a retired name gives only a warning. A second spelling is the\n"
      "option's name by name and in files (the column *Option* above shows it).\n\n"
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
    if (n.kind == kNameSpelling) note = "the name of the setters by name and the options files";
    body += "| " + name + " | " + kinds[n.kind] + " | " + (n.id ? nameOfId(n.id) : "none") + " | " + note + " |\n";
  }
  return out + contents + "\n" + body;
}

// ---- return codes -----------------------------------------------------------------

// What each family of calls returns. Every ZQ_RC_* and ZQ_MPS_* name in these
// texts must be defined by the header (the generator stops otherwise); the
// values themselves come from the header.
struct Family {
  const char* title;
  const char* calls;
  const char* returns;
};

const Family kFamilies[] = {
    {"Solving", "`ZQ_solve`, `ZQL_solve`, `ZQL_mip_solve`",
     "The solve status: `ZQ_RC_OPTIMAL_OR_SATISFACTORY`, a code from -100 to -499 (the final point is "
     "stored) or one from -500 on (an error). `ZQ_solve` also returns the code of a model it refuses before "
     "solving (`ZQ_RC_BAD_SIZE`, `ZQ_RC_BAD_VAR_BOUND`, ...). A mixed-integer solve by the tree search "
     "(`mip_method` 1) that ends with an incumbent and an open gap without reaching a limit returns **-1** "
     "(\"EXIT: Termination code -1.\"), a value without a `ZQ_RC_` name: so does a search with both gap "
     "tolerances -1 even after exploring every node; with `convex` 0 it returns `ZQ_RC_MIP_EXPLORED_FEAS` "
     "instead. The MINLP methods end at their solve limit with `ZQ_RC_MIP_SOLVE_LIMIT_FEAS` or "
     "`ZQ_RC_MIP_SOLVE_LIMIT_INFEAS` (`mip_maxsolves`)."},
    {"Checking a model", "`ZQ_update`", "0, or the code of the refusal, as `ZQ_solve`."},
    {"Contexts", "`ZQ_new`, `ZQ_free`, `ZQL_new`, `ZQL_free`",
     "`ZQ_new`: 0, or `ZQ_RC_OUT_OF_MEMORY` with the handle set to NULL. `ZQL_new` returns the context, or "
     "NULL when memory runs out. `ZQ_free` and `ZQL_free`: 0, or `ZQ_RC_BAD_CONTEXT` for a NULL handle or a "
     "pointer that is no context."},
    {"Defining the model", "`ZQ_add_*`, `ZQ_set_var_*`, `ZQ_set_con_*`, `ZQ_set_obj_*`, `ZQ_chg_*`, `ZQ_del_*`, "
                           "`ZQ_load_lp`, `ZQ_load_qp`, `ZQ_load_qcqp`",
     "0, or a negative code: `ZQ_RC_BAD_CONTEXT`; `ZQ_RC_ILLEGAL_CALL` for a call out of order (also every "
     "call on a context that a failed definition call put in the error state); `ZQ_RC_NULL_POINTER`; "
     "`ZQ_RC_BAD_SIZE`, `ZQ_RC_BAD_VAR_INDEX`, `ZQ_RC_BAD_CON_INDEX`, `ZQ_RC_BAD_RSD_INDEX`, "
     "`ZQ_RC_BAD_VAR_TYPE`, `ZQ_RC_BAD_OBJECTIVE`, `ZQ_RC_BAD_RESIDUAL`, `ZQ_RC_BAD_VAR_BOUND`, "
     "`ZQ_RC_BAD_CON_BOUND` for a bad argument; `ZQ_RC_OUT_OF_MEMORY`."},
    {"Options by identifier", "`ZQ_set_int_param`, `ZQ_set_double_param`, `ZQ_get_int_param`, `ZQ_get_double_param`",
     "0; `ZQ_RC_BAD_PARAM_INPUT` for an identifier that is unknown, retired or of another type (after "
     "\"Unknown parameter\"), and for a NaN double; `ZQ_RC_ILLEGAL_CALL` from a setter while the context "
     "solves or after a failed definition call; `ZQ_RC_NULL_POINTER` for a getter's NULL value; "
     "`ZQ_RC_BAD_CONTEXT`. A value out of range is stored: the solve changes it (see the options page)."},
    {"String options by identifier", "`ZQ_set_char_param`",
     "0; **-1** for a NULL or empty value; **-2** for an identifier that is no string option; "
     "`ZQ_RC_BAD_CONTEXT`. The identifier of `tuner_optionsfile` returns what `ZQ_load_tuner_file` returns."},
    {"Options by name", "`ZQ_set_int_param_by_name`, `ZQ_set_char_param_by_name`",
     "0 when set; **1** when the name or the value is refused (unknown name, a word or number the option "
     "does not take, a number above its range), after the message; a retired name only warns and returns 0; "
     "`ZQ_RC_ILLEGAL_CALL`, `ZQ_RC_BAD_CONTEXT`, `ZQ_RC_NULL_POINTER`."},
    {"Double options by name", "`ZQ_set_double_param_by_name`, `ZQ_get_double_param_by_name`",
     "0; `ZQ_RC_BAD_CONTEXT` also for a name that no double option has (a table name such as "
     "`mip_maxtimereal` included); **1** from the setter for a NaN; "
     "`ZQ_RC_ILLEGAL_CALL` from the setter, `ZQ_RC_NULL_POINTER`."},
    {"Any option by name", "`ZQ_set_param_by_name`, `ZQ_get_int_param_by_name`",
     "`ZQ_set_param_by_name` answers for an integer option as `ZQ_set_int_param_by_name` and for a double "
     "one as `ZQ_set_double_param_by_name`; both return `ZQ_RC_BAD_PARAM_INPUT` for an unknown name and "
     "`ZQ_RC_BAD_CONTEXT` for a retired one; the getter `ZQ_RC_NULL_POINTER` for a NULL value."},
    {"Options files", "`ZQ_load_param_file`, `ZQ_save_param_file`, `ZQ_load_tuner_file`",
     "0; `ZQ_RC_BAD_PARAM_INPUT` when `ZQ_load_param_file` refused a line; `ZQ_RC_OPEN_FILE_ERR` for a file "
     "that cannot be opened; `ZQ_RC_ILLEGAL_CALL` while solving or after a failed definition call (the "
     "readers); `ZQ_RC_NULL_POINTER`; `ZQ_RC_BAD_CONTEXT`; `ZQ_load_tuner_file` also "
     "`ZQ_RC_OUT_OF_MEMORY` and `ZQ_RC_BAD_PARAM_INPUT` for a bad tuner line."},
    {"Option queries", "`ZQ_get_param_id`, `ZQ_get_param_name`, `ZQ_get_param_doc`, `ZQ_get_param_type`, "
                       "`ZQ_get_num_param_values`, `ZQ_get_param_value_doc`, `ZQ_get_release`",
     "0; `ZQ_RC_BAD_PARAM_INPUT` for an unknown identifier or name, a retired name, a value index out of "
     "range or a buffer too small; `ZQ_RC_NULL_POINTER`; `ZQ_RC_BAD_CONTEXT`. `ZQ_get_release` needs no "
     "context: `ZQ_RC_BAD_PARAM_INPUT` when the length is not positive."},
    {"MPS files", "`ZQ_load_mps_file`, `ZQ_write_mps_file`",
     "`ZQ_load_mps_file` returns a status: `ZQ_MPS_OK`; `ZQ_MPS_NOT_EMPTY` when the context already has a "
     "model; `ZQ_MPS_DEFINITION_FAILED` when a definition call failed (the context is then in the error "
     "state); `ZQ_MPS_BAD_FILE` for a missing or malformed file, names with blanks or a section it does not "
     "read; "
     "`ZQ_RC_BAD_CONTEXT` for a bad context. `ZQ_write_mps_file`: 0, `ZQ_RC_OPEN_FILE_ERR`, "
     "`ZQ_RC_NULL_POINTER`, `ZQ_RC_BAD_CONTEXT`."},
    {"Results", "`ZQ_get_solution`, `ZQ_get_obj_value`, `ZQ_get_var_*`, `ZQ_get_con_*`, `ZQ_get_number_*`, "
                "`ZQ_get_mip_number_nodes`, `ZQ_get_mip_number_solves`, `ZQ_get_mip_abs_gap`, "
                "`ZQ_get_mip_rel_gap`, `ZQ_get_mip_relaxation_bnd`, `ZQ_get_mip_lastnode_obj`",
     "0; `ZQ_RC_NULL_POINTER`; `ZQ_RC_BAD_CONTEXT`; a bad index its code of the definition calls. "
     "`ZQ_get_mip_number_solves` counts the sub-problem solves of `mip_method` 2 and 4 and, under the tree "
     "search, its sub-solves that are not LPs solved by the active set."},
    {"MIP incumbent", "`ZQ_get_mip_incumbent_obj`, `ZQ_get_mip_incumbent_x`",
     "0; **1** when the last solve found no integer feasible point (`ZQ_get_mip_incumbent_obj` still writes "
     "its value, `ZQ_get_mip_incumbent_x` copies nothing); `ZQ_RC_NULL_POINTER`; `ZQ_RC_BAD_CONTEXT`."},
    {"Older interface", "`ZQL_init_problem`, `ZQL_mip_init_problem` (and their `64` forms), `ZQL_restart`, "
                        "`ZQL_get_mip_*`, `ZQL_check_first_ders`",
     "`ZQL_init_problem` and `ZQL_mip_init_problem`: 0 or a negative code (`ZQ_RC_BAD_VARS_OR_OBJ`, "
     "`ZQ_RC_BAD_CONSTRAINT`, `ZQ_RC_BAD_JACOBIAN`, `ZQ_RC_BAD_HESSIAN`, `ZQ_RC_BAD_JAC_INDEX`, "
     "`ZQ_RC_BAD_HESS_INDEX`, `ZQ_RC_BAD_VAR_BOUND`, `ZQ_RC_BAD_CON_BOUND`, `ZQ_RC_BAD_VAR_TYPE`, "
     "`ZQ_RC_ILLEGAL_CALL`, `ZQ_RC_BAD_CONTEXT`, `ZQ_RC_OUT_OF_MEMORY`). `ZQL_restart`: 0, "
     "`ZQ_RC_BAD_CONTEXT` or `ZQ_RC_ILLEGAL_CALL`. The getters return the value itself: "
     "`ZQL_get_mip_num_nodes` and `ZQL_get_mip_num_solves` the count, or -516 for a bad context; "
     "`ZQL_get_mip_abs_gap`, `ZQL_get_mip_rel_gap`, `ZQL_get_mip_incumbent_obj`, "
     "`ZQL_get_mip_relaxation_bnd` and `ZQL_get_mip_lastnode_obj` the value, or -516.0; "
     "`ZQL_get_mip_incumbent_x` **1** when it copied the incumbent and 0 when there is none (the reverse of "
     "`ZQ_get_mip_incumbent_x`), -516, `ZQ_RC_NULL_POINTER`. `ZQL_check_first_ders` by reverse "
     "communication returns **1** (evaluate the values) or **2** (evaluate the derivatives), then 0 or "
     "`ZQ_RC_DERIV_CHECK_FAILED`."},
};

// The ZQ_RC_* and ZQ_MPS_* names of a text that the header does not define.
std::vector<std::string> undefinedNames(const std::string& text, const std::string& header) {
  static const std::regex name(R"(\bZQ_(?:RC|MPS)_[A-Z0-9_]+\b)");
  std::vector<std::string> missing;
  for (std::sregex_iterator it(text.begin(), text.end(), name), end; it != end; ++it) {
    const std::regex def("#define[ \t]+" + it->str() + "[ \t]");
    if (!std::regex_search(header, def)) missing.push_back(it->str());
  }
  return missing;
}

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
      "`ZQ_get_solution` also gives; most other calls return 0 or one of the\n"
      "negative codes below. A solve that ends with a code from -100 to -499\n"
      "still returns its final point (the code says whether it is feasible);\n"
      "codes from -500 on report an error. The solve's log ends with the reason\n"
      "in words (the EXIT line). The last table, [Returns by call\n"
      "family](#returns-by-call-family), lists every value each family of calls\n"
      "can return, the positive ones and those without a name included.\n";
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

  // The returns by call family, after the codes.
  std::map<std::string, int> valueOf;
  for (const Code& c : codes) valueOf[c.name] = c.value;
  static const std::regex mpsDef(R"((?:^|\n)#define[ \t]+(ZQ_MPS_\w+)[ \t]+(\d+))");
  for (std::sregex_iterator it(header.begin(), header.end(), mpsDef), end; it != end; ++it)
    valueOf[(*it)[1].str()] = std::stoi((*it)[2].str());
  out +=
      "\n## Returns by call family\n\n"
      "What each family of calls can return (codes named with their value; values in bold have no name in\n"
      "the header).\n\n"
      "| Calls | Returns |\n|---|---|\n";
  static const std::regex name(R"(`(ZQ_(?:RC|MPS)_[A-Z0-9_]+)`)");
  for (const Family& f : kFamilies) {
    const std::string text = f.returns;
    for (const std::string& n : undefinedNames(text, header)) {
      std::fprintf(stderr, "zq_docgen: the family \"%s\" names %s, which %s does not define\n", f.title,
                   n.c_str(), headerPath.c_str());
      std::exit(2);
    }
    std::string shown;  // each name followed by its value
    std::size_t at = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), name), end; it != end; ++it) {
      shown += text.substr(at, std::size_t(it->position()) - at);
      shown += it->str() + " (" + std::to_string(valueOf[(*it)[1].str()]) + ")";
      at = std::size_t(it->position() + it->length());
    }
    shown += text.substr(at);
    out += "| **" + std::string(f.title) + "**: " + f.calls + " | " + cell(shown) + " |\n";
  }
  return out;
}

int usage() {
  std::fprintf(stderr,
               "usage: zq_docgen options OPTION_LIST.def ZOQUEL_H [--write FILE | --check FILE]\n"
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
  if (argc < 3) return usage();
  const std::string what = argv[1];
  const int inputs = what == "options" ? 2 : 1;  // the source files before the mode
  if (argc != 2 + inputs && argc != 4 + inputs) return usage();
  std::string text;
  if (what == "options") text = optionsText(argv[2], argv[3]);
  else if (what == "return-codes") text = returnCodesText(argv[2]);
  else return usage();

  if (argc == 2 + inputs) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  const std::string mode = argv[2 + inputs], file = argv[3 + inputs];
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
