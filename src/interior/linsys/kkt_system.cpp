// Solver codes, storage form and shared storage of the barrier systems, and
// the KKT system's allocation, set-up of controls and structure, form switch
// and release.
#include "interior/linsys/kkt_system.h"

#include <algorithm>
#include <cstring>

#include "core/context.h"
#include "core/failure.h"
#include "core/output.h"
#include "interior/barrier.h"
#include "interior/linsys/aug_system.h"
#include "interior/linsys/precond.h"
#include "linalg/linsys_work.h"
#include "interior/linsys/outside_solvers.h"
#include "interior/linsys/triangle_pattern.h"
#include "linalg/linsolver_bridge.h"
#include "linalg/ma27.h"
#include "linalg/ma57.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"

namespace {

// Picks the solver codes, the storage form and shared storage of the barrier's two direct systems,
// then builds and releases the KKT structure. The choices depend on each other: the form reads the
// solver codes, and shared storage reads both. Allocation counts the entries with kktWalk and
// set-up runs the same walk again to place them, so form, row map and missing diagonals must not
// change in between. A change of form releases everything and repeats allocation and set-up. With
// an algorithm other than direct, or with the QR solver, the KKT system stays empty.
constexpr int kAug = 0, kKkt = 1;  // zq->tail.linsys_solver
constexpr int kHybridLimit = 10000;
constexpr int kBoundRowLimit = 10000;
constexpr double kMachEps = 2.220446049250313e-16;

bool directWithSparse(const ZQ_context* zq) {
  return zq->eff.algorithm == optWord("algorithm", "direct") &&
         zq->eff.linsolver != optWord("linsolver", "qr");
}

// Kinds count from 1, slots from 0. The reference w writes the new record straight into the
// context, so later calls for the same kind return the same workspace.
ZqLinSysWork* workspace(ZQ_context* zq, int kind) {
  ZqLinSysWork*& w = zq->tail.linsys[kind - 1];
  if (!w) {
    void* p = nullptr;
    zql_malloc(zq, &p, sizeof(ZqLinSysWork));
    w = static_cast<ZqLinSysWork*>(p);
  }
  return w;
}

// Row blocks of the barrier's constraint rows.
struct RowBlocks {
  int nx, m, generalEnd, auxBegin, fixBegin, bndBegin;
  int coneBegin, coneEnd;  // cone rows; their diagonals belong to the cone blocks
};

// The blocks follow one row order: equalities, inequalities, cone rows, then the auxiliary rows at
// the end of the general rows, fixing rows and bound rows. With 2 equalities, 3 inequalities, cone
// rows N = 4, 1 auxiliary row, numRows = 10 and 1 fixing row: coneBegin 5, coneEnd 9, auxBegin 9,
// fixBegin 10, bndBegin 11.
RowBlocks rowBlocks(const ZqBarrier* b) {
  RowBlocks r;
  r.nx = b->numBarVars;
  r.m = b->numCons;
  r.generalEnd = b->numRows;
  r.auxBegin = b->numRows - b->numConicQuadVars;
  r.coneBegin = b->numEqRows + b->numIneqRows;
  // Without cones the range is empty, so no row passes the cone test in kktWalk.
  r.coneEnd = b->cone.K > 0 ? r.coneBegin + b->cone.N : r.coneBegin;
  r.fixBegin = b->numRows;
  r.bndBegin = b->numRows + b->numFixRows;
  return r;
}

// Whether the form keeps the multiplier of row i as an unknown.
bool rowKept(const ZqBarrier* b, int form, int i) {
  const bool bound = i >= b->numRows + b->numFixRows;
  if ((form == kFormBounds || form == kFormIneqs) && bound) return false;
  return !(form == kFormIneqs && b->agElimRow && b->agElimRow[i]);
}

// Uses the same test as barrierKKTrowUnknowns, so the count equals the number of indices handed
// out there. The system's dimension and the place of the extra cone unknowns rely on this.
int keptRows(const ZqBarrier* b, int form) {
  int kept = 0;
  for (int i = 0; i < b->numCons; ++i) kept += rowKept(b, form, i) ? 1 : 0;
  return kept;
}

// The two extra unknowns per cone of the expanded form.
int coneExtraUnknowns(const ZqBarrier* b) { return b->cone.expanded ? 2 * b->cone.K : 0; }

bool lbfgsHessian(const ZQ_context* zq) { return zq->eff.hessopt == optWord("hessopt", "lbfgs"); }

// The Hessian block's pattern facts of the structure: for form 3 the merged
// lower-triangle pattern of H + A_E^T A_E (sorted by column, then row, no
// duplicates) with its column starts; for every form the variables whose
// diagonal the Hessian block lacks.
void hessianBlockPattern(ZQ_context* zq, ZqKktSystem& k) {
  const ZqBarrier* b = zq->bar;
  const int nx = b->numBarVars;
  const bool lbfgs = lbfgsHessian(zq);
  zqAlloc(zq, &k.diagMissing, std::max(nx, 1));
  // Every diagonal counts as missing until an entry for it is found. With an L-BFGS Hessian and a
  // form other than 3, none is cleared, and kktWalk then adds all nx diagonals itself.
  std::fill(k.diagMissing, k.diagMissing + nx, 1);
  if (k.form != kFormIneqs) {
    if (!lbfgs)
      for (int64_t e = 0; e < b->hessNnzB; ++e)
        if (b->hessRowB[e] == b->hessColB[e]) k.diagMissing[b->hessRowB[e]] = 0;
    return;
  }
  const int64_t q = lowerUnionPattern(zq, nx, lbfgs ? 0 : b->hessNnzB, b->hessRowB, b->hessColB, b->ataNnz,
                                      b->ataRow, b->ataCol, &k.hessMergedRow, &k.hessMergedCol);
  k.hessMergedNnz = q;
  zqAlloc(zq, &k.hessColStart, int64_t(nx) + 1);
  std::fill(k.hessColStart, k.hessColStart + nx + 1, 0);
  for (int64_t e = 0; e < q; ++e) {
    const int r = k.hessMergedRow[e], c = k.hessMergedCol[e];
    // Counting into c + 1 lets the running sum below turn counts into 0-based starts: columns with
    // 2, 0 and 1 entries give 0, 2, 2, 3. The colStart of the system itself is 1-based.
    ++k.hessColStart[c + 1];
    if (r == c) k.diagMissing[r] = 0;
  }
  for (int j = 0; j < nx; ++j) k.hessColStart[j + 1] += k.hessColStart[j];
}

// Walks every entry of the KKT structure in the order the assembly writes
// the values: emit(column, row) per entry of the lower triangle. Reads the
// Hessian block's pattern facts and the row map of the form.
template <class Emit>
void kktWalk(ZQ_context* zq, ZqKktSystem& k, const int* unknown, Emit&& emit) {
  const ZqBarrier* b = zq->bar;
  const RowBlocks r = rowBlocks(b);
  const int kept = keptRows(b, k.form);
  auto isFixOrBnd = [&](int row) { return row >= r.fixBegin; };
  auto hasRowDiag = [&](int row) { return !(row >= r.auxBegin && row < r.generalEnd); };
  auto isCone = [&](int row) { return row >= r.coneBegin && row < r.coneEnd; };
  // Only a non-negative position is recorded. barrierKKTalloc walks once before it allocates
  // diagPos, so an emit that merely counts must return a negative value.
  auto place = [&](int col, int row) {
    const int64_t at = emit(col, row);
    if (at >= 0 && col == row && col < r.nx) k.diagPos[col] = at;
  };
  if (k.form == kFormIneqs) {
    for (int64_t e = 0; e < k.hessMergedNnz; ++e) place(k.hessMergedCol[e], k.hessMergedRow[e]);
  } else if (!lbfgsHessian(zq)) {
    // The smaller index becomes the column, which puts the entry in the lower triangle whichever
    // way it is stored: (5, 2) and (2, 5) both go to column 2, row 5.
    for (int64_t e = 0; e < b->hessNnzB; ++e)
      place(std::min(b->hessRowB[e], b->hessColB[e]), std::max(b->hessRowB[e], b->hessColB[e]));
  }
  // After this loop each primal column has a diagonal entry, and so a place for its perturbation
  // and a valid diagPos.
  for (int j = 0; j < r.nx; ++j)
    if (k.diagMissing[j]) place(j, j);
  // Multiplier unknowns start at nx, so a Jacobian entry with a primal column already lies in the
  // lower triangle. Rows dropped by the form have unknown -1 and add nothing.
  for (int64_t e = 0; e < b->jacNnz; ++e) {
    const int row = b->jacRowB[e], col = b->jacColB[e];
    if (col < r.nx && !isFixOrBnd(row) && unknown[row] >= 0) place(col, unknown[row]);
  }
  // Auxiliary rows get no diagonal entry, and cone rows receive theirs in the cone blocks below;
  // placing them here as well would duplicate them.
  for (int i = 0; i < r.fixBegin; ++i)
    if (unknown[i] >= 0 && hasRowDiag(i) && !isCone(i)) place(unknown[i], unknown[i]);
  // Cone blocks: packed lower triangles, or each cone row's diagonal with its
  // couplings to the cone's two extra unknowns, then their diagonals.
  const ZqConeData& cd = b->cone;
  // The extra unknowns follow the kept multipliers. With nx = 4 and 3 kept rows the base is 7, so
  // cone 1 owns unknowns 9 and 10.
  const int extraBase = r.nx + kept;
  for (int c = 0; c < cd.K; ++c) {
    const int n = cd.dims[c], first = r.coneBegin + cd.offsets[c];
    for (int q = 0; q < n; ++q) {
      const int u = unknown[first + q];
      // The expanded form stores 2n + 3 entries for a cone of dimension n, the packed triangle n(n
      // + 1)/2: 23 against 55 for n = 10, but 9 against 6 for n = 3. The second extra unknown is
      // coupled to the cone's first row only.
      if (cd.expanded) {
        place(u, u);
        place(u, extraBase + 2 * c);
        if (q == 0) place(u, extraBase + 2 * c + 1);
      } else {
        for (int l = q; l < n; ++l) place(u, unknown[first + l]);
      }
    }
    if (cd.expanded) {
      place(extraBase + 2 * c, extraBase + 2 * c);
      place(extraBase + 2 * c + 1, extraBase + 2 * c + 1);
    }
  }
  // Fixing and bound rows need a second pass over the Jacobian because their entries come after
  // all the general and cone entries. Merging the two passes would shift the positions that the
  // value assembly counts on.
  for (int64_t e = 0; e < b->jacNnz; ++e) {
    const int row = b->jacRowB[e], col = b->jacColB[e];
    if (col < r.nx && isFixOrBnd(row) && unknown[row] >= 0) place(col, unknown[row]);
  }
  for (int i = r.fixBegin; i < r.m; ++i)
    if (unknown[i] >= 0) place(unknown[i], unknown[i]);
}

ZqTriangleArrays kktArrays(ZqKktSystem& k) {
  return ZqTriangleArrays{k.colStart, k.rowIdx64, k.rowIdx, k.colIdx, k.fill, k.perm, k.values};
}

void freeStructure(ZqKktSystem& k) {
  trianglePatternFree(kktArrays(k));
  zql_free_nnzint(&k.diagPos);
  zql_free_double(&k.regRow);
  zql_free_int(&k.hessMergedRow);
  zql_free_int(&k.hessMergedCol);
  zql_free_int(&k.diagMissing);
  zql_free_nnzint(&k.hessColStart);
  k.n = 0;
  k.nz = 0;
  k.hessMergedNnz = 0;
}

}  // namespace

