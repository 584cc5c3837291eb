// Dense and limited-memory quasi-Newton Hessians.
#include "eval/quasi_newton.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "core/context.h"
#include "eval/measures.h"
#include "runtime/alloc.h"
#include "linalg/lapack.h"
#include "runtime/alloc.h"
#include "core/output.h"
#include "options/option_rows.h"

namespace {

// Maintains an approximate Hessian of the Lagrangian from steps s and gradient changes y, either
// as a packed dense matrix (BFGS, SR1) or as a ring of recent pairs (L-BFGS). formQN builds y and
// dispatches; for L-BFGS, updateb stores the pair and refactors a small matrix M of order 2col.
// getbv then applies the approximation to a vector, and lmKKTupdate followed by lmKKTsolve
// corrects solutions of the KKT system for its low-rank part. The ring position and the small
// products persist in zq->qn, so theta, M, S and Y must come from the same update as col and head.
constexpr double kEps = 0x1p-52;
constexpr int kLd = kZqLmMaxPairs;

// Row-wise packed upper triangle, valid for i <= j: with n = 3, entry (1, 2) is at 3 - 0 + 1 = 4.
int64_t packedIndex(int64_t i, int64_t j, int64_t n) { return i * n - i * (i - 1) / 2 + (j - i); }

bool isLinear(const ZQ_context* zq, int k) { return zq->pre_linear_vars && zq->pre_linear_vars[k]; }

// Ring slots (0-based) of the held pairs, oldest first.
void heldSlots(int lmsize, int col, int head, int* slot) {
  // head is 1-based while slots are 0-based: lmsize = 3, head = 2 and col = 3 give slots 1, 2, 0.
  for (int i = 0; i < col; ++i) slot[i] = (head - 1 + i) % lmsize;
}

// Symmetric product from the stored upper triangle: an off-diagonal entry serves row i through s
// and row j directly. out must not alias v, since it is cleared first.
void packedProduct(int n, const double* B, const double* v, double* out) {
  std::fill(out, out + n, 0.0);
  int64_t at = 0;
  for (int i = 0; i < n; ++i) {
    out[i] += B[at] * v[i];
    double s = 0.0;
    for (int j = i + 1; j < n; ++j) {
      const double b = B[at + (j - i)];
      s += b * v[j];
      out[j] += b * v[i];
    }
    out[i] += s;
    at += n - i;
  }
}

void resetDense(ZQ_context* zq, int n, double* B) {
  std::fill(B, B + int64_t(n) * (n + 1) / 2, 0.0);
  // The tiny diagonal stands for no curvature in a linear variable while keeping the matrix
  // nonsingular.
  for (int i = 0; i < n; ++i) B[packedIndex(i, i, n)] = isLinear(zq, i) ? 1e-15 : 1.0;
}

// The rank-one terms of the dense updates can fill the rows and columns of linear variables, so
// both updates end here to decouple them again.
void zeroLinearRows(ZQ_context* zq, int n, double* B) {
  if (!zq->pre_linear_vars) return;
  for (int i = 0; i < n; ++i) {
    for (int j = i; j < n; ++j) {
      if (!isLinear(zq, i) && !isLinear(zq, j)) continue;
      B[packedIndex(i, j, n)] = i == j ? 1e-15 : 0.0;
    }
  }
}

double dot(int n, const double* a, const double* b) {
  double s = 0.0;
  for (int i = 0; i < n; ++i) s += a[i] * b[i];
  return s;
}

// The objective gradient the algorithm works with at one point.
void workingObjGrad(const ZQ_context* zq, int n, const double* g, double* out) {
  const ZqBarrierEval& b = zq->bev;
  for (int i = 0; i < n; ++i) {
    // Restoration takes precedence over the penalty form: it drops the objective altogether, even
    // when an objective weight is set.
    out[i] = b.restoration ? 0.0 : b.penalty_form ? g[i] * b.obj_weight : g[i];
  }
}

void bfgsUpdate(ZQ_context* zq, int n, double* B, int iter, const double* s, const double* y, double* Bs,
                double sty, double yty, double sts) {
  const double ns = std::sqrt(sts), ny = std::sqrt(yty);
  // At the first update, B becomes a multiple of the identity that reflects the observed
  // curvature, capped at 1. For sty = 2, sts = 8 and yty = 1 the factor is 0.25, or 0.5 with
  // invhess. Without clearly positive curvature the reset matrix stays.
  if (iter == 1 && sty > 1e-8 * ns * ny) {
    const double delta = zq->opt.bfgs_scaling == optWord("bfgs_scaling", "invhess") ? std::min(1.0, yty / sty) : std::min(1.0, sty / sts);
    std::fill(B, B + int64_t(n) * (n + 1) / 2, 0.0);
    for (int i = 0; i < n; ++i) B[packedIndex(i, i, n)] = delta;
  }
  // Bs has to be formed after the rescaling and before B is overwritten, because the loop below
  // updates B in place.
  packedProduct(n, B, s, Bs);
  const double sigma = std::max(dot(n, s, Bs), kEps);
  if (sigma > 0 && ny > 0 && ns > 0) {
    // With non-positive or negligible curvature, yty replaces sty as the divisor, so the added y
    // y^T term stays positive. The updated matrix then no longer satisfies B s = y.
    const double rho = sty <= kEps * ny * ns ? yty : sty;
    int64_t at = 0;
    for (int i = 0; i < n; ++i) {
      for (int j = i; j < n; ++j, ++at) {
        const double v = B[at] - Bs[i] * Bs[j] / sigma + y[i] * y[j] / rho;
        // An entry that would become infinite or NaN keeps its previous value.
        if (std::isfinite(v)) B[at] = v;
      }
    }
  }
  zeroLinearRows(zq, n, B);
}

void sr1Update(ZQ_context* zq, int n, double* B, const double* s, const double* y, double* Bs, double* r) {
  packedProduct(n, B, s, Bs);
  for (int i = 0; i < n; ++i) r[i] = y[i] - Bs[i];
  const double rho = dot(n, r, s);
  const double nr = std::sqrt(dot(n, r, r)), ns = std::sqrt(dot(n, s, s));
  // The update is skipped when r is nearly orthogonal to s or the divisor is tiny, since dividing
  // by rho would blow up the correction. rho may be negative, so unlike BFGS this update can make
  // B indefinite.
  if (std::fabs(rho) >= 1e-4 * nr * ns && std::fabs(rho) >= 1e-15) {
    int64_t at = 0;
    for (int i = 0; i < n; ++i) {
      for (int j = i; j < n; ++j, ++at) {
        const double v = B[at] + r[i] * r[j] / rho;
        if (std::isfinite(v)) B[at] = v;
      }
    }
  }
  zeroLinearRows(zq, n, B);
}

// A near-zero denominator yields the neutral scaling 1 instead of a huge quotient.
double quotient(double num, double den) { return std::fabs(den) < 1e-15 ? 1.0 : num / den; }

// Triangular solves with the order-2col factor R (column-major, order a);
// negateTop uses R' (first col rows negated).
void solveRT(const double* R, int a, int k, double* p) {  // R^T u = p
  // Forward substitution in place; R^T is read from the upper triangle of R, so p[j] for j < i is
  // already solved.
  for (int i = 0; i < k; ++i) {
    double v = p[i];
    for (int j = 0; j < i; ++j) v -= R[j + size_t(i) * a] * p[j];
    p[i] = v / R[i + size_t(i) * a];
  }
}

void solveR(const double* R, int a, int k, int col, double* p) {  // R' p = u
  // Back substitution in place, from the last row up. The sign is applied to the whole row,
  // diagonal included, which lets one stored factor serve as both R and R'.
  for (int i = k - 1; i >= 0; --i) {
    const double sign = i < col ? -1.0 : 1.0;
    double v = p[i];
    for (int j = i + 1; j < k; ++j) v -= sign * R[i + size_t(j) * a] * p[j];
    p[i] = v / (sign * R[i + size_t(i) * a]);
  }
}

}  // namespace

