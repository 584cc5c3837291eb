// Quasi-Newton Hessians on quadratics y = H s.
#include <cmath>
#include <vector>

#include "eval/quasi_newton.h"
#include "eval_model_fixture.h"
#include "runtime/alloc.h"

namespace {

using Vec = std::vector<double>;
using Mat = std::vector<Vec>;

// Symmetric with a positive diagonal that dominates each row (row 0: 4 > 1 + 0.5), so positive
// definite. Every nonzero step then has s^T H s > 0, which the BFGS formulas and the divisions in
// conjugateSteps rely on.
const Mat kH = {{4, 1, 0, 0.5}, {1, 3, 0.2, 0}, {0, 0.2, 2, 0.3}, {0.5, 0, 0.3, 5}};
constexpr int kN = 4;

Vec mul(const Mat& A, const Vec& v) {
  Vec r(A.size(), 0.0);
  for (size_t i = 0; i < A.size(); ++i) {
    for (size_t j = 0; j < v.size(); ++j) r[i] += A[i][j] * v[j];
  }
  return r;
}
double dot(const Vec& a, const Vec& b) {
  double s = 0;
  for (size_t i = 0; i < a.size(); ++i) s += a[i] * b[i];
  return s;
}

// Steps conjugate with respect to H (Gram-Schmidt in the H inner product).
std::vector<Vec> conjugateSteps() {
  std::vector<Vec> s;
  for (int k = 0; k < kN; ++k) {
    Vec v(kN, 0.0);
    // The start vectors e_k + 0.5 e_(k+1), with the index wrapping at the end, are linearly
    // independent, so no step reduces to zero. With conjugate steps a BFGS update leaves the
    // earlier secant equations intact, and after four of them B equals H.
    v[size_t(k)] = 1.0;
    v[size_t((k + 1) % kN)] = 0.5;
    for (const Vec& p : s) {
      // v already has the earlier projections removed here, which keeps rounding errors smaller
      // than projecting the original vector.
      const double c = dot(v, mul(kH, p)) / dot(p, mul(kH, p));
      for (int i = 0; i < kN; ++i) v[size_t(i)] -= c * p[size_t(i)];
    }
    s.push_back(v);
  }
  return s;
}

// A context whose presolved problem has kN variables, no constraints, and
// gradients H x at the new and previous points.
struct QnContext : OlderContextTest {
  void SetUp() override {
    OlderContextTest::SetUp();
    zq->pre_n = kN;
    zql_malloc_double(zq, &zq->pre_lambda, kN);
    zql_malloc_double(zq, &zq->pre_obj_grad, kN);
    zql_malloc_double(zq, &zq->pre_obj_grad_prev, kN);
  }
  // One formQN call for the step s from x (updates x).
  void step(Vec& x, const Vec& s, int iter, int choice) {
    // Taken before x moves: the gradient of x^T H x / 2 is H x, so the two gradients handed over
    // differ by exactly H s, up to rounding.
    const Vec g0 = mul(kH, x);
    for (int i = 0; i < kN; ++i) x[size_t(i)] += s[size_t(i)];
    const Vec g1 = mul(kH, x);
    std::copy(g0.begin(), g0.end(), zq->pre_obj_grad_prev);
    std::copy(g1.begin(), g1.end(), zq->pre_obj_grad);
    // formQN takes the iteration number by pointer, so it gets a local copy.
    int it = iter;
    formQN(zq, kN, gNew.data(), gOld.data(), s.data(), B.data(), &it, y.data(), Bs.data(), r.data(), lmsize,
           S.data(), Y.data(), M.data(), a, choice, &theta, &nupdates);
  }
  double denseEntry(int i, int j) const {
    // B holds the upper triangle packed by rows, 10 entries for kN = 4, and (i, j) is ordered
    // first so both triangles read the same slot. Entry (2, 3) is at 2*4 - 1 + 1 = 8, and (3, 3)
    // at 12 - 3 = 9, the last one.
    const int lo = std::min(i, j), hi = std::max(i, j);
    return B[size_t(lo * kN - lo * (lo - 1) / 2 + (hi - lo))];
  }
  Vec product(const Vec& v) {
    Vec out(kN);
    // col and head describe the pairs held after the latest formQN call, so they are read afresh
    // for each product.
    const ZqQuasiNewton* q = zq->qn;
    getbv(zq, kN, lmsize, a, v.data(), S.data(), Y.data(), M.data(), out.data(), &theta, q->col, q->head);
    return out;
  }

