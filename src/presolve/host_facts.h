// Facts about the host's problem that the presolve asks about one variable
// or one Jacobian entry at a time, and the names it prints.
#pragma once

#include <cstdint>

#include "runtime/alloc.h"

struct ZQ_context;

// The variable appears only linearly (its linear-only flag, or the host
// declared it linear).
int presolveVarIsLinear(const ZQ_context* zq, int var);
// The objective is linear (or absent) in the variable.
int presolveObjLinearIn(const ZQ_context* zq, int var);
// The Jacobian entry (row, var) is nonlinear: the row is not linear and the
// entry is marked quadratic or coming from a callback.
int presolveEntryIsNonlinear(const ZQ_context* zq, int row, int var);
// Position of the entry (row, var) in the host Jacobian, or -1.
int64_t presolveFindJacPos(const ZQ_context* zq, int row, int var);

// The answers of presolveFindJacPos for a pass over many rows: the host
// entries are grouped by row once, and the entries of the row open at a
// time are marked by variable, so that a pass over every row costs in
// proportion to the Jacobian's length instead of a scan per entry (rows
// added after the load, such as a node's cuts, have no row start and would
// be scanned over the whole Jacobian).
class HostJacLookup {
 public:
  explicit HostJacLookup(ZQ_context* zq);
  HostJacLookup(const HostJacLookup&) = delete;
  HostJacLookup& operator=(const HostJacLookup&) = delete;
  // Marks the entries of row (0 <= row < app_m); closes the row open before.
  void open(int row);
  // Position of the entry (open row, var), or -1.
  int64_t find(int var) const { return var >= 0 && var < n_ ? mark_[var] : -1; }

 private:
  void close();
  int n_, m_, open_ = -1;
  ZqWork<int64_t> start_;  // m_ + 1 row starts into pos_
  ZqWork<int64_t> pos_;    // host positions by row, ascending within a row
  ZqWork<int64_t> mark_;   // per variable: its first position in the open row, or -1
  const int* vars_;
};
// The host gave the variable an initial value.
int presolveInitValueGiven(const ZQ_context* zq, int var);
// Marks in inCallback [app_n] every variable that a host evaluation
// callback of the model lists.
void presolveMarkCallbackVars(const ZQ_context* zq, int* inCallback);

// Names for messages: the host's name cut to 15 characters, else "x%d" /
// "c%d". The buffer must hold 32 characters.
const char* presolveVarName(const ZQ_context* zq, int var, char* buffer);
const char* presolveConName(const ZQ_context* zq, int con, char* buffer);
