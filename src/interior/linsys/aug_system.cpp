// AUG system: own storage per form and code, controls, assembly.
#include "interior/linsys/aug_system.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <vector>

#include "core/context.h"
#include "core/failure.h"
#include "core/output.h"
#include "interior/barrier.h"
#include "interior/linsys/kkt_assembly.h"
#include "interior/linsys/kkt_system.h"
#include "interior/linsys/linsys_debug.h"
#include "linalg/linsys_work.h"
#include "interior/linsys/outside_solvers.h"
#include "linalg/linsolver_bridge.h"
#include "linalg/ma27.h"
#include "linalg/ma57.h"
#include "linalg/sparse_products.h"
#include "options/option_rows.h"
#include "runtime/profile.h"
#include "runtime/alloc.h"

namespace {

constexpr int kAug = 0;
constexpr double kBigWeight = 1e20;

bool ownStorage(const ZQ_context* zq) {
  return zq->eff.linsolver != optWord("linsolver", "qr") && !zq->bar->kkt.shared;
}

struct AugLayout {
  int nx, m, fixBegin, bndBegin, auxBegin, auxEnd;
  std::vector<int> unknown;  // AUG row of each constraint row's multiplier, -1 eliminated
};

AugLayout augLayout(ZQ_context* zq, int form) {
  const ZqBarrier* b = zq->bar;
  AugLayout l;
  l.nx = b->numBarVars;
  l.m = b->numCons;
  l.fixBegin = b->numRows;
  l.bndBegin = b->numRows + b->numFixRows;
  l.auxBegin = b->numRows - b->numConicQuadVars;
  l.auxEnd = b->numRows;
  l.unknown.resize(size_t(std::max(l.m, 1)));
  barrierKKTrowUnknowns(zq, form, l.unknown.data());
  return l;
}

bool rowHasDiag(const AugLayout& l, int row) { return !(row >= l.auxBegin && row < l.auxEnd); }

// Column of slack or cone unknown t of a constraint row: the single
// Jacobian entry (sigma) of that column, 0 when the row has none.
double rowSigma(const ZqBarrier* b, int row) {
  const int ineqEnd = b->numEqRows + b->numIneqRows;
  const int coneEnd = ineqEnd + b->coneDim;
  const int bndBegin = b->numRows + b->numFixRows;
  const int64_t base = b->jacNnz - (b->numSlacks + b->coneDim);
  if (row >= b->numEqRows && row < ineqEnd) return b->jacValB[base + (row - b->numEqRows)];
  if (row >= ineqEnd && row < coneEnd) return b->jacValB[base + b->numIneqRows + (row - ineqEnd)];
  if (row >= bndBegin) return b->jacValB[base + b->numIneqRows + b->coneDim + (row - bndBegin)];
  return 0.0;
}

void freeArrays(ZqAugSystem& a) {
  zql_free_int(&a.colIdx);
  zql_free_int(&a.rowIdx);
  zql_free_nnzint(&a.colIdx64);
  zql_free_nnzint(&a.perm);
  zql_free_nnzint(&a.rowStart);
  zql_free_int(&a.fill);
  zql_free_double(&a.values);
  zql_free_double(&a.assembled);
  zql_free_double(&a.elimW);
  zql_free_double(&a.elimRhs);
  a.n = 0;
  a.ne = 0;
  a.elimLen = 0;
}

// Entries per AUG row (row-wise upper triangle, diagonal first).
std::vector<int64_t> rowCounts(ZQ_context* zq, const AugLayout& l, int form, int n) {
  const ZqBarrier* b = zq->bar;
  std::vector<int64_t> cnt(size_t(n), 0);
  for (int j = 0; j < l.nx; ++j) cnt[size_t(j)] = 1;
  if (form == kFormIneqs)
    for (int64_t e = 0; e < b->ataNnz; ++e)
      if (b->ataRow[e] != b->ataCol[e]) ++cnt[size_t(std::min(b->ataRow[e], b->ataCol[e]))];
  for (int64_t e = 0; e < b->jacNnz; ++e)
    if (b->jacColB[e] < l.nx && l.unknown[size_t(b->jacRowB[e])] >= 0) ++cnt[size_t(b->jacColB[e])];
  for (int i = 0; i < l.m; ++i)
    if (l.unknown[size_t(i)] >= 0 && rowHasDiag(l, i)) ++cnt[size_t(l.unknown[size_t(i)])];
  return cnt;
}

}  // namespace