void barrierChooseSolvers(ZQ_context* zq) {
  int* code = zq->tail.linsys_solver;
  // A linear solver supplied by the host takes both systems, whatever the linsolver option says.
  if (zq->zq_linsolver_fn) {
    code[kAug] = code[kKkt] = kSolverHost;
    return;
  }
  const int ls = zq->eff.linsolver;
  if (ls == optWord("linsolver", "hybrid")) {
    code[kKkt] = kSolverMa57;
    // The sum is formed in 64 bits so that two large int sizes cannot overflow. 6000 + 3999 gives
    // MA27 for the AUG system, 6000 + 4000 gives MA57.
    code[kAug] = int64_t(zq->pre_n) + zq->pre_m < kHybridLimit ? kSolverMa27 : kSolverMa57;
    return;
  }
  code[kAug] = code[kKkt] = ls;
}

int barrierChooseForm(ZQ_context* zq, const ZqLinsysFacts& f) {
  ZqBarrier* b = zq->bar;
  const int B = b->numBndRows, Q = f.conesAsQuad;
  int lin = zq->opt.bar_linsys;
  const bool direct = zq->eff.algorithm == optWord("algorithm", "direct");
  const bool feasRestart = b->barrierMode == 4 && zq->eff.hessopt == optWord("hessopt", "exact");
  if (lin == optWord("bar_linsys", "auto") && direct &&
      (f.boundConstrainedOnly || f.hasCompCons || B >= kBoundRowLimit || feasRestart))
    lin = optWord("bar_linsys", "bounds");
  // The saved forms come back only if form 3 is neither asked for nor was the saved KKT form.
  // Otherwise form 3 is requested again and has to pass the conditions below anew.
  if (b->barrierMode == 5) {
    // Back to the main phase: the forms saved on entering the feasibility phase.
    if (lin != optWord("bar_linsys", "ineqs") && b->savedFormKKT != kFormIneqs) {
      b->linsysFormAUG = b->savedFormAUG;
      b->linsysFormKKT = b->savedFormKKT;
      zq->eff.bar_linsys = b->linsysFormKKT;
      return b->linsysFormKKT;
    }
    lin = optWord("bar_linsys", "ineqs");
  }
  // Form 2 gains something only when there are bound rows to drop, and it is not used with cones
  // reformulated as quadratics; form 1 serves in both cases.
  auto boundsForm = [&] { return Q == 0 && B > 0 ? kFormBounds : kFormSlacks; };
  int form = kFormSlacks;
  if (lin == optWord("bar_linsys", "bounds")) {
    form = boundsForm();
  } else if (lin == optWord("bar_linsys", "ineqs")) {
    const int* code = zq->tail.linsys_solver;
    const int ls = zq->eff.linsolver;
    // Form 3 needs inequality rows to eliminate and is ruled out by the features and solvers
    // listed. When it is refused, the number of bound rows decides: B = 10000 still gives form 1
    // and 10001 gives form 2, whereas the automatic choice above already asks for bounds at 10000.
    if (f.ineqRows == 0)
      form = boundsForm();
    else if (f.extraVars == 0 && f.fixedVars == 0 && f.cones == 0 && Q == 0 &&
             zq->eff.hessopt != optWord("hessopt", "lbfgs") && !f.hasCompCons &&
             ls != optWord("linsolver", "ma97") && ls != optWord("linsolver", "ma86") &&
             code[kAug] != kSolverHost && code[kKkt] != kSolverHost)
      form = kFormIneqs;
    else
      form = (Q > 0 || B <= kBoundRowLimit) ? kFormSlacks : kFormBounds;
  }
  // Both systems start from the same form; barrierKKTswitchForm later changes the KKT form alone.
  b->linsysFormAUG = b->linsysFormKKT = form;
  zq->eff.bar_linsys = form;
  return form;
}

