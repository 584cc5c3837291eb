// Numerical factorisation entry of the sparse LDL^T solver: argument and
// space checks, loading of the values into the permuted entry list, the
// symmetric scaling from a maximum-product matching, then the multifrontal
// kernel. Every work area is carved out of FACT, IFACT, KEEP and PERM.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "linalg/ma57.h"
#include "linalg/ma57_kernel.h"
#include "linalg/ma57_rows.h"
#include "linalg/ma57_util.h"
#include "linalg/mc34.h"
#include "linalg/mc64.h"

namespace {

// Lower triangle of the matrix held in the entry list, numbered by the
// reduced numbers RN of the positions (RN(p) = p for the whole matrix, 0 to
// leave a position out), in compressed columns: starts COLST(1..nr+1), rows
// ROWS, values VALS; MARK is nr of work. Places of one pair are summed; a
// pair whose values sum to zero is not kept. Returns the entry count.
template <class RnFn>
int64_t lowerTriangle(int64_t n, int64_t nr, int64_t ll, int64_t expne, One<const int64_t> LROW,
                      One<const int64_t> POS, One<const int64_t> JVAR, One<const double> FACT,
                      RnFn rn, One<int64_t> COLST, One<int64_t> MARK, One<int64_t> ROWS,
                      One<double> VALS) {
  for (int64_t k = 1; k <= nr; ++k) MARK(k) = 0;
  int64_t nz = 0, t = 0, col = 0;
  for (int64_t p = 1; p <= n; ++p) {
    const int64_t kc = rn(p);
    if (kc == 0) {
      t += LROW(p);
      continue;
    }
    col = kc;
    COLST(col) = nz + 1;
    for (int64_t e = 0; e < LROW(p); ++e) {
      ++t;
      const int64_t q = rn(POS(JVAR(t)));
      if (q == 0) continue;
      const double v = FACT(ll - expne + t);
      const int64_t at = MARK(q);
      if (at >= COLST(col) && at > 0) {
        VALS(at) += v;
      } else if (v != 0.0) {
        ++nz;
        ROWS(nz) = q;
        VALS(nz) = v;
        MARK(q) = nz;
      }
    }
  }
  COLST(nr + 1) = nz + 1;
  // Drop entries that summed to exactly zero (their cost would be infinite).
  int64_t dst = 0;
  for (int64_t c = 1; c <= nr; ++c) {
    const int64_t b = COLST(c), e = COLST(c + 1);
    COLST(c) = dst + 1;
    for (int64_t k = b; k < e; ++k) {
      if (VALS(k) == 0.0) continue;
      ++dst;
      ROWS(dst) = ROWS(k);
      VALS(dst) = VALS(k);
    }
  }
  COLST(nr + 1) = dst + 1;
  return dst;
}

// Costs lambda_j - ln|b_ij| of an expanded matrix with NZ entries, column
// maxima in MAXC.
void matchingCosts(int64_t nr, One<const int64_t> COLST, One<double> VALS, One<double> MAXC) {
  for (int64_t j = 1; j <= nr; ++j) {
    double m = 0.0;
    for (int64_t k = COLST(j); k < COLST(j + 1); ++k) {
      VALS(k) = std::fabs(VALS(k));
      m = std::max(m, VALS(k));
    }
    MAXC(j) = m;
    const double lambda = m == 0.0 ? DBL_MAX / double(nr) : std::log(m);
    for (int64_t k = COLST(j); k < COLST(j + 1); ++k) VALS(k) = lambda - std::log(VALS(k));
  }
}

// Expansion, costs and matching of an nr x nr lower triangle held from
// IFACT(1) / FACT(1) with nzlow entries; duals and column maxima follow the
// expanded values in FACT. Returns the expanded count.
int64_t expandAndMatch(int64_t nr, One<int64_t> IFACT, One<double> FACT, int64_t* cnt,
                       int64_t* iperm, int64_t* num) {
  const int yes = 1;
  mc34ad_(&nr, IFACT.at(2 * nr + 2), IFACT.at(1), &yes, FACT.at(1), cnt);
  const int64_t nz = IFACT(nr + 1) - 1;
  matchingCosts(nr, One<const int64_t>{IFACT.at(1)}, FACT, One<double>{FACT.at(nz + 2 * nr + 1)});
  int64_t* w = IFACT.at(2 * nr + nz + 2);
  mc64wd_(&nr, &nz, IFACT.at(1), IFACT.at(2 * nr + 2), FACT.at(1), iperm, num, IFACT.at(nr + 2), w,
          w + nr, w + 2 * nr, w + 3 * nr, FACT.at(nz + 1), FACT.at(nz + nr + 1));
  return nz;
}

double scaleFactor(double e) {
  const double s = std::sqrt(std::exp(e));
  return std::isfinite(s) && s > 0.0 ? s : 1.0;
}

}  // namespace

