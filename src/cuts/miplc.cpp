// The root-cut store: rows in coordinate form, cut records and the list of
// unapplied cuts, appending to sub-problems and the debug dump.
#include "cuts/miplc.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "core/context.h"
#include "cuts/row_set.h"
#include "runtime/alloc.h"
#include "runtime/block_move.h"
#include "runtime/hash.h"

namespace {

// Serves both as the capacity of a new pool and as the number of records MIPreallocCutsManager
// adds each time.
constexpr int kCutStep = 100;
constexpr uint64_t kNoKey = ~uint64_t(0);

// Sets the pool to cap records. The rest of the store counts on zql_malloc keeping the old
// contents of a block it resizes, since existing records are not copied here. The block may move,
// so a MinlpCut pointer taken earlier must be looked up again by identifier.
void growCuts(MipLc* lc, int cap) {
  void* p = lc->cuts;
  zql_malloc(lc->zc, &p, int64_t(cap) * int64_t(sizeof(MinlpCut)));
  lc->cuts = static_cast<MinlpCut*>(p);
  lc->cut_cap = cap;
}

}  // namespace

// Only some fields are set below. The counters, the list heads and the row arrays are used later
// as zero or null, so the zql_malloc block has to start zeroed.
MipLc* MIPLCconstruct(int n, int m_orig, ZQ_context* zc) {
  void* p = nullptr;
  zql_malloc(zc, &p, sizeof(MipLc));
  MipLc* lc = static_cast<MipLc*>(p);
  lc->zc = zc;
  lc->n = n;
  lc->m_orig = m_orig;
  lc->cut_step = kCutStep;
  try {
    growCuts(lc, kCutStep);
  } catch (...) {
    // The caller has no pointer to the store yet, so it has to be released here before the failure
    // travels on.
    zql_free(&p);
    throw;
  }
  return lc;
}

// Drops the records only: the rows, their bounds and their entries stay and can still be evaluated
// or appended.
void MIPLCfreeCutPool(MipLc* lc) {
  void* p = lc->cuts;
  zql_free(&p);
  lc->cuts = nullptr;
  lc->unapplied = nullptr;
  lc->cut_cap = 0;
  lc->cut_step = 0;
  lc->num_applied = 0;
  lc->num_unapplied = 0;
  lc->num_removed = 0;
}

void MIPLCdestruct(MipLc* lc) {
  if (!lc) return;
  zql_free_double(&lc->lbs);
  zql_free_double(&lc->ubs);
  zql_free_int(&lc->rows);
  zql_free_int(&lc->vars);
  zql_free_double(&lc->vals);
  MIPLCfreeCutPool(lc);
  void* p = lc;
  zql_free(&p);
}

// Appends k rows with e entries. offsets[t] is the row of entry t counted from the first new row,
// so with m = 5 an offset of 0 lands in row 5. The old bounds and entries must survive the
// resizing, as only the new tails are written.
void MIPLCaddConstraints(int k, const double* lbs, const double* ubs, int64_t e, const int* offsets,
                         const int* vars, const double* vals, MipLc* lc) {
  if (k > 0) {
    zql_malloc_double(lc->zc, &lc->lbs, lc->m + k);
    zql_malloc_double(lc->zc, &lc->ubs, lc->m + k);
    std::copy(lbs, lbs + k, lc->lbs + lc->m);
    std::copy(ubs, ubs + k, lc->ubs + lc->m);
  }
  if (e > 0) {
    zql_malloc_int(lc->zc, &lc->rows, lc->nnz + e);
    zql_malloc_int(lc->zc, &lc->vars, lc->nnz + e);
    zql_malloc_double(lc->zc, &lc->vals, lc->nnz + e);
    for (int64_t t = 0; t < e; ++t) {
      lc->rows[lc->nnz + t] = lc->m + offsets[t];
      lc->vars[lc->nnz + t] = vars[t];
      lc->vals[lc->nnz + t] = vals[t];
    }
  }
  // Raised last, because the copies above use the old m and nnz as the place to write.
  lc->m += std::max(k, 0);
  lc->nnz += std::max<int64_t>(e, 0);
}

