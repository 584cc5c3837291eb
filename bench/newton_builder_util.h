// Builds the barrier block of an LP or QP at a chosen barrier parameter, so
// that the Newton systems can be assembled, factorised and solved without
// the iteration; and the unreduced Newton system of that iterate as a dense
// matrix for comparison. Shared by the linear-system tests and the Newton
// system benchmark.
//
// The barrier form: equality rows, inequality rows with one slack each
// (a'x - s = lo, or -a'x - s = -up for a row bounded above only), fixed-
// variable rows, and one bound row per finite variable bound (x - s = lo or
// -x - s = -up). Slack steps are relative, so a slack's Jacobian entry is -s
// and its diagonal Sigma = lambda s; the condensed term is s / lambda.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "core/context.h"
#include "interior/barrier.h"
#include "interior/eliminated_rows.h"
#include "interior/linsys/kkt_system.h"
#include "linalg/linsys_work.h"

namespace newton {

constexpr double kInf = 1e30;

// min 1/2 x'Qx + c'x, rlo <= A x <= rup, xlo <= x <= xup; Q one triangle.
struct Qp {
  int n = 0, m = 0;
  std::vector<double> xlo, xup, rlo, rup;
  std::vector<int> ar, ac;
  std::vector<double> av;
  std::vector<int> qr, qc;
  std::vector<double> qv;
};

// Owns every array the block points at.
struct Build {
  std::vector<int> jr, jc, hr, hc, bndVar, bndIsLower, fixVar;
  std::vector<double> jv, hv, xB, lambdaB, sigma, sigmaInv, honour;
  int numSlacks = 0;

