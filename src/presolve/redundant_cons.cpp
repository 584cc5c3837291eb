// Redundant linear constraints by min-hash groups.
#include "presolve/redundant_cons.h"

#include <Clp_C_Interface.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <random>

#include "core/context.h"
#include "core/failure.h"
#include "core/output.h"
#include "presolve/elementary.h"
#include "presolve/presolve.h"
#include "presolve/presolved_problem.h"
#include "presolve/sparse_storage.h"
#include "runtime/alloc.h"
#include "runtime/hash.h"
#include "runtime/numeric.h"
#include "zoquel.h"

namespace {

// Finds linear rows whose bounds are already implied by another row, and removes them. Rows with
// matching column sets are first collected into small groups by min-hash signatures, so that the
// pairwise tests run only inside a group. Each group then goes through a comparison of scaled
// rows, a transfer of bounds between parallel rows and, at some settings, small feasibility LPs.
// The tests only add entries to the shared list rec->redundantCons; a row listed there is no
// longer used to imply another. Removal happens in one pass at the end, after every group has been
// tested.
constexpr double kEps = 2.220446049250313e-16;
// A bound carried to another row that reaches this magnitude is treated as absent.
constexpr double kRatioLimit = 1e20;
constexpr int kConRemovedRedundant = 9;

struct Settings {
  // Length of a row's signature; one less than this is also the number of rows a group can hold.
  int hashes;
  // Share of the signature that has to be exceeded, not just met, to join a group.
  double threshold;
  // Groups per row of the problem; floor is the least number of groups whatever the size.
  double fraction;
  int floor;
};

Settings settingsFor(int level) {
  if (level == 3) return {10, 0.9, 0.01, 40};
  return {5, 0.95, 0.001, 20};
}

bool linearRow(const ZQ_context* zq, int i) { return zq->con_types && zq->con_types[i] == 1; }
double rowConstant(const ZQ_context* zq, int i) { return zq->con_constants ? zq->con_constants[i] : 0.0; }
// Lower bound on the row's terms alone: a bound of 4 with constant 1 gives 3. An absent bound
// becomes -DBL_MAX, which isBounded recognises; upperOf mirrors this with DBL_MAX.
double lowerOf(const ZQ_context* zq, int i) {
  return zq->daCLoBnd[i] > -zq->opt.bndrange ? zq->daCLoBnd[i] - rowConstant(zq, i) : -DBL_MAX;
}
double upperOf(const ZQ_context* zq, int i) {
  return zq->daCUpBnd[i] < zq->opt.bndrange ? zq->daCUpBnd[i] - rowConstant(zq, i) : DBL_MAX;
}
bool isBounded(double v) { return v > -DBL_MAX && v < DBL_MAX; }

// Records one redundancy once; false when the record is full.
bool record(ZqPresolve* rec, int con, int side) {
  for (int k = 0; k < rec->num_redundant_cons; ++k) {
    const PSVRedundantConstraint& e = rec->redundantCons[k];
    // Side 0 stands for the whole row, -1 for its lower and 1 for its upper bound. An entry (7, 0)
    // blocks anything further for row 7, while (7, -1) still lets (7, 1) in as a second entry.
    if (e.con == con && (e.side == side || e.side == 0)) return false;
  }
  // The list holds at most rec->m entries, so its array must have been built at least that large.
  if (rec->num_redundant_cons >= rec->m) return false;
  rec->redundantCons[rec->num_redundant_cons++] = PSVRedundantConstraint{con, side};
  return true;
}

// Row con already has a recorded redundancy: it may go, so it cannot be
// what implies another row.
bool isRecorded(const ZqPresolve* rec, int con) {
  for (int k = 0; k < rec->num_redundant_cons; ++k) {
    if (rec->redundantCons[k].con == con) return true;
  }
  return false;
}

// Columns are compared position by position, so two rows match only if the store keeps their
// columns in the same order. Empty rows never match.
bool sameSupport(const SparseStorage* rs, int p, int q) {
  const int64_t lp = rs->rows[p].end - rs->rows[p].start;
  if (lp != rs->rows[q].end - rs->rows[q].start || lp == 0) return false;
  return std::equal(rs->cols + rs->rows[p].start, rs->cols + rs->rows[p].end, rs->cols + rs->rows[q].start);
}

// The ratio t with row q = t row p entry by entry, or 0 when there is none.
double commonRatio(const SparseStorage* rs, int p, int q) {
  if (!sameSupport(rs, p, q)) return 0.0;
  const double* a = rs->values + rs->rows[p].start;
  const double* b = rs->values + rs->rows[q].start;
  const int64_t len = rs->rows[p].end - rs->rows[p].start;
  if (a[0] == 0.0) return 0.0;
  // The first entries set the ratio and the rest must follow it: rows (1, 2) and (2, 4) give 2,
  // and (1, 2) and (-1, -2) give -1. The sign matters to callers, as a negative ratio swaps the
  // bounds.
  const double t = b[0] / a[0];
  for (int64_t k = 1; k < len; ++k) {
    if (!equalFloats(b[k], t * a[k], kEps * std::max(1.0, std::fabs(b[k])))) return 0.0;
  }
  return t;
}

// Largest coefficient (by value) of row i, the divisor of its normal form.
double largestValue(const SparseStorage* rs, int i) {
  // Taken by value and not by magnitude: (-3, 2) gives 2. A row without positive entries gives a
  // result that is not positive, which constraintsInHashTable skips.
  double most = -DBL_MAX;
  for (int64_t p = rs->rows[i].start; p < rs->rows[i].end; ++p) most = std::max(most, rs->values[p]);
  return most;
}

// Min-hash signature of row i under each seed.
void signature(const SparseStorage* rs, int i, const int64_t* seeds, int hashes, int* out) {
  for (int h = 0; h < hashes; ++h) {
    uint32_t best = UINT32_MAX;
    // The odd multiplier keeps the keys of different columns distinct modulo 2^64.
    const uint64_t a = static_cast<uint64_t>(seeds[h]) | 1u;
    const uint64_t b = static_cast<uint64_t>(seeds[h]) * 0x9E3779B97F4A7C15ull;
    for (int64_t p = rs->rows[i].start; p < rs->rows[i].end; ++p) {
      const uint64_t key = a * static_cast<uint64_t>(rs->cols[p]) + b;
      // Keeping the minimum makes the result independent of column order, so rows with the same
      // column set get the same signature whatever their coefficients. An empty row keeps the
      // start value.
      best = std::min(best, static_cast<uint32_t>(key >> 32));
    }
    out[h] = static_cast<int>(best);
  }
}

}  // namespace

