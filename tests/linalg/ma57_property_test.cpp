// Property tests of the sparse LDL^T factorisation on matrix families:
// inertia against the dense symmetric eigensolver, rank against the SVD,
// and the scaled residual after iterative refinement; the same on matrices
// with fronts of several hundred variables, whose updates go through the
// matrix products.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numeric>
#include <string>

#include "ma57_harness_util.h"

using namespace ma57test;

namespace {

// Refines A x = b from scratch (JOB = 0) with the routine family's own
// refinement; returns x.
std::vector<double> refineSolve(Ma57Run& r, Sym& s, const std::vector<double>& b,
                                int64_t* infoOut = nullptr) {
  const int64_t n = s.n, ne = s.ne(), job = 0;
  std::vector<double> x(sz(n)), resid(sz(n)), w(sz(4 * n));
  std::vector<int64_t> iw(sz(n));
  int64_t info[kMa57Info] = {};
  double rinfo[kMa57Rinfo] = {};
  r.I(9) = 10;
  zql_ma57dd_(&job, &n, &ne, s.a.data(), s.irn.data(), s.jcn.data(), r.fact.data(), &r.lfact,
              r.ifact.data(), &r.lifact, b.data(), x.data(), resid.data(), w.data(), iw.data(),
              r.icntl, r.cntl, info, rinfo, r.zq);
  if (infoOut) *infoOut = info[0];
  return x;
}

std::vector<double> randomVector(int64_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  std::vector<double> v(sz(n));
  for (double& x : v) x = u(rng);
  return v;
}

// Number of negative eigenvalues of the shifted Laplacians, from the
// closed form of their spectra.
int64_t laplacianNegatives(std::vector<int> dims, double shift) {
  int64_t neg = 0;
  std::vector<int> idx(dims.size(), 1);
  for (;;) {
    double lam = 0.0;
    for (size_t d = 0; d < dims.size(); ++d)
      lam += 2.0 - 2.0 * std::cos(M_PI * idx[d] / (dims[d] + 1));
    if (lam - shift < 0.0) ++neg;
    size_t d = 0;
    while (d < dims.size() && ++idx[d] > dims[d]) idx[d++] = 1;
    if (d == dims.size()) break;
  }
  return neg;
}

struct FamilyCase {
  std::string name;
  std::function<Sym()> make;
  // A matrix of the same inertia whose spectrum LAPACK resolves (the badly
  // scaled family: the unscaled matrix, by Sylvester's law of inertia).
  std::function<Sym()> reference = nullptr;
};

std::vector<FamilyCase> nonsingularFamilies() {
  return {
      {"2D Laplacian shifted", [] { return laplacian2d(14, 11, 1.37); }},
      {"3D Laplacian shifted", [] { return laplacian3d(7, 6, 5, 2.41); }},
      {"saddle point", [] { return saddlePoint(80, 30, 1e-2, 1); }},
      {"saddle point, tiny delta", [] { return saddlePoint(300, 140, 1e-8, 2); }},
      {"zero diagonal", [] { return zeroDiagonal(60, 3); }},
      {"arrow with a dense row", [] { return arrow(120, 1.0, 4); }},
      {"badly scaled", [] { return badlyScaled(100, 5); },
       [] { return badlyScaled(100, 5, false); }},
      {"random indefinite", [] { return randomSparse(200, 4, 0.0, 6); }},
  };
}

// Dense blocks: B1 (n1 variables, indefinite), coupled densely to the first
// nc variables of B2 (n2 variables); with B1 ordered first its front keeps
// the nc coupled variables as a contribution block. zeroB2 leaves the
// diagonal block of B2 empty (a saddle point, with 2x2 pivots).
Sym coupledDenseBlocks(int n1, int n2, int nc, bool zeroB2, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  Sym s;
  s.n = n1 + n2;
  for (int j = 1; j <= n1; ++j)
    for (int i = j; i <= n1; ++i) s.add(i, j, u(rng));
  for (int j = 1; j <= n1; ++j)
    for (int i = n1 + 1; i <= n1 + nc; ++i) s.add(i, j, u(rng));
  if (!zeroB2)
    for (int j = n1 + 1; j <= n1 + n2; ++j)
      for (int i = j; i <= n1 + n2; ++i) s.add(i, j, u(rng));
  return s;
}

}  // namespace

