// KKT assembly: the values of the current iterate, written in the block
// order of the structure (kkt_system.cpp) by the column fill counters.
#include "interior/linsys/kkt_assembly.h"

#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "interior/barrier.h"
#include "interior/linsys/kkt_system.h"
#include "interior/linsys/linsys_debug.h"
#include "interior/linsys/triangle_pattern.h"
#include "linalg/linsys_work.h"
#include "options/option_rows.h"
#include "runtime/profile.h"
#include "runtime/alloc.h"

namespace {

constexpr int kKkt = 1;
constexpr double kRegCap = 1e-8;
constexpr double kRegFloor = 1e-15;
constexpr double kBigBound = 1e20;

int hessoptGN() { return optWord("hessopt", "gauss_newton"); }

bool noPivoting(const ZQ_context* zq) {
  const ZqLinSysWork* w = zq->tail.linsys[kLinsysKktBarrier - 1];
  const bool ma57Static = zq->tail.linsys_solver[kKkt] == kSolverMa57 && w &&
                          (w->icntl[6] == 2 || w->icntl[6] == 3);
  return ma57Static || zq->opt.linsolver_pivottol <= 0.0;
}

// The regularisation decision of an updating assembly; leaves regKKT or
// regAUG, the candidate and the applied value.
void decideRegularisation(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqKktSystem& k = b->kkt;
  const double E = std::max(b->feasErr, b->optErr);
  double cand = std::min(kRegCap, 0.01 * E);
  if (barrierHasSlacks(b)) cand = std::min(cand, b->mu);
  k.regCandidate = cand;
  double delta = 0.0;
  if (!k.holdsAug) {
    if (k.regularize_kkt > 2 || k.secondLevel > 2 || b->regularizeNowKKT) {
      delta = cand;
      if ((b->regularizeNowKKT && (k.regKKT > 0.0 || b->numCons == 0)) || k.secondLevel > 2)
        k.pertH = std::max(k.pertH, kRegFloor);
    }
  } else if (k.regularize_aug > 2 || b->regularizeNowAUG) {
    delta = b->mu > 0.0 ? 1e-8 * std::min(E, b->mu) : 1e-8 * E;
    if (b->iter == 0 && delta <= 5e-16) delta = 1e-8;
    delta = std::min(delta, kRegCap);
  }
  if (noPivoting(zq)) delta = std::max(delta, kRegFloor);
  if (k.holdsAug)
    k.regAUG = delta;
  else
    k.regKKT = delta;
  k.regApplied = (b->inFeasibleMode && b->feasibleNow) ? 0.0 : delta;
}

// Form 3: where each Hessian and each A_E^T A_E entry lands in the merged
// pattern (sorted by column, then row).
void buildMergeMaps(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqKktSystem& k = b->kkt;
  ZqKktNewton& x = b->kktx;
  const int64_t nm = k.hessMergedNnz;
  auto find = [&](int r, int c) -> int64_t {
    const int hi = std::max(r, c), lo = std::min(r, c);
    int64_t a = k.hessColStart[lo], z = k.hessColStart[lo + 1];
    while (a < z) {
      const int64_t mid = (a + z) / 2;
      if (k.hessMergedRow[mid] < hi)
        a = mid + 1;
      else
        z = mid;
    }
    return a;
  };
  zql_malloc_double(zq, &x.mergedVals, std::max<int64_t>(nm, 1));
  zql_malloc_nnzint(zq, &x.hessToMerged, std::max<int64_t>(b->hessNnzB, 1));
  zql_malloc_nnzint(zq, &x.ataToMerged, std::max<int64_t>(b->ataNnz, 1));
  for (int64_t e = 0; e < b->hessNnzB; ++e) x.hessToMerged[e] = find(b->hessRowB[e], b->hessColB[e]);
  for (int64_t e = 0; e < b->ataNnz; ++e) x.ataToMerged[e] = find(b->ataRow[e], b->ataCol[e]);
  x.mapsReady = 1;
}

double slackJacCoef(const ZqBarrier* b, int t) { return b->jacValB[barrierSlackJacPos(b, t)]; }

}  // namespace

