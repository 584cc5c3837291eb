// AUG system: own storage per form and code, controls, assembly.
#include "interior/linsys/aug_system.h"

#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "core/failure.h"
#include "core/output.h"
#include "interior/barrier.h"
#include "interior/linsys/kkt_assembly.h"
#include "interior/linsys/kkt_system.h"
#include "interior/linsys/linsys_debug.h"
#include "linalg/linsys_work.h"
#include "interior/linsys/outside_solvers.h"
#include "interior/linsys/triangle_pattern.h"
#include "linalg/linsolver_bridge.h"
#include "linalg/ma27.h"
#include "linalg/ma57.h"
#include "options/option_rows.h"
#include "runtime/profile.h"
#include "runtime/alloc.h"

namespace {

// Allocates, lays out and fills the augmented matrix, stored as an upper triangle by rows. augWalk
// defines the entry order; the counting, the pattern and the value assembly all follow it, and
// values find their places purely by that order. barrierAUGalloc must come before barrierAUGinit,
// and both before barrierAUGform; barrierAUGswitchForm runs the release, allocation and set-up
// again for another form or solver code. When the system has no storage of its own, n is 0 and the
// assembly does nothing.
constexpr int kAug = 0;
constexpr double kBigWeight = 1e20;

bool ownStorage(const ZQ_context* zq) {
  return zq->eff.linsolver != optWord("linsolver", "qr") && !zq->bar->kkt.shared;
}

// Row blocks of the AUG system.
struct AugLayout {
  // Ranges in the constraint rows, begin inclusive and end exclusive. The auxiliary rows are the
  // last numConicQuadVars of the numRows block, directly before the fixed rows.
  int nx, m, fixBegin, bndBegin, auxBegin, auxEnd;
};

AugLayout augLayout(const ZQ_context* zq) {
  const ZqBarrier* b = zq->bar;
  AugLayout l;
  l.nx = b->numBarVars;
  l.m = b->numCons;
  l.fixBegin = b->numRows;
  l.bndBegin = b->numRows + b->numFixRows;
  l.auxBegin = b->numRows - b->numConicQuadVars;
  l.auxEnd = b->numRows;
  return l;
}

// Auxiliary rows have no diagonal entry. augWalk and barrierAUGform both ask here, so pattern and
// values agree on which diagonals exist.
bool rowHasDiag(const AugLayout& l, int row) { return !(row >= l.auxBegin && row < l.auxEnd); }

// Column of slack or cone unknown t of a constraint row: the single
// Jacobian entry (sigma) of that column, 0 when the row has none.
double rowSigma(const ZqBarrier* b, int row) {
  const int ineqEnd = b->numEqRows + b->numIneqRows;
  const int coneEnd = ineqEnd + b->coneDim;
  const int bndBegin = b->numRows + b->numFixRows;
  // The slack and cone columns hold the last entries of the Jacobian, one each, in the order
  // inequalities, cones, bounds. With 20 entries, 3 inequality and 2 bound slacks the base is 15,
  // the second inequality row reads entry 16 and the first bound row entry 18.
  const int64_t base = b->jacNnz - (b->numSlacks + b->coneDim);
  if (row >= b->numEqRows && row < ineqEnd) return b->jacValB[base + (row - b->numEqRows)];
  if (row >= ineqEnd && row < coneEnd) return b->jacValB[base + b->numIneqRows + (row - ineqEnd)];
  if (row >= bndBegin) return b->jacValB[base + b->numIneqRows + b->coneDim + (row - bndBegin)];
  return 0.0;
}

ZqTriangleArrays augArrays(ZqAugSystem& a) {
  return ZqTriangleArrays{a.rowStart, a.colIdx64, a.colIdx, a.rowIdx, a.fill, a.perm, a.values};
}

void freeArrays(ZqAugSystem& a) {
  trianglePatternFree(augArrays(a));
  zql_free_double(&a.assembled);
  zql_free_double(&a.elimW);
  zql_free_double(&a.elimRhs);
  zql_free_int(&a.unknown);
  zql_free_double(&a.diag);
  zql_free_double(&a.rowWork);
  a.n = 0;
  a.ne = 0;
  a.elimLen = 0;
}

// Walks every entry of the AUG structure (upper triangle by rows, each row
// headed by its diagonal) in the order the assembly writes the values:
// emit(row, column) per entry.
template <class Emit>
void augWalk(const ZQ_context* zq, const ZqAugSystem& a, Emit&& emit) {
  const ZqBarrier* b = zq->bar;
  const AugLayout l = augLayout(zq);
  // Variable diagonals go first so that each row starts with its diagonal. Any change to the order
  // or the conditions here needs the same change in barrierAUGform, which has no other check on
  // where a value lands.
  for (int j = 0; j < l.nx; ++j) emit(j, j);
  if (a.form == kFormIneqs)
    for (int64_t e = 0; e < b->ataNnz; ++e)
      if (b->ataRow[e] != b->ataCol[e])
        emit(std::min(b->ataRow[e], b->ataCol[e]), std::max(b->ataRow[e], b->ataCol[e]));
  for (int64_t e = 0; e < b->jacNnz; ++e) {
    const int row = b->jacRowB[e], col = b->jacColB[e];
    if (col < l.nx && a.unknown[row] >= 0) emit(col, a.unknown[row]);
  }
  for (int i = 0; i < l.m; ++i)
    if (a.unknown[i] >= 0 && rowHasDiag(l, i)) emit(a.unknown[i], a.unknown[i]);
}

}  // namespace