  // Fills zq->bar for the problem at barrier parameter mu. Slacks alternate
  // by a fixed pattern between nearly active (s ~ mu, lambda ~ 1) and
  // inactive (s ~ 1, lambda ~ mu), as late barrier iterates do.
  void fill(ZQ_context* zq, const Qp& p, double mu) {
    ZqBarrier& B = *zq->bar;
    std::vector<int> eqRows, inRows, sense;
    for (int i = 0; i < p.m; ++i) {
      const bool lo = p.rlo[size_t(i)] > -kInf, up = p.rup[size_t(i)] < kInf;
      if (lo && up && p.rlo[size_t(i)] == p.rup[size_t(i)])
        eqRows.push_back(i);
      else if (lo || up)
        inRows.push_back(i);
    }
    std::vector<int> rowOf(size_t(p.m), -1);
    int r = 0;
    for (int i : eqRows) rowOf[size_t(i)] = r++;
    for (int i : inRows) rowOf[size_t(i)] = r++;
    const int numEq = int(eqRows.size()), numIn = int(inRows.size());
    bndVar.clear();
    bndIsLower.clear();
    fixVar.clear();
    for (int j = 0; j < p.n; ++j) {
      const double lo = p.xlo[size_t(j)], up = p.xup[size_t(j)];
      if (lo > -kInf && up < kInf && lo == up) {
        fixVar.push_back(j);
        continue;
      }
      if (lo > -kInf) {
        bndVar.push_back(j);
        bndIsLower.push_back(1);
      }
      if (up < kInf) {
        bndVar.push_back(j);
        bndIsLower.push_back(0);
      }
    }
    const int numBnd = int(bndVar.size()), numFix = int(fixVar.size());
    numSlacks = numIn + numBnd;
    B.numBarVars = p.n;
    B.numEqRows = numEq;
    B.numIneqRows = numIn;
    B.numRows = numEq + numIn;
    B.numFixRows = numFix;
    B.numBndRows = numBnd;
    B.numSlacks = numSlacks;
    B.numCons = B.numRows + numFix + numBnd;
    B.numPrimal = p.n + numSlacks;
    B.coneDim = 0;
    // Iterate.
    xB.assign(size_t(B.numPrimal), 0.0);
    lambdaB.assign(size_t(B.numCons), 0.0);
    sigma.assign(size_t(std::max(numSlacks, 1)), 0.0);
    sigmaInv.assign(size_t(std::max(numSlacks, 1)), 0.0);
    for (int j = 0; j < p.n; ++j) xB[size_t(j)] = 0.5 + 0.1 * double(j % 5);
    for (int i = 0; i < numEq; ++i) lambdaB[size_t(i)] = 0.3 - 0.1 * double(i % 4);
    auto slackPos = [&](int t) { return t < numIn ? p.n + t : p.n + t; };
    for (int t = 0; t < numSlacks; ++t) {
      const bool active = (t * 7 + 3) % 5 < 2;
      const double scale = 1.0 + 0.25 * double(t % 3);
      const double s = active ? mu * scale : scale;
      const double lam = active ? scale : mu / scale;
      const int row = t < numIn ? numEq + t : B.numRows + numFix + (t - numIn);
      xB[size_t(slackPos(t))] = s;
      lambdaB[size_t(row)] = lam;
      sigma[size_t(t)] = lam * s;
      sigmaInv[size_t(t)] = s / lam;
    }
    // Jacobian: equality rows, inequality rows, bound rows, fixed rows, then
    // the slack entries.
    jr.clear();
    jc.clear();
    jv.clear();
    std::vector<std::vector<std::pair<int, double>>> byRow(size_t(p.m));
    for (size_t k = 0; k < p.ar.size(); ++k) byRow[size_t(p.ar[k])].push_back({p.ac[k], p.av[k]});
    auto emitRows = [&](const std::vector<int>& rows) {
      for (int i : rows) {
        const double sgn = p.rlo[size_t(i)] > -kInf ? 1.0 : -1.0;
        for (const auto& [c, v] : byRow[size_t(i)]) {
          jr.push_back(rowOf[size_t(i)]);
          jc.push_back(c);
          jv.push_back(sgn * v);
        }
      }
    };
    emitRows(eqRows);
    B.eqJacNnz = int64_t(jr.size());
    emitRows(inRows);
    B.ineqJacNnz = int64_t(jr.size()) - B.eqJacNnz;
    const int bndBegin = B.numRows + numFix;
    for (int j = 0; j < numBnd; ++j) {
      jr.push_back(bndBegin + j);
      jc.push_back(bndVar[size_t(j)]);
      jv.push_back(bndIsLower[size_t(j)] ? 1.0 : -1.0);
    }
    for (int f = 0; f < numFix; ++f) {
      jr.push_back(B.numRows + f);
      jc.push_back(fixVar[size_t(f)]);
      jv.push_back(1.0);
    }
    for (int t = 0; t < numSlacks; ++t) {
      const int row = t < numIn ? numEq + t : bndBegin + (t - numIn);
      jr.push_back(row);
      jc.push_back(slackPos(t));
      jv.push_back(-xB[size_t(slackPos(t))]);
    }
    B.jacNnz = int64_t(jr.size());
    B.jacRowB = jr.data();
    B.jacColB = jc.data();
    B.jacValB = jv.data();
    hr.clear();
    hc.clear();
    hv.clear();
    for (size_t k = 0; k < p.qr.size(); ++k) {
      hr.push_back(std::max(p.qr[k], p.qc[k]));
      hc.push_back(std::min(p.qr[k], p.qc[k]));
      hv.push_back(p.qv[k]);
    }
    B.hessNnzB = int64_t(hr.size());
    B.hessRowB = hr.data();
    B.hessColB = hc.data();
    B.hessValB = hv.data();
    B.xB = xB.data();
    B.lambdaB = lambdaB.data();
    B.slackSigma = sigma.data();
    B.slackSigmaInv = sigmaInv.data();
    B.bndVar = bndVar.data();
    B.bndIsLower = bndIsLower.data();
    B.fixVar = fixVar.data();
    honour.assign(size_t(p.n), 0.0);
    B.varHonour = honour.data();
    B.mu = mu;
    B.feasErr = 1.0;
    B.optErr = 1.0;
    B.lbfgsSigma = 1.0;
    B.fracToBoundary = 0.995;
    zq->pre_n = p.n;
    zq->pre_m = p.m;
    zq->pclass.is_lp = p.qv.empty() ? 1 : 0;
    zq->pclass.is_qp = p.qv.empty() ? 0 : 1;
  }

