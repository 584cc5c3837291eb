// Problems defined through the older interface and evaluated by its
// routines: HS071 (min x0 x3 (x0 + x1 + x2) + x2, x0 x1 x2 x3 >= 25,
// sum x^2 = 40, 1 <= x <= 5, start (1, 5, 5, 1)) and a least-squares form
// of Rosenbrock's function. The routines count their calls in the Calls record that
// they receive as their user pointer; a routine that receives anything else
// fails with -500, as a host's routine without its data would.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "common/test_model_fixture.h"
#include "zoquel.h"

namespace older_test {

inline constexpr uint64_t kCallsMark = 0x6f6c646572e1a5c3ull;

struct Calls {
  uint64_t mark = kCallsMark;
  std::atomic<int> fc{0}, ga{0}, h{0}, hv{0};
  std::atomic<int> badArgs{0};      // calls with other sizes than the problem's
  std::atomic<int> subContext{0};   // calls made on another context than the host's
  ZQ_context* host = nullptr;
  int failCode = 0;                 // returned by the routine named in failIn
  int failIn = 0;                   // a ZQ_EVAL* code, 0 none
};

inline Calls* record(ZQ_context* zq, void* user) {
  auto* calls = static_cast<Calls*>(user);
  if (!calls || calls->mark != kCallsMark) return nullptr;
  if (zq != calls->host) ++calls->subContext;
  return calls;
}

// The upper triangle of the HS071 Lagrangian's Hessian, row-wise:
// (0,0) (0,1) (0,2) (0,3) (1,1) (1,2) (1,3) (2,2) (2,3) (3,3).
inline const int kHs071HessRows[10] = {0, 0, 0, 0, 1, 1, 1, 2, 2, 3};
inline const int kHs071HessCols[10] = {0, 1, 2, 3, 1, 2, 3, 2, 3, 3};

inline void hs071Hessian(const double* x, const double* lambda, double s, double* h) {
  const double l0 = lambda[0], l1 = lambda[1];
  h[0] = s * 2 * x[3] + l1 * 2;
  h[1] = s * x[3] + l0 * x[2] * x[3];
  h[2] = s * x[3] + l0 * x[1] * x[3];
  h[3] = s * (2 * x[0] + x[1] + x[2]) + l0 * x[1] * x[2];
  h[4] = l1 * 2;
  h[5] = l0 * x[0] * x[3];
  h[6] = s * x[0] + l0 * x[0] * x[2];
  h[7] = l1 * 2;
  h[8] = s * x[0] + l0 * x[0] * x[1];
  h[9] = l1 * 2;
}

// One routine for every request of HS071; Count is int or int64_t.
template <class Count>
int hs071(ZQ_context* zq, int code, int n, int m, Count nnzJ, Count nnzH, const double* x, const double* lambda,
          double* obj, double* c, double* objGrad, double* jac, double* hess, double* hessVector, void* user) {
  Calls* calls = record(zq, user);
  if (!calls) return ZQ_RC_CALLBACK_ERR;
  if (n != 4 || m != 2 || nnzJ != 8 || (nnzH != 10 && nnzH != 0)) ++calls->badArgs;
  if (calls->failIn == code) return calls->failCode;
  switch (code) {
    case ZQ_EVALFC:
      ++calls->fc;
      *obj = x[0] * x[3] * (x[0] + x[1] + x[2]) + x[2];
      c[0] = x[0] * x[1] * x[2] * x[3];
      c[1] = x[0] * x[0] + x[1] * x[1] + x[2] * x[2] + x[3] * x[3];
      return 0;
    case ZQ_EVALGA:
      ++calls->ga;
      objGrad[0] = x[3] * (2 * x[0] + x[1] + x[2]);
      objGrad[1] = x[0] * x[3];
      objGrad[2] = x[0] * x[3] + 1;
      objGrad[3] = x[0] * (x[0] + x[1] + x[2]);
      jac[0] = x[1] * x[2] * x[3];
      jac[1] = x[0] * x[2] * x[3];
      jac[2] = x[0] * x[1] * x[3];
      jac[3] = x[0] * x[1] * x[2];
      for (int j = 0; j < 4; ++j) jac[4 + j] = 2 * x[j];
      return 0;
    case ZQ_EVALH:
    case ZQ_EVALH_NO_F:
      ++calls->h;
      hs071Hessian(x, lambda, code == ZQ_EVALH ? 1.0 : 0.0, hess);
      return 0;
    case ZQ_EVALHV:
    case ZQ_EVALHV_NO_F: {
      ++calls->hv;
      double h[10], v[4];
      hs071Hessian(x, lambda, code == ZQ_EVALHV ? 1.0 : 0.0, h);
      // The vector comes in the array that takes the product.
      for (int j = 0; j < 4; ++j) v[j] = hessVector[j];
      for (int j = 0; j < 4; ++j) hessVector[j] = 0.0;
      for (int k = 0; k < 10; ++k) {
        const int r = kHs071HessRows[k], col = kHs071HessCols[k];
        hessVector[r] += h[k] * v[col];
        if (r != col) hessVector[col] += h[k] * v[r];
      }
      return 0;
    }
    default:
      return ZQ_RC_CALLBACK_ERR;
  }
}

// An older context whose routines receive `calls` and whose messages go to
// *out. The caller frees it with ZQL_free.
inline ZQ_context* newContext(Calls* calls, std::string* out) {
  ZQ_context* zq = ZQL_new_puts_subproblem(zq_test::collectText, calls, 0);
  if (!zq) return nullptr;
  zq->puts_user = out;
  calls->host = zq;
  return zq;
}

struct Routines {
  bool func = true, grad = true, hess = true;
  bool wide = false;  // the 64-bit forms
};

// HS071 defined by ZQL_init_problem (or its 64-bit form) on a new context.
struct OlderHs071 {
  Calls calls;
  std::string out;
  ZQ_context* zq = nullptr;
  int rc = 1;
  double obj = 0.0;
  std::vector<double> x = {1, 5, 5, 1}, lambda = std::vector<double>(6, 0.0);

