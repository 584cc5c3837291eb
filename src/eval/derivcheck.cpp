// The derivative checker of a solve and the older interface's
// first-derivative checker (callbacks or reverse communication).
#include "eval/derivcheck.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "model/callback.h"
#include "core/context.h"
#include "core/entry_checks.h"
#include "model/model.h"
#include "model/older_routines.h"
#include "eval/dispatch.h"
#include "eval/findiff.h"
#include "runtime/alloc.h"
#include "runtime/alloc.h"
#include "runtime/numeric.h"
#include "core/output.h"
#include "zoquel.h"
#include "options/option_rows.h"

namespace {

// Step factor for forward quotients, 2^-26 or about 1.5e-8, which is the square root of the double
// precision spacing 2^-52. It balances the truncation error of a one-sided quotient against
// rounding.
constexpr double kForwardStep = 0x1p-26;
// Central quotients take a larger step because their truncation error falls with the square of the
// step, so rounding becomes the limit sooner.
constexpr double kCentralStep = 6.055527206397526e-6;
// A quotient at or below this size, ten times 2^-52, counts as zero when looking for derivatives
// that the sparsity pattern leaves out.
constexpr double kNonZero = 2.220446049250313e-15;
const char* const kSeparator = "-------------------------------------------------------------------------\n";

// Decides for the helpers below whether rows mean residuals or constraints. A least-squares model
// with no residuals is handled as a constrained one, so counts and index arrays have to be picked
// by this same test.
bool lsqModel(const ZQ_context* zq) { return zq->lsq && zq->lsq_r > 0; }
int rowCount(const ZQ_context* zq) { return lsqModel(zq) ? zq->lsq_r : zq->app_m; }
int64_t jacCount(const ZQ_context* zq) { return lsqModel(zq) ? zq->lsq_nnzJ : zq->app_nnzJ; }
int jacVar(const ZQ_context* zq, int64_t k) {
  return lsqModel(zq) ? int(zq->lsq_jac_index_vars[k]) : zq->jac_index_vars[k];
}
int jacRow(const ZQ_context* zq, int64_t k) {
  return lsqModel(zq) ? int(zq->lsq_jac_index_rsds[k]) : zq->jac_index_cons[k];
}

const char* varName(const ZQ_context* zq, int j) { return zq->var_names ? zq->var_names[j] : nullptr; }
// Residual rows get no name even when con_names is set, since that array is indexed by constraint.
// A null result makes the callers print the index instead.
const char* conName(const ZQ_context* zq, int i) {
  return !lsqModel(zq) && zq->con_names ? zq->con_names[i] : nullptr;
}

struct Diff {
  double a, d, abs, scale, rel;
};

// The difference is relative for large values and absolute for small ones, as the scale never
// drops below 1. Analytic 200 against quotient 201 gives abs 1, scale 200, rel 0.005; analytic
// 0.01 against 0.03 gives scale 1 and rel 0.02.
Diff compare(double analytic, double quotient) {
  Diff r{analytic, quotient, std::fabs(quotient - analytic), std::max(1.0, std::fabs(analytic)), 0.0};
  r.rel = r.abs / r.scale;
  return r;
}

void printValues(ZQ_context* zq, const Diff& d) {
  zql_printf(zq, "     analytic (user-supplied) value = %20.12e,\n", d.a);
  zql_printf(zq, "     finite-difference value        = %20.12e,\n", d.d);
  zql_printf(zq, "     |rel diff| = %11.4e, |abs diff| = %11.4e\n", d.rel, d.abs);
}

// With neither flag set the relative message is printed, so call this after at least one tolerance
// was exceeded.
void printTolerance(ZQ_context* zq, bool absExceeded, bool relExceeded, double absTol, double relTol) {
  if (absExceeded && relExceeded) {
    zql_printf(zq, "     exceeds the derivative check relative and absolute tolerances of %e / %e.\n", relTol, absTol);
  } else if (absExceeded) {
    zql_printf(zq, "     exceeds the derivative check absolute tolerance of %e.\n", absTol);
  } else {
    zql_printf(zq, "     exceeds the derivative check relative tolerance of %e.\n", relTol);
  }
}

// Result of a failed evaluation: the stored return code, -502 when the
// evaluation error left it untouched.
int failureCode(const ZQ_context* zq) { return zq->return_code < 0 ? zq->return_code : ZQ_RC_EVAL_ERR; }

// Objective and constraint values at x (the constraint buffer has one
// entry per row). 0 or the failure code.
int valuesAt(ZQ_context* zq, const double* x, double* obj, double* c, void* user) {
  const int rc = callbackForFC(zq, 1, x, nullptr, obj, c, nullptr, nullptr, nullptr, nullptr, user);
  // An evaluation error is passed on directly, because finishFunctionResult leaves the stored
  // return code alone in that case and it may still hold an older value. Other failures are read
  // from the context.
  return rc < 0 ? (rc == ZQ_RC_EVAL_ERR ? ZQ_RC_EVAL_ERR : failureCode(zq)) : 0;
}

// Gradient of the Lagrangian without bound multipliers.
int lagGradient(ZQ_context* zq, const double* x, const double* lambda, double* g, double* c, double* jac,
                void* user) {
  double obj = 0.0;
  if (!callbackForFCGA(zq, x, nullptr, &obj, c, g, jac, nullptr, nullptr, user)) return failureCode(zq);
  // g already holds the objective gradient from the call above, so the loop just adds the
  // transposed Jacobian times lambda. An entry of 3 in row 0, variable 2 with lambda[0] = 2 raises
  // g[2] by 6.
  for (int64_t k = 0; k < jacCount(zq); ++k) g[jacVar(zq, k)] += lambda[jacRow(zq, k)] * jac[k];
  return 0;
}

// Sizes are raised to at least one so that a model without rows or Jacobian entries still asks for
// a non-empty block. The buffers live in the context and freeWork must release them.
void allocWork(ZQ_context* zq) {
  zql_malloc_double(zq, &zq->dc_con, std::max(rowCount(zq), 1));
  zql_malloc_double(zq, &zq->dc_grad, std::max(zq->app_n, 1));
  zql_malloc_double(zq, &zq->dc_jac, std::max<int64_t>(jacCount(zq), 1));
}

void freeWork(ZQ_context* zq) {
  zql_free_double(&zq->dc_con);
  zql_free_double(&zq->dc_grad);
  zql_free_double(&zq->dc_jac);
}

// Builds a start point within the bounds when the caller gave none. Bounds at or beyond bndrange
// in size count as infinite, and a fixed variable takes its upper bound without drawing a random
// number.
void generatePoint(ZQ_context* zq, double* x) {
  int state = 0;
  const double B = zq->opt.bndrange;
  for (int j = 0; j < zq->app_n; ++j) {
    const double lo = zq->app_xLoBnds[j], up = zq->app_xUpBnds[j];
    if (equalFloats(lo, up, 4.440892098500626e-16)) {
      x[j] = up;
      continue;
    }
    const double r = genRanNum(&state);
    const bool hasLo = lo > -B, hasUp = up < B;
    if (hasLo && hasUp) {
      // With both bounds finite the draw is scaled into the interval: bounds 2 and 6 with r = 0.4
      // give 3.6.
      x[j] = lo + r * (up - lo);
    } else if (hasLo) {
      // The raw draw is kept when it already lies above the lower bound, otherwise it is used as
      // an offset. With r = 0.4, a bound of -3 gives 0.4 and a bound of 5 gives 5.4.
      x[j] = r > lo ? r : lo + r;
    } else if (hasUp) {
      // Mirror case for a lone upper bound: with r = 0.4, a bound of 10 gives 0.4 and a bound of
      // -2 gives -2.4.
      x[j] = r < up ? r : up - r;
    } else {
      x[j] = r;
    }
  }
}

void printHeader(ZQ_context* zq, int type, bool pointGiven) {
  const int dc = zq->opt.derivcheck;
  const char* what = dc == optWord("derivcheck", "first") ? "1st derivatives" : dc == optWord("derivcheck", "second") ? "2nd derivatives (Hessian)" : "all derivatives";
  zql_printf(zq, "%s", kSeparator);
  zql_printf(zq, "Zoquel Derivative Check Information\n\n");
  zql_printf(zq, "Checking %s with %s finite differences.\n", what, type == 1 ? "forward" : "central");
  zql_printf(zq, pointGiven ? "Derivative check performed at user-supplied initial 'x' point.\n"
                            : "Derivative check performed at randomly generated 'x' point.\n");
  if (dc == optWord("derivcheck", "second") || dc == optWord("derivcheck", "all")) {
    zql_printf(zq, zq->no_initlambda ? "Derivative check performed at randomly generated 'lambda'.\n"
                                     : "Derivative check performed at user-supplied initial 'lambda'.\n");
  }
  if (zq->opt.findiff_relstepsize != 0.0) {
    zql_printf(zq, "Using findiff_relstepsize = %e.\n", zq->opt.findiff_relstepsize);
  } else {
    zql_printf(zq, "Using default finite-difference stepsize.\n");
  }
  zql_printf(zq, "Printing relative differences > %12.4e.\n", zq->opt.derivcheck_tol);
}

}  // namespace

