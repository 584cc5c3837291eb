// Iterative refinement with the sparse LDL^T factors: componentwise
// backward errors over two kinds of rows, and on request condition numbers
// and an error bound from a 1-norm estimator driven by reverse
// communication (Hager's method as refined by Higham).
#include <algorithm>
#include <cmath>
#include <cstring>

#include "linalg/blas.h"
#include "linalg/ma57.h"
#include "linalg/ma57_refine.h"
#include "linalg/ma57_util.h"

// 1-norm estimator: KASE = 0 on the first call; on return KASE = 1 asks for
// X := B X, KASE = 2 for X := B^T X, KASE = 0 means EST holds the estimate.
// W (N reals), IW (N integers) and KEEP (4 integers) carry its state.
void mc71ad_(const int64_t* n_, int64_t* kase, double* x, double* est, double* w, int64_t* iw,
             int64_t* keep, ZQ_context* zq) {
  const int64_t n = *n_;
  if (n < 1) {
    *kase = -1;
    return;
  }
  // The caller must leave KASE and KEEP unchanged between calls; STAGE tells which product X now
  // holds, and KASE = 0 would restart the estimate.
  int64_t& stage = keep[0];
  int64_t& iter = keep[1];
  int64_t& j = keep[2];
  int64_t& jlast = keep[3];
  auto sgn = [](double v) { return v >= 0.0 ? int64_t(1) : int64_t(-1); };
  auto argmax = [&]() { return int64_t(cidamax(zq, int(n), x, 1)) + 1; };
  // Closes the search with the 1-norm of the last column in W and asks for one more product with a
  // vector of alternating signs, 1, -1.5, 2 for n = 3. The division by n - 1 is valid because n =
  // 1 ends in stage 1.
  auto finalStage = [&]() {
    double s = 0.0;
    for (int64_t i = 0; i < n; ++i) s += std::fabs(w[i]);
    *est = s;
    for (int64_t i = 0; i < n; ++i)
      x[i] = ((i % 2 == 0) ? 1.0 : -1.0) * (1.0 + double(i) / double(n - 1));
    stage = 5;
    *kase = 1;
  };
  if (*kase == 0) {
    for (int64_t i = 0; i < n; ++i) x[i] = 1.0 / double(n);
    stage = 1;
    *kase = 1;
    return;
  }
  switch (stage) {
    case 1:
      if (n == 1) {
        w[0] = x[0];
        *est = std::fabs(w[0]);
        *kase = 0;
        return;
      }
      // X is B times the uniform vector. Its signs, kept in IW, form the vector for the product
      // with the transpose.
      for (int64_t i = 0; i < n; ++i) {
        x[i] = double(sgn(x[i]));
        iw[i] = sgn(x[i]);
      }
      stage = 2;
      *kase = 2;
      return;
    case 2:
      // The largest component of the transposed product names the column of B to try next; J is
      // 1-based.
      j = argmax();
      iter = 2;
      for (int64_t i = 0; i < n; ++i) x[i] = 0.0;
      x[j - 1] = 1.0;
      stage = 3;
      *kase = 1;
      return;
    case 3: {
      std::memcpy(w, x, size_t(n) * sizeof(double));
      bool same = true;
      for (int64_t i = 0; i < n && same; ++i) same = sgn(x[i]) == iw[i];
      // An unchanged sign vector would lead to the same column again, so the search stops.
      if (same) return finalStage();
      for (int64_t i = 0; i < n; ++i) {
        x[i] = double(sgn(x[i]));
        iw[i] = sgn(x[i]);
      }
      stage = 4;
      *kase = 2;
      return;
    }
    case 4:
      jlast = j;
      j = argmax();
      // Stops when the previous column is still a largest component, or when the iteration limit
      // is reached.
      if (std::fabs(x[jlast - 1]) == std::fabs(x[j - 1]) || iter >= 5) return finalStage();
      ++iter;
      for (int64_t i = 0; i < n; ++i) x[i] = 0.0;
      x[j - 1] = 1.0;
      stage = 3;
      *kase = 1;
      return;
    default: {
      double s = 0.0;
      for (int64_t i = 0; i < n; ++i) s += std::fabs(x[i]);
      // The alternating vector has 1-norm 3n/2, so this quotient is a lower bound for the norm of
      // B. It replaces the estimate only when larger.
      const double t = 2.0 * s / (3.0 * double(n));
      if (t > *est) {
        std::memcpy(w, x, size_t(n) * sizeof(double));
        *est = t;
      }
      *kase = 0;
      return;
    }
  }
}

