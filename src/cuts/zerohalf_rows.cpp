// Zero-half cuts from the model's pure integer rows (the root derivation)
// and from the separation row set of a node.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "core/context.h"
#include "cuts/cut_pool.h"
#include "cuts/miplc.h"
#include "cuts/row_set.h"
#include "cuts/zerohalf.h"
#include "runtime/alloc.h"
#include "runtime/numeric.h"
#include "runtime/profile.h"

namespace {

constexpr double kEps = 2.220446049250313e-16;  // 2^-52
constexpr int kMaxRootRows = 10000;
// Applies only to the rows after the model's in a node's row set; the last ones are kept. Model
// rows have no such cap there.
constexpr int kMaxPoolRows = 2000;
// Limit for integer data at a node. A row side must lie strictly inside it to count as present,
// while a variable bound equal to it still counts. It also keeps the later conversions to int in
// range.
constexpr double kIntInf = 1e9;

bool mipTimeUp(ZQ_context* zq) {
  return cpuTimeReached(zq->profile, kZqCpuMip, zq->opt.mip_maxtimecpu) ||
         getElapsedTime(zq->profile, kZqWallMip) >= zq->opt.mip_maxtimereal;
}

// The tolerance is absolute, so from about 8 upwards, where neighbouring doubles lie further apart
// than 1e-15, only exact integers pass. The 2e9 limit keeps the conversion to int from
// overflowing.
bool nearInteger(double v, int* out) {
  const double r = std::round(v);
  if (std::abs(v - r) > 1e-15 || std::abs(r) > 2e9) return false;
  *out = int(r);
  return true;
}

}  // namespace

// Takes one row a'x <= b over integer variables and stores at most one cut. After division by the
// common divisor, the row must have even coefficients and an odd right side; halving then leaves a
// fraction that can be rounded away. For example, 6x + 12y <= 15 becomes 2x + 4y <= 5 and gives x
// + 2y <= 2.
void generateZhCUT(ZQ_context* zq, MipLc* store, int count, const int* vars, const double* a, double b) {
  std::vector<double> c(a, a + count);
  const double g = gcdPair(findGCD(c.data(), count), std::abs(b));
  if (g > 1.0) {
    for (double& v : c) v /= g;
    b /= g;
  }
  // With an even right side, b / 2 is already an integer and rounding down would gain nothing.
  if (std::abs(std::fmod(b, 2.0)) <= kEps) return;
  double largest = 0.0;
  for (double& v : c) {
    if (!(std::abs(std::fmod(v, 2.0)) < kEps)) return;
    v /= 2.0;
    largest = std::max(largest, std::abs(v));
  }
  if (equalFloats(largest, 0.0, kEps)) return;
  std::vector<int> offsets(size_t(std::max(count, 1)), 0);
  addCutToRootNode(zq, store, kZqCutZeroHalf, count, offsets.data(), vars, std::floor(b / 2.0), c.data());
}

