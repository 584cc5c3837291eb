// Vector primitives on raw arrays in the style of the level-1 BLAS, for the
// integer widths of the library, and growable vectors (array, count,
// capacity) of ints, doubles, 64-bit integers and 8-byte values.
// Strides follow the BLAS convention (a negative stride walks the array from
// its far end); a count below 1 does nothing. With the option `debug` at 1
// the copy, fill and scale primitives are timed in the BLAS profile slot.
#pragma once

#include <cstdint>

#include "runtime/zvalue.h"

struct ZQ_context;

void cicopy(ZQ_context* zq, int n, const int* x, int incx, int* y, int incy);
void cicopy64(ZQ_context* zq, int64_t n, const int64_t* x, int incx, int64_t* y, int incy);
void cicopy_nnzn(ZQ_context* zq, int64_t n, const int* x, int incx, int* y, int incy);
void cicopy_nnzint(ZQ_context* zq, int64_t n, const int64_t* x, int incx, int64_t* y, int incy);
void cicopy_hslint(ZQ_context* zq, int64_t n, const int64_t* x, int incx, int64_t* y, int incy);
// Double copies of 64-bit length; handed to the BLAS back end in force when
// the count fits a 32-bit integer.
void cdcopy_nnzint(ZQ_context* zq, int64_t n, const double* x, int incx, double* y, int incy);
void cdcopy_hslint(ZQ_context* zq, int64_t n, const double* x, int incx, double* y, int incy);

void cdset(ZQ_context* zq, int n, double* y, int incy, double value);
void cdset_nnzint(ZQ_context* zq, int64_t n, double* y, int incy, double value);
void ciset(ZQ_context* zq, int n, int value, int* y, int incy);
void ciset_nnzint(ZQ_context* zq, int64_t n, int64_t value, int64_t* y, int incy);
void ccharset(ZQ_context* zq, int n, char value, char* y, int incy);
void ckvalset(ZQ_context* zq, int64_t n, ZValue value, ZValue* y, int incy);

// y := alpha x with one stride for both; nothing when n <= 0 or inc <= 0.
void cdscal2(ZQ_context* zq, int n, const double* x, int inc, double* y, double alpha);
// y := diag(d) x (unit strides), through the band product of the BLAS layer.
void cdscalvec(ZQ_context* zq, int n, const double* d, const double* x, double* y);
// Largest magnitude of the n entries (0 when n <= 0).
double cdnrminf(ZQ_context* zq, int n, const double* x, int inc);

// 1 when the n indices never decrease (n below 2 gives 1), else 0.
int indicesAreOrdered(int n, const int* idx);
int indicesAreOrdered64(int64_t n, const int64_t* idx);

// ---- growable vectors ------------------------------------------------------
// Construct allocates a record with n elements set to fill (count = capacity
// = n); Destruct frees array and record; Realloc sets the capacity (never
// below the count); PushBack doubles the capacity when full (0 becomes 1).
// Allocation failures unwind to the recovery point with -503.
struct IntVector {
  int* items;
  int64_t count;
  int64_t capacity;
};
struct DblVector {
  double* items;
  int64_t count;
  int64_t capacity;
};
struct NNZIntVector {
  int64_t* items;
  int64_t count;
  int64_t capacity;
};
struct ZValueVector {
  ZValue* items;
  int64_t count;
  int64_t capacity;
};

IntVector* IntVectorConstruct(ZQ_context* zq, int64_t n, int fill);
void IntVectorDestruct(IntVector* v);
void IntVectorRealloc(ZQ_context* zq, IntVector* v, int64_t capacity);
void IntVectorPushBack(ZQ_context* zq, IntVector* v, int value);

DblVector* DblVectorConstruct(ZQ_context* zq, int64_t n, double fill);
void DblVectorDestruct(DblVector* v);
void DblVectorRealloc(ZQ_context* zq, DblVector* v, int64_t capacity);
void DblVectorPushBack(ZQ_context* zq, DblVector* v, double value);

NNZIntVector* NNZIntVectorConstruct(ZQ_context* zq, int64_t n, int64_t fill);
void NNZIntVectorDestruct(NNZIntVector* v);
void NNZIntVectorRealloc(ZQ_context* zq, NNZIntVector* v, int64_t capacity);
void NNZIntVectorPushBack(ZQ_context* zq, NNZIntVector* v, int64_t value);

ZValueVector* ZValueVectorConstruct(ZQ_context* zq, int64_t n, ZValue fill);
void ZValueVectorDestruct(ZValueVector* v);
void ZValueVectorRealloc(ZQ_context* zq, ZValueVector* v, int64_t capacity);
void ZValueVectorPushBack(ZQ_context* zq, ZValueVector* v, ZValue value);
