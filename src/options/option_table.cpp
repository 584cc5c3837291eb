// Lookups in the option table, and the compile-time checks that keep the rows
// of option_list.def consistent.
#include "options/option_table.h"

#include <cstring>

#include "core/output.h"

namespace {

constexpr char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

// The loop stops at the end of the shorter string, so the last comparison tells a full match from
// a prefix: "tol" against "tolx" ends as '\0' against 'x' and is unequal.
constexpr bool equalNoCase(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (lowerAscii(*a) != lowerAscii(*b)) return false;
  return *a == *b;
}

// Row index of every identifier, -1 for an identifier without a row.
constexpr std::array<int16_t, kMaxOptId + 1> buildIdIndex() {
  std::array<int16_t, kMaxOptId + 1> index{};
  // Row 0 is a real row, so the zeros from the initialisation must become -1 before rows are
  // entered.
  for (auto& i : index) i = -1;
  for (std::size_t r = 0; r < kOptTable.size(); ++r) index[kOptTable[r].id] = int16_t(r);
  return index;
}
constexpr auto kIdIndex = buildIdIndex();

// ---- compile-time checks of the rows -----------------------------------------

constexpr bool idsValidAndUnique() {
  for (std::size_t i = 0; i < kOptTable.size(); ++i) {
    if (kOptTable[i].id <= 0 || kOptTable[i].id > kMaxOptId) return false;
    for (std::size_t j = i + 1; j < kOptTable.size(); ++j)
      if (kOptTable[i].id == kOptTable[j].id) return false;
  }
  return true;
}
static_assert(idsValidAndUnique(), "option identifiers must be unique and within 1..kMaxOptId");

// Unnamed rows and entries with a null name are skipped. Names must not collide across the two
// tables either, because ZQL_get_param_id returns at the first match.
constexpr bool namesUnique() {
  for (std::size_t i = 0; i < kOptTable.size(); ++i) {
    const char* a = kOptTable[i].name;
    if (!*a) continue;
    for (std::size_t j = i + 1; j < kOptTable.size(); ++j)
      if (equalNoCase(a, kOptTable[j].name)) return false;
    for (const auto& n : kOptNames)
      if (n.name && equalNoCase(a, n.name)) return false;
  }
  for (std::size_t i = 0; i < std::size(kOptNames); ++i)
    for (std::size_t j = i + 1; j < std::size(kOptNames); ++j)
      if (kOptNames[i].name && kOptNames[j].name && equalNoCase(kOptNames[i].name, kOptNames[j].name))
        return false;
  return true;
}
static_assert(namesUnique(), "every option name is spelled once, without regard to case");

constexpr bool defaultsInRange() {
  for (const auto& d : kOptTable) {
    if (d.type == kOptString || (d.flags & kOptNoSlot)) continue;
    if (d.def < d.lo || d.def > d.hi || d.def_mipsub < d.lo || d.def_mipsub > d.hi) return false;
    // The round trip through int rejects a fractional default of an integer option: 2.5 becomes
    // 2.0 and differs.
    if (d.type == kOptInt && (d.def != double(int(d.def)) || d.def_mipsub != double(int(d.def_mipsub))))
      return false;
  }
  return true;
}
static_assert(defaultsInRange(), "a default lies outside its option's range");

// "#a\n#b\n" passes; "#a" without its newline fails, and so does a blank line, since it does not
// begin with '#'.
constexpr bool docsWellFormed() {
  for (const auto& d : kOptTable) {
    const char* p = d.doc;
    if (!*p) continue;
    while (*p) {  // each line begins with '#' and ends with a newline
      if (*p != '#') return false;
      while (*p && *p != '\n') ++p;
      if (*p != '\n') return false;
      ++p;
    }
  }
  return true;
}
static_assert(docsWellFormed(), "documentation lines begin with '#' and end with a newline");

constexpr bool wordsOnlyOnIntegers() {
  for (const auto& d : kOptTable)
    if (d.type != kOptInt && *d.words) return false;
  return true;
}
static_assert(wordsOnlyOnIntegers(), "only integer options have value words");

// resolveAliases copies default and range from the rows at the same offset. Without a target the
// alias would keep its placeholder zeros and infinite range; with two, the later row would win.
constexpr bool aliasesResolve() {
  for (const auto& a : kOptTable) {
    if (!(a.flags & kOptAlias)) continue;
    int targets = 0;
    for (const auto& r : kOptTable)
      if (!(r.flags & kOptAlias) && r.offset == a.offset && r.type == kOptInt) ++targets;
    if (targets != 1) return false;
  }
  return true;
}
static_assert(aliasesResolve(), "an alias must share the slot of exactly one integer option");

constexpr bool otherNamesResolve() {
  for (const auto& n : kOptNames) {
    // A retired name may have id 0 or an identifier without a row; the other kinds must lead to a
    // row.
    if (n.kind != kNameRetired && (n.id <= 0 || kIdIndex[n.id] < 0)) return false;
    // The replacement needs a name of its own because the deprecation warning prints it.
    if (n.use_id && (n.use_id > kMaxOptId || kIdIndex[n.use_id] < 0 || !*kOptTable[kIdIndex[n.use_id]].name))
      return false;
    if ((n.kind == kNameDeprecated || n.kind == kNameRetired) && !n.use_id) return false;
    if (!n.name && n.kind != kNameDeprecated) return false;
  }
  return true;
}
static_assert(otherNamesResolve(), "other names must reach existing options");

constexpr int countEffective() {
  int n = 0;
  for (const auto& d : kOptTable)
    if (d.flags & kOptEffective) ++n;
  return n;
}
// Giving a row kOptEffective, or taking it away, stops the build until this number changes too.
// Alias rows carry only kOptAlias and do not count.
static_assert(countEffective() == 22, "the solve driver resolves 22 options into effective copies");

}  // namespace