PSVRedundantConstraint* PSVRedundantConstraintConstruct(ZQ_context* zq, int count) {
  void* block = nullptr;
  // At least one entry is requested, so a problem without rows still gets a real block.
  zql_malloc(zq, &block, static_cast<int64_t>(sizeof(PSVRedundantConstraint)) * std::max(count, 1));
  return static_cast<PSVRedundantConstraint*>(block);
}

// Takes the address of the pointer so that it can be cleared, which makes a second call harmless.
void PSVRedundantConstraintDestruct(ZqPresolve*, PSVRedundantConstraint** array) {
  if (!array || !*array) return;
  void* block = *array;
  zql_free(&block);
  *array = nullptr;
}

int constraintsInHashTable(ZQ_context* zq, ZqPresolve* rec, const int* members, int count) {
  const SparseStorage* rs = rec->rowStore;
  ZqWork<int64_t> key(zq, count);
  for (int k = 0; k < count; ++k) {
    const int i = members[k];
    const int len = getRowSize(rs, i);
    key[k] = computeConstrHashKeyVal(len, rs->cols + rs->rows[i].start, rs->values + rs->rows[i].start);
  }
  int found = 0;
  for (int a = 0; a < count; ++a) {
    for (int b = a + 1; b < count; ++b) {
      // The key only preselects pairs; commonRatio below confirms them entry by entry. Rows with a
      // negative key are left out.
      if (key[a] != key[b] || key[a] < 0) continue;
      const int p = members[a];
      const int q = members[b];
      if (isRecorded(rec, p) || isRecorded(rec, q)) continue;
      const double dp = largestValue(rs, p);
      const double dq = largestValue(rs, q);
      // Dividing by a negative number would turn the bounds around, so only positive divisors are
      // compared.
      if (dp <= 0.0 || dq <= 0.0) continue;
      const double t = commonRatio(rs, p, q);
      // Only positive multiples are handled here; opposite rows are left to rhsByCoefficients.
      if (!(t > 0.0) || !equalFloats(t, dq / dp, kEps * std::max(1.0, t))) continue;
      // Normal forms: bounds divided by the positive divisors.
      const double lp = lowerOf(zq, p) / dp, up = upperOf(zq, p) / dp;
      const double lq = lowerOf(zq, q) / dq, uq = upperOf(zq, q) / dq;
      // The row with the wider normalised interval is implied. With p: x + 2y in [1, 8] and q: 2x
      // + 4y in [4, 12], the divisors 2 and 4 give [0.5, 4] and [1, 3], so p is recorded. On a tie
      // p is recorded and q stays.
      if (lp <= lq && up >= uq) {
        found += record(rec, p, 0);
      } else if (lq <= lp && uq >= up) {
        found += record(rec, q, 0);
      } else {
        // Neither interval contains the other here, so the two loose sides belong to different
        // rows: for [0, 3] and [1, 5] it is p's lower and q's upper bound.
        const int looseLo = lp < lq ? p : q;
        const int looseUp = up > uq ? p : q;
        if (isBounded(lowerOf(zq, looseLo))) found += record(rec, looseLo, -1);
        if (isBounded(upperOf(zq, looseUp))) found += record(rec, looseUp, 1);
      }
    }
  }
  return found;
}

