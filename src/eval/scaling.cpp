// Scale factors and the conversions between the scaled and unscaled problem.
#include "eval/scaling.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/context.h"
#include "runtime/alloc.h"
#include "core/output.h"
#include "options/option_rows.h"

namespace {

// Chooses the scale factors of the presolved problem and applies them in place. The first call of
// scaleAll has computeScalingMatrix derive the factors from still unscaled derivatives, scales the
// bounds once and sets scaling_done; later calls just scale newly evaluated data. Constraint
// factors sit in factors[0..m-1] and the objective's in factors[m], while variable factors and
// centres hang from the context and are fetched through two accessors. unscaleAll takes a point
// and its multipliers back with the same factors.
constexpr double kTiny = 4.440892098500626e-16;
constexpr double kEps = 0x1p-52;

// Takes the largest absolute derivative v of a function and returns 100/v held in [1e-8, 1], so a
// function can be shrunk but not enlarged: 500 gives 0.2, 50 gives 1, 1e12 gives 1e-8. A zero v,
// as from an empty row, gives 1 and avoids the division.
double factorOf(double v) { return v >= kTiny ? std::max(1e-8, std::min(1.0, 100.0 / v)) : 1.0; }

// scaleAll and unscaleAll share this test, so a factor taken as 1 on the way in is also taken as 1
// on the way back.
bool objFactorApplies(double sf) { return std::fabs(sf - 1.0) >= kEps; }

void printConstraintFactors(ZQ_context* zq, const double* factors, int m) {
  zql_printf(zq, "Constraints scaling:\n");
  int shown = 0;
  for (int i = 0; i < m; ++i) {
    if (factors[i] == 1.0) continue;
    ++shown;
    const int app = zq->pre_to_app_con ? zq->pre_to_app_con[i] : i;
    if (zq->con_names && zq->con_names[app]) {
      char name[16];
      std::strncpy(name, zq->con_names[app], 15);
      // strncpy writes no terminator when the name has 15 or more characters.
      name[15] = 0;
      zql_printf(zq, "  ->%s: %g\n", name, factors[i]);
    } else {
      char name[32];
      std::snprintf(name, sizeof name, "c%d", app);
      zql_printf(zq, "  ->%s: %g\n", name, factors[i]);
    }
  }
  if (shown == 0) zql_printf(zq, "  ->No constraint scaling.\n");
}

int variableFactors(ZQ_context* zq) {
  const int n = zq->pre_n;
  zql_malloc_double(zq, &zq->pre_var_scale_factors, std::max(n, 1));
  zql_malloc_double(zq, &zq->pre_var_scale_centers, std::max(n, 1));
  int counted = 0;
  for (int j = 0; j < n; ++j) {
    const double lo = zq->pre_xLoBnds[j], up = zq->pre_xUpBnds[j];
    double d = 1.0;
    // A variable bounded far from zero is divided by its nearer bound: [5000, 8000] gives d = 5000
    // and becomes [1, 1.6].
    if (lo > 1000) {
      d = lo;
      ++counted;
    } else if (up < -1000) {
      d = -up;
      ++counted;
    } else if (std::fabs(lo) < 0.001 && std::fabs(up) < 0.001) {
      d = std::max(std::fabs(lo), std::fabs(up));
    }
    // Keeps d positive, so that divisions by it are defined and scaled bounds keep their order. A
    // lower bound of 5e7 gets d = 1e6 and scales to 50.
    zq->pre_var_scale_factors[j] = std::clamp(d, 0.001, 1e6);
    zq->pre_var_scale_centers[j] = 0.0;
  }
  return counted;
}

}  // namespace

// Factors made by variableFactors win over the host's. The result can be NULL even with
// var_scaling_given set, when the host gave only centres, so callers must test it.
const double* zqVarScaleFactors(const ZQ_context* zq) {
  if (zq->pre_var_scale_factors) return zq->pre_var_scale_factors;
  return zq->var_scaling_given ? zq->var_scale_factors : nullptr;
}

const double* zqVarScaleCentres(const ZQ_context* zq) {
  if (zq->pre_var_scale_centers) return zq->pre_var_scale_centers;
  return zq->var_scaling_given ? zq->var_scale_centers : nullptr;
}

