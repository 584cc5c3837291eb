// Initial heuristic of the sequential branch-and-bound: from the root
// relaxation point, round the integer variables, test the rounded point,
// pull the point towards integrality with a feasibility-pump problem, and
// once it is integral enough solve the problem with the integers fixed.
// Each iteration starts from the last pump solution; a rounded point seen
// before gets one value flipped.
#include <algorithm>
#include <cfloat>
#include <cmath>
#include <numeric>

#include "core/context.h"
#include "core/output.h"
#include "eval/dispatch.h"
#include "eval/measures.h"
#include "mip/bnb/bnb_builders.h"
#include "mip/bnb/bnb_search.h"
#include "mip/bnb/seq_bnb.h"
#include "mip/record/minlp.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

constexpr int kHistory = 100;

// The history of rounded points and the heuristic's own node.
struct Heuristic {
  SeqSearch& s;
  ZqBbNode* node = nullptr;
  double** history = nullptr;  // [kHistory] rounded points, made when first used
  int slot = -1;
  int iter = 0;
  int lastIinf = 0;
  explicit Heuristic(SeqSearch& search) : s(search) {}
  // Made after construction, so that a failure half-way is released by the
  // destructor.
  void init() {
    NODEconstructFree(s.zq, s.n, &node);
    zql_malloc_doubleptr(s.zq, &history, kHistory);
  }
  ~Heuristic() {
    if (history) {
      for (int k = 0; k < kHistory; ++k) zqFree(&history[k]);
      zqFree(&history);
    }
    NODEdestruct(node);
  }
  Heuristic(const Heuristic&) = delete;
  Heuristic& operator=(const Heuristic&) = delete;
};

double roundOne(double v, double tol) {
  const double fl = std::floor(v), ce = std::ceil(v);
  if (v - fl <= tol) return fl;
  if (ce - v <= tol) return ce;
  return SEQBNBroundValue(v);
}

// Changes one integer value of the rounded point r (base point b): the
// first variable in order of the distance of b to the changed value that
// can change; the cursor walks on across calls.
void flipRoundedElements(SeqSearch& s, double* r, const double* b, int* cursor) {
  const ZQ_context* zq = s.zq;
  const int n = s.n;
  ZqWork<double> score(s.zq, n);
  ZqWork<int> order(s.zq, n);
  for (int i = 0; i < n; ++i) {
    const double l = zq->app_xLoBnds[i], u = zq->app_xUpBnds[i];
    if (l > r[i] - 1) score[i] = std::fabs(b[i] - (r[i] + 1));
    else if (r[i] + 1 > u) score[i] = std::fabs(b[i] - (r[i] - 1));
    else if (b[i] >= r[i]) score[i] = std::fabs(b[i] - (r[i] + 1));
    else if (b[i] < r[i]) score[i] = std::fabs(b[i] - (r[i] - 1));
    else score[i] = 100.0;
  }
  std::iota(order.get(), order.get() + n, 0);
  std::stable_sort(order.get(), order.get() + n, [&](int a, int c) { return score[a] < score[c]; });
  for (; *cursor < n; ++*cursor) {
    const int i = order[*cursor];
    if (!isIntVar(zq, i)) continue;
    const double l = zq->app_xLoBnds[i], u = zq->app_xUpBnds[i];
    if (l > r[i] - 1) r[i] += 1;
    else if (r[i] + 1 > u) r[i] -= 1;
    else if (b[i] >= r[i]) r[i] += 1;
    else if (b[i] < r[i]) r[i] -= 1;
    else continue;
    ++*cursor;
    return;
  }
}