ZqQuasiNewton* zqQuasiNewton(ZQ_context* zq) {
  // Allocated on first use, so runs that do not reach the limited-memory code need no storage for
  // it.
  if (!zq->qn) {
    void* p = nullptr;
    zql_malloc(zq, &p, sizeof(ZqQuasiNewton));
    zq->qn = static_cast<ZqQuasiNewton*>(p);
  }
  return zq->qn;
}

void zqQuasiNewtonFree(ZQ_context* zq) {
  void* p = zq->qn;
  // The pointer is freed through a local copy, so the context's own pointer is cleared separately;
  // a later zqQuasiNewton call then allocates afresh.
  zql_free(&p);
  zq->qn = nullptr;
}

void formQN(ZQ_context* zq, int n, double* gradNew, double* gradOld, const double* s, double* B, int* iter,
            double* y, double* Bs, double* r, int lmsize, double* S, double* Y, double* M, int a, int choice,
            double* theta, int* nupdates) {
  const ZqBarrierEval& b = zq->bev;
  // Memory is discarded at the very start and at the first iteration of modes 2 and 3. A reset
  // returns before y is formed, so the step that leads into it contributes no curvature.
  const bool reset = *iter == 0 || (b.mode == 2 && b.main_iters == 0) || (b.mode == 3 && b.feas_iters == 0);
  if (reset) {
    if (choice == optWord("hessopt", "lbfgs")) {
      ZqQuasiNewton* q = zqQuasiNewton(zq);
      *nupdates = 0;
      q->col = 0;
      *theta = 1.0;
      std::fill(S, S + int64_t(n) * lmsize, 0.0);
      std::fill(Y, Y + int64_t(n) * lmsize, 0.0);
    } else if (choice == optWord("hessopt", "bfgs") || choice == optWord("hessopt", "sr1")) {
      resetDense(zq, n, B);
    }
    return;
  }
  if (*iter < 0) return;
  const int m = zq->pre_m;
  ZqWork<double> g(zq, n);
  workingObjGrad(zq, n, zq->pre_obj_grad, g.get());
  // Both gradients use the current multipliers, so y reflects the change in derivatives between
  // the two points and not a change of multipliers; the bound multipliers cancel in the
  // difference.
  getDualFeas(zq, n, m, zq->pre_nnzJ, zq->pre_jac_index_cons, zq->pre_jac_index_vars, zq->pre_jac, g.get(),
              zq->pre_lambda, nullptr, gradNew);
  workingObjGrad(zq, n, zq->pre_obj_grad_prev, g.get());
  getDualFeas(zq, n, m, zq->pre_nnzJ, zq->pre_jac_index_cons, zq->pre_jac_index_vars, zq->pre_jac_prev, g.get(),
              zq->pre_lambda, nullptr, gradOld);
  for (int i = 0; i < n; ++i) y[i] = gradNew[i] - gradOld[i];
  const double sty = dot(n, s, y), yty = dot(n, y, y), sts = dot(n, s, s);
  if (choice == optWord("hessopt", "bfgs")) {
    bfgsUpdate(zq, n, B, *iter, s, y, Bs, sty, yty, sts);
  } else if (choice == optWord("hessopt", "sr1")) {
    sr1Update(zq, n, B, s, y, Bs, r);
  } else if (choice == optWord("hessopt", "lbfgs")) {
    // A zero step or an unchanged gradient carries no curvature and would put zero divisors into
    // theta. The pair is not stored and the ring stays as it was.
    if (yty > 0 && sts > 0) {
      ZqQuasiNewton* q = zqQuasiNewton(zq);
      const int info = updateb(zq, n, lmsize, a, s, sty, yty, sts, y, S, Y, M, theta, nupdates, &q->col, &q->head,
                               &q->tail, q->D, q->SS, q->SY);
      if (info != 0 && zq->opt.debug == 1) zql_printf(zq, "Skipping L-BFGS update: Cholesky=%d\n", info);
    }
  } else if (zq->opt.debug == 1) {
    zql_printf(zq, "ERROR: undefined Quasi-Newton method!\n");
  }
}

