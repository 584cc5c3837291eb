// Gomory mixed-integer cuts from the simplex tableau of the active-set LP,
// the cut buffers of a node context and the separators that move buffered
// cuts into a node's pool.
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "active/active_block.h"
#include "active/clp_layer.h"
#include "core/context.h"
#include "cuts/cut_pool.h"
#include "cuts/gomory.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"

namespace {

constexpr double kEps = 2.220446049250313e-16;  // 2^-52

// Counters of the shared statistics record; node passes run concurrently.
void addTo(int& field, int amount) { std::atomic_ref<int>(field).fetch_add(amount, std::memory_order_relaxed); }

// Both separators: the buffer's cuts that pass the tests at the node point
// become global pool cuts of the family.
void moveBufferToPool(ZQ_context* opts, ZQ_context* node, ZqCutPool* pool, const ZqCutBuffer& buf, int family,
                      int statsRecord, int* status) {
  const int n = node->app_n;
  const double tol = node->opt.feastolabs;
  int added = 0;
  if (n > 0 && buf.count > 0 && buf.n == n) {
    ZqWork<int> vars(node, n);
    ZqWork<double> vals(node, n);
    for (int k = 0; k < buf.count; ++k) {
      const double* q = buf.coefs + int64_t(k) * n;
      const double d = buf.rhs[k];
      int nonzeros = 0;
      if (!isCutSafe(n, q, node->app_x, &nonzeros, 3, d, tol)) continue;
      int len = 0;
      for (int j = 0; j < n; ++j) {
        if (std::abs(q[j]) <= kEps) continue;
        vars[len] = j;
        vals[len] = q[j];
        ++len;
      }
      int cut = -1;
      if (poolAddCutOne(pool, &cut) != 0) continue;
      poolSetCutScope(pool, cut, kZqCutGlobal);
      poolSetCutFamily(pool, cut, family);
      poolAddCutLinStructOne(pool, len, cut, vars.get(), vals.get(), -DBL_MAX, d);
      ++added;
    }
  }
  ZqSepStats& stats = opts->mip.sep_stats[statsRecord];
  addTo(stats.calls, 1);
  addTo(stats.tree_cuts, added);
  *status = 1;
}

}  // namespace

void ggmiPresolvedTypes(const ZQ_context* zq, int* types) {
  // A node context of a search keeps the model's types beside its own
  // (which the sequential search relaxes to continuous).
  const int* app = zq->mip.parent_var_types ? zq->mip.parent_var_types : zq->var_types;
  int k = 0;
  for (int j = 0; j < zq->app_n && k < zq->pre_n; ++j) {
    if (zq->var_removed && zq->var_removed[j]) continue;
    types[k++] = app ? app[j] : 0;
  }
  for (; k < zq->pre_n; ++k) types[k] = 0;
}

void cutBufferResize(ZQ_context* zq, ZqCutBuffer* buf, int slots) {
  buf->count = 0;
  const int n = zq->app_n;
  if (slots > buf->capacity || n != buf->n) {
    const int cap = slots > buf->capacity ? slots : buf->capacity;
    zql_free_double(&buf->rhs);
    zql_free_double(&buf->coefs);
    buf->capacity = 0;
    zql_malloc_double(zq, &buf->rhs, cap > 0 ? cap : 1);
    zql_malloc_double(zq, &buf->coefs, int64_t(cap > 0 ? cap : 1) * (n > 0 ? n : 1));
    buf->capacity = cap;
  }
  buf->n = n;
}

double* cutBufferNextSlot(ZqCutBuffer* buf) {
  double* q = buf->coefs + int64_t(buf->count) * buf->n;
  std::memset(q, 0, sizeof(double) * size_t(buf->n));
  return q;
}

void cutBufferCommit(ZqCutBuffer* buf, double rhs) {
  buf->rhs[buf->count] = rhs;
  ++buf->count;
}

int ggmiStoreCut(const ZQ_context* zq, const GgmiProblem& p, const double* row, double b, int variant,
                 double* work, ZqCutBuffer* buf) {
  if (buf->count >= buf->capacity) return 1;
  double rhs = 0.0;
  if (generateCutPre_GGMI(p, row, b, work, &rhs, variant) != 0) return 1;
  if (sparsify_GGMI(p, work) != 0) return 1;
  preToApp_GGMI(zq->app_n, zq->var_removed, work, cutBufferNextSlot(buf));
  cutBufferCommit(buf, rhs);
  return 0;
}

