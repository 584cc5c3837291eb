// The separation dispatcher: node pass, separator frame, addCuts, call
// intervals, statistics records and the root derivation.
#include "cuts/separation.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/output.h"
#include "cuts/cut_pool.h"
#include "cuts/gomory.h"
#include "cuts/knapsack.h"
#include "cuts/miplc.h"
#include "cuts/row_set.h"
#include "cuts/separators.h"
#include "cuts/zerohalf.h"
#include "model/int_vars.h"
#include "options/mip_values.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"

namespace {

// Runs the cut separators at a node and the cut derivations at the root, and decides how often a
// separator works. A node pass builds one row set, hands it to the enabled separators in a fixed
// order and collects their cuts in a pool; addCuts is the step that turns violated rows into pool
// cuts and counts them. Each family has a statistics record in the options context, whose skipped
// and interval fields drive sepFrameEnter and sepFrameLeave. The records need
// initializeSeparationData before the first pass.
constexpr int kMaxInterval = 32;
constexpr double kAddViolation = 0.001;

// Releases a row set on every way out of a pass.
struct RowSetGuard {
  // The row set must be initialised before the guard exists, since the destructor also runs on
  // returns that come before any row is built.
  ZqSepRowSet* rows;
  ~RowSetGuard() { freeConstraintsMatrixPointers(rows); }
};

struct PoolGuard {
  ZqCutPool* pool;
  ~PoolGuard() {
    // poolFree is given the pool first, then the record itself is freed; a null pool is skipped.
    if (!pool) return;
    poolFree(pool);
    void* p = pool;
    zql_free(&p);
  }
};

struct StoreGuard {
  MipLc* lc;
  ~StoreGuard() { MIPLCdestruct(lc); }
};

bool isTwo(int v) { return v == 2; }
bool rootOrTree(int v) { return v == 1 || v == 2; }

void deriveMessage(ZQ_context* zq, const char* family, int derived, int examined) {
  // The two calls print one line, with the singular chosen separately for each count.
  zql_printf(zq, "Zoquel derived %d %s%s", derived, family, derived == 1 ? "" : "s");
  zql_printf(zq, examined == 1 ? " after examining %d constraint\n" : " after examining %d constraints\n", examined);
}

}  // namespace

void initializeSeparationData(ZQ_context* zq, ZqSepStats* record) {
  sepStatSet(record->root_cuts, 0);
  sepStatSet(record->tree_cuts, 0);
  sepStatSet(record->calls, 0);
  sepStatSet(record->skipped, 0);
  // The automatic setting, -1, starts at interval 0, so the first call is not skipped; later
  // intervals come from sepFrameLeave.
  sepStatSet(record->interval, zq->opt.mip_skipfactor == -1 ? 0 : zq->opt.mip_skipfactor);
}

int initializeSeparationData(ZQ_context* zq) {
  for (ZqSepStats& s : zq->mip.sep_stats) initializeSeparationData(zq, &s);
  return 0;
}

int sepTreeCutsTotal(const ZQ_context* zq) {
  int total = 0;
  for (const ZqSepStats& s : zq->mip.sep_stats) total += sepStatGet(s.tree_cuts);
  return total;
}

// ---- addCuts and the call intervals ------------------------------------------

