// Optimality and feasibility measures, sign transforms and the best-solution store.
#include "eval/measures.h"

#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "linalg/blas.h"
#include "options/option_rows.h"

namespace {

// Measures how far a point is from feasible and optimal, corrects multiplier signs and keeps the
// best point found. Violations and complementarity test bounds through Finite, so infinite ones
// add nothing. Multiplier arrays hold the m constraint entries first and then the n variable
// entries; in a minimisation a lower bound goes with a multiplier of at most zero, an upper bound
// with one of at least zero. getOpterr corrects the variable multipliers before it measures with
// them.
struct Finite {
  double B;
  // Strict, so a bound of exactly -B counts as infinite: with B = 1e20, -1e20 is no bound and
  // -1e19 is one.
  bool lo(double l) const { return l > -B; }
  bool up(double u) const { return u < B; }
};

Finite finite(const ZQ_context* zq) { return Finite{zq->opt.bndrange}; }

// Largest violation of v against [lo, up] over count items, from 0.
double maxViolation(const Finite& f, int count, const double* v, const double* lo, const double* up) {
  double e = 0.0;
  for (int i = 0; i < count; ++i) {
    if (f.up(up[i])) e = std::max(e, v[i] - up[i]);
    if (f.lo(lo[i])) e = std::max(e, lo[i] - v[i]);
  }
  return e;
}

double sumViolation(const Finite& f, int count, const double* v, const double* lo, const double* up) {
  double e = 0.0;
  for (int i = 0; i < count; ++i) {
    // Clamped at zero, because slack on one item must not cancel another's violation: with bounds
    // [0, 1], the values 1.5, 0.5 and -0.25 sum to 0.75.
    if (f.up(up[i])) e += std::max(0.0, v[i] - up[i]);
    if (f.lo(lo[i])) e += std::max(0.0, lo[i] - v[i]);
  }
  return e;
}

// Distance of v to its nearer finite bound; false when it has none.
bool boundDistance(const Finite& f, double v, double lo, double up, double* d) {
  const bool hasLo = f.lo(lo), hasUp = f.up(up);
  if (!hasLo && !hasUp) return false;
  if (hasLo && hasUp) {
    *d = std::min(std::fabs(v - lo), std::fabs(up - v));
  } else {
    *d = hasLo ? std::fabs(v - lo) : std::fabs(up - v);
  }
  return true;
}

double projectSign(int type, double lambda, double v, double lo, double up) {
  switch (type) {
    case 0:
      return 0.0;
    case 1:
      return std::min(lambda, 0.0);
    case 2:
      return std::max(lambda, 0.0);
    case 3:
      // The nearer bound decides the sign, a tie going to the lower one. With bounds [0, 10] and v
      // = 2 the lower bound is nearer, so lambda = 0.5 becomes 0 and -0.5 stays.
      return std::fabs(up - v) >= std::fabs(v - lo) ? std::min(lambda, 0.0) : std::max(lambda, 0.0);
    default:
      return lambda;
  }
}

int countSignViolations(int type, double h, double t, double v, double lo, double up) {
  switch (type) {
    case 1:
      return h > t ? 1 : 0;
    case 2:
      return h < -t ? 1 : 0;
    case 3:
      // Between two bounds a sign is wrong only while v is within t of the bound that forbids it,
      // or beyond that bound; a range no wider than t is skipped. With [0, 1], t = 1e-6 and h =
      // 0.3, v = 0 counts and v = 0.5 does not.
      if (!(up - lo > t)) return 0;
      return ((h > t && v - lo <= t) ? 1 : 0) + ((h < -t && up - v <= t) ? 1 : 0);
    default:
      return 0;
  }
}

// The bound-multiplier correction of the optimality error.
double correctBoundMultiplier(int type, double g, double z, double x, double lo, double up, bool maximise) {
  // g is the gradient without z, so |g + z| is the stationarity residual. s becomes the sign that
  // z should have and d the distance to its bound. A type outside 1 to 3, or a variable equally
  // near to both bounds, keeps its z.
  double s = 0.0, d = 0.0;
  const double dLo = std::fabs(x - lo), dUp = std::fabs(up - x);
  if (type == 1 || (type == 3 && dLo < dUp && z <= 0)) {
    s = maximise ? 1.0 : -1.0;
    d = dLo;
  } else if (type == 2 || (type == 3 && dUp < dLo && z >= 0)) {
    s = maximise ? -1.0 : 1.0;
    d = dUp;
  } else {
    return z;
  }
  // g already has the sign that z should have, so such a z only adds to the residual: with s = -1,
  // g = -2 and z = -1, dropping z cuts it from 3 to 2.
  if (s * g > 0) return s * z > 0 ? 0.0 : z;
  // Taking -g makes the residual zero: g = 0.5 and z = -0.8 give -0.5.
  if (std::fabs(g) < std::fabs(z)) return -g;
  if (d <= std::fabs(z)) {
    if (d <= std::fabs(z) * d) return -g;
    // This value makes the residual and the product |z| * d equal. With g = 1, z = -0.5 and d =
    // 0.25, z becomes -0.8 and both are 0.2.
    if (std::fabs(z) * d < std::fabs(z + g)) return -g / (d + 1);
  }
  return z;
}

void copyIf(ZQ_context* zq, int64_t count, const double* src, double* dst) {
  if (!src || !dst || count <= 0) return;
  if (count <= 0x7fffffff) {
    cdcopy(zq, int(count), src, 1, dst, 1);
  } else {
    std::copy(src, src + count, dst);
  }
}

}  // namespace