void barrierAUGalloc(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqAugSystem& a = b->aug;
  a.form = b->linsysFormAUG;
  if (!ownStorage(zq)) {
    a.n = 0;
    a.ne = 0;
    return;
  }
  const AugLayout l = augLayout(zq, a.form);
  int kept = 0;
  for (int i = 0; i < l.m; ++i) kept += l.unknown[size_t(i)] >= 0 ? 1 : 0;
  a.n = l.nx + kept;
  const std::vector<int64_t> cnt = rowCounts(zq, l, a.form, a.n);
  a.ne = std::accumulate(cnt.begin(), cnt.end(), int64_t(0));
  const int code = zq->tail.linsys_solver[kAug];
  const int64_t ne = std::max<int64_t>(a.ne, 1);
  if (code == kSolverPardiso) {
    zql_malloc_nnzint(zq, &a.colIdx64, ne);
    zql_malloc_nnzint(zq, &a.perm, ne);
    zql_malloc_double(zq, &a.assembled, ne);
  } else {
    zql_malloc_int(zq, &a.colIdx, ne);
  }
  if (code == kSolverMa27 || code == kSolverMa57) zql_malloc_int(zq, &a.rowIdx, ne);
  zql_malloc_nnzint(zq, &a.rowStart, a.n + 1);
  zql_malloc_int(zq, &a.fill, std::max(a.n, 1));
  zql_malloc_double(zq, &a.values, ne);
  if (a.form == kFormBounds || a.form == kFormIneqs) {
    a.elimLen = std::max(l.m, 1);
    zql_malloc_double(zq, &a.elimW, a.elimLen);
    zql_malloc_double(zq, &a.elimRhs, a.elimLen);
  }
  ZqLinSysWork* w = barrierLinsysWorkspace(zq, kLinsysAugBarrier);
  barrierAllocSolverArrays(zq, w, code, a.n, a.ne);
}

void barrierAUGinit(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqAugSystem& a = b->aug;
  if (!ownStorage(zq)) return;
  const int code = zq->tail.linsys_solver[kAug];
  ZqLinSysWork* w = barrierLinsysWorkspace(zq, kLinsysAugBarrier);
  barrierSetSolverControls(zq, w, code, 0);
  // Structure: row starts, then the fill in the order the assembly writes.
  const AugLayout l = augLayout(zq, a.form);
  const std::vector<int64_t> cnt = rowCounts(zq, l, a.form, a.n);
  a.rowStart[0] = 0;
  for (int r = 0; r < a.n; ++r) a.rowStart[r + 1] = a.rowStart[r] + cnt[size_t(r)];
  std::fill(a.fill, a.fill + a.n, 0);
  auto place = [&](int row, int col) {
    const int64_t at = a.rowStart[row] + a.fill[row]++;
    if (code == kSolverPardiso)
      a.colIdx64[at] = col + 1;
    else
      a.colIdx[at] = col + 1;
    if (a.rowIdx) a.rowIdx[at] = row + 1;
  };
  for (int j = 0; j < l.nx; ++j) place(j, j);
  if (a.form == kFormIneqs)
    for (int64_t e = 0; e < b->ataNnz; ++e)
      if (b->ataRow[e] != b->ataCol[e])
        place(std::min(b->ataRow[e], b->ataCol[e]), std::max(b->ataRow[e], b->ataCol[e]));
  for (int64_t e = 0; e < b->jacNnz; ++e) {
    const int row = b->jacRowB[e], col = b->jacColB[e];
    if (col < l.nx && l.unknown[size_t(row)] >= 0) place(col, l.unknown[size_t(row)]);
  }
  for (int i = 0; i < l.m; ++i)
    if (l.unknown[size_t(i)] >= 0 && rowHasDiag(l, i)) place(l.unknown[size_t(i)], l.unknown[size_t(i)]);
  if (code == kSolverPardiso) sortSegmentsWithPositions(a.n, a.rowStart, a.colIdx64, a.perm);
  for (int r = 0; r <= a.n; ++r) ++a.rowStart[r];
  if (code == kSolverMa97 || code == kSolverMa86)
    for (int r = 0; r <= a.n; ++r) w->colStart32[r] = int(a.rowStart[r]);
  a.analysisNeeded = 1;
  if (code == kSolverHost) {
    if (ZQCBlinsolver(zq, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr) < 0)
      handleLinSolverCBError(zq, 0);
  }
}