int addCuts(ZQ_context* statsCtx, ZQ_context* allocCtx, ZqCutPool* pool, int family, const ZqRowBlock* block,
            const double* x) {
  (void)allocCtx;  // the pool allocates through its own context
  int added = 0;
  for (int r = 0; r < block->num_rows; ++r) {
    const int start = block->starts[r];
    const int len = block->lens[r];
    const int* vars = block->vars + start;
    const double* vals = block->vals + start;
    double s = 0.0;
    for (int t = 0; t < len; ++t) s += vals[t] * x[vars[t]];
    // The negated test also drops a row whose activity is NaN. With right-hand side 3, an activity
    // of 3.5 is added and 3.0005 is not.
    if (!(s - block->rhs[r] > kAddViolation)) continue;
    // The range test keeps the table index within 0 to 5. A cut of another family is still added
    // below, but not counted.
    if (family >= kZqCutKnapsack && family <= kZqCutLiftProject) {
      // family codes 2 ... 7 against the records' order
      static constexpr int kRecord[] = {kZqSepKnapsack, kZqSepZeroHalf,  kZqSepGomory,
                                        kZqSepClique,   kZqSepMir,       kZqSepLiftProject};
      sepStatAdd(statsCtx->mip.sep_stats[kRecord[family - kZqCutKnapsack]].tree_cuts, 1);
    }
    int cut = -1;
    // This call supplies the slot number that the scope, family and coefficient calls need, so it
    // has to come first.
    poolAddCutOne(pool, &cut);
    poolSetCutScope(pool, cut, kZqCutLocal);
    poolSetCutFamily(pool, cut, family);
    poolAddCutLinStructOne(pool, len, cut, vars, vals, -DBL_MAX, block->rhs[r]);
    ++added;
  }
  return added;
}

double averageEuclidianDistancePointFromCuts(const ZqCutPool* pool, const double* x) {
  const int m = poolGetNumCuts(pool);
  if (m < 1) return -1.0;
  const int* ptrs = poolGetCutPtrs(pool);
  double sum = 0.0;
  for (int c = 0; c < m; ++c) {
    double s = 0.0, nrm = 0.0;
    for (int t = ptrs[c]; t < ptrs[c + 1]; ++t) {
      s += pool->vals[t] * x[pool->vars[t]];
      nrm += pool->vals[t] * pool->vals[t];
    }
    nrm = std::sqrt(nrm);
    // The floor avoids a division by zero for a cut with no or tiny coefficients.
    if (nrm < 1e-6) nrm = 1e-6;
    // The upper bound is used unless it is DBL_MAX. For 3x + 4y <= 10 at (2, 3) the distance is
    // |10 - 18| / 5 = 1.6.
    const double bound = pool->ubs[c] < DBL_MAX ? pool->ubs[c] : pool->lbs[c];
    sum += std::fabs(bound - s) / nrm;
  }
  return sum / m;
}

int computeSkipFactor(ZQ_context* zq, const ZqCutPool* pool, const double* x) {
  const double d = averageEuclidianDistancePointFromCuts(pool, x);
  const int N = MINLPBcountIntVars(zq);
  const int F = MINLPBcountIntInfeasVars(zq, x);
  // The average is -1 for an empty pool, so that case gets the longest interval too.
  if (d <= 0 || N < 1) return kMaxInterval;
  // More fractional variables lengthen the interval and more distant cuts shorten it: F = 30, N =
  // 100 and d = 0.5 give 30 / (15 * 0.5 * 2) = 2. With N = 1 the logarithm is 0, so q is infinite,
  // or NaN when F is 0 as well.
  const double q = double(F) / (15.0 * d * std::log10(double(N)));
  if (std::isnan(q)) return 0;
  const double v = std::fabs(std::ceil(q));
  // The cap is tested before the conversion, so an infinite value is never cast to int.
  return v >= kMaxInterval ? kMaxInterval : int(v);
}

bool sepFrameEnter(ZQ_context* opts, ZqSepStats* s, const ZqSepRowSet* rows, int treeSearch, bool countCall) {
  // With interval 2, two calls are skipped and the third works. The tree search bypasses the
  // interval.
  if (!treeSearch && sepStatGet(s->skipped) < sepStatGet(s->interval)) {
    sepStatAdd(s->skipped, 1);
    return false;
  }
  sepStatSet(s->skipped, 0);
  // An empty set ends the call before the calls counter is raised, and in automatic mode sets the
  // longest interval. A null rows pointer passes this test.
  if (rows && rows->num_rows == 0) {
    if (opts->opt.mip_skipfactor == -1) sepStatSet(s->interval, kMaxInterval);
    return false;
  }
  if (countCall) sepStatAdd(s->calls, 1);
  return true;
}

