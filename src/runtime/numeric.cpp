// Small numeric helpers.
#include "runtime/numeric.h"

#include <algorithm>
#include <climits>
#include <cmath>

namespace {

constexpr double kMachEps = 2.220446049250313e-16;  // 2^-52

// Converts an integral double to int, clamping values beyond the int range
// (the conversion itself would be undefined there).
int clampToInt(double v) {
  if (v >= double(INT_MAX)) return INT_MAX;
  if (v <= double(INT_MIN)) return INT_MIN;
  return int(v);
}

// Accepts a step candidate that is positive and inside [0.01, 0.9] times the
// trial step; anything else (NaN included) becomes half the trial step.
double safeguardStep(double candidate, double alpha) {
  if (candidate > 0.0 && candidate >= 0.01 * alpha && candidate <= 0.9 * alpha) return candidate;
  return 0.5 * alpha;
}

}  // namespace

int equalFloats(double a, double b, double tol) {
  const double t = std::max(tol, kMachEps);
  const double d = std::fabs(a - b);
  return int(d <= t * std::fabs(a)) + int(d <= t * std::fabs(b));
}

int equalFloatsLarge(double a, double b, double tol) {
  const double t = std::max(tol, kMachEps);
  const double d = std::fabs(a - b);
  return int(d <= t * std::max(1.0, std::fabs(a))) + int(d <= t * std::max(1.0, std::fabs(b)));
}

int isNumberIntegral(int* out, double tol, double x) {
  const double lo = std::floor(x);
  if (x - lo <= tol) {
    *out = clampToInt(lo);
    return 1;
  }
  const double hi = std::ceil(x);
  if (hi - x <= tol) {
    *out = clampToInt(hi);
    return 1;
  }
  return 0;
}

int roundToInteger(double x) {
  const double r = std::nearbyint(x);
  if (std::isnan(r)) return 0;
  return clampToInt(r);
}

double genRanNum(int* state) {
  constexpr int kMod = 100000000;
  constexpr int kHalf = 10000;
  // 31415821 split into its high and low four decimal digits, so that every
  // product below stays within 32 bits.
  constexpr int kB1 = 3141;
  constexpr int kB0 = 5821;
  int s = *state % kMod;  // same residue as the full state; keeps p1 < 10^4
  if (s < 0) s += kMod;
  const int p1 = s / kHalf;
  const int p0 = s % kHalf;
  const int next = ((p0 * kB0 + ((p0 * kB1 + p1 * kB0) % kHalf) * kHalf) % kMod + 1) % kMod;
  *state = next;
  return double(next) / double(kMod);
}

double quadInterpAlpha(double dphi0, double phi0, double phiAlpha, double alpha) {
  const double kappa = 2.0 * (phiAlpha - phi0 - dphi0 * alpha);
  if (!(kappa > 0.0)) return 0.5 * alpha;
  return safeguardStep(-dphi0 * alpha * alpha / kappa, alpha);
}

double cubicInterpAlpha(double dphi0, double phi0, double phiAlpha1, double alpha1,
                        double phiAlpha0, double alpha0) {
  const double a1sq = alpha1 * alpha1;
  const double a0sq = alpha0 * alpha0;
  const double D = (alpha1 - alpha0) * a1sq * a0sq;
  double candidate = 0.0;
  if (D != 0.0) {
    const double C1 = phiAlpha1 - phi0 - dphi0 * alpha1;
    const double C0 = phiAlpha0 - phi0 - dphi0 * alpha0;
    const double A = (a0sq * C1 - a1sq * C0) / D;
    const double B = (-a0sq * alpha0 * C1 + a1sq * alpha1 * C0) / D;
    const double disc = B * B - 3.0 * A * dphi0;
    if (disc >= 0.0) {
      if (A != 0.0) {
        candidate = (-B + std::sqrt(disc)) / (3.0 * A);
      } else if (B > 0.0) {
        // The cubic term vanishes: minimiser of the remaining convex quadratic.
        candidate = -dphi0 / (2.0 * B);
      }
    }
  }
  return safeguardStep(candidate, alpha1);
}
