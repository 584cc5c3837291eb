// Parallel linear rows: classes of rows whose live coefficients are
// proportional, with their bounds checked against each other. Among
// parallel equalities with the same right-hand side all but one go; among
// parallel one-sided rows bounding the same side only the tightest stays.
// The implied-equality reduction uses the same grouping to pair rows that
// bound their common function from opposite sides.
#pragma once

#include <cstdint>

#include "runtime/alloc.h"

struct ZQ_context;
struct ZqPresolve;

// Bound kinds of updateBounds.
inline constexpr int kRowKindLower = 1;
inline constexpr int kRowKindUpper = 2;
inline constexpr int kRowKindEqual = 4;

// The rows of one mode renumbered 0 ... R-1 and their live columns 0 ... Q-1
// (order of first occurrence), with the column-wise copy of those rows.
struct ZqRowClassSet {
  int R = 0;
  int Q = 0;
  ZqWork<int> appRowOf;       // [R]
  ZqWork<int64_t> colStart;   // [Q + 1]
  ZqWork<int> rowOfEntry;     // row of each entry, increasing within a column
  ZqWork<double> value;
  ZqWork<double> upper;       // [app_m] shifted bounds and kinds
  ZqWork<double> lower;
  ZqWork<int> kind;
  ZqWork<int> label;          // [R]
  // Selects the linear rows not removed whose host bound type is 4
  // (equalityMode) or 1 and 2 (inequalityMode), and fills the shifted bounds.
  ZqRowClassSet(ZQ_context* zq, ZqPresolve* record, int equalityMode, int inequalityMode);
};

// Shifted bounds: the presolve bounds less the row constant and the
// contributions of removed variables of known value; kind 1 lower only, 2
// upper only, 4 equality, -1 otherwise.
void updateBounds(ZQ_context* zq, ZqPresolve* record, double* upper, double* lower, int* kind);
// The row-class grouping (mode 1 duplicates, 2 implied equalities): labels
// the rows (positive = class, -1 none) and returns one above the largest
// label; in mode 2 a contradiction returns -1 with *badRow the host index
// of the offending row.
int groupDuplicateLinearRows(ZQ_context* zq, ZqRowClassSet& set, int equalityFlag, int mode, int* badRow);
// Marks in keep [R] the row to keep in each class of one-sided rows.
void markTightestForDuplicateRows(ZQ_context* zq, ZqPresolve* record, const ZqRowClassSet& set, int labelCount,
                                  const int* classSize, int* keep);
// One mode ((1, 0) equalities, (0, 1) one-sided rows): rows removed.
int detectDuplicateLinearRows(ZQ_context* zq, ZqPresolve* record, int equalityMode, int inequalityMode);
// Both modes; the number removed by the inequality mode.
int detectDuplicateLinearCons(ZQ_context* zq, ZqPresolve* record, int reserved);
// The first live coefficient of a host row in row-store order (0 when none).
double firstLiveCoef(const ZQ_context* zq, const ZqPresolve* record, int row);
