// Incomplete Cholesky factorisation with limited memory.
#include "linalg/icfs.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace {

constexpr double kAlphaMin = 1.0e-3;  // default lower bound of the shift
constexpr int kMaxReductions = 3;     // times the lower bound may be reduced
constexpr double kReduction = 512.0;  // factor of each reduction

// Magnitude used for selection: NaN ranks above every number, so the
// selection is a total order and always terminates.
inline double rankOf(double v) {
  // NaN and infinity share one rank, so a column holding NaN keeps it among its largest entries.
  return std::isnan(v) ? std::numeric_limits<double>::infinity() : std::fabs(v);
}

// L = I: no off-diagonal entries, unit diagonal.
void unitFactor(int n, double* ldiag, int64_t* lcolPtr) {
  for (int j = 0; j < n; ++j) ldiag[j] = 1.0;
  // Equal one-based pointers make every column empty; lcolPtr must have n + 1 places.
  for (int j = 0; j <= n; ++j) lcolPtr[j] = 1;
}

}  // namespace

// Permutes keys, not x, until position k holds the k-th smallest magnitude, with none larger
// before it and none smaller after it. A k outside 1..n leaves the keys as they are.
void dsel2_(const int* n, const double* x, int* keys, const int* k) {
  const int N = *n, K = *k;
  if (N <= 1 || K <= 0 || K > N) return;
  auto key = [&](int pos) { return rankOf(x[keys[pos - 1] - 1]); };
  auto swapKeys = [&](int a, int b) { std::swap(keys[a - 1], keys[b - 1]); };
  int l = 1, u = N;
  while (l < u) {
    // Pivot: median of the five probes at l, quarter, middle, three
    // quarters and u of the active range.
    int probe[5] = {l, (u + 3 * l) / 4, (u + l) / 2, (3 * u + l) / 4, u};
    // Short ranges repeat positions, which does no harm: l = 1 and u = 2 probe 1, 1, 1, 1, 2.
    std::sort(probe, probe + 5, [&](int a, int b) { return key(a) < key(b); });
    const double pivot = key(probe[2]);
    // Three-way partition of [l, u]: below, equal, above the pivot.
    int lt = l, i = l, gt = u;
    // Keys before lt are below the pivot, those from lt to i - 1 equal it, and those after gt are
    // above it. After a swap with gt, i stays put because the key brought in has not been looked
    // at yet.
    while (i <= gt) {
      const double v = key(i);
      if (v < pivot) swapKeys(lt++, i++);
      else if (v > pivot) swapKeys(i, gt--);
      else ++i;
    }
    // The pivot value comes from the range itself, so the equal block is not empty and each round
    // shrinks the range. A k inside that block is done.
    if (K < lt) u = lt - 1;
    else if (K > gt) l = gt + 1;
    else return;
  }
}

// Ascending insertion sort with quadratic cost; dicf_ uses it for at most 20 keys and ihsort_
// beyond that.
void insort_(const int* n, int* keys) {
  for (int j = 1; j < *n; ++j) {
    const int v = keys[j];
    int i = j - 1;
    while (i >= 0 && keys[i] > v) {
      keys[i + 1] = keys[i];
      --i;
    }
    keys[i + 1] = v;
  }
}

void ihsort_(const int* n, int* keys) {
  const int N = *n;
  auto sift = [&](int root, int end) {
    while (2 * root + 1 < end) {
      int child = 2 * root + 1;
      if (child + 1 < end && keys[child] < keys[child + 1]) ++child;
      if (keys[root] >= keys[child]) return;
      std::swap(keys[root], keys[child]);
      root = child;
    }
  };
  // Builds a max-heap from the last parent back to the root; the loop after it moves the largest
  // key to the end and repairs the shorter heap.
  for (int s = N / 2 - 1; s >= 0; --s) sift(s, N);
  for (int end = N - 1; end > 0; --end) {
    std::swap(keys[0], keys[end]);
    sift(0, end);
  }
}