int barrierChooseSharedStorage(ZQ_context* zq, const ZqLinsysFacts& f) {
  const int s = zq->opt.bar_linsys_storage;
  const int* code = zq->tail.linsys_solver;
  const bool want =
      s == optWord("bar_linsys_storage", "lowmem") ||
      (s == optWord("bar_linsys_storage", "auto") &&
       (f.markedConvex || f.conesIdentified || code[kAug] == kSolverHost ||
        code[kKkt] == kSolverHost));
  // The wish for shared storage, even an explicit lowmem, is dropped when one of these conditions
  // fails. The form is read here, so barrierChooseForm must have run before.
  const int shared = want && zq->eff.algorithm == optWord("algorithm", "direct") &&
                     !f.hasCompCons && zq->eff.hessopt != optWord("hessopt", "lbfgs") &&
                     zq->eff.linsolver != optWord("linsolver", "qr") &&
                     zq->bar->linsysFormKKT != kFormIneqs;
  zq->bar->kkt.shared = shared;
  return shared;
}

int barrierKKTkeptRows(const ZQ_context* zq) { return keptRows(zq->bar, zq->bar->kkt.form); }

void barrierKKTalloc(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqKktSystem& k = b->kkt;
  k.form = b->linsysFormKKT;
  b->kktx.rowUnknownLen = -1;  // a new structure: the row map is made anew
  b->kktx.elimJacLen = -1;
  if (!directWithSparse(zq)) {
    k.n = 0;
    k.nz = 0;
    return;
  }
  const int nx = b->numBarVars;
  // Must precede the counting walk, which reads diagMissing and, for form 3, the merged pattern.
  hessianBlockPattern(zq, k);
  const int* unknown = barrierKKTrowUnknownMap(zq, k.form);
  // With 5 barrier variables, 3 kept rows and 2 expanded cones, n = 5 + 3 + 2 * 2 = 12.
  k.n = nx + keptRows(b, k.form) + coneExtraUnknowns(b);
  k.nz = trianglePatternCount([&](auto&& emit) { kktWalk(zq, k, unknown, emit); });
  const int code = zq->tail.linsys_solver[kKkt];
  trianglePatternAlloc(zq, kktArrays(k), code, k.n, k.nz);
  zql_malloc_nnzint(zq, &k.diagPos, std::max(nx, 1));
  zql_malloc_double(zq, &k.regRow, std::max(b->numCons, 1));
  ZqLinSysWork* w = workspace(zq, kLinsysKktBarrier);
  barrierAllocSolverArrays(zq, w, code, k.n, k.nz);
}

