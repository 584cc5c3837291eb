// QR factorisation with column pivoting, its blocked and unblocked parts,
// reflector generation and application, and the generation and application
// of Q. Block sizes and crossovers are fixed (32 / 128 / 2; cdormqr 32 / 32).
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "linalg/blas.h"
#include "linalg/lapack.h"

namespace {

// Computes QR factorisations, with or without column pivoting, and forms or applies the orthogonal
// factor Q. Q is kept as a product of reflectors H = I - tau v v^T, with v below the diagonal of
// the factored matrix, its leading 1 implied, and tau in a separate array. The blocked drivers
// factor or visit a panel, gather its reflectors into a triangular T with cdlarft and apply them
// together with cdlarfb; small or short-of-workspace cases use the one-at-a-time routines. cdgeqp3
// factors the fixed columns first and then picks the others by their remaining norms. cdormqr and
// cdorgqr need the reflectors and tau of an earlier factorisation.
constexpr int kQrBlock = 32;       // block size of the QR family
constexpr int kQrCrossover = 128;  // unblocked code below this many columns
constexpr int kQrMinBlock = 2;
// Equal to kQrBlock, so when short workspace cuts the block size of cdormqr at all, it falls back
// to cdorm2r.
constexpr int kOrmqrMinBlock = 32;
constexpr int kOrmqrLdt = 65;      // local T array of cdormqr (65 x 64)
constexpr int kOrmqrMaxBlock = 64;
// Threshold of the norm downdating: the square root of the double epsilon 2^-52.
constexpr double kTol3z = 1.4901161193847656e-8;
// Safe minimum over epsilon, and its reciprocal.
constexpr double kSmlnum = 4.5035996273704956e-293;
constexpr double kBignum = 2.220446049250313e292;

// 1-based column-major element access.
struct Mat1 {
  double* p;
  int64_t ld;
  double& operator()(int64_t i, int64_t j) const { return p[(i - 1) + (j - 1) * ld]; }
  double* at(int64_t i, int64_t j) const { return p + (i - 1) + (j - 1) * ld; }
};

// Square root of x^2 + y^2 without squaring the larger value, which could overflow. For 3 and 4, r
// is 0.75 and the result 4 * 1.25 = 5. The test for z also avoids 0 / 0 when both are zero.
double lapy2(double x, double y) {
  const double xa = std::fabs(x), ya = std::fabs(y);
  const double w = std::max(xa, ya), z = std::min(xa, ya);
  if (z == 0.0) return w;
  const double r = z / w;
  return w * std::sqrt(1.0 + r * r);
}

// Unblocked QR without pivoting (reflectors by cdlarfp).
void geqr2(ZQ_context* zq, int m, int n, double* a, int lda, double* tau, double* work) {
  const Mat1 A{a, lda};
  const int k = std::min(m, n);
  const int one = 1;
  for (int i = 1; i <= k; ++i) {
    const int len = m - i + 1;
    // The min keeps the pointer inside the column when i is the last row; len is then 1 and no
    // element of x is used.
    cdlarfp(zq, &len, A.at(i, i), A.at(std::min(i + 1, m), i), &one, &tau[i - 1]);
    if (i < n) {
      const double aii = A(i, i);
      // The implied leading 1 of v is written out because cdlarf reads v in full. The diagonal
      // entry of R is put back afterwards.
      A(i, i) = 1.0;
      const int cols = n - i;
      cdlarf(zq, 1, &len, &cols, A.at(i, i), &one, &tau[i - 1], A.at(i, i + 1), &lda, work);
      A(i, i) = aii;
    }
  }
}

}  // namespace

// Builds H so that H (alpha, x) = (beta, 0) with beta not negative; this is what keeps the
// diagonal of R non-negative. On return alpha holds beta and x the tail of v. Example: alpha 3 and
// x = 4 give beta 5, tau 0.4 and x = -2.
void cdlarfp(ZQ_context* zq, const int* n, double* alpha, double* x, const int* incx,
             double* tau) {
  if (*n <= 0) {
    *tau = 0.0;
    return;
  }
  const int nm1 = *n - 1;
  double xnorm = cdnrm2(zq, nm1, x, *incx);
  // Nothing needs eliminating. A non-negative alpha gets tau 0, the identity, while a negative one
  // gets tau 2, which with v = (1, 0, ...) just flips the sign.
  if (xnorm == 0.0) {
    if (*alpha >= 0.0) {
      *tau = 0.0;
    } else {
      *tau = 2.0;
      for (int64_t j = 0; j < nm1; ++j) x[j * *incx] = 0.0;
      *alpha = -*alpha;
    }
    return;
  }
  double beta = std::copysign(lapy2(*alpha, xnorm), *alpha);
  int knt = 0;
  // Near the underflow limit tau and the scaled x would lose accuracy, so everything is scaled up
  // and the norm taken again. A beta of 1e-300 becomes about 2.2e-8 after one pass. knt counts the
  // passes so that beta can be scaled back at the end; v and tau do not depend on the scale.
  if (std::fabs(beta) < kSmlnum) {
    do {
      ++knt;
      cdscal(zq, nm1, kBignum, x, *incx);
      beta *= kBignum;
      *alpha *= kBignum;
    } while (std::fabs(beta) < kSmlnum);
    xnorm = cdnrm2(zq, nm1, x, *incx);
    beta = std::copysign(lapy2(*alpha, xnorm), *alpha);
  }
  *alpha += beta;
  // Both branches find alpha - |beta| without cancellation. For alpha -3 and x = 4 the sum is -8
  // and tau is 8 / 5 = 1.6. For alpha 3 the difference 3 - 5 is formed as -(4 * 4 / 8) = -2, and
  // tau is 2 / 5 = 0.4.
  if (beta < 0.0) {
    beta = -beta;
    *tau = -*alpha / beta;
  } else {
    *alpha = xnorm * (xnorm / *alpha);
    *tau = *alpha / beta;
    *alpha = -*alpha;
  }
  cdscal(zq, nm1, 1.0 / *alpha, x, *incx);
  for (int j = 0; j < knt; ++j) beta *= kSmlnum;
  *alpha = beta;
}