  // Changes the values of the iterate for a new barrier parameter (same
  // structure), as the next iterations do.
  void moveTo(ZQ_context* zq, const Qp& p, double mu) {
    ZqBarrier& B = *zq->bar;
    const int numIn = B.numIneqRows, numEq = B.numEqRows, bndBegin = B.numRows + B.numFixRows;
    for (int t = 0; t < numSlacks; ++t) {
      const bool active = (t * 7 + 3) % 5 < 2;
      const double scale = 1.0 + 0.25 * double(t % 3);
      const double s = active ? mu * scale : scale;
      const double lam = active ? scale : mu / scale;
      const int row = t < numIn ? numEq + t : bndBegin + (t - numIn);
      xB[size_t(p.n + t)] = s;
      lambdaB[size_t(row)] = lam;
      sigma[size_t(t)] = lam * s;
      sigmaInv[size_t(t)] = s / lam;
      jv[size_t(B.jacNnz - numSlacks + t)] = -s;
    }
    B.mu = mu;
  }
};

// The unreduced Newton system of the block's iterate, dense column-major
// (numPrimal + numCons): [H 0 Jx'; 0 Sigma Js'; Jx Js -D] with pertH on the
// Hessian diagonal and D the regularisation the last assembly recorded.
inline std::vector<double> denseNewton(const ZQ_context* zq) {
  const ZqBarrier& B = *zq->bar;
  const int np = B.numPrimal, m = B.numCons, n = np + m;
  std::vector<double> K(size_t(n) * size_t(n), 0.0);
  auto at = [&](int i, int j) -> double& { return K[size_t(i) + size_t(j) * size_t(n)]; };
  for (int64_t e = 0; e < B.hessNnzB; ++e) {
    at(B.hessRowB[e], B.hessColB[e]) += B.hessValB[e];
    if (B.hessRowB[e] != B.hessColB[e]) at(B.hessColB[e], B.hessRowB[e]) += B.hessValB[e];
  }
  for (int j = 0; j < B.numBarVars; ++j) at(j, j) += B.kkt.pertH;
  for (int t = 0; t < B.numSlacks; ++t) {
    const int pos = t < B.numIneqRows ? B.numBarVars + t : B.numBarVars + B.coneDim + t;
    at(pos, pos) = B.slackSigma[t];
  }
  for (int64_t e = 0; e < B.jacNnz; ++e) {
    at(np + B.jacRowB[e], B.jacColB[e]) += B.jacValB[e];
    at(B.jacColB[e], np + B.jacRowB[e]) += B.jacValB[e];
  }
  for (int i = 0; i < m; ++i) at(np + i, np + i) -= B.kkt.regRow ? B.kkt.regRow[i] : 0.0;
  return K;
}

// A right-hand side with entries of both signs on every unknown.
inline std::vector<double> testRhs(const ZQ_context* zq) {
  const ZqBarrier& B = *zq->bar;
  std::vector<double> v(size_t(B.numPrimal + B.numCons));
  for (size_t i = 0; i < v.size(); ++i) v[i] = std::sin(1.0 + 0.7 * double(i)) + 0.2;
  return v;
}

// Solver code, form and shared storage of the KKT system, then its set-up.
inline void setupKkt(ZQ_context* zq, int code, int form, bool shared = false) {
  zq->tail.linsys_solver[0] = zq->tail.linsys_solver[1] = code;
  zq->eff.linsolver = code == kSolverHost ? 5 : code;
  zq->bar->linsysFormKKT = zq->bar->linsysFormAUG = form;
  zq->bar->kkt.shared = shared ? 1 : 0;
  if (form == kFormIneqs && !zq->bar->agElimRow) barrierAgTAgInit(zq);
  barrierKKTalloc(zq);
  barrierKKTinit(zq);
}

}  // namespace newton
