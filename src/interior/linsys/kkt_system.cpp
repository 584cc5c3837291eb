// Solver codes, storage form and shared storage of the barrier systems, and
// the KKT system's allocation, set-up of controls and structure, form switch
// and release.
#include "interior/linsys/kkt_system.h"

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

#include "core/context.h"
#include "core/failure.h"
#include "core/output.h"
#include "interior/barrier.h"
#include "interior/linsys/aug_system.h"
#include "interior/linsys/precond.h"
#include "linalg/linsys_work.h"
#include "interior/linsys/outside_solvers.h"
#include "linalg/linsolver_bridge.h"
#include "linalg/ma27.h"
#include "linalg/ma57.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"

namespace {

constexpr int kAug = 0, kKkt = 1;  // zq->tail.linsys_solver
constexpr int kHybridLimit = 10000;
constexpr int kBoundRowLimit = 10000;
constexpr double kMachEps = 2.220446049250313e-16;

bool directWithSparse(const ZQ_context* zq) {
  return zq->eff.algorithm == optWord("algorithm", "direct") &&
         zq->eff.linsolver != optWord("linsolver", "qr");
}

ZqLinSysWork* workspace(ZQ_context* zq, int kind) {
  ZqLinSysWork*& w = zq->tail.linsys[kind - 1];
  if (!w) {
    void* p = nullptr;
    zql_malloc(zq, &p, sizeof(ZqLinSysWork));
    w = static_cast<ZqLinSysWork*>(p);
  }
  return w;
}

// Row layout of the current form: unknown index of each row's multiplier
// (-1 for rows the form drops).
struct Rows {
  int nx, m, generalEnd, auxBegin, fixBegin, bndBegin;
  int coneBegin, coneEnd;  // cone rows; their diagonals belong to the cone blocks
  std::vector<int> unknown;
  int kept = 0;
};

// Entries of the cone blocks (packed lower triangles, or 2n + 3 per cone in
// the expanded form) and the two extra unknowns per expanded cone.
int64_t coneBlockEntries(const ZqBarrier* b) {
  const ZqConeData& c = b->cone;
  int64_t nz = 0;
  for (int i = 0; i < c.K; ++i)
    nz += c.expanded ? 2 * int64_t(c.dims[i]) + 3 : int64_t(c.dims[i]) * (c.dims[i] + 1) / 2;
  return nz;
}
int coneExtraUnknowns(const ZqBarrier* b) { return b->cone.expanded ? 2 * b->cone.K : 0; }

Rows rowLayout(const ZqBarrier* b, int form) {
  Rows r;
  r.nx = b->numBarVars;
  r.m = b->numCons;
  r.generalEnd = b->numRows;
  r.auxBegin = b->numRows - b->numConicQuadVars;
  r.coneBegin = b->numEqRows + b->numIneqRows;
  r.coneEnd = b->cone.K > 0 ? r.coneBegin + b->cone.N : r.coneBegin;
  r.fixBegin = b->numRows;
  r.bndBegin = b->numRows + b->numFixRows;
  r.unknown.assign(size_t(r.m), -1);
  for (int i = 0; i < r.m; ++i) {
    const bool bound = i >= r.bndBegin;
    const bool elim = form == kFormIneqs && b->agElimRow && b->agElimRow[i];
    if ((form == kFormBounds || form == kFormIneqs) && bound) continue;
    if (elim) continue;
    r.unknown[size_t(i)] = r.nx + r.kept++;
  }
  return r;
}

// Lower-triangle pattern of the Hessian block (0-based (row, col), row >=
// col), without the diagonals added for missing ones.
std::vector<std::pair<int, int>> hessianPattern(ZQ_context* zq, const ZqBarrier* b, int form) {
  std::vector<std::pair<int, int>> p;
  if (zq->eff.hessopt == optWord("hessopt", "lbfgs")) return p;
  for (int64_t k = 0; k < b->hessNnzB; ++k)
    p.push_back({std::max(b->hessRowB[k], b->hessColB[k]), std::min(b->hessRowB[k], b->hessColB[k])});
  if (form == kFormIneqs) {
    for (int64_t k = 0; k < b->ataNnz; ++k)
      p.push_back({std::max(b->ataRow[k], b->ataCol[k]), std::min(b->ataRow[k], b->ataCol[k])});
    std::sort(p.begin(), p.end(), [](auto& x, auto& y) {
      return x.second != y.second ? x.second < y.second : x.first < y.first;
    });
    p.erase(std::unique(p.begin(), p.end()), p.end());
  }
  return p;
}

void freeStructure(ZqKktSystem& k) {
  zql_free_nnzint(&k.colStart);
  zql_free_nnzint(&k.rowIdx64);
  zql_free_int(&k.rowIdx);
  zql_free_int(&k.colIdx);
  zql_free_int(&k.fill);
  zql_free_nnzint(&k.diagPos);
  zql_free_nnzint(&k.perm);
  zql_free_double(&k.values);
  zql_free_double(&k.regRow);
  zql_free_int(&k.hessMergedRow);
  zql_free_int(&k.hessMergedCol);
  zql_free_int(&k.diagMissing);
  zql_free_nnzint(&k.hessColStart);
  k.n = 0;
  k.nz = 0;
  k.hessMergedNnz = 0;
}

void freeSolverArrays(ZqLinSysWork* w) {
  if (!w) return;
  zql_free_hslint(&w->keep);
  zql_free_hslint(&w->iwork);
  zql_free_hslint(&w->iw);
  zql_free_double(&w->a);
  zql_free_hslint(&w->perm);
  zql_free_double(&w->w);
  zql_free_int(&w->colStart32);
  w->lkeep = w->liwork = w->liw = w->la = w->lw = 0;
}

}  // namespace