// Returns the 1-based index of the last row with a non-zero entry, or 0 if there is none. The two
// bottom corners are tried first, since a non-zero there settles the answer without a scan.
int ciladlr(const int* m, const int* n, const double* a, const int* lda) {
  const int64_t M = *m, N = *n, LDA = *lda;
  if (M == 0) return 0;
  if (N > 0 && (a[M - 1] != 0.0 || a[(M - 1) + (N - 1) * LDA] != 0.0)) return *m;
  int64_t last = 0;
  for (int64_t j = 0; j < N; ++j) {
    int64_t i = M;
    while (i >= 1 && a[(i - 1) + j * LDA] == 0.0) --i;
    last = std::max(last, i);
  }
  return static_cast<int>(last);
}

// The column counterpart of ciladlr: the last column with a non-zero entry, or 0. It scans from
// the right and can stop at the first hit, because columns are contiguous.
int ciladlc(const int* m, const int* n, const double* a, const int* lda) {
  const int64_t M = *m, N = *n, LDA = *lda;
  if (N == 0) return 0;
  if (M > 0 && (a[(N - 1) * LDA] != 0.0 || a[(M - 1) + (N - 1) * LDA] != 0.0)) return *n;
  for (int64_t j = N; j >= 1; --j)
    for (int64_t i = 0; i < M; ++i)
      if (a[i + (j - 1) * LDA] != 0.0) return static_cast<int>(j);
  return 0;
}

// Applies one reflector to C from the left (side 1) or the right. v must carry its leading 1
// explicitly. work needs a place for each column of C on the left, or for each row on the right.
// With tau 0, lastv stays 0 and C is not touched.
void cdlarf(ZQ_context* zq, int side, const int* m, const int* n, const double* v,
            const int* incv, const double* tau, double* c, const int* ldc, double* work) {
  const bool left = side == 1;
  int lastv = 0, lastc = 0;
  if (*tau != 0.0) {
    // Trailing zeros of v do not take part.
    lastv = left ? *m : *n;
    // Position of the last logical element of v. With a negative increment that element is stored
    // first, so the walk starts at 1 and moves up.
    int64_t i = *incv > 0 ? 1 + int64_t(lastv - 1) * *incv : 1;
    while (lastv > 0 && v[i - 1] == 0.0) {
      --lastv;
      i -= *incv;
    }
    // Nor do zero columns (left) or rows (right) of C.
    if (lastv > 0) lastc = left ? ciladlc(&lastv, n, c, ldc) : ciladlr(m, &lastv, c, ldc);
  }
  if (lastv <= 0) return;
  const int one = 1;
  const double done = 1.0, zero = 0.0, mtau = -*tau;
  if (left) {
    // w := C(1:lastv, 1:lastc)^T v;  C := C - tau v w^T
    const int tr = 2;
    cdgemv(zq, &tr, &lastv, &lastc, &done, c, ldc, v, incv, &zero, work, &one);
    cdger(zq, &lastv, &lastc, &mtau, v, incv, work, &one, c, ldc);
  } else {
    // w := C(1:lastc, 1:lastv) v;  C := C - tau w v^T
    const int nt = 1;
    cdgemv(zq, &nt, &lastc, &lastv, &done, c, ldc, v, incv, &zero, work, &one);
    cdger(zq, &lastc, &lastv, &mtau, work, &one, v, incv, c, ldc);
  }
}