const ZqOptDesc* zqOptById(int id) {
  // The range test must come first, as it keeps the index inside kIdIndex.
  if (id <= 0 || id > kMaxOptId || kIdIndex[id] < 0) return nullptr;
  return &kOptTable[kIdIndex[id]];
}

const ZqOptDesc* zqOptQueryRow(int id) {
  const ZqOptDesc* d = zqOptById(id);
  // Retired rows are refused here as well, since ZQ_NOSLOT gives them kOptUnmapped.
  if (!d || (d->flags & (kOptHidden | kOptUnmapped))) return nullptr;
  return d;
}

const ZqOptName* zqOptRowDeprecation(int id) {
  for (const auto& n : kOptNames)
    if (n.kind == kNameDeprecated && !n.name && n.id == id) return &n;
  return nullptr;
}

const ZqOptName* zqOptRetiredId(int id) {
  // A retired name that reaches no option holds id 0, so a query for 0 would otherwise match it.
  if (id <= 0) return nullptr;
  for (const auto& n : kOptNames)
    if (n.kind == kNameRetired && n.id == id) return &n;
  return nullptr;
}

// Pass only deprecated or retired entries: otherNamesResolve guarantees them a use_id with a row,
// while an alias may hold 0, for which zqOptById returns NULL.
void zqOptPrintDeprecation(ZQ_context* zq, const ZqOptName& n) {
  const char* name = n.name ? n.name : zqOptById(n.id)->name;
  zql_printf(zq, "WARNING:  Option '%s' deprecated, please use '%s'.\n", name, zqOptById(n.use_id)->name);
}

bool zqOptNameEqual(const char* a, const char* b) { return equalNoCase(a, b); }

// Counts separators plus one, so "a|b|c" gives 3; the empty list needs its own test or it would
// give 1.
int zqOptWordCount(const ZqOptDesc& d) {
  if (!*d.words) return 0;
  int n = 1;
  for (const char* p = d.words; *p; ++p)
    if (*p == '|') ++n;
  return n;
}

// k is a position counted from 0, not an option value; the word at k stands for d.first + k.
bool zqOptWord(const ZqOptDesc& d, int k, const char** text, std::size_t* len) {
  return zqOptListEntry(d.words, k, text, len);
}

// For "auto|on|off" and k = 1, the loop steps past the first bar and the result is "on" with
// length 2. The text points into the list and is not zero-terminated there, so callers must use
// the length. On failure neither output is written.
bool zqOptListEntry(const char* list, int k, const char** text, std::size_t* len) {
  if (k < 0 || !*list) return false;
  const char* p = list;
  for (; k > 0; --k) {
    p = std::strchr(p, '|');
    if (!p) return false;
    ++p;
  }
  const char* end = std::strchr(p, '|');
  *text = p;
  *len = end ? std::size_t(end - p) : std::strlen(p);
  return true;
}