int simplexPostprocess_GGMI(ZQ_context* zq) {
  const ZqActiveSet* a = zq->act;
  auto* model = static_cast<ZqClpModel*>(zq->tail.clp_model);
  if (!zq->pclass.is_lp || zq->opt.act_lpsolver != optWord("act_lpsolver", "internal") || !a || !model ||
      a->lp_status != 0)
    return 2;
  const int n = zq->pre_n, m = a->rows;
  // One LP column per presolved variable: an LP with elastic columns has no
  // tableau over the presolved variables alone.
  if (zqClpNumColumns(model) != n || zqClpNumRows(model) != m || m < 1) return 2;
  ZqWork<int> basics(zq, m, -1);
  if (zqClpGetBasics(model, basics.get()) != 1) return 2;
  // The point: x, then the slacks s_i = (A x)_i - L_i.
  ZqWork<double> z(zq, int64_t(n) + m, 0.0);
  const double* x = a->lp_sol;
  for (int j = 0; j < n; ++j) z[j] = x[j];
  for (int j = 0; j < n; ++j)
    for (int64_t t = a->lp_start[j]; t < a->lp_start[j + 1]; ++t) z[n + a->lp_rowidx[t]] += a->lp_val[t] * x[j];
  for (int i = 0; i < m; ++i) z[n + i] -= a->lp_rlo[i];
  if (zq->var_scale_factors || zq->var_scale_centers || n == 0) return -1;
  ZqWork<int> types(zq, n, 0);
  ggmiPresolvedTypes(zq, types.get());
  int candidates = 0;
  ZqWork<int> cand(zq, n, 0);
  for (int j = 0; j < n; ++j) candidates += cand[j] = ggmiCandidate(types[j], x[j]);
  if (candidates == 0) return -1;
  ZqCutBuffer& buf = zq->mip.ggmi_cuts;
  cutBufferResize(zq, &buf, candidates);
  GgmiProblem p;
  p.n = n;
  p.lo = zq->pre_xLoBnds ? zq->pre_xLoBnds : zq->app_xLoBnds;
  p.up = zq->pre_xUpBnds ? zq->pre_xUpBnds : zq->app_xUpBnds;
  p.types = types.get();
  p.bndrange = zq->opt.bndrange;
  p.m = m;
  p.neq = a->mE;
  p.colStart = a->lp_start;
  p.rowIndex = a->lp_rowidx;
  p.value = a->lp_val;
  p.rowLo = a->lp_rlo;
  p.rowUp = a->lp_rup;
  p.at = x;
  ZqWork<double> row(zq, int64_t(n) + m);
  ZqWork<double> g(zq, n);
  for (int r = 0; r < m && buf.count < buf.capacity; ++r) {
    const int v = basics[r];
    if (v < 0 || v >= n || !cand[v]) continue;
    if (zqClpGetBInvARow(model, r, row.get(), row.get() + n) != 1) continue;
    // Clp gives row r of B^-1 as the slack part; the columns of our slacks
    // s = A x - L are those of -I, so their tableau entries are its negation.
    for (int i = 0; i < m; ++i) row[n + i] = -row[n + i];
    double b = 0.0;
    for (int k = 0; k < n + m; ++k) b += row[k] * z[k];
    ggmiStoreCut(zq, p, row.get(), b, kGgmiSimplex, g.get(), &buf);
  }
  return 0;
}

void ZQ_cuts_callback_GGMI(ZQ_context* opts, ZQ_context* node, ZqCutPool* pool) {
  moveBufferToPool(opts, node, pool, node->mip.ggmi_cuts, kZqCutGomory, kZqSepGomory, &node->mip.ggmi_result);
}

void ZQ_cuts_callback_LiftProjectF(ZQ_context* opts, ZQ_context* node, ZqCutPool* pool) {
  moveBufferToPool(opts, node, pool, node->mip.liftproject_cuts, kZqCutLiftProject, kZqSepLiftProject,
                   &node->mip.liftproject_result);
}
