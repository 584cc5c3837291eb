// The option-line parser and its rows.
#include "options/param_parser.h"

#include <cerrno>
#include <cmath>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "core/context.h"
#include "options/option_rows.h"
#include "options/option_table.h"
#include "runtime/alloc.h"
#include "core/output.h"

namespace {

// ---- where the parser differs from the option table ------------------------

inline constexpr int kKeep = -2;  // keep the table's maximum, first value or words

// An integer row whose maximum or value words are the parser's own. The
// table keeps the values that the validation before a solve enforces; the
// parser keeps what the options file has always accepted: outmode up to 90,
// debug up to 999, presolveop_substitution, mip_heuristic_lns,
// mip_branchrule and mip_terminate below the table's maxima, linsolver one
// above; cpuplatform's and cg_precond's own words; the extra words of
// linsolver and act_qpalg; fewer words for presolveop_tighten and
// mip_outlevel.
struct IntRowChange {
  const char* name;
  // A number above the maximum is refused by applyInteger(); value words are not compared with it.
  int max;              // kKeep or the parser's maximum
  const char* words;    // nullptr: the table's words
  // Read only together with `words`. cpuplatform starts at -1: "auto" is -1, the empty entry holds
  // the place of 0, "compat" is 1 and "avx512" is 4.
  int first;            // first value of `words`
  // Their values continue after the counted words: the first extra word stands for first + nwords,
  // the next for one more.
  const char* extra;    // words appended to the table's list
  // With 3, the first three entries of the table's list are looked up and the later ones are
  // ignored. Their values can still be given as numbers if the maximum allows them.
  int nwords;           // kKeep, or the number of the table's words that count
};

inline constexpr IntRowChange kIntRowChanges[] = {
    {"outmode", 90, nullptr, 0, "", kKeep},
    {"debug", 999, nullptr, 0, "", kKeep},
    {"presolveop_substitution", 2, nullptr, 0, "", kKeep},
    {"mip_heuristic_lns", 3, nullptr, 0, "", kKeep},
    {"mip_branchrule", 3, nullptr, 0, "", kKeep},
    {"mip_terminate", 1, nullptr, 0, "", kKeep},
    {"linsolver", 9, nullptr, 0, "apple|klu", kKeep},
    {"act_qpalg", kKeep, nullptr, 0, "sqp|multi", kKeep},
    {"cpuplatform", kKeep, "auto||compat|avx|avx2|avx512", -1, "", kKeep},
    {"cg_precond", kKeep, "no|chol", 0, "", kKeep},
    {"linsolver_inexact", kKeep, "no|yes", 0, "", kKeep},
    {"presolveop_tighten", kKeep, nullptr, 0, "", 3},
    {"mip_outlevel", kKeep, nullptr, 0, "", 3},
};

// presolve also takes the words of its older list.
inline constexpr const char* kPresolveRow = "presolve";
// Always numbered from 0, independent of the row's first value: "none" is 0, "basic" 1, "expanded"
// 2. The table's own words are tried before these.
inline constexpr const char* kPresolveWords2 = "none|basic|expanded";

// The other names of the table that the parser accepts for integer options;
// maxcgit warns that it is deprecated.
struct IntAliasName {
  const char* name;
  bool warn;
};
inline constexpr IntAliasName kIntAliasNames[] = {
    {"maxcgit", true}, {"maxcrossit", false}, {"feasible", false},
    {"multistart", false}, {"barrule", false}, {"lpsolver", false},
};

// Table names of double options that the parser accepts beside their
// second spelling (feastol_abs, opttol_abs); the table names maxtimecpu,
// mip_maxtimecpu and mip_maxtimereal are unknown to it.
inline constexpr const char* kDoubleTableNamesKept[] = {"feastolabs", "opttolabs"};

// ---- building the rows ---------------------------------------------------------

struct Rows {
  // Fixed capacity, since the rows are built in a constant expression. Should the table outgrow
  // it, the write past the end stops the compilation, and the number has to be raised.
  ZqParseRow rows[300];
  std::size_t count = 0;
};

// Empty entries count as well, because they hold the place of a value: "no|yes" gives 2 and
// "auto||compat" gives 3. An empty list gives 0.
constexpr int countWords(const char* s) {
  if (!*s) return 0;
  int n = 1;
  for (; *s; ++s)
    if (*s == '|') ++n;
  return n;
}

// An alias has the same slot offset as the option it stands for, so the offset leads to the
// target's row. During constant evaluation a throw is a compile error, which makes an alias
// without a target impossible to build.
constexpr int findOffsetRow(int offset) {
  for (std::size_t i = 0; i < kOptTable.size(); ++i)
    if (kOptTable[i].offset == offset && !(kOptTable[i].flags & kOptAlias)) return int(i);
  throw "alias without a target";
}

constexpr int idRow(int id) {
  for (std::size_t i = 0; i < kOptTable.size(); ++i)
    if (kOptTable[i].id == id) return int(i);
  throw "unknown identifier";
}

constexpr const char* spellingOf(int id) {
  for (const auto& n : kOptNames)
    if (n.kind == kNameSpelling && n.id == id) return n.name;
  return nullptr;
}

// Aliases are left out because buildRows() adds them in a second pass as copies of their target's
// row. Unnamed options have no name to look up.
constexpr bool integerRow(const ZqOptDesc& d) {
  return d.type == kOptInt && zqOptHasSlot(d) && !(d.flags & (kOptUnnamed | kOptAlias));
}

// Runs at compile time. The order of the passes matters: the alias passes copy finished integer
// rows, so these must exist with all their changes applied. String and double rows do not depend
// on the others and follow behind.
constexpr Rows buildRows() {
  Rows R{};
  auto add = [&R](const ZqParseRow& r) { R.rows[R.count++] = r; };
  // Integer rows: every named integer option, then the alias rows.
  for (std::size_t i = 0; i < kOptTable.size(); ++i) {
    const ZqOptDesc& d = kOptTable[i];
    if (!integerRow(d)) continue;
    // A maximum of 0 means that no upper limit is tested, which is how an infinite table maximum
    // is carried over.
    ZqParseRow r{d.name, int(i), kOptInt, kRowMain, d.hi < kInf ? int(d.hi) : 0, d.first, d.words,
                 countWords(d.words), "", ""};
    for (const IntRowChange& ch : kIntRowChanges) {
      if (!zqNameEqualNoCase(ch.name, d.name)) continue;
      if (ch.max != kKeep) r.max = ch.max;
      if (ch.words) {
        r.words = ch.words;
        r.first = ch.first;
        r.nwords = countWords(ch.words);
      }
      if (ch.nwords != kKeep) r.nwords = ch.nwords;
      r.extra = ch.extra;
    }
    if (zqNameEqualNoCase(d.name, kPresolveRow)) r.words2 = kPresolveWords2;
    add(r);
  }
  // Fixed before any alias is added, so mainOf() searches main integer rows alone and cannot
  // return an alias row.
  const std::size_t mainInts = R.count;
  auto mainOf = [&R, mainInts](int row) -> const ZqParseRow& {
    for (std::size_t k = 0; k < mainInts; ++k)
      if (R.rows[k].row == row) return R.rows[k];
    throw "alias of an option without a row";
  };
  for (const ZqOptDesc& d : kOptTable) {
    if (!(d.flags & kOptAlias)) continue;
    // The copy keeps the target's table index, maximum and words, so an alias accepts the same
    // values and writes the same slot. Just the name and the flags are its own.
    ZqParseRow r = mainOf(findOffsetRow(d.offset));
    r.name = d.name;
    r.flags = kRowSlotAlias | kRowWarn;
    add(r);
  }
  for (const IntAliasName& a : kIntAliasNames) {
    bool found = false;
    for (const auto& n : kOptNames) {
      if (n.kind != kNameAlias || !n.name || !zqNameEqualNoCase(n.name, a.name)) continue;
      ZqParseRow r = mainOf(idRow(n.id));
      r.name = n.name;
      r.flags = kRowNameAlias | (a.warn ? kRowWarn : 0u);
      add(r);
      found = true;
    }
    // Stops the compilation when kIntAliasNames holds a name that the option table does not list
    // as an alias.
    if (!found) throw "an integer alias of the parser is not an alias of the table";
  }
  // String rows.
  for (std::size_t i = 0; i < kOptTable.size(); ++i)
    if (kOptTable[i].type == kOptString && zqOptHasSlot(kOptTable[i]))
      add({kOptTable[i].name, int(i), kOptString, kRowMain, 0, 0, "", 0, "", ""});
  // Double rows: every double option that is not hidden, under its second
  // spelling when it has one.
  for (std::size_t i = 0; i < kOptTable.size(); ++i) {
    const ZqOptDesc& d = kOptTable[i];
    if (d.type != kOptDouble || !zqOptHasSlot(d) || (d.flags & kOptHidden)) continue;
    // A second spelling replaces the table name in the main row, and with it in the written file
    // and in messages. The table name is then accepted only if kDoubleTableNamesKept lists it.
    const char* spelling = spellingOf(d.id);
    add({spelling ? spelling : d.name, int(i), kOptDouble, kRowMain, 0, 0, "", 0, "", ""});
    if (spelling)
      for (const char* kept : kDoubleTableNamesKept)
        if (zqNameEqualNoCase(kept, d.name)) add({d.name, int(i), kOptDouble, kRowNameAlias, 0, 0, "", 0, "", ""});
    for (const auto& n : kOptNames) {
      if (!n.name || n.id != d.id) continue;
      if (n.kind == kNameAlias) add({n.name, int(i), kOptDouble, kRowNameAlias, 0, 0, "", 0, "", ""});
      // Behaves like an alias, but kRowWarn makes applyDouble() and the by-name functions print
      // the deprecation message first.
      if (n.kind == kNameDeprecated)
        add({n.name, int(i), kOptDouble, kRowNameAlias | kRowWarn, 0, 0, "", 0, "", ""});
    }
  }
  return R;
}

// A compile-time constant: it needs no start-up code and no lock, and pointers to its rows stay
// valid for the whole run.
constexpr Rows kRows = buildRows();

// zqParseRowByName() returns the first match, so a second row with the same name, in whatever
// letter case, could not be reached.
constexpr bool rowNamesUnique() {
  for (std::size_t i = 0; i < kRows.count; ++i)
    for (std::size_t j = i + 1; j < kRows.count; ++j)
      if (zqNameEqualNoCase(kRows.rows[i].name, kRows.rows[j].name)) return false;
  return true;
}
static_assert(rowNamesUnique(), "every name belongs to exactly one parser row");

// buildRows() simply finds no match for a misspelt name and would drop the change without notice;
// this check turns that into a compile error.
constexpr bool changesMatchRows() {
  for (const IntRowChange& ch : kIntRowChanges) {
    bool found = false;
    for (std::size_t i = 0; i < kRows.count; ++i)
      if ((kRows.rows[i].flags & kRowMain) && zqNameEqualNoCase(kRows.rows[i].name, ch.name)) found = true;
    if (!found) return false;
  }
  return true;
}
static_assert(changesMatchRows(), "a parser change names an integer option of the table");

// ---- value words ---------------------------------------------------------------

// A list entry stands for a word when it is not empty, has no blank and
// does not begin like a number (the "0|1" lists stand for numbers only; a
// sentence explains a value that has no word).
bool isWord(const char* text, std::size_t len) {
  if (len == 0) return false;
  // applyInteger() tries to read a number before it looks for words, so an entry that begins with
  // a digit could not be reached as a word anyway.
  if ((text[0] >= '0' && text[0] <= '9') || text[0] == '-' || text[0] == '+') return false;
  return std::memchr(text, ' ', len) == nullptr;
}

// `text` is a slice of a list with a length, `word` a zero-terminated string, and both must end
// together: "avx" matches neither as a prefix of "avx2" nor the other way round. Letter case is
// ignored.
bool equalsWord(const char* text, std::size_t len, const char* word) {
  for (std::size_t k = 0; k < len; ++k, ++word) {
    if (!*word) return false;
    if (zqLowerAscii(text[k]) != zqLowerAscii(*word)) return false;
  }
  return *word == '\0';
}

// Visits the words in a fixed order: the counted table words, the extra words, then the second
// list. `f` returns true to stop, so for a word listed twice the earlier value wins. Entries that
// are no words are passed over but still use up their value.
template <class F>
void forEachWord(const ZqParseRow& r, F&& f) {
  const char* text;
  std::size_t len;
  for (int k = 0; k < r.nwords && zqOptListEntry(r.words, k, &text, &len); ++k)
    if (isWord(text, len) && f(text, len, r.first + k)) return;
  if (*r.extra)
    for (int k = 0; zqOptListEntry(r.extra, k, &text, &len); ++k)
      if (isWord(text, len) && f(text, len, r.first + r.nwords + k)) return;
  if (!*r.words2) return;
  for (int k = 0; zqOptListEntry(r.words2, k, &text, &len); ++k)
    if (isWord(text, len) && f(text, len, k)) return;
}

// ---- messages --------------------------------------------------------------------

const char* readerName(int mode) { return mode == kParseTuner ? "ZQL_load_tuner_file" : "ZQL_load_param_file"; }


// ---- the three kinds of rows -------------------------------------------------------

int applyInteger(ZQ_context* zq, const ZqParseRow& r, int line, int count, char** words, int mode) {
  // Messages name the main option even when the line used an alias; the deprecation warning is
  // what shows the name as typed.
  const ZqParseRow& main = *zqParseMainRow(r.row);
  const char* name = main.name;
  const bool byName = line < 0;
  if (r.flags & kRowWarn) zqParsePrintDeprecation(zq, r);
  // In tuner mode a line with the name alone is accepted and leaves the slot as it is.
  if (count == 1) {
    if (mode == kParseTuner) return kParseHandled;
    if (byName)
      zql_printf(zq, "ZQL_set_param missing argument for '%s'\n", name);
    else
      zql_printf(zq, "%s missing argument for '%s', line %d\n", readerName(mode), name, line);
    return kParseRefused;
  }
  // A tuner line may list several values, so extra words pass there. This function reads just
  // words[1] in either mode.
  if (count > 2 && mode != kParseTuner) {
    if (byName)
      zql_printf(zq, "ZQL_set_param found extra tokens for '%s'\n", name);
    else
      zql_printf(zq, "%s found extra tokens for '%s', line %d\n", readerName(mode), name, line);
    return kParseRefused;
  }
  int* slot = zqOptIntSlot(zq->opt, zqParseRowOption(r));
  const char* text = words[1];
  char* end = nullptr;
  errno = 0;
  // Base 0 also takes hexadecimal and octal: "0x10" is 16 and "010" is 8. If no number can be
  // read, `end` stays at `text` and the value words are tried.
  const long long number = std::strtoll(text, &end, 0);
  int value = 0;
  if (end != text) {
    // Brings the number into the int range before the test of the maximum: 3000000000 becomes
    // 2147483647. It is then refused if the row has a maximum below that, and stored if it has
    // none.
    value = number > INT_MAX ? INT_MAX : (number < INT_MIN ? INT_MIN : int(number));
    if (r.max > 0 && value > r.max) {
      if (byName)
        zql_printf(zq, "ZQL_set_param finds value %d for '%s' out of range (maximum is %d)\n", value, name,
                   r.max);
      else
        zql_printf(zq, "%s finds value %d for '%s' out of range (maximum is %d), line %d\n", readerName(mode),
                   value, name, r.max, line);
      return kParseRefused;
    }
  } else if (!r.nwords && !*r.extra && !*r.words2) {
    // Reached when the text is no number and the row has no value words of any kind, so the
    // message asks for a number instead of reporting a syntax error.
    if (byName)
      zql_printf(zq, "ZQL_set_param detects bad option value '%s' for option '%s'.\n", text, name);
    else
      zql_printf(zq, "%s detects bad option value '%s' for option '%s'.\n", readerName(mode), text, name);
    zql_printf(zq, "The value for this option setting should be a simple number.\n");
    return kParseRefused;
  } else if (!zqParseWordValue(r, text, &value)) {
    if (byName)
      zql_printf(zq, "ZQL_set_param detects syntax error for '%s'\n", name);
    else
      zql_printf(zq, "%s detects syntax error for '%s', line %d\n", readerName(mode), name, line);
    return kParseRefused;
  }
  // The slot address is compared, not the name, so the side effects also follow when the option is
  // set through an alias.
  if (slot == &zq->opt.outmode) {
    *slot = value;
    openPrintFile(zq);
  } else if (slot == &zq->opt.outlev) {
    // The old value must be taken before the store. The print file is opened when output goes from
    // 0 to a positive level; a change from 2 to 3 leaves it alone.
    const int before = *slot;
    *slot = value;
    if (before == 0 && value > 0) openPrintFile(zq);
  } else {
    *slot = value;
  }
  return kParseHandled;
}

int applyString(ZQ_context* zq, const ZqParseRow& r, int line, int count, char** words, int mode) {
  // Tested before the mode, so unlike integer and double options a string option without a value
  // is refused in tuner mode too.
  if (count == 1) {
    zql_printf(zq, "Argument for %s missing, line %d\n", words[0], line);
    return kParseRefused;
  }
  // Tuner lines for string options are accepted without changing the slot; the caller collects
  // them from the words.
  if (mode == kParseTuner) return kParseHandled;
  std::size_t len = 0;
  // Adds one blank between words: for "my dir" that is 2 + 1 + 3 = 6, and the allocation adds the
  // terminating zero. Rejoining the words lets a path contain blanks, though a run of blanks or
  // tabs between two words becomes a single blank.
  for (int k = 1; k < count; ++k) len += std::strlen(words[k]) + (k > 1 ? 1 : 0);
  char* text = nullptr;
  zql_malloc_char(zq, &text, int64_t(len) + 1);
  char* out = text;
  for (int k = 1; k < count; ++k) {
    if (k > 1) *out++ = ' ';
    const std::size_t n = std::strlen(words[k]);
    std::memcpy(out, words[k], n);
    out += n;
  }
  *out = '\0';
  char** slot = zqOptStringSlot(zq->opt, zqParseRowOption(r));
  // The old text is released only after the new copy is complete, so a value that points into the
  // old text is still read correctly. The slot then owns the copy.
  zql_free_char(slot);
  *slot = text;
  // The flag belongs to the library chosen before, so a new path clears it. zqParseLine() does the
  // same when blasoption is set to its dynamic choice.
  if (slot == &zq->opt.blasoptionlib) zq->blas_initialized = 0;
  // Has to come after the store, since the function gets nothing but the context and so sees the
  // directory through it.
  if (slot == &zq->opt.outdir) validateOutDir(zq);
  return kParseHandled;
}

int applyDouble(ZQ_context* zq, const ZqParseRow& r, int line, int count, char** words, int mode) {
  if (r.flags & kRowWarn) zqParsePrintDeprecation(zq, r);
  if (count == 1) {
    if (mode == kParseTuner) return kParseHandled;
    zql_printf(zq, "Argument for %s missing, line %d\n", words[0], line);
    return kParseRefused;
  }
  if (count > 2 && mode != kParseTuner) {
    zql_printf(zq, "Extra tokens for %s, line %d\n", words[0], line);
    return kParseRefused;
  }
  char* end = nullptr;
  // strtod also understands "inf" and "nan". Infinity is stored like any other value, while NaN is
  // refused below; no range is tested here.
  const double value = std::strtod(words[1], &end);
  if (end == words[1]) {
    zql_printf(zq, "Required numerical parameter not understood for %s, line %d\n", words[0], line);
    return kParseRefused;
  }
  if (zqParseRefuseNaN(zq, words[0], value, line)) return kParseRefused;
  *zqOptDoubleSlot(zq->opt, zqParseRowOption(r)) = value;
  return kParseHandled;
}


}  // namespace