// Builds L column by column in the arrays that hold A, so a and rowInd need nnz + n * p places.
// The strict lower triangle is in a, the diagonal in diag. For finished columns, indf holds the
// position of the next unused entry and list chains columns sharing that entry's row; for later
// rows, indf marks those present in w.
void dicf_(const int* n, const int64_t* nnz, double* a, double* diag, int64_t* colPtr,
           int* rowInd, const int* p, int* info, int* indr, int* indf, int* list, double* w) {
  const int N = *n;
  const int64_t NNZ = *nnz;
  // One-based views.
  auto A = [&](int64_t k) -> double& { return a[k - 1]; };
  auto R = [&](int64_t k) -> int& { return rowInd[k - 1]; };
  auto CP = [&](int64_t j) -> int64_t& { return colPtr[j - 1]; };
  auto D = [&](int64_t j) -> double& { return diag[j - 1]; };
  auto W = [&](int64_t i) -> double& { return w[i - 1]; };
  auto INDR = [&](int64_t i) -> int& { return indr[i - 1]; };
  auto INDF = [&](int64_t i) -> int& { return indf[i - 1]; };
  auto LIST = [&](int64_t i) -> int& { return list[i - 1]; };

  for (int j = 1; j <= N; ++j) {
    INDF(j) = 0;
    LIST(j) = 0;
  }
  // Make room for L: A moves to the last nnz positions.
  const int64_t np = int64_t(N) * *p;
  for (int j = 1; j <= N + 1; ++j) CP(j) += np;
  // Runs backwards because the ranges overlap: with nnz = 10 and np = 4, entry 6 lands on place
  // 10, which must have moved to 14 first.
  for (int64_t j = NNZ; j >= 1; --j) {
    R(np + j) = R(j);
    A(np + j) = A(j);
  }
  int64_t isj = CP(1);
  CP(1) = 1;
  for (int j = 1; j <= N; ++j) {
    // Column j of A into w and the row list.
    int nlj = 0;
    const int64_t iej = CP(j + 1) - 1;
    for (int64_t ip = isj; ip <= iej; ++ip) {
      const int i = R(ip);
      W(i) = A(ip);
      INDR(++nlj) = i;
      INDF(i) = 1;
    }
    // Written as a negation so that a NaN pivot fails too. On failure the arrays are partly
    // overwritten and the caller must rebuild them.
    if (!(D(j) > 0.0)) {
      *info = -j;
      return;
    }
    D(j) = std::sqrt(D(j));
    // Updates from the earlier columns whose next row is j.
    int k = LIST(j);
    while (k != 0) {
      int64_t isk = INDF(k);
      const int64_t iek = CP(k + 1) - 1;
      const double lval = A(isk);
      // The link is saved first, since LIST(k) may be rewritten below when column k joins the
      // chain of its next row.
      const int newk = LIST(k);
      ++isk;
      // A column with one entry left is not chained again: that entry has no rows below it to
      // update, and its effect on the diagonal was already subtracted.
      if (isk < iek) {
        INDF(k) = static_cast<int>(isk);
        LIST(k) = LIST(R(isk));
        LIST(R(isk)) = k;
      }
      k = newk;
      for (int64_t ip = isk; ip <= iek; ++ip) {
        const int i = R(ip);
        if (INDF(i) != 0) {
          W(i) -= lval * A(ip);
        } else {
          // Fill-in: row i was not in column j so far, so it is marked and starts from zero.
          INDF(i) = 1;
          INDR(++nlj) = i;
          W(i) = -lval * A(ip);
        }
      }
    }
    for (int t = 1; t <= nlj; ++t) W(INDR(t)) /= D(j);
    // Keep the largest entries, their rows in ascending order.
    const int mlj = static_cast<int>(std::min<int64_t>(iej - isj + 1 + *p, nlj));
    const int kth = nlj - mlj + 1;
    if (nlj >= 1) {
      dsel2_(&nlj, w, indr, &kth);
      if (mlj <= 20) insort_(&mlj, &INDR(kth));
      else ihsort_(&mlj, &INDR(kth));
    }
    const int64_t newisj = CP(j);
    const int64_t newiej = newisj + mlj - 1;
    for (int64_t t = newisj; t <= newiej; ++t) {
      const int i = INDR(int(t - newisj) + kth);
      A(t) = W(i);
      R(t) = i;
    }
    // Only kept entries reduce the later pivots; dropped ones have no effect on them.
    for (int t = kth; t <= nlj; ++t) D(INDR(t)) -= W(INDR(t)) * W(INDR(t));
    if (newisj < newiej) {
      const int i = R(newisj);
      LIST(j) = LIST(i);
      LIST(i) = j;
      INDF(j) = static_cast<int>(newisj);
    }
    for (int t = 1; t <= nlj; ++t) INDF(INDR(t)) = 0;
    // The start of A's next column must be read before the pointer is overwritten with the end of
    // L's column j.
    isj = CP(j + 1);
    CP(j + 1) = newiej + 1;
  }
  *info = 0;
}

