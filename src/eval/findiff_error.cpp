// The noise estimate of the objective, the error bounds of forward
// differences with the stop test built on them, and the older interface's
// setter of per-variable relative steps.
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

#include "model/callback.h"
#include "core/context.h"
#include "core/entry_checks.h"
#include "model/model.h"
#include "eval/dispatch.h"
#include "eval/findiff.h"
#include "eval/measures.h"
#include "runtime/alloc.h"
#include "runtime/debug_files.h"
#include "runtime/numeric.h"
#include "core/output.h"
#include "zoquel.h"
#include "options/option_rows.h"

namespace {

// Estimates the noise of the objective and the error of forward differences, and uses both to tell
// when the optimality error is already within that error. estimateNoiseLevel samples the objective
// along a line, builds a difference table and stores fd_noise and fd_curv, from which default
// steps are derived. terminateOnFDError has the bounds computed into fd_err_bounds once a
// small-step or small-change counter stands at 2, then compares them with the dual infeasibility.
// Where the tables of steps and Lagrangian values exist, a difference pass must have filled them
// before the bounds are computed.
constexpr double kEps = 0x1p-52;
// Limits the objective evaluations of one noise estimate, restarts included, and sizes its
// difference table.
constexpr int kMaxValues = 20;

// The first (summary) stream of the debug files of the algorithm that runs:
// the interior point's for the effective algorithm 1 or 2, else the active
// set's; NULL when that family is not open.
FILE* algorithmDebugStream(const ZQ_context* zq) {
  const int alg = zq->eff.algorithm;
  const bool barrier = alg == optWord("algorithm", "direct") || alg == optWord("algorithm", "cg");
  const ZqDebugFiles* files = barrier ? zq->drv.dbg_bar : zq->drv.dbg_act;
  return files ? files->stream[0] : nullptr;
}

ZQ_cb* objectiveCallback(const ZQ_context* zq) {
  if (!zq->model) return nullptr;
  for (int k = 0; k < zq->model->n_cb; ++k) {
    if (zq->model->cbs[k]->evalObj) return zq->model->cbs[k];
  }
  return nullptr;
}

// The unit direction of the estimate; the generator starts at 0 each time.
void noiseDirection(int n, double* p) {
  // The fixed starting state gives the same direction on every call, so a restart of the estimate
  // begins without the sign flips an earlier fitDirection made for another step.
  int state = 0;
  double s = 0.0;
  for (int j = 0; j < n; ++j) {
    p[j] = genRanNum(&state);
    s += p[j] * p[j];
  }
  s = std::sqrt(s);
  if (s > 0) {
    for (int j = 0; j < n; ++j) p[j] /= s;
  }
}

// Flips components of p so that x + d p stays within [lo, up]; false when
// the direction does not fit the bounds.
bool fitDirection(const ZQ_context* zq, const double* x, double* p, double d) {
  // Tightened bounds take precedence over the application's own, and a missing array means no
  // bound.
  const double* loB = zq->app_xLoTight ? zq->app_xLoTight : zq->app_xLoBnds;
  const double* upB = zq->app_xUpTight ? zq->app_xUpTight : zq->app_xUpBnds;
  for (int j = 0; j < zq->app_n; ++j) {
    const double xj = x[j], lo = loB ? loB[j] : -1e300, up = upB ? upB[j] : 1e300;
    if (xj <= up && xj + d * p[j] > up && xj - d * p[j] >= lo) {
      p[j] = -p[j];
    } else if (xj >= lo && xj + d * p[j] < lo && xj - d * p[j] < up) {
      p[j] = -p[j];
    } else if (!(lo < xj && xj < up && lo <= xj + d * p[j] && xj + d * p[j] <= up)) {
      return false;
    }
  }
  return true;
}

// Turns the counter's rise into an average per callback and writes it back: from 40 to 52 with
// three callbacks, the rise of 12 becomes 4 and the counter 44. The division drops any remainder,
// and a model with one callback keeps its count.
int averagedEvaluations(ZQ_context* zq, int before) {
  int rise = zq->num_fc_evals - before;
  const int ncb = zq->model ? zq->model->n_cb : 0;
  if (ncb > 1) {
    rise /= ncb;
    zq->num_fc_evals = before + rise;
  }
  return rise;
}

// Lagrangian value of one callback at x with the multipliers lambda.
int lagAt(ZQ_context* zq, ZQ_cb* cb, const double* x, const double* lambda, double* c, double* value) {
  double f = 0.0;
  const int rc = callbackForFinDiffFC(zq, cb, 0, x, &f, c, zq->user_params);
  // On failure *value stays untouched, so callers must look at the code before using it.
  if (rc != 0) return rc;
  double v = cb->evalObj ? f : 0.0;
  if (lambda) {
    for (int k = 0; k < cb->nC; ++k) v += lambda[cb->indexCons[k]] * c[cb->indexCons[k]];
  }
  *value = v;
  return 0;
}

double objectiveScale(const ZQ_context* zq) {
  if (!zq->scale_factors) return 1.0;
  // The objective's factor sits at index pre_m; one that differs from 1 by less than 2^-52 counts
  // as no scaling.
  const double s = zq->scale_factors[zq->pre_m];
  return std::fabs(s - 1.0) >= kEps ? s : 1.0;
}

bool isDifferenced(const ZQ_cb* cb) { return cb->gradopt == optWord("gradopt", "forward") || cb->gradopt == optWord("gradopt", "user_forward"); }

}  // namespace

