// Solve with the factors of the sparse LDL^T factorisation: forward
// substitution with L, multiplication by the block-diagonal D^-1 and
// backward substitution with L^T, block by block, on one or several
// right-hand sides. Wide blocks are gathered and handled by the dense
// kernels; narrow ones in place through their variable numbers.
#include <cstdlib>

#include "linalg/blas.h"
#include "linalg/ma57.h"
#include "linalg/ma57_util.h"

namespace {

constexpr int kLower = 2, kNoTrans = 1, kTrans = 2, kUnit = 1;

// View of the factors as the passes read them. IFACT has three header words, then from position 4
// each block's nc, np and nc variable numbers. FACT holds for each block the packed lower triangle
// of its np pivots by columns, with D^-1 entries on the diagonal, then an (nc - np) by np
// rectangle; the off-diagonal D^-1 entries of the 2x2 pivots follow the last block.
struct Factors {
  One<const double> FACT;
  One<const int64_t> IFACT;
  int64_t nblk;
  int64_t thresh;  // ICNTL(13)
  bool direct(int64_t np, int64_t nc) const { return np > 4 && nc > thresh; }
};

// Scales rows 1..n of every column by s or 1/s.
void scaleRows(int64_t n, int64_t nrhs, double* rhs, int64_t lrhs, const double* s, bool divide) {
  for (int64_t j = 0; j < nrhs; ++j) {
    double* x = rhs + j * lrhs;
    if (divide)
      for (int64_t i = 0; i < n; ++i) x[i] /= s[i];
    else
      for (int64_t i = 0; i < n; ++i) x[i] *= s[i];
  }
}

// Forward substitution, all right-hand sides.
void forwardPass(ZQ_context* zq, const Factors& f, int64_t nrhs, double* rhs, int64_t lrhs,
                 double* w, int64_t llw, int64_t* iw1) {
  int64_t q = 4, apos = 1;
  for (int64_t b = 1; b <= f.nblk; ++b) {
    // Headers can be walked only forwards, as a block's length stands at its start; the positions
    // are kept so that backwardPass can visit the blocks in reverse.
    iw1[b - 1] = q;
    const int64_t nc = std::abs(f.IFACT(q)), np = std::abs(f.IFACT(q + 1));
    const int64_t* var = f.IFACT.at(q + 2);
    const double* tri = f.FACT.at(apos);
    // For np = 3 and nc = 5 the triangle takes 6 entries and the rectangle 2 * 3 = 6, so apos
    // moves on by 12 and q by 7.
    const double* rect = tri + np * (np + 1) / 2;
    const int64_t nr = nc - np;
    if (np > 0 && f.direct(np, nc)) {
      for (int64_t j = 0; j < nrhs; ++j) {
        double* wj = w + j * llw;
        const double* x = rhs + j * lrhs;
        for (int64_t i = 0; i < nc; ++i) wj[i] = x[std::abs(var[i]) - 1];
        const int inp = int(np), one = 1;
        // The unit-diagonal solve leaves the diagonal places unread, since they hold D^-1 rather
        // than L.
        cdtpsv(zq, &kLower, &kNoTrans, &kUnit, &inp, tri, wj, &one);
      }
      // The rectangle holds the multipliers with their sign reversed, so its product is added
      // here, while the entries of the triangle keep their sign and are subtracted.
      if (nr > 0) {
        const int m = int(nr), k = int(np), ld = int(nr), ldw = int(llw), inc = 1;
        const double alpha = 1.0, beta = 1.0;
        if (nrhs == 1) {
          cdgemv(zq, &kNoTrans, &m, &k, &alpha, rect, &ld, w, &inc, &beta, w + np, &inc);
        } else {
          const int nn = int(nrhs);
          cdgemm(zq, &kNoTrans, &kNoTrans, &m, &nn, &k, &alpha, rect, &ld, w, &ldw, &beta,
                 w + np, &ldw);
        }
      }
      for (int64_t j = 0; j < nrhs; ++j) {
        const double* wj = w + j * llw;
        double* x = rhs + j * lrhs;
        for (int64_t i = 0; i < nc; ++i) x[std::abs(var[i]) - 1] = wj[i];
      }
    } else if (np > 0) {
      for (int64_t j = 0; j < nrhs; ++j) {
        double* x = rhs + j * lrhs;
        const double* t = tri;
        for (int64_t k = 0; k < np; ++k) {
          const double xk = x[std::abs(var[k]) - 1];
          for (int64_t m = k + 1; m < np; ++m) x[std::abs(var[m]) - 1] -= t[m - k] * xk;
          t += np - k;
        }
        const double* r = rect;
        for (int64_t k = 0; k < np; ++k, r += nr) {
          const double xk = x[std::abs(var[k]) - 1];
          if (xk == 0.0) continue;
          for (int64_t i = 0; i < nr; ++i) x[std::abs(var[np + i]) - 1] += r[i] * xk;
        }
      }
    }
    apos += np * (np + 1) / 2 + np * nr;
    q += nc + 2;
  }
}

// Multiplies the pivot values of one block by D^-1. ELEM(k) is the value of
// pivot k (0-based). The block's 2x2 pivots own consecutive entries of the
// 2x2 list: those ending at *two when the list is read downwards (down),
// those starting at *two otherwise; *two moves past them.
template <class Elem>
void applyDinv(const Factors& f, const int64_t* var, int64_t np, const double* tri, Elem elem,
               int64_t* two, bool down) {
  // Offset of diagonal k in the packed lower triangle: for np = 4 the offsets are 0, 4, 7 and 9.
  auto dpos = [&](int64_t k) { return k * np - k * (k - 1) / 2; };
  int64_t npairs = 0;
  for (int64_t k = 0; k < np; ++k)
    if (var[k] < 0 && k + 1 < np) {
      ++npairs;
      ++k;
    }
  // Pairs are counted beforehand so that the block's entries are read upwards in either direction:
  // with three pairs, down and *two = 20 reads 18, 19, 20 and leaves 17; starting at 18 otherwise
  // reads the same and leaves 21.
  int64_t e = down ? *two - npairs + 1 : *two;
  for (int64_t k = 0; k < np; ++k) {
    if (var[k] < 0 && k + 1 < np) {
      const double d12 = f.FACT(e++);
      const double d11 = tri[dpos(k)], d22 = tri[dpos(k + 1)];
      const double xu = elem(k), xv = elem(k + 1);
      elem(k) = d11 * xu + d12 * xv;
      elem(k + 1) = d12 * xu + d22 * xv;
      ++k;
    } else {
      elem(k) *= tri[dpos(k)];
    }
  }
  *two = down ? *two - npairs : *two + npairs;
}

// Backward substitution, with or without D^-1, all right-hand sides.
void backwardPass(ZQ_context* zq, const Factors& f, int64_t nrhs, double* rhs, int64_t lrhs,
                  double* w, int64_t llw, int64_t* iw1, bool withD) {
  int64_t aend = f.IFACT(1) - 1;  // last FACT position of the blocks
  int64_t two = f.IFACT(2);
  for (int64_t b = f.nblk; b >= 1; --b) {
    const int64_t q = iw1[b - 1];
    const int64_t nc = std::abs(f.IFACT(q)), np = std::abs(f.IFACT(q + 1));
    const int64_t nr = nc - np;
    const int64_t size = np * (np + 1) / 2 + np * nr;
    // Blocks are located from the end of FACT: aend = 30 and size = 12 give apos = 19, and the
    // next block ends at 18.
    const int64_t apos = aend - size + 1;
    aend = apos - 1;
    if (np == 0) continue;
    const int64_t* var = f.IFACT.at(q + 2);
    const double* tri = f.FACT.at(apos);
    const double* rect = tri + np * (np + 1) / 2;
    // Each right-hand side uses the same 2x2 entries, so two is put back to twoEnd for each column
    // and ends up moved once per block.
    int64_t twoEnd = two;
    if (f.direct(np, nc)) {
      for (int64_t j = 0; j < nrhs; ++j) {
        double* wj = w + j * llw;
        double* x = rhs + j * lrhs;
        for (int64_t i = 0; i < nc; ++i) wj[i] = x[std::abs(var[i]) - 1];
        if (withD) {
          two = twoEnd;
          // Just the np pivots are multiplied; the values from np on belong to variables
          // eliminated in later blocks, which this pass has already finished.
          applyDinv(f, var, np, tri, [&](int64_t k) -> double& { return wj[k]; }, &two, true);
        }
      }
      if (nr > 0) {
        const int m = int(np), k = int(nr), ld = int(nr), ldw = int(llw), inc = 1;
        const double alpha = 1.0, beta = 1.0;
        if (nrhs == 1) {
          cdgemv(zq, &kTrans, &k, &m, &alpha, rect, &ld, w + np, &inc, &beta, w, &inc);
        } else {
          const int nn = int(nrhs);
          cdgemm(zq, &kTrans, &kNoTrans, &m, &nn, &k, &alpha, rect, &ld, w + np, &ldw, &beta, w,
                 &ldw);
        }
      }
      for (int64_t j = 0; j < nrhs; ++j) {
        double* wj = w + j * llw;
        const int inp = int(np), one = 1;
        cdtpsv(zq, &kLower, &kTrans, &kUnit, &inp, tri, wj, &one);
        double* x = rhs + j * lrhs;
        for (int64_t i = 0; i < np; ++i) x[std::abs(var[i]) - 1] = wj[i];
      }
    } else {
      for (int64_t j = 0; j < nrhs; ++j) {
        double* x = rhs + j * lrhs;
        auto X = [&](int64_t k) -> double& { return x[std::abs(var[k]) - 1]; };
        if (withD) {
          two = twoEnd;
          applyDinv(f, var, np, tri, X, &two, true);
        }
        const double* r = rect;
        for (int64_t k = 0; k < np; ++k, r += nr) {
          double s = 0.0;
          for (int64_t i = 0; i < nr; ++i) s += r[i] * x[std::abs(var[np + i]) - 1];
          X(k) += s;
        }
        // Runs upwards because row k needs the final X(m) for m > k; the rectangle's share was
        // added to the whole block first.
        for (int64_t k = np - 1; k >= 0; --k) {
          const double* t = tri + (k * np - k * (k - 1) / 2);
          double s = 0.0;
          for (int64_t m = k + 1; m < np; ++m) s += t[m - k] * X(m);
          X(k) -= s;
        }
      }
    }
  }
}

// Multiplication by D^-1 alone, blocks in order, the 2x2 list upwards.
void diagonalPass(const Factors& f, int64_t nrhs, double* rhs, int64_t lrhs) {
  int64_t q = 4, apos = 1, two = f.IFACT(1);
  for (int64_t b = 1; b <= f.nblk; ++b) {
    const int64_t nc = std::abs(f.IFACT(q)), np = std::abs(f.IFACT(q + 1));
    const int64_t* var = f.IFACT.at(q + 2);
    const double* tri = f.FACT.at(apos);
    const int64_t twoStart = two;
    for (int64_t j = 0; j < nrhs; ++j) {
      double* x = rhs + j * lrhs;
      two = twoStart;
      applyDinv(f, var, np, tri, [&](int64_t k) -> double& { return x[std::abs(var[k]) - 1]; },
                &two, false);
    }
    apos += np * (np + 1) / 2 + np * (nc - np);
    q += nc + 2;
  }
}

}  // namespace