void barrierKKTinit(ZQ_context* zq) {
  if (!directWithSparse(zq)) return;
  ZqBarrier* b = zq->bar;
  ZqKktSystem& k = b->kkt;
  const int code = zq->tail.linsys_solver[kKkt];
  ZqLinSysWork* w = workspace(zq, kLinsysKktBarrier);
  barrierSetSolverControls(zq, w, code, 1);
  const int* unknown = barrierKKTrowUnknownMap(zq, k.form);
  const ZqTriangleArrays t = kktArrays(k);
  trianglePatternBuild(zq, t, code, k.n, [&](auto&& emit) { kktWalk(zq, k, unknown, emit); });
  // Code 6: each primal diagonal at its sorted place.
  if (code == kSolverPardiso)
    for (int j = 0; j < b->numBarVars; ++j) {
      // colStart is 1-based, so s is the column's 0-based start. For starts 8 and 11, s = 7 and
      // the column has 3 entries; a diagonal sorted to in-column place 0 gets position 7. A column
      // with a single entry cannot have moved and is skipped.
      const int64_t s = k.colStart[j] - 1;
      if (k.colStart[j + 1] - 1 - s > 1) k.diagPos[j] = s + k.perm[k.diagPos[j]];
    }
  // These two solvers take 32-bit column starts, so nz + 1 has to fit in an int.
  if (code == kSolverMa97 || code == kSolverMa86)
    for (int j = 0; j <= k.n; ++j) w->colStart32[j] = int(k.colStart[j]);
  k.analysisNeeded = 1;
  if (code == kSolverHost) {
    // The id tells the host's solver which system is meant: 0 when one storage serves both
    // systems, 1 for a KKT system of its own. The null arrays leave only the dimensions to pass
    // on, and a negative return is handled as a callback error.
    const int id = k.shared ? 0 : 1;
    if (ZQCBlinsolver(zq, id, 0, k.n, b->numBarVars, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr) < 0)
      handleLinSolverCBError(zq, id);
  }
}

