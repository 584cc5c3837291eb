// Level-1 members of the BLAS layer: dispatch and built-in loops.
#include <cblas.h>

#include <climits>
#include <cmath>

#include "linalg/blas.h"
#include "linalg/blas_dispatch.h"
#include "linalg/kernel_timer.h"

namespace {

// First element used by a strided walk of n elements (reference convention).
inline int64_t startOf(int64_t n, int inc) { return inc < 0 ? (1 - n) * inc : 0; }

}  // namespace

// The switch sets the pattern for the other dispatched kernels below: the linked library or a
// filled table entry does the whole job, while a NULL table entry breaks out into the same loop
// that serves the built-in route. The early return comes before the timer, so empty calls are not
// timed.
double cdasum(ZQ_context* zq, int n, const double* x, int incx) {
  if (n <= 0 || incx <= 0) return 0.0;
  ZqKernelTimer timer(zq, kSlotBlas);
  switch (zqBlasRoute(zq)) {
    case ZqBlasRoute::Linked:
      return cblas_dasum(n, x, incx);
    case ZqBlasRoute::Table:
      if (auto f = zqBlasEntry(zq, &ZqBlasTable::dasum)) return f(n, x, incx);
      break;
    case ZqBlasRoute::Builtin:
      break;
  }
  double s = 0.0;
  for (int64_t i = 0, ix = 0; i < n; ++i, ix += incx) s += std::fabs(x[ix]);
  return s;
}

// alpha = 0 returns before x is read, so a NaN in x does not reach y on any route.
void cdaxpy(ZQ_context* zq, int n, double alpha, const double* x, int incx, double* y, int incy) {
  if (n <= 0 || alpha == 0.0) return;
  ZqKernelTimer timer(zq, kSlotBlas);
  switch (zqBlasRoute(zq)) {
    case ZqBlasRoute::Linked:
      cblas_daxpy(n, alpha, x, incx, y, incy);
      return;
    case ZqBlasRoute::Table:
      if (auto f = zqBlasEntry(zq, &ZqBlasTable::daxpy)) return f(n, alpha, x, incx, y, incy);
      break;
    case ZqBlasRoute::Builtin:
      break;
  }
  if (incx == 1 && incy == 1) {
    for (int i = 0; i < n; ++i) y[i] += alpha * x[i];
    return;
  }
  // Starting negative strides at the far end keeps logical elements paired: with n = 3, incx = -1
  // and incy = 1, x[2], x[1], x[0] are added to y[0], y[1], y[2]. The offsets are 64-bit because n
  // times a stride can exceed the int range.
  int64_t ix = startOf(n, incx), iy = startOf(n, incy);
  for (int i = 0; i < n; ++i, ix += incx, iy += incy) y[iy] += alpha * x[ix];
}

void cdcopy(ZQ_context* zq, int n, const double* x, int incx, double* y, int incy) {
  if (n <= 0) return;
  ZqKernelTimer timer(zq, kSlotBlas);
  switch (zqBlasRoute(zq)) {
    case ZqBlasRoute::Linked:
      cblas_dcopy(n, x, incx, y, incy);
      return;
    case ZqBlasRoute::Table:
      if (auto f = zqBlasEntry(zq, &ZqBlasTable::dcopy)) return f(n, x, incx, y, incy);
      break;
    case ZqBlasRoute::Builtin:
      break;
  }
  if (incx == 1 && incy == 1) {
    for (int i = 0; i < n; ++i) y[i] = x[i];
    return;
  }
  int64_t ix = startOf(n, incx), iy = startOf(n, incy);
  for (int i = 0; i < n; ++i, ix += incx, iy += incy) y[iy] = x[ix];
}

double cddot(ZQ_context* zq, int n, const double* x, int incx, const double* y, int incy) {
  if (n <= 0) return 0.0;
  ZqKernelTimer timer(zq, kSlotBlas);
  switch (zqBlasRoute(zq)) {
    case ZqBlasRoute::Linked:
      return cblas_ddot(n, x, incx, y, incy);
    case ZqBlasRoute::Table:
      if (auto f = zqBlasEntry(zq, &ZqBlasTable::ddot)) return f(n, x, incx, y, incy);
      break;
    case ZqBlasRoute::Builtin:
      break;
  }
  double s = 0.0;
  int64_t ix = startOf(n, incx), iy = startOf(n, incy);
  for (int i = 0; i < n; ++i, ix += incx, iy += incy) s += x[ix] * y[iy];
  return s;
}

