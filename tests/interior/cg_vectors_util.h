// Dense vectors of the conjugate-gradient step tests.
#pragma once

#include <cmath>
#include <vector>

namespace cg_test {

using Vec = std::vector<double>;

inline double norm(const Vec& x) {
  double s = 0.0;
  for (double v : x) s += v * v;
  return std::sqrt(s);
}

}  // namespace cg_test