// Handles one variable in three passes: the gradient element, the stored Jacobian entries of
// column j, then the rows with no entry in that column. The two maxima are running values that the
// caller starts at zero; they grow whether or not a tolerance is exceeded.
int computeAndCompareDer1(ZQ_context* zq, int j, int fullReport, const double* objGrad, const double* c1,
                          const double* c2, double absTol, double relTol, double divisor, double obj1, double obj2,
                          const double* jac, double* maxGradDiff, double* maxJacDiff) {
  int found = 0;
  // The absolute tolerance has effect just in a full report. The relative test multiplies the
  // tolerance by the scale, so for analytic values below 1 in size it acts as an absolute test.
  // Both flags are rewritten at each call, so they can be reused between entries.
  auto exceeded = [&](const Diff& d, bool* absEx, bool* relEx) {
    *absEx = fullReport && d.abs > absTol;
    *relEx = d.abs > relTol * d.scale;
    return *absEx || *relEx;
  };
  const Diff g = compare(objGrad[j], (obj2 - obj1) / divisor);
  *maxGradDiff = std::max(*maxGradDiff, g.rel);
  bool absEx = false, relEx = false;
  if (exceeded(g, &absEx, &relEx)) {
    found = 1;
    zql_printf(zq, "\nWARNING: The discrepancy for the objective gradient element\n");
    if (const char* name = varName(zq, j)) {
      zql_printf(zq, "     corresponding to variable %s,\n", name);
    } else {
      zql_printf(zq, "     corresponding to variable x[%d],\n", j);
    }
    printTolerance(zq, absEx, relEx, absTol, relTol);
    printValues(zq, g);
  }
  const int m = rowCount(zq);
  // Records which rows have a Jacobian entry in column j, so that the last pass can look at the
  // remaining ones.
  std::vector<char> marked(size_t(std::max(m, 1)), 0);
  for (int64_t k = 0; k < jacCount(zq); ++k) {
    if (jacVar(zq, k) != j) continue;
    const int i = jacRow(zq, k);
    // Marked before the tolerance test: a wrong value is a discrepancy of the entry, not a hole in
    // the sparsity pattern.
    marked[size_t(i)] = 1;
    const Diff d = compare(jac[k], (c2[i] - c1[i]) / divisor);
    *maxJacDiff = std::max(*maxJacDiff, d.rel);
    if (!exceeded(d, &absEx, &relEx)) continue;
    found = 1;
    zql_printf(zq, "\nWARNING: The discrepancy for the Jacobian element corresponding to:\n");
    const char* cn = conName(zq, i);
    const char* vn = varName(zq, j);
    // When the relative tolerance alone is exceeded the names are printed inline; otherwise
    // fixed-width columns are used.
    if (relEx && !absEx) {
      if (cn) {
        zql_printf(zq, "     Constraint %s,", cn);
      } else {
        zql_printf(zq, "     Constraint c[%d],", i);
      }
      if (vn) {
        zql_printf(zq, " Variable %s,\n", vn);
      } else {
        zql_printf(zq, " Variable x[%d],\n", j);
      }
    } else {
      if (cn) {
        zql_printf(zq, "     Constraint %15s,", cn);
      } else {
        zql_printf(zq, "     Constraint %8d,", i);
      }
      if (vn) {
        zql_printf(zq, "  Variable   %15s,\n", vn);
      } else {
        zql_printf(zq, "  Variable   %8d,\n", j);
      }
    }
    printTolerance(zq, absEx, relEx, absTol, relTol);
    printValues(zq, d);
  }
  bool headed = false;
  // A row without an entry claims a zero derivative. Comparing with analytic 0 gives scale 1,
  // which is why the plain size of the quotient goes into the maximum.
  for (int i = 0; i < m; ++i) {
    if (marked[size_t(i)]) continue;
    if (!lsqModel(zq) && zq->con_types && zq->con_types[i] == 3) continue;  // L2-norm rows
    const double q = (c2[i] - c1[i]) / divisor;
    // Written as a negated comparison so that a NaN quotient is skipped too.
    if (!(std::fabs(q) > kNonZero)) continue;
    *maxJacDiff = std::max(*maxJacDiff, std::fabs(q));
    if (!headed) {
      zql_printf(zq, "WARNING: Nonzero constraint derivative found with no Jacobian element.\n");
      zql_printf(zq, "         Sparsity pattern of Jacobian may be wrong.\n");
      headed = true;
    }
    zql_printf(zq, "         @c[%d]/@x[%d] = %15.7e\n", i, j, q);
    found = 1;
  }
  return found;
}

