// Solve with the factors of the MA27 routine family: forward substitution
// with the unit lower factor block by block, then D^-1 and the back
// substitution in reverse block order. Each block is processed in place
// through its index list, or gathered into W when it is wide enough for
// unit-stride access to pay (the crossover controls ICNTL(6..25)).
#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "linalg/ma27.h"
#include "linalg/ma27_print.h"

namespace {

// Access to the block's right-hand side entries: through the index list, or
// gathered into W (1-based column k of the block).
struct Indirect {
  double* rhs;
  const int64_t* idx;
  double& operator()(int64_t k) const { return rhs[std::llabs(idx[k - 1]) - 1]; }
};
struct Gathered {
  double* w;
  double& operator()(int64_t k) const { return w[k - 1]; }
};

// Forward pass over one block; returns the position past its reals.
template <class V>
int64_t forward(const double* a, int64_t apos, const int64_t* idx, int64_t nrows, int64_t ncols,
                V y) {
  for (int64_t r = 1; r <= nrows; ++r) {
    const int64_t len = ncols - r + 1;
    if (idx[r - 1] < 0) {  // 2x2 pair (r, r + 1)
      const int64_t len2 = len - 1;
      const double* rp = a + apos - 1;
      const double* rq = a + apos + len - 1;
      const double yp = y(r), yq = y(r + 1);
      for (int64_t k = r + 2; k <= ncols; ++k) y(k) += rp[k - r] * yp + rq[k - r - 1] * yq;
      apos += len + len2;
      ++r;
      continue;
    }
    const double* rp = a + apos - 1;
    const double yp = y(r);
    if (yp != 0.0)
      for (int64_t k = r + 1; k <= ncols; ++k) y(k) += rp[k - r] * yp;
    apos += len;
  }
  return apos;
}

// Back pass over one block whose reals end at position aend.
template <class V>
void backward(const double* a, int64_t aend, const int64_t* idx, int64_t nrows, int64_t ncols,
              V x) {
  // Start of each pivot row, walking backwards from the block's end.
  int64_t apos = aend + 1;
  for (int64_t r = nrows; r >= 1; --r) {
    const int64_t len = ncols - r + 1;
    apos -= len;
    if (r >= 2 && idx[r - 2] < 0) {  // second row of a pair (r - 1, r)
      const int64_t p = r - 1;
      const int64_t lenp = ncols - p + 1;
      const int64_t aq = apos;
      const int64_t ap = apos - lenp;
      const double* rp = a + ap - 1;
      const double* rq = a + aq - 1;
      double sp = rp[0] * x(p) + rp[1] * x(r), sq = rp[1] * x(p) + rq[0] * x(r);
      for (int64_t k = r + 1; k <= ncols; ++k) {
        sp += rp[k - p] * x(k);
        sq += rq[k - r] * x(k);
      }
      x(p) = sp;
      x(r) = sq;
      apos = ap;
      --r;
      continue;
    }
    const double* rp = a + apos - 1;
    double s = rp[0] * x(r);
    for (int64_t k = r + 1; k <= ncols; ++k) s += rp[k - r] * x(k);
    x(r) = s;
  }
}

// Reads the header of the block at IW position p: NCOLS, NROWS and the
// position of its first index.
void header(const int64_t* iw, int64_t p, int64_t& ncols, int64_t& nrows, int64_t& first) {
  const int64_t h = iw[p - 1];
  if (h < 0) {
    ncols = -h;
    nrows = 1;
    first = p + 1;
  } else {
    ncols = h;
    nrows = iw[p];
    first = p + 2;
  }
}

}  // namespace

