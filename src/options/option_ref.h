// Compile-time references to rows of the option table by name: a list that
// names an option this way fails to compile when the name is not a row of
// option_list.def, so the lists of the options files, the printers and the
// copies are keyed to the table and never restate an option's properties.
#pragma once

#include <cstddef>

#include "options/option_table.h"

namespace zq_options_detail {

constexpr char lowerChar(char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; }

constexpr bool sameName(const char* a, const char* b) {
  for (; *a && *b; ++a, ++b)
    if (lowerChar(*a) != lowerChar(*b)) return false;
  return *a == *b;
}

// Index of the named row; unknown names end constant evaluation.
constexpr int rowIndexOf(const char* name) {
  for (std::size_t i = 0; i < kOptTable.size(); ++i)
    if (*kOptTable[i].name && sameName(kOptTable[i].name, name)) return int(i);
  throw "not a row of the option table";
}

}  // namespace zq_options_detail

// Index in kOptTable of the row called `name` (its table name).
consteval int optRow(const char* name) { return zq_options_detail::rowIndexOf(name); }