int rhsByCoefficients(ZQ_context* zq, ZqPresolve* rec, const int* members, int count) {
  const SparseStorage* rs = rec->rowStore;
  int found = 0;
  for (int a = 0; a < count; ++a) {
    // Both orders of a pair are tried, because p may imply q without the reverse being true.
    for (int b = 0; b < count; ++b) {
      if (a == b) continue;
      const int p = members[a];
      const int q = members[b];
      if (isRecorded(rec, p)) continue;
      const double t = commonRatio(rs, p, q);
      if (t == 0.0) continue;
      // Row q = t row p: p's bounds carried over by t bound row q.
      double lo = t > 0 ? lowerOf(zq, p) : upperOf(zq, p);
      // A negative t swaps the sides. With p: x + y in [1, 4] and q: -2x - 2y >= -10, t is -2 and
      // p gives q the range [-8, -2]; as -8 >= -10, q's lower bound is implied.
      double up = t > 0 ? upperOf(zq, p) : lowerOf(zq, p);
      lo = isBounded(lo) && std::fabs(lo * t) < kRatioLimit ? lo * t : -DBL_MAX;
      up = isBounded(up) && std::fabs(up * t) < kRatioLimit ? up * t : DBL_MAX;
      const double lq = lowerOf(zq, q);
      const double uq = upperOf(zq, q);
      if (isBounded(lq) && isBounded(lo) && lo >= lq - kEps) found += record(rec, q, -1);
      if (isBounded(uq) && isBounded(up) && up <= uq + kEps) found += record(rec, q, 1);
    }
  }
  return found;
}

