// Vector primitives and growable vectors.
#include "linalg/vector.h"

#include <cblas.h>

#include <climits>
#include <cmath>
#include <cstring>

#include "core/context.h"
#include "linalg/blas.h"
#include "linalg/blas_dispatch.h"
#include "linalg/kernel_timer.h"
#include "runtime/alloc.h"

namespace {

// A negative stride starts at the far end so that the walk finishes at index 0: n = 4 and inc = -2
// start at (1 - 4) * -2 = 6 and visit 6, 4, 2, 0. The 64-bit n keeps the product out of 32-bit
// arithmetic.
inline int64_t startOf(int64_t n, int inc) { return inc < 0 ? (1 - n) * inc : 0; }

// Strided copy with the BLAS start convention; unit strides move one block.
template <class T>
void copyStrided(int64_t n, const T* x, int incx, T* y, int incy) {
  // memmove allows x and y to overlap, which the strided loop does not handle. n must not be
  // negative here, because size_t(n) would become a huge length; the callers return first when n <
  // 1.
  if (incx == 1 && incy == 1) {
    std::memmove(y, x, size_t(n) * sizeof(T));
    return;
  }
  int64_t ix = startOf(n, incx), iy = startOf(n, incy);
  for (int64_t i = 0; i < n; ++i, ix += incx, iy += incy) y[iy] = x[ix];
}

template <class T>
void copyTimed(ZQ_context* zq, int64_t n, const T* x, int incx, T* y, int incy) {
  if (n < 1) return;
  ZqKernelTimer timer(zq, kSlotBlas, true);
  copyStrided(n, x, incx, y, incy);
}

// Fill: unit stride with the zero pattern clears the block at once.
template <class T>
void fillTimed(ZQ_context* zq, int64_t n, T value, T* y, int incy, bool zero) {
  // The caller decides `zero`, and it may be true only when every byte of value is zero, since
  // memset writes bytes and not elements. With any other stride the gaps must stay untouched, so
  // the loop does the work.
  if (n < 1) return;
  ZqKernelTimer timer(zq, kSlotBlas, true);
  if (zero && incy == 1) {
    std::memset(static_cast<void*>(y), 0, size_t(n) * sizeof(T));
    return;
  }
  int64_t iy = startOf(n, incy);
  for (int64_t i = 0; i < n; ++i, iy += incy) y[iy] = value;
}

void copyDouble64(ZQ_context* zq, int64_t n, const double* x, int incx, double* y, int incy) {
  if (n < 1) return;
  ZqKernelTimer timer(zq, kSlotBlas, true);
  // The BLAS entry points take an int count, so this test makes the casts below lossless. Longer
  // vectors, the builtin route and a table without a dcopy entry all end in the plain loop after
  // the switch.
  if (n < INT_MAX) {
    switch (zqBlasRoute(zq)) {
      case ZqBlasRoute::Linked:
        cblas_dcopy(static_cast<int>(n), x, incx, y, incy);
        return;
      case ZqBlasRoute::Table:
        if (auto f = zqBlasEntry(zq, &ZqBlasTable::dcopy))
          return f(static_cast<int>(n), x, incx, y, incy);
        break;
      case ZqBlasRoute::Builtin:
        break;
    }
  }
  copyStrided(n, x, incx, y, incy);
}

// The record is allocated before its array. If the array allocation throws, the record is released
// and the exception passed on, so the caller never receives a half-built vector. With n <= 0 no
// array is allocated and count and capacity are 0.
template <class V, class T>
V* vectorConstruct(ZQ_context* zq, int64_t n, T fill) {
  void* rec = nullptr;
  zql_malloc(zq, &rec, sizeof(V));
  V* v = static_cast<V*>(rec);
  if (n > 0) {
    void* items = nullptr;
    try {
      zql_malloc(zq, &items, n * int64_t(sizeof(T)));
    } catch (...) {
      zql_free(&rec);
      throw;
    }
    v->items = static_cast<T*>(items);
    for (int64_t i = 0; i < n; ++i) v->items[i] = fill;
  }
  v->count = v->capacity = n > 0 ? n : 0;
  return v;
}

template <class V>
void vectorDestruct(V* v) {
  // Null is accepted. The array goes before the record, because its address is read from the
  // record. Only local copies of the pointers are handed to zql_free, so the caller's own pointer
  // still holds the old address and must not be used again.
  if (!v) return;
  void* items = v->items;
  zql_free(&items);
  void* rec = v;
  zql_free(&rec);
}

// The current array pointer goes in through `items` and the new one comes back the same way. The
// fields of v change only after the allocation, so a throw leaves them as they were.
// vectorPushBack relies on the existing elements being carried over.
template <class V>
void vectorRealloc(ZQ_context* zq, V* v, int64_t capacity) {
  // Raising the request to count keeps stored elements from being cut off. A request of 0 on an
  // empty vector returns without touching the array it may have.
  if (capacity < v->count) capacity = v->count;
  if (capacity <= 0) return;
  void* items = v->items;
  zql_malloc(zq, &items, capacity * int64_t(sizeof(*v->items)));
  v->items = static_cast<decltype(v->items)>(items);
  v->capacity = capacity;
}

template <class V, class T>
void vectorPushBack(ZQ_context* zq, V* v, T value) {
  // Doubling keeps the number of reallocations logarithmic: five pushes onto an empty vector give
  // capacities 1, 2, 4, 4, 8.
  if (v->count >= v->capacity) vectorRealloc(zq, v, v->capacity <= 0 ? 1 : 2 * v->capacity);
  v->items[v->count++] = value;
}

}  // namespace

