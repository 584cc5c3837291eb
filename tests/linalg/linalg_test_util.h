// Shared set-up of the linear-algebra tests: a context whose BLAS layer runs
// on a chosen back end, output capture and comparison helpers.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>
#include <vector>

#include "core/context.h"
#include "linalg/blas_table.h"

enum class Backend { Builtin, Linked, Loaded };

inline const char* backendName(Backend b) {
  return b == Backend::Builtin ? "built-in" : b == Backend::Linked ? "linked" : "loaded";
}

// A context for kernel tests: messages on (outlev 1), debug off, the chosen
// BLAS back end set up. Released with its BLAS table.
class TestContext {
 public:
  explicit TestContext(Backend b = Backend::Builtin, const char* lib = nullptr) {
    zq_ = ZQL_new();
    zq_->opt.outlev = 1;
    setBackend(b, lib);
  }
  ~TestContext() {
    endBlasLapack(&zq_->blas_table);
    ZQL_free(&zq_);
  }
  TestContext(const TestContext&) = delete;
  TestContext& operator=(const TestContext&) = delete;

  void setBackend(Backend b, const char* lib = nullptr) {
    endBlasLapack(&zq_->blas_table);
    zq_->blas_initialized = 0;
    int choice = b == Backend::Builtin ? 0 : b == Backend::Linked ? 1 : 2;
#ifdef ZQ_BLAS_FIXTURE_FULL
    if (b == Backend::Loaded && !lib) lib = ZQ_BLAS_FIXTURE_FULL;
#endif
    const int outlev = zq_->opt.outlev;
    zq_->opt.outlev = 0;
    initBlasLapack(zq_, &choice, lib, &zq_->blas_initialized, &zq_->blas_table);
    zq_->opt.outlev = outlev;
    zq_->eff.blasoption = choice;
  }
  ZQ_context* get() const { return zq_; }
  operator ZQ_context*() const { return zq_; }
  ZQ_context* operator->() const { return zq_; }

 private:
  ZQ_context* zq_ = nullptr;
};

// Standard output produced while running f.
template <class F>
std::string captureOutput(F&& f) {
  testing::internal::CaptureStdout();
  f();
  return testing::internal::GetCapturedStdout();
}

inline std::vector<double> randomVector(std::mt19937& rng, size_t n, double lo = -1.0,
                                        double hi = 1.0) {
  std::uniform_real_distribution<double> d(lo, hi);
  std::vector<double> v(n);
  for (double& x : v) x = d(rng);
  return v;
}

inline double relDiff(double a, double b) { return std::fabs(a - b) / std::max(1.0, std::fabs(b)); }

inline void expectNear(const std::vector<double>& got, const std::vector<double>& want,
                       double tol = 1e-12) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_LE(relDiff(got[i], want[i]), tol) << "entry " << i << ": " << got[i] << " vs " << want[i];
}