  explicit OlderHs071(Routines r = {}, int hessopt = 1) {
    zq = newContext(&calls, &out);
    EXPECT_NE(zq, nullptr);
    setInt("hessopt", hessopt);
    const double lo[4] = {1, 1, 1, 1}, up[4] = {5, 5, 5, 5};
    const int cType[2] = {ZQL_CONTYPE_GENERAL, ZQL_CONTYPE_GENERAL};
    const double cLo[2] = {25, 40}, cUp[2] = {1e20, 40};
    const int jc[8] = {0, 0, 0, 0, 1, 1, 1, 1}, jv[8] = {0, 1, 2, 3, 0, 1, 2, 3};
    const int nnzH = hessopt == 1 ? 10 : 0;
    const int rc0 = r.wide ? ZQL_init_problem64(zq, 4, ZQL_OBJGOAL_MINIMIZE, ZQL_OBJTYPE_GENERAL, lo, up, 2, cType,
                                                cLo, cUp, 8, jv, jc, nnzH, kHs071HessRows, kHs071HessCols, x.data(),
                                                nullptr)
                           : ZQL_init_problem(zq, 4, ZQL_OBJGOAL_MINIMIZE, ZQL_OBJTYPE_GENERAL, lo, up, 2, cType, cLo,
                                              cUp, 8, jv, jc, nnzH, kHs071HessRows, kHs071HessCols, x.data(), nullptr);
    EXPECT_EQ(rc0, 0) << out;
    auto set = [&](bool on, auto setter32, auto setter64) {
      if (!on) return;
      EXPECT_EQ(r.wide ? setter64(zq, hs071<int64_t>) : setter32(zq, hs071<int>), 0);
    };
    set(r.func, ZQL_set_func_callback, ZQL_set_func_callback64);
    set(r.grad, ZQL_set_grad_callback, ZQL_set_grad_callback64);
    set(r.hess, ZQL_set_hess_callback, ZQL_set_hess_callback64);
    // The settings of the interior-point tests' HS071.
    setInt("outlev", 3);
    setInt("bar_switchrule", 0);
    setInt("bar_maxcrossit", 0);
    setDouble("feastol", 1e-8);
    setDouble("opttol", 1e-8);
  }
  ~OlderHs071() { ZQL_free(&zq); }
  OlderHs071(const OlderHs071&) = delete;
  OlderHs071& operator=(const OlderHs071&) = delete;

