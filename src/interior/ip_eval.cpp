#include "interior/ip_eval.h"

#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "eval/dispatch.h"
#include "interior/ip_state.h"
#include "zoquel.h"

int ipEvalFC(ZqIpState& st, const double* x, double* f, double* c) {
  ZQ_context* zq = st.zq;
  double obj = 0.0;
  zq->request_code = ZQ_EVALFC;
  const int rc = callbackForFC(zq, 1, x, nullptr, &obj, c, nullptr, nullptr, nullptr, nullptr, zq->user_params);
  *f = st.objSign * obj;
  return rc;
}

int ipEvalGA(ZqIpState& st) {
  ZQ_context* zq = st.zq;
  double obj = 0.0;
  zq->request_code = ZQ_EVALGA;
  if (evaluateGA(zq, st.x, &obj, st.c, st.grad, st.jac, nullptr, nullptr, nullptr, zq->user_params) != 0)
    return 0;
  if (st.objSign < 0)
    for (int j = 0; j < st.n; ++j) st.grad[j] = -st.grad[j];
  return 1;
}

int ipEvalH(ZqIpState& st) {
  if (st.qn || st.nnzH == 0) return 1;
  ZQ_context* zq = st.zq;
  // The host's routine forms grad^2 f + sum lambda_i grad^2 c_i; a maximised
  // objective takes the negated multipliers and its result is negated.
  double* lam = st.w2;
  for (int i = 0; i < st.m; ++i) lam[i] = st.objSign * st.lamHost[i];
  zq->request_code = ZQ_EVALH;
  if (!callbackForH(zq, ZQ_EVALH, st.x, lam, nullptr, st.c, st.grad, st.jac, st.hess, nullptr, zq->user_params))
    return 0;
  if (st.objSign < 0)
    for (int64_t k = 0; k < st.nnzH; ++k) st.hess[k] = -st.hess[k];
  return 1;
}

void ipLagGradientWith(const ZqIpState& st, const double* lam, double* out) {
  std::copy(st.grad, st.grad + st.n, out);
  for (int64_t k = 0; k < st.nnzJ; ++k) out[st.jacVar[k]] += st.jac[k] * lam[st.jacCon[k]];
}

void ipHostMultipliers(ZqIpState& st) {
  const int n = st.n, m = st.m;
  double* lam = st.lamHost;
  std::fill(lam, lam + m + n, 0.0);
  for (int r = 0; r < st.mE; ++r) lam[st.eqCon[r]] = -st.y[r];
  for (int r = 0; r < st.mI; ++r) lam[st.inCon[r]] -= st.inSig[r] * st.z[r];
  for (int r = 0; r < st.mB; ++r) lam[m + st.bVar[r]] -= st.bSig[r] * st.zB[r];
  bool anyFixed = false;
  for (int j = 0; j < n; ++j) anyFixed = anyFixed || st.col[j] < 0;
  if (!anyFixed) return;
  ipLagGradientWith(st, lam, st.w1);
  for (int j = 0; j < n; ++j)
    if (st.col[j] < 0) lam[m + j] = -st.w1[j];
}

double ipLagGradient(ZqIpState& st, double* out) {
  ipLagGradientWith(st, st.lamHost, out);
  double norm = 0.0;
  for (int j = 0; j < st.n; ++j) {
    if (st.col[j] < 0) {
      out[j] = 0.0;
      continue;
    }
    out[j] += st.lamHost[st.m + j];
    norm = std::max(norm, std::fabs(out[j]));
  }
  return norm;
}

double ipTheta(const ZqIpState& st, const double* /*x*/, const double* c, const double* s) {
  double t = 0.0;
  for (int r = 0; r < st.mE; ++r) {
    const int i = st.eqCon[r];
    t += std::fabs(c[i] - st.cLo[i]);
  }
  for (int r = 0; r < st.mI; ++r) t += std::fabs(st.inSig[r] * (c[st.inCon[r]] - st.inBnd[r]) - s[r]);
  return t;
}

double ipBarrierObj(const ZqIpState& st, double f, const double* x, const double* s) {
  double sum = 0.0;
  for (int r = 0; r < st.mI; ++r) sum += std::log(s[r]);
  for (int r = 0; r < st.mB; ++r) sum += std::log(st.bSig[r] * (x[st.bVar[r]] - st.bBnd[r]));
  return f - st.mu * sum;
}

double ipComplementarity(const ZqIpState& st, double mu) {
  double e = 0.0;
  for (int r = 0; r < st.mI; ++r) e = std::max(e, std::fabs(st.z[r] * st.s[r] - mu));
  for (int r = 0; r < st.mB; ++r) {
    const double t = st.bSig[r] * (st.x[st.bVar[r]] - st.bBnd[r]);
    e = std::max(e, std::fabs(st.zB[r] * t - mu));
  }
  return e;
}