void barrierAUGform(ZQ_context* zq, int /*flag*/) {
  ZqBarrier* b = zq->bar;
  ZqAugSystem& a = b->aug;
  ZqKktSystem& k = b->kkt;
  if (!ownStorage(zq) || a.n == 0) return;
  LinsysTimer timer(zq, kZqWallAugForm);
  const int code = zq->tail.linsys_solver[kAug];
  // Regularisation.
  double delta = 0.0;
  if (k.regularize_aug > 2 || b->regularizeNowAUG) {
    double t = std::max(b->feasErr, b->optErr);
    if (b->mu > 0.0 && b->mu <= t) t = b->mu;
    delta = 1e-8 * t;
    if (b->iter == 0 && delta <= 5e-16) delta = 1e-8;
    delta = std::min(delta, 1e-8);
  }
  const ZqLinSysWork* w = zq->tail.linsys[kLinsysAugBarrier - 1];
  if ((code == kSolverMa57 && w && (w->icntl[6] == 2 || w->icntl[6] == 3)) ||
      zq->opt.linsolver_pivottol <= 0.0)
    delta = std::max(delta, 1e-15);
  a.deltaE = delta;
  if ((b->stayFeasible || b->inFeasibleMode) && b->feasibleNow) delta = 0.0;
  a.delta = delta;
  // Values in assembled order.
  const AugLayout l = augLayout(zq, a.form);
  double* vals = code == kSolverPardiso ? a.assembled : a.values;
  std::fill(a.fill, a.fill + a.n, 0);
  auto put = [&](int row, double v) { vals[a.rowStart[row] - 1 + a.fill[row]++] = v; };
  std::vector<double> diag(size_t(std::max(l.nx, 1)), 1.0);
  // Form 3: weights 1/s^2 and J_E' S^-2 J_E.
  std::vector<double> ataOff;
  if (a.form == kFormIneqs) {
    const int ineqEnd = b->numEqRows + b->numIneqRows;
    for (int i = 0; i < l.m; ++i) {
      a.elimW[i] = 0.0;
      if (!b->agElimRow[i]) continue;
      const int t = i < ineqEnd ? i - b->numEqRows : b->numIneqRows + (i - l.bndBegin);
      const double s = b->xB[barrierSlackPos(b, t)];
      a.elimW[i] = s == 0.0 ? kBigWeight : 1.0 / (s * s);
    }
    const int64_t first = b->eqJacNnz, last = b->eqJacNnz + b->ineqJacNnz + b->numBndRows;
    std::vector<int64_t> jacOf;
    for (int64_t e = first; e < last; ++e)
      if (b->agElimRow[b->jacRowB[e]]) jacOf.push_back(e);
    for (int64_t q = 0; q < b->agNnz; ++q) {
      const int64_t e = jacOf[size_t(b->agPos[q])];
      b->agVal[q] = b->jacValB[e] * std::sqrt(a.elimW[b->jacRowB[e]]);
    }
    multiplyATA_CSR(zq, 1, b->agNumRows, l.nx, b->agNnz, b->agVal, b->agRowStart, nullptr,
                    b->agColIdx, nullptr, b->ataNnz, b->ataRow, b->ataCol, b->ataVal);
    for (int64_t q = 0; q < b->agNnz; ++q) b->agVal[q] = b->jacValB[jacOf[size_t(b->agPos[q])]];
    for (int64_t e = 0; e < b->ataNnz; ++e)
      if (b->ataRow[e] == b->ataCol[e]) diag[size_t(b->ataRow[e])] += b->ataVal[e];
  }
  // Form 2: bound weights on the variables' diagonals.
  if (a.form == kFormBounds)
    for (int64_t e = 0; e < b->jacNnz; ++e) {
      const int row = b->jacRowB[e], col = b->jacColB[e];
      if (col >= l.nx || row < l.bndBegin) continue;
      const double sg = rowSigma(b, row);
      const double wk = sg == 0.0 ? kBigWeight : 1.0 / (sg * sg);
      a.elimW[row] = wk;
      diag[size_t(col)] += b->jacValB[e] * b->jacValB[e] * wk;
    }
  for (int j = 0; j < l.nx; ++j) put(j, diag[size_t(j)]);
  if (a.form == kFormIneqs)
    for (int64_t e = 0; e < b->ataNnz; ++e)
      if (b->ataRow[e] != b->ataCol[e]) put(std::min(b->ataRow[e], b->ataCol[e]), b->ataVal[e]);
  for (int64_t e = 0; e < b->jacNnz; ++e) {
    const int row = b->jacRowB[e], col = b->jacColB[e];
    if (col < l.nx && l.unknown[size_t(row)] >= 0) put(col, b->jacValB[e]);
  }
  auto boundDelta = [&](int row) {
    const int j = row - l.bndBegin;
    const int var = b->bndVar ? b->bndVar[j] : -1;
    if (var >= 0 && var < l.nx && b->varHonour && b->varHonour[var] == 1.0) return 0.0;
    if (b->penaltyMarks && var >= zq->pre_n && var < zq->pre_n + b->numPenVars) return 0.0;
    return delta;
  };
  for (int i = 0; i < l.m; ++i) {
    const int u = l.unknown[size_t(i)];
    if (u < 0 || !rowHasDiag(l, i)) continue;
    if (i < b->numEqRows) {
      put(u, -a.deltaE);
    } else if (i < l.fixBegin) {
      const double sg = rowSigma(b, i);
      put(u, -sg * sg - delta);
    } else if (i < l.bndBegin) {
      put(u, -delta);
    } else {
      const double sg = rowSigma(b, i);
      put(u, -sg * sg - boundDelta(i));
    }
  }
  if (code == kSolverPardiso)
    for (int r = 0; r < a.n; ++r) {
      const int64_t s = a.rowStart[r] - 1, len = a.rowStart[r + 1] - 1 - s;
      for (int64_t q = 0; q < len; ++q) a.values[s + a.perm[s + q]] = vals[s + q];
    }
}

