// Pivot selection and elimination inside one frontal matrix of the sparse
// LDL^T factorisation: threshold pivoting with 1x1 and 2x2 pivots searched
// by blocks of columns (strategy 1, with static pivoting as a fallback), no
// pivoting with a sign check or a count of sign changes (2, 3), and no
// pivoting with a Schnabel-Eskow diagonal modification (4).
//
// The pivots are searched in blocks of rows (NBMIN wide, wider after a block
// without a pivot); the rows of the current block are kept up to date across
// the whole front by rank-1 and rank-2 updates, as the pivot tests read every
// entry of a candidate row. Everything else is updated by matrix products of
// the BLAS layer (whose threads serve the large ones). The blocks are grouped
// into panels, nested in two levels: a row that enters a block receives the
// pivots of the inner panel so far, a row that enters an inner panel those of
// the outer panel so far, and when a block reaches beyond the outer panel
// every later fully summed row receives the outer panel's pivots in one
// update, column blocks of the trailing triangle at a time. The rows beyond
// NASS receive all pivots at the end of the front, by groups of pivots.
//
// The front is NF x NF, row-major; its upper triangle holds the matrix and
// the strict lower triangle is scratch. A pivot row keeps its entries until
// the end of the front, when they become the stored (negated) multipliers;
// an update first writes the multipliers it needs into scratch, in rows
// (one per pivot) when a wide enough free stretch exists, else transposed
// into the scratch of the updated rows. Seen column-major with leading
// dimension NF, entry (r, t) of the upper triangle is element (t, r).
#include <algorithm>
#include <cmath>
#include <utility>

#include "linalg/blas.h"
#include "linalg/ma57_kernel.h"
#include "linalg/ma57_rows.h"
#include "linalg/ma57_util.h"

namespace {

constexpr int kNoTrans = 1;
constexpr int kTrans = 2;
// Pivot blocks per panel of each level, the outermost first.
constexpr int kLevels = 2;
constexpr int64_t kLevelBlocks[kLevels] = {16, 4};
// Columns of the diagonal squares of an update, each computed whole (its
// strict lower half lands in scratch that holds nothing), and columns per
// product below the diagonal: wide products pack their operands less often.
constexpr int64_t kColumnBlock = 128;
constexpr int64_t kWideBlock = 1024;
// Pivots per update of the variables beyond NASS.
constexpr int64_t kFinalGroup = 256;

class FrontElimination {
 public:
  FrontElimination(ZQ_context* zq, double* f, int64_t nf, int64_t nass, int64_t* list,
                   const Ma57FrontControls& c, Ma57Counts& cnt, double* diag, double* schnab,
                   int64_t* info, double* rinfo)
      : zq_(zq), f_(f), nf_(nf), nass_(nass), list_(list), c_(c), cnt_(cnt), DIAG(diag),
        SCHNAB(schnab), INFO(info), RINFO(rinfo) {
    std::fill(from_, from_ + kLevels, int64_t(1));
  }

  Ma57FrontResult run(int64_t* npiv_out);

 private:
  double& A(int64_t r, int64_t t) { return f_[(r - 1) * nf_ + (t - 1)]; }
  int64_t& L(int64_t i) { return list_[i - 1]; }
  double entry(int64_t i, int64_t j) { return i < j ? A(i, j) : A(j, i); }
  // Largest modulus in row i beyond position i, position skip left out.
  double rowMaxBeyond(int64_t i, int64_t skip) {
    if (skip <= i || skip > nf_) return ma57MaxAbs(&A(i, i + 1), nf_ - i);
    return std::max(ma57MaxAbs(&A(i, i + 1), skip - i - 1),
                    ma57MaxAbs(&A(i, skip + 1), nf_ - skip));
  }