// Replaces all rows instead of appending. The cut records are not touched, so idc and the entry
// positions in them are not adjusted to the new contents.
void MIPLCupdateConstraints(int k, int shift, const double* lbs, const double* ubs, int64_t e,
                            const int* rows, const int* vars, const double* vals, MipLc* lc) {
  if ((!lc->lbs && k > 0) || (!lc->rows && e > 0)) {
    zql_free_double(&lc->lbs);
    zql_free_double(&lc->ubs);
    zql_free_int(&lc->rows);
    zql_free_int(&lc->vars);
    zql_free_double(&lc->vals);
    lc->m = 0;
    lc->nnz = 0;
  }
  // No capacity is stored, so the current count stands in for it. Going from 10 rows to 4 reuses
  // the arrays; going on from 4 to 8 resizes them even though room for 10 was once allocated. The
  // minimum of 1 avoids a request for zero elements.
  if (k > lc->m || !lc->lbs) {
    zql_malloc_double(lc->zc, &lc->lbs, std::max(k, 1));
    zql_malloc_double(lc->zc, &lc->ubs, std::max(k, 1));
  }
  if (e > lc->nnz || !lc->rows) {
    zql_malloc_int(lc->zc, &lc->rows, std::max<int64_t>(e, 1));
    zql_malloc_int(lc->zc, &lc->vars, std::max<int64_t>(e, 1));
    zql_malloc_double(lc->zc, &lc->vals, std::max<int64_t>(e, 1));
  }
  if (k > 0) {
    std::copy(lbs, lbs + k, lc->lbs);
    std::copy(ubs, ubs + k, lc->ubs);
  }
  for (int64_t t = 0; t < e; ++t) {
    // Incoming rows are numbered from shift: with shift = 10, row 12 becomes row 2 of the store.
    lc->rows[t] = rows[t] - shift;
    lc->vars[t] = vars[t];
    lc->vals[t] = vals[t];
  }
  lc->m = k;
  lc->nnz = e;
}

int MIPLCgetM(const MipLc* lc) { return lc->m; }
int64_t MIPLCgetNNZ(const MipLc* lc) { return lc->nnz; }
// This and the array getters below hand out the store's own memory, which can move when rows are
// added or replaced.
double* MINLPLCgetCLoBnds(const MipLc* lc) { return lc->lbs; }
double* MINLPLCgetCUpBnds(const MipLc* lc) { return lc->ubs; }
int* MINLPLCgetJacVars(const MipLc* lc) { return lc->vars; }
double* MINLPLCgetJacValues(const MipLc* lc) { return lc->vals; }
int MINLPLCgetNumConsOrig(const MipLc* lc) { return lc->m_orig; }
ZQ_context* MINLPLCgetZC(const MipLc* lc) { return lc->zc; }

// Entries are summed in any order, so they need not be sorted by row. A row without entries gives
// 0.
void MIPLCevalC(const MipLc* lc, const double* x, double* activities) {
  std::fill(activities, activities + lc->m, 0.0);
  for (int64_t t = 0; t < lc->nnz; ++t) activities[lc->rows[t]] += lc->vals[t] * x[lc->vars[t]];
}

void MIPreallocCutsManager(MipLc* lc) { growCuts(lc, lc->cut_cap + lc->cut_step); }

// Opens the record of a cut whose row is not stored yet. The identifier is the sum of the two
// counters, which stays the same when a cut goes from unapplied to applied, so identifiers are not
// reused. With a capacity of 100, the pool grows when k reaches 99.
int MIPupdateCutsManager(MipLc* lc, int family, int nnz) {
  const int k = lc->num_applied + lc->num_unapplied;
  if (k >= lc->cut_cap - 1) {
    // the head is a pointer into the records: keep it by identifier
    const int head = lc->unapplied ? lc->unapplied->id : -1;
    MIPreallocCutsManager(lc);
    lc->unapplied = head >= 0 ? &lc->cuts[head] : nullptr;
  }
  MinlpCut& c = lc->cuts[k];
  // The current m and nnz are where the next row will go, so the record must be opened before
  // MIPLCaddConstraints raises them.
  c.idc = lc->m;
  c.str_con = c.str_var = c.str_coef = int(lc->nnz);
  c.nnz = nnz;
  c.family = family;
  c.to_apply = 0;
  c.hash = kNoKey;
  c.next = lc->unapplied ? lc->unapplied->id : -1;
  c.id = k;
  lc->unapplied = &c;
  ++lc->num_unapplied;
  return k;
}

// Opens a record like MIPupdateCutsManager but without growing the pool, so record k must already
// fit. The length is not known here and stays at -1.
int MIPaddCutImpl(MipLc* lc) {
  const int k = lc->num_applied + lc->num_unapplied;
  MinlpCut& c = lc->cuts[k];
  c.idc = lc->m;
  c.str_con = c.str_var = c.str_coef = int(lc->nnz);
  c.nnz = -1;
  c.family = 0;
  c.to_apply = 0;
  c.hash = kNoKey;
  c.next = lc->unapplied ? lc->unapplied->id : -1;
  c.id = k;
  lc->unapplied = &c;
  ++lc->num_unapplied;
  return k;
}

