// Forming, factoring and solving the augmented and KKT systems of the
// working set, over the direct-solver calling sequences of the barrier's
// systems (workspace kinds 3 and 4), and the dense QR path of linsolver 3.
#include "active/ws_systems.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "active/active_block.h"
#include "active/ws_linsolver.h"
#include "core/context.h"
#include "linalg/blas.h"
#include "core/failure.h"
#include "core/output.h"
#include "interior/linsys/direct_calls.h"
#include "interior/linsys/kkt_system.h"
#include "linalg/linsys_work.h"
#include "linalg/jacobian_qr.h"
#include "linalg/ma27.h"
#include "linalg/mc47.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"

namespace {

// Added to MA57's count of stops for lack of space while the KKT matrix is
// factored: beyond every count at which the ladder changes a control.
constexpr int kPastSpaceLadder = 1000;

int codeOf(const ZqActiveSet* a) { return a->aug_solver == 1 ? kSolverMa27 : a->aug_solver; }
bool denseQr(const ZqActiveSet* a) { return a->aug_solver == kSolverDense; }
bool debugOn(const ZQ_context* zq) { return zq->opt.debug != 0; }

template <class T>
T* record(ZQ_context* zq, T** p) {
  if (*p) return *p;
  void* m = std::calloc(1, sizeof(T));
  if (!m) throwAllocError(zq);
  *p = static_cast<T*>(m);
  return *p;
}

void reserve(ZQ_context* zq, ZqWsMatrix* s, int order, int64_t nz) {
  if (nz > s->cap || !s->val) {
    const int64_t cap = std::max<int64_t>(1, nz + nz / 4);
    zqAlloc(zq, &s->val, cap);
    zqAlloc(zq, &s->sval, cap);
    zqAlloc(zq, &s->row, cap);
    zqAlloc(zq, &s->col, cap);
    zqAlloc(zq, &s->idx64, cap);
    zqAlloc(zq, &s->perm, cap);
    s->cap = cap;
  }
  if (order > s->ordCap || !s->start) {
    const int cap = std::max(1, order + order / 4);
    zqAlloc(zq, &s->start, int64_t(cap) + 1);
    for (double** p : {&s->base, &s->best, &s->resid, &s->acc}) zqAlloc(zq, p, cap);
    s->ordCap = cap;
  }
}

// Regularisation of a system's constraint block.
double regFor(const ZQ_context* zq, const ZqWsMatrix* s) {
  if (s->regCount <= 2 && !s->singular) return 0.0;
  double v = std::min(1e-8, 1e-8 * std::max(zq->drv.feas_error, zq->drv.opt_error));
  if (zq->num_iters == 0 && v <= 1e-15) v = 1e-8;
  return v;
}

// Rows of the upper triangle (by the smaller index), sorted by column, for
// the sparse back end; 1-based.
void buildRows(ZqWsMatrix* s) {
  const int N = s->order;
  std::fill(s->start, s->start + N + 1, 0);
  for (int64_t k = 0; k < s->nz; ++k) ++s->start[std::min(s->row[k], s->col[k])];
  s->start[0] = 1;
  for (int r = 1; r <= N; ++r) s->start[r] += s->start[r - 1];
  // start[r] is now one past row r's last place (1-based); walk back to fill.
  for (int64_t k = s->nz - 1; k >= 0; --k) {
    const int r = std::min(s->row[k], s->col[k]);
    s->perm[--s->start[r] - 1] = k;
  }
  // start[r] is now the first place of (1-based) row r: shift to 0-based rows.
  for (int r = 0; r < N; ++r) s->start[r] = s->start[r + 1];
  s->start[N] = s->nz + 1;
  for (int r = 0; r < N; ++r) {
    int64_t* b = s->perm + s->start[r] - 1;
    int64_t* e = s->perm + s->start[r + 1] - 1;
    auto colOf = [&](int64_t k) { return std::max(s->row[k], s->col[k]); };
    if (!std::is_sorted(b, e, [&](int64_t x, int64_t y) { return colOf(x) < colOf(y); }))
      std::stable_sort(b, e, [&](int64_t x, int64_t y) { return colOf(x) < colOf(y); });
  }
  for (int64_t p = 0; p < s->nz; ++p) {
    const int64_t k = s->perm[p];
    s->idx64[p] = std::max(s->row[k], s->col[k]);
    s->sval[p] = s->val[k];
  }
}

ZqSysMatrix matrixOf(const ZqWsMatrix* s, int code, int kind) {
  ZqSysMatrix m{};
  m.n = s->order;
  m.nz = s->nz;
  m.start = s->start;
  m.idx64 = s->idx64;
  m.coordRow = s->row;
  m.coordCol = s->col;
  m.values = code == kSolverPardiso ? s->sval : s->val;
  m.kind = kind;
  return m;
}

const char* sysName(int kind) { return kind == kLinsysAugActive ? "AUG" : "KKT"; }

void ensureLen(ZQ_context* zq, int64_t** p, int64_t* len, int64_t need) {
  if (*len >= need && *p) return;
  *len = std::max<int64_t>(need, 1);
  zqAlloc(zq, p, *len);
}

// Fill-reducing order of the pattern by approximate minimum degree, into
// pos (pos[i] the 1-based pivot position of variable i + 1). MA27's own
// order keeps exact external degrees: on the augmented matrix of a working
// set with long rows every elimination next to such a row updates the
// degrees of the whole row, and its analysis grows with the square of the
// row length, where the approximate degrees cost about the entries.
void approximateMinDegree(ZQ_context* zq, ZqWsMatrix* s, const ZqSysMatrix& m, int64_t* pos) {
  const int64_t n = m.n, nz = m.nz;
  // Adjacency lists of both triangles without the diagonal, then the
  // elbow room the ordering compresses into.
  const int64_t adjlen = 2 * nz + nz / 2 + 2 * n + 1;
  const int64_t need = 10 * n + adjlen;
  if (need > s->ordCapW || !s->ordWork) {
    s->ordCapW = need + need / 4;
    zqAlloc(zq, &s->ordWork, s->ordCapW);
  }
  int64_t* pe = s->ordWork;
  int64_t* len = pe + n;
  int64_t* nv = len + n;
  int64_t* elen = nv + n;
  int64_t* last = elen + n;
  int64_t* degree = last + n;
  int64_t* head = degree + n;
  int64_t* next = head + n;
  int64_t* flag = next + n;
  int64_t* mark = flag + n;
  int64_t* adj = mark + n;
  std::fill(len, len + n, 0);
  for (int64_t k = 0; k < nz; ++k) {
    const int i = m.coordRow[k], j = m.coordCol[k];
    if (i == j || i < 1 || j < 1 || i > n || j > n) continue;
    ++len[i - 1];
    ++len[j - 1];
  }
  // pe: 1-based list starts; mark the fill position of every list.
  int64_t p = 1;
  for (int64_t i = 0; i < n; ++i) {
    pe[i] = p;
    mark[i] = p;
    p += len[i];
  }
  for (int64_t k = 0; k < nz; ++k) {
    const int i = m.coordRow[k], j = m.coordCol[k];
    if (i == j || i < 1 || j < 1 || i > n || j > n) continue;
    adj[mark[i - 1]++ - 1] = j;
    adj[mark[j - 1]++ - 1] = i;
  }
  // Repeated entries out, lists compacted in place.
  std::fill(flag, flag + n, 0);
  int64_t out = 1;
  for (int64_t i = 0; i < n; ++i) {
    const int64_t b = pe[i], e = pe[i] + len[i];
    pe[i] = out;
    for (int64_t q = b; q < e; ++q) {
      const int64_t j = adj[q - 1];
      if (flag[j - 1] == i + 1) continue;
      flag[j - 1] = i + 1;
      adj[out++ - 1] = j;
    }
    len[i] = out - pe[i];
  }
  int64_t pfree = out;
  const int64_t icntl[10] = {6, 6, -1, 1, 2139062143, 0, 0, 0, 0, 0};
  int64_t info[10];
  double rinfo[10];
  mc47bd_(&n, &adjlen, pe, &pfree, len, adj, nv, elen, last, degree, head, next, flag, icntl, info, rinfo);
  std::copy(elen, elen + n, pos);
}

// MA27's analysis on the approximate minimum degree order; the factor
// arrays are regrown to its forecast as the barrier's calls do.
int analyseMa27(ZQ_context* zq, ZqWsMatrix* s, ZqLinSysWork* w, const ZqSysMatrix& m) {
  const int64_t n = m.n, nz = m.nz;
  ensureLen(zq, &w->keep, &w->lkeep, 3 * n);
  ensureLen(zq, &w->iwork, &w->liwork, 2 * n);
  const int64_t iflag = 1;
  double ops = 0.0;
  for (;;) {
    approximateMinDegree(zq, s, m, w->keep);
    zql_ma27ad_(&n, &nz, m.coordRow, m.coordCol, w->iw, &w->liw, w->keep, w->iwork, &w->nsteps, &iflag, w->icntl,
                w->cntl, w->info, &ops);
    if (w->info[0] != -3) break;
    w->liw = w->info[1] + w->info[1] / 4;
    zqAlloc(zq, &w->iw, w->liw);
  }
  const int st = int(w->info[0]);
  if (st < 0) return st;
  const int d = zq->growth_divisor > 0 ? zq->growth_divisor : 4;
  if (w->liw < w->info[5]) {
    w->liw = w->info[5] + w->info[5] / d;
    zqAlloc(zq, &w->iw, w->liw);
  }
  if (w->la < w->info[4]) {
    w->la = w->info[4] + w->info[4] / d;
    zqAlloc(zq, &w->a, w->la);
  }
  return st;
}

int analyse(ZQ_context* zq, ZqWsMatrix* s, ZqLinSysWork* w, int code, const ZqSysMatrix& m, int kind) {
  if (code == kSolverMa27 && m.n > 0) return analyseMa27(zq, s, w, m);
  int st = directAnalyse(zq, w, code, m);
  while (code == kSolverMa27 && st == -3) {
    w->liw = w->info[1] + w->info[1] / 4;
    zqAlloc(zq, &w->iw, w->liw);
    st = directAnalyse(zq, w, code, m);
  }
  if (code == kSolverMa57 && st != 0 && debugOn(zq))
    zql_printf(zq, "MA57AD: %s INFO[0]=%lld\n", sysName(kind), (long long)w->info[0]);
  return st;
}

// The direct solvers whose analysis depends on the pattern alone and serves
// any number of factorisations.
bool keepsAnalysis(int code) { return code == kSolverMa27 || code == kSolverMa57; }

bool sameAnalysedPattern(const ZqWsMatrix* s) {
  return s->analysed && s->aorder == s->order && s->anz == s->nz && std::equal(s->row, s->row + s->nz, s->arow) &&
         std::equal(s->col, s->col + s->nz, s->acol);
}

void rememberPattern(ZQ_context* zq, ZqWsMatrix* s) {
  if (s->nz > s->acap || !s->arow) {
    const int64_t cap = std::max<int64_t>(1, s->cap);
    zqAlloc(zq, &s->arow, cap);
    zqAlloc(zq, &s->acol, cap);
    s->acap = cap;
  }
  std::copy(s->row, s->row + s->nz, s->arow);
  std::copy(s->col, s->col + s->nz, s->acol);
  s->anz = s->nz;
  s->aorder = s->order;
  s->analysed = 1;
}

// One analysis and factorisation; true when the matrix came out singular.
bool factorOnce(ZQ_context* zq, ZqWsMatrix* s, int kind) {
  ZqActiveSet* a = zq->act;
  const int code = codeOf(a);
  slqpSolverArraysAtFactor(zq, kind);
  ZqLinSysWork* w = barrierLinsysWorkspace(zq, kind);
  const ZqSysMatrix m = matrixOf(s, code, kind);
  // A working set that comes back keeps the pattern of its matrix: its
  // analysis still holds.
  if (!keepsAnalysis(code) || !sameAnalysedPattern(s)) {
    s->analysed = 0;
    if (analyse(zq, s, w, code, m, kind) >= 0 && keepsAnalysis(code)) rememberPattern(zq, s);
  }
  // The KKT system only grows its arrays on a shortage of space: MA57's
  // ladder, which lowers the pivot threshold and turns to static pivoting
  // at given counts of stops, sees a count past all of them while the KKT
  // matrix is factored, so every retry runs with the controls as set.
  const bool growOnly = kind == kLinsysKktActive && code == kSolverMa57;
  if (growOnly) w->ma57_space_failures += kPastSpaceLadder;
  // The inertia is judged after the factorisation: no early stop at a
  // count of negative pivots.
  const int negLimit = zq->neg_pivot_limit;
  zq->neg_pivot_limit = s->order + 1;
  const ZqFactorOutcome o = directFactor(zq, w, code, m, kind == kLinsysKktActive ? 1 : 0);
  zq->neg_pivot_limit = negLimit;
  if (growOnly) w->ma57_space_failures -= kPastSpaceLadder;
  if (code == kSolverMa57 && o.status != 0 && debugOn(zq))
    zql_printf(zq, "MA57BD: %s INFO[0]=%lld\n", sysName(kind), (long long)w->info[0]);
  s->negEig = o.negEig;
  return o.singular || o.pivotTrouble;
}

// r := b - K x over the stored coordinates (1-based, one triangle).
void residual(const ZqWsMatrix* s, const double* b, const double* x, double* r) {
  std::copy(b, b + s->order, r);
  for (int64_t k = 0; k < s->nz; ++k) {
    const int i = s->row[k] - 1, j = s->col[k] - 1;
    r[i] -= s->val[k] * x[j];
    if (i != j) r[j] -= s->val[k] * x[i];
  }
}

void solveWith(ZQ_context* zq, ZqWsMatrix* s, int kind, double* rhs, int refine) {
  const int code = codeOf(zq->act);
  ZqLinSysWork* w = barrierLinsysWorkspace(zq, kind);
  const ZqSysMatrix m = matrixOf(s, code, kind);
  const int N = s->order;
  double sigma = 1.0, bestRes = 1e20;
  if (refine >= 1) {
    std::copy(rhs, rhs + N, s->base);
    sigma = std::max(1.0, cdnrm2(zq, N, s->base, 1));
  }
  for (int pass = 0;; ++pass) {
    const int st = directSolve(zq, w, code, m, rhs);
    if (code == kSolverMa57 && st != 0 && debugOn(zq))
      zql_printf(zq, "MA57CDa: %s INFO[0]=%lld\n", sysName(kind), (long long)w->info[0]);
    for (int j = 0; j < N; ++j)
      if (!std::isfinite(rhs[j])) rhs[j] = 0.0;
    if (refine < 1) return;
    if (pass == 0) {
      std::copy(rhs, rhs + N, s->acc);
    } else {
      for (int j = 0; j < N; ++j) s->acc[j] += rhs[j];
    }
    residual(s, s->base, s->acc, rhs);
    const double rel = cdnrm2(zq, N, rhs, 1) / sigma;
    if (rel <= 1e-6) {
      std::copy(s->acc, s->acc + N, rhs);
      return;
    }
    if (pass == 0 || rel < bestRes) {
      std::copy(s->acc, s->acc + N, s->best);
      bestRes = rel;
    }
    if (pass + 1 > refine) {
      std::copy(s->best, s->best + N, rhs);
      return;
    }
  }
}

// Factors; a singular matrix is formed again once per call with the
// regularisation of the constraint block switched on, while the count of
// consecutive singular events is at most 2.
template <class Reform>
void factorWithRetry(ZQ_context* zq, ZqWsMatrix* s, int kind, Reform&& reform) {
  bool retried = false;
  while (factorOnce(zq, s, kind)) {
    if (retried || s->regCount > 2) return;
    retried = true;
    s->regCount += 1;
    s->singular = 1;
    const int code = codeOf(zq->act);
    ZqLinSysWork* w = barrierLinsysWorkspace(zq, kind);
    if ((code == kSolverMa27 || code == kSolverMa57) && w->cntl[0] <= 0) w->cntl[0] = 1e-15;
    if (debugOn(zq)) {
      zql_printf(zq, "*** Singular %s matrix: pivot = %e, regularize_%s = %d\n", sysName(kind), w->cntl[0],
                 kind == kLinsysAugActive ? "aug" : "kkt", s->regCount);
    }
    reform();
    s->singular = 0;
    s->reforms += 1;
  }
}

void push(ZqWsMatrix* s, int64_t* k, int r, int c, double v) {
  s->row[*k] = r;
  s->col[*k] = c;
  s->val[*k] = v;
  ++*k;
}

}  // namespace

