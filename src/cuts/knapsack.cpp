// The canonical knapsack form and the root derivation of knapsack fixings,
// extended covers and dependent-set covers.
#include "cuts/knapsack.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <vector>

#include "core/context.h"
#include "core/output.h"
#include "cuts/cut_pool.h"
#include "cuts/miplc.h"
#include "runtime/alloc.h"
#include "runtime/numeric.h"
#include "runtime/profile.h"

namespace {

constexpr double kEps = 2.220446049250313e-16;  // 2^-52
// Upper limit on the rows that CUTSaddKnapsack analyses; qualifying rows after this many, in row
// order, are ignored.
constexpr int kMaxCandidates = 10000;

// True once either the CPU limit or the wall-clock limit is reached. Callers test it inside their
// loops and keep whatever has already been stored.
bool mipTimeUp(ZQ_context* zq) {
  return cpuTimeReached(zq->profile, kZqCpuMip, zq->opt.mip_maxtimecpu) ||
         getElapsedTime(zq->profile, kZqWallMip) >= zq->opt.mip_maxtimereal;
}

void debugLine(int flag, FILE* f, const char* text) {
  if (flag == 1 && f) std::fputs(text, f);
}

// One row lb <= sum vals x_vars <= ub of the knapsack family in the store.
void storeRow(MipLc* lc, int nnz, const int* vars, const double* vals, double lb, double ub) {
  std::vector<int> offsets(size_t(std::max(nnz, 1)), 0);
  const int id = MIPupdateCutsManager(lc, kZqCutKnapsack, nnz);
  MIPLCaddConstraints(1, &lb, &ub, nnz, offsets.data(), vars, vals, lc);
  MIPsetHashKeyVal(lc, id, nnz, vars, vals);
}

// sum over terms [from, L) of +-x_j <= k as a row over the model variables.
void storeCover(MipLc* lc, const int* vars, const int* compl_, int from, int L, int k, int* nnz_added) {
  std::vector<int> v;
  std::vector<double> a;
  int complemented = 0;
  for (int t = from; t < L; ++t) {
    v.push_back(vars[t]);
    a.push_back(compl_[t] ? -1.0 : 1.0);
    complemented += compl_[t] != 0;
  }
  // A complemented term stands for 1 - x, so its constant 1 moves to the right. For example x1 +
  // (1 - x2) <= 1 is stored as x1 - x2 <= 0.
  storeRow(lc, int(v.size()), v.data(), a.data(), -DBL_MAX, double(k - complemented));
  if (nnz_added) *nnz_added += int(v.size());
}

// The extended cover and the chain of dependent-set covers of the terms
// (sorted by coefficient) against the capacity.
void addDepSetCuts_noredcuts(ZQ_context* zq, MipLc* lc, int L, const int* vars, const double* a,
                             const int* compl_, double rhs, int debugFlag, FILE* debugFile) {
  // Because the terms ascend, the greedy count k of the lightest ones that fit is the most that
  // any feasible point can set to 1. That makes "sum of all terms <= k" valid.
  int k = 0;
  double sum = 0.0;
  while (k < L && sum + a[k] <= rhs) sum += a[k++];
  if (k == L) {
    debugLine(debugFlag, debugFile, "  -- No useful knapsack cuts exist.\n");
    return;
  }
  const double q = rhs / a[0];
  // If rhs is k times the smallest coefficient up to rounding, dividing the row by a[0] gives
  // coefficients of at least 1 and capacity k. The row then already implies the cover, so nothing
  // is stored.
  if (k == std::floor(q) && q - std::floor(q) <= L * kEps * q) {
    debugLine(debugFlag, debugFile, "  -- No useful knapsack cuts exist.\n");
    return;
  }
  storeCover(lc, vars, compl_, 0, L, k, nullptr);
  if (debugFlag == 1 && debugFile) {
    std::fprintf(debugFile, "  -- Added an extended dependent set cover inequality. NumNnz = %i\n", L);
  }
  int added = 0;
  int nnz_added = 0;
  int pending_s = -1;  // start of the pending cover, -1 when none
  int pending_k = 0;
  // Slides a window of k terms along the sorted list. If the k lightest terms from s on exceed
  // rhs, at most k - 1 terms of that tail can be 1. With coefficients 3, 4, 5, 6, 7 and rhs 10, k
  // starts at 2; 4 + 5 fits, 5 + 6 does not, so the last three terms get the bound 1.
  for (int s = 1; k > 1; ++s) {
    const int end = std::min(s + k, L);
    double w = 0.0;
    for (int t = s; t < end; ++t) w += a[t];
    if (s + k > L && w <= rhs) break;  // the window runs past the last term
    if (w <= rhs) continue;
    --k;
    // A pending cover starting at s - 1 is dropped, since the new one (bound one lower, starting
    // at s) plus x <= 1 for the term left out implies it. Only a cover followed by a gap is
    // written here.
    if (pending_s >= 0 && pending_s != s - 1) {
      storeCover(lc, vars, compl_, pending_s, L, pending_k, &nnz_added);
      ++added;
    }
    pending_s = s;
    pending_k = k;
  }
  // The loop writes a cover only when a later one displaces it, so the last is still waiting here.
  if (pending_s >= 0) {
    storeCover(lc, vars, compl_, pending_s, L, pending_k, &nnz_added);
    ++added;
  }
  if (debugFlag == 1 && debugFile) {
    std::fprintf(debugFile, "  -- Added another %d dependent set covers. NumNnz = %i\n", added, nnz_added);
  }
  (void)zq;
}

}  // namespace