// Builds the upper triangular T for which H(1) H(2) ... H(k) = I - V T V^T, one column per
// reflector. The two unnamed arguments are ignored: reflectors are taken as columns of V in
// forward order. V is only read, in spite of the cast.
void cdlarft(ZQ_context* zq, int, int, const int* n, const int* k, const double* v,
             const int* ldv, const double* tau, double* t, const int* ldt) {
  if (*n == 0) return;
  const Mat1 V{const_cast<double*>(v), *ldv};
  const Mat1 T{t, *ldt};
  const int one = 1, tr = 2, nt = 1, up = 1, nonunit = 2;
  const double done = 1.0;
  int prevlastv = *n;
  for (int i = 1; i <= *k; ++i) {
    // Row i holds the implied 1 of reflector i, so the bound must not fall below i; otherwise rows
    // below could become negative.
    prevlastv = std::max(i, prevlastv);
    if (tau[i - 1] == 0.0) {
      // A zero tau means H(i) is the identity, and a zero column of T leaves it out of the
      // product.
      for (int j = 1; j <= i; ++j) T(j, i) = 0.0;
      continue;
    }
    int lastv = *n;
    while (lastv > i && V(lastv, i) == 0.0) --lastv;
    // The part of the product that comes from row i, where v(i) is an implied 1. Taking it
    // separately means the diagonal of V, which holds R, need not be overwritten.
    for (int j = 1; j < i; ++j) T(j, i) = -tau[i - 1] * V(i, j);
    // Below the shorter of the two extents either v(i) or the earlier columns are zero, so the sum
    // can stop there.
    const int j = std::min(lastv, prevlastv);
    // T(1:i-1, i) := T(1:i-1, i) - tau(i) V(i+1:j, 1:i-1)^T V(i+1:j, i)
    const int rows = j - i, cols = i - 1;
    const double mt = -tau[i - 1];
    if (i < *n) cdgemv(zq, &tr, &rows, &cols, &mt, V.at(i + 1, 1), ldv, V.at(i + 1, i), &one,
                       &done, T.at(1, i), &one);
    // T(1:i-1, i) := T(1:i-1, 1:i-1) T(1:i-1, i)
    cdtrmv(zq, &up, &nt, &nonunit, &cols, t, ldt, T.at(1, i), &one);
    // Set after cdtrmv, which works with the leading i-1 by i-1 part of T only.
    T(i, i) = tau[i - 1];
    prevlastv = i > 1 ? std::max(prevlastv, lastv) : lastv;
  }
}

// Applies H = I - V T V^T, or its transpose for trans 2, to C. W has k columns, and one row per
// column of C on the left or per row of C on the right. The top k by k part of V counts as unit
// lower triangular, so R stored on and above its diagonal is not read as part of V.
void cdlarfb(ZQ_context* zq, int side, int trans, int, int, const int* m, const int* n,
             const int* k, const double* v, const int* ldv, const double* t, const int* ldt,
             double* c, const int* ldc, double* work, const int* ldwork) {
  if (*m <= 0 || *n <= 0) return;
  const int K = *k;
  const Mat1 V{const_cast<double*>(v), *ldv};
  const Mat1 C{c, *ldc};
  const Mat1 W{work, *ldwork};
  const int right = 2, lower = 2, upper = 1, nt = 1, tr = 2, unit = 1, nonunit = 2;
  // On the left W holds C^T V, the transpose of what the formula needs, so T has to be applied
  // with the opposite transpose.
  const int transt = trans == 1 ? 2 : 1;
  const double done = 1.0, mone = -1.0;
  if (side == 1) {
    // C := H C or H^T C with H = I - V T V^T; rows of V beyond its last
    // non-zero row and zero columns of C take no part.
    int lastv = std::max(K, ciladlr(m, k, v, ldv));
    // lastv is kept at K or more because the triangular top of V is handled as a full K by K
    // block. Columns of C that are zero in these rows would stay zero and are skipped.
    int lastc = ciladlc(&lastv, n, c, ldc);
    // Rows of C become columns of W, so from here W is worked on from the right as C^T V.
    for (int j = 1; j <= K; ++j) cdcopy(zq, lastc, C.at(j, 1), *ldc, W.at(1, j), 1);
    cdtrmm(zq, &right, &lower, &nt, &unit, &lastc, k, &done, v, ldv, work, ldwork);
    if (lastv > K) {
      const int rows = lastv - K;
      cdgemm(zq, &tr, &nt, &lastc, k, &rows, &done, C.at(K + 1, 1), ldc, V.at(K + 1, 1), ldv,
             &done, work, ldwork);
    }
    cdtrmm(zq, &right, &upper, &transt, &nonunit, &lastc, k, &done, t, ldt, work, ldwork);
    if (lastv > K) {
      const int rows = lastv - K;
      cdgemm(zq, &nt, &tr, &rows, &lastc, k, &mone, V.at(K + 1, 1), ldv, work, ldwork, &done,
             C.at(K + 1, 1), ldc);
    }
    // W is multiplied by the top of V only after the cdgemm above has used it for the lower rows
    // of C; the other order would spoil that update.
    cdtrmm(zq, &right, &lower, &tr, &unit, &lastc, k, &done, v, ldv, work, ldwork);
    for (int j = 1; j <= K; ++j)
      for (int i = 1; i <= lastc; ++i) C(j, i) -= W(i, j);
  } else {
    // C := C H or C H^T.
    const int M = *m, N = *n;
    for (int j = 1; j <= K; ++j) cdcopy(zq, M, C.at(1, j), 1, W.at(1, j), 1);
    cdtrmm(zq, &right, &lower, &nt, &unit, m, k, &done, v, ldv, work, ldwork);
    if (N > K) {
      const int cols = N - K;
      cdgemm(zq, &nt, &nt, m, k, &cols, &done, C.at(1, K + 1), ldc, V.at(K + 1, 1), ldv, &done,
             work, ldwork);
    }
    // Here W is C V itself, so trans goes to T unchanged, unlike on the left.
    cdtrmm(zq, &right, &upper, &trans, &nonunit, m, k, &done, t, ldt, work, ldwork);
    if (N > K) {
      const int cols = N - K;
      cdgemm(zq, &nt, &tr, m, &cols, k, &mone, work, ldwork, V.at(K + 1, 1), ldv, &done,
             C.at(1, K + 1), ldc);
    }
    cdtrmm(zq, &right, &lower, &tr, &unit, m, k, &done, v, ldv, work, ldwork);
    for (int j = 1; j <= K; ++j)
      for (int i = 1; i <= M; ++i) C(i, j) -= W(i, j);
  }
}