void CUTSaddZeroHalf(ZQ_context* zq, const double* jacobianValues, int /*debugFlag*/, FILE* /*debugFile*/,
                     MipLc* store, int* examined, int* derived) {
  *examined = 0;
  *derived = 0;
  const int m = zq->app_m;
  if (m == 0) return;
  const int64_t nnz = zq->app_nnzJ;
  const double inf = zq->opt.bndrange;
  const int before = MIPLCgetM(store);
  std::vector<int> count(size_t(m), 0);
  // First pass: counts the entries of each row and sets the count to -1 at the first entry that is
  // not an integer coefficient on an integer variable. The mark stays, because rows with a
  // negative count are skipped from then on.
  for (int64_t t = 0; t < nnz; ++t) {
    if (mipTimeUp(zq)) return;
    const int i = zq->jac_index_cons[t];
    if (zq->con_types[i] != 1 || count[size_t(i)] < 0) continue;
    const int v = zq->jac_index_vars[t];
    int k;
    if ((zq->var_types[v] != 1 && zq->var_types[v] != 2) || !nearInteger(jacobianValues[t], &k)) {
      count[size_t(i)] = -1;
    } else {
      ++count[size_t(i)];
    }
  }
  std::vector<int> slot(size_t(m), -1), rows, start(1, 0);
  // Gives the accepted rows consecutive slots and start positions, in model order up to the cap.
  // Rows without entries drop out together with the marked ones.
  for (int i = 0; i < m && int(rows.size()) < kMaxRootRows; ++i) {
    if (count[size_t(i)] <= 0) continue;
    slot[size_t(i)] = int(rows.size());
    rows.push_back(i);
    start.push_back(start.back() + count[size_t(i)]);
  }
  const int nr = int(rows.size());
  std::vector<int> vars(size_t(start.back()));
  std::vector<double> vals(size_t(start.back())), neg;
  std::vector<int> fill(start.begin(), start.end() - 1);
  // Second pass: the entries may come in any row order, so each slot has its own write cursor. An
  // accepted row had every entry counted, so its cursor ends exactly at the next slot's start.
  for (int64_t t = 0; t < nnz; ++t) {
    if (mipTimeUp(zq)) return;
    const int i = zq->jac_index_cons[t];
    if (slot[size_t(i)] < 0) continue;
    const int c = slot[size_t(i)];
    vars[size_t(fill[size_t(c)])] = zq->jac_index_vars[t];
    vals[size_t(fill[size_t(c)])] = jacobianValues[t];
    ++fill[size_t(c)];
  }
  *examined = nr;
  for (int c = 0; c < nr; ++c) {
    if (mipTimeUp(zq)) return;
    const int i = rows[size_t(c)];
    const int len = start[size_t(c) + 1] - start[size_t(c)];
    const int* rv = vars.data() + start[size_t(c)];
    const double* ra = vals.data() + start[size_t(c)];
    const double constant = zq->con_constants ? zq->con_constants[i] : 0.0;
    const double lo = zq->con_lo_bnds[i], up = zq->con_up_bnds[i];
    // A lower side is negated into <= form, so a row with both sides is tried twice. Rounding the
    // right side up only relaxes the row. For example, 2x + 4y >= 3 becomes -2x - 4y <= -3 and
    // yields -x - 2y <= -2.
    if (lo > -inf) {
      neg.assign(ra, ra + len);
      for (double& v : neg) v = -v;
      generateZhCUT(zq, store, len, rv, neg.data(), std::ceil(-(lo - constant)));
    }
    if (up < inf) generateZhCUT(zq, store, len, rv, ra, std::ceil(up - constant));
  }
  *derived = MIPLCgetM(store) - before;
  zq->mip.sep_stats[kZqSepZeroHalf].root_cuts = *derived;
}

