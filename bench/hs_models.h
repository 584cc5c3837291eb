// The Hock-Schittkowski models of the barrier benchmark, each written once
// as a template over its number type: evaluated on double for values and on
// a second-order forward-mode number (AdNum) for exact gradients, Jacobians
// and Hessians.
#pragma once

#include <cmath>
#include <functional>
#include <string>
#include <vector>

// Supplies a table of small test problems together with the automatic differentiation that yields
// their exact derivatives. Each model body is written once and expanded by HS_EVAL into two
// functions, one on double and one on AdNum. On AdNum, every operator carries value, gradient and
// full Hessian forward, so a single evaluation from variables seeded by adVar gives all first and
// second derivatives. The arrays have fixed size, so a model with more variables than this limit
// would write past them; raise it before adding one.
inline constexpr int kAdMax = 13;  // largest model dimension

// A value with its gradient and Hessian over at most kAdMax variables.
struct AdNum {
  // Number of leading entries in use. Constants keep 0, and entries from n upwards stay zero,
  // which lets operands of different n be combined.
  int n = 0;
  double v = 0.0;
  double g[kAdMax] = {};
  double h[kAdMax][kAdMax] = {};
  AdNum() = default;
  // The implicit conversion gives a constant zero derivatives, which is what T(100) in a model
  // body relies on.
  AdNum(double c) : v(c) {}  // NOLINT: constants mix freely
};

// Seeds variable k of n: its derivative with respect to itself is 1 and its second derivatives are
// zero. It needs k < n <= kAdMax.
inline AdNum adVar(int n, int k, double v) {
  AdNum a(v);
  a.n = n;
  a.g[k] = 1.0;
  return a;
}

// f(a) with f' and f'' given at a.v.
inline AdNum adChain(const AdNum& a, double f, double d1, double d2) {
  AdNum r(f);
  r.n = a.n;
  for (int i = 0; i < a.n; ++i) {
    r.g[i] = d1 * a.g[i];
    for (int j = 0; j < a.n; ++j) r.h[i][j] = d1 * a.h[i][j] + d2 * a.g[i] * a.g[j];
  }
  return r;
}

inline AdNum operator+(const AdNum& a, const AdNum& b) {
  AdNum r(a.v + b.v);
  // The larger n wins, so adding a constant to a variable keeps the variable's derivatives.
  r.n = a.n > b.n ? a.n : b.n;
  for (int i = 0; i < r.n; ++i) {
    r.g[i] = a.g[i] + b.g[i];
    for (int j = 0; j < r.n; ++j) r.h[i][j] = a.h[i][j] + b.h[i][j];
  }
  return r;
}
inline AdNum operator-(const AdNum& a) { return adChain(a, -a.v, -1.0, 0.0); }
inline AdNum operator-(const AdNum& a, const AdNum& b) { return a + (-b); }
// Product rule to second order. The two cross terms keep the Hessian symmetric: x0 * x1 at (2, 5)
// gives value 10, gradient (5, 2), h[0][1] = h[1][0] = 1 and zero diagonal. Passing the same
// object twice also works, as sq does: at 3 it gives 9, 6 and 2.
inline AdNum operator*(const AdNum& a, const AdNum& b) {
  AdNum r(a.v * b.v);
  r.n = a.n > b.n ? a.n : b.n;
  for (int i = 0; i < r.n; ++i) {
    r.g[i] = a.v * b.g[i] + b.v * a.g[i];
    for (int j = 0; j < r.n; ++j)
      r.h[i][j] = a.v * b.h[i][j] + b.v * a.h[i][j] + a.g[i] * b.g[j] + b.g[i] * a.g[j];
  }
  return r;
}
// Derivatives of 1/a: at 2 they are 0.5, -0.25 and 0.25. A zero value gives infinities, which
// division passes on.
inline AdNum inv(const AdNum& a) { return adChain(a, 1.0 / a.v, -1.0 / (a.v * a.v), 2.0 / (a.v * a.v * a.v)); }
inline AdNum operator/(const AdNum& a, const AdNum& b) { return a * inv(b); }
// The exponent is a plain constant and gets no derivative. A zero base is fine for p >= 2, as in
// HS26, whose start makes x1 - x2 zero, but p = 1.5 would make the second derivative infinite.
// Fractional powers of negative values give NaN.
inline AdNum pow(const AdNum& a, double p) {
  return adChain(a, std::pow(a.v, p), p * std::pow(a.v, p - 1), p * (p - 1) * std::pow(a.v, p - 2));
}
inline AdNum exp(const AdNum& a) {
  const double e = std::exp(a.v);
  return adChain(a, e, e, e);
}
// Needs a positive value; HS7 ensures it by passing 1 + x0 * x0.
inline AdNum log(const AdNum& a) { return adChain(a, std::log(a.v), 1.0 / a.v, -1.0 / (a.v * a.v)); }
inline AdNum sin(const AdNum& a) { return adChain(a, std::sin(a.v), std::cos(a.v), -std::sin(a.v)); }
// At 4 this gives 2, 0.25 and -0.03125. At zero the divisions by s give infinite derivatives,
// although the value itself is defined.
inline AdNum sqrt(const AdNum& a) {
  const double s = std::sqrt(a.v);
  return adChain(a, s, 0.5 / s, -0.25 / (s * a.v));
}

