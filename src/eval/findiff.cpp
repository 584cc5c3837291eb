// Finite-difference derivatives, the noise estimate and the stop test on the
// gradient error.
#include "eval/findiff.h"

#include <omp.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "model/callback.h"
#include "core/context.h"
#include "core/entry_checks.h"
#include "model/model.h"
#include "eval/dispatch.h"
#include "eval/measures.h"
#include "eval/sub_links.h"
#include "runtime/alloc.h"
#include "core/failure.h"
#include "runtime/numeric.h"
#include "core/output.h"
#include "zoquel.h"
#include "options/option_rows.h"

namespace {

// Adds the difference quotients of one callback to the derivative entries of its pattern.
// computeFinDiffGACallback evaluates the base point, groups the pattern by variable and sends each
// variable through finiteDiffOnePass, which chooses unit, central or forward steps and turns from
// central to forward after an evaluation error. The threads share one PassShared, while each owns
// a PassWork whose x equals the base point between variables. Forward passes also leave their
// steps and Lagrangian values in tables from which the error bounds are later computed.
constexpr double kEps = 0x1p-52;

// A nonzero findiff_relstepsize overrides the rule. Otherwise the forward step weighs noise
// against curvature: noise 2^-52 with factor 1 gives 2^-26, about 1.5e-8, and a factor of 4 halves
// it. The central step is about the cube root of the noise, here 6.1e-6.
double baseStep(const ZQ_context* zq, int forward) {
  if (zq->opt.findiff_relstepsize != 0.0) return zq->opt.findiff_relstepsize;
  if (forward) return std::sqrt(zq->fd_noise / zq->fd_curv);
  return std::pow(zq->fd_noise, 0.333333);
}

// Keeps a forward step x + h inside [lo, up] by the variable's bound type.
double honourBounds(double x, double h, double lo, double up, int t) {
  // For type 4 with practically equal bounds the step is returned as it is, since there is no room
  // to fit it; with distinct bounds the variable is handled like type 3.
  if (t == 4) {
    if (equalFloats(lo, up, 4.440892098500626e-16)) return h;
    t = 3;
  }
  if ((t == 2 || t == 3) && h > 0 && x + h > up) {
    if (t == 2) {
      h = -h;
    } else if (x - h >= lo) {
      h = -h;
    } else {
      // The full step fits on neither side, so it is cut to the interval's width and halved until
      // one side fits. With x = 0.3 in [0, 1] and h = 2 the cut gives 1, both 1.3 and -0.7 lie
      // outside, and 0.5 is kept because 0.8 is inside.
      h = std::min(h, up - lo);
      while (h > 0) {
        if (x + h <= up) break;
        if (x - h >= lo) {
          h = -h;
          break;
        }
        h /= 2;
      }
    }
  }
  if ((t == 1 || t == 3) && h < 0 && x + h < lo) {
    if (t == 1) {
      h = -h;
    } else if (x - h <= up) {
      h = -h;
    } else {
      // Mirror case, trying the positive side first: x = 0.7 in [0, 1] with h = -2 is cut to -1,
      // then halved to -0.5; 1.2 is outside but 0.2 is inside, so -0.5 stays.
      h = std::max(h, lo - up);
      while (h < 0) {
        if (x - h <= up) {
          h = -h;
          break;
        }
        if (x + h >= lo) break;
        h /= 2;
      }
    }
  }
  return h;
}

// The columns of one callback's derivative entries: for each variable the
// objective-pattern flag and the list of (row, solver position) pairs.
struct CallbackColumns {
  std::vector<char> objVar;
  std::vector<int64_t> start;  // [n + 1]
  std::vector<int> rows;
  std::vector<int64_t> pos;

