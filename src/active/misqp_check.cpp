// Bound and integrality check of a mixed-integer SQP point.
#include "active/misqp_check.h"

#include <cmath>

// Clamps each value before testing integrality, so rounding starts from a point within bounds. In
// [0, 2.8], 2.7 is nearer to 3 but becomes 2, as 3 lies outside. The result is -1 even when the
// repair succeeded.
int misqpCheckVars(ZQ_context*, int move, int n, const int* types, const double* lo, const double* up, double* x) {
  int result = 0;
  for (int i = 0; i < n; ++i) {
    double v = x[i];
    if (v < lo[i]) {
      result = -1;
      if (move) v = lo[i];
    }
    if (v > up[i]) {
      result = -1;
      if (move) v = up[i];
    }
    const bool integral = types && (types[i] == 1 || types[i] == 2);
    if (integral) {
      const double fl = std::floor(v), ce = std::ceil(v);
      if (v != fl && v != ce) {
        result = -1;
        if (move) {
          if (v - fl <= ce - v) {
            v = fl >= lo[i] ? fl : ce;
          } else {
            v = ce <= up[i] ? ce : fl;
          }
        }
      }
    }
    if (move) x[i] = v;
  }
  return result;
}