void computeScalingMatrix(ZQ_context* zq, double hostObjFactor, double* factors, int m, int64_t nnzJ,
                          const double* jac, const int* jacRows, int n, const double* objGrad,
                          const double* hostConFactors) {
  const int scale = zq->opt.scale;
  if (scale == optWord("scale", "no")) return;
  // Internal scaling starts from 0 because the entries first collect the largest absolute
  // derivatives; user_none computes nothing and starts from the neutral 1.
  std::fill(factors, factors + m + 1, scale == optWord("scale", "user_none") ? 1.0 : 0.0);
  const bool internal = scale == optWord("scale", "user_internal") || scale == optWord("scale", "internal");
  const bool host = scale == optWord("scale", "user_internal") || scale == optWord("scale", "user_none");
  if (internal) {
    for (int64_t k = 0; k < nnzJ; ++k) factors[jacRows[k]] = std::max(factors[jacRows[k]], std::fabs(jac[k]));
    for (int i = 0; i < m; ++i) factors[i] = factorOf(factors[i]);
  }
  if (host && hostConFactors) {
    for (int i = 0; i < m; ++i) {
      // A host factor below kTiny, zero and negative included, is ignored and the row keeps its
      // computed factor or 1. The later divisions by factors[i] rely on this.
      if (hostConFactors[i] >= kTiny) factors[i] = hostConFactors[i];
    }
  }
  double& sf = factors[m];
  if (internal) {
    double v = sf;
    for (int j = 0; j < n; ++j) v = std::max(v, std::fabs(objGrad[j]));
    sf = factorOf(v);
  }
  if (host && zq->obj_scaling_given && hostObjFactor >= kTiny) sf = hostObjFactor;
  // Overrides the computed and the host's value alike, so the residual Jacobian scaled at the end
  // of scaleAll needs the variable factors alone.
  if (zq->eff.hessopt == optWord("hessopt", "gauss_newton")) sf = 1.0;

  int counted = 0;
  const bool hostVars = zq->var_scaling_given && (zq->var_scale_factors || zq->var_scale_centers);
  // The product option gets no variable factors here, since scaleAll applies only the objective
  // factor to a Hessian-vector product.
  if (zq->opt.scale_vars == 1 && zq->eff.hessopt != optWord("hessopt", "product") && (scale == optWord("scale", "internal") || (scale == optWord("scale", "user_internal") && !hostVars))) {
    counted = variableFactors(zq);
  }
  const int dbg = zq->opt.presolve_dbg;
  if (dbg >= 2) printConstraintFactors(zq, factors, m);
  if (dbg >= 1) {
    int scaled = 0;
    for (int i = 0; i < m; ++i) scaled += factors[i] != 1.0 ? 1 : 0;
    zql_printf(zq, "Scaling: %d scaled constraints, objective scaling: %g\n", scaled, sf);
    if (counted > 0) zql_printf(zq, "Zoquel applying internal scaling to %d variables.\n", counted);
  }
}

void scaleX(ZQ_context* /*zq*/, int n, const double* factors, const double* centres, double* x) {
  if (centres) {
    for (int j = 0; j < n; ++j) x[j] -= centres[j];
  }
  if (factors) {
    for (int j = 0; j < n; ++j) x[j] /= factors[j];
  }
}

// Undoes scaleX in reverse order: with z = 5 and d = 2, x = 7 scales to (7 - 5)/2 = 1 and returns
// as 1*2 + 5 = 7. Adding the centre first would give 12.
void unscaleX(ZQ_context* /*zq*/, int n, const double* factors, const double* centres, double* x) {
  if (factors) {
    for (int j = 0; j < n; ++j) x[j] *= factors[j];
  }
  if (centres) {
    for (int j = 0; j < n; ++j) x[j] += centres[j];
  }
}

void scaleVariableBounds(ZQ_context* zq, int n, const double* factors, const double* centres, double* lo,
                         double* up) {
  const double B = zq->opt.bndrange;
  for (int j = 0; j < n; ++j) {
    const double z = centres ? centres[j] : 0.0, d = factors ? factors[j] : 1.0;
    // A bound at or beyond bndrange means no bound and stays as it is; dividing it could bring it
    // inside the range and turn it into a real one.
    if (lo[j] > -B) lo[j] = (lo[j] - z) / d;
    if (up[j] < B) up[j] = (up[j] - z) / d;
  }
}

void scaleH(ZQ_context* /*zq*/, const double* factors, int m, const double* conObjFactors, int64_t nnzH,
            double* hess, const int* rows, const int* cols) {
  if (factors) {
    for (int64_t k = 0; k < nnzH; ++k) hess[k] *= factors[rows[k]] * factors[cols[k]];
  }
  // One factor serves the whole Lagrangian Hessian: constraint i carries s_i and its scaled
  // multiplier s_f/s_i, so s_i cancels and s_f remains.
  if (conObjFactors && objFactorApplies(conObjFactors[m])) {
    for (int64_t k = 0; k < nnzH; ++k) hess[k] *= conObjFactors[m];
  }
}