// Shared with the double setter by name, which passes -1 as the line.
bool zqParseRefuseNaN(ZQ_context* zq, const char* name, double value, int line) {
  if (!std::isnan(value)) return false;
  zql_printf(zq, "Required numerical parameter not understood for %s, line %d\n", name, line);
  return true;
}

const ZqParseRow* zqParseRows(std::size_t* count) {
  *count = kRows.count;
  return kRows.rows;
}

// Returns null for an unknown name. Retired names usually have to be looked up separately, through
// zqParseRetiredName().
const ZqParseRow* zqParseRowByName(const char* name) {
  for (std::size_t i = 0; i < kRows.count; ++i)
    if (zqNameEqualNoCase(kRows.rows[i].name, name)) return &kRows.rows[i];
  return nullptr;
}

const ZqOptDesc& zqParseRowOption(const ZqParseRow& r) { return kOptTable[r.row]; }

// Takes an index into the option table, not into the parser rows. Every parser row has a main row
// with the same index, so callers that start from a row may use the result without a null test;
// for any other index it can be null.
const ZqParseRow* zqParseMainRow(int row) {
  for (std::size_t i = 0; i < kRows.count; ++i)
    if (kRows.rows[i].row == row && (kRows.rows[i].flags & kRowMain)) return &kRows.rows[i];
  return nullptr;
}