int estimateNoiseLevel(ZQ_context* zq, const double* x, int* evals) {
  if (evals) *evals = 0;
  // A least-squares model leaves here with fd_noise and fd_curv as they were, unlike the next
  // case, which sets the noise to 2^-52 and reports success without evaluating anything.
  if (zq->lsq) return 0;
  ZQ_cb* cb = objectiveCallback(zq);
  if (zq->obj_type != 0 || !cb) {
    zq->fd_noise = kEps;
    return 1;
  }
  const int n = zq->app_n;
  const int before = zq->num_fc_evals;
  // Row 0 holds the objective values and T[k][j] the k-th difference starting at sample j. Sample
  // i completes the entries T[k][i - k] for k = 1 to i, each from two entries already in place.
  double T[kMaxValues][kMaxValues] = {};
  std::vector<double> p(size_t(std::max(n, 1))), y(size_t(std::max(n, 1)));
  ZqWork<double> c(zq, std::max(zq->app_m, 1));
  double h = 0x1p-26, est = 0.0;
  int r = 0, i = 0, N = kMaxValues, last = 0;
  bool failed = false;
  bool restart = true;
  while (restart && !failed) {
    restart = false;
    noiseDirection(n, p.data());
    // Fitted for 10 h because sample 10 is the last one taken with a given step. If the direction
    // does not fit, the loop ends with r = 0 and the noise falls back to 2^-52.
    if (!fitDirection(zq, x, p.data(), 10 * h)) break;
    for (; i < N; ++i) {
      for (int j = 0; j < n; ++j) y[size_t(j)] = x[j] + i * h * p[size_t(j)];
      double f = 0.0;
      if (callbackForFinDiffFC(zq, cb, 0, y.data(), &f, c.get(), zq->user_params) != 0) {
        failed = true;
        break;
      }
      T[0][i] = f;
      last = i;
      for (int k = 1; k <= i; ++k) T[k][i - k] = T[k - 1][i - k + 1] - T[k - 1][i - k];
      // The first two samples hardly differ, so the step is too small to show anything and grows
      // by 50. Sample 0 lies at x whatever the step, so it is kept and sampling resumes at 1.
      // Lowering N by 1 pays for the discarded sample: 2 evaluations are spent and samples 1 to 18
      // remain, 20 in all.
      if (i == 1 && std::fabs(T[1][0]) < 4.440892098500626e-16) {
        if (h * 50 > 1) {
          r = 0;
          failed = true;
          break;
        }
        h *= 50;
        N -= 1;
        i = 1;
        restart = true;
        break;
      }
      if (i + 1 >= 5) {
        double sigma[kMaxValues] = {};
        int signs[kMaxValues] = {};
        // gamma runs through 1, 1/2, 1/6, 1/20. These factors turn the mean square of k-th
        // differences of independent noise into the variance of the noise, so once the smooth part
        // has died out, successive sigma[k] estimate the same level.
        double gamma = 1.0;
        for (int k = 0; k <= i; ++k) {
          double sum = 0.0;
          for (int j = 0; j <= i - k; ++j) sum += T[k][j] * T[k][j];
          sigma[k] = std::sqrt(gamma * sum / (i - k + 1));
          for (int j = 0; j + 1 <= i - k; ++j) signs[k] += T[k][j] * T[k][j + 1] < 0 ? 1 : 0;
          gamma *= 0.5 * (k + 1) / (2 * k + 1);
        }
        double mx = T[0][0], mn = T[0][0];
        for (int j = 1; j <= i; ++j) {
          mx = std::max(mx, T[0][j]);
          mn = std::min(mn, T[0][j]);
        }
        // A spread above a tenth of the largest magnitude shows the function's own change rather
        // than its noise, so r = -1 asks for a smaller step.
        if ((mx - mn) / std::max(std::fabs(mx), std::fabs(mn)) > 0.1) {
          r = -1;
        } else {
          // Accepts the first level whose sigma agrees with the next two and whose row changes
          // sign at least three times, as noise does and a smooth trend does not. Levels 1.0e-9,
          // 1.2e-9 and 1.4e-9 agree, their spread of 0.4e-9 being below half the smallest. Ending
          // at i - 3 leaves at least two entries in every row compared.
          for (int k = 1; k <= i - 3; ++k) {
            const double a = sigma[k], b = sigma[k + 1], d = sigma[k + 2];
            if (std::max({a, b, d}) - std::min({a, b, d}) < 0.5 * std::min({a, b, d}) && signs[k] > 2) {
              r = 1;
              est = sigma[k];
              break;
            }
          }
          if (r == 1) break;
        }
      }
      if (r == -1 || i >= 10) {
        // Starting from 2^-26, three cuts lead to about 1.5e-14 and a fourth is refused, which
        // ends the estimate as failed.
        if (h / 100 < 1e-15) {
          failed = true;
          break;
        }
        h /= 100;
        // Sample 0 is kept again and the other i are written off: after sample 10, 11 evaluations
        // are spent and N = 10 allows samples 1 to 9, so the total stays at 20.
        N -= i;
        i = 1;
        r = 0;
        restart = true;
        break;
      }
    }
    if (r == 1) break;
  }
  if (r == 1) {
    est *= std::sqrt(3.0);
    if (T[0][0] > 1) est /= T[0][0];
    zq->fd_noise = std::max(est, kEps);
  } else {
    zq->fd_noise = kEps;
  }
  const int spent = averagedEvaluations(zq, before);
  if (evals) *evals = spent;
  zq->fd_curv = 1.0;
  if (zq->opt.findiff_estnoise == optWord("findiff_estnoise", "withcurv") && last >= 3) {
    double sum = 0.0;
    int count = 0;
    for (int j = 0; j <= last - 3; ++j) {
      // A second difference counts towards the curvature only if it exceeds the noise level a
      // hundredfold and the neighbouring values change by less than a tenth.
      const double v = std::fabs(T[2][j]);
      if (v > 100 * zq->fd_noise &&
          std::fabs(T[1][j]) < 0.1 * std::max(std::fabs(T[0][j]), std::fabs(T[0][j + 1])) &&
          std::fabs(T[1][j + 1]) < 0.1 * std::max(std::fabs(T[0][j + 1]), std::fabs(T[0][j + 2]))) {
        sum += v / (h * h);
        ++count;
      }
    }
    if (count > 0) {
      if (T[0][0] > 1) sum /= T[0][0];
      // With a factor of at least 1, curvature can only shorten the default forward step
      // sqrt(fd_noise / fd_curv), never lengthen it.
      zq->fd_curv = std::max(sum / count, 1.0);
    }
  }
  zq->fd_noise_iter = zq->num_iters;
  if (zq->opt.debug == 1 && zq->opt.outlev > 0 && zq->num_iters == 0) {
    if (r == 1) {
      zql_printf(zq, "Relative error bound estimation successful for the objective.\n");
      zql_printf(zq, "Relative error <= %10.4e (curvature factor=%10.4e).\n", zq->fd_noise, zq->fd_curv);
    } else {
      zql_printf(zq, "Relative error bound estimation failed.\n");
    }
  } else if (zq->opt.debug == 1 && zq->opt.outlev > 0) {
    // A later estimate goes to the summary stream of the running algorithm.
    if (FILE* f = algorithmDebugStream(zq)) {
      std::fprintf(f, "***Relative objective error estimation updated: Success=%d, ErrBound=%e, CurvFactor=%e\n", r,
                   zq->fd_noise, zq->fd_curv);
    }
  }
  return r;
}

