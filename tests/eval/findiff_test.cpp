// Finite-difference gradients: steps, bounds, failures, evaluation counts,
// threads and the noise estimate.
#include <omp.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "eval/dispatch.h"
#include "eval/findiff.h"
#include "eval_model_fixture.h"
#include "runtime/debug_files.h"

namespace {

// 2^-26 is the square root of the double precision epsilon 2^-52, and kCentral is its cube root:
// the relative steps expected of forward and central differences.
constexpr double kForward = 0x1p-26;
constexpr double kCentral = 6.055527206397526e-6;

HostRoutine sumOfSquares() {
  return [](const ZQ_eval_request* q, ZQ_eval_result* r) {
    *r->obj = q->x[0] * q->x[0] + q->x[1] * q->x[1];
    return 0;
  };
}

TEST(FiniteDifferences, StepRuleAndItsReplacements) {
  EvalModel t(2);
  ZQ_cb* cb = t.addCallback(1, {}, sumOfSquares(), {0, 1});
  t.load();
  ZQ_context* zq = t.zq;
  const double x[] = {0.5, -8};
  // The step is the relative step times max(1, |x_j|): 0.5 leaves it unscaled and -8 multiplies it
  // by 8, with a positive sign. The last argument picks the forward (1) or central (0) step, and 2
  // in the place before it gives the negative side.
  EXPECT_DOUBLE_EQ(getFinDiffDelta(zq, cb, 0, x, 1, 1), kForward);
  EXPECT_DOUBLE_EQ(getFinDiffDelta(zq, cb, 1, x, 1, 1), 8 * kForward);
  EXPECT_DOUBLE_EQ(getFinDiffDelta(zq, cb, 1, x, 1, 0), 8 * kCentral);
  EXPECT_DOUBLE_EQ(getFinDiffDelta(zq, cb, 1, x, 2, 0), -8 * kCentral);

  // The option, then the context's steps, then the callback's own steps win.
  zq->opt.findiff_relstepsize = 1e-4;
  EXPECT_DOUBLE_EQ(getFinDiffDelta(zq, cb, 0, x, 1, 1), 1e-4);
  const double ctxSteps[] = {0.0, 5e-5};
  ASSERT_EQ(ZQL_set_findiff_relstepsizes(zq, ctxSteps), 0);
  // The zero entry in ctxSteps sets nothing for x0, so the option's 1e-4 still applies there.
  EXPECT_DOUBLE_EQ(getFinDiffDelta(zq, cb, 0, x, 1, 1), 1e-4);
  EXPECT_DOUBLE_EQ(getFinDiffDelta(zq, cb, 1, x, 1, 1), 8 * 5e-5);
  // Without a callback the context's steps are still used, here for a central difference, whose
  // usual kCentral they replace.
  EXPECT_DOUBLE_EQ(getFinDiffDelta(zq, nullptr, 1, x, 1, 0), 8 * 5e-5);
  ASSERT_EQ(ZQ_set_cb_relstepsize(zq, cb, 1, 1e-3), 0);
  EXPECT_DOUBLE_EQ(getFinDiffDelta(zq, cb, 1, x, 1, 1), 8 * 1e-3);
  ASSERT_EQ(ZQL_set_findiff_relstepsizes(zq, nullptr), 0);
  EXPECT_EQ(zq->fd_rel_steps, nullptr);
}

TEST(FiniteDifferences, ForwardStepsHonourTheBounds) {
  const double h = kForward;
  const struct {
    double x, lo, up;
    int honour;
    // In the third case the point has 0.2h of room above and 0.1h below, so neither h nor -h fits;
    // the step is half the width, 0.15h, which ends at 0.25h. The fixed variable keeps 2h because
    // |x| = 2.
    double expected;
  } cases[] = {
      {1.0, -1.0, 1.0, 1, -h},                     // at the upper bound: backward
      {0.0, -1.0, 1.0, 1, h},                       // inside: unchanged
      {0.1 * h, 0.0, 0.3 * h, 1, 0.15 * h},         // bounds closer than h: the halved step that fits
      {2.0, 2.0, 2.0, 1, 2 * h},                    // fixed: unadjusted
      {1.0, -1.0, 1.0, 0, h},                       // bounds not honoured
  };
  for (const auto& c : cases) {
    EvalModel t(1);
    ZQ_cb* cb = t.addCallback(1, {}, [](const ZQ_eval_request*, ZQ_eval_result* r) { *r->obj = 0; return 0; }, {0});
    EXPECT_EQ(ZQ_set_var_lobnd(t.zq, 0, c.lo), 0);
    EXPECT_EQ(ZQ_set_var_upbnd(t.zq, 0, c.up), 0);
    EXPECT_EQ(ZQ_set_var_honorbnd(t.zq, 0, c.honour), 0);
    t.load();
    const double x[] = {c.x};
    EXPECT_DOUBLE_EQ(getFinDiffDelta(t.zq, cb, 0, x, 1, 1), c.expected) << c.x << " [" << c.lo << ", " << c.up << "]";
  }
}

TEST(FiniteDifferences, EvaluationErrorAtTheStepHalvesItWithoutError) {
  EvalModel t(1);
  const double x0 = 1.0;
  ZQ_cb* cb = t.addCallback(1, {}, [&](const ZQ_eval_request* q, ZQ_eval_result* r) {
    // 1 + 2^-26 is exact in double precision, so the comparison hits the first trial step, and the
    // halved step misses it.
    if (q->x[0] == x0 + kForward) return -502;
    *r->obj = q->x[0] * q->x[0];
    return 0;
  }, {0});
  t.load();
  double x[] = {x0}, g[] = {0};
  ASSERT_EQ(computeFinDiffGACallback(t.zq, cb, x, g, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  const double h = kForward / 2;
  // Both sides do the same arithmetic, so equality is exact: (1 + 2^-27)^2 rounds to 1 + 2^-26,
  // and 2^-26 / 2^-27 = 2.
  EXPECT_EQ(g[0], ((x0 + h) * (x0 + h) - x0 * x0) / h);
  // The perturbed entry has to be put back, and a recovered failure leaves no return code.
  EXPECT_EQ(x[0], x0);
  EXPECT_EQ(t.zq->return_code, 0);
}

TEST(FiniteDifferences, EvaluationCountsAndPatterns) {
  EvalModel t(3, 1);
  int callsA = 0, callsB = 0;
  // A: forward differences of the objective, which depends on x0 and x1 only.
  t.addCallback(1, {}, [&](const ZQ_eval_request* q, ZQ_eval_result* r) {
    ++callsA;
    *r->obj = q->x[0] * q->x[1];
    return 0;
  }, {0, 1});
  // B: central differences of c0 = x2^2 (pattern: x2).
  ZQ_cb* b = t.addCallback(0, {0}, [&](const ZQ_eval_request* q, ZQ_eval_result* r) {
    ++callsB;
    r->c[0] = q->x[2] * q->x[2];
    return 0;
  }, {}, {0}, {2});
  // addCallback chose gradopt 2, as no gradient routine was given; 3 switches B to central
  // differences.
  ASSERT_EQ(ZQ_set_cb_gradopt(t.zq, b, 3), 0);
  EXPECT_EQ(ZQ_set_con_upbnd(t.zq, 0, 1.0), 0);
  t.load();
  ZQ_context* zq = t.zq;
  double x[] = {2, 3, 4}, obj = 0, c[1] = {0}, g[3] = {0, 0, 0};
  std::vector<double> jac(size_t(zq->app_nnzJ), 0.0);
  ASSERT_EQ(evaluateGA(zq, x, &obj, c, g, jac.data(), nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(callsA, 3);  // n + 1 over the two variables of its pattern
  EXPECT_EQ(callsB, 3);  // 2n + 1 over its one variable
  // The count is averaged over the two callbacks, not summed: 6 calls are charged as 3.
  EXPECT_EQ(zq->num_fc_evals, (3 + 3) / 2);
  EXPECT_NEAR(g[0], 3.0, 1e-6);
  EXPECT_NEAR(g[1], 2.0, 1e-6);
  EXPECT_EQ(g[2], 0.0);
  // The tight tolerance tells the schemes apart: a forward difference of x2^2 at 4 is off by its
  // step, about 4 * 2^-26 = 6e-8, while a central one is exact up to rounding.
  EXPECT_NEAR(jac[size_t(t.jacPos(0, 2))], 8.0, 1e-8);
}

// f = sum_i sin((i+1) x_i) and c_k = prod of two neighbours, forward
// differences on a team of `threads`.
struct Gradient {
  std::vector<double> g, jac;
  int fc;
};

// inside and overlaps are passed together or both left null, since overlaps is used whenever
// inside is set.
Gradient differencedGradient(int threads, int concurrent, std::atomic<int>* inside, std::atomic<int>* overlaps) {
  const int n = 24, m = 3;
  EvalModel t(n, m);
  t.zq->opt.findiff_numthreads = threads;
  t.zq->opt.concurrent_evals = concurrent;
  std::vector<int> all(n);
  for (int j = 0; j < n; ++j) all[size_t(j)] = j;
  std::vector<int> jc, jv;
  for (int k = 0; k < m; ++k) {
    // Row k gets entries for x_k and x_(k+1), so the three rows touch x0 to x3.
    jc.insert(jc.end(), {k, k});
    jv.insert(jv.end(), {k, k + 1});
  }
  ZQ_cb* cb = t.addCallback(1, {0, 1, 2}, [=](const ZQ_eval_request* q, ZQ_eval_result* r) {
    // fetch_add returns the earlier value, so anything above 0 means another thread is already in
    // the routine. The sleep widens the window in which an overlap would show.
    if (inside && inside->fetch_add(1) > 0) overlaps->fetch_add(1);
    if (inside) std::this_thread::sleep_for(std::chrono::microseconds(50));
    double f = 0;
    for (int j = 0; j < n; ++j) f += std::sin((j + 1) * q->x[j]);
    *r->obj = f;
    for (int k = 0; k < m; ++k) r->c[k] = q->x[k] * q->x[k + 1];
    if (inside) inside->fetch_sub(1);
    return 0;
  }, all, jc, jv);
  const double up[] = {10, 10, 10};
  EXPECT_EQ(ZQ_set_con_upbnds_all(t.zq, up), 0);
  t.load();
  std::vector<double> x(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) x[size_t(j)] = 0.1 * j - 0.7;
  Gradient out{std::vector<double>(size_t(n), 0.0), std::vector<double>(size_t(t.zq->app_nnzJ), 0.0), 0};
  EXPECT_EQ(computeFinDiffGACallback(t.zq, cb, x.data(), out.g.data(), out.jac.data(), nullptr, nullptr, nullptr,
                                     nullptr),
            1);
  out.fc = t.zq->num_fc_evals;
  return out;
}

TEST(FiniteDifferences, ThreadsGiveBitIdenticalResults) {
  const Gradient one = differencedGradient(1, 1, nullptr, nullptr);
  const Gradient four = differencedGradient(4, 1, nullptr, nullptr);
  // One base evaluation plus one for each of the 24 variables, whatever the team size.
  EXPECT_EQ(one.fc, 25);
  EXPECT_EQ(four.fc, one.fc);
  ASSERT_EQ(one.g.size(), four.g.size());
  // memcmp demands equal bits, so a rounding difference from another order of operations would
  // fail.
  EXPECT_EQ(std::memcmp(one.g.data(), four.g.data(), one.g.size() * sizeof(double)), 0);
  EXPECT_EQ(std::memcmp(one.jac.data(), four.jac.data(), one.jac.size() * sizeof(double)), 0);
  EXPECT_NEAR(one.g[3], 4 * std::cos(4 * (0.3 - 0.7)), 1e-6);
}

TEST(FiniteDifferences, SerialisedRoutinesNeverOverlapOnATeam) {
  std::atomic<int> inside{0}, overlaps{0};
  differencedGradient(4, 0, &inside, &overlaps);
  EXPECT_EQ(overlaps.load(), 0);
}

TEST(FiniteDifferences, ThreadMessageOncePerContext) {
  EvalModel t(3);
  t.zq->opt.findiff_numthreads = 3;
  ZQ_cb* cb = t.addCallback(1, {}, sumOfSquares(), {0, 1});
  t.load();
  t.take();
  double x[] = {1, 2, 3}, g[3];
  // Two gradients on one context must yield a single line; it names the 3 threads requested,
  // although the pattern has two variables.
  for (int k = 0; k < 2; ++k) {
    std::fill(g, g + 3, 0.0);
    ASSERT_EQ(computeFinDiffGACallback(t.zq, cb, x, g, nullptr, nullptr, nullptr, nullptr, nullptr), 1);
  }
  EXPECT_EQ(t.take(), "Zoquel performing finite-difference gradient computation in parallel with 3 threads.\n");
}

// Curvature factor of f = 0.5 a ||x||^2 (a = 1e4) with n variables, at a
// point of norm 0.01 where the second differences stand well above the noise.
double curvature(int n) {
  EvalModel t(n);
  t.zq->opt.findiff_estnoise = 2;
  std::vector<int> all(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) all[size_t(j)] = j;
  t.addCallback(1, {}, [n](const ZQ_eval_request* q, ZQ_eval_result* r) {
    double s = 0;
    for (int j = 0; j < n; ++j) s += q->x[j] * q->x[j];
    *r->obj = 0.5 * 1e4 * s;
    return 0;
  }, all);
  t.load();
  // The entries are scaled so that ||x|| = 0.01 for each n; f is then 0.5 * 1e4 * 1e-4 = 0.5.
  std::vector<double> x(static_cast<size_t>(n), 0.01 / std::sqrt(double(n)));
  int evals = 0;
  estimateNoiseLevel(t.zq, x.data(), &evals);
  EXPECT_GT(evals, 0);
  EXPECT_LE(evals, 20);
  return t.zq->fd_curv;
}

TEST(FiniteDifferences, CurvatureFactorDoesNotGrowWithTheDimension) {
  const double small = curvature(2), large = curvature(1000);
  RecordProperty("kappa", std::to_string(small) + " " + std::to_string(large));
  EXPECT_NEAR(small, 1e4, 500);
  // The second derivative along any unit direction is 1e4, so both sizes must agree; a factor
  // proportional to n would be 500 times larger at 1000 than at 2.
  EXPECT_NEAR(large, small, 0.01 * small);
}

TEST(FiniteDifferences, NoiseEstimateOfAStructuredObjectiveNeedsNoEvaluation) {
  EvalModel t(2);
  EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 0, 1.0), 0);
  t.load();
  t.zq->fd_noise = 1e-3;
  const double x[] = {1, 1};
  int evals = -1;
  EXPECT_EQ(estimateNoiseLevel(t.zq, x, &evals), 1);
  EXPECT_EQ(evals, 0);
  // The stale 1e-3 is replaced by 2^-52, and evals, started at -1, must be written as 0.
  EXPECT_EQ(t.zq->fd_noise, 0x1p-52);
}

}  // namespace

namespace {

std::string readAll(FILE* f) {
  std::string s;
  // Writing left the position at the end, and C requires a repositioning between output and input
  // on the same stream.
  std::rewind(f);
  for (int c; (c = std::fgetc(f)) != EOF;) s.push_back(char(c));
  return s;
}

// With debug 1 the estimate at the start reports to the log; a later one
// writes its line into the summary debug stream of the algorithm that runs.
TEST(FiniteDifferences, NoiseEstimateReportsByIteration) {
  struct Case {
    const char* name;
    int iteration, algorithm;
    bool inLog, inBarrierFile, inActiveFile;
  } cases[] = {
      {"start: the log", 0, 1, true, false, false},
      {"later, interior point", 12, 1, false, true, false},
      {"later, conjugate gradients", 12, 2, false, true, false},
      {"later, active set", 12, 3, false, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EvalModel t(2);
    t.addCallback(1, {}, sumOfSquares(), {0, 1});
    t.load();
    t.take();
    t.zq->opt.debug = 1;
    t.zq->opt.outlev = 1;
    t.zq->opt.findiff_estnoise = 1;
    t.zq->num_iters = c.iteration;
    t.zq->eff.algorithm = c.algorithm;
    ZqDebugFiles bar{}, act{};
    bar.stream[0] = std::tmpfile();
    act.stream[0] = std::tmpfile();
    t.zq->drv.dbg_bar = &bar;
    t.zq->drv.dbg_act = &act;
    const double x[] = {0.3, 0.7};
    int evals = 0;
    const int r = estimateNoiseLevel(t.zq, x, &evals);
    // bar and act are destroyed before t, so the context must not keep pointers to them.
    t.zq->drv.dbg_bar = t.zq->drv.dbg_act = nullptr;
    const std::string log = t.take(), inBar = readAll(bar.stream[0]), inAct = readAll(act.stream[0]);
    std::fclose(bar.stream[0]);
    std::fclose(act.stream[0]);
    char line[200];
    // The expected line uses the values the estimate left in the context, so it is built after the
    // call.
    std::snprintf(line, sizeof line,
                  "***Relative objective error estimation updated: Success=%d, ErrBound=%e, CurvFactor=%e\n", r,
                  t.zq->fd_noise, t.zq->fd_curv);
    EXPECT_EQ(log.find("Relative error") != std::string::npos, c.inLog) << log;
    EXPECT_EQ(inBar, c.inBarrierFile ? line : "");
    EXPECT_EQ(inAct, c.inActiveFile ? line : "");
  }
}

}  // namespace