void MIPsetHashKeyVal(MipLc* lc, int id, int nnz, const int* vars, const double* vals) {
  lc->cuts[id].hash = uint64_t(computeConstrHashKeyVal(nnz, vars, vals));
}

// Stores the row vals.x <= ub as a cut. Every offset must be 0, since exactly one row is added.
void addCutToRootNode(ZQ_context* /*zc*/, MipLc* lc, int family, int nnz, const int* offsets,
                      const int* vars, double ub, const double* vals) {
  // Stays true for nnz = 0 as well, so an empty cut is dropped along with an all-zero one, before
  // any record is opened.
  bool all_zero = true;
  for (int t = 0; t < nnz; ++t) all_zero = all_zero && vals[t] == 0.0;
  if (all_zero) return;
  const int id = MIPupdateCutsManager(lc, family, nnz);
  const double lb = -DBL_MAX;
  MIPLCaddConstraints(1, &lb, &ub, nnz, offsets, vars, vals, lc);
  MIPsetHashKeyVal(lc, id, nnz, vars, vals);
}

void addCutsToRootNode(ZQ_context* zc, MipLc* lc, int family, const ZqRowBlock* block) {
  int longest = 0;
  for (int r = 0; r < block->num_rows; ++r) longest = std::max(longest, block->lens[r]);
  // Each row is added on its own, so all its entries have offset 0 and one zero array as long as
  // the longest row serves them all.
  ZqWork<int> offsets(zc, longest, 0);
  for (int r = 0; r < block->num_rows; ++r) {
    const int s = block->starts[r];
    addCutToRootNode(zc, lc, family, block->lens[r], offsets.get(), block->vars + s, block->rhs[r],
                     block->vals + s);
  }
}

MinlpCut* MINLPLCgetCutFromId(const MipLc* lc, int id) { return &lc->cuts[id]; }
MinlpCut* MINLPLCgetUnappliedCuts(const MipLc* lc) { return lc->unapplied; }
MinlpCut* MINLPLCgetAppliedCuts(const MipLc* lc) { return lc->applied; }
MinlpCut* MINLPLCgetCutsPool(const MipLc* lc) { return lc->cuts; }
int64_t MINLPCutGetIdc(const MinlpCut* c) { return c->idc; }
int MINLPCutGetStrConId(const MinlpCut* c) { return c->str_con; }
int MINLPCutGetStrVarId(const MinlpCut* c) { return c->str_var; }
int MINLPCutGetStrCoefId(const MinlpCut* c) { return c->str_coef; }
int MINLPCutGetNnz(const MinlpCut* c) { return c->nnz; }
int MINLPCutToApply(const MinlpCut* c) { return c->to_apply; }
int MINLPCutIdNext(const MinlpCut* c) { return c->next; }
int MINLPCutIdPool(const MinlpCut* c) { return c->id; }
uint64_t MINLPCutGetHashKey(const MinlpCut* c) { return c->hash; }
int64_t MINLPPoolGetIdc(int id, const MipLc* lc) { return lc->cuts[id].idc; }
void MINLPCutSetConId(int id, int64_t idc, MipLc* lc) { lc->cuts[id].idc = idc; }

int MINLPLCgetNumAppliedCuts(const MipLc* lc) { return lc->num_applied; }
// The sum of both counters is the index of the next record, so changing one without the other
// moves the place where the next cut is written.
void MINLPLCsetNumAppliedCuts(MipLc* lc, int v) { lc->num_applied = v; }
void MINLPLCincrNumAppliedCuts(MipLc* lc) { ++lc->num_applied; }
void MINLPLCdecrNumAppliedCuts(MipLc* lc) { --lc->num_applied; }
int MINLPLCgetNumUnAppliedCuts(const MipLc* lc) { return lc->num_unapplied; }
void MINLPLCsetNumUnAppliedCuts(MipLc* lc, int v) { lc->num_unapplied = v; }
void MINLPLCincrNumUnAppliedCuts(MipLc* lc) { ++lc->num_unapplied; }
void MINLPLCdecrNumUnAppliedCuts(MipLc* lc) { --lc->num_unapplied; }
int MINLPLCgetNumRemovedCuts(const MipLc* lc) { return lc->num_removed; }
void MINLPLCincrNumRemovedCuts(MipLc* lc) { ++lc->num_removed; }
int MINLPLCgetNumCuts(const MipLc* lc) { return lc->num_applied + lc->num_unapplied; }