void barrierKKTswitchForm(ZQ_context* zq, int form) {
  ZqBarrier* b = zq->bar;
  ZqLinSysWork* w = zq->tail.linsys[kLinsysKktBarrier - 1];
  // The solver's own memory goes first, while the workspace and the structure still exist. A
  // missing workspace is allowed: both calls are guarded, and barrierFreeSolverArrays accepts
  // null.
  if (w && w->pardiso.memHeld) pardisoCall(zq, w, -1, 0, nullptr, nullptr, nullptr, nullptr);
  if (w) outsideSolverRelease(w);
  freeStructure(b->kkt);
  barrierKKTnewtonRelease(zq);
  barrierFreeSolverArrays(w);
  // Has to be set before barrierKKTalloc, which copies the form from here.
  b->linsysFormKKT = form;
  barrierKKTalloc(zq);
  barrierKKTinit(zq);
  // Comes after barrierKKTinit because the set-up of the controls rewrites icntl. The value 1 asks
  // MA57 for threshold pivoting and replaces the 3 that linear and quadratic programs were just
  // given.
  if (zq->tail.linsys_solver[kKkt] == kSolverMa57) workspace(zq, kLinsysKktBarrier)->icntl[6] = 1;
  b->kkt.analysisNeeded = 1;
  b->formSwitchRequest = 0;
}