void zql_ma57cd_(const int64_t* job_, const int64_t* n_, const double* fact,
                 const int64_t* lfact_, const int64_t* ifact, const int64_t* /*lifact*/,
                 const int64_t* nrhs_, double* rhs, const int64_t* lrhs_, double* w,
                 const int64_t* lw_, int64_t* iw1, const int64_t* icntl, int64_t* info,
                 ZQ_context* zq) {
  const int64_t job = *job_, n = *n_, nrhs = *nrhs_, lrhs = *lrhs_, lw = *lw_;
  info[0] = 0;
  if (n < 1) {
    info[0] = -1;
    info[1] = n;
    return;
  }
  if (nrhs < 1) {
    info[0] = -16;
    info[1] = nrhs;
    return;
  }
  if (lrhs < n) {
    info[0] = -11;
    info[1] = lrhs;
    return;
  }
  if (lw < n * nrhs) {
    info[0] = -17;
    info[1] = n * nrhs;
    return;
  }
  // The check above makes llw at least n, enough for a gathered block: lw = 25 with nrhs = 3 and n
  // = 8 gives columns of 8.
  const int64_t llw = lw / nrhs;
  Factors f{One<const double>{fact}, One<const int64_t>{ifact}, ifact[2], icntl[12]};
  const bool scaled = icntl[14] == 1;
  // The n scale factors occupy positions lfact - n to lfact - 1 of FACT, counted from 1; they are
  // found from the array's end, so lfact must be the length they were stored against.
  const double* s = fact + (*lfact_ - n - 1);
  // The factors are those of the scaled matrix, so a full solve multiplies by s before and after.
  // The partial jobs divide where needed so that jobs 2, 3 and 4 in turn equal job 1: the division
  // ending job 2 cancels the multiplication opening job 3, and the division opening job 4 cancels
  // the one ending job 3.
  if (scaled) scaleRows(n, nrhs, rhs, lrhs, s, job >= 4);
  if (job <= 1) {
    forwardPass(zq, f, nrhs, rhs, lrhs, w, llw, iw1);
    backwardPass(zq, f, nrhs, rhs, lrhs, w, llw, iw1, true);
  } else if (job == 2) {
    forwardPass(zq, f, nrhs, rhs, lrhs, w, llw, iw1);
  } else if (job == 3) {
    diagonalPass(f, nrhs, rhs, lrhs);
  } else {
    // No forward pass has filled iw1 in this case, so the block starts are collected here from the
    // headers alone.
    int64_t q = 4;
    for (int64_t b = 1; b <= f.nblk; ++b) {
      iw1[b - 1] = q;
      q += std::abs(ifact[q - 1]) + 2;
    }
    backwardPass(zq, f, nrhs, rhs, lrhs, w, llw, iw1, false);
  }
  if (scaled) scaleRows(n, nrhs, rhs, lrhs, s, job == 2);
}
