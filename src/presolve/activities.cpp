// Row activities on the presolve's row store.
#include "presolve/activities.h"

#include <cfloat>

#include "core/context.h"
#include "presolve/presolve.h"
#include "presolve/sparse_storage.h"
#include "runtime/alloc.h"

namespace {

double rowConstant(const ZQ_context* zq, int row) { return zq->con_constants ? zq->con_constants[row] : 0.0; }

// One activity side: sign +1 for the minimum, -1 for the maximum.
double activity(ZQ_context* zq, int row, int skipVar, const double* lo, const double* up, const SparseStorage* s,
                int* boundUsed, int* infVar, int sign, bool recordVariant) {
  const double inf = zq->opt.bndrange;
  // The value an infinite contribution gives the sum: -DBL_MAX for a minimum, DBL_MAX for a
  // maximum.
  const double big = sign > 0 ? -DBL_MAX : DBL_MAX;
  double sum = rowConstant(zq, row);
  int count = 0;
  int theVar = -1;
  for (int64_t p = s->rows[row].start; p < s->rows[row].end; ++p) {
    const int v = s->cols[p];
    const double a = s->values[p];
    // Must come before v is used as an index.
    if (v < 0 || v == skipVar) continue;
    // Cleared only for variables of this row, so boundUsed is meaningful only together with the
    // row it was computed for.
    if (!recordVariant && boundUsed) boundUsed[v] = 0;
    if (a == 0.0) continue;
    // Minimum: a > 0 takes the lower bound; maximum: a > 0 takes the upper.
    const bool useLower = (a > 0) == (sign > 0);
    // For 2x - 3y with x in [1, 4] and y in [0, 5], the minimum is 2*1 - 3*5 = -13 and the maximum
    // 2*4 - 3*0 = 8.
    const double bound = useLower ? lo[v] : up[v];
    const bool infinite = useLower ? bound <= -inf : bound >= inf;
    if (infinite) {
      if (recordVariant || skipVar < 0) {
        // A second infinite contribution resets the variable to -1, as no single one is then
        // responsible.
        theVar = count == 0 ? v : -1;
        ++count;
      }
      sum = big;
      continue;
    }
    // Once the sum has reached the infinite range, further finite terms are neither added nor
    // marked as used.
    if (sign > 0 ? sum > -inf : sum < inf) {
      sum += a * bound;
      if (boundUsed && !recordVariant) boundUsed[v] = useLower ? 1 : 2;
    }
  }
  if (infVar) *infVar = count > 0 ? theVar : -1;
  return sum;
}

}  // namespace

void presolveComputeRowActivities(ZQ_context* zq, ZqPresolve* record, int row) {
  ZqRowActivity& a = record->activities[row];
  // Rows of another type get the widest range, which implies nothing about their variables.
  if (!zq->con_types || zq->con_types[row] != 1) {
    a = ZqRowActivity{-DBL_MAX, DBL_MAX, -1, -1};
    return;
  }
  a.minAct = activity(zq, row, -1, zq->app_xLoTight, zq->app_xUpTight, record->rowStore, nullptr, &a.minInfVar, 1,
                      true);
  a.maxAct = activity(zq, row, -1, zq->app_xLoTight, zq->app_xUpTight, record->rowStore, nullptr, &a.maxInfVar, -1,
                      true);
}

void presolveComputeAllActivities(ZQ_context* zq, ZqPresolve* record) {
  if (!record->activities) {
    void* block = nullptr;
    // Asks for at least one record, so the size is not zero when there are no rows.
    zql_malloc(zq, &block, static_cast<int64_t>(sizeof(ZqRowActivity)) * (record->m > 0 ? record->m : 1));
    record->activities = static_cast<ZqRowActivity*>(block);
  }
  for (int i = 0; i < record->m; ++i) presolveComputeRowActivities(zq, record, i);
}

double presolveComputeMinActivity(ZQ_context* zq, int row, int skipVar, const double* lo, const double* up,
                                  const SparseStorage* store, int* boundUsed, int* infVar) {
  return activity(zq, row, skipVar, lo, up, store, boundUsed, infVar, 1, false);
}

double presolveComputeMaxActivity(ZQ_context* zq, int row, int skipVar, const double* lo, const double* up,
                                  const SparseStorage* store, int* boundUsed, int* infVar) {
  return activity(zq, row, skipVar, lo, up, store, boundUsed, infVar, -1, false);
}

// Gives status 1 to the bounds the activity relied on. boundUsed must come from an activity call
// for the same row and skipVar.
void updateBndStatus(ZQ_context* zq, const SparseStorage* s, int row, int skipVar, const int* boundUsed) {
  for (int64_t p = s->rows[row].start; p < s->rows[row].end; ++p) {
    const int v = s->cols[p];
    if (v == skipVar) continue;
    if (boundUsed[v] == 1) zq->var_lo_status[v] = 1;
    if (boundUsed[v] == 2) zq->var_up_status[v] = 1;
  }
}

// Changes nothing. Answers 0 as soon as the activity leans on a bound of another variable whose
// status is -1, and 1 otherwise, also for an empty row. Here rowStarts[row + 1] ends the row.
int canRemoveBound(ZQ_context* zq, int row, int var, const int* columns, const int64_t* rowStarts,
                   const int* boundUsed) {
  for (int64_t p = rowStarts[row]; p < rowStarts[row + 1]; ++p) {
    const int v = columns[p];
    if (v == var) continue;
    if (boundUsed[v] == 1 && zq->var_lo_status[v] == -1) return 0;
    if (boundUsed[v] == 2 && zq->var_up_status[v] == -1) return 0;
  }
  return 1;
}