bool barrierHasSlacks(const ZqBarrier* b) { return b->numSlacks > 0 || b->cone.K > 0; }

int barrierSlackPos(const ZqBarrier* b, int t) {
  return t < b->numIneqRows ? b->numBarVars + t : b->numBarVars + b->coneDim + t;
}

int64_t barrierSlackJacPos(const ZqBarrier* b, int t) {
  const int64_t base = b->jacNnz - (b->numSlacks + b->coneDim);
  return t < b->numIneqRows ? base + t : base + b->coneDim + t;
}

int barrierKKTexpectedNeg(const ZQ_context* zq) {
  const ZqBarrier* b = zq->bar;
  return barrierKKTkeptRows(zq) + (b->cone.expanded ? 2 * b->cone.K : 0);
}

void barrierKKTnewtonRelease(ZQ_context* zq) {
  if (!zq->bar) return;
  ZqKktNewton& x = zq->bar->kktx;
  zql_free_double(&x.mergedVals);
  zql_free_nnzint(&x.hessToMerged);
  zql_free_nnzint(&x.ataToMerged);
  zql_free_double(&x.elimD);
  zql_free_double(&x.bndInv);
  zql_free_nnzint(&x.bndJacPos);
  zql_free_double(&x.elimRhs);
  zql_free_int(&x.rowUnknown);
  zql_free_double(&x.rowWork);
  zql_free_double(&x.coneWork);
  zql_free_double(&x.gatherWork);
  zql_free_nnzint(&x.elimJacPos);
  ataPlanFree(&x.agPlan);
  zql_free_double(&x.solveWork);
  zql_free_double(&x.evalWork);
  zql_free_double(&x.denseWork);
  x.rowUnknownLen = x.rowUnknownForm = 0;
  x.rowWorkLen = x.coneWorkLen = x.gatherWorkLen = 0;
  x.elimJacLen = -1;
  x.solveWorkLen = x.evalWorkLen = x.denseWorkLen = 0;
  x.mapsReady = 0;
  x.factorsUnusable = 0;
  x.earlyStopped = 0;
}

namespace {

// Form 3: the per-structure lists of the eliminated rows, made when the
// structure is new: the Jacobian entry of each of their entries, and A_E by
// columns.
void elimRowMaps(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqKktNewton& x = b->kktx;
  if (x.elimJacPos && x.elimJacLen == b->agNnz) return;
  const int64_t nnz = b->agNnz;
  zqAlloc(zq, &x.elimJacPos, std::max<int64_t>(nnz, 1));
  const int64_t first = b->eqJacNnz, last = b->eqJacNnz + b->ineqJacNnz + b->numBndRows;
  int64_t q = 0;
  for (int64_t e = first; e < last && q < nnz; ++e)
    if (b->agElimRow[b->jacRowB[e]]) x.elimJacPos[q++] = e;
  ataPlanBuild(zq, &x.agPlan, nnz > 0 ? b->agNumRows : 0, b->numBarVars, b->agRowStart, b->agColIdx);
  x.elimJacLen = nnz;
}

}  // namespace

const int64_t* barrierElimJacPositions(ZQ_context* zq) {
  elimRowMaps(zq);
  return zq->bar->kktx.elimJacPos;
}

void barrierAtaValues(ZQ_context* zq, double* out) {
  ZqBarrier* b = zq->bar;
  if (b->agNumRows == 0 || b->numBarVars == 0 || b->agNnz == 0) return;
  elimRowMaps(zq);
  ataPlanValues(b->kktx.agPlan, b->agNumRows, b->agNnz, b->agRowStart, b->agColIdx, b->agVal, b->ataNnz,
                b->ataRow, b->ataCol, out);
}

double barrierBoundCoef(const ZqBarrier* b, int j) {
  const int64_t e = b->kktx.bndJacPos ? b->kktx.bndJacPos[j] : -1;
  return e >= 0 ? b->jacValB[e] : 1.0;
}