  CallbackColumns(const ZQ_context* zq, const ZQ_cb* cb, int n, bool lsq) : objVar(size_t(n), 0), start(size_t(n) + 1, 0) {
    if (!lsq && cb->evalObj) {
      for (int64_t k = 0; k < cb->nV; ++k) objVar[size_t(cb->objGradIndexVars[k])] = 1;
    }
    const int64_t count = lsq ? cb->nnz_rsd_jac : cb->nnzJ;
    const int64_t* positions = lsq ? cb->rsd_jac_pos : cb->jac_pos;
    auto var = [&](int64_t p) { return lsq ? int(zq->lsq_jac_index_vars[p]) : zq->jac_index_vars[p]; };
    auto row = [&](int64_t p) { return lsq ? int(zq->lsq_jac_index_rsds[p]) : zq->jac_index_cons[p]; };
    // Counting sort by variable. Counts go one slot up so that the running sum makes start[j] the
    // first entry of variable j: 2, 0 and 1 entries give start = 0, 2, 2, 3, with an empty range
    // for variable 1.
    for (int64_t k = 0; k < count; ++k) ++start[size_t(var(positions[k])) + 1];
    for (int j = 0; j < n; ++j) start[size_t(j) + 1] += start[size_t(j)];
    rows.resize(size_t(count));
    pos.resize(size_t(count));
    // A moving copy is advanced here because start itself must survive: addQuotients reads its
    // ranges from it.
    std::vector<int64_t> fill(start.begin(), start.end() - 1);
    for (int64_t k = 0; k < count; ++k) {
      const int64_t p = positions[k];
      const size_t at = size_t(fill[size_t(var(p))]++);
      rows[at] = row(p);
      pos[at] = p;
    }
  }
};

// Lagrangian value of one callback: its objective when it evaluates one,
// plus its constraints weighted by the multipliers.
double lagValue(const ZQ_cb* cb, double f, const double* c, const double* lambda) {
  double v = cb->evalObj ? f : 0.0;
  // Without multipliers the constraint part is dropped. c is indexed by the model's constraint
  // numbers, not by the position within the callback.
  if (lambda) {
    for (int k = 0; k < cb->nC; ++k) v += lambda[cb->indexCons[k]] * c[cb->indexCons[k]];
  }
  return v;
}

// Relaxed atomics suffice: a thread that sees a flag late merely differences another variable, and
// the deciding read comes after the parallel region has joined.
int flagGet(const int* f) { return __atomic_load_n(f, __ATOMIC_RELAXED); }
void flagSet(int* f) { __atomic_store_n(f, 1, __ATOMIC_RELAXED); }

// What the difference loop of one callback shares between its threads.
struct PassShared {
  ZQ_context* zq;
  ZQ_cb* cb;
  const CallbackColumns* cols;
  int n;
  int m;                 // constraint or residual count
  bool lsq;
  bool bestMode;
  double f0;
  const double* c0;
  double* objGrad;
  double* jac;
  double* bestX;
  double* bestObj;
  double* bestC;
  void* user;
  // stop is raised by every failure and makes the remaining variables return at once; evalError is
  // raised in addition when an evaluation error was the cause, and decides whether fdFailed sets
  // the return code.
  int evalError;
  int stop;
};

// The private buffers of one thread.
struct PassWork {
  ZqWork<double> x, c, cRef, cBest;
  PassWork(ZQ_context* zq, const double* x0, int n, int m) : x(zq, n), c(zq, m), cRef(zq, m), cBest(zq, m) {
    std::copy(x0, x0 + n, x.get());
  }
};

void checkBestPoint(PassShared& s, PassWork& w, double f, const double* c) {
  ZQ_context* zq = s.zq;
  const int m = s.m;
  // Works on a copy because addFCstructures changes the constraint values in place, while the
  // caller still needs the raw ones for its quotients.
  std::copy(c, c + m, w.cBest.get());
  double obj = f;
  addFCstructures(zq, w.x.get(), &obj, w.cBest.get());
  double vPart = 0, cPart = 0;
  {
    // Comparison and update must happen under one lock; otherwise two threads could both beat the
    // old value and the worse of them could be stored last.
    std::lock_guard<std::mutex> section(zqBestSection());
    const double err = getFeaserr(zq, s.n, m, w.x.get(), zq->fd_lo_bnds, zq->fd_up_bnds, w.cBest.get(),
                                  zq->con_lo_bnds, zq->con_up_bnds, &vPart, &cPart);
    const bool better = zq->obj_goal == 1 ? obj > *s.bestObj : obj < *s.bestObj;
    if (err <= zq->opt.feastol && better) {
      *s.bestObj = obj;
      std::copy(w.x.get(), w.x.get() + s.n, s.bestX);
      if (s.bestC) std::copy(w.cBest.get(), w.cBest.get() + m, s.bestC);
      storeBestSolution(zq, w.x.get(), nullptr, w.cBest.get(), nullptr, nullptr, err, zq->best_opt_error, obj);
    }
  }
}

// Each variable is handled by one thread and touches only objGrad[j] and the Jacobian entries of
// column j, so no lock is needed. The value differences must run in the same direction as divisor:
// new minus base over h for a forward step, minus point less plus point over xMinus - xPlus for a
// central one.
void addQuotients(PassShared& s, int j, double fq, const double* cPlus, const double* cMinus, double divisor) {
  const CallbackColumns& cols = *s.cols;
  if (!s.lsq && cols.objVar[size_t(j)]) s.objGrad[j] += (fq) / divisor;
  for (int64_t k = cols.start[size_t(j)]; k < cols.start[size_t(j) + 1]; ++k) {
    const int r = cols.rows[size_t(k)];
    s.jac[cols.pos[size_t(k)]] += (cMinus[r] - cPlus[r]) / divisor;
  }
}

bool nonRelaxableInteger(const ZQ_context* zq, int j) {
  return zq->opt.mip_relaxable == 0 && zq->var_types && (zq->var_types[j] == 1 || zq->var_types[j] == 2);
}

int evalAt(PassShared& s, PassWork& w, double* f, double* c) {
  return callbackForFinDiffFC(s.zq, s.cb, 0, w.x.get(), f, c, s.user);
}

// Forward differences of variable j from step h, halved after each
// Lagrangian value and the step go to the error estimate's tables.
// evaluation error while it can be (not for an integer variable); the
void forwardPass(PassShared& s, PassWork& w, int j, double h, bool integer) {
  ZQ_context* zq = s.zq;
  double* x = w.x.get();
  const double x0 = x[j];
  double f = 0.0;
  for (;;) {
    x[j] = x0 + h;
    const int rc = evalAt(s, w, &f, w.c.get());
    if (rc == 0) break;
    // The step is halved until |h| is at most 2^-52. An integer variable gets no second try,
    // because a fractional step would leave the integers, and any other code ends the pass at
    // once.
    if (rc == ZQ_RC_EVAL_ERR && !(std::fabs(h) <= kEps || integer)) {
      h /= 2;
      continue;
    }
    x[j] = x0;
    if (rc == ZQ_RC_EVAL_ERR) flagSet(&s.evalError);
    flagSet(&s.stop);
#pragma omp flush
    return;
  }
  if (s.bestMode && integer) checkBestPoint(s, w, f, w.c.get());
  x[j] = x0;
  // The Lagrangian table has n + 1 slots per callback, the last for the base value, and the step
  // table has n. The step stored is the one that succeeded, after any halving.
  if (zq->fd_errest && zq->fd_lag_table) {
    zq->fd_lag_table[int64_t(s.cb->index) * (s.n + 1) + j] = lagValue(s.cb, f, w.c.get(), zq->lambda);
    zq->fd_step_table[int64_t(s.cb->index) * s.n + j] = h;
  }
  // (f - f0)/h as (f0 - f)/(-h): the same quotient through addQuotients.
  addQuotients(s, j, f - s.f0, s.c0, w.c.get(), h);
}

void finiteDiffOnePass(PassShared& s, PassWork& w, int j) {
  if (flagGet(&s.stop) || !s.cb->findiff_vars || !s.cb->findiff_vars[j]) return;
  ZQ_context* zq = s.zq;
  double* x = w.x.get();
  const double x0 = x[j];
  const bool integer = nonRelaxableInteger(zq, j);
  bool central;
  double h1, h2;
  // A variable that must stay integer moves by exactly 1: at 3 in [0, 5] it uses 4 and 2, at 5
  // only 4, which gives a one-sided quotient with h1 = -1.
  if (integer) {
    const bool up = x0 + 1 <= zq->fd_up_bnds[j];
    const bool down = x0 - 1 >= zq->fd_lo_bnds[j];
    // A variable that can move by 1 in neither direction keeps its entries.
    if (!up && !down) return;
    central = up && down;
    h1 = up ? 1.0 : -1.0;
    h2 = -1.0;
  } else {
    central = s.cb->gradopt != optWord("gradopt", "forward");
    h1 = getFinDiffDelta(zq, s.cb, j, x, 1, central ? 0 : 1);
    h2 = 0.0;
  }
  if (!central) {
    forwardPass(s, w, j, h1, integer);
    return;
  }
  // No quotient has been added when this runs, so the forward pass that replaces a failed central
  // difference counts nothing twice. An integer variable, or a failure other than an evaluation
  // error, stops the whole loop instead.
  auto failCentral = [&](int rc) {
    x[j] = x0;
    if (rc == ZQ_RC_EVAL_ERR && !integer) {
      forwardPass(s, w, j, getFinDiffDelta(zq, s.cb, j, x, 1, 1), false);
      return;
    }
    if (rc == ZQ_RC_EVAL_ERR) flagSet(&s.evalError);
    flagSet(&s.stop);
#pragma omp flush
  };
  double fPlus = 0.0, fMinus = 0.0;
  x[j] = x0 + h1;
  const double xPlus = x[j];
  if (int rc = evalAt(s, w, &fPlus, w.cRef.get())) return failCentral(rc);
  if (s.bestMode && integer) checkBestPoint(s, w, fPlus, w.cRef.get());
  if (!integer) {
    // getFinDiffDelta scales the step by |x[j]|, so the base value must be back in place before
    // the second step is computed.
    x[j] = x0;
    h2 = getFinDiffDelta(zq, s.cb, j, x, 2, 0);
  }
  x[j] = x0 + h2;
  const double xMinus = x[j];
  if (int rc = evalAt(s, w, &fMinus, w.c.get())) return failCentral(rc);
  x[j] = x0;
  // Dividing by the distance between the points actually used takes in the rounding of x0 + h1 and
  // x0 + h2. The order, minus less plus, matches the value differences.
  const double divisor = integer ? -2.0 : xMinus - xPlus;
  addQuotients(s, j, fMinus - fPlus, w.cRef.get(), w.c.get(), divisor);
}

void printThreadMessage(ZQ_context* zq, int threads) {
  if (zq->fd_msg_printed) return;
  zq->fd_msg_printed = 1;
  if (threads == 1) {
    zql_printf(zq, "Zoquel performing finite-difference gradient computation with 1 thread.\n");
  } else {
    zql_printf(zq, "Zoquel performing finite-difference gradient computation in parallel with %i threads.\n",
               threads);
  }
}

int fdFailed(ZQ_context* zq, bool evalError) {
  if (evalError) zq->return_code = ZQ_RC_EVAL_ERR;
  zq->request_code = 5;
  return 0;
}

}  // namespace