// Tests by contradiction whether row p and the variable bounds imply one bound of row q: the model
// gets p as it is and q pushed past that bound, and infeasibility is the proof. The bound on the
// chosen side must exist, which the caller checks first.
int checkLP(ZQ_context* zq, void* lp, int p, int q, int side) {
  auto* model = static_cast<Clp_Simplex*>(lp);
  const SparseStorage* rs = zq->presolve->rowStore;
  const int lenP = getRowSize(rs, p);
  const int lenQ = getRowSize(rs, q);
  ZqWork<int> cols(zq, lenP + lenQ);
  ZqWork<double> vals(zq, lenP + lenQ);
  std::copy(rs->cols + rs->rows[p].start, rs->cols + rs->rows[p].end, cols.get());
  std::copy(rs->values + rs->rows[p].start, rs->values + rs->rows[p].end, vals.get());
  std::copy(rs->cols + rs->rows[q].start, rs->cols + rs->rows[q].end, cols.get() + lenP);
  std::copy(rs->values + rs->rows[q].start, rs->values + rs->rows[q].end, vals.get() + lenP);
  const CoinBigIndex starts[3] = {0, lenP, lenP + lenQ};
  const double bound = side > 0 ? upperOf(zq, q) : lowerOf(zq, q);
  // Steps just outside the bound, so that merely touching it does not count. For an upper bound of
  // 10 the row asks for at least 10 plus about 2.2e-15.
  const double beyond = bound + side * kEps * std::max(1.0, std::fabs(bound));
  const double rowLo[2] = {lowerOf(zq, p), side > 0 ? beyond : -DBL_MAX};
  const double rowUp[2] = {upperOf(zq, p), side > 0 ? DBL_MAX : beyond};
  Clp_addRows(model, 2, rowLo, rowUp, starts, cols.get(), vals.get());
  Clp_chgColumnLower(model, zq->app_xLoBnds);
  Clp_chgColumnUpper(model, zq->app_xUpBnds);
  Clp_primal(model, 0);
  const int status = Clp_status(model);
  const int rows[2] = {Clp_numberRows(model) - 2, Clp_numberRows(model) - 1};
  // Taking the two rows out again leaves the model with its columns only, ready for the next pair.
  Clp_deleteRows(model, 2, rows);
  // Clp reports 1 for primal infeasible. Any other status, including a solve stopped early, proves
  // nothing and keeps the bound.
  return status == 1 ? 1 : 0;
}

int redundancyDetectionByLPs(ZQ_context* zq, ZqPresolve* rec, const int* members, int count) {
  Clp_Simplex* model = Clp_newModel();
  if (!model) {
    if (zq->opt.outlev > 0) zql_printf(zq, "Not enough memory (LP solver).\n");
    zqFail(zq, ZQ_RC_OUT_OF_MEMORY);
  }
  Clp_setMaximumSeconds(model, 0.1);
  // Sense 0 tells Clp to ignore the objective; only feasibility matters.
  Clp_setObjSense(model, 0);
  Clp_setLogLevel(model, 0);
  const int n = zq->app_n;
  // The columns are added without entries, so all n + 1 starts have to be zero.
  ZqWork<CoinBigIndex> starts(zq, int64_t(n) + 1);
  Clp_addColumns(model, n, zq->app_xLoBnds, zq->app_xUpBnds, nullptr, starts.get(), nullptr, nullptr);
  int found = 0;
  for (int a = 0; a < count; ++a) {
    for (int b = 0; b < count; ++b) {
      if (a == b) continue;
      const int p = members[a];
      const int q = members[b];
      if (isRecorded(rec, p)) continue;
      for (const int side : {-1, 1}) {
        if (!isBounded(side > 0 ? upperOf(zq, q) : lowerOf(zq, q))) continue;
        if (checkLP(zq, model, p, q, side)) found += record(rec, q, side);
      }
    }
  }
  Clp_deleteModel(model);
  return found;
}