// Evaluates the analytic derivatives once at x, then perturbs one variable at a time and hands
// both sets of values to computeAndCompareDer1. After the first point this costs n function
// requests for forward and 2n for central differences.
int checkDer1ByCallback(ZQ_context* zq, double* x, int type, int fullReport, double* maxGradDiff,
                        double* maxJacDiff, double absTol, double relTol, void* user) {
  const int n = zq->app_n, m = rowCount(zq);
  double obj0 = 0.0;
  // Values must come before derivatives: with eval_fcga set, the function request fills the
  // gradient buffers that callbackForGA then copies. These values also serve as the base point of
  // forward quotients.
  const int rc = callbackForFC(zq, 1, x, nullptr, &obj0, zq->dc_con, nullptr, nullptr, nullptr, nullptr, user);
  const bool ok = rc >= 0 && callbackForGA(zq, x, nullptr, &obj0, zq->dc_con, zq->dc_grad, zq->dc_jac, nullptr,
                                           nullptr, user);
  if (ok && lsqModel(zq)) {
    // The gradient of 0.5 ||r||^2 is J^T r.
    std::fill(zq->dc_grad, zq->dc_grad + n, 0.0);
    // callbackForGA leaves the gradient of a least-squares model at zero, so it is formed here
    // from the Jacobian and the residuals at the same point.
    for (int64_t k = 0; k < jacCount(zq); ++k) zq->dc_grad[jacVar(zq, k)] += zq->dc_jac[k] * zq->dc_con[jacRow(zq, k)];
  }
  if (!ok) {
    // The error can come from either request: the function request returns it, while the gradient
    // request stores it in the context.
    const bool evalError = rc == ZQ_RC_EVAL_ERR || (rc >= 0 && zq->return_code == ZQ_RC_EVAL_ERR);
    zql_printf(zq, evalError ? "WARNING: Evaluation error in derivative check.\n" : "WARNING: Error in derivative check.\n");
    zql_printf(zq, "         Terminating derivative check.\n");
    return evalError ? ZQ_RC_EVAL_ERR : failureCode(zq);
  }
  ZqWork<double> c1(zq, m), c2(zq, m);
  int found = 0;
  for (int j = 0; j < n; ++j) {
    const double h = getFinDiffDelta(zq, nullptr, j, x, 1, type == 1 ? 1 : 0);
    const double x0 = x[j];
    // These are the forward settings: first point x0 with the base values, second point x0 + h,
    // divisor h. The central branch replaces the first point and the divisor.
    double obj1 = obj0, obj2 = 0.0, divisor = h;
    const double* first = zq->dc_con;
    x[j] = x0 + h;
    int e = 0;
    if (type == 1) {
      e = valuesAt(zq, x, &obj2, c2.get(), user);
    } else {
      e = valuesAt(zq, x, &obj1, c1.get(), user);
      first = c1.get();
      if (e == 0) {
        x[j] = x0 - h;
        e = valuesAt(zq, x, &obj2, c2.get(), user);
      }
      // The first point is x0 + h and the second x0 - h, hence the negative divisor. For a square
      // at 3 with h = 0.5 the values are 12.25 and 6.25, and -6 / -1 gives 6.
      divisor = -2 * h;
    }
    // Put back from the saved value rather than by subtracting h, which could leave a rounding
    // error. It comes before the error return, so the caller's point is intact on failure as well.
    x[j] = x0;
    if (e != 0) return e;
    found |= computeAndCompareDer1(zq, j, fullReport, zq->dc_grad, first, c2.get(), absTol, relTol, divisor, obj1,
                                   obj2, zq->dc_jac, maxGradDiff, maxJacDiff);
  }
  return found;
}