// The first matching word decides, and *value is left untouched when none matches.
bool zqParseWordValue(const ZqParseRow& r, const char* word, int* value) {
  bool found = false;
  forEachWord(r, [&](const char* text, std::size_t len, int v) {
    if (!equalsWord(text, len, word)) return false;
    *value = v;
    found = true;
    return true;
  });
  return found;
}

// The text passed to `f` is not zero-terminated, so the callback must use `len`. Returning true
// ends the walk.
void zqParseEachWord(const ZqParseRow& r, bool (*f)(const char* text, std::size_t len, int value, void* user),
                     void* user) {
  forEachWord(r, [&](const char* text, std::size_t len, int v) { return f(text, len, v, user); });
}

// The result points into a constant list and ends after *len characters, without a terminating
// zero. Null with a length of 0 means that the value has to be written as a number.
const char* zqParseWordFor(const ZqParseRow& r, int value, std::size_t* len) {
  const char* found = nullptr;
  *len = 0;
  forEachWord(r, [&](const char* text, std::size_t n, int v) {
    if (v != value) return false;
    // The word must read back as this value: the first word that matches it
    // may stand for another value ("none" for 0 and 1).
    char word[64];
    // The copy exists to give zqParseWordValue() a zero-terminated string; a word that does not
    // fit is passed over.
    if (n >= sizeof word) return false;
    std::memcpy(word, text, n);
    word[n] = '\0';
    int back = 0;
    if (!zqParseWordValue(r, word, &back) || back != value) return false;
    found = text;
    *len = n;
    return true;
  });
  return found;
}

