// The separation row set, the fold of continuous and fixed variables into
// the row bounds, the row filter, row blocks and the real gcd.
#include "cuts/row_set.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/context.h"
#include "model/jac_rows.h"
#include "cuts/cut_pool.h"
#include "runtime/alloc.h"
#include "runtime/numeric.h"
#include "runtime/profile.h"
#include "runtime/sort.h"

namespace {

// Prepares the rows that cut separation works on. getConstraintsAndCuts copies a node's linear
// constraints and the pool's cuts into rows with arrays of their own,
// fixContinuousVariablesToBounds then moves continuous and fixed variables into the row bounds,
// and filterConstraints decides whether a row is usable at a point. A row set must be initialised
// before it is built and is released as a whole, also after an early stop. The row blocks are flat
// storage for real or integer data, and the gcd routines work on real coefficients within a
// tolerance.
constexpr double kEps = 2.220446049250313e-16;  // 2^-52

template <class T>
void allocRaw(ZQ_context* zq, T** p, int64_t count) {
  // At least one element is requested, so an empty set never asks for zero bytes.
  zql_malloc(zq, reinterpret_cast<void**>(p), std::max<int64_t>(count, 1) * int64_t(sizeof(T)));
}

void freeRaw(void* p) {
  // The free works on a copy, so the caller's pointer keeps its old value and the caller has to
  // reset it.
  void* q = p;
  zql_free(&q);
}

bool mipTimeUp(ZQ_context* opts) {
  return cpuTimeReached(opts->profile, kZqCpuMip, opts->opt.mip_maxtimecpu) ||
         getElapsedTime(opts->profile, kZqWallMip) >= opts->opt.mip_maxtimereal;
}

double conConstant(const ZQ_context* zq, int i) { return zq->con_constants ? zq->con_constants[i] : 0.0; }

// Row r of the set: its own arrays of len entries.
void makeRow(ZQ_context* zq, ZqSepRowSet* rows, int r, int len) {
  // num_rows must already cover r, because the release loop stops at that count.
  rows->lens[r] = len;
  zql_malloc_int(zq, &rows->vars[r], std::max(len, 1));
  zql_malloc_double(zq, &rows->vals[r], std::max(len, 1));
}

}  // namespace

void initConstraintsMatrixPointers(ZqSepRowSet* rows) {
  rows->num_rows = 0;
  rows->nnz = 0;
  rows->lens = nullptr;
  rows->vars = nullptr;
  rows->vals = nullptr;
  rows->lbs = nullptr;
  rows->ubs = nullptr;
  rows->num_model_rows = 0;
}

void freeConstraintsMatrixPointers(ZqSepRowSet* rows) {
  // After an early stop num_rows still counts rows that were not built; the builder has set their
  // pointers to null beforehand.
  for (int r = 0; r < rows->num_rows; ++r) {
    if (rows->vars) zql_free_int(&rows->vars[r]);
    if (rows->vals) zql_free_double(&rows->vals[r]);
  }
  zql_free_int(&rows->lens);
  freeRaw(rows->vars);
  freeRaw(rows->vals);
  zql_free_double(&rows->lbs);
  zql_free_double(&rows->ubs);
  // Resets the two pointers that freeRaw cannot clear and sets num_rows to 0, so a second release
  // visits no row.
  initConstraintsMatrixPointers(rows);
}

// Sets the counts and sizes, not the entries. starts has one element per row and no closing one,
// so row r ends at starts[r] + lens[r].
void allocConstraintsArrayPointers(ZQ_context* zq, ZqRowBlock* b, int rows, int nnz, int n) {
  b->num_rows = rows;
  b->nnz = nnz;
  zql_malloc_int(zq, &b->lens, std::max(rows, 1));
  zql_malloc_int(zq, &b->vars, std::max(nnz, 1));
  zql_malloc_int(zq, &b->starts, std::max(rows, 1));
  zql_malloc_double(zq, &b->vals, std::max(nnz, 1));
  zql_malloc_double(zq, &b->rhs, std::max(rows, 1));
  zql_malloc_char(zq, &b->types, std::max(rows, 1));
  zql_malloc_double(zq, &b->var_ubs, std::max(n, 1));
  zql_malloc_double(zq, &b->var_lbs, std::max(n, 1));
}