// Returns 0 when neither side of the row is finite after the non-binary terms are removed,
// otherwise 1; a negative rhs then signals infeasibility. iwork and dwork are overwritten and need
// room for count entries, as do the output arrays.
int makeCanonicalKnapsack(ZQ_context* zq, int count, const int* vars, const double* coefs,
                          const int* varTypes, const double* lowerBounds, double rowLower,
                          double rowUpper, const double* upperBounds, double* rhs, int* length,
                          int* outVars, double* outCoefs, int* outComplemented, int* iwork,
                          double* dwork) {
  const double inf = zq->opt.bndrange;
  double L = rowLower;
  double U = rowUpper;
  const auto lowInf = [&] { return L <= -inf; };
  const auto upInf = [&] { return U >= inf; };
  // non-binary terms leave the row at their extreme values
  for (int t = 0; t < count; ++t) {
    const int v = vars[t];
    if (varTypes[v] == 2) continue;
    const double a = coefs[t];
    const double lo = lowerBounds[v];
    const double up = upperBounds[v];
    // Each side is relaxed by the term's extreme contribution, so the remaining row stays valid
    // for every value of the variable. For 3x + 2y <= 10 with y in [1, 4], U becomes 8; a lower
    // side of 5 would become -3. An infinite bound that is needed removes that side.
    if (a <= 0) {
      if (!upInf()) U = up >= inf ? DBL_MAX : U - a * up;
      if (!lowInf()) L = lo <= -inf ? -DBL_MAX : L - a * lo;
    } else {
      if (!upInf()) U = lo <= -inf ? DBL_MAX : U - a * lo;
      if (!lowInf()) L = up >= inf ? -DBL_MAX : L - a * up;
    }
  }
  if (lowInf() && upInf()) return 0;
  // free binaries go to the work arrays; fixed ones at 1 leave the row
  int nfree = 0;
  for (int t = 0; t < count; ++t) {
    const int v = vars[t];
    if (varTypes[v] != 2) continue;
    const double a = coefs[t];
    const double lo = lowerBounds[v];
    const double up = upperBounds[v];
    // A binary fixed at 0 contributes nothing and is simply skipped; one fixed at 1 moves its
    // coefficient into both finite sides.
    if (lo == up) {
      if (equalFloats(lo, 1.0, kEps) && equalFloats(up, 1.0, kEps)) {
        if (!upInf()) U -= a;
        if (!lowInf()) L -= a;
      }
      continue;
    }
    iwork[nfree] = v;
    dwork[nfree] = a;
    ++nfree;
  }
  // complementing
  for (int t = 0; t < nfree; ++t) {
    const double a = dwork[t];
    // Replacing x by 1 - x in a negative term adds |a| to the capacity: 5x1 - 3x2 <= 4 becomes 5x1
    // + 3(1 - x2) <= 7. The lower side will be negated, so there the positive terms are the ones
    // complemented.
    if (a < 0 && !upInf()) U -= a;
    if (a > 0 && !lowInf()) L -= a;
  }
  if ((lowInf() && U < 0) || (upInf() && L > 0) || (U < 0 && L > 0)) {
    *rhs = -1.0;
    *length = 0;
    return 1;
  }
  // Just one side of a two-sided row is kept. With L = -4 and U = 7 the lower side wins, giving
  // capacity 4.
  const bool lowerSide = U < 0 || (L < 0 && std::fabs(L) < U);
  *rhs = lowerSide ? -L : U;
  for (int t = 0; t < nfree; ++t) {
    const double a = dwork[t];
    // This choice must match the shifts made to U and L above, or the capacity would belong to a
    // different set of complemented terms.
    const bool compl_ = lowerSide ? a > 0 : a < 0;
    dwork[t] = std::fabs(a);
    // the flag rides in the sign of the index: -(v + 1) for a complemented term
    if (compl_) iwork[t] = -(iwork[t] + 1);
  }
  // the terms by increasing coefficient, ties in row order, zeros left out
  int len = 0;
  // Selection sort, quadratic in the number of free binaries. Coefficients are nonnegative by now,
  // so -1 can mark a taken term, and the strict comparison keeps ties in row order.
  for (;;) {
    int best = -1;
    for (int t = 0; t < nfree; ++t) {
      if (dwork[t] < 0) continue;  // taken
      if (best == -1 || dwork[t] < dwork[best]) best = t;
    }
    if (best == -1) break;
    const double a = dwork[best];
    dwork[best] = -1.0;
    if (a == 0.0) continue;
    const int code = iwork[best];
    outVars[len] = code < 0 ? -code - 1 : code;
    outComplemented[len] = code < 0 ? 1 : 0;
    outCoefs[len] = a;
    ++len;
  }
  *length = len;
  *rhs *= 1.0 + len * kEps;
  // Loosens the capacity by a few rounding units per term, so that a sum equal to it in exact
  // arithmetic is not taken as exceeding it.
  return 1;
}