// The built-in loop keeps the squared norm of the entries seen so far equal to scale^2 * ssq, with
// scale their largest magnitude. Only ratios of at most 1 are squared, so huge entries do not
// overflow. For (3, 4), the first entry gives scale = 3, ssq = 1; the second gives r = 0.75, ssq =
// 1.5625, scale = 4, and the result is 4 * 1.25 = 5.
double cdnrm2(ZQ_context* zq, int n, const double* x, int incx) {
  if (n <= 0 || incx <= 0) return 0.0;
  ZqKernelTimer timer(zq, kSlotBlas);
  switch (zqBlasRoute(zq)) {
    case ZqBlasRoute::Linked:
      return cblas_dnrm2(n, x, incx);
    case ZqBlasRoute::Table:
      if (auto f = zqBlasEntry(zq, &ZqBlasTable::dnrm2)) return f(n, x, incx);
      break;
    case ZqBlasRoute::Builtin:
      break;
  }
  // A single entry is returned as its magnitude, so a lone NaN comes back as NaN here and not as
  // the 1e100 used below.
  if (n == 1) return std::fabs(x[0]);
  double scale = 0.0, ssq = 1.0;
  for (int64_t i = 0, ix = 0; i < n; ++i, ix += incx) {
    // Zeros are skipped because a leading zero would meet scale = 0 and turn the ratio into 0 / 0.
    if (x[ix] == 0.0) continue;
    const double a = std::fabs(x[ix]);
    if (a > scale) {
      const double r = scale / a;
      ssq = 1.0 + ssq * r * r;
      scale = a;
    } else {
      const double r = a / scale;
      ssq += r * r;
    }
  }
  // A NaN, or two infinite entries, leave the sum of squares undefined.
  if (!std::isfinite(ssq)) return 1e100;
  return scale * std::sqrt(ssq);
}

namespace {

// Fallback loop of both scaling kernels, with a 64-bit count for the longer one. It multiplies
// even when alpha = 0, so a NaN entry stays NaN and is not cleared.
void scalBuiltin(int64_t n, double alpha, double* x, int incx) {
  if (incx == 1) {
    for (int64_t i = 0; i < n; ++i) x[i] *= alpha;
    return;
  }
  for (int64_t i = 0, ix = 0; i < n; ++i, ix += incx) x[ix] *= alpha;
}

}  // namespace

void cdscal(ZQ_context* zq, int n, double alpha, double* x, int incx) {
  if (n <= 0 || incx <= 0) return;
  ZqKernelTimer timer(zq, kSlotBlas);
  switch (zqBlasRoute(zq)) {
    case ZqBlasRoute::Linked:
      cblas_dscal(n, alpha, x, incx);
      return;
    case ZqBlasRoute::Table:
      if (auto f = zqBlasEntry(zq, &ZqBlasTable::dscal)) return f(n, alpha, x, incx);
      break;
    case ZqBlasRoute::Builtin:
      break;
  }
  scalBuiltin(n, alpha, x, incx);
}

void cdscal_nnzint(ZQ_context* zq, int64_t n, double alpha, double* x, int incx) {
  if (n <= 0 || incx <= 0) return;
  ZqKernelTimer timer(zq, kSlotBlas);
  // The back ends take 32-bit counts: a longer vector stays on the loop.
  const bool fits = n <= INT_MAX;
  switch (zqBlasRoute(zq)) {
    case ZqBlasRoute::Linked:
      if (fits) {
        cblas_dscal(static_cast<int>(n), alpha, x, incx);
        return;
      }
      break;
    case ZqBlasRoute::Table:
      // Both conditions must hold: a missing entry or a count above INT_MAX falls through to the
      // loop.
      if (auto f = zqBlasEntry(zq, &ZqBlasTable::dscal); f && fits)
        return f(static_cast<int>(n), alpha, x, incx);
      break;
    case ZqBlasRoute::Builtin:
      break;
  }
  scalBuiltin(n, alpha, x, incx);
}

void cdswap(ZQ_context* zq, int n, double* x, int incx, double* y, int incy) {
  if (n <= 0) return;
  ZqKernelTimer timer(zq, kSlotBlas);
  switch (zqBlasRoute(zq)) {
    case ZqBlasRoute::Linked:
      cblas_dswap(n, x, incx, y, incy);
      return;
    case ZqBlasRoute::Table:
      if (auto f = zqBlasEntry(zq, &ZqBlasTable::dswap)) return f(n, x, incx, y, incy);
      break;
    case ZqBlasRoute::Builtin:
      break;
  }
  int64_t ix = startOf(n, incx), iy = startOf(n, incy);
  for (int i = 0; i < n; ++i, ix += incx, iy += incy) {
    const double t = x[ix];
    x[ix] = y[iy];
    y[iy] = t;
  }
}

int cidamax(ZQ_context* zq, int n, const double* x, int incx) {
  if (n <= 1 || incx <= 0) return 0;
  ZqKernelTimer timer(zq, kSlotBlas);
  int best = 0;
  double dmax = std::fabs(x[0]);
  for (int64_t i = 1, ix = incx; i < n; ++i, ix += incx) {
    const double a = std::fabs(x[ix]);
    // Only a strictly larger magnitude moves the position, so ties keep the lower index. A NaN in
    // x[0] is never displaced, because comparisons with it are false.
    if (a > dmax) {
      best = static_cast<int>(i);
      dmax = a;
    }
  }
  return best;
}
