// Pivot selection and elimination inside one frontal matrix of the sparse
// LDL^T factorisation: threshold pivoting with 1x1 and 2x2 pivots searched
// by blocks of columns (strategy 1, with static pivoting as a fallback), no
// pivoting with a sign check or a count of sign changes (2, 3), and no
// pivoting with a Schnabel-Eskow diagonal modification (4). Rows of the
// current block are updated at once; the rest of the front receives
// matrix-matrix updates at block ends and at the end of the front.
//
// The front is NF x NF, row-major; its upper triangle holds the matrix and
// the strict lower triangle is scratch where the unscaled pivot-row entries
// are saved for the products. Seen column-major with leading dimension NF,
// entry (r, t) of the upper triangle is element (t, r).
#include <algorithm>
#include <cmath>
#include <utility>

#include "linalg/blas.h"
#include "linalg/ma57_kernel.h"
#include "linalg/ma57_util.h"

namespace {

constexpr int kNoTrans = 1;
constexpr int kTrans = 2;
// Pivot blocks per panel of rows that receive their updates block by block.
constexpr int64_t kPanelBlocks = 8;

class FrontElimination {
 public:
  FrontElimination(ZQ_context* zq, double* f, int64_t nf, int64_t nass, int64_t* list,
                   const Ma57FrontControls& c, Ma57Counts& cnt, double* diag, double* schnab,
                   int64_t* info, double* rinfo)
      : zq_(zq), f_(f), nf_(nf), nass_(nass), list_(list), c_(c), cnt_(cnt), DIAG(diag),
        SCHNAB(schnab), INFO(info), RINFO(rinfo) {}

  Ma57FrontResult run(int64_t* npiv_out);

 private:
  double& A(int64_t r, int64_t t) { return f_[(r - 1) * nf_ + (t - 1)]; }
  int64_t& L(int64_t i) { return list_[i - 1]; }
  double entry(int64_t i, int64_t j) { return i < j ? A(i, j) : A(j, i); }

  void swapPositions(int64_t i, int64_t j);
  bool eliminate1(int64_t p, int64_t bend, bool last);
  bool eliminate2(int64_t p, int64_t bend, bool last);
  void blockUpdate(int64_t bstart, int64_t pend, int64_t bend, int64_t nb);
  bool staticPivots();
  void finalUpdate();
  bool countNegative(int64_t k);
  void gemm(int transb, int64_t m, int64_t n, int64_t k, const double* a, const double* b,
            double* cc);