ZqWsMatrix* slqpAugSystem(ZQ_context* zq) { return record(zq, &zq->act->aug_sys); }
ZqWsMatrix* slqpKktSystem(ZQ_context* zq) { return record(zq, &zq->act->kkt_sys); }
ZqWsQr* slqpQrFactors(ZQ_context* zq) { return record(zq, &zq->act->ws_qr); }

double slqpAugRegValue(ZQ_context* zq, const ZqWsMatrix* s) { return regFor(zq, s); }

void slqpAUGform(ZQ_context* zq, int reduced) {
  (void)reduced;  // the reduced form belongs to the mixed-integer SQP
  ZqActiveSet* a = zq->act;
  if (denseQr(a)) return;
  ZqWsMatrix* s = slqpAugSystem(zq);
  const int n = a->n, nw = a->nwork;
  const double delta = regFor(zq, s);
  a->regvalue = delta;
  if (debugOn(zq) && delta > 0) zql_printf(zq, "*** AUG regvalue = %e\n", delta);
  const int64_t nz = int64_t(n) + a->aw_cnt + nw;
  reserve(zq, s, n + nw, nz);
  int64_t k = 0;
  for (int i = 1; i <= n; ++i) push(s, &k, i, i, 1.0);
  for (int64_t e = 0; e < a->aw_cnt; ++e) push(s, &k, a->aw_col[e], n + a->aw_pos[e], a->aw_val[e]);
  for (int j = 1; j <= nw; ++j) push(s, &k, n + j, n + j, -delta);
  s->order = n + nw;
  s->nz = k;
  if (codeOf(a) == kSolverPardiso) buildRows(s);
}