int zeroHalfFromRowSet(ZQ_context* opts, ZQ_context* node, const ZqSepRowSet* rows, int modelRows, const double* x,
                       ZqRowBlock* cuts) {
  initConstraintsArrayPointers(cuts);
  const int R = rows->num_rows;
  if (R <= 0) return 0;
  std::vector<int> beg, len, ind, val, rhs;
  std::vector<char> sense;
  std::vector<int> coef;
  // A node context of the sequential search has continuous variables of its
  // own; the model's types travel with it.
  const int* types = node->mip.parent_var_types ? node->mip.parent_var_types : node->var_types;
  const int firstPool = std::max(0, std::min(modelRows, R));
  // With 5000 rows of which 1000 are the model's, this is 3000: rows 1000 to 2999 are skipped and
  // the last 2000 are read. With at most 2000 rows in all, it is not positive and nothing is
  // dropped.
  const int poolDropEnd = R - kMaxPoolRows;  // pool rows before this position are dropped
  for (int r = 0; r < R; ++r) {
    if (r >= firstPool && r < poolDropEnd) continue;
    const double lo = rows->lbs[r], up = rows->ubs[r];
    const bool hasLo = lo > -kIntInf && lo < kIntInf, hasUp = up > -kIntInf && up < kIntInf;
    if (!hasLo && !hasUp) continue;
    // A row with both sides passes only as an equation with an integer value: 3 and 3 pass, but 2
    // and 3, or 2.5 and 2.5, do not.
    if (hasLo && hasUp && std::ceil(up) != std::floor(lo)) continue;
    const int k = rows->lens[r];
    if (k == 0) continue;
    coef.assign(size_t(k), 0);
    bool ok = true;
    for (int t = 0; t < k && ok; ++t) {
      const int v = rows->vars[r][t];
      ok = types && (types[v] == 1 || types[v] == 2) && nearInteger(rows->vals[r][t], &coef[size_t(t)]);
    }
    if (!ok || !filterConstraints(opts, rows, x, r)) continue;
    double act = 0.0;
    for (int t = 0; t < k && ok; ++t) {
      const int v = rows->vars[r][t];
      // Each variable of the row needs at least one bound within the integer limit.
      ok = std::abs(node->app_xLoBnds[v]) <= kIntInf || std::abs(node->app_xUpBnds[v]) <= kIntInf;
      act += coef[size_t(t)] * x[v];
    }
    if (!ok || (hasLo && act < lo - kEps) || (hasUp && act > up + kEps)) continue;
    beg.push_back(int(ind.size()));
    len.push_back(k);
    for (int t = 0; t < k; ++t) {
      ind.push_back(rows->vars[r][t]);
      val.push_back(coef[size_t(t)]);
    }
    // One-sided rows are rounded outwards, so the integer row admits every point the original one
    // does.
    if (hasUp && !hasLo) {
      rhs.push_back(int(std::ceil(up)));
      sense.push_back('L');
    } else if (hasLo && !hasUp) {
      rhs.push_back(int(std::floor(lo)));
      sense.push_back('G');
    } else {
      rhs.push_back(int(std::ceil(up)));
      sense.push_back('E');
    }
  }
  if (beg.empty()) return 0;
  const int n = node->app_n;
  std::vector<int> lb(static_cast<size_t>(n)), ub(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) {
    const double l = node->app_xLoBnds[j], u = node->app_xUpBnds[j];
    // Bounds are widened to integers, for example -0.5 to -1 and 2.3 to 3, and missing ones become
    // plus or minus 1e9 so that they fit an int.
    lb[size_t(j)] = std::abs(l) <= kIntInf ? int(std::floor(l)) : -1000000000;
    ub[size_t(j)] = std::abs(u) <= kIntInf ? int(std::ceil(u)) : 1000000000;
  }
  int count = 0, nz = 0;
  int *starts = nullptr, *lens = nullptr, *cols = nullptr, *coefs = nullptr, *rhss = nullptr;
  char* senses = nullptr;
  const int res = sep_012_cut(node, int(beg.size()), n, int(ind.size()), beg.data(), len.data(), ind.data(),
                              val.data(), lb.data(), ub.data(), rhs.data(), sense.data(), x, 0, &count, &nz, &starts,
                              &lens, &cols, &coefs, &rhss, &senses);
  if (res != 1) return res;
  allocConstraintsArrayPointers(node, cuts, count, nz, n);
  cuts->num_rows = count;
  cuts->nnz = nz;
  for (int c = 0; c < count; ++c) {
    // The caller expects every cut as a'x <= rhs, so a cut of any other sense than L is negated: x
    // + y >= 2 is stored as -x - y <= -2.
    const double sgn = senses[c] == 'L' ? 1.0 : -1.0;
    cuts->lens[c] = lens[c];
    cuts->starts[c] = starts[c];
    cuts->rhs[c] = sgn * rhss[c];
    cuts->types[c] = 'L';
    for (int t = starts[c]; t < starts[c] + lens[c]; ++t) {
      cuts->vars[t] = cols[t];
      cuts->vals[t] = sgn * coefs[t];
    }
  }
  // The cuts now live in the row block, so the separator's own output arrays are released here;
  // the block is left for the caller to free.
  zql_free_int(&starts);
  zql_free_int(&lens);
  zql_free_int(&cols);
  zql_free_int(&coefs);
  zql_free_int(&rhss);
  zql_free_char(&senses);
  return 1;
}
