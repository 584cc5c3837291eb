// Row operations of the front elimination, with a variant for 256-bit
// vectors. The loops are written once; the variants differ only in the
// instructions the compiler may use for them.
#include "linalg/ma57_rows.h"

#include <immintrin.h>

#include <algorithm>
#include <cmath>

namespace {

// Shared body of both variants of ma57RowAxpy: called from axpyWide and inlined there, the loop is
// compiled for that function's wider instruction set, while the direct call uses the build's
// default one. The loops down to copyCount work the same way.
inline void axpy(double* y, const double* x, double l, int64_t n) {
  for (int64_t t = 0; t < n; ++t) y[t] -= l * x[t];
}
inline void axpy2(double* y, const double* x1, const double* x2, double l1, double l2,
                  int64_t n) {
  // The two products are summed before the single subtraction, so the rounding can differ from two
  // successive axpy calls; merging or splitting updates may change the last bits of a result.
  for (int64_t t = 0; t < n; ++t) y[t] -= l1 * x1[t] + l2 * x2[t];
}
inline void scale(double* y, const double* x, double d, int64_t n) {
  for (int64_t t = 0; t < n; ++t) y[t] = -(x[t] * d);
}
inline void scale2(double* y1, double* y2, const double* x1, const double* x2, double e11,
                   double e12, double e22, int64_t n) {
  for (int64_t t = 0; t < n; ++t) {
    // Both inputs are read before either output is written, which is what lets y1 and y2 be x1 and
    // x2.
    const double a = x1[t], b = x2[t];
    y1[t] = -(a * e11 + b * e12);
    y2[t] = -(a * e12 + b * e22);
  }
}
inline void scaleInPlace(double* x, double d, int64_t n) {
  for (int64_t t = 0; t < n; ++t) x[t] = -(x[t] * d);
}
inline int64_t copyCount(double* y, const double* x, int64_t n) {
  int64_t z = 0;
  for (int64_t t = 0; t < n; ++t) {
    const double v = x[t];
    // The comparison adds 0 or 1 without a branch; it is true for -0.0 as well and false for a
    // NaN.
    z += v == 0.0;
    y[t] = v;
  }
  return z;
}
// Four running maxima keep the loop from waiting on each comparison.
inline double maxAbsScalar(const double* x, int64_t n) {
  double m0 = 0.0, m1 = 0.0, m2 = 0.0, m3 = 0.0;
  int64_t i = 0;
  for (; i + 4 <= n; i += 4) {
    m0 = std::max(m0, std::fabs(x[i]));
    m1 = std::max(m1, std::fabs(x[i + 1]));
    m2 = std::max(m2, std::fabs(x[i + 2]));
    m3 = std::max(m3, std::fabs(x[i + 3]));
  }
  // Up to three entries remain and go into m0; for n = 10, two rounds cover x[0..7] and this loop
  // x[8] and x[9].
  for (; i < n; ++i) m0 = std::max(m0, std::fabs(x[i]));
  return std::max(std::max(m0, m1), std::max(m2, m3));
}

// Enables AVX2 just for the functions so marked, so they may be called only after wide() has
// returned true. This target does not itself turn on fused multiply-add, and the agreement between
// the variants depends on that.
#define ZQ_WIDE __attribute__((target("avx2")))

ZQ_WIDE void axpyWide(double* y, const double* x, double l, int64_t n) { axpy(y, x, l, n); }
ZQ_WIDE void axpy2Wide(double* y, const double* x1, const double* x2, double l1, double l2,
                       int64_t n) {
  axpy2(y, x1, x2, l1, l2, n);
}
ZQ_WIDE void scaleWide(double* y, const double* x, double d, int64_t n) { scale(y, x, d, n); }
ZQ_WIDE void scale2Wide(double* y1, double* y2, const double* x1, const double* x2, double e11,
                        double e12, double e22, int64_t n) {
  scale2(y1, y2, x1, x2, e11, e12, e22, n);
}
ZQ_WIDE void scaleInPlaceWide(double* x, double d, int64_t n) { scaleInPlace(x, d, n); }
ZQ_WIDE int64_t copyCountWide(double* y, const double* x, int64_t n) {
  return copyCount(y, x, n);
}
// MAXPD returns its second operand when the first is a NaN, as std::max(m, v)
// keeps m.
ZQ_WIDE double maxAbsWide(const double* x, int64_t n) {
  // -0.0 has just the sign bit set, so andnot with it clears the sign and yields the modulus.
  const __m256d sign = _mm256_set1_pd(-0.0);
  __m256d m0 = _mm256_setzero_pd(), m1 = _mm256_setzero_pd();
  int64_t i = 0;
  for (; i + 8 <= n; i += 8) {
    m0 = _mm256_max_pd(_mm256_andnot_pd(sign, _mm256_loadu_pd(x + i)), m0);
    m1 = _mm256_max_pd(_mm256_andnot_pd(sign, _mm256_loadu_pd(x + i + 4)), m1);
  }
  // _mm256_store_pd needs a 32-byte aligned target; the loads above have no such need.
  alignas(32) double lanes[4];
  _mm256_store_pd(lanes, _mm256_max_pd(m0, m1));
  double m = std::max(std::max(lanes[0], lanes[1]), std::max(lanes[2], lanes[3]));
  for (; i < n; ++i) m = std::max(m, std::fabs(x[i]));
  return m;
}

#undef ZQ_WIDE

bool wide() {
  // The processor is queried once, when the static is first initialised; later calls read the
  // stored answer, so a whole run uses one variant.
  static const bool w = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
  }();
  return w;
}

}  // namespace

void ma57RowAxpy(double* y, const double* x, double l, int64_t n) {
  wide() ? axpyWide(y, x, l, n) : axpy(y, x, l, n);
}
void ma57RowAxpy2(double* y, const double* x1, const double* x2, double l1, double l2,
                  int64_t n) {
  wide() ? axpy2Wide(y, x1, x2, l1, l2, n) : axpy2(y, x1, x2, l1, l2, n);
}
void ma57RowScale(double* y, const double* x, double d, int64_t n) {
  wide() ? scaleWide(y, x, d, n) : scale(y, x, d, n);
}
void ma57RowScale2(double* y1, double* y2, const double* x1, const double* x2, double e11,
                   double e12, double e22, int64_t n) {
  wide() ? scale2Wide(y1, y2, x1, x2, e11, e12, e22, n)
        : scale2(y1, y2, x1, x2, e11, e12, e22, n);
}
void ma57RowScaleInPlace(double* x, double d, int64_t n) {
  wide() ? scaleInPlaceWide(x, d, n) : scaleInPlace(x, d, n);
}
double ma57MaxAbs(const double* x, int64_t n) {
  return wide() ? maxAbsWide(x, n) : maxAbsScalar(x, n);
}
int64_t ma57CopyCountZeros(double* y, const double* x, int64_t n) {
  return wide() ? copyCountWide(y, x, n) : copyCount(y, x, n);
}