int computeFDErrorBoundOne(ZQ_context* zq, const double* baseX, const double* baseLambda, const double* baseLag,
                           int j, int numCb) {
  const int n = zq->app_n;
  const double epsUse = zq->opt.findiff_estnoise == optWord("findiff_estnoise", "yes") ? zq->fd_noise : kEps;
  const double cap = 0.01 * std::sqrt(epsUse);
  ZqWork<double> x(zq, n);
  ZqWork<double> c(zq, std::max(zq->app_m, 1));
  std::copy(baseX, baseX + n, x.get());
  // k counts differenced callbacks only, in the order and by the test with which errorBounds
  // filled baseLag. The two loops must stay in step, or a callback would be paired with another
  // one's base value.
  int k = 0;
  for (int i = 0; i < zq->model->n_cb && k < numCb; ++i) {
    ZQ_cb* cb = zq->model->cbs[i];
    if (!isDifferenced(cb)) continue;
    const double L0 = baseLag[k++];
    double h = 0.0, h2 = 0.0, Lp = 0.0, Lm = 0.0;
    bool evaluate = true;
    // The last difference pass left its step and Lagrangian value in the tables; when they are
    // used unchanged, only the backward point costs an evaluation.
    if (cb->gradopt == optWord("gradopt", "forward") && zq->fd_step_table) {
      h = zq->fd_step_table[int64_t(cb->index) * n + j];
      Lp = zq->fd_lag_table[int64_t(cb->index) * (n + 1) + j];
      if (std::fabs(L0 - Lp) >= 10 * std::max(std::fabs(L0), std::fabs(Lp))) {
        h2 = h > 0 ? std::min(0.1 * h, cap) : std::max(0.1 * h, -cap);
      } else {
        h2 = h;
        evaluate = false;
      }
    } else {
      h = getFinDiffDelta(zq, cb, j, baseX, 1, 1);
      h2 = h > 0 ? std::min(h, cap) : std::max(h, -cap);
    }
    if (evaluate) {
      x[j] = baseX[j] + h2;
      const int rc = lagAt(zq, cb, x.get(), baseLambda, c.get(), &Lp);
      x[j] = baseX[j];
      if (rc != 0) return rc;
    }
    if (std::fabs(L0 - Lp) > 10 * std::max(std::fabs(L0), std::fabs(Lp))) return 1;
    x[j] = baseX[j] - h2;
    const int rc = lagAt(zq, cb, x.get(), baseLambda, c.get(), &Lm);
    x[j] = baseX[j];
    if (rc != 0) return rc;
    if (std::fabs(Lm - L0) > 10 * std::max(std::fabs(L0), std::fabs(Lm))) return 1;
    // q estimates the curvature from the second difference. The bound adds a rounding share 2 eps
    // / h and a truncation share h q / 2: eps = 2^-52, h = 2^-26 and q = 1 give 2.5 * 2^-26, about
    // 3.7e-8. Shares of several callbacks add up, which is why errorBounds zeroes the array first.
    const double q = std::fabs(Lp - 2 * L0 + Lm) / (h2 * h2) * objectiveScale(zq);
    zq->fd_err_bounds[j] += 2 * epsUse / h + 0.5 * h * q;
  }
  return 0;
}