  void setInt(const char* name, int v) { EXPECT_EQ(ZQL_set_int_param_by_name(zq, name, v), 0) << name; }
  void setDouble(const char* name, double v) { EXPECT_EQ(ZQL_set_double_param_by_name(zq, name, v), 0) << name; }
  int solve() {
    rc = ZQL_solve(zq, x.data(), lambda.data(), 0, &obj, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    return rc;
  }
  std::string take() {
    std::string s;
    s.swap(out);
    return s;
  }
};

inline constexpr double kHs071Optimum = 17.0140173;

// Least squares: r0 = 10 (x1 - x0^2), r1 = 1 - x0 from (-1.2, 1), minimum 0
// at (1, 1); the residual Jacobian is dense, residual by residual.
struct LsqCalls {
  uint64_t mark = kCallsMark;
  std::atomic<int> res{0}, jac{0}, points{0};
};

inline void residuals(int code, const double* x, double* rsd, double* rsdJac, LsqCalls* calls) {
  if (code == ZQ_EVALR) {
    ++calls->res;
    rsd[0] = 10 * (x[1] - x[0] * x[0]);
    rsd[1] = 1 - x[0];
  } else if (code == ZQ_EVALRJ) {
    ++calls->jac;
    rsdJac[0] = -20 * x[0];
    rsdJac[1] = 10;
    rsdJac[2] = -1;
    rsdJac[3] = 0;
  }
}

inline LsqCalls* lsqRecord(void* user) {
  auto* calls = static_cast<LsqCalls*>(user);
  return calls && calls->mark == kCallsMark ? calls : nullptr;
}

inline int lsq32(ZQ_context*, int code, int n, int r, int nnzJ, const double* x, double* rsd, double* rsdJac,
                 void* user) {
  LsqCalls* calls = lsqRecord(user);
  if (!calls || n != 2 || r != 2 || nnzJ != 4) return ZQ_RC_CALLBACK_ERR;
  residuals(code, x, rsd, rsdJac, calls);
  return 0;
}

inline int lsq64(ZQ_context*, int code, int n, int r, int64_t nnzJ, const double* x, double* rsd, double* rsdJac,
          void* user) {
  LsqCalls* calls = lsqRecord(user);
  if (!calls || n != 2 || r != 2 || nnzJ != 4) return ZQ_RC_CALLBACK_ERR;
  residuals(code, x, rsd, rsdJac, calls);
  return 0;
}

inline int lsqPoints(ZQ_context*, int code, int n, int r, int nnzJ, int numPoints, const double* x, double* rsd,
              double* rsdJac, void* user) {
  LsqCalls* calls = lsqRecord(user);
  if (!calls || n != 2 || r != 2 || nnzJ != 4) return ZQ_RC_CALLBACK_ERR;
  for (int p = 0; p < numPoints; ++p, ++calls->points) {
    residuals(code, x + p * n, rsd ? rsd + p * r : nullptr, rsdJac ? rsdJac + p * nnzJ : nullptr, calls);
  }
  return 0;
}

// The least-squares problem on a new context whose routines receive
// `calls`, from (-1.2, 1), without routines yet.
inline ZQ_context* newLsqProblem(LsqCalls* calls, std::string* out) {
  ZQ_context* zq = ZQL_new_puts_subproblem(zq_test::collectText, calls, 0);
  if (!zq) return nullptr;
  zq->puts_user = out;
  const double x0[2] = {-1.2, 1.0};
  EXPECT_EQ(ZQL_lsq_init_problem(zq, 2, nullptr, nullptr, 2, nullptr, 0, nullptr, nullptr, x0, nullptr), 0) << *out;
  return zq;
}

}  // namespace older_test