// Adds one pair to the ring and rebuilds theta and the factor in M. S and Y are stored variable by
// variable, lmsize slots each, whereas D, SS and SY are ordered by age with the oldest pair first.
// On a nonzero return, everything is back as it was before the call.
int updateb(ZQ_context* zq, int n, int lmsize, int a, const double* s, double sty, double yty, double sts,
            const double* y, double* S, double* Y, double* M, double* theta, int* nupdates, int* col, int* head,
            int* tail, double* D, double* SS, double* SY) {
  // What the update changes, to undo it after a failed factorisation.
  struct Saved {
    std::vector<double> sSlot, ySlot, M, D, SS, SY;
    int nupdates, col, head, tail;
    double theta;
  } saved;
  const int full = *nupdates + 1 > lmsize;
  // Must name the slot that the ring step below will select. With lmsize = 3 and tail = 3, the
  // fourth update writes slot 0; tail then becomes 1 and head 2, so the age order is slots 1, 2,
  // 0.
  const int slotNew = full ? (*tail % lmsize) : *nupdates;  // 0-based slot written
  saved.sSlot.resize(size_t(n));
  saved.ySlot.resize(size_t(n));
  for (int k = 0; k < n; ++k) {
    saved.sSlot[size_t(k)] = S[int64_t(k) * lmsize + slotNew];
    saved.ySlot[size_t(k)] = Y[int64_t(k) * lmsize + slotNew];
  }
  saved.M.assign(M, M + size_t(a) * a);
  saved.D.assign(D, D + kLd);
  saved.SS.assign(SS, SS + kLd * kLd);
  saved.SY.assign(SY, SY + kLd * kLd);
  saved.nupdates = *nupdates;
  saved.col = *col;
  saved.head = *head;
  saved.tail = *tail;
  saved.theta = *theta;

  // Ring positions.
  *nupdates += 1;
  if (*nupdates > lmsize) {
    *col = lmsize;
    *tail = *tail % lmsize + 1;
    *head = *head % lmsize + 1;
  } else {
    *col = *nupdates;
    *tail = *col;
    *head = 1;
  }
  const int c = *col;
  // The new pair, without the linear variables.
  const int ts = *tail - 1;
  for (int k = 0; k < n; ++k) {
    const bool lin = isLinear(zq, k);
    // Zeros keep the low-rank part off linear variables, which is why getbv can return 0 for them.
    S[int64_t(k) * lmsize + ts] = lin ? 0.0 : s[k];
    Y[int64_t(k) * lmsize + ts] = lin ? 0.0 : y[k];
  }
  // Drop the oldest pair from the small matrices.
  if (full) {
    // Since the small matrices are ordered by age, dropping the oldest pair shifts them up and
    // left by one. This frees the last row and column for the new pair.
    for (int i = 0; i + 1 < c; ++i) {
      D[i] = D[i + 1];
      for (int j = 0; j + 1 < c; ++j) {
        SS[i * kLd + j] = SS[(i + 1) * kLd + j + 1];
        SY[i * kLd + j] = SY[(i + 1) * kLd + j + 1];
      }
    }
  }
  // Products of the new pair with the held ones, in one sweep.
  std::vector<int> slot(static_cast<size_t>(c));
  heldSlots(lmsize, c, *head, slot.data());
  std::vector<double> ss(size_t(c), 0.0), sy(size_t(c), 0.0);
  for (int k = 0; k < n; ++k) {
    const double* Sk = S + int64_t(k) * lmsize;
    const double* Yk = Y + int64_t(k) * lmsize;
    const double sk = Sk[ts];
    for (int i = 0; i < c; ++i) {
      ss[size_t(i)] += Sk[slot[size_t(i)]] * sk;
      sy[size_t(i)] += Yk[slot[size_t(i)]] * sk;
    }
  }
  // SS is kept in its upper triangle. SY holds the strictly lower products of a newer s with an
  // older y, and its diagonal lives in D.
  for (int i = 0; i < c; ++i) SS[i * kLd + c - 1] = ss[size_t(i)];
  for (int i = 0; i + 1 < c; ++i) SY[(c - 1) * kLd + i] = sy[size_t(i)];
  const double stySafe = sty <= kEps * std::sqrt(yty) * std::sqrt(sts) ? yty : sty;
  // D must stay positive because its square root and its inverse enter the factor. Negligible
  // curvature is replaced by yty here, as in the dense BFGS update.
  D[c - 1] = std::max(kEps, stySafe);

  // The scaling theta.
  const int iter = *nupdates;
  // theta is the curvature assumed in directions that no stored pair covers. Until the ring has
  // been filled it is capped at 1, and later the option picks the quotient.
  if (sty <= 0) {
    *theta = 1.0;
  } else if (iter <= lmsize) {
    *theta = zq->opt.bfgs_scaling == optWord("bfgs_scaling", "invhess") ? std::min(1.0, yty / sty) : std::min(1.0, sty / sts);
  } else if (zq->opt.bfgs_scaling == optWord("bfgs_scaling", "hess")) {
    *theta = quotient(sty, sts);
  } else if (zq->opt.bfgs_scaling == optWord("bfgs_scaling", "invhess")) {
    *theta = quotient(yty, sty);
  } else {
    const double A = quotient(sty, sts), Bq = quotient(yty, sty), t = std::min(A, Bq);
    // Automatic choice: theta drops to the smaller quotient at every tenth update, and between
    // these it falls no further than Bq demands. With A = 0.5, Bq = 2 and theta = 1.5, update 11
    // keeps 1.5 and update 20 takes 0.5.
    if (iter % 10 == 0 || t >= *theta) {
      *theta = t;
    } else {
      *theta = std::min(Bq, *theta);
    }
  }
  const double th = *theta;

  // T = theta SS + L D^-1 L^T in the upper triangle, then its Cholesky factor.
  for (int j = 0; j < 2 * c; ++j) std::fill(M + size_t(j) * a, M + size_t(j) * a + 2 * c, 0.0);
  for (int i = 0; i < c; ++i) {
    for (int j = i; j < c; ++j) {
      double v = th * SS[i * kLd + j];
      // L is strictly lower triangular, so its row i has entries just for k < i, and j >= i makes
      // that the limit for the product too.
      for (int k = 0; k < i; ++k) {
        // The floor on D lies below this threshold, so a pair held at the floor drops out of the
        // sum instead of being divided by almost zero.
        if (std::fabs(D[k]) < 1e-15) continue;
        v += SY[i * kLd + k] * SY[j * kLd + k] / D[k];
      }
      M[i + size_t(j) * a] = v;
    }
  }
  int info = 0;
  cdpotrf(zq, 1, &c, M, &a, &info);
  if (info != 0) {
    // Undo the update.
    if (zq->opt.debug == 1) zql_printf(zq, "Cholesky info = %d\n", info);
    for (int k = 0; k < n; ++k) {
      // The new pair overwrote the oldest one when the ring was full, so the slot's former
      // contents have to return along with the ring positions.
      S[int64_t(k) * lmsize + slotNew] = saved.sSlot[size_t(k)];
      Y[int64_t(k) * lmsize + slotNew] = saved.ySlot[size_t(k)];
    }
    std::copy(saved.M.begin(), saved.M.end(), M);
    std::copy(saved.D.begin(), saved.D.end(), D);
    std::copy(saved.SS.begin(), saved.SS.end(), SS);
    std::copy(saved.SY.begin(), saved.SY.end(), SY);
    *nupdates = saved.nupdates;
    *col = saved.col;
    *head = saved.head;
    *tail = saved.tail;
    *theta = saved.theta;
    return info;
  }
  // R: the factor moves to the lower-right block; the upper-left block is
  // diag(sqrt(D)) and the upper-right block -L^T D^-1/2.
  for (int j = 0; j < c; ++j) {
    for (int i = 0; i <= j; ++i) {
      // The move has to precede the writing of sqrt(D), which reuses the upper-left block. Sources
      // lie in the first c columns and targets in the last c, so no entry is overwritten before it
      // is read.
      M[(c + i) + size_t(c + j) * a] = M[i + size_t(j) * a];
      M[i + size_t(j) * a] = 0.0;
    }
  }
  for (int i = 0; i < c; ++i) {
    const double sd = D[i] > 0 ? std::sqrt(D[i]) : kEps;
    M[i + size_t(i) * a] = sd;
    for (int j = i + 1; j < c; ++j) {
      M[i + size_t(c + j) * a] = sd < 1e-15 ? 0.0 : -SY[j * kLd + i] / sd;
    }
  }
  return 0;
}

