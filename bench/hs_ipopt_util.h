// The HS models of hs_models.h through Ipopt's C interface (MUMPS, tol
// 1e-8, no output), with the same model code and exact derivatives as our
// runs: one solve from a given start point.
#pragma once

#include <IpStdCInterface.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <vector>

#include "hs_load_util.h"
#include "hs_models.h"

inline Bool ipF(Index, Number* x, Bool, Number* f, UserDataPtr u) {
  double c[64];
  static_cast<const HsModel*>(u)->evalD(x, f, c);
  return TRUE;
}

inline Bool ipGradF(Index, Number* x, Bool, Number* g, UserDataPtr u) {
  hsDerivatives(*static_cast<const HsModel*>(u), x, g, nullptr);
  return TRUE;
}

inline Bool ipG(Index, Number* x, Bool, Index m, Number* g, UserDataPtr u) {
  double f = 0, c[64];
  static_cast<const HsModel*>(u)->evalD(x, &f, c);
  for (int i = 0; i < m; ++i) g[i] = c[i];
  return TRUE;
}

inline Bool ipJac(Index n, Number* x, Bool, Index m, Index, Index* iRow, Index* jCol, Number* values, UserDataPtr u) {
  if (!values) {
    for (int i = 0, k = 0; i < m; ++i)
      for (int j = 0; j < n; ++j, ++k) {
        iRow[k] = i;
        jCol[k] = j;
      }
    return TRUE;
  }
  hsDerivatives(*static_cast<const HsModel*>(u), x, nullptr, values);
  return TRUE;
}

// Ipopt wants the lower triangle: entry (j, i) for our (i, j), i <= j.
inline Bool ipH(Index n, Number* x, Bool, Number s, Index, Number* lambda, Bool, Index, Index* iRow, Index* jCol,
         Number* values, UserDataPtr u) {
  if (!values) {
    for (int i = 0, k = 0; i < n; ++i)
      for (int j = i; j < n; ++j, ++k) {
        iRow[k] = j;
        jCol[k] = i;
      }
    return TRUE;
  }
  hsHessian(*static_cast<const HsModel*>(u), x, s, lambda, values);
  return TRUE;
}

struct IpoptRun {
  int status = 0;
  double obj = NAN;
  double seconds = 0.0;  // wall time of IpoptSolve
};

inline IpoptRun runIpopt(const HsModel& m, const std::vector<double>& start) {
  std::vector<double> xl = m.xLo, xu = m.xUp, gl = m.cLo, gu = m.cUp;
  IpoptProblem p = CreateIpoptProblem(m.n, xl.data(), xu.data(), m.m, gl.data(), gu.data(), m.m * m.n,
                                      m.n * (m.n + 1) / 2, 0, ipF, ipG, ipGradF, ipJac, ipH);
  AddIpoptNumOption(p, const_cast<char*>("tol"), 1e-8);
  AddIpoptIntOption(p, const_cast<char*>("print_level"), 0);
  AddIpoptStrOption(p, const_cast<char*>("sb"), const_cast<char*>("yes"));
  std::vector<double> x = start, g(size_t(std::max(m.m, 1))), mg(size_t(std::max(m.m, 1))), ml(size_t(m.n)),
                      mu(size_t(m.n));
  IpoptRun r;
  const auto t0 = std::chrono::steady_clock::now();
  r.status = IpoptSolve(p, x.data(), m.m > 0 ? g.data() : nullptr, &r.obj, m.m > 0 ? mg.data() : nullptr,
                        ml.data(), mu.data(), const_cast<HsModel*>(&m));
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  FreeIpoptProblem(p);
  return r;
}