void barrierKKTfree(ZQ_context* zq) {
  if (!zq->bar || !directWithSparse(zq)) return;
  ZqLinSysWork* w = zq->tail.linsys[kLinsysKktBarrier - 1];
  if (w && zq->tail.linsys_solver[kKkt] == kSolverPardiso && w->pardiso.memHeld)
    pardisoCall(zq, w, -1, 0, nullptr, nullptr, nullptr, nullptr);
  freeStructure(zq->bar->kkt);
  barrierKKTnewtonRelease(zq);
  // A context that keeps its factor storage holds on to these arrays here; linsysRetireWorkspace
  // then decides what survives.
  if (!zq->keep_factor_storage) barrierFreeSolverArrays(w);
}

void linsysReleaseWorkspace(ZQ_context* zq, int kind) {
  ZqLinSysWork*& w = zq->tail.linsys[kind - 1];
  if (!w) return;
  outsideSolverRelease(w);
  barrierFreeSolverArrays(w);
  void* p = w;
  zql_free(&p);
  w = nullptr;
}

void linsysRetireWorkspace(ZQ_context* zq, int kind) {
  ZqLinSysWork*& w = zq->tail.linsys[kind - 1];
  if (!w) return;
  // Only a workspace without outside-solver state may be recycled: the zero-fill below would lose
  // its handles, and with them the means to release that memory.
  const bool plain = !w->mumps && !w->handlesExist && !w->handlesReleased && !w->pardiso.memHeld;
  if (!zq->keep_factor_storage || !plain) {
    linsysReleaseWorkspace(zq, kind);
    return;
  }
  // The four arrays whose initial lengths every set-up gives again stay
  // (the set-up resizes them); the rest of the workspace starts as new.
  int64_t* keep = w->keep;
  int64_t* iwork = w->iwork;
  int64_t* iw = w->iw;
  double* a = w->a;
  // The factorisation's scratch stays with its length (it is grown on need).
  int64_t* scratchI = w->scratch_i;
  double* scratchA = w->scratch_a;
  const int64_t lScratchI = w->lscratch_i, lScratchA = w->lscratch_a;
  // These three arrays are not carried over, so they are freed before the zero-fill erases their
  // pointers.
  zql_free_hslint(&w->perm);
  zql_free_double(&w->w);
  zql_free_int(&w->colStart32);
  // Clears the lengths too. Those of KEEP, IWORK, IW and A are set again by
  // barrierAllocSolverArrays, while the scratch lengths are restored below because growth on need
  // compares against them.
  std::memset(static_cast<void*>(w), 0, sizeof(ZqLinSysWork));
  w->keep = keep;
  w->iwork = iwork;
  w->iw = iw;
  w->a = a;
  w->scratch_i = scratchI;
  w->scratch_a = scratchA;
  w->lscratch_i = lScratchI;
  w->lscratch_a = lScratchA;
}