double getFeaserr(ZQ_context* zq, int n, int m, const double* x, const double* xLo, const double* xUp,
                  const double* c, const double* cLo, const double* cUp, double* varPart, double* conPart) {
  const Finite f = finite(zq);
  const double cp = m > 0 && c ? maxViolation(f, m, c, cLo, cUp) : 0.0;
  const double vp = n > 0 && x ? maxViolation(f, n, x, xLo, xUp) : 0.0;
  if (varPart) *varPart = vp;
  if (conPart) *conPart = cp;
  return std::max(vp, cp);
}

double getFeaserr1(ZQ_context* zq, int n, int m, const double* x, const double* xLo, const double* xUp,
                   const double* c, const double* cLo, const double* cUp, double* varSum, double* conSum) {
  const Finite f = finite(zq);
  const double cs = m > 0 && c ? sumViolation(f, m, c, cLo, cUp) : 0.0;
  const double vs = n > 0 && x ? sumViolation(f, n, x, xLo, xUp) : 0.0;
  if (varSum) *varSum = vs;
  if (conSum) *conSum = cs;
  return vs + cs;
}

int isFeasible(ZQ_context* zq, int n, int m, const double* x, const double* xLo, const double* xUp,
               double feasError, double feasTol, const double* c, const double* cLo, const double* cUp) {
  // Without individual tolerances the caller's feasError decides alone; with them it is ignored
  // and the items are tested again, feasTol standing in where no positive tolerance is set.
  if (!zq->feastols_given) return feasError <= feasTol ? 1 : 0;
  const Finite f = finite(zq);
  auto tol = [&](const double* tols, int i) { return tols && tols[i] > 0 ? tols[i] : feasTol; };
  for (int i = 0; i < m; ++i) {
    const double t = tol(zq->con_feastols, i);
    if ((f.up(cUp[i]) && c[i] - cUp[i] > t) || (f.lo(cLo[i]) && cLo[i] - c[i] > t)) return 0;
  }
  for (int j = 0; j < n; ++j) {
    const double t = tol(zq->var_feastols, j);
    if ((f.up(xUp[j]) && x[j] - xUp[j] > t) || (f.lo(xLo[j]) && xLo[j] - x[j] > t)) return 0;
  }
  for (int k = 0; k < zq->num_compcons; ++k) {
    const int a = zq->ccidx_list1[k], b = zq->ccidx_list2[k];
    // A pair passes when the smaller of its two variables is no larger than the tolerance: for
    // 1e-6, (0, 5) passes and (0.1, 5) fails. Pairs with an index of n or more are skipped.
    if (a < n && b < n && std::min(x[a], x[b]) > tol(zq->cc_feastols, k)) return 0;
  }
  return 1;
}