int presolveRemoveRedundantConstraints(ZQ_context* zq, ZqPresolve* rec) {
  if (!rec || !rec->redundantCons || !rec->rowStore) return 0;
  const int m = zq->app_m;
  const Settings s = settingsFor(zq->opt.presolveop_redundant);
  // With fraction 0.001, 30500 rows give 31 groups, while 1000 rows fall back to the floor of 20.
  const int groups = std::max(static_cast<int>(std::ceil(m * s.fraction)), s.floor);
  // Seeds from a generator of the detector's own: the process's random
  // sequence belongs to the host.
  std::mt19937 gen(0);
  ZqWork<int64_t> seeds(zq, s.hashes);
  for (int h = 0; h < s.hashes; ++h) seeds[h] = int64_t(s.hashes) * int64_t(gen() & 0x7fffffffu) + 32;
  ZqWork<int> sig(zq, int64_t(std::max(m, 1)) * s.hashes);
  for (int i = 0; i < m; ++i) {
    // Row i owns the s.hashes slots of sig that start at i * s.hashes.
    if (linearRow(zq, i)) signature(rec->rowStore, i, seeds.get(), s.hashes, sig.get() + int64_t(i) * s.hashes);
  }
  const int capacity = s.hashes - 1;
  ZqWork<int> members(zq, int64_t(groups) * std::max(capacity, 1));
  ZqWork<int> size(zq, groups);
  for (int i = 0; i < m; ++i) {
    if (!linearRow(zq, i) || zq->con_removed[i] || getRowSize(rec->rowStore, i) == 0) continue;
    // A row joins the first group that fits or opens the next unused one. Once all groups are
    // taken, a row that fits none is simply not tested, which can miss a redundancy but never
    // invents one.
    for (int g = 0; g < groups; ++g) {
      if (size[g] == 0) {
        members[int64_t(g) * capacity] = i;
        size[g] = 1;
        break;
      }
      if (size[g] >= capacity) continue;
      // The first member represents its group; later rows are compared with it alone.
      const int first = members[int64_t(g) * capacity];
      const bool sameLo = isBounded(lowerOf(zq, first)) && isBounded(lowerOf(zq, i));
      const bool sameUp = isBounded(upperOf(zq, first)) && isBounded(upperOf(zq, i));
      // Without a finite bound on the same side as the first member, the row is not admitted.
      if (!sameLo && !sameUp) continue;
      int agree = 0;
      for (int h = 0; h < s.hashes; ++h) {
        agree += sig[int64_t(first) * s.hashes + h] == sig[int64_t(i) * s.hashes + h] ? 1 : 0;
      }
      // With 5 hashes the limit is 4.75 and with 10 it is 9, so under both settings every hash has
      // to agree.
      if (agree > s.threshold * s.hashes) {
        members[int64_t(g) * capacity + size[g]++] = i;
        break;
      }
    }
  }
  int found = 0;
  for (int g = 0; g < groups; ++g) {
    if (size[g] < 2) continue;
    const int* list = members.get() + int64_t(g) * capacity;
    // The cheap tests run first, since rows they record are skipped as sources by the later ones.
    found += constraintsInHashTable(zq, rec, list, size[g]);
    found += rhsByCoefficients(zq, rec, list, size[g]);
    if (zq->opt.presolveop_redundant == 2 || zq->opt.presolveop_redundant == 3) {
      found += redundancyDetectionByLPs(zq, rec, list, size[g]);
    }
  }
  for (int k = 0; k < rec->num_redundant_cons; ++k) {
    const PSVRedundantConstraint& e = rec->redundantCons[k];
    const int i = e.con;
    // A row can have one entry for each side, so it may already be gone when its second entry
    // comes up.
    if (zq->con_removed[i]) continue;
    // One side of a range or an equality is not the whole row.
    const int type = presolveHostConType(zq, i);
    if ((type == 3 || type == 4) && e.side != 0) continue;
    presolveRemoveConstraint(zq, i, kConRemovedRedundant);
    if (zq->con_names && zq->con_names[i]) {
      zql_printf(zq, "Zoquel presolve detected redundant constraint %s.\n", zq->con_names[i]);
    } else {
      zql_printf(zq, "Zoquel presolve detected redundant constraint c[%d].\n", i);
    }
  }
  // Counts the recorded findings, which can exceed the number of rows actually removed.
  return found;
}