  ZQ_context* zq_;
  double* f_;
  int64_t nf_, nass_;
  int64_t* list_;
  const Ma57FrontControls& c_;
  Ma57Counts& cnt_;
  One<double> DIAG, SCHNAB;
  One<int64_t> INFO;
  One<double> RINFO;
  int64_t npiv_ = 0;
  // Rows 1..upd_ have received every pivot taken so far; rows beyond wait
  // for the pivots pendFrom_..npiv_, which reach them in one wide product
  // when a pivot block first needs them.
  int64_t upd_ = 0;
  int64_t pendFrom_ = 1;
  void updateRows(int64_t pfirst, int64_t plast, int64_t rfirst, int64_t rlast);
  void catchUp(int64_t bend, int64_t nb);
};

void FrontElimination::gemm(int transb, int64_t m, int64_t n, int64_t k, const double* a,
                            const double* b, double* cc) {
  if (m <= 0 || n <= 0 || k <= 0) return;
  const int ta = kNoTrans, tb = transb;
  const int mm = int(m), nn = int(n), kk = int(k), ld = int(nf_);
  const double one = 1.0;
  cdgemm(zq_, &ta, &tb, &mm, &nn, &kk, &one, a, &ld, b, &ld, &one, cc, &ld);
}

// Symmetric interchange of the uneliminated positions i < j, with the
// pivot rows' columns, their saved scratch and the index list.
void FrontElimination::swapPositions(int64_t i, int64_t j) {
  if (i == j) return;
  if (i > j) std::swap(i, j);
  for (int64_t p = 1; p <= npiv_; ++p) {
    std::swap(A(p, i), A(p, j));
    std::swap(A(i, p), A(j, p));
  }
  std::swap(A(i, i), A(j, j));
  for (int64_t r = npiv_ + 1; r < i; ++r) std::swap(A(r, i), A(r, j));
  for (int64_t r = i + 1; r < j; ++r) std::swap(A(i, r), A(r, j));
  for (int64_t t = j + 1; t <= nf_; ++t) std::swap(A(i, t), A(j, t));
  std::swap(L(i), L(j));
}

bool FrontElimination::countNegative(int64_t k) {
  if (k == 0) return true;
  cnt_.neig += k;
  if (cnt_.neig > c_.neg_limit) {
    INFO(24) = cnt_.neig;
    return false;
  }
  return true;
}

// 1x1 pivot at position p = npiv_ + 1 of the block ending at bend.
bool FrontElimination::eliminate1(int64_t p, int64_t bend, bool last) {
  const double d = A(p, p);
  const double dinv = 1.0 / d;
  A(p, p) = dinv;
  ++cnt_.npivtot;
  if (!countNegative(dinv < 0.0 ? 1 : 0)) return false;
  for (int64_t k = p + 1; k <= nass_; ++k) {
    const double a = A(p, k);
    const double l = a * dinv;
    A(p, k) = -l;
    if (!last) A(k, p) = a;
    if (k <= bend && l != 0.0) {
      A(k, k) -= l * a;
      double* rk = &A(k, 1);
      const double* rp = &A(p, 1);
      for (int64_t t = k + 1; t <= nf_; ++t) rk[t - 1] -= l * rp[t - 1];
    }
  }
  const double len = double(nf_ - p);
  RINFO(4) += 1.0 + len * (len + 2.0);
  npiv_ = p;
  return true;
}

// 2x2 pivot at positions p, p + 1.
bool FrontElimination::eliminate2(int64_t p, int64_t bend, bool last) {
  const int64_t q = p + 1;
  const double a11 = A(p, p), a21 = A(p, q), a22 = A(q, q);
  const double det = a11 * a22 - a21 * a21;
  const double e11 = a22 / det, e12 = -a21 / det, e22 = a11 / det;
  A(p, p) = e11;
  A(p, q) = e12;
  A(q, q) = e22;
  cnt_.npivtot += 2;
  ++cnt_.ntwo;
  const int64_t neg = det < 0.0 ? 1 : (a11 < 0.0 ? 2 : 0);
  if (!countNegative(neg)) return false;
  for (int64_t k = q + 1; k <= nass_; ++k) {
    const double x1 = A(p, k), x2 = A(q, k);
    const double l1 = x1 * e11 + x2 * e12;
    const double l2 = x1 * e12 + x2 * e22;
    A(p, k) = -l1;
    A(q, k) = -l2;
    if (!last) {
      A(k, p) = x1;
      A(k, q) = x2;
    }
    if (k <= bend && (l1 != 0.0 || l2 != 0.0)) {
      A(k, k) -= l1 * x1 + l2 * x2;
      double* rk = &A(k, 1);
      const double* rp = &A(p, 1);
      const double* rq = &A(q, 1);
      for (int64_t t = k + 1; t <= nf_; ++t) rk[t - 1] -= l1 * rp[t - 1] + l2 * rq[t - 1];
    }
  }
  L(p) = -L(p);
  L(q) = -L(q);
  const double len = double(nf_ - q);
  RINFO(4) += 6.0 + 2.0 * len * (len + 2.0);
  npiv_ = q;
  return true;
}

// Update of the fully summed rows rfirst .. rlast (from their diagonal on,
// entries beyond NASS included) by the pivots pfirst .. plast, in panels of
// rows; the strict lower part of each panel's diagonal block lands in the
// scratch triangle, which holds nothing there.
void FrontElimination::updateRows(int64_t pfirst, int64_t plast, int64_t rfirst, int64_t rlast) {
  const int64_t k = plast - pfirst + 1;
  if (k <= 0) return;
  const int64_t w = std::max<int64_t>(k, 16);
  for (int64_t r0 = rfirst; r0 <= rlast; r0 += w) {
    const int64_t nr = std::min(w, rlast - r0 + 1);
    gemm(kNoTrans, nass_ - r0 + 1, nr, k, &A(pfirst, r0), &A(r0, pfirst), &A(r0, r0));
    if (nf_ > nass_)
      gemm(kTrans, nf_ - nass_, nr, k, &A(pfirst, nass_ + 1), &A(pfirst, r0),
           &A(r0, nass_ + 1));
  }
}

// Update of the fully summed rows after a block by the block's pivots
// bstart .. pend: at once for the rows up to upd_, later for the others.
void FrontElimination::blockUpdate(int64_t bstart, int64_t pend, int64_t bend, int64_t nb) {
  const int64_t k = pend - bstart + 1;
  if (k <= 0) return;
  for (int64_t r0 = bend + 1; r0 <= nass_; r0 += nb) {
    const int64_t nr = std::min(nb, nass_ - r0 + 1);
    RINFO(5) += double(k) * double(nr) * double(nr - 1);
  }
  updateRows(bstart, pend, bend + 1, std::min(upd_, nass_));
  const double m = double(nf_ - bend);
  RINFO(4) += 2.0 * double(k) * double(nass_ - bend) * m;
}

// Makes the rows of a block ending at bend current: when the block reaches
// beyond upd_, the waiting pivots go to every later row at once and a new
// panel of rows, several blocks wide, starts.
void FrontElimination::catchUp(int64_t bend, int64_t nb) {
  if (bend <= upd_) return;
  updateRows(pendFrom_, npiv_, upd_ + 1, nass_);
  pendFrom_ = npiv_ + 1;
  upd_ = std::min(nass_, std::max(bend, npiv_ + kPanelBlocks * nb));
}

// Every remaining fully summed column becomes a 1x1 pivot; pivots smaller
// than the static value are replaced by it. A column that has nothing to
// pivot on (zero with a zero static value) stays uneliminated.
bool FrontElimination::staticPivots() {
  for (int64_t qpos = npiv_ + 1; qpos <= nass_; ++qpos) {
    double d = A(qpos, qpos);
    bool replaced = false;
    if (std::fabs(d) < c_.stctol) {
      d = d >= 0.0 ? c_.stctol : -c_.stctol;
      replaced = true;
    }
    if (d == 0.0 || !std::isfinite(1.0 / d)) continue;
    const int64_t p = npiv_ + 1;
    swapPositions(qpos, p);
    A(p, p) = d;
    if (replaced) ++cnt_.nstatic;
    if (!eliminate1(p, nass_, true)) return false;
  }
  return true;
}

// Turns the pivot rows' entries beyond NASS into stored multipliers (the
// unscaled values saved in the scratch triangle) and updates the entries
// among the variables beyond NASS by all pivots.
void FrontElimination::finalUpdate() {
  const int64_t npiv = npiv_;
  const int64_t m2 = nf_ - nass_;
  if (npiv == 0 || m2 <= 0) return;
  for (int64_t p = 1; p <= npiv;) {
    if (L(p) < 0) {
      const int64_t q = p + 1;
      const double e11 = A(p, p), e12 = A(p, q), e22 = A(q, q);
      for (int64_t t = nass_ + 1; t <= nf_; ++t) {
        const double x1 = A(p, t), x2 = A(q, t);
        A(t, p) = x1;
        A(t, q) = x2;
        A(p, t) = -(x1 * e11 + x2 * e12);
        A(q, t) = -(x1 * e12 + x2 * e22);
      }
      p += 2;
    } else {
      const double dinv = A(p, p);
      for (int64_t t = nass_ + 1; t <= nf_; ++t) {
        const double x = A(p, t);
        A(t, p) = x;
        A(p, t) = -x * dinv;
      }
      p += 1;
    }
  }
  const int64_t b = std::max<int64_t>(c_.nbmin, 1);
  if (b < m2 && b <= npiv) {
    for (int64_t r0 = nass_ + 1; r0 <= nf_; r0 += b) {
      const int64_t nr = std::min(b, nf_ - r0 + 1);
      gemm(kNoTrans, nf_ - r0 + 1, nr, npiv, &A(1, r0), &A(r0, 1), &A(r0, r0));
      RINFO(5) += double(npiv) * double(nr) * double(nr - 1);
    }
  } else {
    for (int64_t p = 1; p <= npiv; ++p) {
      const double* rp = &A(p, 1);
      for (int64_t r = nass_ + 1; r <= nf_; ++r) {
        const double g = A(r, p);
        if (g == 0.0) continue;
        double* rr = &A(r, 1);
        for (int64_t t = r; t <= nf_; ++t) rr[t - 1] += g * rp[t - 1];
      }
    }
  }
  RINFO(4) += double(npiv) * double(m2) * double(m2 + 1);
}

Ma57FrontResult FrontElimination::run(int64_t* npiv_out) {
  double u = c_.u0;
  int64_t nb = std::min(std::max<int64_t>(c_.nbmin, 1), std::max<int64_t>(nass_, 1));
  const double tol = c_.tolzero;
  while (npiv_ < nass_) {
    const int64_t bstart = npiv_ + 1;
    const int64_t bend = std::min(bstart + nb - 1, nass_);
    const bool last = bend == nass_;
    catchUp(bend, nb);
    if (c_.strategy == 1) {
      int64_t cand = bstart, tried = 0;
      while (npiv_ < bend && tried < bend - npiv_) {
        if (cand <= npiv_ || cand > bend) cand = npiv_ + 1;
        const int64_t j = cand;
        const double d = A(j, j);
        double amax = 0.0, rmax = 0.0;
        int64_t m = 0;
        for (int64_t r = npiv_ + 1; r < j; ++r) {
          const double v = std::fabs(A(r, j));
          if (v > amax) {
            amax = v;
            m = r;
          }
        }
        for (int64_t t = j + 1; t <= bend; ++t) {
          const double v = std::fabs(A(j, t));
          if (v > amax) {
            amax = v;
            m = t;
          }
        }
        for (int64_t t = bend + 1; t <= nf_; ++t) rmax = std::max(rmax, std::fabs(A(j, t)));
        const double ad = std::fabs(d);
        if (std::max(ad, amax) <= tol) {
          ++tried;
          ++cand;
          continue;
        }
        if (ad > u * std::max(amax, rmax)) {
          swapPositions(j, npiv_ + 1);
          if (!eliminate1(npiv_ + 1, bend, last)) return Ma57FrontResult::kEarlyStop;
          tried = 0;
          cand = j + 1;
          continue;
        }
        bool accepted = false;
        if (nass_ - npiv_ > 1 && amax > tol && m != 0) {
          double rj = 0.0, rm = 0.0;
          for (int64_t r = npiv_ + 1; r < j; ++r)
            if (r != m) rj = std::max(rj, std::fabs(A(r, j)));
          for (int64_t t = j + 1; t <= nf_; ++t)
            if (t != m) rj = std::max(rj, std::fabs(A(j, t)));
          for (int64_t r = npiv_ + 1; r < m; ++r)
            if (r != j) rm = std::max(rm, std::fabs(A(r, m)));
          for (int64_t t = m + 1; t <= nf_; ++t)
            if (t != j) rm = std::max(rm, std::fabs(A(m, t)));
          const double amm = A(m, m);
          const double ajm = entry(j, m);
          const double det = d * amm - ajm * ajm;
          double s = std::max(ad, std::fabs(amm));
          if (s == 0.0) s = 1.0;
          const double adet = std::fabs(det);
          accepted = adet / s > tol && !(u * (std::fabs(amm) * rj + amax * rm) > adet) &&
                     !(u * (amax * rj + ad * rm) > adet);
          if (accepted) {
            const int64_t lo = std::min(j, m), hi = std::max(j, m);
            swapPositions(lo, npiv_ + 1);
            swapPositions(hi, npiv_ + 2);
            if (!eliminate2(npiv_ + 1, bend, last)) return Ma57FrontResult::kEarlyStop;
            tried = 0;
            cand = j + 1;
          }
        }
        if (!accepted) {
          ++tried;
          ++cand;
        }
      }
    } else {
      for (int64_t p = npiv_ + 1; p <= bend; ++p) {
        double d = A(p, p);
        if (c_.strategy == 4) {
          const double gamma = SCHNAB(1), tau = SCHNAB(2), mu = SCHNAB(3);
          const int64_t v = L(p);
          if (cnt_.phase == 1) {
            bool toPhase2 = std::fabs(d) <= tol || d < gamma * tau || SCHNAB(5) < -mu * SCHNAB(4);
            if (!toPhase2) {
              SCHNAB(4) = 0.0;
              SCHNAB(5) = 0.0;
              for (int64_t k = p + 1; k <= nf_; ++k) {
                const int64_t vk = L(k);
                const double a = A(p, k);
                DIAG(vk) -= a * a / d;
                SCHNAB(5) = std::min(SCHNAB(5), DIAG(vk));
                SCHNAB(4) = std::max(SCHNAB(4), DIAG(vk));
                if (DIAG(vk) < -mu * gamma) {
                  toPhase2 = true;
                  break;
                }
              }
            }
            if (!toPhase2) {
              DIAG(v) = 0.0;
              RINFO(15) = std::min(RINFO(15), d);
            } else {
              cnt_.phase = 2;
              INFO(27) = cnt_.npivtot + 1;
            }
          }
          if (cnt_.phase == 2) {
            double g = 0.0;
            for (int64_t k = p + 1; k <= nf_; ++k) g += std::fabs(A(p, k));
            g = std::max(g, tau * gamma);
            const double delta = std::max(0.0, g - d);
            d += delta;
            if (d == 0.0) {
              INFO(1) = -5;
              INFO(2) = cnt_.npivtot + 1;
              return Ma57FrontResult::kZeroPivot;
            }
            RINFO(15) = std::min(RINFO(15), d);
            DIAG(v) = delta;
            A(p, p) = d;
          }
        } else {
          if (std::fabs(d) <= tol) {
            INFO(1) = -5;
            INFO(2) = cnt_.npivtot + 1;
            return Ma57FrontResult::kZeroPivot;
          }
          if (cnt_.sign == 0) cnt_.sign = d > 0.0 ? 1 : -1;
          if (double(cnt_.sign) * d < 0.0) {
            if (c_.strategy == 2) {
              INFO(1) = -6;
              INFO(2) = cnt_.npivtot + 1;
              return Ma57FrontResult::kSignChange;
            }
            cnt_.sign = -cnt_.sign;
            ++INFO(26);
          }
        }
        if (!eliminate1(p, bend, last)) return Ma57FrontResult::kEarlyStop;
      }
    }
    if (!last) {
      if (npiv_ < bstart) {
        nb *= 2;
        continue;
      }
      blockUpdate(bstart, npiv_, bend, nb);
      continue;
    }
    if (npiv_ == nass_ || c_.strategy != 1) break;
    if (cnt_.static_on) {
      const double unew = u / 10.0;
      // A threshold that no longer decreases (u = 0) goes straight to the
      // static pivots instead of searching the same block again.
      if (unew < c_.utarg || !(unew < u)) {
        if (!staticPivots()) return Ma57FrontResult::kEarlyStop;
        break;
      }
      u = unew;
      continue;
    }
    break;
  }
  finalUpdate();
  *npiv_out = npiv_;
  return Ma57FrontResult::kDone;
}

}  // namespace

Ma57FrontResult ma57EliminateFront(ZQ_context* zq, double* f, int64_t nfront, int64_t nass,
                                   int64_t* list, const Ma57FrontControls& c, Ma57Counts& cnt,
                                   double* diag, double* schnab, int64_t* info, double* rinfo,
                                   int64_t* npiv_out) {
  FrontElimination fe(zq, f, nfront, nass, list, c, cnt, diag, schnab, info, rinfo);
  *npiv_out = 0;
  return fe.run(npiv_out);
}