// Solves in place with the matrix [-D, L^T; L, theta SS], which equals R^T R'. Negating the first
// col rows of R' produces the -D block, so an indefinite system is solved with a Cholesky-based
// factor. p holds the Y part first and the S part second.
void mmv(ZQ_context* /*zq*/, const double* M, int a, double* p, int col) {
  const int k = 2 * col;
  // The factor is read in place: the solves do not change it.
  solveRT(M, a, k, p);
  solveR(M, a, k, col, p);
}

// Computes B v = theta v - W Q^-1 W^T v, where W = [Y, theta S] and Q is the matrix mmv solves
// with. For n = 1, s = 1, y = 2 and theta = 1, Q is diag(-2, 1), so W^T v = (2v, v) gives p = (-v,
// v) and the result is v + 2v - v = 2v, which reproduces y = B s.
void getbv(ZQ_context* zq, int n, int lmsize, int a, const double* v, const double* S, const double* Y,
           const double* M, double* out, const double* theta, int col, int head) {
  // With no pairs held, the approximation is the identity, matching the theta = 1 of a reset.
  if (col == 0) {
    std::copy(v, v + n, out);
    return;
  }
  const double th = *theta;
  int slot[kZqLmMaxPairs];
  heldSlots(lmsize, col, head, slot);
  double p[2 * kZqLmMaxPairs] = {};
  for (int k = 0; k < n; ++k) {
    const double* Sk = S + int64_t(k) * lmsize;
    const double* Yk = Y + int64_t(k) * lmsize;
    const double vk = v[k];
    for (int i = 0; i < col; ++i) {
      p[i] += Yk[slot[i]] * vk;
      p[col + i] += Sk[slot[i]] * vk;
    }
  }
  for (int i = 0; i < col; ++i) p[col + i] *= th;
  mmv(zq, M, a, p, col);
  double q[kZqLmMaxPairs];
  // The second half of W carries theta, so it is applied once before the solve and once more here.
  for (int i = 0; i < col; ++i) q[i] = th * p[col + i];
  for (int k = 0; k < n; ++k) {
    const double* Sk = S + int64_t(k) * lmsize;
    const double* Yk = Y + int64_t(k) * lmsize;
    double o = isLinear(zq, k) ? 0.0 : th * v[k];
    for (int i = 0; i < col; ++i) o -= p[i] * Yk[slot[i]] + q[i] * Sk[slot[i]];
    out[k] = o;
  }
}