  // a is twice lmsize; a test that changes one has to change the other before its first step.
  int lmsize = 4, a = 8, nupdates = 0;
  double theta = 1.0;
  Vec gNew = Vec(kN), gOld = Vec(kN), y = Vec(kN), Bs = Vec(kN), r = Vec(kN), B = Vec(kN * (kN + 1) / 2);
  Vec S = Vec(kN * 100), Y = Vec(kN * 100), M = Vec(200 * 200);
};

TEST_F(QnContext, DenseUpdatesReproduceTheHessian) {
  struct Case {
    int choice;
    bool conjugate;
  };
  // Choice 3 has to reach H from steps that are not conjugate, while choice 2 is given conjugate
  // ones.
  for (const Case c : {Case{3, false}, Case{2, true}}) {
    Vec x = {0.3, -1, 2, 0.5};
    // Iteration 0 with a zero step starts the approximation; the check below sees a unit first
    // diagonal entry. The real steps count from 1.
    step(x, {0, 0, 0, 0}, 0, c.choice);
    EXPECT_EQ(denseEntry(0, 0), 1.0);
    const std::vector<Vec> steps = c.conjugate ? conjugateSteps()
                                               : std::vector<Vec>{{1, 0.2, 0, 0}, {0, 1, 0.3, 0}, {0, 0, 1, -0.4}, {0.1, 0, 0, 1}};
    for (int k = 0; k < kN; ++k) step(x, steps[size_t(k)], k + 1, c.choice);
    for (int i = 0; i < kN; ++i) {
      for (int j = 0; j < kN; ++j) EXPECT_NEAR(denseEntry(i, j), kH[size_t(i)][size_t(j)], 1e-9) << c.choice;
    }
  }
}

TEST_F(QnContext, LimitedMemoryFormReproducesTheHessianAndItsNewestPair) {
  // lmsize is 4 here, as many as the steps, so no pair is dropped and the full Hessian can be
  // recovered at the end.
  Vec x = {1, 1, 1, 1};
  step(x, {0, 0, 0, 0}, 0, 6);
  const std::vector<Vec> steps = conjugateSteps();
  for (int k = 0; k < kN; ++k) {
    step(x, steps[size_t(k)], k + 1, 6);
    const Vec bs = product(steps[size_t(k)]), hs = mul(kH, steps[size_t(k)]);
    for (int i = 0; i < kN; ++i) EXPECT_NEAR(bs[size_t(i)], hs[size_t(i)], 1e-10) << "secant of pair " << k;
  }
  for (int j = 0; j < kN; ++j) {
    // The limited-memory form has no stored matrix to read, so each column is obtained as the
    // product with a unit vector.
    Vec e(kN, 0.0);
    e[size_t(j)] = 1.0;
    const Vec col = product(e);
    for (int i = 0; i < kN; ++i) EXPECT_NEAR(col[size_t(i)], kH[size_t(i)][size_t(j)], 1e-9);
  }
}

// Dense BFGS from theta I over the held pairs, oldest first.
Mat denseBfgs(double theta, const std::vector<Vec>& s, const std::vector<Vec>& y) {
  Mat B(kN, Vec(kN, 0.0));
  for (int i = 0; i < kN; ++i) B[size_t(i)][size_t(i)] = theta;
  for (size_t k = 0; k < s.size(); ++k) {
    // The product is formed before B changes, because the loop below updates B in place and both
    // rank-one terms need the old B s.
    const Vec bs = mul(B, s[k]);
    const double sbs = dot(s[k], bs), sy = dot(s[k], y[k]);
    for (int i = 0; i < kN; ++i) {
      for (int j = 0; j < kN; ++j) B[size_t(i)][size_t(j)] += -bs[size_t(i)] * bs[size_t(j)] / sbs + y[k][size_t(i)] * y[k][size_t(j)] / sy;
    }
  }
  return B;
}

TEST_F(QnContext, RingOfThreePairsMatchesDenseBfgsAndWoodburySolveMatchesDenseSolve) {
  // Five pairs go into three slots in the order 1, 2, 3, 1, 2. Pairs 3, 4 and 5 survive, the
  // oldest in slot 3 and the newest in slot 2, which gives the 1-based head 3 and tail 2 checked
  // below.
  lmsize = 3;
  a = 6;
  Vec x = {0.2, 0.1, -0.3, 1};
  step(x, {0, 0, 0, 0}, 0, 6);
  const std::vector<Vec> steps = {{1, 0.2, 0, 0}, {0, 1, 0.3, 0}, {0, 0, 1, -0.4}, {0.1, 0, 0, 1}, {0.3, -0.2, 0.5, 0.1}};
  for (size_t k = 0; k < steps.size(); ++k) step(x, steps[k], int(k) + 1, 6);
  const ZqQuasiNewton* q = zq->qn;
  EXPECT_EQ(nupdates, 5);
  EXPECT_EQ(q->col, 3);
  EXPECT_EQ(q->head, 3);
  EXPECT_EQ(q->tail, 2);
  // S is stored by variable with stride lmsize: variable i in 1-based slot p sits at i * 3 + p -
  // 1.
  EXPECT_EQ(S[0 * 3 + 2], steps[2][0]) << "slot 3 holds pair 3";
  EXPECT_EQ(S[3 * 3 + 0], steps[3][3]) << "slot 1 holds pair 4";
  std::vector<Vec> hs, hy;
  for (size_t k = 2; k < 5; ++k) {
    hs.push_back(steps[k]);
    hy.push_back(mul(kH, steps[k]));
  }
  // theta is read after the last step, since the dense reference must start from the same scale
  // that formQN left behind.
  const Mat dense = denseBfgs(theta, hs, hy);
  for (int j = 0; j < kN; ++j) {
    Vec e(kN, 0.0);
    e[size_t(j)] = 1.0;
    const Vec col = product(e);
    for (int i = 0; i < kN; ++i) EXPECT_NEAR(col[size_t(i)], dense[size_t(i)][size_t(j)], 1e-10);
  }

  // KKT matrix of order 5: [theta I, a^T; a, 0] with one constraint row a,
  // solved densely as the stand-in of the barrier's factorisation.
  const int N = 5;
  const Vec arow = {1, 2, 0, -1};
  Mat K(N, Vec(N, 0.0)), full(N, Vec(N, 0.0));
  for (int i = 0; i < kN; ++i) {
    K[size_t(i)][size_t(i)] = theta;
    K[4][size_t(i)] = K[size_t(i)][4] = arow[size_t(i)];
    for (int j = 0; j < kN; ++j) full[size_t(i)][size_t(j)] = dense[size_t(i)][size_t(j)];
    full[4][size_t(i)] = full[size_t(i)][4] = arow[size_t(i)];
  }
  // The callback below captures nothing, so it reaches the matrix and the solver through statics.
  // The matrix is assigned separately from its declaration so that it is set on every run.
  static Mat kStatic;
  kStatic = K;
  // Gaussian elimination with row pivoting, then back substitution. Matrix and right-hand side
  // come by value, so K and full stay intact for later calls.
  auto solve = [](Mat A, Vec b) {
    const size_t n = b.size();
    for (size_t c = 0; c < n; ++c) {
      size_t p = c;
      for (size_t r2 = c + 1; r2 < n; ++r2) {
        if (std::fabs(A[r2][c]) > std::fabs(A[p][c])) p = r2;
      }
      std::swap(A[c], A[p]);
      std::swap(b[c], b[p]);
      for (size_t r2 = c + 1; r2 < n; ++r2) {
        const double f = A[r2][c] / A[c][c];
        for (size_t k = c; k < n; ++k) A[r2][k] -= f * A[c][k];
        b[r2] -= f * b[c];
      }
    }
    for (size_t c = n; c-- > 0;) {
      for (size_t k = c + 1; k < n; ++k) b[c] -= A[c][k] * b[k];
      b[c] /= A[c][c];
    }
    return b;
  };
  static decltype(solve)* solver = &solve;
  zq->pre_m = 1;
  zq->routines.kkt_solve = [](ZQ_context*, double* rhs) {
    const Vec z = (*solver)(kStatic, Vec(rhs, rhs + 5));
    std::copy(z.begin(), z.end(), rhs);
    return 0;
  };
  const int n = kN, ld = 6;
  Vec A(36), KiU(N * 6), V(N * 6), work(N);
  lmKKTupdate(zq, &n, &lmsize, &a, &ld, &N, S.data(), Y.data(), M.data(), A.data(), KiU.data(), V.data(),
              work.data(), &theta, q->col, q->head);
  const Vec b = {1, -2, 0.5, 3, 0.7};
  // z first becomes the solution with K alone; lmKKTsolve then corrects it in place to the
  // solution with the full matrix, using what lmKKTupdate stored in A, KiU and V.
  Vec z = solve(K, b);
  lmKKTsolve(zq, &ld, &N, A.data(), KiU.data(), V.data(), z.data(), q->col);
  const Vec expected = solve(full, b);
  for (int i = 0; i < N; ++i) EXPECT_NEAR(z[size_t(i)], expected[size_t(i)], 1e-9);
  // With zero held pairs there is nothing to correct, and the vector must come back bit for bit.
  Vec unchanged = b;
  lmKKTsolve(zq, &ld, &N, A.data(), KiU.data(), V.data(), unchanged.data(), 0);
  EXPECT_EQ(unchanged, b);
}

TEST_F(QnContext, NonPositiveCurvatureSetsThetaToOne) {
  Vec x = {0, 0, 0, 0};
  step(x, {0, 0, 0, 0}, 0, 6);
  // y = -s: s^T y < 0.
  std::fill(zq->pre_obj_grad_prev, zq->pre_obj_grad_prev + kN, 0.0);
  const Vec s = {1, 0, 0, 0};
  zq->pre_obj_grad[0] = -1;
  for (int i = 1; i < kN; ++i) zq->pre_obj_grad[i] = 0;
  int it = 1;
  // Any value other than 1 will do; it shows that the 1.0 below was written by the call. formQN is
  // called directly because step() derives its gradients from kH, whose curvature is positive.
  theta = 0.25;
  formQN(zq, kN, gNew.data(), gOld.data(), s.data(), B.data(), &it, y.data(), Bs.data(), r.data(), lmsize, S.data(),
         Y.data(), M.data(), a, 6, &theta, &nupdates);
  EXPECT_EQ(theta, 1.0);
}

}  // namespace
