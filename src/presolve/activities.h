// Activity bounds of linear rows: the smallest and largest value a row can
// take when every variable ranges over its bounds, with the bookkeeping of
// which variable bounds an activity relies on.
#pragma once

#include <cstdint>

struct ZQ_context;
struct ZqPresolve;
struct SparseStorage;

struct ZqRowActivity {
  double minAct;   // -DBL_MAX when unbounded below
  double maxAct;
  int minInfVar;   // the only variable making minAct infinite, else -1
  int maxInfVar;
};

// Creates the records when absent and computes every row from the
// tightened bounds.
void presolveComputeAllActivities(ZQ_context* zq, ZqPresolve* record);
void presolveComputeRowActivities(ZQ_context* zq, ZqPresolve* record, int row);
// Minimum (maximum) activity of row leaving out skipVar, over the bounds lo
// and up. boundUsed (optional) receives 1 or 2 for the bound each variable
// contributed; with skipVar < 0, *infVar the only variable with an infinite
// contribution, or -1.
double presolveComputeMinActivity(ZQ_context* zq, int row, int skipVar, const double* lo, const double* up,
                                  const SparseStorage* store, int* boundUsed, int* infVar);
double presolveComputeMaxActivity(ZQ_context* zq, int row, int skipVar, const double* lo, const double* up,
                                  const SparseStorage* store, int* boundUsed, int* infVar);
void updateBndStatus(ZQ_context* zq, const SparseStorage* store, int row, int skipVar, const int* boundUsed);
int canRemoveBound(ZQ_context* zq, int row, int var, const int* columns, const int64_t* rowStarts,
                   const int* boundUsed);