// One iteration from the base point: 0 an integer-feasible point was found
// (made the incumbent), -1 none, -2 the heuristic cannot go on; or a failure
// code of the method (above -2 never).
int heurNext(Heuristic& h, double* base, int* failure) {
  SeqSearch& s = h.s;
  ZQ_context* zq = s.zq;
  ZqMinlp* rec = s.rec;
  const int n = s.n, m = s.m;
  const double tol = zq->opt.mip_integer_tol;
  h.slot = (h.slot + 1) % kHistory;
  h.iter += 1;
  if (!h.history[h.slot]) zqAlloc(zq, &h.history[h.slot], std::max(n, 1));
  double* r = h.history[h.slot];
  for (int j = 0; j < n; ++j) {
    r[j] = base[j];
    if (!isIntVar(zq, j)) continue;
    r[j] = std::min(std::max(roundOne(base[j], tol), zq->app_xLoBnds[j]), zq->app_xUpBnds[j]);
  }
  if (h.iter > 1) {
    int cursor = 0;
    for (int k = 0; k < kHistory; ++k) {
      if (k == h.slot || !h.history[k]) continue;
      bool same = true;
      for (int j = 0; j < n && same; ++j) {
        if (isIntVar(zq, j) && std::fabs(h.history[k][j] - r[j]) > 2.220446049250313e-16) same = false;
      }
      if (same) flipRoundedElements(s, r, base, &cursor);
    }
  }
  // Test the rounded point.
  ZqWork<double> c(zq, evalValueCount(zq)), lambda(zq, int64_t(n) + m);
  double obj = 0.0;
  if (callbackForFC(zq, 1, r, lambda.get(), &obj, c.get(), nullptr, nullptr, nullptr, nullptr, s.user) < 0) return -2;
  const double e = getFeaserr(zq, n, m, r, zq->app_xLoBnds, zq->app_xUpBnds, c.get(), zq->con_lo_bnds,
                              zq->con_up_bnds, nullptr, nullptr);
  if (rec->debug_level == 1 && rec->debug_file) {
    std::fprintf(rec->debug_file, "Rounding heuristic solution computed a point where\n  f(x) = %24.16e, |c| = %16.8e\n",
                 obj, e);
  }
  ZqWork<double> fixed(zq, n);
  std::copy_n(r, n, fixed.get());
  if (e > 1e-4) {
    // Pull the base point towards the rounded one.
    if (MINLPBcheckBeforeNewZoquel(rec, "Heuristic Subproblem") != 0) return -2;
    const bool pump = zq->opt.mip_heuristic_feaspump == optWord("mip_heuristic_feaspump", "on");
    // The root cut store's rows go with both (not into a problem of the
    // older routines, which cannot evaluate appended rows).
    const MipLc* rootCuts = s.withPools ? s.store : nullptr;
    const bool mpec = !pump && zq->opt.mip_heuristic_mpec == optWord("mip_heuristic_mpec", "on") &&
                      rec->num_int == 0 && rec->num_bin > 0;
    if (pump) {
      if (NODEinitFeasPump(zq, rootCuts, rec->lo, rec->up, base, r, h.node) != 1) return -2;
    } else if (mpec) {
      if (NODEinitMPEC(zq, rootCuts, rec->lo, rec->up, h.node) != 1) return -2;
    } else {
      return -2;
    }
    ZQ_context* sub = h.node->sub;
    SEQBNBsetSubTimeLimits(zq, sub);
    const int rc = ZQ_solve(sub);
    if (rc == ZQ_RC_OUT_OF_MEMORY) throwAllocError(zq);
    int status = 0, iters = 0;
    double f = 0.0;
    ZqWork<double> x(zq, int64_t(n) + 2 * int64_t(n) + 1), y(zq, 4 * int64_t(n) + m + 1);
    ZQ_get_solution(sub, &status, &f, x.get(), y.get());
    ZQ_get_number_iters(sub, &iters);
    MINLPBupdateZoquelInfo(rc, rec, sub, iters, f, 0.0);
    const double absFeas = sub->tail.abs_feas_error;
    NODEfreeZC(h.node);
    std::copy_n(x.get(), n, base);
    h.lastIinf = countFractional(s, base);
    const bool loud = zq->opt.mip_outlevel > 0;
    if (!(rc <= 0 && rc >= -199)) {
      if (loud) zql_printf(zq, "   iter = %6d: Iinf = %6d, Infeasible\n", h.iter, h.lastIinf);
      return -1;
    }
    // The pump's objective is its distance; the complementarity form ends
    // with its binaries at the distance of the worst one from 0 or 1.
    double dist = 0.0;
    if (pump) {
      dist = std::fabs(f);
    } else {
      for (int j = 0; j < n; ++j) {
        if (!zq->var_types || zq->var_types[j] != 2) continue;
        dist = std::max(dist, std::min(std::fabs(base[j]), std::fabs(1.0 - base[j])));
      }
    }
    if (dist > 1e-4) {
      if (loud) {
        zql_printf(zq, "   iter = %6d: Iinf = %6d, FeasError = %11.3e\n", h.iter, h.lastIinf, std::max(absFeas, dist));
      }
      return -1;
    }
    for (int j = 0; j < n; ++j) {
      fixed[j] = base[j];
      if (isIntVar(zq, j)) {
        fixed[j] = std::min(std::max(roundOne(base[j], tol), zq->app_xLoBnds[j]), zq->app_xUpBnds[j]);
      }
    }
  }
  // Solve with the integers fixed.
  if (MINLPBcheckBeforeNewZoquel(rec, "Heuristic Fixed Int") != 0) return -2;
  std::copy_n(rec->lo, n, s.fixLo);
  std::copy_n(rec->up, n, s.fixUp);
  for (int j = 0; j < n; ++j) {
    if (isIntVar(zq, j)) s.fixLo[j] = s.fixUp[j] = fixed[j];
  }
  int rc = 0;
  if (const int r2 = solveOver(s, s.fixLo, s.fixUp, fixed.get(), kZqMipSlotFixedInt, nullptr, &rc)) {
    *failure = r2;
    return -2;
  }
  if (rc <= -500) return -2;
  const bool success = rc > -200 || rc == -400 || rc == -401 || rc == -402;
  if (!success) return -1;
  offerIncumbent(s, s.x, s.subObj);
  if (zq->opt.mip_outlevel > 0) {
    zql_printf(zq, "*  iter = %6d: Iinf = %6d, FeasError = %11.3e, Obj = %11.3e\n", h.iter, h.lastIinf,
               s.sub->tail.abs_feas_error, s.subObj);
  }
  if (zq->opt.mip_heuristic_terminate == optWord("mip_heuristic_terminate", "feasible")) {
    if (h.iter == 1) zql_printf(zq, "Zoquel found integer feasible point in 1 heuristic iteration\n");
    else zql_printf(zq, "Zoquel found integer feasible point in %d heuristic iterations\n", h.iter);
  }
  return 0;
}

}  // namespace