namespace {

// Base values of the Lagrangian for every differenced routine, then the
// error bound of every variable. 0 success, else the first non-zero result.
int errorBounds(ZQ_context* zq, const double* baseX, const double* baseLambda) {
  const int n = zq->app_n;
  std::fill(zq->fd_err_bounds, zq->fd_err_bounds + n, 0.0);
  std::vector<double> baseLag;
  ZqWork<double> c(zq, std::max(zq->app_m, 1));
  for (int i = 0; i < zq->model->n_cb; ++i) {
    ZQ_cb* cb = zq->model->cbs[i];
    if (!isDifferenced(cb)) continue;
    double L0 = 0.0;
    if (cb->gradopt == optWord("gradopt", "forward") && zq->fd_lag_table) {
      // Slot n holds the base value from the difference pass, so this callback needs no evaluation
      // here.
      L0 = zq->fd_lag_table[int64_t(cb->index) * (n + 1) + n];
    } else if (int rc = lagAt(zq, cb, baseX, baseLambda, c.get(), &L0)) {
      return rc;
    }
    baseLag.push_back(L0);
  }
  const int numCb = int(baseLag.size());
  if (zq->opt.concurrent_evals == 1) {
    // Each iteration writes only its own result[j] and fd_err_bounds[j], so no lock is needed. A
    // failure does not stop the other variables as it does in the serial loop, but the scan
    // afterwards returns the same code, that of the lowest failing variable.
    std::vector<int> result(size_t(std::max(n, 1)), 0);
    ZqParallelFailure pf;
#pragma omp parallel for schedule(static)
    for (int j = 0; j < n; ++j) {
      pf.run([&] { result[size_t(j)] = computeFDErrorBoundOne(zq, baseX, baseLambda, baseLag.data(), j, numCb); });
    }
    pf.rethrow();
    for (int j = 0; j < n; ++j) {
      if (result[size_t(j)] != 0) return result[size_t(j)];
    }
    return 0;
  }
  for (int j = 0; j < n; ++j) {
    if (int rc = computeFDErrorBoundOne(zq, baseX, baseLambda, baseLag.data(), j, numCb)) return rc;
  }
  return 0;
}

// Records the outcome of an estimate: ready, or error estimation turned off
// and small-change counters reset.
// after a failure; the evaluation counts are averaged and the small-step
void settleEstimate(ZQ_context* zq, int before, bool ok) {
  if (ok) {
    zq->fd_estimates_ready = 1;
  } else {
    // Turning fd_errest off also stops later difference passes from filling the tables.
    zq->fd_errest = 0;
  }
  averagedEvaluations(zq, before);
  zq->fd_small_steps = 0;
  zq->fd_small_changes = 0;
}

bool finalTest(const ZQ_context* zq, double d, double optTol, double compError) {
  double e = 0.0;
  for (int j = 0; j < zq->app_n; ++j) e = std::max(e, std::fabs(zq->fd_err_bounds[j]));
  // The bound must be large enough to matter against the tolerance. With optTol = 1e-6 and e =
  // 2e-6, d may reach 2.5e-6 provided it is at least compError; with e = 4e-7 the test fails
  // whatever d is.
  return e >= 0.5 * optTol && d <= 0.5 * optTol + e && d >= compError;
}

double currentDualInfeasibility(ZQ_context* zq) {
  ZqWork<double> g(zq, zq->app_n);
  double d = getDualFeas(zq, zq->app_n, zq->app_m, zq->app_nnzJ, zq->jac_index_cons, zq->jac_index_vars, zq->jac,
                         zq->obj_grad, zq->lambda, nullptr, g.get());
  return d * objectiveScale(zq);
}

}  // namespace