void cicopy(ZQ_context* zq, int n, const int* x, int incx, int* y, int incy) {
  copyTimed(zq, n, x, incx, y, incy);
}
void cicopy64(ZQ_context* zq, int64_t n, const int64_t* x, int incx, int64_t* y, int incy) {
  copyTimed(zq, n, x, incx, y, incy);
}
void cicopy_nnzn(ZQ_context* zq, int64_t n, const int* x, int incx, int* y, int incy) {
  copyTimed(zq, n, x, incx, y, incy);
}
void cicopy_nnzint(ZQ_context* zq, int64_t n, const int64_t* x, int incx, int64_t* y, int incy) {
  copyTimed(zq, n, x, incx, y, incy);
}
void cicopy_hslint(ZQ_context* zq, int64_t n, const int64_t* x, int incx, int64_t* y, int incy) {
  copyTimed(zq, n, x, incx, y, incy);
}
void cdcopy_nnzint(ZQ_context* zq, int64_t n, const double* x, int incx, double* y, int incy) {
  copyDouble64(zq, n, x, incx, y, incy);
}
void cdcopy_hslint(ZQ_context* zq, int64_t n, const double* x, int incx, double* y, int incy) {
  copyDouble64(zq, n, x, incx, y, incy);
}

void cdset(ZQ_context* zq, int n, double* y, int incy, double value) {
  // -0.0 compares equal to 0.0 but has its sign bit set, so clearing bytes would lose the sign. It
  // therefore takes the element loop.
  fillTimed(zq, n, value, y, incy, value == 0.0 && !std::signbit(value));
}
void cdset_nnzint(ZQ_context* zq, int64_t n, double* y, int incy, double value) {
  fillTimed(zq, n, value, y, incy, value == 0.0 && !std::signbit(value));
}
void ciset(ZQ_context* zq, int n, int value, int* y, int incy) {
  fillTimed(zq, n, value, y, incy, value == 0);
}
void ciset_nnzint(ZQ_context* zq, int64_t n, int64_t value, int64_t* y, int incy) {
  fillTimed(zq, n, value, y, incy, value == 0);
}
void ccharset(ZQ_context* zq, int n, char value, char* y, int incy) {
  fillTimed(zq, n, value, y, incy, value == 0);
}
void ckvalset(ZQ_context* zq, int64_t n, ZValue value, ZValue* y, int incy) {
  fillTimed(zq, n, value, y, incy, value.i == 0);
}