void barrierLinsysCleanup(ZQ_context* zq) {
  barrierAUGfree(zq);
  barrierPrecondFree(zq);
  barrierKKTfree(zq);
  // Repeated on purpose of coverage: barrierKKTfree returns early for QR or a non-direct algorithm
  // and would then leave the Newton record. The workspaces are retired last, since barrierKKTfree
  // still reads its own.
  barrierKKTnewtonRelease(zq);
  linsysRetireWorkspace(zq, kLinsysAugBarrier);
  linsysRetireWorkspace(zq, kLinsysKktBarrier);
}

void barrierKKTrowUnknowns(const ZQ_context* zq, int form, int* unknown) {
  const ZqBarrier* b = zq->bar;
  int next = b->numBarVars;
  // Kept rows are numbered without gaps from numBarVars on. With 4 variables, 5 rows and row 1
  // dropped the map is 4, -1, 5, 6, 7.
  for (int i = 0; i < b->numCons; ++i) unknown[i] = rowKept(b, form, i) ? next++ : -1;
}

const int* barrierKKTrowUnknownMap(ZQ_context* zq, int form) {
  ZqKktNewton& x = zq->bar->kktx;
  const int m = zq->bar->numCons;
  // The length doubles as a validity mark: barrierKKTalloc sets it to -1, which no row count
  // equals, so a new structure rebuilds the map even when form and row count are unchanged.
  if (!x.rowUnknown || x.rowUnknownForm != form || x.rowUnknownLen != m) {
    zqAlloc(zq, &x.rowUnknown, std::max(m, 1));
    barrierKKTrowUnknowns(zq, form, x.rowUnknown);
    x.rowUnknownForm = form;
    x.rowUnknownLen = m;
  }
  return x.rowUnknown;
}

double* barrierNewtonWork(ZQ_context* zq, double** p, int64_t* len, int64_t need) {
  // A need of 0 becomes 1, so callers get a real array for an empty system too. The array may be
  // replaced on growth, so earlier copies of the pointer must not be reused.
  need = std::max<int64_t>(need, 1);
  if (!*p || *len < need) {
    zqAlloc(zq, p, need);
    *len = need;
  }
  return *p;
}

ZqLinSysWork* barrierLinsysWorkspace(ZQ_context* zq, int kind) { return workspace(zq, kind); }

