// The primal-dual system of a direct step in the barrier form of ZqIpState:
//
//   [ W + D + dW I    -A_E^T   -A_I^T        ] [dx]
//   [ -A_E            -dC I                  ] [dy]
//   [ -A_I                     -S Z^-1 - dC I] [dz]
//
// over the free variables, the equality rows and the inequality-side rows
// (W the Hessian of the Lagrangian, D the bound-row barrier diagonal).
// Lower triangle in coordinates, factorised by the library's MA27 or MA57
// routines in the barrier KKT workspace. The factorisation is repeated with
// a larger dW until the inertia is (free variables, rows) and with a small
// dC when the matrix is singular.
#pragma once

#include <cstdint>

#include "interior/linsys/direct_calls.h"

struct ZqIpState;
struct ZqLinSysWork;

class ZqIpKkt {
 public:
  explicit ZqIpKkt(ZqIpState& st);
  ~ZqIpKkt();
  ZqIpKkt(const ZqIpKkt&) = delete;
  ZqIpKkt& operator=(const ZqIpKkt&) = delete;

  // Forms and factorises at the current iterate with inertia correction.
  // 1 success; 0 when no perturbation below 1e40 gives the right inertia or
  // the factorisation fails.
  int factor();
  // Solves in place (order() entries, variables first). Returns 0 when
  // non-finite entries had to be replaced, the count of them otherwise
  // negated.
  int solve(double* rhs);
  int order() const { return N_; }

 private:
  void build(bool values, double dW, double dC);
  int tryFactor(double dW, double dC, bool* singular);

  ZqIpState& st_;
  ZqLinSysWork* w_ = nullptr;
  int code_ = 0;
  int N_ = 0;
  int64_t nz_ = 0;
  int* row_ = nullptr;
  int* colIdx_ = nullptr;
  double* val_ = nullptr;
  double* b_ = nullptr;   // refinement work
  double* r_ = nullptr;
  double* d_ = nullptr;
  bool analysed_ = false;
  ZqSysMatrix mat_{};
};