int SEQBNBinitialHeuristic(SeqSearch& s, const double* x) {
  ZQ_context* zq = s.zq;
  ZqMinlp* rec = s.rec;
  const ZqOptions& o = zq->opt;
  Heuristic h(s);
  h.init();
  ZqWork<double> base(zq, s.n);
  std::copy_n(x, s.n, base.get());
  zql_printf(zq, "Zoquel searching for integer feasible point using heuristic\n");
  const int keepGomory = zq->mip.ggmi_request, keepLift = zq->mip.liftproject_request;
  zq->mip.ggmi_request = zq->mip.liftproject_request = 0;
  int result = 0;
  const bool untilLimit = o.mip_heuristic_terminate == optWord("mip_heuristic_terminate", "limit");
  while ((!rec->have_inc || untilLimit) && h.iter < o.mip_heuristic_maxit) {
    int failure = 0;
    const int r = heurNext(h, base.get(), &failure);
    if (failure) {
      result = failure;
      break;
    }
    if (r == 0 && o.mip_terminate == optWord("mip_terminate", "feasible")) {
      result = ZQ_RC_MIP_FIRST_FEAS;
      break;
    }
    if (r == -2) {
      zql_printf(zq, "Zoquel heuristic failed; terminating heuristic.\n");
      break;
    }
    // The MIP time limit ends the solve here.
    if ((result = SEQBNBtimeLimitCode(s)) != 0) break;
    if (r == 0 && !untilLimit) break;
  }
  if (result == 0) {
    if (h.iter >= o.mip_heuristic_maxit) zql_printf(zq, "Zoquel heuristic terminating at iteration limit.\n");
    if (untilLimit && rec->have_inc) zql_printf(zq, "Zoquel heuristic found an integer feasible point.\n");
  }
  zq->mip.ggmi_request = keepGomory;
  zq->mip.liftproject_request = keepLift;
  return result;
}
