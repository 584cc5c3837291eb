// Kernels of the linear-algebra layer across back ends: dense products on the
// built-in loops, the linked CBLAS through the layer, the linked CBLAS called
// directly (the layer's overhead is the ratio of the two) and, when
// ZQ_BLAS_FIXTURE names a library, a library loaded at run time; sparse
// products on the loops and on the parallel sparse back end; J^T J pattern
// and values per entry of the product.
#include <benchmark/benchmark.h>

#include <cblas.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <random>
#include <vector>

#include "core/context.h"
#include "linalg/blas.h"
#include "linalg/blas_table.h"
#include "linalg/sparse_products.h"

namespace {

// A context on back end 0 (built-in), 1 (linked) or 2 (loaded library).
struct BenchContext {
  ZQ_context* zq;
  bool ok = true;
  explicit BenchContext(int choice) : zq(ZQL_new()) {
    const char* lib = std::getenv("ZQ_BLAS_FIXTURE");
    if (choice == 2 && !lib) ok = false;
    initBlasLapack(zq, &choice, lib, &zq->blas_initialized, &zq->blas_table);
    zq->eff.blasoption = choice;
  }
  ~BenchContext() {
    endBlasLapack(&zq->blas_table);
    ZQL_free(&zq);
  }
};

std::vector<double> randomVector(size_t n, unsigned seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(-1, 1);
  std::vector<double> v(n);
  for (double& x : v) x = u(rng);
  return v;
}

// Back-end argument of the dense benchmarks: 0 built-in loops, 1 linked CBLAS
// through the layer, 2 loaded library, 3 linked CBLAS called directly.
constexpr int kDirect = 3;

void BM_Dgemm(benchmark::State& state) {
  const int choice = int(state.range(0));
  BenchContext ctx(choice == kDirect ? 1 : choice);
  if (!ctx.ok) {
    state.SkipWithError("set ZQ_BLAS_FIXTURE to a BLAS library path");
    return;
  }
  const int n = int(state.range(1)), t = 1;
  const double one = 1.0, zero = 0.0;
  auto a = randomVector(size_t(n) * n, 1), b = randomVector(size_t(n) * n, 2);
  std::vector<double> c(size_t(n) * n);
  for (auto _ : state) {
    if (choice == kDirect)
      cblas_dgemm(CblasColMajor, CblasNoTrans, CblasNoTrans, n, n, n, one, a.data(), n, b.data(), n, zero,
                  c.data(), n);
    else
      cdgemm(ctx.zq, &t, &t, &n, &n, &n, &one, a.data(), &n, b.data(), &n, &zero, c.data(), &n);
    benchmark::DoNotOptimize(c.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(n) * n * n);
}
BENCHMARK(BM_Dgemm)->ArgsProduct({{0, 1, 2, kDirect}, {64, 200, 512}});

void BM_Dgemv(benchmark::State& state) {
  const int choice = int(state.range(0));
  BenchContext ctx(choice == kDirect ? 1 : choice);
  if (!ctx.ok) {
    state.SkipWithError("set ZQ_BLAS_FIXTURE to a BLAS library path");
    return;
  }
  const int n = int(state.range(2)), inc = 1, trans = int(state.range(1));
  const double one = 1.0, zero = 0.0;
  auto a = randomVector(size_t(n) * n, 3), x = randomVector(n, 4);
  std::vector<double> y(n);
  for (auto _ : state) {
    if (choice == kDirect)
      cblas_dgemv(CblasColMajor, trans == 1 ? CblasNoTrans : CblasTrans, n, n, one, a.data(), n, x.data(), inc,
                  zero, y.data(), inc);
    else
      cdgemv(ctx.zq, &trans, &n, &n, &one, a.data(), &n, x.data(), &inc, &zero, y.data(), &inc);
    benchmark::DoNotOptimize(y.data());
  }
  state.SetItemsProcessed(state.iterations() * int64_t(n) * n);
}
BENCHMARK(BM_Dgemv)->ArgsProduct({{0, 1, 2, kDirect}, {1, 2}, {200, 1024}});

// Random sparse matrix with about `perRow` entries per row, sorted rows.
struct Sparse {
  int rows, cols;
  std::vector<int64_t> ptr{0}, col64;
  std::vector<int> col;
  std::vector<double> val;
  Sparse(int r, int c, int perRow, bool upper) : rows(r), cols(c) {
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> pick(0, c - 1);
    for (int i = 0; i < r; ++i) {
      std::vector<int> cs;
      if (upper) cs.push_back(i);
      for (int k = 0; k < perRow; ++k) {
        int j = pick(rng);
        if (upper && j < i) j = i + (j % std::max(1, c - i));
        cs.push_back(j);
      }
      std::sort(cs.begin(), cs.end());
      cs.erase(std::unique(cs.begin(), cs.end()), cs.end());
      for (int j : cs) {
        col.push_back(j);
        col64.push_back(j);
        val.push_back(1.0 / (1 + i + j));
      }
      ptr.push_back(int64_t(val.size()));
    }
  }
};

void BM_SparseAv(benchmark::State& state) {
  BenchContext ctx(0);
  ctx.zq->eff.blasoption = int(state.range(0));
  const bool transposed = state.range(1) != 0;
  static const Sparse a(200000, 150000, 12, false);
  const auto x = randomVector(transposed ? a.rows : a.cols, 5);
  std::vector<double> y(transposed ? a.cols : a.rows);
  for (auto _ : state) {
    if (transposed)
      multiplyATv_csr64(ctx.zq, 0, 1, a.cols, a.rows, a.ptr.back(), nullptr, a.val.data(), a.ptr.data(),
                        a.col64.data(), x.data(), y.data());
    else
      multiplyAv_csr64(ctx.zq, 0, 1, a.cols, a.rows, a.ptr.back(), nullptr, a.val.data(), a.ptr.data(),
                       a.col64.data(), x.data(), y.data());
    benchmark::DoNotOptimize(y.data());
  }
  state.SetItemsProcessed(state.iterations() * a.ptr.back());
}
BENCHMARK(BM_SparseAv)->ArgsProduct({{0, 1}, {0, 1}});

void BM_SparseHv(benchmark::State& state) {
  BenchContext ctx(0);
  ctx.zq->eff.blasoption = int(state.range(0));
  static const Sparse h(200000, 200000, 8, true);
  const auto x = randomVector(h.cols, 6);
  std::vector<double> y(h.rows);
  for (auto _ : state) {
    multiplyHv_csr64(ctx.zq, 0, 1, h.rows, nullptr, h.val.data(), h.ptr.data(), h.col64.data(), x.data(),
                     y.data());
    benchmark::DoNotOptimize(y.data());
  }
  state.SetItemsProcessed(state.iterations() * h.ptr.back());
}
BENCHMARK(BM_SparseHv)->Arg(0)->Arg(1);

// J^T J of a random J with `rows` rows, rows / 12 columns and 6 entries a
// row: the pattern count (arg 1 = 0) or the values (arg 1 = 1); items are the
// stored entries of the product's upper triangle.
const Sparse& jacobianOfSize(int rows) {
  static std::vector<std::unique_ptr<Sparse>> cache;
  for (const auto& j : cache)
    if (j->rows == rows) return *j;
  cache.push_back(std::make_unique<Sparse>(rows, std::max(1, rows / 12), 6, false));
  return *cache.back();
}

void BM_JtJ(benchmark::State& state) {
  BenchContext ctx(0);
  const Sparse& j = jacobianOfSize(int(state.range(0)));
  const bool values = state.range(1) != 0;
  int64_t count = 0;
  getNnzATA_CSR(ctx.zq, j.rows, j.cols, j.ptr.back(), j.ptr.data(), j.col.data(), j.col64.data(), &count);
  std::vector<double> v(count);
  for (auto _ : state) {
    if (values) {
      multiplyATA_CSR(ctx.zq, 1, j.rows, j.cols, j.ptr.back(), j.val.data(), j.ptr.data(), j.col.data(),
                      j.col64.data(), nullptr, count, nullptr, nullptr, v.data());
      benchmark::DoNotOptimize(v.data());
    } else {
      int64_t c = 0;
      getNnzATA_CSR(ctx.zq, j.rows, j.cols, j.ptr.back(), j.ptr.data(), j.col.data(), j.col64.data(), &c);
      benchmark::DoNotOptimize(c);
    }
  }
  state.SetItemsProcessed(state.iterations() * count);
  state.counters["entries"] = double(count);
}
BENCHMARK(BM_JtJ)->ArgsProduct({{12000, 60000, 240000}, {0, 1}});

}  // namespace
