// The multistart repository and its file.
#include "solve/ms_repository.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/context.h"
#include "core/output.h"
#include "runtime/numeric.h"
#include "zoquel.h"

namespace {

// Memory of the repository comes from the C heap: a slot that cannot be had
// shrinks the capacity instead of ending the run.
template <class T>
T* heapArray(int64_t count) {
  // The count is raised to at least 1, so NULL means only that memory ran out and never that the
  // count was zero. The memory is zeroed, and MSREPdestruct relies on this: a pointer not yet set
  // is NULL and can be freed like any other.
  return static_cast<T*>(std::calloc(static_cast<size_t>(std::max<int64_t>(count, 1)), sizeof(T)));
}

// -1 when point a is better than point b by objective and the two
// feasibility errors, 1 when worse, 0 on a tie of the three.
int compareFront(const ZqMsRepository* r, int a, int b) {
  // With any other goal the objective is ignored and the feasibility errors alone rank the points.
  // When minimising, objectives 3 and 5 give -1 for the first point whatever the errors are; the
  // absolute error counts only when the objectives are exactly equal, and the relative error only
  // after that.
  if (r->goal == 0 || r->goal == 1) {
    if (r->obj[a] != r->obj[b]) {
      const bool better = r->goal == 0 ? r->obj[a] < r->obj[b] : r->obj[a] > r->obj[b];
      return better ? -1 : 1;
    }
  }
  if (r->abs_feas[a] != r->abs_feas[b]) return r->abs_feas[a] < r->abs_feas[b] ? -1 : 1;
  if (r->rel_feas[a] != r->rel_feas[b]) return r->rel_feas[a] < r->rel_feas[b] ? -1 : 1;
  return 0;
}

// A tolerance of zero means exact equality, not a comparison with a tiny margin.
bool sameValue(double a, double b, double tol) { return tol > 0.0 ? equalFloatsLarge(a, b, tol) != 0 : a == b; }

// A point is a duplicate only if the objective, all variables and, when given, all multipliers
// match one and the same stored point. Two solutions with equal x but different multipliers are
// therefore both kept, while a NULL lambda leaves the multipliers out of the test. A negative
// tolerance is treated as zero.
bool isDuplicate(const ZqMsRepository* r, const double* x, const double* lambda, double obj) {
  const double tol = std::max(0.0, r->save_tol);
  for (int k = 0; k < r->count; ++k) {
    if (!sameValue(r->obj[k], obj, tol)) continue;
    bool same = true;
    for (int j = 0; same && j < r->n; ++j) same = sameValue(r->points[k][j], x[j], tol);
    for (int j = 0; same && lambda && j < r->n + r->m; ++j) same = sameValue(r->lambdas[k][j], lambda[j], tol);
    if (same) return true;
  }
  return false;
}

// On a tie of objective and feasibility, a larger optimality error of either kind makes a point
// the worse one. The result is a valid slot only if at least one point is stored; MSREPaddPoint
// calls it only for a full repository of positive capacity.
int worstPoint(const ZqMsRepository* r) {
  int w = 0;
  for (int i = 1; i < r->count; ++i) {
    const int c = compareFront(r, i, w);
    if (c > 0 || (c == 0 && (r->abs_opt[i] > r->abs_opt[w] || r->rel_opt[i] > r->rel_opt[w]))) w = i;
  }
  return w;
}

}  // namespace