// On return R lies on and above the diagonal and the reflectors below it. An lwork of -1 asks only
// for the best size, which is left in work[0]; that element is written even before the arguments
// are checked. The minimum is n, the best n * 32.
void cdgeqrf(ZQ_context* zq, const int* m, const int* n, double* a, const int* lda, double* tau,
             double* work, const int* lwork, int* info) {
  *info = 0;
  int nb = kQrBlock;
  const bool lquery = *lwork == -1;
  work[0] = double(int64_t(*n) * nb);
  if (*m < 0) *info = -1;
  else if (*n < 0) *info = -2;
  else if (*lda < std::max(1, *m)) *info = -4;
  else if (*lwork < std::max(1, *n) && !lquery) *info = -7;
  if (*info != 0 || lquery) return;
  const int k = std::min(*m, *n);
  if (k == 0) {
    work[0] = 1.0;
    return;
  }
  const Mat1 A{a, *lda};
  int nbmin = kQrMinBlock, nx = 0, iws = *n, ldwork = *n;
  if (nb > 1 && nb < k) {
    nx = kQrCrossover;
    if (nx < k) {
      iws = ldwork * nb;
      // Too little workspace shrinks the block to what fits: n = 200 and lwork = 1000 give nb = 5.
      // Below nbmin the blocked loop is skipped.
      if (*lwork < iws) nb = *lwork / ldwork;
    }
  }
  int i = 1;
  if (nb >= nbmin && nb < k && nx < k) {
    // The last nx or so columns are left to geqr2. For k = 200 the panels start at 1, 33 and 65,
    // and columns from 97 on are done unblocked.
    for (i = 1; i <= k - nx; i += nb) {
      const int ib = std::min(k - i + 1, nb);
      geqr2(zq, *m - i + 1, ib, A.at(i, i), *lda, &tau[i - 1], work);
      if (i + ib <= *n) {
        const int rows = *m - i + 1, cols = *n - i - ib + 1;
        // T and the scratch of cdlarfb share one array with n rows per column: T takes the first
        // ib rows, and the scratch starts at row ib + 1 and needs at most n - ib rows.
        cdlarft(zq, 1, 1, &rows, &ib, A.at(i, i), lda, &tau[i - 1], work, &ldwork);
        cdlarfb(zq, 1, 2, 1, 1, &rows, &cols, &ib, A.at(i, i), lda, work, &ldwork,
                A.at(i, i + ib), lda, work + ib, &ldwork);
      }
    }
  }
  if (i <= k) geqr2(zq, *m - i + 1, *n - i + 1, A.at(i, i), *lda, &tau[i - 1], work);
  work[0] = iws;
}

// Pivoted QR of the rows below offset, one column at a time. The first offset rows belong to a
// finished part: they are swapped along with their columns but not otherwise changed. vn1 holds
// the current partial column norms and vn2 the norms at their last exact computation; both must be
// filled by the caller.
void cdlaqp2(ZQ_context* zq, const int* m, const int* n, const int* offset, double* a,
             const int* lda, int* jpvt, double* tau, double* vn1, double* vn2, double* work) {
  const int M = *m, N = *n;
  const Mat1 A{a, *lda};
  const int mn = std::min(M - *offset, N);
  const int one = 1;
  for (int i = 1; i <= mn; ++i) {
    const int offpi = *offset + i;
    const int pvt = i + cidamax(zq, N - i + 1, &vn1[i - 1], 1);
    if (pvt != i) {
      cdswap(zq, M, A.at(1, pvt), 1, A.at(1, i), 1);
      std::swap(jpvt[pvt - 1], jpvt[i - 1]);
      // Column i is finished after this step, so its norms need not be kept; only those of the
      // column moved out to pvt are carried over.
      vn1[pvt - 1] = vn1[i - 1];
      vn2[pvt - 1] = vn2[i - 1];
    }
    if (offpi < M) {
      const int len = M - offpi + 1;
      cdlarfp(zq, &len, A.at(offpi, i), A.at(offpi + 1, i), &one, &tau[i - 1]);
    } else {
      // In the last row the vector has length 1 and the second pointer is not used. The call still
      // matters, as it makes a negative diagonal entry positive.
      cdlarfp(zq, &one, A.at(M, i), A.at(M, i), &one, &tau[i - 1]);
    }
    if (i < N) {
      const double aii = A(offpi, i);
      A(offpi, i) = 1.0;
      const int rows = M - offpi + 1, cols = N - i;
      cdlarf(zq, 1, &rows, &cols, A.at(offpi, i), &one, &tau[i - 1], A.at(offpi, i + 1), lda,
             work);
      A(offpi, i) = aii;
    }
    for (int j = i + 1; j <= N; ++j) {
      if (vn1[j - 1] == 0.0) continue;
      // Removes the new entry of row offpi from the column norm. With norm 5 and entry 3, r is
      // 0.6, temp is 1.6 * 0.4 = 0.64 and the new norm is 5 * 0.8 = 4. The max guards against
      // rounding that puts r slightly above 1.
      const double r = std::fabs(A(offpi, j)) / vn1[j - 1];
      const double temp = std::max(0.0, (1.0 + r) * (1.0 - r));
      const double q = vn1[j - 1] / vn2[j - 1];
      const double temp2 = temp * q * q;
      // temp2 compares the reduced norm with the last exact one, squared. Once it is this small,
      // cancellation has used up the accurate digits and the norm is computed afresh from the rows
      // below.
      if (temp2 <= kTol3z) {
        if (offpi < M) {
          vn1[j - 1] = cdnrm2(zq, M - offpi, A.at(offpi + 1, j), 1);
          vn2[j - 1] = vn1[j - 1];
        } else {
          vn1[j - 1] = 0.0;
          vn2[j - 1] = 0.0;
        }
      } else {
        vn1[j - 1] *= std::sqrt(temp);
      }
    }
  }
}