// Evaluates a compound argument once, which saves building the same AdNum expression twice.
template <class T>
T sq(const T& a) {
  return a * a;
}

// Stands for no bound: it lies beyond 1e19, the size from which Ipopt by default treats a bound as
// infinite.
inline constexpr double kBig = 1e20;

// One model: dimensions, start, bounds, constraint bounds, f* and the reference solver's
// iteration count, and its evaluation on both number types.
struct HsModel {
  std::string name;
  // n must not exceed kAdMax.
  int n, m;
  // x0, xLo and xUp hold n entries, cLo and cUp hold m and are empty for unconstrained models.
  std::vector<double> x0, xLo, xUp, cLo, cUp;
  double fstar;
  // Writes f and m constraint values, so c needs room for m; with m = 0 it stays untouched.
  std::function<void(const double*, double*, double*)> evalD;
  std::function<void(const AdNum*, AdNum*, AdNum*)> evalA;
};

// Expands to two lambdas separated by a comma, which fill evalD and evalA as the last two
// initialisers of a model. They capture nothing, so a body can use x, f, c and T but not locals of
// hsModels such as B. Being variadic, it accepts bodies with commas outside parentheses.
#define HS_EVAL(...)                          \
  [](const double* x, double* f, double* c) { \
    using T = double;                         \
    (void)c;                                  \
    __VA_ARGS__                               \
  },                                          \
      [](const AdNum* x, AdNum* f, AdNum* c) { \
        using T = AdNum;                      \
        (void)c;                              \
        __VA_ARGS__                           \
      }