namespace {

// B += a a^T / alpha - b b^T / beta over the free variables (dense, full).
void rankTwo(ZqIpState& st, const double* a, double alpha, const double* b, double beta) {
  const int k = st.nFree;
  for (int i = 0; i < k; ++i)
    for (int j = 0; j < k; ++j) st.B[int64_t(i) * k + j] += a[i] * a[j] / alpha - b[i] * b[j] / beta;
}

void times(const ZqIpState& st, const double* v, double* out) {
  const int k = st.nFree;
  for (int i = 0; i < k; ++i) {
    double sum = 0.0;
    for (int j = 0; j < k; ++j) sum += st.B[int64_t(i) * k + j] * v[j];
    out[i] = sum;
  }
}

void identity(ZqIpState& st, double scale) {
  const int k = st.nFree;
  std::fill(st.B, st.B + int64_t(k) * k, 0.0);
  for (int i = 0; i < k; ++i) st.B[int64_t(i) * k + i] = scale;
}

// Damped BFGS update with the pair (s, y): y is replaced by a combination
// with B s so that s^T y stays at least 0.2 s^T B s.
void bfgs(ZqIpState& st, const double* s, double* y, double* Bs) {
  const int k = st.nFree;
  times(st, s, Bs);
  double sBs = 0.0, sy = 0.0;
  for (int i = 0; i < k; ++i) {
    sBs += s[i] * Bs[i];
    sy += s[i] * y[i];
  }
  if (!(sBs > 0.0)) return;
  if (sy < 0.2 * sBs) {
    const double t = 0.8 * sBs / (sBs - sy);
    for (int i = 0; i < k; ++i) y[i] = t * y[i] + (1.0 - t) * Bs[i];
    sy = 0.2 * sBs;
  }
  rankTwo(st, y, sy, Bs, sBs);
}

}  // namespace

void ipQuasiNewtonUpdate(ZqIpState& st) {
  const int k = st.nFree;
  double* s = st.w1;
  double* y = st.w1 + k;
  double* Bs = st.w1 + 2 * k;
  // w1 is long enough for three vectors over the free variables only when
  // it holds them; work in w2 for the gradient of the Lagrangian.
  double* gNew = st.w2;
  ipLagGradientWith(st, st.lamHost, gNew);
  double sy = 0.0, ss = 0.0, yy = 0.0;
  for (int c = 0; c < k; ++c) {
    const int j = st.freeVar[c];
    s[c] = st.x[j] - st.xPrev[j];
    y[c] = gNew[j] - st.gradLagPrev[j];
    sy += s[c] * y[c];
    ss += s[c] * s[c];
    yy += y[c] * y[c];
  }
  if (!(ss > 0.0)) return;
  if (!st.qnStarted) {
    // Scale the starting matrix by y^T y / s^T y (or 1 when the pair has
    // the wrong curvature).
    identity(st, sy > 1e-12 * std::sqrt(ss * yy) ? std::max(1e-8, std::min(1e8, yy / sy)) : 1.0);
    st.qnStarted = 1;
  }
  if (st.qn == 2) {
    bfgs(st, s, y, Bs);
  } else if (st.qn == 3) {
    times(st, s, Bs);
    double den = 0.0, rn = 0.0;
    for (int i = 0; i < k; ++i) {
      Bs[i] = y[i] - Bs[i];
      den += Bs[i] * s[i];
      rn += Bs[i] * Bs[i];
    }
    if (std::fabs(den) >= 1e-8 * std::sqrt(ss * rn) && std::fabs(den) > 0.0) rankTwo(st, Bs, den, Bs, 1e300);
  } else {
    // Limited memory: keep the newest lmsize pairs and rebuild the matrix
    // from the scaled identity with damped BFGS updates, oldest first.
    const int slot = (st.lmHead + st.lmCount) % st.lm;
    std::copy(s, s + k, st.pairS + int64_t(slot) * k);
    std::copy(y, y + k, st.pairY + int64_t(slot) * k);
    if (st.lmCount < st.lm) {
      ++st.lmCount;
    } else {
      st.lmHead = (st.lmHead + 1) % st.lm;
    }
    identity(st, sy > 1e-12 * std::sqrt(ss * yy) ? std::max(1e-8, std::min(1e8, yy / sy)) : 1.0);
    for (int p = 0; p < st.lmCount; ++p) {
      const int q = (st.lmHead + p) % st.lm;
      std::copy(st.pairS + int64_t(q) * k, st.pairS + int64_t(q + 1) * k, s);
      std::copy(st.pairY + int64_t(q) * k, st.pairY + int64_t(q + 1) * k, y);
      bfgs(st, s, y, Bs);
    }
  }
}
