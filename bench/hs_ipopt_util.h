// The HS models of hs_models.h through Ipopt's C interface (MUMPS, tol
// 1e-8, max_iter 3000, exact dense derivatives from hs_load_util.h): one
// solve from a given start, with its status, objective, iterations and the
// wall seconds of the IpoptSolve call.
#pragma once

#include <IpStdCInterface.h>

#include <chrono>
#include <cmath>
#include <vector>

#include "hs_load_util.h"
#include "hs_models.h"

namespace bench {

// The user data of the callbacks: the model and the last iteration count
// the intermediate callback saw.
struct HsIpoptData {
  const HsModel* model;
  int iters;
};

inline const HsModel& hsIpModel(UserDataPtr u) { return *static_cast<HsIpoptData*>(u)->model; }

inline Bool hsIpF(Index, Number* x, Bool, Number* f, UserDataPtr u) {
  double c[64];
  hsIpModel(u).evalD(x, f, c);
  return TRUE;
}

inline Bool hsIpGradF(Index, Number* x, Bool, Number* g, UserDataPtr u) {
  hsDerivatives(hsIpModel(u), x, g, nullptr);
  return TRUE;
}

inline Bool hsIpG(Index, Number* x, Bool, Index m, Number* g, UserDataPtr u) {
  double f = 0, c[64];
  hsIpModel(u).evalD(x, &f, c);
  for (int i = 0; i < m; ++i) g[i] = c[i];
  return TRUE;
}

inline Bool hsIpJac(Index n, Number* x, Bool, Index m, Index, Index* iRow, Index* jCol, Number* values,
                    UserDataPtr u) {
  if (!values) {
    for (int i = 0, k = 0; i < m; ++i)
      for (int j = 0; j < n; ++j, ++k) {
        iRow[k] = i;
        jCol[k] = j;
      }
    return TRUE;
  }
  hsDerivatives(hsIpModel(u), x, nullptr, values);
  return TRUE;
}

// Ipopt wants the lower triangle: entry (j, i) for our (i, j), i <= j.
inline Bool hsIpH(Index n, Number* x, Bool, Number s, Index, Number* lambda, Bool, Index, Index* iRow, Index* jCol,
                  Number* values, UserDataPtr u) {
  if (!values) {
    for (int i = 0, k = 0; i < n; ++i)
      for (int j = i; j < n; ++j, ++k) {
        iRow[k] = j;
        jCol[k] = i;
      }
    return TRUE;
  }
  hsHessian(hsIpModel(u), x, s, lambda, values);
  return TRUE;
}

inline Bool hsIpIter(Index, Index iter, Number, Number, Number, Number, Number, Number, Number, Number, Index,
                     UserDataPtr u) {
  static_cast<HsIpoptData*>(u)->iters = iter;
  return TRUE;
}

struct HsIpoptRun {
  int status = 0;  // Ipopt's ApplicationReturnStatus; 0 solved
  double obj = NAN;
  int iters = 0;
  double seconds = 0.0;
};

inline HsIpoptRun runHsIpopt(const HsModel& m, const std::vector<double>& start) {
  std::vector<double> xl = m.xLo, xu = m.xUp, gl = m.cLo, gu = m.cUp;
  IpoptProblem p = CreateIpoptProblem(m.n, xl.data(), xu.data(), m.m, gl.data(), gu.data(), m.m * m.n,
                                      m.n * (m.n + 1) / 2, 0, hsIpF, hsIpG, hsIpGradF, hsIpJac, hsIpH);
  AddIpoptNumOption(p, const_cast<char*>("tol"), 1e-8);
  AddIpoptIntOption(p, const_cast<char*>("max_iter"), 3000);
  AddIpoptStrOption(p, const_cast<char*>("linear_solver"), const_cast<char*>("mumps"));
  AddIpoptIntOption(p, const_cast<char*>("print_level"), 0);
  AddIpoptStrOption(p, const_cast<char*>("sb"), const_cast<char*>("yes"));
  SetIntermediateCallback(p, hsIpIter);
  std::vector<double> x = start, g(size_t(std::max(m.m, 1))), mg(size_t(std::max(m.m, 1))), ml(size_t(m.n)),
                      mu(size_t(m.n));
  HsIpoptData data{&m, 0};
  HsIpoptRun r;
  const auto t0 = std::chrono::steady_clock::now();
  r.status = IpoptSolve(p, x.data(), m.m > 0 ? g.data() : nullptr, &r.obj, m.m > 0 ? mg.data() : nullptr,
                        ml.data(), mu.data(), &data);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  r.iters = data.iters;
  FreeIpoptProblem(p);
  return r;
}

}  // namespace bench