// Factors up to nb pivoted columns while delaying most of the update of the rest, which is
// collected in F as A - V F^T. The number really done is returned in kb and can be smaller than
// nb, since the block ends as soon as a norm can no longer be downdated.
void cdlaqps(ZQ_context* zq, const int* m, const int* n, const int* offset, const int* nb,
             int* kb, double* a, const int* lda, int* jpvt, double* tau, double* vn1, double* vn2,
             double* auxv, double* f, const int* ldf) {
  const int M = *m, N = *n, LDA = *lda;
  const Mat1 A{a, LDA};
  const Mat1 F{f, *ldf};
  const int lastrk = std::min(M, N + *offset);
  int lsticc = 0, k = 0;
  const int one = 1, nt = 1, tr = 2;
  const double done = 1.0, mone = -1.0, zero = 0.0;
  while (k < *nb && lsticc == 0) {
    ++k;
    const int rk = *offset + k;
    const int pvt = k + cidamax(zq, N - k + 1, &vn1[k - 1], 1);
    if (pvt != k) {
      cdswap(zq, M, A.at(1, pvt), 1, A.at(1, k), 1);
      // Row j of F belongs to column j of A, so the rows built so far must move with the columns.
      cdswap(zq, k - 1, F.at(pvt, 1), *ldf, F.at(k, 1), *ldf);
      std::swap(jpvt[pvt - 1], jpvt[k - 1]);
      vn1[pvt - 1] = vn1[k - 1];
      vn2[pvt - 1] = vn2[k - 1];
    }
    // Apply the previous reflectors of the block to column k.
    if (k > 1) {
      const int rows = M - rk + 1, cols = k - 1;
      // Column k has missed the delayed updates in rows rk and below, so it is brought up to date
      // before its reflector is made.
      cdgemv(zq, &nt, &rows, &cols, &mone, A.at(rk, 1), lda, F.at(k, 1), ldf, &done, A.at(rk, k),
             &one);
    }
    if (rk < M) {
      const int len = M - rk + 1;
      cdlarfp(zq, &len, A.at(rk, k), A.at(rk + 1, k), &one, &tau[k - 1]);
    } else {
      cdlarfp(zq, &one, A.at(rk, k), A.at(rk, k), &one, &tau[k - 1]);
    }
    const double akk = A(rk, k);
    A(rk, k) = 1.0;
    // Column k of F: F(k+1:n, k) := tau(k) A(rk:m, k+1:n)^T A(rk:m, k).
    if (k < N) {
      const int rows = M - rk + 1, cols = N - k;
      cdgemv(zq, &tr, &rows, &cols, &tau[k - 1], A.at(rk, k + 1), lda, A.at(rk, k), &one, &zero,
             F.at(k + 1, k), &one);
    }
    // Columns 1 to k are already factored and take no update. The zeros also give the correction
    // below a defined start.
    for (int j = 1; j <= k; ++j) F(j, k) = 0.0;
    // F(1:n, k) -= tau(k) F(1:n, 1:k-1) A(rk:m, 1:k-1)^T A(rk:m, k).
    if (k > 1) {
      const int rows = M - rk + 1, cols = k - 1;
      const double mt = -tau[k - 1];
      // auxv holds the overlap of the new reflector with the earlier ones. Adding F times auxv
      // corrects column k of F for updates that A has not received yet.
      cdgemv(zq, &tr, &rows, &cols, &mt, A.at(rk, 1), lda, A.at(rk, k), &one, &zero, auxv, &one);
      cdgemv(zq, &nt, n, &cols, &done, f, ldf, auxv, &one, &done, F.at(1, k), &one);
    }
    // Row rk of A: A(rk, k+1:n) -= A(rk, 1:k) F(k+1:n, 1:k)^T.
    if (k < N) {
      const int rows = N - k;
      // Only the pivot row is updated now, because the norm downdate needs its final values. It
      // reads A(rk, k) as the implied 1, so akk must not be restored before this.
      cdgemv(zq, &nt, &rows, &k, &mone, F.at(k + 1, 1), ldf, A.at(rk, 1), lda, &done,
             A.at(rk, k + 1), lda);
    }
    // Downdate the partial column norms; hard cases are linked through vn2.
    if (rk < lastrk) {
      for (int j = k + 1; j <= N; ++j) {
        if (vn1[j - 1] == 0.0) continue;
        const double r = std::fabs(A(rk, j)) / vn1[j - 1];
        const double temp = std::max(0.0, (1.0 + r) * (1.0 - r));
        const double q = vn1[j - 1] / vn2[j - 1];
        const double temp2 = temp * q * q;
        if (temp2 <= kTol3z) {
          // The rows below are not up to date, so the norm cannot be recomputed yet. vn2 serves as
          // a linked list instead: if columns 5 and 8 fail, vn2 of 5 gets 0, vn2 of 8 gets 5, and
          // lsticc is 8. A non-zero lsticc also ends the outer loop before these entries could be
          // read as norms.
          vn2[j - 1] = double(lsticc);
          lsticc = j;
        } else {
          vn1[j - 1] *= std::sqrt(temp);
        }
      }
    }
    A(rk, k) = akk;
  }
  *kb = k;
  const int rk = *offset + k;
  // Apply the block reflector to the rest of the matrix.
  if (k < std::min(N, M - *offset)) {
    const int rows = M - rk, cols = N - k;
    // Rows up to rk were finished one by one above, so the delayed update covers only the rows
    // below them.
    cdgemm(zq, &nt, &tr, &rows, &cols, &k, &mone, A.at(rk + 1, 1), lda, F.at(k + 1, 1), ldf,
           &done, A.at(rk + 1, k + 1), lda);
  }
  // Recompute the norms of the columns linked above.
  while (lsticc > 0) {
    // The link has to be read before vn2 is overwritten with the true norm.
    const int next = static_cast<int>(std::lround(vn2[lsticc - 1]));
    vn1[lsticc - 1] = cdnrm2(zq, M - rk, A.at(rk + 1, lsticc), 1);
    vn2[lsticc - 1] = vn1[lsticc - 1];
    lsticc = next;
  }
}

