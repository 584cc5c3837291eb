// Hash keys of sparse rows.
#include "runtime/hash.h"

#include <cmath>
#include <cstdio>

int32_t ZQrealHashCode(double x) {
  // NaN and infinities are handled first because frexp gives no defined exponent for them.
  if (std::isnan(x)) return INT32_MAX;
  if (std::isinf(x)) return x > 0 ? INT32_MAX - 1 : INT32_MIN;
  int e = 0;
  const double m = std::frexp(x, &e);
  // 1.0 splits into 0.5 and exponent 1, so mant is 16384 and the code 0x40000001.
  const int32_t mant = int32_t(m * 32768.0);  // |m| < 1: fits in 16 bits with sign
  const uint32_t code = (uint32_t(mant) << 16) | (uint32_t(e) & 0xffffu);
  return int32_t(code);
}

int64_t computeConstrHashKeyVal(int n, const int* indices, const double* values) {
  if (n <= 0) return n;
  double vmax = values[0];
  for (int k = 1; k < n; ++k) {
    if (values[k] > vmax) vmax = values[k];
  }
  if (vmax == 0.0) {
    std::puts("ERROR : Max value in cut data is 0.");
    return -1;
  }
  uint64_t key = uint64_t(int64_t(n));
  for (int k = 0; k < n; ++k) {
    // Going through uint32_t stops a negative code from being sign-extended to 64 bits.
    const uint64_t h = uint32_t(ZQrealHashCode(values[k] / vmax));
    const uint64_t u = h + 0xd37e9a1ce2148403ull;
    const uint64_t v = uint64_t(int64_t(indices[k])) + 0xe5fcc163aef32782ull;
    // Terms are summed modulo 2^64, so entry order does not affect the key. Different rows can
    // share a key; equality still needs a comparison.
    key += (u * v) >> 32;
  }
  return int64_t(key);
}