// Kind 3 checks column j of the Hessian triangle, another kind checks element j of the
// Hessian-vector product. g1 and g2 are Lagrangian gradients at the two points, and just the
// relative tolerance applies.
int computeAndCompareDer2(ZQ_context* zq, int j, int kind, const double* g1, const double* g2, const double* values,
                          double relTol, double divisor, double* maxDiff) {
  int found = 0;
  auto report = [&](const Diff& d) { return d.abs > relTol * d.scale; };
  if (kind != 3) {
    const Diff d = compare(values[j], (g2[j] - g1[j]) / divisor);
    *maxDiff = std::max(*maxDiff, d.rel);
    if (!report(d)) return 0;
    zql_printf(zq, "\nWARNING: The discrepancy for the Hessian-vector product element\n");
    zql_printf(zq, "     corresponding to");
    if (const char* name = varName(zq, j)) {
      zql_printf(zq, " Variable Index  %15s,\n", name);
    } else {
      zql_printf(zq, " Variable Index  %8d,\n", j);
    }
    printTolerance(zq, false, true, 0.0, relTol);
    printValues(zq, d);
    return 1;
  }
  // Sized for rows 0 to j, so stored Hessian entries must lie in the upper triangle, with the row
  // index at most the column index.
  std::vector<char> marked(size_t(j) + 1, 0);
  for (int64_t k = 0; k < zq->app_nnzH; ++k) {
    if (zq->hess_index_cols[k] != j) continue;
    const int r = zq->hess_index_rows[k];
    marked[size_t(r)] = 1;
    const Diff d = compare(values[k], (g2[r] - g1[r]) / divisor);
    *maxDiff = std::max(*maxDiff, d.rel);
    if (!report(d)) continue;
    found = 1;
    zql_printf(zq, "\nWARNING: The discrepancy for the Hessian element\n");
    zql_printf(zq, "     corresponding to");
    if (const char* name = varName(zq, r)) {
      zql_printf(zq, "     Var1 Index    %15s,", name);
    } else {
      zql_printf(zq, "     Var1 Index    %8d,", r);
    }
    if (const char* name = varName(zq, j)) {
      zql_printf(zq, " Var2 Index  %15s,\n", name);
    } else {
      zql_printf(zq, " Var2 Index  %8d,\n", j);
    }
    printTolerance(zq, false, true, 0.0, relTol);
    printValues(zq, d);
  }
  bool headed = false;
  // Rows below the diagonal are not visited; by symmetry they are met as upper entries of later
  // columns.
  for (int r = 0; r <= j; ++r) {
    if (marked[size_t(r)]) continue;
    const double q = (g2[r] - g1[r]) / divisor;
    if (!(std::fabs(q) > kNonZero)) continue;
    *maxDiff = std::max(*maxDiff, std::fabs(q));
    if (!headed) {
      zql_printf(zq, "WARNING: Nonzero second derivative found with no Hessian element.\n");
      zql_printf(zq, "         Sparsity pattern of Hessian may be wrong.\n");
      headed = true;
    }
    zql_printf(zq, "         Hess[%d,%d] = %15.7e\n", r, j, q);
    found = 1;
  }
  return found;
}