void initConstraintsArrayPointers(ZqRowBlock* b) { *b = ZqRowBlock{}; }

void freeConstraintsArrayPointers(ZqRowBlock* b) {
  zql_free_int(&b->lens);
  zql_free_int(&b->vars);
  zql_free_int(&b->starts);
  zql_free_double(&b->vals);
  zql_free_double(&b->rhs);
  zql_free_char(&b->types);
  zql_free_double(&b->var_ubs);
  zql_free_double(&b->var_lbs);
}

void allocConstraintsIntArrayPointers(ZQ_context* zq, ZqIntRowBlock* b, int rows, int nnz, int n) {
  b->num_rows = rows;
  b->nnz = nnz;
  zql_malloc_int(zq, &b->lens, std::max(rows, 1));
  zql_malloc_int(zq, &b->vars, std::max(nnz, 1));
  zql_malloc_int(zq, &b->starts, std::max(rows, 1));
  zql_malloc_int(zq, &b->vals, std::max(nnz, 1));
  zql_malloc_int(zq, &b->rhs, std::max(rows, 1));
  zql_malloc_char(zq, &b->types, std::max(rows, 1));
  zql_malloc_int(zq, &b->var_ubs, std::max(n, 1));
  zql_malloc_int(zq, &b->var_lbs, std::max(n, 1));
}

void initConstraintsIntArrayPointers(ZqIntRowBlock* b) { *b = ZqIntRowBlock{}; }

void freeConstraintsIntArrayPointers(ZqIntRowBlock* b) {
  zql_free_int(&b->lens);
  zql_free_int(&b->vars);
  zql_free_int(&b->starts);
  zql_free_int(&b->vals);
  zql_free_int(&b->rhs);
  zql_free_char(&b->types);
  zql_free_int(&b->var_ubs);
  zql_free_int(&b->var_lbs);
}