// Fills a record that is in no list yet; addNewCutToLlist gives it its identifier and its link.
void buildMinlpCut(MinlpCut* c, int str_con, int str_var, int str_coef, int64_t idc, int nnz, int family) {
  c->idc = idc;
  c->str_con = str_con;
  c->str_var = str_var;
  c->str_coef = str_coef;
  c->nnz = nnz;
  c->family = family;
  c->to_apply = 0;
  c->next = -1;
  c->id = -1;
  c->hash = kNoKey;
}

// Links c in front of *head without raising a counter, which is left to the caller. Lists are
// followed through lc->cuts[next], so c has to sit in the pool at the identifier it gets here.
int addNewCutToLlist(MipLc* lc, MinlpCut** head, MinlpCut* c) {
  c->next = *head ? (*head)->id : -1;
  c->id = lc->num_applied + lc->num_unapplied;
  *head = c;
  return c->id;
}

void swapCutLlist(MipLc* lc, MinlpCut** head, int id, int* unlinked, int* not_found) {
  MinlpCut* prev = nullptr;
  for (MinlpCut* c = *head; c; c = c->next >= 0 ? &lc->cuts[c->next] : nullptr) {
    if (c->id == id) {
      if (prev) {
        prev->next = c->next;
      } else {
        *head = c->next >= 0 ? &lc->cuts[c->next] : nullptr;
      }
      c->next = -1;
      if (unlinked) --*unlinked;
      return;
    }
    prev = c;
  }
  if (not_found) ++*not_found;
}

namespace {

// Moves a cut from unapplied to applied. The counters change whether or not the cut was still in
// the list, so this must run once per cut. The sum is kept: 3 applied and 4 unapplied become 4 and
// 3.
void markApplied(MipLc* lc, int id) {
  // Takes both list counts, because num_unapplied is lowered below and would otherwise fall twice.
  int dummy = 0;
  swapCutLlist(lc, &lc->unapplied, id, &dummy, &dummy);
  lc->cuts[id].to_apply = 1;
  ++lc->num_applied;
  ++lc->num_removed;
  --lc->num_unapplied;
}

}  // namespace

void removeCutFromCID(MipLc* lc, int64_t idc) {
  for (MinlpCut* c = lc->unapplied; c; c = c->next >= 0 ? &lc->cuts[c->next] : nullptr) {
    if (c->idc == idc) {
      markApplied(lc, c->id);
      // The walk has to stop here, since unlinking has set the next field of c to -1.
      return;
    }
  }
}

int computeNumUnappliedCuts(const MipLc* lc, const MinlpCut* head) {
  int count = 0;
  for (const MinlpCut* c = head; c; c = c->next >= 0 ? &lc->cuts[c->next] : nullptr) ++count;
  return count;
}

// Distance of the cut's activity from its bound, with the lower bound taken first when both are
// finite. The sign is lost: for an upper bound of 8, activities 7.5 and 8.5 both give 0.5. Without
// a finite bound the result is DBL_MAX.
double MIPLCevalCutActivity(const MipLc* lc, const MinlpCut* c, const double* x, double bndrange) {
  double s = 0.0;
  for (int t = c->str_var; t < c->str_var + c->nnz; ++t) s += lc->vals[t] * x[lc->vars[t]];
  const double lb = lc->lbs[c->idc];
  const double ub = lc->ubs[c->idc];
  if (lb > -bndrange) return std::fabs(s - lb);
  if (ub < bndrange) return std::fabs(s - ub);
  return DBL_MAX;
}

// Copies bounds and structure only. MIPLCappendJacValues must be given the same entry_offset so
// that the values line up with these positions.
void MIPLCappendConstraints(const MipLc* lc, int row_offset, int64_t entry_offset, int* con_types,
                            double* con_lo, double* con_up, int* entry_rows, int* entry_vars) {
  for (int i = 0; i < lc->m; ++i) {
    con_lo[row_offset + i] = lc->lbs[i];
    con_up[row_offset + i] = lc->ubs[i];
    con_types[row_offset + i] = 1;
  }
  for (int64_t t = 0; t < lc->nnz; ++t) {
    entry_rows[entry_offset + t] = row_offset + lc->rows[t];
    entry_vars[entry_offset + t] = lc->vars[t];
  }
}

void MIPLCappendJacValues(const MipLc* lc, int64_t entry_offset, double* values) {
  if (lc->nnz > 0) std::copy(lc->vals, lc->vals + lc->nnz, values + entry_offset);
}

