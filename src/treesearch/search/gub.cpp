// Detection of generalized upper bounds and the cursors over them.
#include "treesearch/search/gub.h"

#include "core/context.h"
#include "runtime/alloc.h"

namespace {

// Must differ from the other row states: 0 for no entry seen yet, 1 or -1 for the sign shared by
// the entries so far.
constexpr int kRejected = -5;  // row sign of a row that is no GUB

// Grows the three per-GUB arrays: 10 entries at the first GUB, then 50 more.
void growPerGub(ZQ_context* zq, MinlpGubType* g, int* capacity) {
  // One capacity describes all three arrays, so they must grow together. It runs 0, 10, 60, 110.
  if (g->count < *capacity) return;
  *capacity = *capacity == 0 ? 10 : *capacity + 50;
  zqAlloc(zq, &g->type, *capacity);
  zqAlloc(zq, &g->constraint, *capacity);
  zqAlloc(zq, &g->length, *capacity);
}

// Works in passes: the Jacobian entries settle a sign and a count per row, the bounds then select
// the GUB rows, and a second pass over the Jacobian stores their variables. It counts on g, sign
// and rowCount starting as zeros. The work arrays come by reference because the catch block of
// GUBconstruct hands the same pointers to zqFree if a later step throws.
void fill(ZQ_context* zq, MinlpGubType* g, int*& sign, int*& rowCount) {
  const int m = zq->app_m;
  const int64_t nnz = zq->app_nnzJ;
  const double big = zq->opt.bndrange;
  for (int64_t k = 0; k < nnz; ++k) {
    const int r = zq->jac_index_cons[k];
    if (!zq->con_types || zq->con_types[r] != 1) continue;
    const int j = zq->jac_index_vars[k];
    const double v = zq->jac[k];
    // One entry on a non-binary variable, or with a coefficient other than 1 or -1, rules the row
    // out for good, whatever entries follow.
    if (!zq->var_types || zq->var_types[j] != 2 || (v != 1.0 && v != -1.0)) {
      sign[r] = kRejected;
      continue;
    }
    if (sign[r] == kRejected) continue;
    // Mixed signs are no GUB: x - y <= 1 does not limit the two variables to a single 1.
    if ((v == 1.0 && sign[r] == -1) || (v == -1.0 && sign[r] == 1)) {
      sign[r] = kRejected;
      continue;
    }
    sign[r] = int(v);
    rowCount[r] += 1;
  }

  int capacity = 0;
  for (int i = 0; i < m; ++i) {
    const double constant = zq->con_constants ? zq->con_constants[i] : 0.0;
    double lo = zq->con_lo_bnds[i];
    double up = zq->con_up_bnds[i];
    // Finiteness is decided before the constant is subtracted, so that an infinite bound is left
    // as it is. For x + y + 2 <= 3 the upper bound becomes 1.
    const bool loFinite = lo > -big;
    const bool upFinite = up < big;
    if (loFinite) lo -= constant;
    if (upFinite) up -= constant;
    int type = -1;
    if (sign[i] == 1) {
      // The comparisons are exact. With upper bound 1, a lower bound of 1 makes an equality and 0
      // or none an inequality; another finite value such as -5 leaves the row out.
      if (up == 1.0 && lo == 1.0) type = 0;
      else if (up == 1.0 && (lo == 0.0 || !loFinite)) type = 1;
    } else if (sign[i] == -1) {
      // The mirrored form: -x - y >= -1 says the same as x + y <= 1.
      if (lo == -1.0 && up == -1.0) type = 0;
      else if (lo == -1.0 && (up == 0.0 || !upFinite)) type = 1;
    }
    // A row with a single variable is not recorded, which gives the minimum length of 2.
    if (type < 0 || rowCount[i] < 2) continue;
    growPerGub(zq, g, &capacity);
    g->type[g->count] = type;
    g->constraint[g->count] = i;
    g->length[g->count] = rowCount[i];
    g->count += 1;
  }
  zqFree(&sign);
  zqFree(&rowCount);

  zqAlloc(zq, &g->start, g->count + 1);
  // Prefix sums: lengths 3 and 2 give starts 0, 3, 5. The extra last entry lets start[k + 1] serve
  // as the end of every GUB. start[0] is not written here, so the sums rest on zeroed memory from
  // zqAlloc.
  for (int k = 0; k < g->count; ++k) g->start[k + 1] = g->start[k] + g->length[k];
  zqAlloc(zq, &g->variables, g->start[g->count] > 0 ? g->start[g->count] : 1);
  int* next = nullptr;
  zqAlloc(zq, &next, g->count > 0 ? g->count : 1);
  try {
    // next[k] is the write position within GUB k. It is needed because the Jacobian entries of
    // different rows may be interleaved.
    for (int k = 0; k < g->count; ++k) next[k] = g->start[k];
    for (int64_t e = 0; e < nnz && g->count > 0; ++e) {
      const int k = GUBgetGubNumber(g, zq->jac_index_cons[e]);
      if (k >= 0) g->variables[next[k]++] = zq->jac_index_vars[e];
    }
    if (g->count > 0) {
      zqAlloc(zq, &g->order, g->count);
      for (int k = 0; k < g->count; ++k) g->order[k] = k;
      // Exchange sort on GUB numbers; the other arrays stay in place. Lengths 2, 4, 3 give the
      // order 1, 2, 0. GUBs of equal length need not keep their numerical order.
      for (int p = 0; p < g->count; ++p) {
        for (int q = p + 1; q < g->count; ++q) {
          if (g->length[g->order[q]] > g->length[g->order[p]]) {
            const int t = g->order[p];
            g->order[p] = g->order[q];
            g->order[q] = t;
          }
        }
      }
    }
  } catch (...) {
    // next is known only here, so it is released before the exception goes on; the record itself
    // is released by GUBconstruct.
    zqFree(&next);
    throw;
  }
  zqFree(&next);
}

}  // namespace