int getConstraintsAndCuts(ZQ_context* opts, ZQ_context* node, ZqSepRowSet* rows, ZqCutPool* pool,
                          const double* /*x*/, int type) {
  const double inf = opts->opt.bndrange;
  const int cap = opts->opt.mip_maxsepcons;
  // With m at 0 the constraint loops below do nothing, which leaves just the pool's cuts.
  const int m = type == kZqRowsCuts ? 0 : opts->app_m;

  // the constraints in order of slack at the options context's values
  ZqWork<double> slack(node, m);
  ZqWork<int> order(node, m);
  for (int i = 0; i < m; ++i) {
    const double c = opts->con_values ? opts->con_values[i] : 0.0;
    // Slack is the distance to the nearer bound: value 9 between 2 and 10 gives 1. The absolute
    // value ranks a violated row by the size of its violation.
    slack[i] = std::min(std::fabs(c - node->con_up_bnds[i]), std::fabs(c - node->con_lo_bnds[i]));
    order[i] = i;
  }
  if (m > 1) quicksort(slack.get(), order.get(), 0, m - 1);

  int count = 0;
  // Counts rows, not constraints. A two-sided constraint takes two, so the count can pass the cap
  // by one: with cap 5 and 4 rows counted, it ends at 6.
  for (int k = 0; k < m && count < cap; ++k) {
    const int i = order[k];
    if (opts->con_types[i] != 1) continue;
    count += node->con_up_bnds[i] < inf && node->con_lo_bnds[i] > -inf ? 2 : 1;
  }
  const int linear_rows = count;
  const int num_cuts = type == kZqRowsLinear ? 0 : poolGetNumCuts(pool);
  const int total = linear_rows + num_cuts;
  rows->num_rows = total;
  rows->num_model_rows = linear_rows;
  rows->nnz = 0;
  zql_malloc_int(node, &rows->lens, std::max(total, 1));
  allocRaw(node, &rows->vars, total);
  allocRaw(node, &rows->vals, total);
  zql_malloc_double(node, &rows->lbs, std::max(total, 1));
  zql_malloc_double(node, &rows->ubs, std::max(total, 1));
  // Zero lengths and null pointers must be in place before the first time check, since returning
  // from there leaves the remaining slots as they are.
  std::fill(rows->lens, rows->lens + std::max(total, 1), 0);
  std::fill(rows->vars, rows->vars + std::max(total, 1), nullptr);
  std::fill(rows->vals, rows->vals + std::max(total, 1), nullptr);

  const double* xlo = node->app_xLoBnds;
  const double* xup = node->app_xUpBnds;
  int r = 0;
  for (int k = 0; k < m && r < cap && r < linear_rows; ++k) {
    const int i = order[k];
    if (opts->con_types[i] != 1) continue;
    if (mipTimeUp(opts)) return -1;
    int len = 0;
    // This is the same fixed-variable test that getConstraint applies, so the arrays have exactly
    // the room it fills.
    forHostRow(node, i, [&](int64_t, int v) { len += xlo[v] != xup[v]; });
    makeRow(node, rows, r, len);
    double lb = 0.0, ub = 0.0;
    getConstraint(node, i, &len, rows->vals[r], rows->vars[r], &lb, &ub);
    // A two-sided row is stored twice: 2 <= x + y <= 5 becomes itself, with both bounds kept, and
    // -x - y <= -2. The test on r + 1 keeps the second copy inside the counted rows.
    if (ub < inf && lb > -inf && r + 1 < linear_rows) {
      makeRow(node, rows, r + 1, len);
      for (int q = 0; q < len; ++q) {
        rows->vars[r + 1][q] = rows->vars[r][q];
        rows->vals[r + 1][q] = -rows->vals[r][q];
      }
      rows->lbs[r] = lb;
      rows->ubs[r] = ub;
      rows->lbs[r + 1] = -inf;
      rows->ubs[r + 1] = -lb;
      r += 2;
    } else if (ub >= inf) {
      // Without an upper bound the row is negated, so x - y >= 3 becomes -x + y <= -3.
      for (int q = 0; q < len; ++q) rows->vals[r][q] = -rows->vals[r][q];
      rows->ubs[r] = -lb;
      rows->lbs[r] = -inf;
      r += 1;
    } else {
      rows->lbs[r] = lb;
      rows->ubs[r] = ub;
      r += 1;
    }
  }
  // the pool's cuts, in slot order
  const int* ptrs = poolGetCutPtrs(pool);
  for (int c = 0; c < num_cuts; ++c, ++r) {
    if (mipTimeUp(opts)) return -1;
    const int len = ptrs[c + 1] - ptrs[c];
    makeRow(node, rows, r, len);
    // The entries are copied because the fold later overwrites coefficients in place, which must
    // not reach the pool.
    std::copy(pool->vars + ptrs[c], pool->vars + ptrs[c + 1], rows->vars[r]);
    std::copy(pool->vals + ptrs[c], pool->vals + ptrs[c + 1], rows->vals[r]);
    rows->lbs[r] = pool->lbs[c];
    rows->ubs[r] = pool->ubs[c];
  }
  return 0;
}

int fixContinuousVariablesToBounds(ZQ_context* opts, ZQ_context* node, ZqSepRowSet* rows,
                                   const double* x, int /*type*/) {
  // Every row of the set is a linear row or a cut, whatever its position.
  const double inf = opts->opt.bndrange;
  // Continuous variables are folded at the options context's bounds, while the integer test below
  // uses the node's.
  const double* mlo = opts->app_xLoBnds;
  const double* mup = opts->app_xUpBnds;
  for (int r = 0; r < rows->num_rows; ++r) {
    double& lb = rows->lbs[r];
    double& ub = rows->ubs[r];
    if (rows->lens[r] < 1 || !(ub < inf || lb > -inf)) continue;
    for (int t = 0; t < rows->lens[r]; ++t) {
      const int v = rows->vars[r][t];
      double& a = rows->vals[r][t];
      const int vt = opts->var_types[v];
      if (vt == 1 || vt == 2) {
        const double lo = node->app_xLoBnds[v];
        // Linear rows come from getConstraint without the node's fixed variables, so this case
        // mainly serves the pool's cuts.
        if (lo == node->app_xUpBnds[v] && equalFloats(x[v], lo, kEps)) {
          if (lb > -inf) lb -= a * x[v];
          if (ub < inf) ub -= a * x[v];
          a = 0.0;
        }
        continue;
      }
      bool rewritten = false;
      if (a > 0) {
        // The upper side takes the term's smallest value and the lower side its largest, so no
        // feasible point is lost. For 5 <= 2y + 3x <= 10 with y in [1, 4], the bounds become 5 - 8
        // = -3 and 10 - 2 = 8. An infinite variable bound makes that side infinite, and it stays
        // so for the rest of the row.
        if (ub < inf) {
          ub = mlo[v] <= -inf ? inf : ub - a * mlo[v];
          rewritten = true;
        }
        if (lb > -inf) {
          lb = mup[v] >= inf ? -inf : lb - a * mup[v];
          rewritten = true;
        }
      } else {
        if (ub < inf) {
          ub = mup[v] >= inf ? inf : ub - a * mup[v];
          rewritten = true;
        }
        if (lb > -inf) {
          lb = mlo[v] <= -inf ? -inf : lb - a * mlo[v];
          rewritten = true;
        }
      }
      // The entry stays in the row with coefficient 0, so lens does not shrink and readers must
      // expect zeros.
      if (rewritten) a = 0.0;
    }
  }
  return 0;
}