void barrierChooseSolvers(ZQ_context* zq) {
  int* code = zq->tail.linsys_solver;
  if (zq->zq_linsolver_fn) {
    code[kAug] = code[kKkt] = kSolverHost;
    return;
  }
  const int ls = zq->eff.linsolver;
  if (ls == optWord("linsolver", "hybrid")) {
    code[kKkt] = kSolverMa57;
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
  auto boundsForm = [&] { return Q == 0 && B > 0 ? kFormBounds : kFormSlacks; };
  int form = kFormSlacks;
  if (lin == optWord("bar_linsys", "bounds")) {
    form = boundsForm();
  } else if (lin == optWord("bar_linsys", "ineqs")) {
    const int* code = zq->tail.linsys_solver;
    const int ls = zq->eff.linsolver;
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
  const int shared = want && zq->eff.algorithm == optWord("algorithm", "direct") &&
                     !f.hasCompCons && zq->eff.hessopt != optWord("hessopt", "lbfgs") &&
                     zq->eff.linsolver != optWord("linsolver", "qr") &&
                     zq->bar->linsysFormKKT != kFormIneqs;
  zq->bar->kkt.shared = shared;
  return shared;
}

int barrierKKTkeptRows(const ZQ_context* zq) {
  return rowLayout(zq->bar, zq->bar->kkt.form).kept;
}

void barrierKKTalloc(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqKktSystem& k = b->kkt;
  k.form = b->linsysFormKKT;
  b->kktx.rowUnknownLen = -1;  // a new structure: the row map is made anew
  if (!directWithSparse(zq)) {
    k.n = 0;
    k.nz = 0;
    return;
  }
  const Rows r = rowLayout(b, k.form);
  const std::vector<std::pair<int, int>> hp = hessianPattern(zq, b, k.form);
  std::vector<char> hasDiag(size_t(r.nx), 0);
  for (const auto& e : hp)
    if (e.first == e.second) hasDiag[size_t(e.first)] = 1;
  int64_t nz = int64_t(hp.size());
  for (int j = 0; j < r.nx; ++j) nz += hasDiag[size_t(j)] ? 0 : 1;
  for (int64_t e = 0; e < b->jacNnz; ++e)
    if (b->jacColB[e] < r.nx && r.unknown[size_t(b->jacRowB[e])] >= 0) ++nz;
  for (int i = 0; i < r.m; ++i)
    if (r.unknown[size_t(i)] >= 0 && !(i >= r.auxBegin && i < r.generalEnd) &&
        !(i >= r.coneBegin && i < r.coneEnd))
      ++nz;
  nz += coneBlockEntries(b);
  k.n = r.nx + r.kept + coneExtraUnknowns(b);
  k.nz = nz;
  if (k.form == kFormIneqs) {
    k.hessMergedNnz = int64_t(hp.size());
    zql_malloc_int(zq, &k.hessMergedRow, std::max<int64_t>(k.hessMergedNnz, 1));
    zql_malloc_int(zq, &k.hessMergedCol, std::max<int64_t>(k.hessMergedNnz, 1));
    zql_malloc_int(zq, &k.diagMissing, std::max(r.nx, 1));
    zql_malloc_nnzint(zq, &k.hessColStart, r.nx + 1);
    for (size_t e = 0; e < hp.size(); ++e) {
      k.hessMergedRow[e] = hp[e].first;
      k.hessMergedCol[e] = hp[e].second;
      ++k.hessColStart[hp[e].second + 1];
    }
    for (int j = 0; j < r.nx; ++j) {
      k.diagMissing[j] = hasDiag[size_t(j)] ? 0 : 1;
      k.hessColStart[j + 1] += k.hessColStart[j];
    }
  }
  const int code = zq->tail.linsys_solver[kKkt];
  const int64_t nzA = std::max<int64_t>(nz, 1);
  zql_malloc_nnzint(zq, &k.colStart, k.n + 1);
  if (code == kSolverPardiso) {
    zql_malloc_nnzint(zq, &k.rowIdx64, nzA);
    zql_malloc_nnzint(zq, &k.perm, nzA);
  } else {
    zql_malloc_int(zq, &k.rowIdx, nzA);
  }
  if (code == kSolverMa27 || code == kSolverMa57) zql_malloc_int(zq, &k.colIdx, nzA);
  zql_malloc_int(zq, &k.fill, std::max(k.n, 1));
  zql_malloc_nnzint(zq, &k.diagPos, std::max(r.nx, 1));
  zql_malloc_double(zq, &k.values, nzA);
  zql_malloc_double(zq, &k.regRow, std::max(r.m, 1));
  ZqLinSysWork* w = workspace(zq, kLinsysKktBarrier);
  barrierAllocSolverArrays(zq, w, code, k.n, nz);
}

namespace {

// Places every entry of the structure; the assembly walks the same blocks
// in the same order.
void buildStructure(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqKktSystem& k = b->kkt;
  const int code = zq->tail.linsys_solver[kKkt];
  const Rows r = rowLayout(b, k.form);
  const std::vector<std::pair<int, int>> hp = hessianPattern(zq, b, k.form);
  std::vector<char> hasDiag(size_t(r.nx), 0);
  for (const auto& e : hp)
    if (e.first == e.second) hasDiag[size_t(e.first)] = 1;
  auto isFixOrBnd = [&](int row) { return row >= r.fixBegin; };
  auto hasRowDiag = [&](int row) { return !(row >= r.auxBegin && row < r.generalEnd); };
  // Counts and starts.
  std::vector<int64_t> cnt(size_t(k.n) + 1, 0);
  for (const auto& e : hp) ++cnt[size_t(e.second)];
  for (int j = 0; j < r.nx; ++j) cnt[size_t(j)] += hasDiag[size_t(j)] ? 0 : 1;
  for (int64_t e = 0; e < b->jacNnz; ++e)
    if (b->jacColB[e] < r.nx && r.unknown[size_t(b->jacRowB[e])] >= 0) ++cnt[size_t(b->jacColB[e])];
  auto isCone = [&](int row) { return row >= r.coneBegin && row < r.coneEnd; };
  for (int i = 0; i < r.m; ++i)
    if (r.unknown[size_t(i)] >= 0 && hasRowDiag(i) && !isCone(i)) ++cnt[size_t(r.unknown[size_t(i)])];
  const ZqConeData& cd = b->cone;
  const int extraBase = r.nx + r.kept;
  for (int c = 0; c < cd.K; ++c) {
    const int n = cd.dims[c];
    for (int q = 0; q < n; ++q) {
      const int u = r.unknown[size_t(r.coneBegin + cd.offsets[c] + q)];
      cnt[size_t(u)] += cd.expanded ? (q == 0 ? 3 : 2) : n - q;
    }
    if (cd.expanded) {
      ++cnt[size_t(extraBase + 2 * c)];
      ++cnt[size_t(extraBase + 2 * c + 1)];
    }
  }
  k.colStart[0] = 0;
  for (int j = 0; j < k.n; ++j) k.colStart[j + 1] = k.colStart[j] + cnt[size_t(j)];
  std::fill(k.fill, k.fill + k.n, 0);
  // The walk: every entry placed in its column, in the assembly's order.
  auto place = [&](int col, int row) {
    const int64_t at = k.colStart[col] + k.fill[col]++;
    if (code == kSolverPardiso)
      k.rowIdx64[at] = row + 1;
    else
      k.rowIdx[at] = row + 1;
    if (k.colIdx) k.colIdx[at] = col + 1;
    if (col == row && col < r.nx) k.diagPos[col] = at;
  };
  for (const auto& e : hp) place(e.second, e.first);
  for (int j = 0; j < r.nx; ++j)
    if (!hasDiag[size_t(j)]) place(j, j);
  for (int64_t e = 0; e < b->jacNnz; ++e) {
    const int row = b->jacRowB[e], col = b->jacColB[e];
    if (col < r.nx && !isFixOrBnd(row) && r.unknown[size_t(row)] >= 0)
      place(col, r.unknown[size_t(row)]);
  }
  for (int i = 0; i < r.fixBegin; ++i)
    if (r.unknown[size_t(i)] >= 0 && hasRowDiag(i) && !isCone(i))
      place(r.unknown[size_t(i)], r.unknown[size_t(i)]);
  // Cone blocks: packed lower triangles, or each cone row's diagonal with its
  // couplings to the cone's two extra unknowns, then their diagonals.
  for (int c = 0; c < cd.K; ++c) {
    const int n = cd.dims[c], first = r.coneBegin + cd.offsets[c];
    for (int q = 0; q < n; ++q) {
      const int u = r.unknown[size_t(first + q)];
      if (cd.expanded) {
        place(u, u);
        place(u, extraBase + 2 * c);
        if (q == 0) place(u, extraBase + 2 * c + 1);
      } else {
        for (int l = q; l < n; ++l) place(u, r.unknown[size_t(first + l)]);
      }
    }
    if (cd.expanded) {
      place(extraBase + 2 * c, extraBase + 2 * c);
      place(extraBase + 2 * c + 1, extraBase + 2 * c + 1);
    }
  }
  for (int64_t e = 0; e < b->jacNnz; ++e) {
    const int row = b->jacRowB[e], col = b->jacColB[e];
    if (col < r.nx && isFixOrBnd(row) && r.unknown[size_t(row)] >= 0)
      place(col, r.unknown[size_t(row)]);
  }
  for (int i = r.fixBegin; i < r.m; ++i)
    if (r.unknown[size_t(i)] >= 0) place(r.unknown[size_t(i)], r.unknown[size_t(i)]);
  // Code 6: sorted columns and each entry's in-column position.
  if (code == kSolverPardiso) {
    sortSegmentsWithPositions(k.n, k.colStart, k.rowIdx64, k.perm);
    for (int j = 0; j < r.nx; ++j) {
      const int64_t s = k.colStart[j];
      if (k.colStart[j + 1] - s > 1) k.diagPos[j] = s + k.perm[k.diagPos[j]];
    }
  }
  // 1-based starts.
  for (int j = 0; j <= k.n; ++j) ++k.colStart[j];
}

}  // namespace

void barrierKKTinit(ZQ_context* zq) {
  if (!directWithSparse(zq)) return;
  ZqBarrier* b = zq->bar;
  ZqKktSystem& k = b->kkt;
  const int code = zq->tail.linsys_solver[kKkt];
  ZqLinSysWork* w = workspace(zq, kLinsysKktBarrier);
  barrierSetSolverControls(zq, w, code, 1);
  buildStructure(zq);
  if (code == kSolverMa97 || code == kSolverMa86)
    for (int j = 0; j <= k.n; ++j) w->colStart32[j] = int(k.colStart[j]);
  k.analysisNeeded = 1;
  if (code == kSolverHost) {
    const int id = k.shared ? 0 : 1;
    if (ZQCBlinsolver(zq, id, 0, k.n, b->numBarVars, nullptr, nullptr, nullptr, nullptr,
                      nullptr, nullptr) < 0)
      handleLinSolverCBError(zq, id);
  }
}

void barrierKKTswitchForm(ZQ_context* zq, int form) {
  ZqBarrier* b = zq->bar;
  ZqLinSysWork* w = zq->tail.linsys[kLinsysKktBarrier - 1];
  if (w && w->pardiso.memHeld) pardisoCall(zq, w, -1, 0, nullptr, nullptr, nullptr, nullptr);
  if (w) outsideSolverRelease(w);
  freeStructure(b->kkt);
  barrierKKTnewtonRelease(zq);
  freeSolverArrays(w);
  b->linsysFormKKT = form;
  barrierKKTalloc(zq);
  barrierKKTinit(zq);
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
  freeSolverArrays(w);
}

void linsysReleaseWorkspace(ZQ_context* zq, int kind) {
  ZqLinSysWork*& w = zq->tail.linsys[kind - 1];
  if (!w) return;
  outsideSolverRelease(w);
  freeSolverArrays(w);
  void* p = w;
  zql_free(&p);
  w = nullptr;
}

void barrierLinsysCleanup(ZQ_context* zq) {
  barrierAUGfree(zq);
  barrierPrecondFree(zq);
  barrierKKTfree(zq);
  barrierKKTnewtonRelease(zq);
  linsysReleaseWorkspace(zq, kLinsysAugBarrier);
  linsysReleaseWorkspace(zq, kLinsysKktBarrier);
}

void barrierKKTrowUnknowns(const ZQ_context* zq, int form, int* unknown) {
  const Rows r = rowLayout(zq->bar, form);
  for (int i = 0; i < r.m; ++i) unknown[i] = r.unknown[size_t(i)];
}

const int* barrierKKTrowUnknownMap(ZQ_context* zq, int form) {
  ZqKktNewton& x = zq->bar->kktx;
  const int m = zq->bar->numCons;
  if (!x.rowUnknown || x.rowUnknownForm != form || x.rowUnknownLen != m) {
    zqAlloc(zq, &x.rowUnknown, std::max(m, 1));
    barrierKKTrowUnknowns(zq, form, x.rowUnknown);
    x.rowUnknownForm = form;
    x.rowUnknownLen = m;
  }
  return x.rowUnknown;
}

double* barrierNewtonWork(ZQ_context* zq, double** p, int64_t* len, int64_t need) {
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
      zql_ma27id_(w->icntl, w->cntl);
      w->icntl[0] = w->icntl[1] = 0;
      w->cntl[0] = std::max(zq->opt.linsolver_pivottol, kMachEps);
      break;
    case kSolverMa57:
      zql_ma57id_(w->cntl, w->icntl);
      w->icntl[0] = w->icntl[1] = -1;
      w->icntl[5] = 2;
      if (zq->pclass.is_lp || zq->pclass.is_qp) w->icntl[6] = 3;
      w->icntl[7] = 1;
      if (kktSystem) w->icntl[8] = 3;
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

void sortSegmentsWithPositions(int count, const int64_t* start, int64_t* idx, int64_t* pos) {
  std::vector<int64_t> order, held;
  for (int j = 0; j < count; ++j) {
    const int64_t s = start[j], len = start[j + 1] - s;
    bool ordered = true;
    for (int64_t q = 1; q < len && ordered; ++q) ordered = idx[s + q - 1] <= idx[s + q];
    if (ordered) {
      for (int64_t q = 0; q < len; ++q) pos[s + q] = q;
      continue;
    }
    order.resize(size_t(len));
    std::iota(order.begin(), order.end(), 0);
    std::stable_sort(order.begin(), order.end(),
                     [&](int64_t x, int64_t y) { return idx[s + x] < idx[s + y]; });
    held.assign(idx + s, idx + s + len);
    for (int64_t q = 0; q < len; ++q) {
      idx[s + q] = held[size_t(order[size_t(q)])];
      pos[s + order[size_t(q)]] = q;
    }
  }
}

void barrierAllocSolverArrays(ZQ_context* zq, ZqLinSysWork* w, int code, int n, int64_t nz) {
  if (code == kSolverMa27 || code == kSolverMa57) {
    const int64_t kk = 2 * nz + 1 + 3 * int64_t(n);
    w->lkeep = code == kSolverMa27 ? 3 * int64_t(n) : 2 * nz + 42 + 6 * int64_t(n);
    w->liwork = (code == kSolverMa27 ? 2 : 5) * int64_t(n);
    w->liw = std::max<int64_t>(100000, kk + kk / 2);
    w->la = std::max<int64_t>(100000, kk);
    zql_malloc_hslint(zq, &w->keep, std::max<int64_t>(w->lkeep, 1));
    zql_malloc_hslint(zq, &w->iwork, std::max<int64_t>(w->liwork, 1));
    zql_malloc_hslint(zq, &w->iw, w->liw);
    zql_malloc_double(zq, &w->a, w->la);
  } else if (code == kSolverMa97 || code == kSolverMa86) {
    zql_malloc_int(zq, &w->colStart32, n + 1);
  }
}