int getAgDAg(ZQ_context* zq, double* out) {
  ZqBarrier* b = zq->bar;
  ZqKktNewton& x = b->kktx;
  const int m = b->numCons;
  const int ineqEnd = b->numEqRows + b->numIneqRows;
  const int bndBegin = b->numCons - b->numBndRows;
  // D per eliminated row: multiplier over slack.
  for (int i = 0; i < m; ++i) {
    x.elimD[i] = 0.0;
    if (!b->agElimRow || !b->agElimRow[i]) continue;
    int t = -1;
    if (i >= b->numEqRows && i < ineqEnd) t = i - b->numEqRows;
    if (i >= bndBegin) t = b->numIneqRows + (i - bndBegin);
    if (t < 0) continue;
    x.elimD[i] = b->lambdaB[i] / b->xB[barrierSlackPos(b, t)];
  }
  // Entries of the eliminated rows in the order of the set-up's coordinate
  // list, scaled by sqrt(D) for the product, then put back unscaled.
  const int64_t* jacOf = barrierElimJacPositions(zq);
  for (int64_t q = 0; q < b->agNnz; ++q) {
    const int64_t e = jacOf[b->agPos[q]];
    b->agVal[q] = b->jacValB[e] * std::sqrt(std::max(0.0, x.elimD[b->jacRowB[e]]));
  }
  barrierAtaValues(zq, out);
  for (int64_t q = 0; q < b->agNnz; ++q) b->agVal[q] = b->jacValB[jacOf[b->agPos[q]]];
  return 0;
}

void proximalityUpdateKKT(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  const int h = zq->eff.hessopt;
  if (h != optWord("hessopt", "exact") && h != hessoptGN()) return;
  // The proximal weight acts only in the feasibility phase.
  const double rho = b->barrierMode == 3 ? b->proximalWeight : 0.0;
  if (rho == 0.0) return;
  ZqKktSystem& k = b->kkt;
  const int n = std::min(zq->pre_n, b->numBarVars);
  const int mode = zq->opt.bar_switchobj;
  for (int j = 0; j < n; ++j) {
    if (mode == optWord("bar_switchobj", "scalarprox"))
      k.values[k.diagPos[j]] += rho * b->proximalScale * b->proximalScale;
    else if (mode == optWord("bar_switchobj", "diagprox") && b->proximalDiag)
      k.values[k.diagPos[j]] += rho * b->proximalDiag[j];
  }
}