ZqMsRepository* MSREPconstruct(ZQ_context* zq, int capacity, int writeFlag, int goal, int n, int m,
                               double saveTol) {
  if (capacity < 0 || n <= 0 || m < 0) return nullptr;
  auto* r = heapArray<ZqMsRepository>(1);
  if (!r) return nullptr;
  r->capacity = capacity;
  r->save_tol = saveTol;
  r->write_flag = writeFlag;
  r->goal = goal;
  r->n = n;
  r->m = m;
  // Capacity zero is a valid repository without arrays: MSREPaddPoint returns at once for it and
  // no file is written. NULL stays reserved for bad arguments and failed allocation.
  if (capacity == 0) return r;
  r->obj = heapArray<double>(capacity);
  r->abs_feas = heapArray<double>(capacity);
  r->rel_feas = heapArray<double>(capacity);
  r->abs_opt = heapArray<double>(capacity);
  r->rel_opt = heapArray<double>(capacity);
  r->status = heapArray<int>(capacity);
  r->solve_no = heapArray<int>(capacity);
  r->written = heapArray<int>(capacity);
  r->points = heapArray<double*>(capacity);
  r->lambdas = heapArray<double*>(capacity);
  // Only the vectors of slot 0 are made here; MSREPaddPoint makes those of later slots when they
  // are first needed. A repository that was constructed can thus hold at least one point.
  if (r->points) r->points[0] = heapArray<double>(n);
  if (r->lambdas) r->lambdas[0] = heapArray<double>(n + m);
  if (!r->obj || !r->abs_feas || !r->rel_feas || !r->abs_opt || !r->rel_opt || !r->status || !r->solve_no ||
      !r->written || !r->points || !r->lambdas || !r->points[0] || !r->lambdas[0]) {
    MSREPdestruct(&r);
    return nullptr;
  }
  // The count is still zero, so this writes the header alone and replaces the points of an earlier
  // run.
  if (writeFlag == 1) writeToFile(r, zq);
  return r;
}

void MSREPdestruct(ZqMsRepository** place) {
  ZqMsRepository* r = place ? *place : nullptr;
  if (!r) return;
  // The arrays may be missing when the constructor gave up halfway, hence the tests. A lowered
  // capacity loses no vectors, because slots are filled in order and those beyond the count own
  // nothing.
  for (int k = 0; k < r->capacity; ++k) {
    if (r->points) std::free(r->points[k]);
    if (r->lambdas) std::free(r->lambdas[k]);
  }
  for (void* p : {static_cast<void*>(r->obj), static_cast<void*>(r->abs_feas), static_cast<void*>(r->rel_feas),
                  static_cast<void*>(r->abs_opt), static_cast<void*>(r->rel_opt), static_cast<void*>(r->status),
                  static_cast<void*>(r->solve_no), static_cast<void*>(r->written), static_cast<void*>(r->points),
                  static_cast<void*>(r->lambdas)}) {
    std::free(p);
  }
  std::free(r);
  *place = nullptr;
}

void MSREPaddPoint(ZqMsRepository* r, ZQ_context* zq, const double* x, const double* lambda, int status,
                   int solveNo, double obj, double absFeas, double relFeas, double absOpt, double relOpt) {
  if (!r || r->capacity == 0) return;
  if (isDuplicate(r, x, lambda, obj)) return;
  if (r->count < r->capacity && r->count >= 1 && !r->points[r->count]) {
    double* px = heapArray<double>(r->n);
    double* pl = heapArray<double>(r->n + r->m);
    if (!px || !pl) {
      std::free(px);
      std::free(pl);
      // The failure is permanent: with 7 points stored out of 100, the capacity becomes 7 and no
      // further slot is tried. The new point is not dropped but goes on to compete with the worst
      // stored one.
      r->capacity = r->count;
      zql_printf(zq, "WARNING: cannot allocate more memory for multi-start repository\n");
    } else {
      r->points[r->count] = px;
      r->lambdas[r->count] = pl;
    }
  }
  if (r->capacity == 0) return;
  int slot;
  const bool full = r->count >= r->capacity;
  if (!full) {
    slot = r->count;
  } else {
    slot = worstPoint(r);
    // The new point goes into the scratch position of the comparison.
    const double keep[5] = {r->obj[slot], r->abs_feas[slot], r->rel_feas[slot], r->abs_opt[slot], r->rel_opt[slot]};
    int c;
    {
      // A shallow copy of the record, with three of its arrays pointed at local pairs, lets
      // compareFront rank the new point (index 0) against the worst stored one (index 1) under the
      // same goal. The real arrays stay untouched, and the copy owns nothing that must be freed.
      ZqMsRepository probe = *r;
      double o[2] = {obj, keep[0]}, af[2] = {absFeas, keep[1]}, rf[2] = {relFeas, keep[2]};
      probe.obj = o;
      probe.abs_feas = af;
      probe.rel_feas = rf;
      c = compareFront(&probe, 0, 1);
    }
    // On a tie of objective and feasibility one better optimality error is enough, and an equal
    // relative error also counts. Of two points with the same five values but different x, the
    // newer one therefore stays.
    const bool replace = c < 0 || (c == 0 && (absOpt < keep[3] || relOpt <= keep[4]));
    if (!replace) return;
  }
  r->obj[slot] = obj;
  r->abs_feas[slot] = absFeas;
  r->rel_feas[slot] = relFeas;
  r->abs_opt[slot] = absOpt;
  r->rel_opt[slot] = relOpt;
  r->status[slot] = status;
  r->solve_no[slot] = solveNo;
  std::memcpy(r->points[slot], x, sizeof(double) * static_cast<size_t>(r->n));
  if (lambda) {
    std::memcpy(r->lambdas[slot], lambda, sizeof(double) * static_cast<size_t>(r->n + r->m));
  } else {
    // A replaced slot still holds the multipliers of its former point, so they are cleared when
    // the new point brings none.
    std::fill(r->lambdas[slot], r->lambdas[slot] + r->n + r->m, 0.0);
  }
  // A replacement reuses an occupied slot, so the count grows only for a new one. Slots are in
  // order of arrival or replacement, not of quality; the ranking is made when the file is written.
  if (!full) ++r->count;
  if (r->write_flag == 1) writeToFile(r, zq);
}