// Fronts wide enough for panels of both levels, updates of the trailing
// fully summed rows and contribution blocks of more than one group of
// pivots; the threshold and block size vary the delayed pivots and the
// 2x2 pivots across panel boundaries.
TEST(Ma57Property, LargeFrontsInertiaAndResidual) {
  struct Case {
    const char* name;
    int n1, n2, nc;
    bool zeroB2;
    bool orderGiven;  // B1 first, so that its front has a contribution block
  };
  const Case cases[] = {{"one dense front", 600, 0, 0, false, false},
                        {"one dense front wider than a product", 1400, 0, 0, false, false},
                        {"contribution block of 300", 400, 300, 300, false, true},
                        {"dense saddle point", 330, 270, 270, true, true},
                        {"partly coupled blocks", 290, 200, 120, false, true}};
  struct Setup {
    const char* name;
    int64_t nb, scaling;
    double u;
  };
  const Setup setups[] = {{"defaults", 16, 0, 0.01},
                          {"block size 1, u 0.5", 1, 0, 0.5},
                          {"block size 3, scaled", 3, 1, 0.1}};
  for (const Case& c : cases) {
    Sym s = coupledDenseBlocks(c.n1, c.n2, c.nc, c.zeroB2, 11);
    const Spectrum sp = spectrum(s, 1e-13);
    ASSERT_EQ(sp.zero, 0) << c.name;
    std::vector<int64_t> order(sz(s.n));
    std::iota(order.begin(), order.end(), 1);
    for (const Setup& st : setups) {
      SCOPED_TRACE(c.name + std::string(" / ") + st.name);
      Ma57Run r;
      r.I(11) = st.nb;
      r.I(15) = st.scaling;
      r.C(1) = st.u;
      if (c.orderGiven) r.I(6) = 1;
      ASSERT_GE(r.analyse(s, c.orderGiven ? &order : nullptr), 0);
      ASSERT_EQ(r.factorise(s, s.n), 0);
      EXPECT_GE(r.inf(21), c.orderGiven ? c.n1 + c.nc : c.n1);  // the widest front
      EXPECT_EQ(r.inf(24), sp.neg);
      EXPECT_EQ(r.inf(25), s.n);
      const std::vector<double> b = randomVector(s.n, 5);
      int64_t code = 0;
      const std::vector<double> x = refineSolve(r, s, b, &code);
      EXPECT_GE(code, 0);
      EXPECT_LE(scaledResidual(s, x, b), 1e-13);
    }
  }
}

TEST(Ma57Property, LaplacianInertiaMatchesClosedForm) {
  struct Case {
    std::vector<int> dims;
    double shift;
  };
  const Case cases[] = {{{20, 17}, 0.731}, {{9, 8, 7}, 3.14}, {{6, 6, 6}, 6.5}, {{30, 3}, 0.0}};
  for (const Case& c : cases) {
    Sym s = c.dims.size() == 2 ? laplacian2d(c.dims[0], c.dims[1], c.shift)
                               : laplacian3d(c.dims[0], c.dims[1], c.dims[2], c.shift);
    SCOPED_TRACE(s.n);
    const int64_t neg = laplacianNegatives(c.dims, c.shift);
    EXPECT_EQ(spectrum(s, 1e-12).neg, neg);
    Ma57Run r;
    ASSERT_EQ(r.analyse(s), 0);
    ASSERT_EQ(r.factorise(s, s.n), 0);
    EXPECT_EQ(r.inf(24), neg);
    EXPECT_EQ(r.inf(25), s.n);
  }
}

// Every family, with and without the matching scaling and for several
// pivoting set-ups: inertia equal to LAPACK's, full rank, and the scaled
// residual after refinement at the level of the rounding error.
TEST(Ma57Property, InertiaAndResidualOnFamilies) {
  struct Setup {
    const char* name;
    int64_t scaling, nb, order;
    double u;
  };
  const Setup setups[] = {{"defaults", 0, 16, 2, 0.01},
                          {"scaled", 1, 16, 2, 0.01},
                          {"block size 1, u 0.5", 0, 1, 2, 0.5},
                          {"block size 3, scaled, u 0.1", 1, 3, 0, 0.1},
                          {"exact minimum degree (ordering 3)", 0, 16, 3, 0.01}};
  for (const FamilyCase& f : nonsingularFamilies()) {
    Sym s = f.make();
    const Spectrum sp = spectrum(f.reference ? f.reference() : s, 1e-13);
    ASSERT_EQ(sp.zero, 0) << f.name;
    for (const Setup& st : setups) {
      SCOPED_TRACE(f.name + std::string(" / ") + st.name);
      Ma57Run r;
      r.I(15) = st.scaling;
      r.I(11) = st.nb;
      r.I(6) = st.order;
      r.C(1) = st.u;
      ASSERT_GE(r.analyse(s), 0);
      ASSERT_EQ(r.factorise(s, s.n), 0);
      EXPECT_EQ(r.inf(24), sp.neg);
      EXPECT_EQ(r.inf(25), s.n);
      const std::vector<double> b = randomVector(s.n, 7);
      int64_t code = 0;
      const std::vector<double> x = refineSolve(r, s, b, &code);
      EXPECT_GE(code, 0);
      EXPECT_LE(scaledResidual(s, x, b), 1e-13);
    }
  }
}