void ma27PrintBlocks(const double* a, const int64_t* iw, int64_t nblk, int64_t level,
                     bool solveLayout) {
  const int64_t shown = (level == 1 || nblk == 1) ? 1 : nblk;
  int64_t p = 2, apos = 1;
  for (int64_t b = 1; b <= shown; ++b) {
    int64_t ncols, nrows, first;
    header(iw, p, ncols, nrows, first);
    std::printf("BLOCK PIVOT = %lld NROWS = %lld NCOLS = %lld", (long long)b, (long long)nrows,
                (long long)ncols);
    std::printf(solveLayout ? "COLUMN INDICES =" : "\nCOLUMN INDICES\n");
    for (int64_t k = 0; k < ncols; ++k) std::printf(" %lld", (long long)iw[first - 1 + k]);
    std::printf("\nREAL ENTRIES .. EACH ROW STARTS ON A NEW LINE\n");
    for (int64_t r = 1; r <= nrows; ++r) {
      for (int64_t k = r; k <= ncols; ++k) std::printf("%e ", a[apos++ - 1]);
      std::printf("\n");
    }
    p = first + ncols;
  }
}

int zql_ma27cd_(const int64_t* n_, const double* a, const int64_t* la, const int64_t* iw,
                const int64_t* liw, double* w, const int64_t* maxfrt, double* rhs,
                int64_t* iw1, const int64_t* nsteps, const int64_t* icntl, int64_t* info) {
  const int64_t n = *n_;
  info[0] = 0;
  const bool diag = icntl[2] > 0 && icntl[1] > 0;
  const int64_t nblk = std::llabs(iw[0]);
  const int64_t shownRhs = icntl[2] >= 2 ? n : std::min<int64_t>(n, 10);
  if (diag) {
    std::printf("\n\nENTERING MA27CD WITH N=%lld LA=%lld LIW=%lld MAXFRT=%lld NSTEPS=%lld\n",
                (long long)n, (long long)*la, (long long)*liw, (long long)*maxfrt,
                (long long)*nsteps);
    if (nblk > 0) ma27PrintBlocks(a, iw, nblk, icntl[2], true);
    if (n > 0) {
      std::printf("RHS");
      for (int64_t i = 0; i < shownRhs; ++i) std::printf(" %e", rhs[i]);
      std::printf("\n");
    }
  }
  if (nblk == 0) {
    std::fill(rhs, rhs + n, 0.0);
  } else {
    // Forward substitution; IW1 keeps each block's header position.
    int64_t p = 2, apos = 1;
    for (int64_t b = 1; b <= nblk; ++b) {
      int64_t ncols, nrows, first;
      header(iw, p, ncols, nrows, first);
      iw1[b - 1] = p;
      const int64_t* idx = iw + first - 1;
      const int64_t r = std::min<int64_t>(nrows, 10);
      if (ncols >= icntl[4 + r]) {
        for (int64_t k = 0; k < ncols; ++k) w[k] = rhs[std::llabs(idx[k]) - 1];
        apos = forward(a, apos, idx, nrows, ncols, Gathered{w});
        for (int64_t k = 0; k < ncols; ++k) rhs[std::llabs(idx[k]) - 1] = w[k];
      } else {
        apos = forward(a, apos, idx, nrows, ncols, Indirect{rhs, idx});
      }
      p = first + ncols;
    }
    // Back substitution, walking A backwards from the last real used.
    int64_t aend = apos - 1;
    for (int64_t b = nblk; b >= 1; --b) {
      int64_t ncols, nrows, first;
      header(iw, iw1[b - 1], ncols, nrows, first);
      const int64_t* idx = iw + first - 1;
      const int64_t r = std::min<int64_t>(nrows, 10);
      if (ncols >= icntl[14 + r]) {
        for (int64_t k = 0; k < ncols; ++k) w[k] = rhs[std::llabs(idx[k]) - 1];
        backward(a, aend, idx, nrows, ncols, Gathered{w});
        for (int64_t k = 0; k < ncols; ++k) rhs[std::llabs(idx[k]) - 1] = w[k];
      } else {
        backward(a, aend, idx, nrows, ncols, Indirect{rhs, idx});
      }
      aend -= nrows * (2 * ncols - nrows + 1) / 2;
    }
  }
  if (diag) {
    std::printf("\n\nLEAVING MA27CD WITH\n");
    if (n > 0) {
      std::printf("RHS");
      for (int64_t i = 0; i < shownRhs; ++i) std::printf(" %e", rhs[i]);
      std::printf("\n");
    }
  }
  return 0;
}