// Prepares the Sherman-Morrison-Woodbury correction: K is the KKT matrix behind kkt_solve, and the
// low-rank Hessian part adds U V to it. KiU = K^-1 U, V and the factored A = I + V K^-1 U are left
// for lmKKTsolve. K must therefore be factored before this call, and the call repeated when K or
// the pairs change.
void lmKKTupdate(ZQ_context* zq, const int* n, const int* lmsize, const int* a, const int* ld, const int* N,
                 const double* S, const double* Y, const double* M, double* A, double* KiU, double* V, double* work,
                 const double* theta, int col, int head) {
  zq->lm_kkt_dropped = 0;
  if (col == 0) return;
  const int nn = *n, lm = *lmsize, NN = *N, k2 = 2 * col, lda = *ld;
  const double th = *theta;
  std::fill(work, work + NN, 0.0);
  std::fill(KiU, KiU + int64_t(NN) * k2, 0.0);
  std::fill(V, V + int64_t(NN) * k2, 0.0);
  int slot[kZqLmMaxPairs];
  heldSlots(lm, col, head, slot);
  // Columns of U: y_i, then theta s_i, zero below row n.
  auto columnOfU = [&](int c, double* out) {
    const bool isY = c < col;
    const int sl = slot[isY ? c : c - col];
    for (int k = 0; k < nn; ++k) out[k] = isY ? Y[int64_t(k) * lm + sl] : th * S[int64_t(k) * lm + sl];
  };
  // With no constraints and no pairs, K reduces to theta times the identity, so a division
  // replaces the linear solve.
  const bool theta_only = zq->bev.hess_block_theta && zq->pre_m == 0 && zq->pre_num_compcons == 0;
  for (int c = 0; c < k2; ++c) {
    double* out = KiU + int64_t(c) * NN;
    columnOfU(c, out);
    if (theta_only) {
      for (int k = 0; k < nn; ++k) out[k] /= th;
    } else if (zq->routines.kkt_solve) {
      zq->routines.kkt_solve(zq, out);
    }
  }
  // V = -M U^T, one variable at a time.
  for (int k = 0; k < nn; ++k) {
    double p[2 * kZqLmMaxPairs];
    for (int i = 0; i < col; ++i) {
      p[i] = Y[int64_t(k) * lm + slot[i]];
      p[col + i] = th * S[int64_t(k) * lm + slot[i]];
    }
    mmv(zq, M, *a, p, col);
    // The small matrix is symmetric, so solving with row k of U yields column k of V. Columns from
    // nn on stay zero, because U has no entries in those rows.
    for (int i = 0; i < k2; ++i) V[int64_t(i) * NN + k] = -p[i];
  }
  // A = I + V K^-1 U.
  for (int i = 0; i < k2; ++i) {
    const double* Vi = V + int64_t(i) * NN;
    for (int j = 0; j < k2; ++j) {
      const double* Kj = KiU + int64_t(j) * NN;
      double s = i == j ? 1.0 : 0.0;
      for (int r = 0; r < NN; ++r) s += Vi[r] * Kj[r];
      A[i * lda + j] = s;
    }
  }
  // The pivots are kept in the context because lmKKTsolve needs them together with A.
  zql_malloc_int(zq, &zq->lm_pivots, std::max(k2, 1));
  int info = 0;
  cdgefa(zq, A, lda, k2, zq->lm_pivots, &info);
  // A zero pivot: the correction cannot be applied and is dropped.
  if (info != 0) zq->lm_kkt_dropped = 1;
}

// Turns z = K^-1 b into the solution for K + U V by subtracting KiU A^-1 V z. z must therefore
// already hold the solution of the plain KKT solve.
void lmKKTsolve(ZQ_context* zq, const int* ld, const int* N, const double* A, const double* KiU, const double* V,
                double* z, int col) {
  // Without a usable correction z is left untouched, so the step is the one given by K alone.
  if (col == 0 || zq->lm_kkt_dropped || !zq->lm_pivots) return;
  const int NN = *N, k2 = 2 * col;
  double t[2 * kZqLmMaxPairs];
  for (int i = 0; i < k2; ++i) {
    const double* Vi = V + int64_t(i) * NN;
    double s = 0.0;
    for (int r = 0; r < NN; ++r) s += Vi[r] * z[r];
    // All of V z is gathered in t before z changes, since every component depends on the
    // uncorrected z.
    t[i] = s;
  }
  cdgesl(zq, A, *ld, k2, zq->lm_pivots, t, 0);
  for (int c = 0; c < k2; ++c) {
    const double* Kc = KiU + int64_t(c) * NN;
    for (int r = 0; r < NN; ++r) z[r] -= Kc[r] * t[c];
  }
}