void zql_ma57bd_(const int64_t* n_, const int64_t* ne_, const double* a, double* fact,
                 const int64_t* lfact_, int64_t* ifact, const int64_t* lifact_,
                 const int64_t* lkeep_, int64_t* keep, int64_t* perm_, const int64_t* icntl_,
                 const double* cntl, int64_t* info_, double* rinfo_, ZQ_context* zq) {
  One<int64_t> INFO{info_}, KEEP{keep}, PERM{perm_}, IFACT{ifact};
  One<double> FACT{fact}, RINFO{rinfo_};
  One<const int64_t> ICNTL{icntl_};
  const int64_t n = *n_, ne = *ne_, lfact = *lfact_, lifact = *lifact_;
  INFO(17) = 0;
  INFO(18) = 0;
  if (n < 1) {
    INFO(1) = -1;
    INFO(2) = n;
    return;
  }
  if (ne < 0) {
    INFO(1) = -2;
    INFO(2) = ne;
    return;
  }
  const int64_t maxnne = std::max(n, ne);
  if (*lkeep_ < 5 * n + ne + maxnne + 42) {
    INFO(1) = -15;
    INFO(2) = *lkeep_;
    return;
  }
  if (ICNTL(7) < 1 || ICNTL(7) > 4) {
    INFO(1) = -10;
    INFO(2) = ICNTL(7);
    return;
  }
  const int64_t nsteps = KEEP(n + 1), expne = KEEP(n + 2);
  const bool scaling = ICNTL(15) == 1;
  const bool strat4 = ICNTL(7) == 4;
  const int64_t ntail = 1 + (scaling ? n : 0) + (strat4 ? n + 5 : 0);
  const int64_t ll = lfact - ntail;
  const int64_t realNeed = scaling ? 3 * (n + expne) + ntail : expne + ntail + 1;
  const int64_t intNeed = scaling ? 5 * n + 3 * expne + 1 : n + expne + 5;
  auto realFailure = [&]() {
    INFO(1) = -3;
    INFO(2) = lfact;
    INFO(17) = realNeed;
  };
  auto intFailure = [&]() {
    INFO(1) = -4;
    INFO(2) = lifact;
    INFO(18) = intNeed;
  };
  if (ll <= expne) return realFailure();
  if (lifact < n + expne + 5) return intFailure();
  if (scaling) {
    if (lfact < 3 * n + 3 * expne + ntail) return realFailure();
    if (lifact <= 5 * n + 3 * expne) return intFailure();
  }

  int64_t* hold = KEEP.at(n + 3);
  One<const int64_t> LROW{KEEP.at(n + 43)};
  One<const int64_t> PLACE{KEEP.at(4 * n + 43)};
  One<const int64_t> JVAR{KEEP.at(4 * n + 43 + maxnne)};
  One<double> S{FACT.at(lfact - n)};  // scale factor of variable i at S(i)
  if (hold[0] <= 0) {
    for (int64_t t = ll - expne + 1; t <= ll; ++t) FACT(t) = 0.0;
    for (int64_t k = 1; k <= ne; ++k) FACT(ll - expne + PLACE(k)) = a[k - 1];
    const double biga = ma57MaxAbs(a, ne);
    FACT(lfact) = biga;
    RINFO(18) = biga;
    std::copy(JVAR.at(1), JVAR.at(1) + expne, IFACT.at(lifact - expne + 1));
    for (int64_t i = 1; i <= n; ++i) PERM(KEEP(i)) = i;
    if (!scaling) {
      RINFO(16) = RINFO(17) = 1.0;
    } else {
      // Lower triangle in position numbering, then expansion and matching.
      auto whole = [](int64_t p) { return p; };
      lowerTriangle(n, n, ll, expne, LROW, One<const int64_t>{keep}, JVAR,
                    One<const double>{fact}, whole, IFACT, One<int64_t>{IFACT.at(n + 2)},
                    One<int64_t>{IFACT.at(2 * n + 2)}, FACT);
      int64_t num = 0;
      const int64_t nz = expandAndMatch(n, IFACT, FACT, keep, keep, &num);
      if (num == n) {
        for (int64_t p = 1; p <= n; ++p) {
          const double u = FACT(nz + p), v = FACT(nz + n + p) - std::log(FACT(nz + 2 * n + p));
          S(PERM(p)) = scaleFactor(u + v);
        }
      } else {
        // Structurally singular: scale the matched part by its own
        // matching, then each unmatched variable by the largest scaled
        // entry of its row. The reduced numbers are kept clear of the
        // reduced triangle (which may extend past 2N + EXPNE + 1).
        One<int64_t> RN{IFACT.at(2 * n + expne + 2)};
        int64_t nr = 0;
        for (int64_t p = 1; p <= n; ++p) {
          if (KEEP(p) < 0) {
            PERM(p) = -PERM(p);
            RN(p) = 0;
          } else {
            RN(p) = ++nr;
          }
        }
        for (int64_t p = 1; p <= n; ++p) KEEP(std::abs(PERM(p))) = p;
        auto reduced = [&](int64_t p) { return RN(p); };
        lowerTriangle(n, nr, ll, expne, LROW, One<const int64_t>{keep}, JVAR,
                      One<const double>{fact}, reduced, IFACT, One<int64_t>{IFACT.at(nr + 2)},
                      One<int64_t>{IFACT.at(2 * nr + 2)}, FACT);
        int64_t numr = 0;
        int64_t nzr = 0;
        if (nr > 0) nzr = expandAndMatch(nr, IFACT, FACT, keep, keep, &numr);
        int64_t k = 0;
        for (int64_t p = 1; p <= n; ++p) {
          const int64_t i = std::abs(PERM(p));
          if (PERM(p) < 0) {
            S(i) = 0.0;
            continue;
          }
          ++k;
          const double u = FACT(nzr + k);
          const double v = FACT(nzr + nr + k) - std::log(FACT(nzr + 2 * nr + k));
          S(i) = scaleFactor(u + v);
        }
        for (int64_t p = 1; p <= n; ++p) KEEP(std::abs(PERM(p))) = p;
        int64_t t = 0;
        for (int64_t p = 1; p <= n; ++p) {
          const int64_t i = std::abs(PERM(p));
          const bool unmatched = PERM(p) < 0;
          for (int64_t e = 0; e < LROW(p); ++e) {
            ++t;
            const int64_t j = JVAR(t);
            const double v = std::fabs(FACT(ll - expne + t));
            if (unmatched) {
              if (j != i) S(i) = std::max(S(i), v * S(j));
            } else if (PERM(KEEP(j)) < 0) {
              S(j) = std::max(S(j), v * S(i));
            }
          }
        }
        for (int64_t p = 1; p <= n; ++p) {
          if (PERM(p) >= 0) continue;
          PERM(p) = -PERM(p);
          const int64_t i = PERM(p);
          S(i) = S(i) == 0.0 || !std::isfinite(1.0 / S(i)) ? 1.0 : 1.0 / S(i);
        }
      }
      double smin = DBL_MAX, smax = 0.0;
      for (int64_t i = 1; i <= n; ++i) {
        smin = std::min(smin, S(i));
        smax = std::max(smax, S(i));
      }
      RINFO(16) = smin;
      RINFO(17) = smax;
      double big = 0.0;
      int64_t t = 0;
      for (int64_t p = 1; p <= n; ++p) {
        const double si = S(PERM(p));
        for (int64_t e = 0; e < LROW(p); ++e) {
          ++t;
          double& v = FACT(ll - expne + t);
          v = (si * S(JVAR(t))) * v;
          big = std::max(big, std::fabs(v));
        }
      }
      FACT(lfact) = big;
    }
  }

  int64_t llk = ll, expk = expne, nstk = nsteps;
  double* diag = strat4 ? FACT.at(ll + 6) : fact;
  double* schnab = strat4 ? FACT.at(ll + 1) : fact;
  ma57od_(&n, &expk, fact, &llk, ifact, lifact_, KEEP.at(n + 43), perm_, &nstk, KEEP.at(3 * n + 43),
          KEEP.at(2 * n + 43), diag, schnab, keep, cntl, icntl_, info_, rinfo_, hold,
          FACT.at(lfact), zq);
  if (INFO(1) == 10 || INFO(1) == 11) return;
  for (int64_t p = 1; p <= n; ++p) KEEP(PERM(p)) = p;
  INFO(17) += ntail;
  INFO(19) += ntail;
  if (scaling) {
    INFO(17) = std::max(INFO(17), 3 * n + 3 * expne + ntail);
    INFO(19) = std::max(INFO(19), 3 * n + 3 * expne + ntail);
    INFO(18) = std::max(INFO(18), 5 * n + 3 * expne + 1);
    INFO(20) = std::max(INFO(20), 5 * n + 3 * expne + 1);
  }
  if (INFO(1) == -3) {
    INFO(2) = lfact;
    INFO(17) = std::max(INFO(17), realNeed);
  } else if (INFO(1) == -4) {
    INFO(2) = lifact;
    INFO(18) = std::max(INFO(18), intNeed);
  }
}