void CUTSaddKnapsack(ZQ_context* zq, const double* jacobianValues, int debugFlag, FILE* debugFile,
                     MipLc* store, int* candidates, int* derived) {
  *candidates = 0;
  *derived = 0;
  const int m = zq->app_m;
  const int64_t nnz = zq->app_nnzJ;
  const double inf = zq->opt.bndrange;
  ZqSepStats& stats = zq->mip.sep_stats[kZqSepKnapsack];
  // Run on every exit, including timeouts, so the statistics record matches the rows derived so
  // far.
  const auto finish = [&] { stats.root_cuts = *derived; };
  if (m == 0) {
    finish();
    return;
  }
  ZqWork<int> bincount(zq, m, 0);
  ZqWork<int> entrycount(zq, m, 0);
  for (int64_t t = 0; t < nnz; ++t) {
    if (mipTimeUp(zq)) return finish();
    const int i = zq->jac_index_cons[t];
    // A count of -1 marks a row as ruled out for good. Rows of another type stay at 0, and the
    // candidate selection drops both.
    if (zq->con_types[i] != 1 || bincount[i] < 0) continue;
    const int v = zq->jac_index_vars[t];
    if (zq->var_types[v] == 2) {
      ++bincount[i];
      ++entrycount[i];
    } else if (zq->app_xLoBnds[v] > -inf || zq->app_xUpBnds[v] < inf) {
      ++entrycount[i];
    } else {
      // A variable without any finite bound has no extreme value to substitute, so the whole row
      // is given up.
      bincount[i] = -1;
    }
  }
  // the candidates, in row order, and where their entries start
  ZqWork<int> slot(zq, m, -1);
  std::vector<int> cand;
  std::vector<int> start(1, 0);
  int longest = 0;
  for (int i = 0; i < m && int(cand.size()) < kMaxCandidates; ++i) {
    if (bincount[i] <= 0) continue;
    slot[i] = int(cand.size());
    cand.push_back(i);
    // start holds one more element than cand, so the entries of candidate c occupy start[c] up to
    // start[c + 1].
    start.push_back(start.back() + entrycount[i]);
    longest = std::max(longest, entrycount[i]);
  }
  const int nc = int(cand.size());
  ZqWork<int> evars(zq, start.back());
  ZqWork<double> evals(zq, start.back());
  // Next free position per candidate; the second pass over the Jacobian groups entries by row
  // without needing them sorted.
  std::vector<int> fill(start.begin(), start.end() - 1);
  for (int64_t t = 0; t < nnz; ++t) {
    if (mipTimeUp(zq)) return finish();
    const int i = zq->jac_index_cons[t];
    if (slot[i] < 0) continue;
    const int c = slot[i];
    if (fill[c] >= start[c + 1]) continue;
    evars[fill[c]] = zq->jac_index_vars[t];
    evals[fill[c]] = jacobianValues[t];
    ++fill[c];
  }
  *candidates = nc;
  if (debugFlag == 1 && debugFile) {
    std::fprintf(debugFile, "CUTSaddKnapsack is considering %d candidate constraints.\n", nc);
  }
  ZqWork<int> ovars(zq, longest), ocompl(zq, longest), iwork(zq, longest);
  ZqWork<double> ocoefs(zq, longest), dwork(zq, longest);
  for (int c = 0; c < nc; ++c) {
    if (mipTimeUp(zq)) return finish();
    const int i = cand[c];
    double lo = zq->con_lo_bnds[i];
    double up = zq->con_up_bnds[i];
    const double constant = zq->con_constants ? zq->con_constants[i] : 0.0;
    // The constant belongs to the row body, so it is moved to finite sides only; an infinite side
    // must stay recognisable as infinite.
    if (lo > -inf) lo -= constant;
    if (up < inf) up -= constant;
    double rhs = 0.0;
    int len = 0;
    const int count = fill[c] - start[c];
    if (!makeCanonicalKnapsack(zq, count, evars.get() + start[c], evals.get() + start[c], zq->var_types,
                               zq->app_xLoBnds, lo, up, zq->app_xUpBnds, &rhs, &len, ovars.get(),
                               ocoefs.get(), ocompl.get(), iwork.get(), dwork.get())) {
      debugLine(debugFlag, debugFile, "  -- Candidate is not a knapsack constraint.\n");
      continue;
    }
    if (rhs < 0) {
      zql_printf(zq, "WARNING -- constraint %d may be unsatisfiable, continuing.\n", i);
      zql_printf(zq, "  Knapsack cut analysis detected infeasibility.\n");
      // Ends the whole derivation, not just this row; rows stored from earlier candidates remain.
      return finish();
    }
    if (rhs == 0.0) continue;
    if (len < 2) {
      debugLine(debugFlag, debugFile, "  -- Candidate ignored, too short.\n");
      continue;
    }
    const int before = MIPLCgetM(store);
    // terms heavier than the capacity are fixed
    while (len > 0 && ocoefs[len - 1] > rhs) {
      // The heaviest term is last, so checking from the end finds every term that cannot be 1
      // alone. Such a term must be 0, which means x = 0, or x = 1 if complemented. Dropping it
      // leaves rhs unchanged.
      const int v = ovars[len - 1];
      const double one = 1.0;
      const double b = ocompl[len - 1] ? 1.0 : 0.0;
      storeRow(store, 1, &v, &one, b, b);
      --len;
    }
    // May be called with no terms or one left; these all fit the capacity, so it returns without
    // adding a row.
    addDepSetCuts_noredcuts(zq, store, len, ovars.get(), ocoefs.get(), ocompl.get(), rhs, debugFlag,
                            debugFile);
    *derived += MIPLCgetM(store) - before;
  }
  finish();
}
