// Complementarity-pair utilities of the solvers.
#include "eval/mpec.h"

#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "runtime/alloc.h"
#include "core/output.h"
#include "options/option_rows.h"

namespace {

// Handles complementarity pairs, in which at least one of two variables must be zero, through the
// product of the two. The bound check reads the host's lists, while the rest reads the presolved
// lists by way of mpecPairCount, so the pair loops are empty until those lists exist. The penalty
// state lives in zq->bev: mpecUpdatePi raises pi, mpecPairTerm turns it into the factor of a
// pair's Hessian entry, and mpecFormHess fixes where that entry is stored.
constexpr double kEps = 0x1p-52;

bool isMpec(const ZQ_context* zq) { return zq->pclass.is_mpec != 0; }

void printVariable(ZQ_context* zq, int a, int b) {
  if (zq->var_names && zq->var_names[a] && zq->var_names[b]) {
    zql_printf(zq, "       Variables %s and %s are complementary but\n", zq->var_names[a], zq->var_names[b]);
  } else {
    zql_printf(zq, "       Variables x[%d] and x[%d] are complementary but\n", a, b);
  }
}

}  // namespace

int mpecPairCount(const ZQ_context* zq) { return zq->pre_cc_list1 ? zq->pre_num_compcons : 0; }

double mpecPairTerm(const ZQ_context* zq) { return zq->bev.unit_penalty ? 1.0 : zq->bev.pi; }

int mpecCheckBounds(ZQ_context* zq, double* xLoBnds) {
  bool changed = false;
  for (int k = 0; k < zq->num_compcons; ++k) {
    const int a = zq->ccidx_list1[k], b = zq->ccidx_list2[k];
    for (int v : {a, b}) {
      // Both bounds are raised before the pair is tested, so lower bounds (-1, 2) become (0, 2)
      // and pass, while (1, 2) is infeasible. On failure the bounds raised so far stay raised.
      if (xLoBnds[v] < 0) {
        xLoBnds[v] = 0.0;
        changed = true;
      }
    }
    if (xLoBnds[a] > 0 && xLoBnds[b] > 0) {
      zql_printf(zq, "ERROR: Infeasible problem specification.\n");
      printVariable(zq, a, b);
      zql_printf(zq, "       constrained to be strictly positive.  At least one\n");
      zql_printf(zq, "       of these variables must be 0 at the solution.\n");
      return 0;
    }
  }
  if (changed) zql_printf(zq, "Zoquel modified bounds for complementarity constraints.\n");
  return 1;
}

double mpecDotProduct(ZQ_context* zq, const double* x) {
  double s = 0.0;
  for (int k = 0; k < mpecPairCount(zq); ++k) s += x[zq->pre_cc_list1[k]] * x[zq->pre_cc_list2[k]];
  return s;
}

double mpecFeasError(ZQ_context* zq, const double* x) {
  double e = 0.0;
  // The smaller member measures how far a pair is from having a zero: (0.3, 2) gives 0.3. Starting
  // at 0 means a negative smaller member adds nothing.
  for (int k = 0; k < mpecPairCount(zq); ++k) e = std::max(e, std::min(x[zq->pre_cc_list1[k]], x[zq->pre_cc_list2[k]]));
  return e;
}

double mpecCompError(ZQ_context* zq, const double* x, const double* lambda, int numMultipliers) {
  const int P = mpecPairCount(zq);
  double e = 0.0;
  for (int k = 0; k < P; ++k) {
    const double nu = lambda[numMultipliers - P + k];
    const double prod = x[zq->pre_cc_list1[k]] * x[zq->pre_cc_list2[k]];
    // The smallest of the three values counts, so a tiny product or a tiny multiplier is enough
    // for a small error. With nu = 4 and x = (0.5, 0.01) the values are 0.02, 0.005 and 4, giving
    // 0.005.
    e = std::max(e, std::min({std::fabs(nu * prod), std::fabs(prod), std::fabs(nu)}));
  }
  return e;
}

// Re-estimates the pair multipliers in place and adds their terms to gradLag, which must arrive
// without them; a second call on the same gradLag would add them twice.
double mpecDualFeas(ZQ_context* zq, const double* x, double* lambda, int numMultipliers, double* gradLag) {
  const int P = mpecPairCount(zq);
  for (int k = 0; k < P; ++k) {
    const int a = zq->pre_cc_list1[k], b = zq->pre_cc_list2[k];
    double& nu = lambda[numMultipliers - P + k];
    // The larger variable is the divisor, and nu is chosen to cancel the gradient of the smaller
    // one: x[a] = 2 and gradLag[b] = -6 give nu = 3, and gradLag[b] becomes 0. On a tie, or when
    // neither exceeds kEps, the incoming nu is kept.
    if (x[a] > x[b] && x[a] > kEps) {
      nu = -gradLag[b] / x[a];
    } else if (x[a] < x[b] && x[b] > kEps) {
      nu = -gradLag[a] / x[b];
    }
    // The clamp comes before the gradient update, so a negative estimate leaves both gradient
    // entries as they were instead of cancelling one.
    nu = std::max(nu, 0.0);
    gradLag[a] += x[b] * nu;
    gradLag[b] += x[a] * nu;
  }
  double r = 0.0;
  for (int j = 0; j < zq->pre_n; ++j) r = std::max(r, std::fabs(gradLag[j]));
  return r;
}