void slqpFactorJac(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  ZqWsQr* q = slqpQrFactors(zq);
  const int n = a->n, nw = a->nwork;
  q->n = n;
  q->nw = nw;
  q->rank = 0;
  if (nw == 0) return;
  const int64_t na = int64_t(n) * nw, nq = int64_t(n) * n;
  if (na > q->capA || !q->a) {
    zqAlloc(zq, &q->a, na);
    q->capA = na;
  }
  if (nq > q->capQ || !q->q) {
    zqAlloc(zq, &q->q, nq);
    q->capQ = nq;
  }
  const int lwork = std::max(3 * nw + 1, n);
  if (nw > q->capW || lwork > q->lwork || !q->tau) {
    q->capW = std::max(nw, q->capW);
    q->lwork = std::max(lwork, q->lwork);
    zqAlloc(zq, &q->tau, std::max(q->capW, n));
    zqAlloc(zq, &q->jpvt, q->capW);
    zqAlloc(zq, &q->invperm, q->capW);
    zqAlloc(zq, &q->work, q->lwork);
  }
  std::fill(q->a, q->a + na, 0.0);
  for (int64_t e = 0; e < a->aw_cnt; ++e)
    q->a[int64_t(a->aw_pos[e] - 1) * n + (a->aw_col[e] - 1)] = a->aw_val[e];
  q->rankTol = std::min(1e-8, 1e-8 * std::max(zq->drv.feas_error, zq->drv.opt_error));
  std::fill(q->jpvt, q->jpvt + nw, 0);
  QRfactor(zq, n, nw, q->a, q->q, n, q->rankTol, q->jpvt, q->invperm, q->tau, &q->rank, q->work, q->lwork);
}

