// Row operations of the dense elimination inside a front of the sparse
// LDL^T factorisation. Each has a variant for processors with 256-bit
// vectors, chosen at run time; both compute every entry by the same
// operations in the same order (no fused multiply-add), so their results
// are identical.
#pragma once

#include <cstdint>

// y[t] -= l x[t], t < n.
void ma57RowAxpy(double* y, const double* x, double l, int64_t n);
// y[t] -= l1 x1[t] + l2 x2[t], t < n.
void ma57RowAxpy2(double* y, const double* x1, const double* x2, double l1, double l2,
                  int64_t n);
// y[t] = -(x[t] d), t < n.
void ma57RowScale(double* y, const double* x, double d, int64_t n);
// (y1[t], y2[t]) = -(x1[t] e11 + x2[t] e12, x1[t] e12 + x2[t] e22), t < n;
// y1, y2 may be x1, x2.
void ma57RowScale2(double* y1, double* y2, const double* x1, const double* x2, double e11,
                   double e12, double e22, int64_t n);
// x[t] = -(x[t] d), t < n: the in-place form of ma57RowScale, whose loop
// the compiler would otherwise guard against the overlap.
void ma57RowScaleInPlace(double* x, double d, int64_t n);
// Largest modulus among x[0 .. n-1], 0 when n <= 0; a NaN is passed over as
// a running std::max passes over it.
double ma57MaxAbs(const double* x, int64_t n);
// Copies x[0 .. n-1] to y and returns how many of them are zero.
int64_t ma57CopyCountZeros(double* y, const double* x, int64_t n);