int computeFDErrorBounds(ZQ_context* zq, const double* baseX, const double* baseLambda) {
  const int before = zq->num_fc_evals;
  const int rc = errorBounds(zq, baseX, baseLambda);
  // The result is returned in every case, but the state changes only under these conditions.
  // Unlike settleEstimate, this leaves both counters as they are.
  if ((zq->fd_small_steps != 0 || zq->fd_small_changes != 0) && !zq->lsq && zq->return_code != ZQ_RC_EVAL_ERR) {
    if (rc == 0) {
      zq->fd_estimates_ready = 1;
    } else {
      zq->fd_errest = 0;
    }
    averagedEvaluations(zq, before);
  }
  return rc;
}

int terminateOnFDError(ZQ_context* zq, double optTol, double compError) {
  if (!zq->fd_err_bounds || !zq->model) return 0;
  const double d = currentDualInfeasibility(zq);
  // Once the estimates are ready, the stored bounds are reused and only d is computed anew. Before
  // that, bounds are computed only when a counter stands at exactly 2 and d is at least compError.
  if (!zq->fd_estimates_ready) {
    if (!((zq->fd_small_steps == 2 || zq->fd_small_changes == 2) && d >= compError)) return 0;
    // Clearing the counters merely postpones the estimate, whereas a failed one below switches
    // error estimation off.
    if (zq->lsq || zq->return_code == ZQ_RC_EVAL_ERR) {
      zq->fd_small_steps = 0;
      zq->fd_small_changes = 0;
      return 0;
    }
    const int before = zq->num_fc_evals;
    const bool ok = errorBounds(zq, zq->fd_base_x, zq->fd_base_lambda) == 0;
    settleEstimate(zq, before, ok);
    if (!ok) return 0;
  }
  return finalTest(zq, d, optTol, compError) ? 1 : 0;
}

