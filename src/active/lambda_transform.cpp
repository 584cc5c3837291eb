// Multiplier transforms of the active-set method.
#include "active/lambda_transform.h"

#include <algorithm>
#include <cmath>

#include "active/active_block.h"
#include "active/presolved_view.h"
#include "core/context.h"
#include "core/output.h"

void slqpLambdaTransformToPre(ZQ_context* zq, const double* x, int penaltyFlag) {
  ZqActiveSet* a = zq->act;
  const int m = a->m, n = a->n, mr = a->rows;
  const double nu = a->nu;
  double* pre = a->plambda;
  double* np = a->lamNoPen;
  double* lp = a->lamLP;
  const double* dr = a->lp_rowmult;
  const double* lam = a->lam;
  for (int i = 0; i < m; ++i) {
    // con2row is 1-based. A type 3 constraint owns two neighbouring rows, r and r + 1; the other
    // types own one.
    const int r = a->con2row[i] - 1;
    double p = 0.0, q = 0.0, l = 0.0;
    switch (a->conType[i]) {
      case 4:
        if (a->vmark[r] == 1) {
          p = penaltyFlag ? nu : 0.0;
        } else if (a->vmark[r] == -1) {
          p = penaltyFlag ? -nu : 0.0;
        } else {
          p = -lam[r];
        }
        q = -lam[r];
        l = -dr[r];
        break;
      case 1:
        p = a->vmark[r] ? (penaltyFlag ? -nu : 0.0) : -lam[r];
        q = -lam[r];
        l = std::min(0.0, -dr[r]);
        break;
      case 2:
        p = a->vmark[r] ? (penaltyFlag ? nu : 0.0) : lam[r];
        q = lam[r];
        l = std::max(0.0, dr[r]);
        break;
      case 3:
        if (a->vmark[r]) {
          p = penaltyFlag ? -nu : 0.0;
        } else if (a->vmark[r + 1]) {
          p = penaltyFlag ? nu : 0.0;
        } else {
          // At most one side of a range normally carries a multiplier: lam[r] = 3 with lam[r + 1]
          // = 0 gives -3 (lower side), and 0 with 2 gives 2 (upper side).
          p = lam[r + 1] - lam[r];
        }
        q = lam[r + 1] - lam[r];
        l = dr[r + 1] - dr[r];
        break;
      default:
        if (zq->opt.debug == 1) zql_printf(zq, "Bad value for conType\n");
    }
    pre[i] = p;
    np[i] = q;
    lp[i] = l;
  }
  const double* xLo = asXLo(zq);
  const double* xUp = asXUp(zq);
  for (int i = 0; i < n; ++i) {
    const int b = a->bnd_mark[i];
    const double e = a->lp_redcost[i];
    double p = 0.0, l = 0.0;
    if (b < 0) {
      p = -lam[mr + i];
      // A mark of -1 admits only the sign of a lower bound, so a reduced cost of the wrong sign
      // becomes 0; other negative marks keep either sign.
      l = b == -1 ? std::min(0.0, -e) : -e;
    } else if (b > 0) {
      p = lam[mr + i];
      l = b == 1 ? std::max(0.0, -e) : -e;
    } else {
      switch (a->varType[i]) {
        case 1: l = std::min(0.0, -e); break;
        case 2: l = std::max(0.0, -e); break;
        case 3:
          // Without a working bound, the nearer bound decides which sign survives; equal distances
          // count as the lower bound.
          if (std::fabs(xUp[i] - x[i]) >= std::fabs(x[i] - xLo[i])) {
            l = std::min(0.0, -e);
          } else {
            l = std::max(0.0, -e);
          }
          break;
        case 4: l = -e; break;
        default: l = 0.0;
      }
    }
    pre[m + i] = p;
    // The penalty replaces row multipliers only, so bounds report the same value in both arrays.
    np[m + i] = p;
    lp[m + i] = l;
  }
}

void slqpLambdaTransformFromPre(ZQ_context* zq, const double* preLambda, double* lam) {
  ZqActiveSet* a = zq->act;
  // Equality rows fill from 0 and inequality rows from mE, so rows must be numbered in constraint
  // order within each group.
  int e = 0, k = a->mE;
  for (int i = 0; i < a->m; ++i) {
    const double p = preLambda[i];
    switch (a->conType[i]) {
      case 4: lam[e++] = -p; break;
      case 1: lam[k++] = -p; break;
      case 2: lam[k++] = p; break;
      case 3:
        // The halves keep the difference that slqpLambdaTransformToPre forms: p = 2 gives -1 and
        // 1, and 1 - (-1) = 2. One half is negative unless p is 0.
        lam[k++] = -0.5 * p;
        lam[k++] = 0.5 * p;
        break;
      default:
        if (zq->opt.debug == 1) zql_printf(zq, "Bad value for zc->conType[%d]=%d\n", i, a->conType[i]);
    }
  }
}