MinlpGubType* GUBconstruct(ZQ_context* zq) {
  MinlpGubType* g = nullptr;
  zql_malloc(zq, reinterpret_cast<void**>(&g), sizeof(MinlpGubType));
  int* sign = nullptr;
  int* rowCount = nullptr;
  try {
    // At least one element is requested, also for a model without rows.
    const int m = zq->app_m > 0 ? zq->app_m : 1;
    zqAlloc(zq, &sign, m);
    zqAlloc(zq, &rowCount, m);
    fill(zq, g, sign, rowCount);  // frees both work arrays once they are done with
  } catch (...) {
    zqFree(&sign);
    zqFree(&rowCount);
    GUBdestruct(g);
    throw;
  }
  return g;
}

void GUBdestruct(MinlpGubType* g) {
  if (!g) return;
  zqFree(&g->type);
  zqFree(&g->constraint);
  zqFree(&g->length);
  zqFree(&g->order);
  zqFree(&g->start);
  zqFree(&g->variables);
  // Clears at most the local copy of the pointer; the caller must not use its own again.
  zql_free(reinterpret_cast<void**>(&g));
}

int GUBgetNumberGubs(const MinlpGubType* g) { return g ? g->count : 0; }

int GUBisEquality(const MinlpGubType* g, int k) { return g && g->type[k] == 0 ? 1 : 0; }

int GUBgetConNumber(const MinlpGubType* g, int k) { return g->constraint[k]; }

// Linear search. GUBs are recorded in rising row order, one per row, so the first match is the
// only one.
int GUBgetGubNumber(const MinlpGubType* g, int i) {
  for (int k = 0; g && k < g->count; ++k) {
    if (g->constraint[k] == i) return k;
  }
  return -1;
}

// The cursor is a position in the length order, not a GUB number. The range test comes before the
// read of order, which is NULL when there are no GUBs.
int GUBiterNextGub(const MinlpGubType* g, int* cursor) {
  *cursor += 1;
  if (!g || *cursor >= g->count) return -1;
  return g->order[*cursor];
}

// Uses the same kind of cursor as GUBiterNextGub. At the end the cursor is set to the count, so
// further calls keep returning -1.
int GUBiterNextGubWithVar(const MinlpGubType* g, int j, int* cursor) {
  const int count = GUBgetNumberGubs(g);
  for (int p = *cursor + 1; p < count; ++p) {
    const int k = g->order[p];
    for (int e = g->start[k]; e < g->start[k + 1]; ++e) {
      if (g->variables[e] == j) {
        *cursor = p;
        return k;
      }
    }
  }
  *cursor = count;
  return -1;
}

// Here the cursor is a position in variables. For a GUB stored from 3 up to 5 the calls read
// positions 3 and 4, then return -1 at 5. A cursor left from another GUB would continue from that
// position instead.
int GUBiterNextVar(const MinlpGubType* g, int k, int* cursor) {
  if (!g) return -1;
  *cursor = *cursor == -1 ? g->start[k] : *cursor + 1;
  return *cursor < g->start[k + 1] ? g->variables[*cursor] : -1;
}

void GUBdump(FILE* file, const MinlpGubType* g, const char* title) {
  if (!file) return;
  std::fprintf(file, "--- BEGIN DUMP of MINLP GUB -------------------------\n");
  if (title && title[0] != '\0') std::fprintf(file, "%s\n", title);
  const int count = GUBgetNumberGubs(g);
  std::fprintf(file, "  Number of GUB constraints = %d\n", count);
  int running = 0;
  for (int k = 0; k < count; ++k) {
    const char* kind = g->type[k] == 0 ? "EQ" : g->type[k] == 1 ? "INEQ" : "unknown type!";
    std::fprintf(file, "  [%2d] (ordered as [%2d]) is constraint %d, %s\n", k, g->order[k], g->constraint[k], kind);
    std::fprintf(file, "    num vars = %d, stored internally from %d thru %d\n", g->length[k], g->start[k],
                 g->start[k + 1] - 1);
    // running is not reset between GUBs, so the printed number is the position in variables.
    for (int e = g->start[k]; e < g->start[k + 1]; ++e) {
      std::fprintf(file, "    [%2d] contains var %4d\n", running++, g->variables[e]);
    }
  }
  std::fprintf(file, "---   END DUMP of MINLP GUB -------------------------\n");
  std::fflush(file);
}