double getDualFeas(ZQ_context* /*zq*/, int n, int m, int64_t nnzJ, const int* jacCons, const int* jacVars,
                   const double* jac, const double* objGrad, const double* lambda, const void* /*unused*/,
                   double* out) {
  std::copy(objGrad, objGrad + n, out);
  for (int64_t k = 0; k < nnzJ; ++k) out[jacVars[k]] += jac[k] * lambda[jacCons[k]];
  double r = 0.0;
  for (int i = 0; i < n; ++i) {
    out[i] += lambda[m + i];
    r = std::max(r, std::fabs(out[i]));
  }
  return r;
}

double getOpterr(ZQ_context* zq, int objGoal, int n, int m, int64_t nnzJ, double* lambda, const double* jac,
                 const int* jacVars, const int* jacCons, const double* objGrad, const int* conBndTypes,
                 const double* cLo, const double* cUp, const int* varBndTypes, const double* xLo, const double* xUp,
                 const double* x, const double* c, double* work, double* dualInfeas, double* compError) {
  double* g = work;
  std::copy(objGrad, objGrad + n, g);
  for (int64_t k = 0; k < nnzJ; ++k) {
    const int t = conBndTypes ? conBndTypes[jacCons[k]] : 0;
    if (t != 5 && t != 6) g[jacVars[k]] += jac[k] * lambda[jacCons[k]];
  }
  // The cone blocks of the interior-point method add their terms here; their
  // data exist only inside a barrier solve with cones.
  const bool maximise = objGoal == 1;
  double d = 0.0;
  for (int i = 0; i < n; ++i) {
    double& z = lambda[m + i];
    // z refers into lambda, so the caller's multipliers change; getCompError must run after this
    // loop to see the corrected ones.
    z = correctBoundMultiplier(varBndTypes[i], g[i], z, x[i], xLo[i], xUp[i], maximise);
    g[i] += z;
    d = std::max(d, std::fabs(g[i]));
  }
  const double ce = getCompError(zq, n, m, lambda, conBndTypes, cLo, cUp, varBndTypes, xLo, xUp, x, c);
  if (dualInfeas) *dualInfeas = d;
  if (compError) *compError = ce;
  return std::max(d, ce);
}

double getCompError(ZQ_context* zq, int n, int m, const double* lambda, const int* conBndTypes, const double* cLo,
                    const double* cUp, const int* varBndTypes, const double* xLo, const double* xUp, const double* x,
                    const double* c) {
  const Finite f = finite(zq);
  double e = 0.0;
  auto item = [&](int type, double lam, double v, double lo, double up) {
    double s = 0.0;
    if (type == 4 || !boundDistance(f, v, lo, up, &s)) return;
    // Taking the smallest of the three keeps one big factor from inflating the error: a distance
    // of 0.01 with a multiplier of 1000 gives 0.01, not the product 10.
    e = std::max(e, std::min({std::fabs(lam) * s, s, std::fabs(lam)}));
  };
  for (int i = 0; i < m; ++i) item(conBndTypes[i], lambda[i], c[i], cLo[i], cUp[i]);
  for (int j = 0; j < n; ++j) item(varBndTypes[j], lambda[m + j], x[j], xLo[j], xUp[j]);
  return e;
}

double getAppCompErr(ZQ_context* zq) {
  if (!zq->lambda || !zq->con_bnd_types || !zq->var_bnd_types) return 0.0;
  return getCompError(zq, zq->app_n, zq->app_m, zq->lambda, zq->con_bnd_types, zq->con_lo_bnds, zq->con_up_bnds,
                      zq->var_bnd_types, zq->app_xLoBnds, zq->app_xUpBnds, zq->app_x, zq->con_values);
}

void checkLambdaSign(ZQ_context* /*zq*/, int m, const int* conBndTypes, const double* cLo, const double* cUp,
                     const double* c, int n, const int* varBndTypes, const double* xLo, const double* xUp,
                     const double* x, double* lambda) {
  // projectSign knows no objective goal, so lambda must already carry the signs of a minimisation.
  for (int i = 0; i < m; ++i) lambda[i] = projectSign(conBndTypes[i], lambda[i], c[i], cLo[i], cUp[i]);
  for (int j = 0; j < n; ++j) lambda[m + j] = projectSign(varBndTypes[j], lambda[m + j], x[j], xLo[j], xUp[j]);
}