void dicfs_(const int* n, const int64_t* nnz, const double* a, const double* adiag,
            const int64_t* acolPtr, const int* arowInd, double* l, double* ldiag,
            int64_t* lcolPtr, int* lrowInd, const int* p, double* alpha, int* iwa, double* wa1,
            double* wa2) {
  const int N = *n;
  const int64_t NNZ = *nnz;
  // A non-finite entry can never give positive pivots: no shift search.
  bool finite = true;
  for (int i = 0; i < N && finite; ++i) finite = std::isfinite(adiag[i]);
  for (int64_t k = 0; k < NNZ && finite; ++k) finite = std::isfinite(a[k]);
  if (!finite) {
    unitFactor(N, ldiag, lcolPtr);
    *alpha = std::numeric_limits<double>::infinity();
    return;
  }
  // Column norms, then the scaling D^{-1/2}.
  for (int i = 0; i < N; ++i) wa1[i] = adiag[i] * adiag[i];
  for (int j = 0; j < N; ++j)
    for (int64_t ip = acolPtr[j]; ip < acolPtr[j + 1]; ++ip) {
      const int k = arowInd[ip - 1] - 1;
      const double sq = a[ip - 1] * a[ip - 1];
      // Each stored entry stands for two symmetric ones, so it counts in the norms of both its
      // column and its row.
      wa1[j] += sq;
      wa1[k] += sq;
    }
  for (int j = 0; j < N; ++j) wa1[j] = std::sqrt(wa1[j]);
  for (int i = 0; i < N; ++i) wa2[i] = wa1[i] > 0.0 ? 1.0 / std::sqrt(wa1[i]) : 1.0;

  double alphas = *alpha <= 0.0 ? kAlphaMin : *alpha;
  double shift = 0.0;
  for (int i = 0; i < N; ++i) {
    // A negative diagonal needs a shift of at least its scaled size: -3 in a column of norm 5 asks
    // for 0.6.
    if (adiag[i] == 0.0) shift = alphas;
    else shift = std::max(shift, -adiag[i] * (wa2[i] * wa2[i]));
  }
  if (shift > 0.0) shift = std::max(shift, alphas);

  int nb = 1;
  for (;;) {
    // dicf_ overwrites its input, so each attempt starts from fresh copies of the pattern and
    // values.
    for (int i = 0; i <= N; ++i) lcolPtr[i] = acolPtr[i];
    for (int64_t i = 0; i < NNZ; ++i) lrowInd[i] = arowInd[i];
    for (int j = 0; j < N; ++j) ldiag[j] = adiag[j] * (wa2[j] * wa2[j]) + shift;
    for (int j = 0; j < N; ++j)
      for (int64_t ip = acolPtr[j]; ip < acolPtr[j + 1]; ++ip)
        l[ip - 1] = a[ip - 1] * wa2[j] * wa2[arowInd[ip - 1] - 1];
    int info = 0;
    // wa1 can serve as work space now, as the norms live on only through wa2.
    dicf_(n, nnz, l, ldiag, lcolPtr, lrowInd, p, &info, iwa, iwa + N, iwa + 2 * N, wa1);
    if (info >= 0) {
      // Success at the lower bound itself suggests that less may do. Since nb starts at 1, the
      // default bound can go from 1e-3 to about 1.95e-6 and then 3.8e-9.
      if (shift == alphas && nb < kMaxReductions) {
        alphas /= kReduction;
        shift = alphas;
        ++nb;
        continue;
      }
      // Row scaling is undone, so that L * L^T approximates the unscaled matrix plus its shift.
      for (int i = 0; i < N; ++i) ldiag[i] /= wa2[i];
      for (int64_t k = 0; k < lcolPtr[N] - 1; ++k) l[k] /= wa2[lrowInd[k] - 1];
      *alpha = shift;
      return;
    }
    shift = std::max(2.0 * shift, alphas);
    if (!std::isfinite(shift)) {  // overflowing shift: give up with L = I
      unitFactor(N, ldiag, lcolPtr);
      *alpha = std::numeric_limits<double>::infinity();
      return;
    }
  }
}

// Solves with L for task 1 and with its transpose for task 2, overwriting r; other tasks leave r
// unchanged.
void dstrsol_(const int* n, const double* l, const double* ldiag, const int64_t* colPtr,
              const int* rowInd, double* r, const int* task) {
  const int N = *n;
  if (N <= 0) return;
  if (*task == 1) {
    for (int j = 0; j < N; ++j) {
      const double temp = r[j] / ldiag[j];
      // Once r[j] is known, its multiple of column j is removed from the later rows.
      for (int64_t k = colPtr[j]; k < colPtr[j + 1]; ++k) r[rowInd[k - 1] - 1] -= l[k - 1] * temp;
      r[j] = temp;
    }
  } else if (*task == 2) {
    r[N - 1] /= ldiag[N - 1];
    for (int j = N - 2; j >= 0; --j) {
      double temp = 0.0;
      // Column j of L is row j of the transpose, and the entries of r it meets are already solved
      // because j descends.
      for (int64_t k = colPtr[j]; k < colPtr[j + 1]; ++k) temp += l[k - 1] * r[rowInd[k - 1] - 1];
      r[j] = (r[j] - temp) / ldiag[j];
    }
  }
}