// QR with column pivoting. On entry a non-zero jpvt(j) fixes column j at the front and 0 leaves it
// free; on return jpvt(j) is the original index of the column now at j. lwork of -1 only asks for
// the best size.
void cdgeqp3(ZQ_context* zq, const int* m, const int* n, double* a, const int* lda, int* jpvt,
             double* tau, double* work, const int* lwork, int* info) {
  const int M = *m, N = *n;
  *info = 0;
  const bool lquery = *lwork == -1;
  int iws = 0, lwkopt = 0;
  if (M < 0) *info = -1;
  else if (N < 0) *info = -2;
  else if (*lda < std::max(1, M)) *info = -4;
  const int minmn = std::min(M, N);
  if (*info == 0) {
    if (minmn == 0) {
      iws = 1;
      lwkopt = 1;
    } else {
      // For N = 200 the minimum is 601 and the best size 400 + 201 * 32 = 6832: two norm arrays,
      // then auxv and F.
      iws = 3 * N + 1;
      lwkopt = 2 * N + (N + 1) * kQrBlock;
    }
    work[0] = lwkopt;
    if (*lwork < iws && !lquery) *info = -8;
  }
  if (*info != 0 || lquery) return;

  const Mat1 A{a, *lda};
  // Move the columns marked in jpvt to the front, in their order.
  int nfxd = 1;
  for (int j = 1; j <= N; ++j) {
    if (jpvt[j - 1] != 0) {
      if (j != nfxd) {
        // With three columns and jpvt = (0, 0, 1), column 3 changes places with column 1 and jpvt
        // becomes (3, 2, 1). Places before j already hold valid indices, so the displaced one can
        // be copied.
        cdswap(zq, M, A.at(1, j), 1, A.at(1, nfxd), 1);
        jpvt[j - 1] = jpvt[nfxd - 1];
        jpvt[nfxd - 1] = j;
      } else {
        jpvt[j - 1] = j;
      }
      ++nfxd;
    } else {
      jpvt[j - 1] = j;
    }
  }
  --nfxd;
  // Factorise the fixed columns and update the others.
  if (nfxd > 0) {
    const int na = std::min(M, nfxd);
    int sub = 0;
    cdgeqrf(zq, m, &na, a, lda, tau, work, lwork, &sub);
    iws = std::max(iws, int(work[0]));
    if (na < N) {
      const int cols = N - na;
      // The free columns need Q^T of the fixed part before their norms mean anything for pivoting.
      cdormqr(zq, 1, 2, m, &cols, &na, a, lda, tau, A.at(1, na + 1), lda, work, lwork, &sub);
      iws = std::max(iws, int(work[0]));
    }
  }
  // Factorise the free columns.
  if (nfxd < minmn) {
    const int sm = M - nfxd, sn = N - nfxd, sminmn = minmn - nfxd;
    int nb = kQrBlock, nbmin = kQrMinBlock, nx = 0;
    if (nb > 1 && nb < sminmn) {
      nx = kQrCrossover;
      if (nx < sminmn) {
        const int minws = 2 * sn + (sn + 1) * nb;
        iws = std::max(iws, minws);
        // Solves the size formula for nb. With no fixed columns and the minimum of 3N + 1, this
        // gives (N + 1) / (N + 1) = 1, which is below nbmin and selects cdlaqp2.
        if (*lwork < minws) nb = (*lwork - 2 * sn) / (sn + 1);
      }
    }
    for (int j = nfxd + 1; j <= N; ++j) {
      // Norms cover only rows below the fixed part, since the rows above are already final.
      work[j - 1] = cdnrm2(zq, sm, A.at(nfxd + 1, j), 1);
      work[N + j - 1] = work[j - 1];
    }
    int j = nfxd + 1;
    if (nb >= nbmin && nb < sminmn && nx < sminmn) {
      const int topbmn = minmn - nx;
      while (j <= topbmn) {
        const int jb = std::min(nb, topbmn - j + 1);
        const int cols = N - j + 1, off = j - 1, ldf = N - j + 1;
        int fjb = 0;
        // The matrix is passed from row 1 with off finished rows, so that column swaps also reach
        // the part of R above. Norms, jpvt and tau are shifted to column j to match.
        cdlaqps(zq, m, &cols, &off, &jb, &fjb, A.at(1, j), lda, &jpvt[j - 1], &tau[j - 1],
                &work[j - 1], &work[N + j - 1], &work[2 * N], &work[2 * N + jb], &ldf);
        // Advances by the columns really factored, which may be fewer than jb but is at least one,
        // so the loop ends.
        j += fjb;
      }
    }
    if (j <= minmn) {
      const int cols = N - j + 1, off = j - 1;
      cdlaqp2(zq, m, &cols, &off, A.at(1, j), lda, &jpvt[j - 1], &tau[j - 1], &work[j - 1],
              &work[N + j - 1], &work[2 * N]);
    }
  }
  work[0] = iws;
}