int ZQL_set_findiff_relstepsizes(ZQ_context_ptr zq, const double* relStepSizes) {
  constexpr const char* fn = "ZQL_set_findiff_relstepsizes";
  // Must come first, because every later test reads fields of the context.
  if (zql_magic_check(zq, 0, fn)) return ZQ_RC_BAD_CONTEXT;
  if (zq->sticky_error) return ZQ_RC_ILLEGAL_CALL;
  if (!zq->problem_defined) {
    zql_printf(zq, "ERROR: Cannot call ZQL_set_findiff_relstepsizes before ZQL_init_problem/ZQL_mip_init_problem.\n");
    return ZQ_RC_ILLEGAL_CALL;
  }
  if (zq->solving) {
    zql_printf(zq, "ERROR: Cannot call ZQL_set_findiff_relstepsizes while solving.\n");
    return ZQ_RC_ILLEGAL_CALL;
  }
  return zqGuard(zq, fn, [&] {
    ZqLock lock(zq);
    // NULL withdraws the steps given earlier; getFinDiffDelta then uses the callback's own step or
    // the default rule.
    if (!relStepSizes) {
      zql_free_double(&zq->fd_rel_steps);
      zq->fd_rel_steps_n = 0;
      return 0;
    }
    const int n = zq->app_n;
    zql_malloc_double(zq, &zq->fd_rel_steps, std::max(n, 1));
    // The values are copied, so later changes to the caller's array have no effect. An entry of 0
    // leaves its variable on the default rule, and the stored length is what getFinDiffDelta
    // checks j against.
    std::copy(relStepSizes, relStepSizes + n, zq->fd_rel_steps);
    zq->fd_rel_steps_n = n;
    return 0;
  });
}