void slqpAUGfactor(ZQ_context* zq, int reduced) {
  ZqActiveSet* a = zq->act;
  if (denseQr(a)) {
    slqpFactorJac(zq);
    return;
  }
  factorWithRetry(zq, slqpAugSystem(zq), kLinsysAugActive, [&] { slqpAUGform(zq, reduced); });
}

void slqpAUGsolve(ZQ_context* zq, double* rhs, int refine, int tag) {
  (void)tag;
  solveWith(zq, slqpAugSystem(zq), kLinsysAugActive, rhs, refine);
}

void slqpKKTform(ZQ_context* zq, int hessOnly, int zeroBased, double deltaH) {
  ZqActiveSet* a = zq->act;
  ZqWsMatrix* s = slqpKktSystem(zq);
  a->kkt_shift = deltaH;
  if (denseQr(a)) {
    s->nz = s->nzH = 0;
    return;
  }
  const int n = a->n, nw = hessOnly ? 0 : a->nwork;
  const double dK = regFor(zq, s);
  a->regvalue = dK;
  if (debugOn(zq) && dK > 0) zql_printf(zq, "*** KKT regvalue = %e\n", dK);
  // The presolved Hessian (minimised and scaled as the gradient is).
  const int64_t nnzH = zq->pre_hess ? zq->pre_nnzH : 0;
  const int h = zq->eff.hessopt;
  const bool shiftAll = h == optWord("hessopt", "exact") || h == optWord("hessopt", "gauss_newton");
  ZqWork<int> hasDiag(zq, n);
  int missing = 0;
  if (shiftAll) {
    for (int64_t k = 0; k < nnzH; ++k)
      if (zq->pre_hess_index_rows[k] == zq->pre_hess_index_cols[k]) hasDiag[zq->pre_hess_index_rows[k]] = 1;
    for (int i = 0; i < n; ++i) missing += hasDiag[i] ? 0 : 1;
  }
  const int64_t nz = nnzH + missing + (hessOnly ? 0 : a->aw_cnt + nw);
  reserve(zq, s, n + nw, nz);
  int64_t k = 0;
  for (int64_t e = 0; e < nnzH; ++e) {
    const int r = zq->pre_hess_index_rows[e], c = zq->pre_hess_index_cols[e];
    const double v = zq->pre_hess[e] + (r == c ? deltaH : 0.0);
    push(s, &k, std::min(r, c) + 1, std::max(r, c) + 1, v);
  }
  if (shiftAll)
    for (int i = 0; i < n; ++i)
      if (!hasDiag[i]) push(s, &k, i + 1, i + 1, deltaH);
  s->nzH = k;
  if (!hessOnly) {
    for (int64_t e = 0; e < a->aw_cnt; ++e) push(s, &k, a->aw_col[e], n + a->aw_pos[e], a->aw_val[e]);
    for (int j = 1; j <= nw; ++j) push(s, &k, n + j, n + j, -dK);
  }
  s->order = n + nw;
  s->nz = k;
  if (codeOf(a) == kSolverPardiso) buildRows(s);
  if (zeroBased) {
    for (int64_t e = 0; e < k; ++e) {
      s->row[e] -= 1;
      s->col[e] -= 1;
    }
    if (codeOf(a) == kSolverPardiso) {
      for (int r = 0; r <= s->order; ++r) s->start[r] -= 1;
      for (int64_t e = 0; e < k; ++e) s->idx64[e] -= 1;
    }
  }
}