// The callback's own relative step comes before the context's, and that before baseStep; a zero
// entry counts as not given. Above |x[j]| = 1 the step grows with it: 1.5e-8 at x = -200 becomes
// 3e-6. Central steps are returned without a look at the bounds; only forward steps of variables
// with var_honorbnds equal to 1 are fitted to them.
double getFinDiffDelta(ZQ_context* zq, const ZQ_cb* cb, int j, const double* x, int point, int forward) {
  const double xj = x[j];
  double h = baseStep(zq, forward);
  if (cb && cb->rel_step_sizes && cb->rel_step_sizes[j] != 0.0) {
    h = cb->rel_step_sizes[j];
  } else if (zq->fd_rel_steps && j < zq->fd_rel_steps_n && zq->fd_rel_steps[j] != 0.0) {
    h = zq->fd_rel_steps[j];
  }
  if (std::fabs(xj) > 1) h *= std::fabs(xj);
  if (!forward) return point == 1 ? h : -h;
  if (!zq->var_honorbnds || zq->var_honorbnds[j] != 1 || !zq->fd_lo_bnds || !zq->var_bnd_types) return h;
  return honourBounds(xj, h, zq->fd_lo_bnds[j], zq->fd_up_bnds[j], zq->var_bnd_types[j]);
}