void cdscal2(ZQ_context* zq, int n, const double* x, int inc, double* y, double alpha) {
  // Strides are positive past this check, so the walk starts at index 0. The 64-bit ix keeps large
  // n * inc from overflowing, and x and y may be the same array.
  if (n <= 0 || inc <= 0) return;
  ZqKernelTimer timer(zq, kSlotBlas, true);
  for (int64_t i = 0, ix = 0; i < n; ++i, ix += inc) y[ix] = alpha * x[ix];
}

void cdscalvec(ZQ_context* zq, int n, const double* d, const double* x, double* y) {
  // With k = 0 off-diagonals and lda = 1 the band storage is just the diagonal, so d serves as the
  // matrix. The zero beta makes the product overwrite y: d = (2, 3) and x = (5, 7) give (10, 21).
  const int uplo = 1, k = 0, lda = 1, inc = 1;
  const double one = 1.0, zero = 0.0;
  cdsbmv(zq, &uplo, &n, &k, &one, d, &lda, x, &inc, &zero, y, &inc);
}

double cdnrminf(ZQ_context* zq, int n, const double* x, int inc) {
  if (n <= 0) return 0.0;
  // The result of cidamax counts elements, not array slots, so it is scaled by the stride: k = 3
  // with inc = 2 reads x[6].
  const int k = cidamax(zq, n, x, inc);
  return std::fabs(x[int64_t(k) * (inc > 0 ? inc : 1)]);
}

int indicesAreOrdered(int n, const int* idx) {
  // Equal neighbours pass: 1, 1, 2 is ordered, while 1, 3, 2 fails at i = 2.
  for (int i = 1; i < n; ++i)
    if (idx[i] < idx[i - 1]) return 0;
  return 1;
}

int indicesAreOrdered64(int64_t n, const int64_t* idx) {
  for (int64_t i = 1; i < n; ++i)
    if (idx[i] < idx[i - 1]) return 0;
  return 1;
}

// The functions for each element type only forward to the templates, so growth and ownership rules
// are the same for all four. The record type is named explicitly because it cannot be deduced from
// the arguments.
IntVector* IntVectorConstruct(ZQ_context* zq, int64_t n, int fill) {
  return vectorConstruct<IntVector>(zq, n, fill);
}
void IntVectorDestruct(IntVector* v) { vectorDestruct(v); }
void IntVectorRealloc(ZQ_context* zq, IntVector* v, int64_t c) { vectorRealloc(zq, v, c); }
void IntVectorPushBack(ZQ_context* zq, IntVector* v, int value) { vectorPushBack(zq, v, value); }

DblVector* DblVectorConstruct(ZQ_context* zq, int64_t n, double fill) {
  return vectorConstruct<DblVector>(zq, n, fill);
}
void DblVectorDestruct(DblVector* v) { vectorDestruct(v); }
void DblVectorRealloc(ZQ_context* zq, DblVector* v, int64_t c) { vectorRealloc(zq, v, c); }
void DblVectorPushBack(ZQ_context* zq, DblVector* v, double value) { vectorPushBack(zq, v, value); }

NNZIntVector* NNZIntVectorConstruct(ZQ_context* zq, int64_t n, int64_t fill) {
  return vectorConstruct<NNZIntVector>(zq, n, fill);
}
void NNZIntVectorDestruct(NNZIntVector* v) { vectorDestruct(v); }
void NNZIntVectorRealloc(ZQ_context* zq, NNZIntVector* v, int64_t c) { vectorRealloc(zq, v, c); }
void NNZIntVectorPushBack(ZQ_context* zq, NNZIntVector* v, int64_t value) {
  vectorPushBack(zq, v, value);
}

ZValueVector* ZValueVectorConstruct(ZQ_context* zq, int64_t n, ZValue fill) {
  return vectorConstruct<ZValueVector>(zq, n, fill);
}
void ZValueVectorDestruct(ZValueVector* v) { vectorDestruct(v); }
void ZValueVectorRealloc(ZQ_context* zq, ZValueVector* v, int64_t c) { vectorRealloc(zq, v, c); }
void ZValueVectorPushBack(ZQ_context* zq, ZValueVector* v, ZValue value) {
  vectorPushBack(zq, v, value);
}