namespace {

constexpr double kEps = 2.2204460492503131e-16;

struct Refiner {
  int64_t n, ne;
  const double* a;
  const int* irn;
  const int* jcn;
  const double* fact;
  int64_t lfact;
  const int64_t* ifact;
  int64_t lifact;
  int64_t icntlc[kMa57Icntl];
  ZQ_context* zq;

  bool inRange(int64_t i, int64_t j) const { return i >= 1 && i <= n && j >= 1 && j <= n; }

  // One full solve of A y = v in place; work: N reals, N integers.
  void solve(double* v, double* work, int64_t* iwork) const {
    const int64_t job = 1, nrhs = 1;
    int64_t info[kMa57Info];
    zql_ma57cd_(&job, &n, fact, &lfact, ifact, &lifact, &nrhs, v, &n, work, &n, iwork, icntlc,
                info, zq);
  }

  // r = b - A x; absx = |A||x|; rowsum = |A| row sums when given.
  void residual(const double* b, const double* x, double* r, double* absx,
                double* rowsum) const {
    for (int64_t i = 0; i < n; ++i) {
      r[i] = b[i];
      absx[i] = 0.0;
      if (rowsum) rowsum[i] = 0.0;
    }
    for (int64_t k = 0; k < ne; ++k) {
      const int64_t i = irn[k], j = jcn[k];
      if (!inRange(i, j)) continue;
      const double v = a[k];
      r[i - 1] -= v * x[j - 1];
      absx[i - 1] += std::fabs(v * x[j - 1]);
      if (rowsum) rowsum[i - 1] += std::fabs(v);
      // One triangle is stored, so an off-diagonal entry acts on two rows. Entry (1,2) = 3 with x
      // = (1, 2) takes 6 from r(1) and 3 from r(2).
      if (i != j) {
        r[j - 1] -= v * x[i - 1];
        absx[j - 1] += std::fabs(v * x[i - 1]);
        if (rowsum) rowsum[j - 1] += std::fabs(v);
      }
    }
  }
};

}  // namespace

