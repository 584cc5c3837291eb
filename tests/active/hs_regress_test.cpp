// Hock-Schittkowski models on which the active-set (3) and SQP (4)
// algorithms once failed, solved from their standard starts through the
// public interface with exact derivatives:
//  - HS1 and HS3 (bounds only) take the LP radius search, which must go on
//    from the LP step rather than start over (it looped for ever on HS1 and
//    left a stale Cauchy step on HS3);
//  - HS6 and HS104 reject SQP steps, and the LP that follows must see the
//    rows at the current point, not those the LP solver kept from an
//    earlier point.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "interior/solve_models_fixture.h"

namespace {

using ip_test::kInf;
using ip_test::SolveModel;

// A number with two first-order parts and their cross term: evaluating a
// function at x + e_i eps1 + e_j eps2 gives f, df/dx_i, df/dx_j and
// d2f/dx_i dx_j exactly.
struct Dual2 {
  double v = 0, a = 0, b = 0, ab = 0;
  Dual2() = default;
  Dual2(double c) : v(c) {}  // NOLINT: constants mix freely
  Dual2(double v0, double a0, double b0, double ab0) : v(v0), a(a0), b(b0), ab(ab0) {}
};
Dual2 operator+(Dual2 x, Dual2 y) { return {x.v + y.v, x.a + y.a, x.b + y.b, x.ab + y.ab}; }
Dual2 operator-(Dual2 x, Dual2 y) { return {x.v - y.v, x.a - y.a, x.b - y.b, x.ab - y.ab}; }
Dual2 operator*(Dual2 x, Dual2 y) {
  return {x.v * y.v, x.a * y.v + x.v * y.a, x.b * y.v + x.v * y.b, x.ab * y.v + x.a * y.b + x.b * y.a + x.v * y.ab};
}
// g(x) for g with value g0 and derivatives g1, g2 at x.v.
Dual2 chain(Dual2 x, double g0, double g1, double g2) {
  return {g0, g1 * x.a, g1 * x.b, g1 * x.ab + g2 * x.a * x.b};
}
Dual2 pw(Dual2 x, double p) {
  return chain(x, std::pow(x.v, p), p * std::pow(x.v, p - 1), p * (p - 1) * std::pow(x.v, p - 2));
}
Dual2 operator/(Dual2 x, Dual2 y) { return x * pw(y, -1.0); }
double pw(double x, double p) { return std::pow(x, p); }

template <class T>
T sq(T x) {
  return x * x;
}

enum Hs { kHs1, kHs3, kHs6, kHs104 };

// Objective and constraint values of a model on either number type.
template <class T>
void evalHs(Hs id, const T* x, T* f, T* c) {
  switch (id) {
    case kHs1:
      *f = T(100) * sq(x[1] - x[0] * x[0]) + sq(T(1) - x[0]);
      break;
    case kHs3:
      *f = x[1] + T(1e-5) * sq(x[1] - x[0]);
      break;
    case kHs6:
      *f = sq(T(1) - x[0]);
      c[0] = T(10) * (x[1] - x[0] * x[0]);
      break;
    case kHs104: {
      const T obj = T(0.4) * pw(x[0], 0.67) * pw(x[6], -0.67) + T(0.4) * pw(x[1], 0.67) * pw(x[7], -0.67) +
                    T(10) - x[0] - x[1];
      *f = obj;
      c[0] = T(1) - T(0.0588) * x[4] * x[6] - T(0.1) * x[0];
      c[1] = T(1) - T(0.0588) * x[5] * x[7] - T(0.1) * x[0] - T(0.1) * x[1];
      c[2] = T(1) - T(4) * x[2] / x[4] - T(2) * pw(x[2], -0.71) / x[4] - T(0.0588) * pw(x[2], -1.3) * x[6];
      c[3] = T(1) - T(4) * x[3] / x[5] - T(2) * pw(x[3], -0.71) / x[5] - T(0.0588) * pw(x[3], -1.3) * x[7];
      c[4] = obj;
      break;
    }
  }
}

struct HsCase {
  const char* name;
  Hs id;
  std::vector<double> x0, xLo, xUp, cLo, cUp;
  double fstar;
};

const std::vector<HsCase>& hsCases() {
  static const std::vector<HsCase> cases = {
      {"HS1", kHs1, {-2, 1}, {-kInf, -1.5}, {kInf, kInf}, {}, {}, 0.0},
      {"HS3", kHs3, {10, 1}, {-kInf, 0}, {kInf, kInf}, {}, {}, 0.0},
      {"HS6", kHs6, {-1.2, 1}, {-kInf, -kInf}, {kInf, kInf}, {0}, {0}, 0.0},
      {"HS104", kHs104, {6, 3, 0.4, 0.2, 6, 6, 1, 0.5}, std::vector<double>(8, 0.1), std::vector<double>(8, 10),
       {0, 0, 0, 0, 0.1}, {kInf, kInf, kInf, kInf, 4.2}, 3.9511634396},
  };
  return cases;
}

// One model by callbacks: dense Jacobian and the dense upper triangle of
// the Hessian of the Lagrangian, both exact.
struct HsModel : SolveModel {
  explicit HsModel(const HsCase& c) : SolveModel(int(c.x0.size()), int(c.cLo.size())), hs(c) {
    const int n = int(c.x0.size()), m = int(c.cLo.size());
    EXPECT_EQ(ZQ_set_var_lobnds_all(zq, c.xLo.data()), 0);
    EXPECT_EQ(ZQ_set_var_upbnds_all(zq, c.xUp.data()), 0);
    if (m > 0) {
      EXPECT_EQ(ZQ_set_con_lobnds_all(zq, c.cLo.data()), 0);
      EXPECT_EQ(ZQ_set_con_upbnds_all(zq, c.cUp.data()), 0);
    }
    EXPECT_EQ(ZQ_set_var_primal_init_values_all(zq, c.x0.data()), 0);
    std::vector<int> cons, vars, jc, jv, h1, h2;
    for (int i = 0; i < m; ++i) cons.push_back(i);
    for (int j = 0; j < n; ++j) vars.push_back(j);
    for (int i = 0; i < m; ++i)
      for (int j = 0; j < n; ++j) {
        jc.push_back(i);
        jv.push_back(j);
      }
    for (int i = 0; i < n; ++i)
      for (int j = i; j < n; ++j) {
        h1.push_back(i);
        h2.push_back(j);
      }
    EXPECT_EQ(ZQ_add_eval_callback(zq, 1, m, cons.data(), func, &cb), 0);
    EXPECT_EQ(ZQ_set_cb_grad(zq, cb, n, vars.data(), int64_t(jc.size()), jc.data(), jv.data(), grad), 0);
    EXPECT_EQ(ZQ_set_cb_hess(zq, cb, int64_t(h1.size()), h1.data(), h2.data(), hess), 0);
    EXPECT_EQ(ZQ_set_cb_user_params(zq, cb, this), 0);
    common();
    setInt("outlev", 0);
    setInt("numthreads", 1);
    setInt("maxit", 3000);
    setInt("hessopt", 1);
  }
  int n() const { return int(hs.x0.size()); }
  int m() const { return int(hs.cLo.size()); }
  // Values at x + e_i eps1 + e_j eps2 (i or j < 0: that part left out).
  void evalAt(const double* x, int i, int j, Dual2& f, std::vector<Dual2>& c) const {
    std::vector<Dual2> xd(static_cast<size_t>(n()));
    for (int k = 0; k < n(); ++k) xd[size_t(k)] = Dual2(x[k], k == i ? 1 : 0, k == j ? 1 : 0, 0);
    c.assign(size_t(std::max(m(), 1)), Dual2());
    evalHs(hs.id, xd.data(), &f, c.data());
  }
  static int func(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
    const auto* self = static_cast<HsModel*>(user);
    double c[8] = {};
    evalHs(self->hs.id, req->x, res->obj, c);
    for (int i = 0; i < self->m(); ++i) res->c[i] = c[i];
    return 0;
  }
  static int grad(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
    const auto* self = static_cast<HsModel*>(user);
    const int n = self->n(), m = self->m();
    Dual2 f;
    std::vector<Dual2> c;
    for (int j = 0; j < n; ++j) {
      self->evalAt(req->x, j, -1, f, c);
      res->objGrad[j] = f.a;
      for (int i = 0; i < m; ++i) res->jac[i * n + j] = c[size_t(i)].a;
    }
    return 0;
  }
  static int hess(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
    const auto* self = static_cast<HsModel*>(user);
    const int n = self->n(), m = self->m();
    Dual2 f;
    std::vector<Dual2> c;
    int k = 0;
    for (int i = 0; i < n; ++i)
      for (int j = i; j < n; ++j) {
        self->evalAt(req->x, i, j, f, c);
        double v = *req->objFactor * f.ab;
        for (int r = 0; r < m; ++r) v += req->lambda[r] * c[size_t(r)].ab;
        res->hess[k++] = v;
      }
    return 0;
  }
  HsCase hs;
  ZQ_cb* cb = nullptr;
};

// Every model under both algorithms at feastol = opttol = 1e-8: a locally
// optimal end at the published optimal value.
TEST(HsRegression, ActiveSetAndSqpReachTheOptimum) {
  for (const HsCase& c : hsCases()) {
    for (const char* alg : {"active", "sqp"}) {
      SCOPED_TRACE(std::string(c.name) + " " + alg);
      HsModel m(c);
      m.setString("algorithm", alg);
      m.setDouble("maxtime_real", 10);  // a step loop that never ends fails here
      EXPECT_EQ(m.solve(), 0) << m.out;
      EXPECT_NEAR(m.obj, c.fstar, 1e-6);
    }
  }
}

// The radius-search path of HS1 still ends at the iteration and time
// limits.
TEST(HsRegression, LimitsStopTheRadiusSearchPath) {
  const HsCase& hs1 = hsCases()[0];
  for (const char* alg : {"active", "sqp"}) {
    SCOPED_TRACE(alg);
    {
      HsModel m(hs1);
      m.setString("algorithm", alg);
      m.setInt("maxit", 3);
      m.setDouble("maxtime_real", 10);
      EXPECT_EQ(m.solve(), ZQ_RC_ITER_LIMIT_FEAS) << m.out;
      EXPECT_EQ(m.iterations(), 3);
    }
    {
      HsModel m(hs1);
      m.setString("algorithm", alg);
      m.setDouble("maxtime_real", 1e-9);
      EXPECT_EQ(m.solve(), ZQ_RC_TIME_LIMIT_FEAS) << m.out;
      EXPECT_LT(m.iterations(), 3);
    }
  }
}

}  // namespace