int computeFinDiffGACallback(ZQ_context* zq, ZQ_cb* cb, double* x, double* objGrad, double* jac, double* bestX,
                             double* bestObj, double* bestC, void* user) {
  const bool lsq = zq->lsq && zq->lsq_r > 0;
  const int n = zq->app_n;
  const int m = lsq ? zq->lsq_r : zq->app_m;
  PassShared s{};
  s.zq = zq;
  s.cb = cb;
  s.n = n;
  s.m = m;
  s.lsq = lsq;
  // With at most one callback, its values plus the structured parts are the model's full values,
  // so a point visited for differencing can be judged as a solution. With several, one callback's
  // values would be only a part.
  s.bestMode = zqHasIntegerVars(zq) && zq->opt.mip_relaxable == 0 && zq->model && zq->model->n_cb <= 1 &&
               bestX != nullptr && bestObj != nullptr;
  s.objGrad = objGrad;
  s.jac = jac;
  s.bestX = bestX;
  s.bestObj = bestObj;
  s.bestC = bestC;
  s.user = user;
  const CallbackColumns cols(zq, cb, n, lsq);
  s.cols = &cols;

  const bool table = zq->fd_errest && zq->fd_lag_table;
  double* lagRow = table ? zq->fd_lag_table + int64_t(cb->index) * (n + 1) : nullptr;
  if (lagRow) std::fill(lagRow, lagRow + n + 1, 0.0);

  ZqWork<double> c0(zq, m);
  PassWork base(zq, x, n, m);
  const int rc = callbackForFinDiffFC(zq, cb, 0, x, &s.f0, c0.get(), user);
  if (rc != 0) return fdFailed(zq, rc == ZQ_RC_EVAL_ERR);
  s.c0 = c0.get();
  // Slot n keeps the base value, which the error bounds read in place of a new evaluation.
  if (lagRow) lagRow[n] = lagValue(cb, s.f0, c0.get(), zq->lambda);
  if (s.bestMode) checkBestPoint(s, base, s.f0, c0.get());

  const ZQ_context* root = zq->root ? zq->root : zq;
  int team = zq->opt.findiff_numthreads > 0 ? zq->opt.findiff_numthreads : root->num_threads;
  team = std::max(team, 1);
  if (team == 1) {
    printThreadMessage(zq, 1);
    for (int j = 0; j < n; ++j) finiteDiffOnePass(s, base, j);
  } else {
    // Every thread's buffers are made before the team starts, so that an
    // allocation failure never leaves a thread outside the loop.
    std::vector<std::unique_ptr<PassWork>> work;
    for (int t = 0; t < team; ++t) work.push_back(std::make_unique<PassWork>(zq, x, n, m));
    ZqParallelFailure pf;
#pragma omp parallel num_threads(team)
    {
      const int t = omp_get_thread_num();
      // Printed inside the region because only there does omp_get_num_threads report the team's
      // real size, which may be below the number requested. An exception must not leave an OpenMP
      // region, so the work goes through pf.run and pf.rethrow follows the join.
      if (t == 0) pf.run([&] { printThreadMessage(zq, omp_get_num_threads()); });
      PassWork& w = *work[size_t(t)];
#pragma omp for schedule(static)
      for (int j = 0; j < n; ++j) pf.run([&] { finiteDiffOnePass(s, w, j); });
    }
    pf.rethrow();
  }
  if (flagGet(&s.stop)) return fdFailed(zq, flagGet(&s.evalError) != 0);
  return 1;
}