  void swapPositions(int64_t i, int64_t j);
  bool eliminate1(int64_t p, int64_t bend);
  bool eliminate2(int64_t p, int64_t bend);
  // Where the negated multipliers of the rows (columns) of an update sit:
  // in rows of free scratch, one per pivot (rows != nullptr: M(p, r) at
  // rows + (p - pfirst) NF + (r - c0)), or in the scratch of the updated
  // rows themselves (M(p, r) at A(r, p)).
  struct Multipliers {
    const double* rows;
    int64_t c0;
  };
  void multipliersInRows(int64_t pfirst, int64_t plast, int64_t c0, int64_t c1, double* dst);
  void multipliersInScratch(int64_t pfirst, int64_t plast, int64_t c0, int64_t c1);
  void scalePivotRows();
  void countBlock(int64_t bstart, int64_t pend, int64_t bend, int64_t nb);
  bool staticPivots();
  void finalUpdate();
  bool countNegative(int64_t k);
  void gemm(int64_t m, int64_t n, int64_t k, const double* a, const Multipliers& b,
            int64_t pfirst, int64_t r0, double* cc);
  void updateDiagonal(int64_t pfirst, int64_t k, const Multipliers& b, int64_t r0, int64_t w);
  void updateColumns(int64_t pfirst, int64_t plast, int64_t c0, int64_t c1);
  void catchUp(int64_t bend, int64_t nb);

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
  // Panels nested in levels, the outermost first: the rows npiv_+1..cur_
  // (those of the current block) have received every pivot taken so far;
  // the rows in (end_[l+1], end_[l]] (end_[kLevels] = cur_) the pivots
  // before from_[l]; the rows beyond end_[0] those before from_[0].
  int64_t cur_ = 0;
  int64_t from_[kLevels] = {};
  int64_t end_[kLevels] = {};
};

// C := C + A M, A and C column-major with leading dimension NF, M the
// k x n block of multipliers of the pivots pfirst .. and the positions
// r0 .. r0 + n - 1.
void FrontElimination::gemm(int64_t m, int64_t n, int64_t k, const double* a,
                            const Multipliers& b, int64_t pfirst, int64_t r0, double* cc) {
  if (m <= 0 || n <= 0 || k <= 0) return;
  const int ta = kNoTrans, tb = b.rows ? kTrans : kNoTrans;
  const int mm = int(m), nn = int(n), kk = int(k), ld = int(nf_);
  const double one = 1.0;
  const double* bp = b.rows ? b.rows + (r0 - b.c0) : &A(r0, pfirst);
  cdgemm(zq_, &ta, &tb, &mm, &nn, &kk, &one, a, &ld, bp, &ld, &one, cc, &ld);
}

// Symmetric interchange of the uneliminated positions i < j, with the
// pivot rows' columns and the index list.
void FrontElimination::swapPositions(int64_t i, int64_t j) {
  if (i == j) return;
  if (i > j) std::swap(i, j);
  for (int64_t p = 1; p <= npiv_; ++p) std::swap(A(p, i), A(p, j));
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

// 1x1 pivot at position p = npiv_ + 1 of the block ending at bend: the
// block's later rows are updated; the pivot row keeps its entries.
bool FrontElimination::eliminate1(int64_t p, int64_t bend) {
  const double d = A(p, p);
  const double dinv = 1.0 / d;
  A(p, p) = dinv;
  ++cnt_.npivtot;
  if (!countNegative(dinv < 0.0 ? 1 : 0)) return false;
  const double* rp = &A(p, 1);
  for (int64_t k = p + 1; k <= bend; ++k) {
    const double a = rp[k - 1];
    const double l = a * dinv;
    if (l == 0.0) continue;
    A(k, k) -= l * a;
    ma57RowAxpy(&A(k, k + 1), rp + k, l, nf_ - k);
  }
  const double len = double(nf_ - p);
  RINFO(4) += 1.0 + len * (len + 2.0);
  npiv_ = p;
  return true;
}

// 2x2 pivot at positions p, p + 1.
bool FrontElimination::eliminate2(int64_t p, int64_t bend) {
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
  const double* rp = &A(p, 1);
  const double* rq = &A(q, 1);
  for (int64_t k = q + 1; k <= bend; ++k) {
    const double x1 = rp[k - 1], x2 = rq[k - 1];
    const double l1 = x1 * e11 + x2 * e12;
    const double l2 = x1 * e12 + x2 * e22;
    if (l1 == 0.0 && l2 == 0.0) continue;
    A(k, k) -= l1 * x1 + l2 * x2;
    ma57RowAxpy2(&A(k, k + 1), rp + k, rq + k, l1, l2, nf_ - k);
  }
  L(p) = -L(p);
  L(q) = -L(q);
  const double len = double(nf_ - q);
  RINFO(4) += 6.0 + 2.0 * len * (len + 2.0);
  npiv_ = q;
  return true;
}

// The negated multipliers of the positions c0 .. c1 by the pivots
// pfirst .. plast (a whole number of pivots) into rows of free scratch, one
// per pivot from DST on: M(p, c) = -l(c, p) at DST + (p - pfirst) NF + c - c0.
void FrontElimination::multipliersInRows(int64_t pfirst, int64_t plast, int64_t c0, int64_t c1,
                                         double* dst) {
  const int64_t w = c1 - c0 + 1;
  for (int64_t p = pfirst; p <= plast;) {
    double* y = dst + (p - pfirst) * nf_;
    const double* x = &A(p, c0);
    if (L(p) > 0) {
      ma57RowScale(y, x, A(p, p), w);
      p += 1;
    } else {
      const int64_t q = p + 1;
      ma57RowScale2(y, y + nf_, x, &A(q, c0), A(p, p), A(p, q), A(q, q), w);
      p += 2;
    }
  }
}

// The same into the scratch of the rows c0 .. c1: A(c, p) = -l(c, p). The
// work goes by tiles of 8 rows by 8 pivots, each transposed through a local
// array so that every written line is filled at once.
void FrontElimination::multipliersInScratch(int64_t pfirst, int64_t plast, int64_t c0,
                                            int64_t c1) {
  constexpr int64_t kTile = 8;
  double tile[kTile][kTile];
  for (int64_t r0 = c0; r0 <= c1; r0 += kTile) {
    const int64_t nr = std::min(kTile, c1 - r0 + 1);
    bool second = false;  // the pivot completes a 2x2 pivot
    for (int64_t p0 = pfirst; p0 <= plast; p0 += kTile) {
      const int64_t np = std::min(kTile, plast - p0 + 1);
      for (int64_t i = 0; i < np; ++i) {
        const int64_t p = p0 + i;
        double* out = tile[i];
        if (L(p) > 0) {
          const double* x = &A(p, r0);
          const double dinv = A(p, p);
          for (int64_t j = 0; j < nr; ++j) out[j] = -(x[j] * dinv);
        } else {
          const int64_t lo = second ? p - 1 : p, hi = lo + 1;
          const double* x1 = &A(lo, r0);
          const double* x2 = &A(hi, r0);
          const double c1 = second ? A(lo, hi) : A(lo, lo);
          const double c2 = second ? A(hi, hi) : A(lo, hi);
          for (int64_t j = 0; j < nr; ++j) out[j] = -(x1[j] * c1 + x2[j] * c2);
          second = !second;
        }
      }
      for (int64_t j = 0; j < nr; ++j) {
        double* row = &A(r0 + j, p0);
        for (int64_t i = 0; i < np; ++i) row[i] = tile[i][j];
      }
    }
  }
}

// The part of an update among the positions r0 .. r0 + w - 1, halved down
// to squares of the column block; the rectangle between two halves is one
// product.
void FrontElimination::updateDiagonal(int64_t pfirst, int64_t k, const Multipliers& b,
                                      int64_t r0, int64_t w) {
  if (w <= kColumnBlock) {
    gemm(w, w, k, &A(pfirst, r0), b, pfirst, r0, &A(r0, r0));
    return;
  }
  const int64_t h = (w / 2 + kColumnBlock - 1) / kColumnBlock * kColumnBlock;
  updateDiagonal(pfirst, k, b, r0, h);
  gemm(w - h, h, k, &A(pfirst, r0 + h), b, pfirst, r0, &A(r0, r0 + h));
  updateDiagonal(pfirst, k, b, r0 + h, w - h);
}

// Update of the rows c0 .. c1 from their diagonal to the end of the front by
// the pivots pfirst .. plast, all beyond those pivots. The multipliers go to
// the pivot rows' own scratch when it is wide enough (it is cached), else to
// the last rows of the front, whose scratch spans the columns before them,
// and only the columns too close to the end for either are transposed into
// the scratch of the updated rows.
void FrontElimination::updateColumns(int64_t pfirst, int64_t plast, int64_t c0, int64_t c1) {
  const int64_t k = plast - pfirst + 1;
  if (k <= 0) return;
  for (int64_t c = c0; c <= c1;) {
    int64_t e = c1;
    Multipliers b{nullptr, c};
    if (c1 - c + 1 <= pfirst - 1) {
      b.rows = &A(pfirst, 1);
    } else if (c <= nf_ - k) {
      e = std::min(c1, nf_ - k);
      b.rows = &A(nf_ - k + 1, c);
    }
    if (b.rows)
      multipliersInRows(pfirst, plast, c, e, const_cast<double*>(b.rows));
    else
      multipliersInScratch(pfirst, plast, c, e);
    for (int64_t cb = c; cb <= e; cb += kWideBlock) {
      const int64_t w = std::min(kWideBlock, e - cb + 1);
      updateDiagonal(pfirst, k, b, cb, w);
      gemm(nf_ - cb - w + 1, w, k, &A(pfirst, cb + w), b, pfirst, cb, &A(cb, cb + w));
    }
    c = e + 1;
  }
}

// Operation counts of a finished block bstart .. bend with the pivots
// bstart .. pend, as if the later fully summed rows received them at once.
void FrontElimination::countBlock(int64_t bstart, int64_t pend, int64_t bend, int64_t nb) {
  const int64_t k = pend - bstart + 1;
  if (k <= 0) return;
  for (int64_t r0 = bend + 1; r0 <= nass_; r0 += nb) {
    const int64_t nr = std::min(nb, nass_ - r0 + 1);
    RINFO(5) += double(k) * double(nr) * double(nr - 1);
  }
  const double m = double(nf_ - bend);
  RINFO(4) += 2.0 * double(k) * double(nass_ - bend) * m;
}

// Makes the rows of a block ending at bend current. Only the rows new to a
// block receive the pivots of the innermost panel; a block that reaches
// beyond a panel makes every row of the panel current, ends it and the
// panels inside it, and starts new ones, several blocks wide. Ending an
// outermost panel passes its pivots to every later fully summed row.
void FrontElimination::catchUp(int64_t bend, int64_t nb) {
  if (bend <= cur_) return;
  int lev = kLevels;
  for (int l = kLevels - 1; l >= 0; --l)
    if (bend > end_[l]) lev = l;
  if (lev == kLevels) {
    updateColumns(from_[kLevels - 1], npiv_, cur_ + 1, bend);
    cur_ = bend;
    return;
  }
  int64_t lo = cur_;
  for (int l = kLevels - 1; l > lev; --l) {
    updateColumns(from_[l], npiv_, lo + 1, end_[l]);
    lo = std::max(lo, end_[l]);
  }
  if (lev == 0) {
    updateColumns(from_[0], npiv_, lo + 1, nass_);
  } else {
    const int64_t newEnd =
        std::min(end_[lev - 1], std::max(bend, npiv_ + kLevelBlocks[lev] * nb));
    updateColumns(from_[lev], npiv_, lo + 1, end_[lev]);
    updateColumns(from_[lev - 1], npiv_, std::max(lo, end_[lev]) + 1, newEnd);
  }
  for (int l = lev; l < kLevels; ++l) {
    from_[l] = npiv_ + 1;
    const int64_t outer = l == 0 ? nass_ : end_[l - 1];
    end_[l] = std::min(outer, std::max(bend, npiv_ + kLevelBlocks[l] * nb));
  }
  cur_ = bend;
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
    if (!eliminate1(p, nass_)) return false;
  }
  return true;
}

// Updates the entries among the variables beyond NASS by all pivots, then
// turns the pivot rows' entries into the stored (negated) multipliers.
void FrontElimination::finalUpdate() {
  const int64_t npiv = npiv_;
  const int64_t m2 = nf_ - nass_;
  if (npiv == 0) return;
  if (m2 > 0) {
    const int64_t b = std::max<int64_t>(c_.nbmin, 1);
    if (b < m2 && b <= npiv) {
      for (int64_t r0 = nass_ + 1; r0 <= nf_; r0 += b) {
        const int64_t nr = std::min(b, nf_ - r0 + 1);
        RINFO(5) += double(npiv) * double(nr) * double(nr - 1);
      }
      // By groups of pivots (a group never splits a 2x2 pivot).
      for (int64_t p0 = 1; p0 <= npiv;) {
        int64_t p = p0;
        while (p <= npiv && p - p0 < kFinalGroup) p += L(p) < 0 ? 2 : 1;
        updateColumns(p0, p - 1, nass_ + 1, nf_);
        p0 = p;
      }
    } else {
      multipliersInScratch(1, npiv, nass_ + 1, nf_);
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
  scalePivotRows();
}

// The pivot rows' entries beyond their pivots become the negated
// multipliers.
void FrontElimination::scalePivotRows() {
  for (int64_t p = 1; p <= npiv_;) {
    if (L(p) < 0) {
      const int64_t q = p + 1;
      double* rp = &A(p, q + 1);
      double* rq = &A(q, q + 1);
      ma57RowScale2(rp, rq, rp, rq, A(p, p), A(p, q), A(q, q), nf_ - q);
      p += 2;
    } else {
      ma57RowScaleInPlace(&A(p, p + 1), A(p, p), nf_ - p);
      p += 1;
    }
  }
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
        rmax = ma57MaxAbs(&A(j, bend + 1), nf_ - bend);
        const double ad = std::fabs(d);
        if (std::max(ad, amax) <= tol) {
          ++tried;
          ++cand;
          continue;
        }
        if (ad > u * std::max(amax, rmax)) {
          swapPositions(j, npiv_ + 1);
          if (!eliminate1(npiv_ + 1, bend)) return Ma57FrontResult::kEarlyStop;
          tried = 0;
          cand = j + 1;
          continue;
        }
        bool accepted = false;
        if (nass_ - npiv_ > 1 && amax > tol && m != 0) {
          double rj = 0.0, rm = 0.0;
          for (int64_t r = npiv_ + 1; r < j; ++r)
            if (r != m) rj = std::max(rj, std::fabs(A(r, j)));
          rj = std::max(rj, rowMaxBeyond(j, m));
          for (int64_t r = npiv_ + 1; r < m; ++r)
            if (r != j) rm = std::max(rm, std::fabs(A(r, m)));
          rm = std::max(rm, rowMaxBeyond(m, j));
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
            if (!eliminate2(npiv_ + 1, bend)) return Ma57FrontResult::kEarlyStop;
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
        if (!eliminate1(p, bend)) return Ma57FrontResult::kEarlyStop;
      }
    }
    if (!last) {
      if (npiv_ < bstart) {
        nb *= 2;
        continue;
      }
      countBlock(bstart, npiv_, bend, nb);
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