// Gets the host's Hessian or product at x, then compares it with quotients of Lagrangian gradients
// from lagGradient. Returns at the first failed evaluation, while discrepancies are collected to
// the end.
int checkDer2ByCallback(ZQ_context* zq, double* x, const double* lambda, int type, double* maxHessDiff, void* user,
                        double relTol) {
  const int n = zq->app_n, m = rowCount(zq);
  const bool product = zq->eff.hessopt == optWord("hessopt", "product");
  ZqWork<double> values(zq, product ? int64_t(n) : zq->app_nnzH), v(zq, n);
  ZqWork<double> g1(zq, n), g2(zq, n), c(zq, m), jac(zq, jacCount(zq)), y(zq, n);
  if (product) {
    int state = 0;
    for (int j = 0; j < n; ++j) v[j] = genRanNum(&state);
    // The buffer carries the vector into the callback and the product out of it, so v keeps its
    // own copy for the steps along that direction.
    std::copy(v.get(), v.get() + n, values.get());
  }
  if (!callbackForH(zq, product ? EVALHV : EVALH, x, lambda, nullptr, nullptr, nullptr, nullptr,
                    product ? nullptr : values.get(), product ? values.get() : nullptr, user)) {
    return failureCode(zq);
  }
  int found = 0;
  if (product) {
    double norm = 0.0;
    for (int j = 0; j < n; ++j) norm += x[j] * x[j];
    norm = std::sqrt(norm);
    // The step grows with the length of x: for x = (3, 4) the norm is 5 and the factor is
    // multiplied by 6.
    const double s = (1 + norm) * (type == 1 ? kForwardStep : kCentralStep);
    // Moving along v makes the gradient quotient approximate the Hessian times v, so two gradients
    // check the whole product without forming any column.
    for (int j = 0; j < n; ++j) y[j] = x[j] + s * v[j];
    int e = 0;
    if (type == 1) {
      e = lagGradient(zq, x, lambda, g1.get(), c.get(), jac.get(), user);
      if (e == 0) e = lagGradient(zq, y.get(), lambda, g2.get(), c.get(), jac.get(), user);
    } else {
      e = lagGradient(zq, y.get(), lambda, g1.get(), c.get(), jac.get(), user);
      for (int j = 0; j < n; ++j) y[j] = x[j] - s * v[j];
      if (e == 0) e = lagGradient(zq, y.get(), lambda, g2.get(), c.get(), jac.get(), user);
    }
    if (e != 0) return e;
    const double divisor = type == 1 ? s : -2 * s;
    for (int j = 0; j < n; ++j) {
      found |= computeAndCompareDer2(zq, j, 7, g1.get(), g2.get(), values.get(), relTol, divisor, maxHessDiff);
    }
    return found;
  }
  if (type == 1) {
    // The base gradient is the same for all columns, so forward differences compute it once and g1
    // must not be overwritten in the loop.
    if (int e = lagGradient(zq, x, lambda, g1.get(), c.get(), jac.get(), user)) return e;
  }
  for (int i = 0; i < n; ++i) {
    const double x0 = x[i];
    double h = type == 1 ? kForwardStep : kCentralStep;
    // The step is relative for variables above 1 in size and fixed otherwise: at x0 = -50 the
    // factor is multiplied by 50.
    if (std::fabs(x0) > 1) h *= std::fabs(x0);
    int e = 0;
    x[i] = x0 + h;
    if (type == 1) {
      e = lagGradient(zq, x, lambda, g2.get(), c.get(), jac.get(), user);
    } else {
      e = lagGradient(zq, x, lambda, g1.get(), c.get(), jac.get(), user);
      x[i] = x0 - h;
      if (e == 0) e = lagGradient(zq, x, lambda, g2.get(), c.get(), jac.get(), user);
    }
    x[i] = x0;
    if (e != 0) return e;
    found |= computeAndCompareDer2(zq, i, 3, g1.get(), g2.get(), values.get(), relTol, type == 1 ? h : -2 * h,
                                   maxHessDiff);
  }
  return found;
}