// Needs at least one word, as words[0] is read at once. Integer rows are tried first, then retired
// names, then strings and doubles. A negative line number marks a call by name, which changes the
// wording of many messages. The caller holds the context lock, as both the file reader and the
// by-name setters do.
int zqParseLine(ZQ_context* zq, int line, int count, char** words, int mode, int* kind) {
  *kind = kParseKindInt;
  const char* name = words[0];
  const ZqParseRow* r = zqParseRowByName(name);
  int result = 0;
  if (r && r->type == kOptInt) {
    int* blas = &zq->opt.blasoption;
    result = applyInteger(zq, *r, line, count, words, mode);
    // Compares slot addresses, so an alias of blasoption counts as well. The value is examined
    // after applyInteger() has had its chance to store it.
    if (zqOptIntSlot(zq->opt, zqParseRowOption(*r)) == blas && *blas == optWord("blasoption", "dynamic")) zq->blas_initialized = 0;
    return result;
  }
  if (const ZqOptName* retired = zqParseRetiredName(name)) {
    // A retired name only prints its message and counts as handled, so an old options file still
    // loads without an error. *kind keeps the integer kind set at the top.
    zqOptPrintDeprecation(zq, *retired);
    return kParseHandled;
  }
  if (r && r->type == kOptString) {
    *kind = kParseKindString;
    return applyString(zq, *r, line, count, words, mode);
  }
  if (r && r->type == kOptDouble) {
    *kind = kParseKindDouble;
    return applyDouble(zq, *r, line, count, words, mode);
  }
  *kind = kParseKindNone;
  if (line < 0)
    zql_printf(zq, "ZQ_set_param found unknown token '%s'\n", name);
  else
    zql_printf(zq, "ZQ_load_param_file found unknown token '%s', line %d\n", name, line);
  return kParseUnknown;
}

// Must be given a row of the parser, since the main row is used without a null test.
void zqParsePrintDeprecation(ZQ_context* zq, const ZqParseRow& r) {
  zql_printf(zq, "WARNING:  Option '%s' deprecated, please use '%s'.\n", r.name, zqParseMainRow(r.row)->name);
}

const ZqOptName* zqParseRetiredName(const char* name) {
  // Entries of this table may lack a name, so the pointer is tested before the comparison.
  for (const ZqOptName& n : kOptNames)
    if (n.kind == kNameRetired && n.name && zqNameEqualNoCase(n.name, name)) return &n;
  return nullptr;
}
