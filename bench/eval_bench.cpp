// Evaluation layer: forward-difference gradients against the cost of the
// host routine they call (n + 1 calls of a routine of known cost, on one
// thread and on a team), and the limited-memory BFGS product and update
// against plain vector passes (4 * lmsize ddot/daxpy passes over n).
//
// Reported counters: "per_call_us" (cost c of one routine call, measured
// alone), "ratio" (time / ((n + 1) c)), and for the quasi-Newton kernels
// "vs_passes" (time / time of the vector passes).
#include <benchmark/benchmark.h>

#include <cblas.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "core/context.h"
#include "eval/findiff.h"
#include "eval/quasi_newton.h"
#include "model/callback.h"
#include "model/model.h"
#include "zoquel.h"

namespace {

// Measures library kernels as multiples of reference work timed in the same run, so results carry
// over between machines better than raw times. The gradient benchmark builds a context around an
// objective of fixed cost, times that objective alone, and divides the gradient time by n + 1 such
// calls. The quasi-Newton benchmarks share one static LmStore, built on first use, and divide by a
// cached time for plain BLAS passes. The update benchmark keeps changing that shared store, so its
// state carries over from one run to the next.
constexpr int kN = 2000;

// A fixed amount of arithmetic: the known cost of one routine call.
double burn(double seed) {
  // Each step needs the previous result, which keeps the loop serial, and the factor below one
  // keeps the value bounded: a seed of 0.5 ends near 0.490.
  double a = seed;
  for (int k = 0; k < 20000; ++k) a = a * 0.999999 + 1e-9;
  return a;
}

// Writes nothing but the result it is handed, so calls on several threads do not disturb each
// other. The burn term is scaled by 1e-30 to keep the loop's result in use without changing the
// objective: at x = 0.5 the sum is 1000 and the added 5e-31 is lost in rounding.
int costlyObjective(ZQ_context*, ZQ_cb*, const ZQ_eval_request* q, ZQ_eval_result* r, void*) {
  double s = 0;
  for (int j = 0; j < kN; ++j) s += q->x[j];
  *r->obj = s + burn(q->x[0]) * 1e-30;
  return 0;
}

// Averages 2000 direct calls on the calling thread. Null context and callback are fine here
// because costlyObjective ignores both.
double secondsPerCall() {
  std::vector<double> x(kN, 0.5);
  double obj = 0;
  ZQ_eval_request q{};
  q.x = x.data();
  ZQ_eval_result r{};
  r.obj = &obj;
  const auto t0 = std::chrono::steady_clock::now();
  const int reps = 2000;
  for (int k = 0; k < reps; ++k) costlyObjective(nullptr, nullptr, &q, &r, nullptr);
  benchmark::DoNotOptimize(obj);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count() / reps;
}

struct FdModel {
  ZQ_context* zq = nullptr;
  ZQ_cb* cb = nullptr;
  explicit FdModel(int threads) {
    ZQ_new(&zq);
    zq->opt.outlev = 0;
    ZQ_add_vars(zq, kN, nullptr);
    ZQ_add_eval_callback(zq, 1, 0, nullptr, costlyObjective, &cb);
    // The last argument, where loadHsModel passes hsGrad, is null: the callback brings no gradient
    // routine, so its gradient has to come from differences.
    ZQ_set_cb_grad(zq, cb, -1, nullptr, 0, nullptr, nullptr, nullptr);
    ZQ_set_cb_gradopt(zq, cb, 2);
    ZQ_update(zq);
    zq->opt.findiff_numthreads = threads;
    zq->opt.concurrent_evals = 1;
  }
  ~FdModel() { ZQ_free(&zq); }
};

void BM_ForwardDifferenceGradient(benchmark::State& state) {
  const int threads = int(state.range(0));
  FdModel m(threads);
  // Measured before the timed loop, so the calibration calls do not count towards the gradient
  // time.
  const double c = secondsPerCall();
  std::vector<double> x(kN, 0.5), g(kN);
  for (auto _ : state) {
    std::fill(g.begin(), g.end(), 0.0);
    computeFinDiffGACallback(m.zq, m.cb, x.data(), g.data(), nullptr, nullptr, nullptr, nullptr, nullptr);
    benchmark::DoNotOptimize(g.data());
  }
  state.counters["per_call_us"] = c * 1e6;
  // A rate divides by elapsed seconds and kInvert flips it, giving time / (iterations * (n + 1) *
  // c). With 10 iterations and c = 20 us the reference is 0.4002 s, so a loop of 0.44 s reports
  // about 1.1; an ideal split over 8 threads would report 0.125.
  state.counters["ratio"] = benchmark::Counter(double(state.iterations()) * (kN + 1) * c,
                                               benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
// Real time matters for the threaded run: CPU time of the main thread would leave out work done by
// the team.
BENCHMARK(BM_ForwardDifferenceGradient)->Arg(1)->Arg(8)->Unit(benchmark::kMillisecond)->UseRealTime();

// Limited-memory storage with lmsize pairs over n variables.
constexpr int kLm = 20;
constexpr int kBig = 1000000;

// Members initialise in declaration order, and Y, y, v and out copy earlier ones, so S and s must
// stay ahead of them. S and Y take 160 MB each (1000000 * 20 doubles).
struct LmStore {
  ZQ_context* zq = ZQL_new();
  std::vector<double> S = std::vector<double>(size_t(kBig) * kLm), Y = S, M = std::vector<double>(4 * kLm * kLm);
  double theta = 1.0;
  int nupdates = 0;
  std::vector<double> s = std::vector<double>(kBig), y = s, v = s, out = s;
  LmStore() {
    for (int p = 0; p < kLm; ++p) update(p);
    for (int j = 0; j < kBig; ++j) v[size_t(j)] = std::sin(0.3 * j);
  }
  ~LmStore() { ZQL_free(&zq); }
  // Builds a pair with y a positive multiple of s, between 2 and 8 by j % 7, so sty is positive as
  // BFGS needs. The frequency depends on p, which makes the pairs differ.
  void update(int p) {
    double sty = 0, yty = 0, sts = 0;
    for (int j = 0; j < kBig; ++j) {
      s[size_t(j)] = std::cos(0.001 * j * (p + 1));
      y[size_t(j)] = (2.0 + (j % 7)) * s[size_t(j)];
      sty += s[size_t(j)] * y[size_t(j)];
      yty += y[size_t(j)] * y[size_t(j)];
      sts += s[size_t(j)] * s[size_t(j)];
    }
    ZqQuasiNewton* q = zqQuasiNewton(zq);
    updateb(zq, kBig, kLm, 2 * kLm, s.data(), sty, yty, sts, y.data(), S.data(), Y.data(), M.data(), &theta,
            &nupdates, &q->col, &q->head, &q->tail, q->D, q->SS, q->SY);
  }
};

// The first call pays for twenty updates, so callers fetch the store before their timed loop.
LmStore& store() {
  static LmStore st;
  return st;
}

// 2 lmsize ddot and 2 lmsize daxpy passes over n contiguous values.
double passesSeconds() {
  // Computed once and cached, keeping the fastest of five repetitions to damp noise from the
  // machine.
  static double seconds = [] {
    std::vector<double> a(kBig, 1.0), b(kBig, 0.5);
    double best = 1e30;
    for (int rep = 0; rep < 5; ++rep) {
      const auto t0 = std::chrono::steady_clock::now();
      double acc = 0;
      for (int k = 0; k < 2 * kLm; ++k) acc += cblas_ddot(kBig, a.data(), 1, b.data(), 1);
      for (int k = 0; k < 2 * kLm; ++k) cblas_daxpy(kBig, 1e-9, a.data(), 1, b.data(), 1);
      benchmark::DoNotOptimize(acc);
      best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count());
    }
    return best;
  }();
  return seconds;
}

void BM_VectorPasses(benchmark::State& state) {
  std::vector<double> a(kBig, 1.0), b(kBig, 0.5);
  for (auto _ : state) {
    double acc = 0;
    for (int k = 0; k < 2 * kLm; ++k) acc += cblas_ddot(kBig, a.data(), 1, b.data(), 1);
    for (int k = 0; k < 2 * kLm; ++k) cblas_daxpy(kBig, 1e-9, a.data(), 1, b.data(), 1);
    benchmark::DoNotOptimize(acc);
  }
}
BENCHMARK(BM_VectorPasses)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LimitedMemoryProduct(benchmark::State& state) {
  LmStore& st = store();
  const double base = passesSeconds();
  for (auto _ : state) {
    // Fetched after store() has run its updates, so col and head describe the filled history.
    const ZqQuasiNewton* q = st.zq->qn;
    getbv(st.zq, kBig, kLm, 2 * kLm, st.v.data(), st.S.data(), st.Y.data(), st.M.data(), st.out.data(), &st.theta,
          q->col, q->head);
    benchmark::DoNotOptimize(st.out.data());
  }
  state.counters["vs_passes"] = benchmark::Counter(double(state.iterations()) * base,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LimitedMemoryProduct)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LimitedMemoryUpdate(benchmark::State& state) {
  LmStore& st = store();
  const double base = passesSeconds();
  // These products belong to the pair left in s and y by the last constructor update. They are
  // formed outside the loop, so the timing covers updateb without them.
  double sty = 0, yty = 0, sts = 0;
  for (int j = 0; j < kBig; ++j) {
    sty += st.s[size_t(j)] * st.y[size_t(j)];
    yty += st.y[size_t(j)] * st.y[size_t(j)];
    sts += st.s[size_t(j)] * st.s[size_t(j)];
  }
  for (auto _ : state) {
    ZqQuasiNewton* q = zqQuasiNewton(st.zq);
    updateb(st.zq, kBig, kLm, 2 * kLm, st.s.data(), sty, yty, sts, st.y.data(), st.S.data(), st.Y.data(), st.M.data(),
            &st.theta, &st.nupdates, &q->col, &q->head, &q->tail, q->D, q->SS, q->SY);
  }
  state.counters["vs_passes"] = benchmark::Counter(double(state.iterations()) * base,
                                                   benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_LimitedMemoryUpdate)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