// Multiplies C by Q or Q^T from either side, one reflector at a time. The array a is changed
// during the call, as each diagonal entry is set to 1 for cdlarf, and restored before the next
// step.
void cdorm2r(ZQ_context* zq, int side, int trans, const int* m, const int* n, const int* k,
             double* a, const int* lda, const double* tau, double* c, const int* ldc,
             double* work, int* info) {
  const bool left = side == 1, notran = trans == 1;
  const int nq = left ? *m : *n;
  *info = 0;
  if (side != 1 && side != 2) *info = -1;
  else if (trans != 1 && trans != 2) *info = -2;
  else if (*m < 0) *info = -3;
  else if (*n < 0) *info = -4;
  else if (*k < 0 || *k > nq) *info = -5;
  else if (*lda < std::max(1, nq)) *info = -7;
  else if (*ldc < std::max(1, *m)) *info = -10;
  if (*info != 0) return;
  if (*m == 0 || *n == 0 || *k == 0) return;
  const Mat1 A{a, *lda};
  const Mat1 C{c, *ldc};
  // Q is H(1) H(2) ... H(k), so the factor next to C goes first. For Q C with k = 3 the order is
  // 3, 2, 1; for Q^T C or C Q it is 1, 2, 3.
  const bool forward = (left && !notran) || (!left && notran);
  const int one = 1;
  for (int s = 0; s < *k; ++s) {
    const int i = forward ? 1 + s : *k - s;
    int mi = *m, ni = *n, ic = 1, jc = 1;
    if (left) {
      // Reflector i is zero above position i, so only rows (left) or columns (right) from i on can
      // change.
      mi = *m - i + 1;
      ic = i;
    } else {
      ni = *n - i + 1;
      jc = i;
    }
    const double aii = A(i, i);
    A(i, i) = 1.0;
    cdlarf(zq, side, &mi, &ni, A.at(i, i), &one, &tau[i - 1], C.at(ic, jc), ldc, work);
    A(i, i) = aii;
  }
}

// Blocked form of cdorm2r with the same result. T lives in a local array, so work holds only the
// scratch of cdlarfb, whose leading dimension is nw.
void cdormqr(ZQ_context* zq, int side, int trans, const int* m, const int* n, const int* k,
             double* a, const int* lda, const double* tau, double* c, const int* ldc,
             double* work, const int* lwork, int* info) {
  const bool left = side == 1, notran = trans == 1;
  const bool lquery = *lwork == -1;
  const int nq = left ? *m : *n;
  const int nw = left ? std::max(1, *n) : std::max(1, *m);
  *info = 0;
  if (side != 1 && side != 2) *info = -1;
  else if (trans != 1 && trans != 2) *info = -2;
  else if (*m < 0) *info = -3;
  else if (*n < 0) *info = -4;
  else if (*k < 0 || *k > nq) *info = -5;
  else if (*lda < std::max(1, nq)) *info = -7;
  else if (*ldc < std::max(1, *m)) *info = -10;
  else if (*lwork < nw && !lquery) *info = -12;
  int nb = std::min(kOrmqrMaxBlock, kQrBlock);
  const int lwkopt = nw * nb;
  if (*info == 0) work[0] = lwkopt;
  if (*info != 0 || lquery) return;
  if (*m == 0 || *n == 0 || *k == 0) {
    work[0] = 1.0;
    return;
  }
  const int nbmin = kOrmqrMinBlock;
  const int ldwork = nw;
  if (nb > 1 && nb < *k) {
    if (*lwork < nw * nb) nb = *lwork / ldwork;
  }
  if (nb < nbmin || nb >= *k) {
    int sub = 0;
    cdorm2r(zq, side, trans, m, n, k, a, lda, tau, c, ldc, work, &sub);
  } else {
    double t[kOrmqrLdt * kOrmqrMaxBlock];
    const int ldt = kOrmqrLdt;
    const Mat1 A{a, *lda};
    const Mat1 C{c, *ldc};
    const bool forward = (left && !notran) || (!left && notran);
    // Going backwards starts at the last, possibly short, block: k = 100 gives 97, then 65, 33 and
    // 1, with only 4 reflectors in the first of these.
    const int i1 = forward ? 1 : ((*k - 1) / nb) * nb + 1;
    const int i3 = forward ? nb : -nb;
    for (int i = i1; forward ? i <= *k : i >= 1; i += i3) {
      const int ib = std::min(nb, *k - i + 1);
      const int rows = nq - i + 1;
      cdlarft(zq, 1, 1, &rows, &ib, A.at(i, i), lda, &tau[i - 1], t, &ldt);
      int mi = *m, ni = *n, ic = 1, jc = 1;
      if (left) {
        mi = *m - i + 1;
        ic = i;
      } else {
        ni = *n - i + 1;
        jc = i;
      }
      cdlarfb(zq, side, trans, 1, 1, &mi, &ni, &ib, A.at(i, i), lda, t, &ldt, C.at(ic, jc), ldc,
              work, &ldwork);
    }
  }
  work[0] = lwkopt;
}