void barrierSetSolverControls(ZQ_context* zq, ZqLinSysWork* w, int code, int kktSystem) {
  switch (code) {
    case kSolverMa27:
      // The library's defaults are loaded first, as they overwrite the control arrays; the
      // settings after them are the deviations. Zero stream numbers silence the messages.
      zql_ma27id_(w->icntl, w->cntl);
      w->icntl[0] = w->icntl[1] = 0;
      // The floor keeps the pivot tolerance positive: an option value of 0 becomes about 2.2e-16.
      w->cntl[0] = std::max(zq->opt.linsolver_pivottol, kMachEps);
      break;
    case kSolverMa57:
      zql_ma57id_(w->cntl, w->icntl);
      w->icntl[0] = w->icntl[1] = -1;
      w->icntl[5] = 2;
      if (zq->pclass.is_lp || zq->pclass.is_qp) w->icntl[6] = 3;
      w->icntl[7] = 1;
      if (kktSystem) w->icntl[8] = 3;
      // A value of zero or less leaves the library's default in force.
      if (zq->opt.linsolver_nodeamalg > 0) w->icntl[11] = zq->opt.linsolver_nodeamalg;
      w->icntl[14] = zq->opt.linsolver_scaling == optWord("linsolver_scaling", "always") ? 1 : 0;
      w->icntl[15] = 0;
      w->cntl[0] = zq->opt.linsolver_pivottol;
      w->ma57_space_failures = 0;
      break;
    case kSolverPardiso:
      pardisoSetDefaults(zq, w, kktSystem);
      break;
    case kSolverMa97:
      ma97SetControl(zq, &w->control);
      break;
    case kSolverMa86:
      ma86SetControl(zq, &w->control);
      break;
    case kSolverRefused:
      zql_printf(zq, "APPLE SparseSolve not yet available as a linear solver in Zoquel.\n");
      zqFail(zq, ZQ_RC_LINEAR_SOLVER_ERR);
    default:
      break;
  }
}

void barrierFreeSolverArrays(ZqLinSysWork* w) {
  if (!w) return;
  zql_free_hslint(&w->keep);
  zql_free_hslint(&w->iwork);
  zql_free_hslint(&w->iw);
  zql_free_double(&w->a);
  zql_free_hslint(&w->perm);
  zql_free_double(&w->w);
  zql_free_int(&w->colStart32);
  zql_free_hslint(&w->scratch_i);
  zql_free_double(&w->scratch_a);
  // Lengths are zeroed with their arrays, so none describes freed storage. The controls stay, and
  // the workspace can be given new arrays.
  w->lkeep = w->liwork = w->liw = w->la = w->lw = w->lscratch_i = w->lscratch_a = 0;
  w->factorsHeld = 0;
}

void barrierAllocSolverArrays(ZQ_context* zq, ZqLinSysWork* w, int code, int n, int64_t nz) {
  if (code == kSolverMa27 || code == kSolverMa57) {
    // The products are formed in 64 bits to avoid int overflow. For n = 10000 and nz = 100000, kk
    // = 200000 + 1 + 30000 = 230001, so la = 230001 and liw = 230001 + 115000 = 345001. Small
    // systems get the floor of 100000 for both.
    const int64_t kk = 2 * nz + 1 + 3 * int64_t(n);
    w->lkeep = code == kSolverMa27 ? 3 * int64_t(n) : 2 * nz + 42 + 6 * int64_t(n);
    w->liwork = (code == kSolverMa27 ? 2 : 5) * int64_t(n);
    w->liw = std::max<int64_t>(100000, kk + kk / 2);
    w->la = std::max<int64_t>(100000, kk);
    zql_malloc_hslint(zq, &w->keep, std::max<int64_t>(w->lkeep, 1));
    zql_malloc_hslint(zq, &w->iwork, std::max<int64_t>(w->liwork, 1));
    // The factor storage is written by the factorisation before it is read.
    zql_malloc_scratch_hslint(zq, &w->iw, w->liw);
    zql_malloc_scratch_double(zq, &w->a, w->la);
    w->factorsHeld = 0;
  } else if (code == kSolverMa97 || code == kSolverMa86) {
    // Only reserved here; barrierKKTinit fills it once the column starts are built.
    zql_malloc_int(zq, &w->colStart32, n + 1);
  }
}