// Also marks the cut as applied, so call it once per cut; MIPLCappendCutJacValues only reads and
// fills in the values at the same entry_pos.
void MIPLCappendOneCut(MipLc* lc, int id, int con, int64_t entry_pos, int* con_types,
                       double* con_lo, double* con_up, int* entry_rows, int* entry_vars) {
  const MinlpCut& c = lc->cuts[id];
  con_lo[con] = lc->lbs[c.idc];
  con_up[con] = lc->ubs[c.idc];
  con_types[con] = 1;
  for (int t = 0; t < c.nnz; ++t) {
    entry_rows[entry_pos + t] = con;
    entry_vars[entry_pos + t] = lc->vars[c.str_var + t];
  }
  markApplied(lc, id);
}

void MIPLCappendCutJacValues(const MipLc* lc, int id, int64_t entry_pos, double* values) {
  const MinlpCut& c = lc->cuts[id];
  std::copy(lc->vals + c.str_coef, lc->vals + c.str_coef + c.nnz, values + entry_pos);
}

void MIPLCeraseOneCut(const MipLc* lc, int id, int con, int64_t entry_pos, int* num_cons, int64_t* num_entries,
                      int* entry_rows, int* entry_vars) {
  const int len = lc->cuts[id].nnz;
  const int total = int(*num_entries - entry_pos);
  // Nothing changes for a cut of unknown length (-1) or when fewer entries remain than the cut
  // has. MIPLCeraseCutJacValues makes the same test, which keeps structure and values in step.
  if (len <= 0 || total < len) return;
  // With 10 entries and a cut of 2 at position 4, entries 6 to 9 move to 4 to 7 and the cut's end
  // up at 8 and 9.
  block_int_exchange_juggling_Bentley(entry_rows, 0, len - 1, total - 1, int(entry_pos));
  block_int_exchange_juggling_Bentley(entry_vars, 0, len - 1, total - 1, int(entry_pos));
  // Uses the old entry count, so it must come before the reduction below. In the example the
  // interval runs from 4 to 8, which leaves out the cut's own entries.
  decrementIndicesInterval(int(entry_pos), int(*num_entries) - len, con, entry_rows);
  *num_entries -= len;
  *num_cons -= 1;
}

void MIPLCeraseCutJacValues(const MipLc* lc, int id, int64_t entry_pos, int64_t num_entries, double* values) {
  const int len = lc->cuts[id].nnz;
  const int total = int(num_entries - entry_pos);
  if (len <= 0 || total < len) return;
  block_dbl_exchange_juggling_Bentley(values, 0, len - 1, total - 1, int(entry_pos));
}

// Exchanges a block of one element with the rest: for con = 2 of 5, the order 0 1 2 3 4 becomes 0
// 1 3 4 2. A con outside the constraints changes nothing.
void MIPLCeraseBounds(int con, int num_cons, int* con_types, double* con_lo, double* con_up) {
  const int total = num_cons - con;
  if (con < 0 || total < 1) return;
  block_int_exchange_juggling_Bentley(con_types, 0, 0, total - 1, con);
  block_dbl_exchange_juggling_Bentley(con_lo, 0, 0, total - 1, con);
  block_dbl_exchange_juggling_Bentley(con_up, 0, 0, total - 1, con);
}

void MIPLCdump(FILE* f, const MipLc* lc, const char* title) {
  // Bounds at or beyond this value count as absent, so a root cut with lower bound -DBL_MAX is
  // printed with its upper side only.
  const double inf = lc->zc->opt.bndrange;
  std::fprintf(f, "--- BEGIN DUMP of MINLP linear constraints -----------\n");
  if (title && *title) std::fprintf(f, "%s\n", title);
  std::fprintf(f, "  Number of variables   = %d\n", lc->n);
  std::fprintf(f, "  Number of constraints = %d\n", lc->m);
  for (int i = 0; i < lc->m; ++i) {
    const double lb = lc->lbs[i];
    const double ub = lc->ubs[i];
    if (lb > -inf && ub < inf) {
      std::fprintf(f, "  %24.16e <= c[%lld] <= %24.16e\n", lb, (long long)i, ub);
    } else if (lb > -inf) {
      std::fprintf(f, "  %24.16e <= c[%lld]\n", lb, (long long)i);
    } else {
      std::fprintf(f, "                              c[%lld] <= %24.16e\n", (long long)i, ub);
    }
  }
  std::fprintf(f, "  Number of nonzeroes = %lld\n", (long long)lc->nnz);
  for (int64_t t = 0; t < lc->nnz; ++t) {
    // Seventeen significant digits are enough to read back the same double.
    std::fprintf(f, "  jac[%4d,%4d] = %24.16e\n", lc->rows[t], lc->vars[t], lc->vals[t]);
  }
  std::fprintf(f, "---   END DUMP of MINLP linear constraints -----------\n");
  std::fflush(f);
}