void barrierAUGalloc(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqAugSystem& a = b->aug;
  a.form = b->linsysFormAUG;
  // Reset before the storage test, so it also takes effect when the function returns early.
  b->kktx.elimJacLen = -1;  // a new structure: the eliminated rows' entries are listed anew
  if (!ownStorage(zq)) {
    a.n = 0;
    a.ne = 0;
    return;
  }
  const AugLayout l = augLayout(zq);
  zqAlloc(zq, &a.unknown, std::max(l.m, 1));
  // Gives each constraint row its index in the system; a negative one marks a row the form
  // eliminates, and the count of the others fixes the order a.n.
  barrierKKTrowUnknowns(zq, a.form, a.unknown);
  zqAlloc(zq, &a.diag, std::max(l.nx, 1));
  int kept = 0;
  for (int i = 0; i < l.m; ++i) kept += a.unknown[i] >= 0 ? 1 : 0;
  a.n = l.nx + kept;
  a.ne = trianglePatternCount([&](auto&& emit) { augWalk(zq, a, emit); });
  const int code = zq->tail.linsys_solver[kAug];
  trianglePatternAlloc(zq, augArrays(a), code, a.n, a.ne);
  // Pardiso's values are first written in assembly order to this array, then gathered into
  // a.values at the end of barrierAUGform.
  if (code == kSolverPardiso) zqAlloc(zq, &a.assembled, std::max<int64_t>(a.ne, 1));
  if (a.form == kFormBounds || a.form == kFormIneqs) {
    a.elimLen = std::max(l.m, 1);
    zql_malloc_double(zq, &a.elimW, a.elimLen);
    zql_malloc_double(zq, &a.elimRhs, a.elimLen);
    zql_malloc_double(zq, &a.rowWork, a.elimLen);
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
  trianglePatternBuild(zq, augArrays(a), code, a.n, [&](auto&& emit) { augWalk(zq, a, emit); });
  // These two codes read 32-bit row starts, so the finished 64-bit ones are copied.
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
  // The term follows the smaller of mu (when positive) and the larger error, times 1e-8 and at
  // most 1e-8: mu = 1e-3 with error 0.5 gives 1e-11. At iteration 0 a value of 5e-16 or less is
  // replaced by 1e-8.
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
  // Taken before the feasible-mode reset below, so equality rows keep their term when the other
  // rows lose theirs. barrierAUGfactor also reads it to tell whether a singular matrix was already
  // regularised.
  a.deltaE = delta;
  if ((b->stayFeasible || b->inFeasibleMode) && b->feasibleNow) delta = 0.0;
  a.delta = delta;
  // Values in assembled order.
  const AugLayout l = augLayout(zq);
  double* vals = code == kSolverPardiso ? a.assembled : a.values;
  std::fill(a.fill, a.fill + a.n, 0);
  // Appends to a row: rowStart counts from 1, so a row starting at 5 with two entries written puts
  // the next at index 6. The counters must be zeroed before each assembly.
  auto put = [&](int row, double v) { vals[a.rowStart[row] - 1 + a.fill[row]++] = v; };
  double* diag = a.diag;
  std::fill(diag, diag + l.nx, 1.0);
  // Form 3: weights 1/s^2 and J_E' S^-2 J_E.
  if (a.form == kFormIneqs) {
    const int ineqEnd = b->numEqRows + b->numIneqRows;
    for (int i = 0; i < l.m; ++i) {
      a.elimW[i] = 0.0;
      if (!b->agElimRow[i]) continue;
      const int t = i < ineqEnd ? i - b->numEqRows : b->numIneqRows + (i - l.bndBegin);
      const double s = b->xB[barrierSlackPos(b, t)];
      // A slack of 0.5 gives weight 4; a zero slack gets the large finite weight instead of a
      // division by zero.
      a.elimW[i] = s == 0.0 ? kBigWeight : 1.0 / (s * s);
    }
    const int64_t* jacOf = barrierElimJacPositions(zq);
    for (int64_t q = 0; q < b->agNnz; ++q) {
      const int64_t e = jacOf[b->agPos[q]];
      // Scales each entry by the root of its row's weight, so that the plain product A'A yields
      // J'WJ. The loop after the product puts the unscaled Jacobian values back into agVal.
      b->agVal[q] = b->jacValB[e] * std::sqrt(a.elimW[b->jacRowB[e]]);
    }
    barrierAtaValues(zq, b->ataVal);
    for (int64_t q = 0; q < b->agNnz; ++q) b->agVal[q] = b->jacValB[jacOf[b->agPos[q]]];
    // Diagonal entries of the product are added to diag because augWalk gives each variable one
    // diagonal position; the off-diagonal ones are written further down, in walk order.
    for (int64_t e = 0; e < b->ataNnz; ++e)
      if (b->ataRow[e] == b->ataCol[e]) diag[b->ataRow[e]] += b->ataVal[e];
  }
  // Form 2: bound weights on the variables' diagonals.
  if (a.form == kFormBounds)
    for (int64_t e = 0; e < b->jacNnz; ++e) {
      const int row = b->jacRowB[e], col = b->jacColB[e];
      if (col >= l.nx || row < l.bndBegin) continue;
      const double sg = rowSigma(b, row);
      const double wk = sg == 0.0 ? kBigWeight : 1.0 / (sg * sg);
      a.elimW[row] = wk;
      // Squared entry times weight: an entry 3 with sigma 0.5 has weight 4 and adds 36. elimW
      // keeps the weight for the right-hand side and the recovery.
      diag[col] += b->jacValB[e] * b->jacValB[e] * wk;
    }
  for (int j = 0; j < l.nx; ++j) put(j, diag[j]);
  if (a.form == kFormIneqs)
    for (int64_t e = 0; e < b->ataNnz; ++e)
      if (b->ataRow[e] != b->ataCol[e]) put(std::min(b->ataRow[e], b->ataCol[e]), b->ataVal[e]);
  for (int64_t e = 0; e < b->jacNnz; ++e) {
    const int row = b->jacRowB[e], col = b->jacColB[e];
    if (col < l.nx && a.unknown[row] >= 0) put(col, b->jacValB[e]);
  }
  // No regularisation for a bound whose variable has varHonour equal to 1, nor for bounds of the
  // penalty variables, which follow the pre_n presolved ones, when penaltyMarks is set.
  auto boundDelta = [&](int row) {
    const int j = row - l.bndBegin;
    const int var = b->bndVar ? b->bndVar[j] : -1;
    if (var >= 0 && var < l.nx && b->varHonour && b->varHonour[var] == 1.0) return 0.0;
    if (b->penaltyMarks && var >= zq->pre_n && var < zq->pre_n + b->numPenVars) return 0.0;
    return delta;
  };
  for (int i = 0; i < l.m; ++i) {
    const int u = a.unknown[i];
    if (u < 0 || !rowHasDiag(l, i)) continue;
    if (i < b->numEqRows) {
      // Equality rows have no slack, so their diagonal is the regularisation alone and is zero
      // when none is active.
      put(u, -a.deltaE);
    } else if (i < l.fixBegin) {
      const double sg = rowSigma(b, i);
      // Eliminating the slack leaves minus its squared Jacobian entry: sigma 0.5 gives -0.25, less
      // delta.
      put(u, -sg * sg - delta);
    } else if (i < l.bndBegin) {
      put(u, -delta);
    } else {
      const double sg = rowSigma(b, i);
      put(u, -sg * sg - boundDelta(i));
    }
  }
  if (code == kSolverPardiso) trianglePatternGather(augArrays(a), a.n, vals);
}

void barrierAUGfree(ZQ_context* zq) {
  if (!zq->bar) return;
  // Nothing is allocated with the dense path or shared storage, so the
  // release can run whatever the options say now.
  freeArrays(zq->bar->aug);
  // The solver's own arrays can outlive the system when keep_factor_storage is set; the matrix
  // arrays are released either way.
  if (!zq->keep_factor_storage) barrierFreeSolverArrays(zq->tail.linsys[kLinsysAugBarrier - 1]);
}

// Discards pattern, values and factors, so the caller has to run barrierAUGform and a
// factorisation before the next solve. Passing the current form is valid and rebuilds the storage
// for a changed solver code.
void barrierAUGswitchForm(ZQ_context* zq, int form) {
  ZqBarrier* b = zq->bar;
  if (ownStorage(zq)) {
    ZqLinSysWork* w = zq->tail.linsys[kLinsysAugBarrier - 1];
    // The outside solver's data is released before the arrays of the system are freed.
    if (w) outsideSolverRelease(w);
    barrierAUGfree(zq);
  }
  b->linsysFormAUG = form;
  barrierAUGalloc(zq);
  barrierAUGinit(zq);
  // Comes after barrierAUGinit because that call sets the solver controls and could overwrite the
  // value.
  if (zq->tail.linsys_solver[kAug] == kSolverMa57 && ownStorage(zq))
    barrierLinsysWorkspace(zq, kLinsysAugBarrier)->icntl[6] = 1;
  // Repeated here because barrierAUGinit returns before marking it when the system has no storage
  // of its own.
  b->aug.analysisNeeded = 1;
  b->augFactorsCurrent = 0;
  b->aug.leaveBoundsSolve = 0;
}
