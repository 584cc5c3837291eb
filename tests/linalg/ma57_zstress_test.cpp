/*
 * Runs up to 120 seeded random matrices of four kinds through analysis, factorisation and solve,
 * each under six settings. The status, the count of negative eigenvalues and the residual are
 * checked against a separately computed spectrum and a known solution. Matrices whose spectrum has
 * zeros are skipped.
 */
#include <gtest/gtest.h>
#include "ma57_harness.h"
using namespace ma57test;
TEST(Stress, Random) {
  int fails = 0;
  for (unsigned seed = 1; seed <= 120; ++seed) {
    std::mt19937 rng(seed);
    int n = 5 + rng() % 300;
    int per = 1 + rng() % 8;
    double shift = (rng() % 3) * 0.7 - 0.7;
    Sym s = (seed % 5 == 0) ? saddlePoint(n, n / 3 + 1, 1e-3, seed) : (seed % 5 == 1) ? zeroDiagonal(n / 2 + 1, seed) : (seed %5 == 2) ? arrow(n, 3.0, seed) : randomSparse(n, per, shift, seed);
    Spectrum sp = spectrum(s, 1e-11);
    if (sp.zero) continue;
    for (int cfg = 0; cfg < 6; ++cfg) {
      Ma57Run r;
      r.I(15) = cfg % 2;
      r.I(11) = (cfg / 2 == 0) ? 16 : (cfg / 2 == 1 ? 2 : 5);
      r.I(12) = (cfg == 3) ? 1 : (cfg == 4 ? 100 : 16);
      r.I(6) = (int[]){0, 2, 3, 5, -1, 2}[cfg];
      r.C(1) = (cfg == 5) ? 0.5 : 0.01;
      bool small = seed % 3 == 0;
      if (r.analyse(s) < 0) { ADD_FAILURE() << "analyse " << seed; continue; }
      // For every third seed the factorisation starts with a third of the lengths the analysis
      // reported, but at least 10.
      if (small) r.setLengths(std::max<int64_t>(r.inf(11) / 3, 10), std::max<int64_t>(r.inf(12) / 3, 10));
      int64_t code = r.factorise(s, s.n);
      std::vector<double> x0(sz(s.n)); for (int i = 0; i < s.n; ++i) x0[sz(i)] = std::sin(i + 1.0);
      std::vector<double> b = multiply(s, x0), x = b;
      r.solve(x);
      double res = scaledResidual(s, x, b);
      if (code != 0 || r.inf(24) != sp.neg || res > 1e-9) {
        // The counter rises before the comparison, so at most 19 failures are printed.
        if (++fails < 20) ADD_FAILURE() << "seed " << seed << " cfg " << cfg << " n " << s.n << " code " << code << " neg " << r.inf(24) << " vs " << sp.neg << " res " << res << " restarts " << r.restarts;
      }
    }
  }
}
