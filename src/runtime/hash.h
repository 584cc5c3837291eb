// Hash keys of sparse rows, used to find duplicate constraints and cuts.
#pragma once

#include <cstdint>

// Code of a double from its mantissa-exponent split x = m 2^e (|m| in
// [0.5, 1)): the truncated m 2^15 in the high 16 bits, the low 16 bits of e
// in the low 16 bits. Zero gives 0; infinities and NaN give fixed codes.
int32_t ZQrealHashCode(double x);

// Key of a row with n entries (indices[k], values[k]). n <= 0 gives n. The
// values are divided by the largest of them (not of their magnitudes), so
// rows that are positive multiples of each other, with the same indices in
// the same order, get the same key. When that largest value is 0 the error
// line goes to standard output and the key is -1.
int64_t computeConstrHashKeyVal(int n, const int* indices, const double* values);
