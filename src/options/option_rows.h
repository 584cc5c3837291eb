// The constant option rows: one descriptor per row of option_list.def with
// the slot's offset in ZqOptions, the other names of the options, and the
// compile-time lookups by name and by value word. Plain data: any room may
// include it to compare option values by their words.
#pragma once

#include <array>
#include <cfloat>
#include <cstddef>
#include <cstdint>
#include <limits>

#include "core/bounds.h"
#include "options/options.h"

inline constexpr double kInf = std::numeric_limits<double>::infinity();
inline constexpr double kBig = kZqInfBound;  // the conventional infinite value

enum ZqOptType : int { kOptInt = 0, kOptDouble = 1, kOptString = 2 };

// Row properties.
enum : unsigned {
  kOptHidden = 1u << 0,     // no row in the description table: settable by id only
  kOptUnmapped = 1u << 1,   // a row that the identifier queries do not know
  kOptIdByName = 1u << 2,   // hidden, but its name is known to ZQL_get_param_id
  kOptUnnamed = 1u << 3,    // has no name at all
  kOptSetOnly = 1u << 4,    // the getters refuse it
  kOptNoReset = 1u << 5,    // the reset leaves it alone
  kOptEffective = 1u << 6,  // has an effective copy in ZqEffectiveOptions
  kOptAlias = 1u << 7,      // shares the slot of another integer option
  kOptNoSlot = 1u << 8,     // retired row: refused by every setter and getter
};

// Kinds of the other names of an option.
enum ZqOptNameKind : int { kNameAlias, kNameDeprecated, kNameRetired, kNameSpelling };

struct ZqOptDefault {
  double host;    // default of host contexts and every other sub-context
  double mipsub;  // default of contexts created as MIP sub-problems
  constexpr ZqOptDefault(double v) : host(v), mipsub(v) {}
  constexpr ZqOptDefault(double h, double m) : host(h), mipsub(m) {}
};
#define ZQ_MIPSUB(host, mipsub) ZqOptDefault(host, mipsub)

struct ZqOptDesc {
  int id;
  const char* name;   // "" for the unnamed option
  int type;           // ZqOptType
  unsigned flags;     // kOpt* bits
  int offset;         // byte offset of the slot in ZqOptions; -1 without one
  double def;         // default (integral for integer options)
  double def_mipsub;  // default in MIP sub-problem contexts
  double lo, hi;      // valid range enforced before a solve
  int first;          // value of the first value word
  const char* words;  // '|'-separated value words; "" when none
  const char* doc;    // documentation text; "" when none
};

struct ZqOptName {
  int kind;          // ZqOptNameKind
  const char* name;  // nullptr: the option's own name (row deprecation)
  int id;            // option reached; 0 when the name reaches none
  int use_id;        // option a deprecation warning points to; 0 when none
};

namespace zq_options_detail {

inline constexpr ZqOptDesc kRawRows[] = {
#define ZQ_INT(id, name, flags, def, lo, hi, first, words, doc)                                              \
  {id,    ((flags) & kOptUnnamed) ? "" : #name, kOptInt, unsigned(flags), int(offsetof(ZqOptions, name)), \
   ZqOptDefault(def).host, ZqOptDefault(def).mipsub, double(lo), double(hi), first, words, doc},
#define ZQ_INT_E(id, name, flags, ...) ZQ_INT(id, name, (flags) | kOptEffective, __VA_ARGS__)
#define ZQ_DBL(id, name, flags, def, lo, hi, doc)                                                           \
  {id,  #name, kOptDouble, unsigned(flags), int(offsetof(ZqOptions, name)), ZqOptDefault(def).host, \
   ZqOptDefault(def).mipsub, double(lo), double(hi), 0, "", doc},
#define ZQ_DBL_E(id, name, flags, ...) ZQ_DBL(id, name, (flags) | kOptEffective, __VA_ARGS__)
#define ZQ_STR(id, name, flags, doc) \
  {id, #name, kOptString, unsigned(flags), int(offsetof(ZqOptions, name)), 0.0, 0.0, -kInf, kInf, 0, "", doc},
#define ZQ_INT_ALIAS(id, name, target, first, words, doc)                                             \
  {id, #name, kOptInt, kOptAlias, int(offsetof(ZqOptions, target)), 0.0, 0.0, -kInf, kInf, first, words, \
   doc},
#define ZQ_NOSLOT(id, name, type, doc) \
  {id, #name, type, kOptNoSlot | kOptUnmapped, -1, 0.0, 0.0, -kInf, kInf, 0, "", doc},
#include "options/option_list.def"
};

inline constexpr std::size_t kNumRows = std::size(kRawRows);

// The rows with the default and range of each alias taken from its target.
constexpr std::array<ZqOptDesc, kNumRows> resolveAliases() {
  std::array<ZqOptDesc, kNumRows> t{};
  for (std::size_t i = 0; i < kNumRows; ++i) t[i] = kRawRows[i];
  for (auto& a : t) {
    if (!(a.flags & kOptAlias)) continue;
    for (const auto& r : kRawRows)
      if (!(r.flags & kOptAlias) && r.offset == a.offset) {
        a.def = r.def;
        a.def_mipsub = r.def_mipsub;
        a.lo = r.lo;
        a.hi = r.hi;
      }
  }
  return t;
}

}  // namespace zq_options_detail

// Every option row, in the order of option_list.def.
inline constexpr std::array<ZqOptDesc, zq_options_detail::kNumRows> kOptTable =
    zq_options_detail::resolveAliases();

inline constexpr ZqOptName kOptNames[] = {
#define ZQ_NAME(kind, name, id, use_id) {kind, name, id, use_id},
#include "options/option_list.def"
};

inline constexpr int kMaxOptId = 4012;

// ---- compile-time lookups -----------------------------------------------------

namespace zq_options_detail {

constexpr bool sameName(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (*a != *b) return false;
  return *a == *b;
}

}  // namespace zq_options_detail

// The row of an option identifier in kOptTable. An unknown identifier stops
// the compilation.
consteval int optRowOfId(int id) {
  for (std::size_t r = 0; r < kOptTable.size(); ++r)
    if (kOptTable[r].id == id) return int(r);
  throw "no option row with this identifier";
}

// The row of an option by its own name, an alias or a second spelling. An
// unknown name stops the compilation.
consteval int optRowOf(const char* name) {
  using zq_options_detail::sameName;
  for (std::size_t r = 0; r < kOptTable.size(); ++r)
    if (kOptTable[r].offset >= 0 && sameName(kOptTable[r].name, name)) return int(r);
  for (const ZqOptName& n : kOptNames)
    if (n.name && (n.kind == kNameAlias || n.kind == kNameSpelling) && sameName(n.name, name))
      return optRowOfId(n.id);
  throw "no option of this name";
}

// The value that `word` stands for in the row of integer option `name`:
//   if (zq->eff.hessopt == optWord("hessopt", "lbfgs")) ...
// An unknown option, an option without value words or a word the row does
// not have stops the compilation.
consteval int optWord(const char* name, const char* word) {
  const ZqOptDesc& d = kOptTable[std::size_t(optRowOf(name))];
  if (d.type != kOptInt) throw "option has no value words";
  int k = 0;
  for (const char* p = d.words; *p; ++k) {
    const char* w = word;
    const char* q = p;
    while (*q && *q != '|' && *w && *q == *w) ++q, ++w;
    if (*w == '\0' && (*q == '|' || *q == '\0') && q != p) return d.first + k;
    while (*q && *q != '|') ++q;
    p = *q ? q + 1 : q;
  }
  throw "option has no such value word";
}
