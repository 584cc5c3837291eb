// Rounding heuristic of the sequential branch-and-bound: the relaxation
// point's fractional integer variables are rounded in the direction that
// pushes the nearly active rows back inside their bounds; a rounded point
// that is feasible is taken as it is (mip_rounding 2 and above), and
// otherwise, depending on mip_rounding, the problem with the integers fixed
// at the rounded values is solved.
#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/context.h"
#include "eval/dispatch.h"
#include "eval/measures.h"
#include "mip/bnb/bnb_search.h"
#include "mip/bnb/seq_bnb.h"
#include "mip/record/minlp.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"

// Each Jacobian entry is divided by its row's Euclidean norm, so a row with large coefficients
// doesn't outvote the others. The signed sum per variable in push then says which way to round:
// positive means that increasing the variable moves nearly active rows inward. Variables that are
// not integer or binary are copied unchanged.
void SEQBNBroundToIntegers(const ZqRoundingRows& r, const double* x, double* out) {
  ZqWork<double> norm(r.zq, r.m), push(r.zq, r.n);
  for (int64_t k = 0; k < r.nnz; ++k) norm[r.jacCons[k]] += r.jac[k] * r.jac[k];
  for (int i = 0; i < r.m; ++i) norm[i] = std::sqrt(norm[i]);
  for (int64_t k = 0; k < r.nnz; ++k) {
    const int i = r.jacCons[k], v = r.jacVars[k];
    const double a = norm[i] > 0.0 ? r.jac[k] / norm[i] : r.jac[k];
    const double lo = r.cLo[i], up = r.cUp[i];
    // A row counts as nearly active within 1% of the bound's size, but at least 0.01: with lo =
    // 500, values up to 505 count, and so do violated ones. For an equality row close to its value
    // both tests hold and the two pushes cancel.
    if (lo > -r.bndrange && r.c[i] - lo <= 0.01 * std::max(1.0, std::fabs(lo))) push[v] += a;
    if (up < r.bndrange && up - r.c[i] <= 0.01 * std::max(1.0, std::fabs(up))) push[v] -= a;
  }
  for (int j = 0; j < r.n; ++j) {
    out[j] = x[j];
    if (!r.types || (r.types[j] != 1 && r.types[j] != 2)) continue;
    const double fl = std::floor(x[j]), ce = std::ceil(x[j]);
    const double w = x[j] - fl, w2 = ce - x[j];
    double v;
    if (w <= r.intTol) v = fl;
    else if (w2 <= r.intTol) v = ce;
    else if (std::min(w, w2) < 0.01) v = w > w2 ? ce : fl;
    else if (push[j] > 0.0) v = ce;
    else if (push[j] < 0.0) v = fl;
    else v = w > w2 ? ce : fl;
    out[j] = std::min(std::max(v, r.xLo[j]), r.xUp[j]);
  }
}

int SEQBNBrounding(SeqSearch& s, const ZqBbNode* /*node*/, const double* xr, int slot) {
  ZQ_context* zq = s.zq;
  ZqMinlp* rec = s.rec;
  const int mode = zq->opt.mip_rounding;
  if (mode == optWord("mip_rounding", "none")) return 0;
  const int n = s.n, m = s.m;
  const int64_t nnz = zq->app_nnzJ;
  ZqWork<double> x(zq, n), c(zq, evalValueCount(zq)), grad(zq, n), jac(zq, evalJacobianCount(zq)),
      lambda(zq, int64_t(n) + m);
  std::copy_n(xr, n, x.get());
  double obj = 0.0;
  // Values and first derivatives at the relaxation point.
  if (callbackForFC(zq, 1, x.get(), lambda.get(), &obj, c.get(), grad.get(), jac.get(), nullptr, nullptr, s.user) <
      0) {
    return 0;
  }
  if (evaluateGA(zq, x.get(), &obj, c.get(), grad.get(), jac.get(), nullptr, nullptr, nullptr, s.user) != 0) return 0;
  ZqRoundingRows rows{zq, n, m, nnz, zq->var_types, zq->opt.mip_integer_tol, zq->opt.bndrange, c.get(), jac.get(),
                      zq->jac_index_cons, zq->jac_index_vars, zq->con_lo_bnds, zq->con_up_bnds, rec->lo, rec->up};
  ZqWork<double> rounded(zq, n);
  SEQBNBroundToIntegers(rows, x.get(), rounded.get());
  // This overwrites c, which rows also points to, so the rounding has to be finished before this
  // call.
  if (callbackForFC(zq, 1, rounded.get(), lambda.get(), &obj, c.get(), grad.get(), jac.get(), nullptr, nullptr,
                    s.user) < 0) {
    return 0;
  }
  const double e = getFeaserr(zq, n, m, rounded.get(), rec->lo, rec->up, c.get(), zq->con_lo_bnds, zq->con_up_bnds,
                              nullptr, nullptr);
  if (rec->debug_level == 1 && rec->debug_file) {
    std::fprintf(rec->debug_file, "Rounding heuristic computed a point where\n  f(x) = %24.16e, |c| = %16.8e\n", obj,
                 e);
  }
  if (e <= 1e-8 && mode >= optWord("mip_rounding", "heur_only")) {
    // The rounded point itself.
    return MINLPBupdateIncumbentAndTree(rec, rounded.get(), lambda.get(), m > 0 ? c.get() : nullptr, obj, e, 0.0,
                                        DBL_MAX, DBL_MAX);
  }
  // A point with e <= 1e-8 gets here only in modes below heur_only. With e = 5e-5 every mode but
  // heur_only solves; with e = 1e-3 only nlp_always does.
  const bool solve = e <= 1e-8 || mode == optWord("mip_rounding", "nlp_always") ||
                     (mode != optWord("mip_rounding", "heur_only") && e <= 1e-4);
  if (!solve) return 0;
  std::copy_n(rec->lo, n, s.fixLo);
  std::copy_n(rec->up, n, s.fixUp);
  for (int j = 0; j < n; ++j) {
    // Equal bounds fix the integers, while the other variables keep the record's bounds and can
    // still repair the rows.
    if (isIntVar(zq, j)) s.fixLo[j] = s.fixUp[j] = rounded[j];
  }
  int rc = 0;
  if (solveOver(s, s.fixLo, s.fixUp, rounded.get(), slot, "BB rounding MINLP(y_k)", &rc) != 0) return 0;
  if (rc <= -200) return 0;
  return offerIncumbent(s, s.x, s.subObj);
}
