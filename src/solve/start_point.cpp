// The start-point generator.
#include "solve/start_point.h"

#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "options/option_rows.h"
#include "runtime/numeric.h"

// Builds a start point one variable at a time, choosing the rule by which of its bounds are
// finite. A free variable keeps the candidate v, while narrow mode only clips v to the bounds or
// sits on one, and the wide rules use the same random draw to step away from the bounds.
void chooseInitialX(ZQ_context* zq, int* state, int fresh, int keepWide, int mode, const double* lo,
                    const double* up, double* x) {
  const double inf = zq->opt.bndrange;
  const bool narrow = keepWide == 0 && (zq->eff.algorithm == optWord("algorithm", "active") || zq->eff.algorithm == optWord("algorithm", "sqp"));
  const bool keep_value = mode == 1 || mode == 3;
  for (int i = 0; i < zq->app_n; ++i) {
    const double r = genRanNum(state);
    const double L = lo[i];
    const double U = up[i];
    double v;
    if (fresh == 0) {
      v = x[i] + r;
      if (mode == 2) v += (r - 0.5) * 2e-6;
    } else {
      v = mode == 2 ? (r - 0.5) * 2e-6 : r;
    }
    x[i] = v;
    const bool has_lo = L > -inf;
    const bool has_up = U < inf;
    if (has_up && !has_lo) {
      if (narrow) {
        x[i] = keep_value ? std::min(v, U) : U;
      } else if (keep_value) {
        x[i] = std::min(v, U - 2 + r);
      } else if (U >= 1) {
        // The farther of the two steps wins: with r = 0.5, U = 100 gives 90 and U = 5 gives 3.5.
        x[i] = std::min(0.9 * U, U - 2 + r);
      } else if (U > -1) {
        x[i] = U - 2 + r;
      } else {
        x[i] = std::min(1.1 * U, U - 2 + r);
      }
    } else if (has_lo && !has_up) {
      if (narrow) {
        x[i] = keep_value ? std::max(v, L) : L;
      } else if (keep_value) {
        x[i] = std::max(v, L + 2 - r);
      } else if (L >= 1) {
        x[i] = std::max(1.1 * L, L + 2 - r);
      } else if (L > -1) {
        x[i] = L + 2 - r;
      } else {
        x[i] = std::max(0.9 * L, L + 2 - r);
      }
    } else if (has_lo && has_up) {
      if (L >= U) {
        x[i] = L;
      } else if (narrow) {
        x[i] = std::min(std::max(v, L), U);
      } else {
        const double d = U - L;
        const double mid = 0.5 * (U + L);
        if (d <= 10) {
          // With r = 0.9, bounds 0 and 2 give 1.6, and bounds 0 and 8 give 4.8.
          x[i] = 0.75 * d < 2 ? mid + (r - 0.5) * 0.75 * d : mid + (r - 0.5) * 2;
        } else {
          x[i] = std::max(std::min(v, U - 2 + r), L + 2 - r);
          if (mode != 1) {
            const double w = r + mid;
            // A midpoint beyond 10000 is taken only if it is at most ten times the clipped value.
            if (std::fabs(w) <= 10000 || std::fabs(w) <= 10 * std::fabs(x[i])) x[i] = w;
          }
        }
      }
    }
  }
}