void zql_ma57dd_(const int64_t* job_, const int64_t* n_, const int64_t* ne_, const double* a,
                 const int* irn, const int* jcn, const double* fact, const int64_t* lfact,
                 const int64_t* ifact, const int64_t* lifact, const double* rhs, double* x,
                 double* resid, double* w, int64_t* iw, const int64_t* icntl, const double* cntl,
                 int64_t* info, double* rinfo, ZQ_context* zq) {
  One<int64_t> INFO{info};
  One<double> RINFO{rinfo};
  const int64_t job = *job_, n = *n_, ne = *ne_;
  const int64_t maxit = icntl[8];
  INFO(1) = 0;
  if (n < 1) {
    INFO(1) = -1;
    INFO(2) = n;
    return;
  }
  if (ne < 0) {
    INFO(1) = -2;
    INFO(2) = ne;
    return;
  }
  if (maxit < 1) {
    INFO(1) = -13;
    INFO(2) = maxit;
    return;
  }
  // Several steps are allowed only for job 0, which starts from a solve, and job 2, which starts
  // from the given X.
  if (job < 0 || job > 4 || (maxit > 1 && job != 0 && job != 2)) {
    INFO(1) = -12;
    INFO(2) = job;
    return;
  }
  if (ne == 0) {
    for (int64_t i = 0; i < n; ++i) x[i] = 0.0;
    if (!(maxit == 1 && job == 3))
      for (int64_t i = 0; i < n; ++i) resid[i] = 0.0;
    INFO(30) = 0;
    for (int k = 6; k <= 13; ++k) RINFO(k) = 0.0;
    return;
  }
  Refiner rf{n, ne, a, irn, jcn, fact, *lfact, ifact, *lifact, {}, zq};
  std::copy(icntl, icntl + kMa57Icntl, rf.icntlc);
  double* w1 = w;
  double* w2 = w + n;
  double* w3 = w + 2 * n;
  double* w4 = w + 3 * n;
  // Overwrites RESID with the correction and uses W1 and IW as work, so the row sums and row kinds
  // kept there have to be rebuilt afterwards.
  auto correction = [&]() {
    rf.solve(resid, w1, iw);
    for (int64_t i = 0; i < n; ++i) x[i] += resid[i];
  };

  // Single step: jobs 0 and 1 solve for X, jobs 0 to 2 compute the residual, and jobs 3 and 4 take
  // RESID as given. After jobs 1 to 3 RESID holds the correction; only job 4 replaces it by the
  // new residual.
  if (maxit == 1) {
    if (job <= 1) {
      std::copy(rhs, rhs + n, x);
      rf.solve(x, w1, iw);
    }
    if (job <= 2) rf.residual(rhs, x, resid, w1, nullptr);
    if (job == 0) return;
    correction();
    if (job == 4) rf.residual(rhs, x, resid, w1, nullptr);
    return;
  }

  // Multi-step refinement.
  double omega[2] = {0.0, 0.0}, xmax = 0.0;
  bool firstEval = true;
  auto evaluate = [&]() {
    // The row sums of |A| do not depend on X, so they are formed once in W3, which the refinement
    // loop leaves alone.
    rf.residual(rhs, x, resid, w1, firstEval ? w3 : nullptr);
    firstEval = false;
    xmax = 0.0;
    for (int64_t i = 0; i < n; ++i) xmax = std::max(xmax, std::fabs(x[i]));
    omega[0] = omega[1] = 0.0;
    for (int64_t i = 0; i < n; ++i) {
      // Rows whose |b| + |A||x| is at most TAU would give a meaningless quotient. They become kind
      // 2 and are measured against |A||x| plus the row sum times the largest |x|.
      const double tau = double(n) * 2.2204460492503131e-13 * (std::fabs(rhs[i]) + xmax * w3[i]);
      if (std::fabs(rhs[i]) + w1[i] > tau) {
        iw[i] = 1;
        omega[0] = std::max(omega[0], std::fabs(resid[i]) / (std::fabs(rhs[i]) + w1[i]));
      } else {
        iw[i] = 2;
        // TAU = 0 means a zero right-hand side and a zero scale for the row, so the division is
        // skipped.
        if (tau > 0.0)
          omega[1] = std::max(omega[1], std::fabs(resid[i]) / (w1[i] + xmax * w3[i]));
      }
    }
    return omega[0] + omega[1];
  };
  if (job == 0) {
    std::copy(rhs, rhs + n, x);
    rf.solve(x, w1, iw);
  }
  double om = evaluate();
  int64_t counter = 0;
  if (om > kEps) {
    // W2 keeps the best X so far, to be restored if a correction makes the error grow.
    std::copy(x, x + n, w2);
    double omOld = om, keptOmega[2] = {omega[0], omega[1]};
    counter = 1;
    for (;;) {
      correction();
      om = evaluate();
      if (1.0 + om <= 1.0) break;
      // With CNTL(3) = 0.5 and an old error of 1e-10, 4e-11 continues the loop, 8e-11 stops and
      // keeps the new X, and 2e-10 stops and restores the old one.
      if (om <= cntl[2] * omOld) {
        std::copy(x, x + n, w2);
        omOld = om;
        keptOmega[0] = omega[0];
        keptOmega[1] = omega[1];
        ++counter;
        // Reached when the last permitted correction still reduced the error by the required
        // factor.
        if (counter > maxit) {
          INFO(1) = -8;
          break;
        }
        continue;
      }
      if (om <= omOld) break;
      std::copy(w2, w2 + n, x);
      omega[0] = keptOmega[0];
      omega[1] = keptOmega[1];
      break;
    }
  }
  double rnorm = 0.0, anorm = 0.0;
  for (int64_t i = 0; i < n; ++i) {
    rnorm = std::max(rnorm, std::fabs(resid[i]));
    anorm = std::max(anorm, w3[i]);
  }
  RINFO(6) = omega[0];
  RINFO(7) = omega[1];
  RINFO(8) = anorm;
  RINFO(9) = xmax;
  RINFO(10) = anorm * xmax > 0.0 ? rnorm / (anorm * xmax) : rnorm;
  INFO(30) = counter;
  if (icntl[9] <= 0 || INFO(1) < 0) return;

  // Condition numbers and the error bound. Each row is of one kind, so the
  // two weight vectors are complementary. The solves need a work column of
  // their own (the estimator keeps its best vector in W(.,4)): the first
  // estimate uses column 2 and the second column 1, so the weights of the
  // second kind are rebuilt from A, X and B before it.
  int64_t nk[2] = {0, 0};
  // IW still holds the row kinds of the last evaluation, as no solve has run since. They must be
  // used up here, before the estimator takes IW over.
  for (int64_t i = 0; i < n; ++i) {
    if (iw[i] == 1) {
      ++nk[0];
      w1[i] = std::fabs(rhs[i]) + w1[i];
      w2[i] = 0.0;
    } else {
      ++nk[1];
      w2[i] = w1[i] + xmax * w3[i];
      w1[i] = 0.0;
    }
  }
  double cond[2] = {0.0, 0.0};
  for (int k = 0; k < 2; ++k) {
    // The first estimate used W2 as solver work and W3 as its vector, so both are formed again; W4
    // only receives the unneeded residual.
    if (k == 1 && nk[1] > 0) {
      rf.residual(rhs, x, w4, w2, w3);
      double xm = 0.0;
      for (int64_t i = 0; i < n; ++i) xm = std::max(xm, std::fabs(x[i]));
      for (int64_t i = 0; i < n; ++i) {
        const double tau = double(n) * 2.2204460492503131e-13 * (std::fabs(rhs[i]) + xm * w3[i]);
        w2[i] = std::fabs(rhs[i]) + w2[i] > tau ? 0.0 : w2[i] + xm * w3[i];
      }
    }
    if (nk[k] == 0) continue;
    const double* weight = k == 0 ? w1 : w2;
    double* work = k == 0 ? w2 : w1;
    int64_t kase = 0, state[4] = {0, 0, 0, 0};
    double est = 0.0;
    // The estimator needs at most 12 calls, given its own iteration limit, so the bound of 40 is a
    // backstop.
    for (int calls = 1;; ++calls) {
      mc71ad_(&n, &kase, w3, &est, w4, iw, state, zq);
      if (kase == 0) break;
      if (calls >= 40) {
        INFO(1) = -14;
        break;
      }
      // B is the diagonal weight times the inverse of A. As A is symmetric, the transposed product
      // uses the same solve with the scaling done first, and the 1-norm of B equals the infinity
      // norm of the inverse times the weights.
      if (kase == 1) {
        rf.solve(w3, work, iw);
        for (int64_t i = 0; i < n; ++i) w3[i] *= weight[i];
      } else {
        for (int64_t i = 0; i < n; ++i) w3[i] *= weight[i];
        rf.solve(w3, work, iw);
      }
    }
    cond[k] = xmax > 0.0 ? est / xmax : est;
  }
  RINFO(11) = cond[0];
  RINFO(12) = cond[1];
  // Each kind of row contributes its condition number times its backward error; a kind without
  // rows has condition number 0 and adds nothing.
  RINFO(13) = cond[0] * omega[0] + cond[1] * omega[1];
}