// Overwrites the reflectors with the first n columns of Q, where k <= n <= m. It runs from the
// last reflector to the first, so each one is applied to columns already formed and is then
// replaced by its own column.
void cdorg2r(ZQ_context* zq, const int* m, const int* n, const int* k, double* a, const int* lda,
             const double* tau, double* work, int* info) {
  const int M = *m, N = *n, K = *k;
  *info = 0;
  if (M < 0) *info = -1;
  else if (N < 0 || N > M) *info = -2;
  else if (K < 0 || K > N) *info = -3;
  else if (*lda < std::max(1, M)) *info = -5;
  if (*info != 0 || N <= 0) return;
  const Mat1 A{a, *lda};
  // Columns k+1:n start as columns of the unit matrix.
  for (int j = K + 1; j <= N; ++j) {
    for (int l = 1; l <= M; ++l) A(l, j) = 0.0;
    A(j, j) = 1.0;
  }
  const int one = 1;
  for (int i = K; i >= 1; --i) {
    if (i < N) {
      A(i, i) = 1.0;
      const int rows = M - i + 1, cols = N - i;
      cdlarf(zq, 1, &rows, &cols, A.at(i, i), &one, &tau[i - 1], A.at(i, i + 1), lda, work);
    }
    // Column i becomes H(i) applied to unit vector i, which is that unit vector less tau v. With
    // tau 0.4 and v = (1, -2) this gives (0.6, 0.8).
    if (i < M) cdscal(zq, M - i, -tau[i - 1], A.at(i + 1, i), 1);
    A(i, i) = 1.0 - tau[i - 1];
    for (int l = 1; l < i; ++l) A(l, i) = 0.0;
  }
}

// Blocked form of cdorg2r. The trailing columns are formed first and the panels then taken from
// right to left, because the reflectors of a panel are lost once its columns of Q are written.
void cdorgqr(ZQ_context* zq, const int* m, const int* n, const int* k, double* a, const int* lda,
             const double* tau, double* work, const int* lwork, int* info) {
  const int M = *m, N = *n, K = *k;
  int nb = kQrBlock;
  const bool lquery = *lwork == -1;
  *info = 0;
  work[0] = double(int64_t(std::max(1, N)) * nb);
  if (M < 0) *info = -1;
  else if (N < 0 || N > M) *info = -2;
  else if (K < 0 || K > N) *info = -3;
  else if (*lda < std::max(1, M)) *info = -5;
  else if (*lwork < std::max(1, N) && !lquery) *info = -8;
  if (*info != 0 || lquery) return;
  if (N <= 0) {
    work[0] = 1.0;
    return;
  }
  const Mat1 A{a, *lda};
  int nbmin = kQrMinBlock, nx = 0, iws = N, ldwork = N;
  if (nb > 1 && nb < K) {
    nx = kQrCrossover;
    if (nx < K) {
      iws = ldwork * nb;
      if (*lwork < iws) nb = *lwork / ldwork;
    }
  }
  int kk = 0, ki = 0;
  if (nb >= nbmin && nb < K && nx < K) {
    // For K = 200, ki is (71 / 32) * 32 = 64 and kk is 96: columns from 97 on are formed
    // unblocked, then the panels at 65, 33 and 1 follow.
    ki = ((K - nx - 1) / nb) * nb;
    kk = std::min(K, ki + nb);
    for (int j = kk + 1; j <= N; ++j)
      for (int i = 1; i <= kk; ++i) A(i, j) = 0.0;
  }
  int sub = 0;
  if (kk < N) {
    const int rows = M - kk, cols = N - kk, refl = K - kk;
    cdorg2r(zq, &rows, &cols, &refl, A.at(kk + 1, kk + 1), lda, &tau[kk], work, &sub);
  }
  if (kk > 0) {
    for (int i = ki + 1; i >= 1; i -= nb) {
      const int ib = std::min(nb, K - i + 1);
      const int rows = M - i + 1;
      if (i + ib <= N) {
        const int cols = N - i - ib + 1;
        cdlarft(zq, 1, 1, &rows, &ib, A.at(i, i), lda, &tau[i - 1], work, &ldwork);
        // Has to come before cdorg2r overwrites this panel's reflectors. As in cdgeqrf, T takes
        // the first ib rows of work and the scratch the rows after it.
        cdlarfb(zq, 1, 1, 1, 1, &rows, &cols, &ib, A.at(i, i), lda, work, &ldwork,
                A.at(i, i + ib), lda, work + ib, &ldwork);
      }
      cdorg2r(zq, &rows, &ib, &ib, A.at(i, i), lda, &tau[i - 1], work, &sub);
      for (int j = i; j <= i + ib - 1; ++j)
        for (int l = 1; l < i; ++l) A(l, j) = 0.0;
    }
  }
  work[0] = iws;
}