int filterConstraints(ZQ_context* zq, const ZqSepRowSet* rows, const double* x, int row) {
  const int len = rows->lens[row];
  const int* vars = rows->vars[row];
  const double* vals = rows->vals[row];
  bool nonzero = false;
  double s = 0.0;
  for (int t = 0; t < len; ++t) {
    nonzero = nonzero || vals[t] != 0.0;
    s += vals[t] * x[vars[t]];
  }
  // Rejects rows that the fold emptied and rows of length 0, so vals[0] can be read below.
  if (!nonzero) return 0;
  if (s < rows->lbs[row] - kEps || s > rows->ubs[row] + kEps) return 0;
  if (vals[0] >= 0.0 && vals[0] <= kEps && zq->app_xLoBnds[vars[0]] >= 0.0 &&
      zq->app_xUpBnds[vars[0]] <= kEps && rows->ubs[row] >= -kEps) {
    return 0;
  }
  return 1;
}

void getConstraint(ZQ_context* zq, int i, int* len, double* vals, int* vars, double* lb, double* ub) {
  const double inf = zq->opt.bndrange;
  double lo = zq->con_lo_bnds[i];
  double up = zq->con_up_bnds[i];
  const double constant = conConstant(zq, i);
  // The constant moves to the bounds: with 2x + 3y + 1 <= 10 the upper bound becomes 9, and y
  // fixed at 2 then lowers it to 3, leaving 2x <= 3.
  if (lo > -inf) lo -= constant;
  if (up < inf) up -= constant;
  int p = 0;
  forHostRow(zq, i, [&](int64_t t, int v) {
    const double a = zq->jac[t];
    if (zq->app_xLoBnds[v] == zq->app_xUpBnds[v]) {  // fixed: folded into the bounds
      if (lo > -DBL_MAX) lo -= a * zq->app_xLoBnds[v];
      if (up < DBL_MAX) up -= a * zq->app_xLoBnds[v];
      return;
    }
    vars[p] = v;
    vals[p] = a;
    ++p;
  });
  *len = p;
  *lb = lo;
  *ub = up;
}

double gcdPair(double a, double b) {
  if (a < kEps && b < kEps) return 1.0;
  if (a < kEps) return b;
  if (b < kEps) return a;
  // Euclid's algorithm with a tolerance in place of zero: 1.5 and 1 leave 0.5, then 1 and 0.5
  // leave 0, so the result is 0.5. If a is smaller than b, the first step just swaps them.
  while (b >= kEps) {
    const double r = std::fmod(a, b);
    a = b;
    b = r;
  }
  return a;
}

double findGCD(const double* values, int count) {
  if (count < 1) return 1.0;
  if (count == 1) {
    const double g = std::fabs(values[0]);
    return g < kEps ? 1.0 : g;
  }
  if (count == 2) return gcdPair(std::fabs(values[0]), std::fabs(values[1]));
  double g = std::fabs(values[0]);
  for (int i = 1; i < count; ++i) {
    const double v = std::fabs(values[i]);
    // Negligible values are skipped, and a zero start is replaced by the first real value: 0, 6,
    // -9 goes 0, 6, 3.
    if (v > kEps) g = gcdPair(v, g);
  }
  return g < kEps ? 1.0 : g;
}