void slqpKKTfactor(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  if (denseQr(a)) {
    slqpFactorJac(zq);
    return;
  }
  factorWithRetry(zq, slqpKktSystem(zq), kLinsysKktActive, [&] { slqpKKTform(zq, 0, 0, a->kkt_shift); });
}

void slqpKKTsolve(ZQ_context* zq, double* rhs, int refine, int tag) {
  (void)tag;
  solveWith(zq, slqpKktSystem(zq), kLinsysKktActive, rhs, refine);
}

void slqpSystemsForgetAnalysis(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  if (!a) return;
  for (ZqWsMatrix* s : {a->aug_sys, a->kkt_sys})
    if (s) s->analysed = 0;
}

void slqpSystemsRelease(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  if (!a) return;
  for (ZqWsMatrix** p : {&a->aug_sys, &a->kkt_sys}) {
    ZqWsMatrix* s = *p;
    if (!s) continue;
    zqFree(&s->val);
    zqFree(&s->sval);
    zqFree(&s->row);
    zqFree(&s->col);
    zqFree(&s->idx64);
    zqFree(&s->perm);
    zqFree(&s->start);
    zqFree(&s->arow);
    zqFree(&s->acol);
    zqFree(&s->ordWork);
    for (double** v : {&s->base, &s->best, &s->resid, &s->acc}) zqFree(v);
    std::free(s);
    *p = nullptr;
  }
  if (ZqWsQr* q = a->ws_qr) {
    for (double** v : {&q->a, &q->q, &q->tau, &q->work}) zqFree(v);
    zqFree(&q->jpvt);
    zqFree(&q->invperm);
    std::free(q);
    a->ws_qr = nullptr;
  }
}