void barrierAUGfree(ZQ_context* zq) {
  if (!zq->bar) return;
  // Nothing is allocated with the dense path or shared storage, so the
  // release can run whatever the options say now.
  freeArrays(zq->bar->aug);
  ZqLinSysWork* w = zq->tail.linsys[kLinsysAugBarrier - 1];
  if (!w) return;
  zql_free_hslint(&w->keep);
  zql_free_hslint(&w->iwork);
  zql_free_hslint(&w->iw);
  zql_free_double(&w->a);
  zql_free_hslint(&w->perm);
  zql_free_int(&w->colStart32);
  w->lkeep = w->liwork = w->liw = w->la = 0;
}

void barrierAUGswitchForm(ZQ_context* zq, int form) {
  ZqBarrier* b = zq->bar;
  if (ownStorage(zq)) {
    ZqLinSysWork* w = zq->tail.linsys[kLinsysAugBarrier - 1];
    if (w) outsideSolverRelease(w);
    barrierAUGfree(zq);
  }
  b->linsysFormAUG = form;
  barrierAUGalloc(zq);
  barrierAUGinit(zq);
  if (zq->tail.linsys_solver[kAug] == kSolverMa57 && ownStorage(zq))
    barrierLinsysWorkspace(zq, kLinsysAugBarrier)->icntl[6] = 1;
  b->aug.analysisNeeded = 1;
  b->augFactorsCurrent = 0;
  b->aug.leaveBoundsSolve = 0;
}