// Writes the points by repeated selection: each pass picks the best one not yet marked in written,
// prints it and marks it. When minimising, objectives 5, 2, 9 in slots 0 to 2 come out as slots 1,
// 0, 2, and the stored arrays are not moved. If the file cannot be opened, the repository is left
// as it is.
void writeToFile(ZqMsRepository* r, ZQ_context* zq) {
  FILE* f = openOutputFile(zq, "zoquel_mspoints.log", 0, 0);
  if (!f) return;
  char release[15] = {0};
  ZQL_get_release(14, release);
  std::fprintf(f, "// %s Multi-start Repository for feasible points.\n", release);
  std::fprintf(f, "// Each point contains information about the problem and the point.\n");
  std::fprintf(f, "// Points are sorted by objective value, from best to worst.\n\n");
  for (int k = 0; k < r->count; ++k) r->written[k] = 0;
  const char* goal = r->goal == 0 ? "MINIMIZE" : r->goal == 1 ? "MAXIMIZE" : "FEASIBLE";
  for (int t = 0; t < r->count; ++t) {
    int p = -1;
    for (int i = 0; i < r->count; ++i) {
      if (r->written[i]) continue;
      if (p < 0) {
        p = i;
        continue;
      }
      const int c = compareFront(r, i, p);
      // On a tie of the front values a later slot goes first only if its absolute optimality error
      // is no larger and its relative one is smaller. Otherwise the lower slot is printed first.
      if (c < 0 || (c == 0 && r->abs_opt[i] <= r->abs_opt[p] && r->rel_opt[i] < r->rel_opt[p])) p = i;
    }
    std::fprintf(f, "\n// Next feasible point.\n");
    std::fprintf(f, "numVars = %d\n", r->n);
    std::fprintf(f, "numCons = %d\n", r->m);
    std::fprintf(f, "objGoal = %s\n", goal);
    std::fprintf(f, "obj = %24.16e\n", r->obj[p]);
    std::fprintf(f, "zoquelStatus = %d\n", r->status[p]);
    std::fprintf(f, "localSolveNumber = %d\n", r->solve_no[p]);
    std::fprintf(f, "feasibleErrorAbsolute = %10.2e\n", r->abs_feas[p]);
    std::fprintf(f, "feasibleErrorRelative = %10.2e\n", r->rel_feas[p]);
    std::fprintf(f, "optimalityErrorAbsolute = %10.2e\n", r->abs_opt[p]);
    std::fprintf(f, "optimalityErrorRelative = %10.2e\n", r->rel_opt[p]);
    for (int j = 0; j < r->n; ++j) {
      if (zq->var_names && zq->var_names[j]) {
        std::fprintf(f, "%15s = %24.16e\n", zq->var_names[j], r->points[p][j]);
      } else {
        std::fprintf(f, "x[%d] = %24.16e\n", j, r->points[p][j]);
      }
    }
    for (int l = 0; l < r->n + r->m; ++l) std::fprintf(f, "lambda[%d] = %24.16e\n", l, r->lambdas[p][l]);
    // Flushing after each point hands complete entries to the system before the next one begins.
    std::fflush(f);
    r->written[p] = 1;
  }
  std::fclose(f);
}