void sepFrameLeave(ZQ_context* opts, ZqSepStats* s, const ZqCutPool* pool, const double* x, int added) {
  // A fixed skip factor keeps the interval set at initialisation.
  if (opts->opt.mip_skipfactor != -1) return;
  sepStatSet(s->interval, added > 0 ? computeSkipFactor(opts, pool, x) : kMaxInterval);
}

// ---- Node pass -------------------------------------------------------------------

int minlpCallCutSeparation(ZQ_context* opts, ZQ_context* node, int isRoot, ZqCutPool* pool, const double* x,
                           const double* lambda, void* unused, int treeSearch) {
  const ZqOptions& o = opts->opt;
  ZqSepStats* st = opts->mip.sep_stats;
  ZqSepRowSet rows;
  initConstraintsMatrixPointers(&rows);
  RowSetGuard guard{&rows};

  // Knapsack runs before the row set exists, so its cuts can be in the pool even when the pass
  // returns -1. On a non-root pass they also become rows of the set built below.
  if (o.mip_method == kZqMethodSeqBnb && o.mip_knapsack == optWord("mip_knapsack", "tree")) {
    ZQ_cuts_callback_knapsack(opts, node, x, lambda, unused, pool, &rows, treeSearch);
  }
  ZqSepStats& zh = st[kZqSepZeroHalf];
  ZqSepStats& cl = st[kZqSepClique];
  ZqSepStats& mr = st[kZqSepMir];
  // When zero-half, clique and MIR are all enabled and all still inside their intervals, the pass
  // counts the skips itself and saves building the row set.
  if (isTwo(o.mip_zerohalf) && !treeSearch && isTwo(o.mip_clique) && isTwo(o.mip_mir) &&
      sepStatGet(zh.skipped) < sepStatGet(zh.interval) && sepStatGet(mr.skipped) < sepStatGet(mr.interval) &&
      sepStatGet(cl.skipped) < sepStatGet(cl.interval)) {
    sepStatAdd(zh.skipped, 1);
    sepStatAdd(mr.skipped, 1);
    sepStatAdd(cl.skipped, 1);
    return -1;
  }
  // The offered flags look at the options context and only decide whether the pass goes on; the
  // callbacks below are governed by the node context's request and result fields.
  const bool gomoryOffered =
      (o.mip_gomory == optWord("mip_gomory", "root") || o.mip_gomory == optWord("mip_gomory", "tree")) &&
      opts->mip.ggmi_result == 0;
  const bool liftOffered = o.mip_liftproject == optWord("mip_liftproject", "root") && opts->mip.liftproject_result == 0;
  if (!isTwo(o.mip_zerohalf) && !isTwo(o.mip_mir) && !gomoryOffered && !liftOffered && !isTwo(o.mip_clique)) {
    return -1;
  }
  const int type = isRoot ? kZqRowsLinear : kZqRowsLinearAndCuts;
  // On a time limit the guard releases the partly built rows.
  if (getConstraintsAndCuts(opts, node, &rows, pool, x, type) != 0) return -1;
  // MIR has to come before the fold, which overwrites the rows in place and would hide the
  // continuous coefficients from it. Zero-half and clique receive the folded rows.
  if (o.mip_method == kZqMethodSeqBnb && isTwo(o.mip_mir)) {
    ZQ_cuts_callback_mir(opts, node, x, lambda, unused, pool, &rows, treeSearch);
  }
  fixContinuousVariablesToBounds(opts, node, &rows, x, type);
  if (isTwo(o.mip_zerohalf)) {
    ZQ_cuts_callback_zero_half(opts, node, x, lambda, unused, pool, 0, &rows, treeSearch);
  }
  if (o.mip_method == kZqMethodSeqBnb && isTwo(o.mip_clique)) {
    ZQ_cuts_callback_clique(opts, node, x, lambda, unused, pool, &rows, treeSearch);
  }
  if ((o.mip_gomory == optWord("mip_gomory", "root") || o.mip_gomory == optWord("mip_gomory", "tree")) &&
      node->mip.ggmi_request && node->mip.ggmi_result == 0) {
    ZQ_cuts_callback_GGMI(opts, node, pool);
  }
  if (o.mip_liftproject == optWord("mip_liftproject", "root") && node->mip.liftproject_request &&
      node->mip.liftproject_result == 0) {
    ZQ_cuts_callback_LiftProjectF(opts, node, pool);
  }
  return 0;
}