void mpecUpdatePi(ZQ_context* zq, const double* x) {
  ZqBarrierEval& b = zq->bev;
  if (zq->pclass.pre_obj_type == -1) return;
  const double T = b.feas_scale * b.sub_tol;
  const bool stalledFeasible = b.feas_tol >= b.feas_error && zq->feasible == 0;
  const double e = mpecDotProduct(zq, x);
  b.cur_cc = e;
  // An increase is considered when infeasibility persists and pi is below its cap. Unless
  // conv_penalty is 1, the pair product must also have kept more than 90% of its last value: from
  // 1.0, a drop to 0.95 qualifies and a drop to 0.8 does not.
  const bool consider = (b.cc_feas_error > T || stalledFeasible) && b.pi < 1e20 && b.iter > 0 &&
                        (b.conv_penalty == 1 || (b.iter > 1 && e > 0.9 * std::fabs(b.prev_cc)));
  if (!consider) {
    b.stall += 1;
  } else if (b.conv_penalty == 0 && b.opt_measure > b.opt_level) {
    b.stall += 1;
  } else {
    b.pi = std::min(10 * b.pi, 1e20);
    b.stall = 0;
    // The measure reached now becomes the level that the next increase has to meet when
    // conv_penalty is 0; opt_floor keeps that level from shrinking without limit.
    b.opt_level = std::max(b.opt_measure, b.opt_floor);
  }
  b.prev_cc = e;
}

// Maps each presolved pair to the Hessian slot of its cross term. hess_pair is the reverse map for
// entries already in the sparse pattern, with -1 where no pair shares the entry.
int mpecFormHess(ZQ_context* zq) {
  ZqBarrierEval& b = zq->bev;
  const int P = mpecPairCount(zq);
  const int64_t nnzH = zq->pre_nnzH;
  zql_malloc_nnzint(zq, &b.cc_hess_pos, std::max(P, 1));
  zql_malloc_int(zq, &b.hess_pair, std::max<int64_t>(nnzH, 1));
  std::fill(b.cc_hess_pos, b.cc_hess_pos + std::max(P, 1), -1);
  std::fill(b.hess_pair, b.hess_pair + std::max<int64_t>(nnzH, 1), -1);
  b.cc_extra = 0;
  const int h = zq->eff.hessopt;
  const int64_t n = zq->pre_n;
  for (int k = 0; k < P; ++k) {
    const int64_t r = std::min(zq->pre_cc_list1[k], zq->pre_cc_list2[k]);
    const int64_t s = std::max(zq->pre_cc_list1[k], zq->pre_cc_list2[k]);
    if (h == optWord("hessopt", "bfgs") || h == optWord("hessopt", "sr1")) {
      // Index in the row-wise packed upper triangle, hence the sorted r <= s: n = 4 and the pair
      // (1, 3) give 4 - 0 + 2 = 6.
      b.cc_hess_pos[k] = r * n - r * (r - 1) / 2 + (s - r);
    } else if (h == optWord("hessopt", "lbfgs")) {
      b.cc_hess_pos[k] = b.hess_extra + k;
    } else {
      int64_t found = -1;
      for (int64_t e = 0; e < nnzH && found < 0; ++e) {
        const int i = zq->pre_hess_index_rows[e], j = zq->pre_hess_index_cols[e];
        // Either orientation matches, because the host's pattern may hold the entry in the other
        // triangle.
        if ((i == r && j == s) || (i == s && j == r)) found = e;
      }
      if (found >= 0) {
        b.cc_hess_pos[k] = found;
        b.hess_pair[found] = k;
      } else {
        // A pair absent from the pattern gets a new slot after the nnzH entries and the hess_extra
        // ones; cc_extra counts these additions.
        b.cc_hess_pos[k] = nnzH + b.hess_extra + b.cc_extra;
        b.cc_extra += 1;
      }
    }
  }
  return 0;
}

void mpecUpdateWv(ZQ_context* zq, const double* v, double* w) {
  const int h = zq->eff.hessopt;
  if (!isMpec(zq) || !(h == optWord("hessopt", "exact") || h == optWord("hessopt", "bfgs") || h == optWord("hessopt", "sr1") || h == optWord("hessopt", "product") || h == optWord("hessopt", "lbfgs") || h == optWord("hessopt", "gauss_newton"))) return;
  const double t = mpecPairTerm(zq);
  for (int k = 0; k < mpecPairCount(zq); ++k) {
    const int a = zq->pre_cc_list1[k], b = zq->pre_cc_list2[k];
    // The product x_a x_b has ones at (a, b) and (b, a) in its Hessian, so v's entries cross over.
    // The result is added to w, which must already hold the rest of the product.
    w[a] += t * v[b];
    w[b] += t * v[a];
  }
}