void barrierKKTform(ZQ_context* zq, int update) {
  LinsysTimer timer(zq, kZqWallKktForm);
  ZqBarrier* b = zq->bar;
  ZqKktSystem& k = b->kkt;
  ZqKktNewton& x = b->kktx;
  const int code = zq->tail.linsys_solver[kKkt];
  const int nx = b->numBarVars, m = b->numCons, form = k.form;
  const bool A = k.holdsAug != 0;
  const bool lbfgs = zq->eff.hessopt == optWord("hessopt", "lbfgs");
  if (update) decideRegularisation(zq);
  const double delta = k.regApplied;
  const double eqDual = A ? k.regAUG : k.regKKT;
  const double pertH = A ? 0.0 : k.pertH;
  std::fill(k.regRow, k.regRow + m, 0.0);
  auto record = [&](int row, double v) {
    if (!A) k.regRow[row] = v;
  };
  if (!x.elimD) zql_malloc_double(zq, &x.elimD, std::max(m, 1));
  if (!x.elimRhs) zql_malloc_double(zq, &x.elimRhs, std::max(m, 1));
  if (!x.bndInv) zql_malloc_double(zq, &x.bndInv, std::max(b->numBndRows, 1));
  if (!x.bndJacPos) zql_malloc_nnzint(zq, &x.bndJacPos, std::max(b->numBndRows, 1));
  // Values are written in assembled order; code 6 gathers them into the
  // sorted column order at the end.
  double* vals = code == kSolverPardiso ? barrierNewtonWork(zq, &x.gatherWork, &x.gatherWorkLen, k.nz) : k.values;
  if (code == kSolverPardiso) std::fill(vals, vals + k.nz, 0.0);
  std::fill(k.fill, k.fill + k.n, 0);
  auto put = [&](int col, double v) { vals[k.colStart[col] - 1 + k.fill[col]++] = v; };
  const int* unknown = barrierKKTrowUnknownMap(zq, form);
  const int fixBegin = b->numRows, bndBegin = b->numRows + b->numFixRows;
  const int coneBegin = b->numEqRows + b->numIneqRows;
  const int coneEnd = b->cone.K > 0 ? coneBegin + b->cone.N : coneBegin;
  const int auxBegin = b->numRows - b->numConicQuadVars;
  const int auxVarBegin = nx - b->coneQuad.totalDim;

  // Hessian block; the structure placed the missing diagonals after it.
  if (form == kFormIneqs) {
    if (!x.mapsReady) buildMergeMaps(zq);
    const int64_t nm = k.hessMergedNnz;
    std::fill(x.mergedVals, x.mergedVals + nm, 0.0);
    for (int64_t e = 0; e < b->hessNnzB; ++e) x.mergedVals[x.hessToMerged[e]] += b->hessValB[e];
    getAgDAg(zq, b->ataVal);
    for (int64_t e = 0; e < b->ataNnz; ++e) x.mergedVals[x.ataToMerged[e]] += b->ataVal[e];
    for (int64_t e = 0; e < nm; ++e) {
      const int r = k.hessMergedRow[e], c = k.hessMergedCol[e];
      put(c, x.mergedVals[e] + (r == c ? pertH : 0.0));
    }
  } else if (!lbfgs) {
    for (int64_t e = 0; e < b->hessNnzB; ++e) {
      const int r = b->hessRowB[e], c = b->hessColB[e];
      const bool diag = r == c;
      put(std::min(r, c), A ? (diag ? 1.0 : 0.0) : b->hessValB[e] + (diag ? pertH : 0.0));
    }
  }
  for (int j = 0; j < nx; ++j) {
    if (!k.diagMissing[j]) continue;
    double v;
    if (lbfgs) {
      const bool model = j < zq->pre_n;
      const bool aux = j >= auxVarBegin;
      if (model)
        v = zq->pre_linear_vars && zq->pre_linear_vars[j] ? 1e-15 : (A ? 1.0 : b->lbfgsSigma);
      else
        v = aux ? (A ? 1.0 : b->lbfgsSigma) : 0.0;
      v += pertH;
    } else {
      v = A ? 1.0 : pertH;
    }
    put(j, v);
  }
  // Jacobian entries of the kept general rows.
  for (int64_t e = 0; e < b->jacNnz; ++e) {
    const int row = b->jacRowB[e], col = b->jacColB[e];
    if (col < nx && row < fixBegin && unknown[size_t(row)] >= 0) put(col, b->jacValB[e]);
  }
  // Diagonals of the equality and inequality rows.
  for (int i = 0; i < fixBegin; ++i) {
    const int u = unknown[size_t(i)];
    if (u < 0 || (i >= auxBegin && i < b->numRows) || (i >= coneBegin && i < coneEnd)) continue;
    if (i < b->numEqRows) {
      put(u, -eqDual);
      record(i, eqDual);
    } else {
      const int t = i - b->numEqRows;
      const double a = slackJacCoef(b, t);
      put(u, (A ? -(a * a) : -b->slackSigmaInv[t]) - delta);
      record(i, delta);
    }
  }
  // Cone blocks, -(P(w) + delta I); the AUG system takes w = e, det 1
  // without touching the cone data the KKT system needs.
  const ZqConeData& cd = b->cone;
  const int extraBase = k.n - (cd.expanded ? 2 * cd.K : 0);
  for (int c = 0; c < cd.K; ++c) {
    const int n = cd.dims[c], o = cd.offsets[c];
    const double det = A ? 1.0 : cd.scalingDet[c];
    auto w = [&](int q) { return A ? (q == 0 ? 1.0 : 0.0) : cd.scalingPoint[o + q]; };
    for (int q = 0; q < n; ++q) {
      const int u = unknown[size_t(coneBegin + o + q)];
      record(coneBegin + o + q, delta);
      if (cd.expanded) {
        put(u, -det - delta);
        put(u, -2.0 * w(q));
        if (q == 0) put(u, 2.0 * det);
      } else {
        put(u, q == 0 ? -(2.0 * w(0) * w(0) - det + delta) : -(2.0 * w(q) * w(q) + det + delta));
        for (int l = q + 1; l < n; ++l) put(u, -2.0 * w(q) * w(l));
      }
    }
    if (cd.expanded) {
      put(extraBase + 2 * c, 2.0 - delta);
      put(extraBase + 2 * c + 1, -2.0 * det - delta);
    }
  }
  // Fixed-variable and bound rows: their Jacobian entries, then their
  // diagonals; form 2 folds each bound into its variable's diagonal.
  std::fill(x.bndJacPos, x.bndJacPos + b->numBndRows, -1);
  for (int64_t e = 0; e < b->jacNnz; ++e) {
    const int row = b->jacRowB[e], col = b->jacColB[e];
    if (col >= nx || row < fixBegin) continue;
    if (row >= bndBegin) x.bndJacPos[row - bndBegin] = e;
    if (unknown[size_t(row)] >= 0) put(col, b->jacValB[e]);
  }
  auto boundDelta = [&](int j) {
    const int var = b->bndVar ? b->bndVar[j] : -1;
    if (var >= 0 && b->varHonour && var < nx && b->varHonour[var] == 1.0) return 0.0;
    if (b->penaltyMarks && var >= zq->pre_n && var < zq->pre_n + b->numPenVars) return 0.0;
    return delta;
  };
  for (int i = fixBegin; i < m; ++i) {
    const int u = unknown[size_t(i)];
    if (u < 0) continue;
    if (i < bndBegin) {
      put(u, -delta);
      record(i, delta);
      continue;
    }
    const int j = i - bndBegin, t = b->numIneqRows + j;
    const double a = slackJacCoef(b, t), dj = boundDelta(j);
    put(u, (A ? -(a * a) : -b->slackSigmaInv[t]) - dj);
    record(i, dj);
  }
  // Code 6: gather every column into sorted order.
  if (code == kSolverPardiso)
    trianglePatternGather({k.colStart, k.rowIdx64, k.rowIdx, k.colIdx, k.fill, k.perm, k.values}, k.n, vals);
  // Complementarity pairs, on the Hessian entries of each column.
  if (!A && zq->pclass.is_mpec) mpecUpdateKKT(zq);
  // Cones rewritten as quadratics: -2 lambda on the first auxiliary
  // variable of each block, +2 lambda on the others.
  if (!A && b->coneQuad.count > 0 && b->conRow) {
    const ZqConicQuad& q = b->coneQuad;
    for (int blk = 0; blk < q.count; ++blk) {
      const double lam = b->lambdaB[b->conRow[q.cons[blk]]];
      for (int d = q.offsets[blk]; d < q.offsets[blk + 1]; ++d)
        k.values[k.diagPos[auxVarBegin + d]] += (d == q.offsets[blk] ? -2.0 : 2.0) * lam;
    }
  }
  // Form 2: each bound's 1/t on its variable's diagonal.
  if (form == kFormBounds)
    for (int j = 0; j < b->numBndRows; ++j) {
      const int t = b->numIneqRows + j, var = b->bndVar[j];
      const int row = bndBegin + j;
      const double av = barrierBoundCoef(b, j);
      const double as = slackJacCoef(b, t);
      const double dj = boundDelta(j);
      const double tt = (A ? as * as : b->slackSigmaInv[t]) + dj;
      record(row, dj);
      const double inv = tt <= 0.0 ? kBigBound : 1.0 / tt;
      x.bndInv[j] = inv;
      k.values[k.diagPos[var]] += av * av * inv;
    }
  // Proximal term of the feasibility phase.
  if (!A && zq->opt.bar_switchobj != 0 && b->proximalOn && b->barrierMode == 3)
    proximalityUpdateKKT(zq);
  // Code 6: a tiny variable diagonal becomes the candidate regularisation.
  if (code == kSolverPardiso)
    for (int j = 0; j < auxVarBegin; ++j) {
      double& d = k.values[k.colStart[j] - 1];
      if (std::fabs(d) < k.regCandidate) d = k.regCandidate;
    }
}