void scaleAll(ZQ_context* zq, double* factors, int m, int n, double* obj, double* x, double* c, double* cLo,
              double* cUp, int64_t nnzJ, double* jac, const int* jacRows, int64_t nnzH, double* hess,
              double* lambda, double* hessVector, double* objGrad) {
  if (zq->opt.scale == optWord("scale", "no")) return;
  bool first = false;
  if (!zq->scaling_done) {
    // In this warm start the factors and bounds are left as they stand, without recomputing or
    // scaling again.
    const bool keep = zq->warm_start == 2 && (zq->solve_state == 0 || zq->solve_state == -1);
    if (!keep) {
      // The host's factors are per host constraint; a presolved row (or the
      // twin row of a split range) takes the factor of its host constraint.
      const bool hostGiven = zq->con_scaling_given && zq->con_scale_factors;
      ZqWork<double> hostFactors(zq, hostGiven ? m : 0);
      for (int i = 0; hostGiven && i < m; ++i) {
        const int app = zq->pre_to_app_con ? zq->pre_to_app_con[i] : i;
        // A row without a host constraint gets 0, which computeScalingMatrix ignores.
        hostFactors[i] = app >= 0 && app < zq->app_m ? zq->con_scale_factors[app] : 0.0;
      }
      // Must run before the bounds, gradient and Jacobian below are scaled, because the factors
      // are derived from their unscaled values.
      computeScalingMatrix(zq, zq->obj_scale_factor, factors, m, nnzJ, jac, jacRows, n, objGrad,
                           hostGiven ? hostFactors.get() : nullptr);
      const double B = zq->opt.bndrange;
      for (int i = 0; i < m; ++i) {
        if (cLo && cLo[i] > -B) cLo[i] *= factors[i];
        if (cUp && cUp[i] < B) cUp[i] *= factors[i];
      }
      if (zq->pre_xLoBnds && zq->pre_xUpBnds) {
        scaleVariableBounds(zq, zq->pre_n, zqVarScaleFactors(zq), zqVarScaleCentres(zq), zq->pre_xLoBnds,
                            zq->pre_xUpBnds);
      }
    }
    zq->scaling_done = 1;
    first = true;
  }
  const double* d = zqVarScaleFactors(zq);
  const double* z = zqVarScaleCentres(zq);
  const double sf = factors[m];
  if (x) scaleX(zq, n, d, z, x);
  if (obj) *obj *= sf;
  if (c) {
    for (int i = 0; i < m; ++i) c[i] *= factors[i];
  }
  const int req = zq->request_code;
  const bool gradients = req == 2 || req == 4 || zq->opt.eval_fcga;
  if (gradients) {
    if (objGrad) {
      for (int j = 0; j < n; ++j) objGrad[j] = sf * ((d ? d[j] : 1.0) * objGrad[j]);
    }
    if (jac && !zq->lsq) {
      const int* cols = zq->pre_jac_index_vars;
      for (int64_t k = 0; k < nnzJ; ++k) {
        // Entries without a host counterpart are scaled on the first call only; repeating it on
        // values that stay in the array would compound the factor.
        if (!first && zq->pre_to_app_jac && zq->pre_to_app_jac[k] < 0) continue;
        jac[k] = factors[jacRows[k]] * ((d && cols ? d[cols[k]] : 1.0) * jac[k]);
      }
    }
  }
  const int h = zq->eff.hessopt;
  if ((h == optWord("hessopt", "exact") || h == optWord("hessopt", "gauss_newton")) && (req == 3 || req == 8) && hess) {
    if (d) {
      for (int64_t k = 0; k < nnzH; ++k) hess[k] *= d[zq->pre_hess_index_rows[k]] * d[zq->pre_hess_index_cols[k]];
    }
    if (objFactorApplies(sf)) {
      for (int64_t k = 0; k < nnzH; ++k) hess[k] *= sf;
    }
  } else if (h == optWord("hessopt", "product") && (req == 7 || req == 9) && hessVector && objFactorApplies(sf) && n > 0) {
    for (int j = 0; j < n; ++j) hessVector[j] *= sf;
  }
  if (lambda) {
    // With s_i = 0.5 and s_f = 0.1, a multiplier of 3 becomes 3/0.5*0.1 = 0.6. lambda holds m
    // constraint multipliers, then n bound multipliers.
    for (int i = 0; i < m; ++i) lambda[i] /= factors[i];
    // A bound multiplier pairs with the scaled gradient entry, d_j times the
    // host's.
    if (d) {
      for (int j = 0; j < n; ++j) lambda[m + j] *= d[j];
    }
    if (objFactorApplies(sf)) {
      for (int i = 0; i < m + n; ++i) lambda[i] *= sf;
    }
  }
  if (zq->lsq && h == optWord("hessopt", "gauss_newton") && gradients && d && zq->lsq_jac) {
    for (int64_t k = 0; k < zq->lsq_nnzJ; ++k) zq->lsq_jac[k] *= d[zq->lsq_jac_index_vars[k]];
  }
}

void unscaleAll(ZQ_context* zq, const double* factors, int m, int n, double* x, double* lambda) {
  if (zq->opt.scale == optWord("scale", "no")) return;
  if (x) unscaleX(zq, n, zqVarScaleFactors(zq), zqVarScaleCentres(zq), x);
  if (!lambda) return;
  for (int i = 0; i < m; ++i) lambda[i] *= factors[i];
  if (const double* d = zqVarScaleFactors(zq)) {
    for (int j = 0; j < n; ++j) lambda[m + j] /= d[j];
  }
  if (objFactorApplies(factors[m])) {
    for (int i = 0; i < m + n; ++i) lambda[i] /= factors[m];
  }
}