// Entries follow the member order of HsModel. Constraints read cLo <= c <= cUp: equal bounds make
// an equality, and {0} with {B} means c >= 0. Each call builds a new vector, so a caller that
// hands out a model's address must keep that vector alive and unchanged in size.
inline std::vector<HsModel> hsModels() {
  const double B = kBig;
  std::vector<HsModel> t;
  // At the start f = 100 * (1 - 4)^2 + 9 = 909; it falls to 0 at (1, 1).
  t.push_back({"HS1", 2, 0, {-2, 1}, {-B, -1.5}, {B, B}, {}, {}, 0.0,
               HS_EVAL(*f = T(100) * sq(x[1] - x[0] * x[0]) + sq(T(1) - x[0]);)});
  t.push_back({"HS3", 2, 0, {10, 1}, {-B, 0}, {B, B}, {}, {}, 0.0, HS_EVAL(*f = x[1] + T(1e-5) * sq(x[1] - x[0]);)});
  // The point (0, 1) gives f = -1 with c[0] = 0, so the constraint is active at f*.
  t.push_back({"HS10", 2, 1, {-10, 10}, {-B, -B}, {B, B}, {0}, {B}, -1.0,
               HS_EVAL(*f = x[0] - x[1]; c[0] = T(-3) * x[0] * x[0] + T(2) * x[0] * x[1] - x[1] * x[1] + T(1);)});
  // The start is infeasible (c[0] = -23.91), which is why f there, -24.98, lies below f*.
  t.push_back({"HS11", 2, 1, {4.9, 0.1}, {-B, -B}, {B, B}, {0}, {B}, -8.498464223,
               HS_EVAL(*f = sq(x[0] - T(5)) + x[1] * x[1] - T(25); c[0] = -(x[0] * x[0]) + x[1];)});
  t.push_back({"HS6", 2, 1, {-1.2, 1}, {-B, -B}, {B, B}, {0}, {0}, 0.0,
               HS_EVAL(*f = sq(T(1) - x[0]); c[0] = T(10) * (x[1] - x[0] * x[0]);)});
  // At (0, sqrt(3)) the logarithm vanishes and c[0] = 1 + 3 - 4 = 0, giving f = -sqrt(3).
  t.push_back({"HS7", 2, 1, {2, 2}, {-B, -B}, {B, B}, {0}, {0}, -1.7320508076,
               HS_EVAL(*f = log(T(1) + x[0] * x[0]) - x[1];
                       c[0] = sq(T(1) + x[0] * x[0]) + x[1] * x[1] - T(4);)});
  // Mixed kinds: cUp = {0, B} makes c[0] an equality and c[1] an inequality.
  t.push_back({"HS14", 2, 2, {2, 2}, {-B, -B}, {B, B}, {0, 0}, {0, B}, 1.3934649807,
               HS_EVAL(*f = sq(x[0] - T(2)) + sq(x[1] - T(1)); c[0] = x[0] - T(2) * x[1] + T(1);
                       c[1] = -(x[0] * x[0]) / T(4) - x[1] * x[1] + T(1);)});
  t.push_back({"HS18", 2, 2, {2, 2}, {2, 0}, {50, 50}, {0, 0}, {B, B}, 5.0,
               HS_EVAL(*f = T(0.01) * x[0] * x[0] + x[1] * x[1]; c[0] = x[0] * x[1] - T(25);
                       c[1] = x[0] * x[0] + x[1] * x[1] - T(25);)});
  // At (1, 1) f = 2 and the constraints are 1, 1, 1, 0, 0, so the last two are active.
  t.push_back({"HS23", 2, 5, {3, 1}, {-50, -50}, {50, 50}, {0, 0, 0, 0, 0}, {B, B, B, B, B}, 2.0,
               HS_EVAL(*f = x[0] * x[0] + x[1] * x[1]; c[0] = x[0] + x[1] - T(1);
                       c[1] = x[0] * x[0] + x[1] * x[1] - T(1); c[2] = T(9) * x[0] * x[0] + x[1] * x[1] - T(9);
                       c[3] = x[0] * x[0] - x[1]; c[4] = x[1] * x[1] - x[0];)});
  // The start satisfies the equality: 5 * -2.6 + 16 - 3 = 0.
  t.push_back({"HS26", 3, 1, {-2.6, 2, 2}, {-B, -B, -B}, {B, B, B}, {0}, {0}, 0.0,
               HS_EVAL(*f = sq(x[0] - x[1]) + pow(x[1] - x[2], 4.0);
                       c[0] = (T(1) + x[1] * x[1]) * x[0] + pow(x[2], 4.0) - T(3);)});
  t.push_back({"HS35", 3, 1, {0.5, 0.5, 0.5}, {0, 0, 0}, {B, B, B}, {0}, {B}, 0.11111111111,
               HS_EVAL(*f = T(9) - T(8) * x[0] - T(6) * x[1] - T(4) * x[2] + T(2) * x[0] * x[0] +
                            T(2) * x[1] * x[1] + x[2] * x[2] + T(2) * x[0] * x[1] + T(2) * x[0] * x[2];
                       c[0] = T(3) - x[0] - x[1] - T(2) * x[2];)});
  // The square root of a constant is taken in double before T wraps it, so it carries no
  // derivatives.
  t.push_back({"HS60", 3, 1, {2, 2, 2}, {-10, -10, -10}, {10, 10, 10}, {0}, {0}, 0.0325682003,
               HS_EVAL(*f = sq(x[0] - T(1)) + sq(x[0] - x[1]) + pow(x[1] - x[2], 4.0);
                       c[0] = x[0] * (T(1) + x[1] * x[1]) + pow(x[2], 4.0) - T(4 + 3 * std::sqrt(2.0));)});
  t.push_back({"HS63", 3, 2, {2, 2, 2}, {0, 0, 0}, {B, B, B}, {0, 0}, {0, 0}, 961.7151721,
               HS_EVAL(*f = T(1000) - x[0] * x[0] - T(2) * x[1] * x[1] - x[2] * x[2] - x[0] * x[1] - x[0] * x[2];
                       c[0] = T(8) * x[0] + T(14) * x[1] + T(7) * x[2] - T(56);
                       c[1] = x[0] * x[0] + x[1] * x[1] + x[2] * x[2] - T(25);)});
  // The start is strictly feasible, but narrowly: c is about 0.05 and 0.042.
  t.push_back({"HS66", 3, 2, {0, 1.05, 2.9}, {0, 0, 0}, {100, 100, 10}, {0, 0}, {B, B}, 0.5181632741,
               HS_EVAL(*f = T(0.2) * x[2] - T(0.8) * x[0]; c[0] = x[1] - exp(x[0]); c[1] = x[2] - exp(x[1]);)});
  // c[0] fixes x0 at 2, adding 1 to f, and the distance from (3, 4) to the circle of radius
  // sqrt(2) adds (5 - sqrt(2))^2, which totals 13.8579.
  t.push_back({"HS42", 4, 2, {1, 1, 1, 1}, {-B, -B, -B, -B}, {B, B, B, B}, {0, 0}, {0, 0}, 13.857864376,
               HS_EVAL(*f = sq(x[0] - T(1)) + sq(x[1] - T(2)) + sq(x[2] - T(3)) + sq(x[3] - T(4));
                       c[0] = x[0] - T(2); c[1] = x[2] * x[2] + x[3] * x[3] - T(2);)});
  // f is 16 at the start, below f*, because the equality c[1] is still 12 there.
  t.push_back({"HS71", 4, 2, {1, 5, 5, 1}, {1, 1, 1, 1}, {5, 5, 5, 5}, {0, 0}, {B, 0}, 17.0140173,
               HS_EVAL(*f = x[0] * x[3] * (x[0] + x[1] + x[2]) + x[2]; c[0] = x[0] * x[1] * x[2] * x[3] - T(25);
                       c[1] = x[0] * x[0] + x[1] * x[1] + x[2] * x[2] + x[3] * x[3] - T(40);)});
  // The square root in c[1] has no finite derivative at the origin, but c[2] asks the variables to
  // sum to 1, which excludes that point from the feasible set.
  t.push_back({"HS73", 4, 3, {1, 1, 1, 1}, {0, 0, 0, 0}, {B, B, B, B}, {0, 0, 0}, {B, B, 0}, 29.894378,
               HS_EVAL(*f = T(24.55) * x[0] + T(26.75) * x[1] + T(39) * x[2] + T(40.5) * x[3];
                       c[0] = T(2.3) * x[0] + T(5.6) * x[1] + T(11.1) * x[2] + T(1.3) * x[3] - T(5);
                       c[1] = T(12) * x[0] + T(11.9) * x[1] + T(41.8) * x[2] + T(52.1) * x[3] - T(21) -
                              T(1.645) * sqrt(T(0.28) * x[0] * x[0] + T(0.19) * x[1] * x[1] + T(20.5) * x[2] * x[2] +
                                              T(0.62) * x[3] * x[3]);
                       c[2] = x[0] + x[1] + x[2] + x[3] - T(1);)});
  t.push_back({"HS76", 4, 3, {0.5, 0.5, 0.5, 0.5}, {0, 0, 0, 0}, {B, B, B, B}, {0, 0, 0}, {B, B, B}, -4.681818181,
               HS_EVAL(*f = x[0] * x[0] + T(0.5) * x[1] * x[1] + x[2] * x[2] + T(0.5) * x[3] * x[3] - x[0] * x[2] +
                            x[2] * x[3] - x[0] - T(3) * x[1] + x[2] - x[3];
                       c[0] = T(5) - x[0] - T(2) * x[1] - x[2] - x[3];
                       c[1] = T(4) - T(3) * x[0] - x[1] - T(2) * x[2] + x[3]; c[2] = x[1] + T(4) * x[2] - T(1.5);)});
  // The start sits on every lower bound with f = 0. The point (0, 3, 0, 4) gives -3 - 12 = -15,
  // with c[2] and c[4] at zero.
  t.push_back({"HS44", 4, 6, {0, 0, 0, 0}, {0, 0, 0, 0}, {B, B, B, B}, {0, 0, 0, 0, 0, 0}, {B, B, B, B, B, B}, -15.0,
               HS_EVAL(*f = x[0] - x[1] - x[2] - x[0] * x[2] + x[0] * x[3] + x[1] * x[2] - x[1] * x[3];
                       c[0] = T(8) - x[0] - T(2) * x[1]; c[1] = T(12) - T(4) * x[0] - x[1];
                       c[2] = T(12) - T(3) * x[0] - T(4) * x[1]; c[3] = T(8) - T(2) * x[2] - x[3];
                       c[4] = T(8) - x[2] - T(2) * x[3]; c[5] = T(5) - x[2] - x[3];)});
  t.push_back({"HS77", 5, 2, {2, 2, 2, 2, 2}, {-B, -B, -B, -B, -B}, {B, B, B, B, B}, {0, 0}, {0, 0}, 0.24150513,
               HS_EVAL(*f = sq(x[0] - T(1)) + sq(x[0] - x[1]) + sq(x[2] - T(1)) + pow(x[3] - T(1), 4.0) +
                            pow(x[4] - T(1), 6.0);
                       c[0] = x[0] * x[0] * x[3] + sin(x[3] - x[4]) - T(2 * std::sqrt(2.0));
                       c[1] = x[1] + pow(x[2], 4.0) * x[3] * x[3] - T(8 + std::sqrt(2.0));)});
  // The start violates all three equalities: c = (2.25, -2, -3.625).
  t.push_back({"HS78", 5, 3, {-2, 1.5, 2, -1, -1}, {-B, -B, -B, -B, -B}, {B, B, B, B, B}, {0, 0, 0}, {0, 0, 0},
               -2.91970041,
               HS_EVAL(*f = x[0] * x[1] * x[2] * x[3] * x[4];
                       c[0] = x[0] * x[0] + x[1] * x[1] + x[2] * x[2] + x[3] * x[3] + x[4] * x[4] - T(10);
                       c[1] = x[1] * x[2] - T(5) * x[3] * x[4]; c[2] = x[0] * x[0] * x[0] + x[1] * x[1] * x[1] + T(1);)});
  t.push_back({"HS79", 5, 3, {2, 2, 2, 2, 2}, {-B, -B, -B, -B, -B}, {B, B, B, B, B}, {0, 0, 0}, {0, 0, 0},
               0.0787768209,
               HS_EVAL(*f = sq(x[0] - T(1)) + sq(x[0] - x[1]) + sq(x[1] - x[2]) + pow(x[2] - x[3], 4.0) +
                            pow(x[3] - x[4], 4.0);
                       c[0] = x[0] + x[1] * x[1] + x[2] * x[2] * x[2] - T(2 + 3 * std::sqrt(2.0));
                       c[1] = x[1] - x[2] * x[2] + x[3] + T(2 - 2 * std::sqrt(2.0)); c[2] = x[0] * x[4] - T(2);)});
  // These constraints are ranges with both ends finite. The start equals the lower bounds, where
  // c[2] is about 16.76 and so falls short of its lower limit of 20.
  t.push_back({"HS83", 5, 3, {78, 33, 27, 27, 27}, {78, 33, 27, 27, 27}, {102, 45, 45, 45, 45}, {0, 90, 20},
               {92, 110, 25}, -30665.53867,
               HS_EVAL(*f = T(5.3578547) * x[2] * x[2] + T(0.8356891) * x[0] * x[4] + T(37.293239) * x[0] -
                            T(40792.141);
                       c[0] = T(85.334407) + T(0.0056858) * x[1] * x[4] + T(0.0006262) * x[0] * x[3] -
                              T(0.0022053) * x[2] * x[4];
                       c[1] = T(80.51249) + T(0.0071317) * x[1] * x[4] + T(0.0029955) * x[0] * x[1] +
                              T(0.0021813) * x[2] * x[2];
                       c[2] = T(9.300961) + T(0.0047026) * x[2] * x[4] + T(0.0012547) * x[0] * x[2] +
                              T(0.0019085) * x[2] * x[3];)});
  // obj is kept in a local because the last constraint bounds the objective itself to [0.1, 4.2].
  // Lower bounds of 0.1 keep the bases of the fractional powers positive. The vectors use
  // parentheses, as (8, 0.1) makes eight copies where braces would make two entries.
  t.push_back({"HS104", 8, 5, {6, 3, 0.4, 0.2, 6, 6, 1, 0.5}, std::vector<double>(8, 0.1), std::vector<double>(8, 10),
               {0, 0, 0, 0, 0.1}, {B, B, B, B, 4.2}, 3.9511634396,
               HS_EVAL(T obj = T(0.4) * pow(x[0], 0.67) * pow(x[6], -0.67) +
                               T(0.4) * pow(x[1], 0.67) * pow(x[7], -0.67) + T(10) - x[0] - x[1];
                       *f = obj; c[0] = T(1) - T(0.0588) * x[4] * x[6] - T(0.1) * x[0];
                       c[1] = T(1) - T(0.0588) * x[5] * x[7] - T(0.1) * x[0] - T(0.1) * x[1];
                       c[2] = T(1) - T(4) * x[2] / x[4] - T(2) * pow(x[2], -0.71) / x[4] -
                              T(0.0588) * pow(x[2], -1.3) * x[6];
                       c[3] = T(1) - T(4) * x[3] / x[5] - T(2) * pow(x[3], -0.71) / x[5] -
                              T(0.0588) * pow(x[3], -1.3) * x[7];
                       c[4] = obj;)});
  {
    // x8 is the one bounded variable, so the other bounds are filled in bulk and its lower bound
    // is set before the model copies them.
    std::vector<double> lo(9, -B), up(9, B);
    lo[8] = 0;
    t.push_back({"HS108", 9, 13, std::vector<double>(9, 1.0), lo, up, std::vector<double>(13, 0.0),
                 std::vector<double>(13, B), -0.8660254038,
                 HS_EVAL(*f = T(-0.5) * (x[0] * x[3] - x[1] * x[2] + x[2] * x[8] - x[4] * x[8] + x[4] * x[7] -
                                         x[5] * x[6]);
                         c[0] = T(1) - x[2] * x[2] - x[3] * x[3]; c[1] = T(1) - x[8] * x[8];
                         c[2] = T(1) - x[4] * x[4] - x[5] * x[5]; c[3] = T(1) - x[0] * x[0] - sq(x[1] - x[8]);
                         c[4] = T(1) - sq(x[0] - x[4]) - sq(x[1] - x[5]);
                         c[5] = T(1) - sq(x[0] - x[6]) - sq(x[1] - x[7]);
                         c[6] = T(1) - sq(x[2] - x[4]) - sq(x[3] - x[5]);
                         c[7] = T(1) - sq(x[2] - x[6]) - sq(x[3] - x[7]); c[8] = T(1) - x[6] * x[6] - sq(x[7] - x[8]);
                         c[9] = x[0] * x[3] - x[1] * x[2]; c[10] = x[2] * x[8]; c[11] = -(x[4] * x[8]);
                         c[12] = x[4] * x[7] - x[5] * x[6];)});
  }
  // The start is strictly feasible, with the smallest constraint value c[6] = 4, and f = 753
  // there.
  t.push_back({"HS113", 10, 8, {2, 3, 5, 5, 1, 2, 7, 3, 6, 10}, std::vector<double>(10, -B), std::vector<double>(10, B),
               std::vector<double>(8, 0.0), std::vector<double>(8, B), 24.3062091,
               HS_EVAL(*f = x[0] * x[0] + x[1] * x[1] + x[0] * x[1] - T(14) * x[0] - T(16) * x[1] + sq(x[2] - T(10)) +
                            T(4) * sq(x[3] - T(5)) + sq(x[4] - T(3)) + T(2) * sq(x[5] - T(1)) + T(5) * x[6] * x[6] +
                            T(7) * sq(x[7] - T(11)) + T(2) * sq(x[8] - T(10)) + sq(x[9] - T(7)) + T(45);
                       c[0] = T(105) - T(4) * x[0] - T(5) * x[1] + T(3) * x[6] - T(9) * x[7];
                       c[1] = T(-10) * x[0] + T(8) * x[1] + T(17) * x[6] - T(2) * x[7];
                       c[2] = T(8) * x[0] - T(2) * x[1] - T(5) * x[8] + T(2) * x[9] + T(12);
                       c[3] = T(-3) * sq(x[0] - T(2)) - T(4) * sq(x[1] - T(3)) - T(2) * x[2] * x[2] + T(7) * x[3] +
                              T(120);
                       c[4] = T(-5) * x[0] * x[0] - T(8) * x[1] - sq(x[2] - T(6)) + T(2) * x[3] + T(40);
                       c[5] = T(-0.5) * sq(x[0] - T(8)) - T(2) * sq(x[1] - T(4)) - T(3) * x[4] * x[4] + x[5] + T(30);
                       c[6] = -(x[0] * x[0]) - T(2) * sq(x[1] - T(2)) + T(2) * x[0] * x[1] - T(14) * x[4] +
                              T(6) * x[5];
                       c[7] = T(3) * x[0] - T(6) * x[1] - T(12) * sq(x[8] - T(8)) + T(7) * x[9];)});
  // This model uses all kAdMax variables. c[3] and c[14] together hold x10 + x11 + x12, which is
  // also f, between 50 and 250; the start sums to 450 and so violates c[14].
  t.push_back({"HS116", 13, 15, {0.5, 0.8, 0.9, 0.1, 0.14, 0.5, 489, 80, 650, 450, 150, 150, 150},
               {0.1, 0.1, 0.1, 0.0001, 0.1, 0.1, 0.1, 0.1, 500, 0.1, 1, 0.0001, 0.0001},
               {1, 1, 1, 0.1, 0.9, 0.9, 1000, 1000, 1000, 500, 150, 150, 150}, std::vector<double>(15, 0.0),
               std::vector<double>(15, B), 97.588409,
               HS_EVAL(*f = x[10] + x[11] + x[12]; c[0] = x[2] - x[1]; c[1] = x[1] - x[0];
                       c[2] = T(1) - T(0.002) * x[6] + T(0.002) * x[7]; c[3] = x[10] + x[11] + x[12] - T(50);
                       c[4] = x[12] - T(1.262626) * x[9] + T(1.231059) * x[2] * x[9];
                       c[5] = x[4] - T(0.03475) * x[1] - T(0.975) * x[1] * x[4] + T(0.00975) * x[1] * x[1];
                       c[6] = x[5] - T(0.03475) * x[2] - T(0.975) * x[2] * x[5] + T(0.00975) * x[2] * x[2];
                       c[7] = x[4] * x[6] - x[0] * x[7] - x[3] * x[6] + x[3] * x[7];
                       c[8] = T(1) - T(0.002) * (x[1] * x[8] + x[4] * x[7] - x[0] * x[7] - x[5] * x[8]) - x[4] - x[5];
                       c[9] = x[1] * x[8] - x[2] * x[9] - x[5] * x[8] - T(500) * x[1] + T(500) * x[5] + x[1] * x[9];
                       c[10] = x[1] - T(0.9) - T(0.002) * (x[1] * x[9] - x[2] * x[9]);
                       c[11] = x[3] - T(0.03475) * x[0] - T(0.975) * x[0] * x[3] + T(0.00975) * x[0] * x[0];
                       c[12] = x[10] - T(1.262626) * x[7] + T(1.231059) * x[0] * x[7];
                       c[13] = x[11] - T(1.262626) * x[8] + T(1.231059) * x[1] * x[8];
                       c[14] = T(250) - x[10] - x[11] - x[12];)});
  return t;
}