int checkDerivsByCallback(ZQ_context* zq, const double* x, const double* lambda, int type, void* user,
                          double absTol, double relTol) {
  // Without first derivatives supplied by the host there is nothing to compare, and the check ends
  // before printing or allocating.
  const bool hostGrad = zqOlderEvaluated(zq) ? zqOlderExactGrad(zq) : zq->model && zq->model->exact_grad;
  if (!hostGrad) return 0;
  const int n = zq->app_n;
  const int numLambda = lsqModel(zq) ? n : n + zq->app_m;
  const int dc = zq->opt.derivcheck;
  printHeader(zq, type, x != nullptr);
  // The checks move the point one variable at a time, so they work on a copy and the caller's x
  // stays unchanged.
  ZqWork<double> point(zq, n);
  if (x) {
    std::copy(x, x + n, point.get());
  } else {
    generatePoint(zq, point.get());
  }
  allocWork(zq);
  // Frees the context's work buffers on whichever return is taken below.
  struct Release {
    ZQ_context* zq;
    ~Release() { freeWork(zq); }
  } release{zq};

  int r1 = 0, r2 = 0;
  bool hessFailed = false;
  double maxGrad = 0.0, maxJac = 0.0, maxHess = 0.0;
  if (dc == optWord("derivcheck", "first") || dc == optWord("derivcheck", "all")) r1 = checkDer1ByCallback(zq, point.get(), type, 0, &maxGrad, &maxJac, absTol, relTol, user);
  const int hessopt = zq->eff.hessopt;
  if (dc == optWord("derivcheck", "second") || dc == optWord("derivcheck", "all")) {
    if (hessopt == optWord("hessopt", "exact") || hessopt == optWord("hessopt", "product")) {
      ZqWork<double> lam(zq, numLambda);
      if (lambda && !zq->no_initlambda) {
        std::copy(lambda, lambda + numLambda, lam.get());
      } else {
        int state = 0;
        // Adding 1 to the draw shifts the generated multipliers away from zero, so that the
        // constraints contribute to the Lagrangian being tested.
        for (int k = 0; k < numLambda; ++k) lam[k] = genRanNum(&state) + 1;
      }
      r2 = checkDer2ByCallback(zq, point.get(), lam.get(), type, &maxHess, user, relTol);
      hessFailed = r2 < 0;
    } else {
      zql_printf(zq, "\nWARNING: Hessian derivative check requires user-supplied Hessian option.\n");
      zql_printf(zq, "         Skipping the Hessian derivative check.\n");
      // This -1 means skipped, not failed. hessFailed stays false, which tells the two apart in
      // the result below.
      r2 = -1;
    }
  }
  if ((dc == optWord("derivcheck", "first") || dc == optWord("derivcheck", "all")) && r1 >= 0) {
    zql_printf(zq, "\nMaximum relative difference in the objective gradient = %12.4e.\n", maxGrad);
    if (rowCount(zq) > 0) zql_printf(zq, "Maximum relative difference in the Jacobian           = %12.4e.\n", maxJac);
  }
  if ((dc == optWord("derivcheck", "second") || dc == optWord("derivcheck", "all")) && r2 >= 0) {
    if (dc == optWord("derivcheck", "second")) zql_printf(zq, "\n");
    if (hessopt == optWord("hessopt", "exact")) zql_printf(zq, "Maximum relative difference in the Hessian            = %12.4e.\n", maxHess);
    if (hessopt == optWord("hessopt", "product")) zql_printf(zq, "Maximum relative difference in the Hessian product    = %12.4e.\n", maxHess);
  }
  // A Hessian check that an evaluation stopped fails the check as well.
  if (r1 > 0 || r2 > 0 || hessFailed) {
    zq->return_code = ZQ_RC_DERIV_CHECK_FAILED;
    zql_printf(zq, "Derivative check failed.\n");
  } else if (r1 == 0) {
    zql_printf(zq, "Derivative check passed.\n");
  }
  zql_printf(zq, "%s", kSeparator);
  zql_printf(zq, "\n");
  // A first-derivative check that was stopped takes precedence over whatever the Hessian check
  // found.
  if (r1 < 0) return r1;
  // If the Hessian check was stopped, a first-derivative discrepancy is still reported as 1;
  // otherwise the failure code is returned.
  if (hessFailed) return r1 > 0 ? r1 : r2;
  if (r2 < 0) return r1;
  // Combines the findings: r1 = 0 with a Hessian discrepancy gives 2, r1 = 1 with one gives 3.
  return r2 != 0 ? r1 + 2 : r1;
}