// ---- Root derivation ----------------------------------------------------------------

int minlpCallRootCutSeparation(int /*n*/, int /*m*/, ZQ_context* zq, const double* jacobianValues, MipLc* store,
                               int debugFlag, FILE* debugFile, int* keepPools) {
  const ZqOptions& o = zq->opt;
  int examined = 0, derived = 0;
  if (rootOrTree(o.mip_knapsack)) {
    CUTSaddKnapsack(zq, jacobianValues, debugFlag, debugFile, store, &examined, &derived);
    deriveMessage(zq, "knapsack cover", derived, examined);
    // Derived knapsack covers or cliques make the nodes keep their pools; the zero-half count
    // below does not by itself.
    if (derived > 0) *keepPools = 1;
  }
  if (rootOrTree(o.mip_clique)) {
    examined = derived = 0;
    CUTSaddClique(zq, jacobianValues, debugFlag, debugFile, store, &examined, &derived);
    deriveMessage(zq, "clique cut", derived, examined);
    if (derived > 0) *keepPools = 1;
  }
  if (rootOrTree(o.mip_zerohalf)) {
    examined = derived = 0;
    CUTSaddZeroHalf(zq, jacobianValues, debugFlag, debugFile, store, &examined, &derived);
    deriveMessage(zq, "zero-half cut", derived, examined);
  }
  // Even with nothing derived, a family enabled for the tree needs pools as soon as there are
  // linear constraints.
  if (!*keepPools &&
      (isTwo(o.mip_zerohalf) || isTwo(o.mip_knapsack) || isTwo(o.mip_mir) || isTwo(o.mip_clique)) &&
      zq->num_linear_cons > 0) {
    *keepPools = 1;
  }
  if (o.mip_gomory == optWord("mip_gomory", "root") || o.mip_gomory == optWord("mip_gomory", "tree") ||
      o.mip_liftproject == optWord("mip_liftproject", "root"))
    *keepPools = 1;
  return 0;
}

int rootDeriveCuts(ZQ_context* zq, ZQ_context* root, const double* x, int debugFlag, FILE* debugFile,
                   int* keepPools, int* numCuts, int* numRounds) {
  *numCuts = 0;
  *numRounds = 0;
  {
    // The inner scope releases the store before the separation pass starts.
    StoreGuard store{MIPLCconstruct(zq->app_n, zq->app_m, zq)};
    // A local flag stands in because the root derivation dereferences its pointer, while keepPools
    // may be null here.
    int keep = keepPools ? *keepPools : 0;
    minlpCallRootCutSeparation(zq->app_n, zq->app_m, zq, zq->jac, store.lc, debugFlag, debugFile, &keep);
    if (keepPools) *keepPools = keep;
  }
  ZQ_context* node = root ? root : zq;
  PoolGuard pool{poolInit(node, nullptr, 2, 1024)};
  // The pass's code is ignored. The total read afterwards comes from the shared counters, which
  // are not reset here, so it includes tree cuts counted earlier.
  minlpCallCutSeparation(zq, node, 1, pool.pool, x, nullptr, nullptr, 0);
  *numCuts = sepTreeCutsTotal(zq);
  return 0;
}

int rootDeriveCuts(ZQ_context* zq, const double* x, int* numCuts, int* numRounds) {
  return rootDeriveCuts(zq, zq, x, 0, nullptr, nullptr, numCuts, numRounds);
}

int nodeSeparateCuts(ZQ_context* zq, const double* x, int* numCuts) {
  PoolGuard pool{poolInit(zq, nullptr, 2, 1024)};
  // The cut count is taken from this call's own pool, not from the counters, so it is also right
  // when the pass returns -1 after knapsack added cuts.
  const int r = minlpCallCutSeparation(zq, zq, 0, pool.pool, x, nullptr, nullptr, 0);
  *numCuts = poolGetNumCuts(pool.pool);
  return r;
}