int getAppNbViolatedDualsSigns(ZQ_context* zq) {
  if (!zq->lambda || !zq->con_bnd_types || !zq->var_bnd_types) return 0;
  const double t = zq->opt.feastol;
  // Turns the multipliers of a maximisation into the convention of countSignViolations: 0.3 at a
  // lower bound becomes -0.3 and is no violation.
  const double sigma = zq->obj_goal == 1 ? -1.0 : 1.0;
  const int m = zq->app_m, n = zq->app_n;
  int count = 0;
  for (int i = 0; i < m; ++i) {
    count += countSignViolations(zq->con_bnd_types[i], sigma * zq->lambda[i], t, zq->con_values[i],
                                 zq->con_lo_bnds[i], zq->con_up_bnds[i]);
  }
  for (int j = 0; j < n; ++j) {
    count += countSignViolations(zq->var_bnd_types[j], sigma * zq->lambda[m + j], t, zq->app_x[j],
                                 zq->app_xLoBnds[j], zq->app_xUpBnds[j]);
  }
  return count;
}

void transformMaximizeToMinimize(ZQ_context* zq, int m, int n, double* obj, double* objGrad, int64_t nnzH,
                                 double* hess, double* lambda, double* hessVector) {
  if (obj) *obj = -*obj;
  const int req = zq->request_code;
  // Only arrays that go with the request are negated; doing it to one left from an earlier request
  // would turn its sign back.
  if (objGrad && (req == 2 || req == 4 || zq->opt.eval_fcga == 1)) {
    for (int i = 0; i < n; ++i) objGrad[i] = -objGrad[i];
  }
  const int h = zq->eff.hessopt;
  if (hess && (h == optWord("hessopt", "exact") || h == optWord("hessopt", "gauss_newton")) && (req == 3 || req == 8)) {
    for (int64_t k = 0; k < nnzH; ++k) hess[k] = -hess[k];
  } else if (hessVector && h == optWord("hessopt", "product") && (req == 7 || req == 9)) {
    for (int i = 0; i < n; ++i) hessVector[i] = -hessVector[i];
  }
  // Negation undoes itself, so the same routine serves both directions; lambda flips whatever the
  // request was.
  transformMinimizeToMaximize(zq, m, n, lambda);
}

void transformMinimizeToMaximize(ZQ_context* /*zq*/, int m, int n, double* lambda) {
  if (!lambda) return;
  for (int i = 0; i < m + n; ++i) lambda[i] = -lambda[i];
}

void storeBestSolution(ZQ_context* zq, const double* x, const double* lambda, const double* c, const double* objGrad,
                       const double* jac, double feasError, double optError, double obj) {
  // The scalars are replaced on every call, but copyIf skips a null array, so passing null leaves
  // the older stored array beside the new errors.
  zq->best_feas_error = feasError;
  zq->best_opt_error = optError;
  zq->best_obj = obj;
  const int n = zq->app_n, m = zq->app_m;
  copyIf(zq, n, x, zq->best_x);
  copyIf(zq, int64_t(m) + n, lambda, zq->best_lambda);
  copyIf(zq, m, c, zq->best_c);
  copyIf(zq, n, objGrad, zq->best_obj_grad);
  copyIf(zq, zq->app_nnzJ, jac, zq->best_jac);
}

void restoreBestSolution(ZQ_context* zq, double* feasError, double* optError, double* obj, double* x, double* lambda,
                         double* c, double* objGrad, double* jac) {
  // Null outputs are skipped, so a caller can fetch just the parts it wants; where the stored
  // array is null, the output stays as it was.
  if (obj) *obj = zq->best_obj;
  const int n = zq->app_n, m = zq->app_m;
  copyIf(zq, n, zq->best_x, x);
  copyIf(zq, int64_t(m) + n, zq->best_lambda, lambda);
  copyIf(zq, m, zq->best_c, c);
  copyIf(zq, n, zq->best_obj_grad, objGrad);
  copyIf(zq, zq->app_nnzJ, zq->best_jac, jac);
  if (feasError) *feasError = zq->best_feas_error;
  if (optError) *optError = zq->best_opt_error;
}
