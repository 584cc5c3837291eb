// The lookups over the option rows that the queries, the setters, the
// defaults and the options files share.
#pragma once

#include <cstddef>

#include "options/option_rows.h"

struct ZQ_context;

// ---- lookups ----------------------------------------------------------------

// Any descriptor by identifier (hidden, unmapped and retired rows included).
const ZqOptDesc* zqOptById(int id);
// The row that the identifier queries see: NULL for hidden and unmapped rows.
const ZqOptDesc* zqOptQueryRow(int id);
// True when the option has a slot that the setters and getters reach.
constexpr bool zqOptHasSlot(const ZqOptDesc& d) { return d.offset >= 0 && !(d.flags & kOptNoSlot); }

// The deprecation of an option's own name and identifier (mip_heuristic), or
// NULL.
const ZqOptName* zqOptRowDeprecation(int id);
// The retired name that still owns identifier id (shiftinit), or NULL.
const ZqOptName* zqOptRetiredId(int id);
// Prints "WARNING:  Option '<name>' deprecated, please use '<other>'." for a
// deprecated or retired name.
void zqOptPrintDeprecation(ZQ_context* zq, const ZqOptName& n);

// Case-insensitive equality of option names and value words (ASCII).
bool zqOptNameEqual(const char* a, const char* b);

// Number of value words of a row.
int zqOptWordCount(const ZqOptDesc& d);
// The value word at index k (0 <= k < count) as a pointer into the row and a
// length; false for an index outside the row.
bool zqOptWord(const ZqOptDesc& d, int k, const char** text, std::size_t* len);
// Entry k of a '|'-separated list of words, as zqOptWord.
bool zqOptListEntry(const char* list, int k, const char** text, std::size_t* len);

// Slots of a descriptor in an option record.
inline int* zqOptIntSlot(ZqOptions& o, const ZqOptDesc& d) {
  return reinterpret_cast<int*>(reinterpret_cast<char*>(&o) + d.offset);
}
inline double* zqOptDoubleSlot(ZqOptions& o, const ZqOptDesc& d) {
  return reinterpret_cast<double*>(reinterpret_cast<char*>(&o) + d.offset);
}
inline char** zqOptStringSlot(ZqOptions& o, const ZqOptDesc& d) {
  return reinterpret_cast<char**>(reinterpret_cast<char*>(&o) + d.offset);
}
