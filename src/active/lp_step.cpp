// The LP phase of the active-set method.
#include "active/lp_step.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "active/active_block.h"
#include "active/as_eval.h"
#include "active/lp_setup.h"
#include "active/lp_solve.h"
#include "active/merit.h"
#include "core/context.h"
#include "options/option_rows.h"
#include "runtime/profile.h"
#include "zoquel.h"

namespace {

// This is 100 times the double machine epsilon. lpSteer treats a violation, or a change in it,
// below this size as zero, so that rounding noise can't raise the penalty.
constexpr double kTiny = 2.220446049250313e-14;

// Both norms cover just the first n LP columns, not the further ones. They are cached, so this has
// to run again after dLP changes, unless restoreBest brings the matching norms back.
void norms(ZqActiveSet* a) {
  double s = 0.0, m = 0.0;
  for (int j = 0; j < a->n; ++j) {
    s += a->dLP[j] * a->dLP[j];
    m = std::max(m, std::fabs(a->dLP[j]));
  }
  a->lp_dnorm = std::sqrt(s);
  a->lp_dnorm_inf = m;
}

// Step and basis are kept as a pair so that a restored step comes with the basis it belongs to.
// The norms are not kept, which is why LPstepModule computes them once steering has ended.
void saveStep(ZqActiveSet* a) {
  std::copy(a->dLP, a->dLP + a->n, a->saved_step);
  std::copy(a->lp_basis, a->lp_basis + a->lp_cols + a->rows, a->saved_basis);
}

void restoreStep(ZqActiveSet* a) {
  std::copy(a->saved_step, a->saved_step + a->n, a->dLP);
  std::copy(a->saved_basis, a->saved_basis + a->lp_cols + a->rows, a->lp_basis);
}

// Unlike saveStep, this also keeps the norms, the model value qQ, the ratio and the radius, so
// restoreBest needs no new solve or model evaluation. delta_lp is taken as it stands at the call.
void saveBest(ZqActiveSet* a) {
  std::copy(a->dLP, a->dLP + a->n, a->best_step);
  std::copy(a->lp_basis, a->lp_basis + a->lp_cols + a->rows, a->best_basis);
  a->best_norm = a->lp_dnorm;
  a->best_norm_inf = a->lp_dnorm_inf;
  a->best_q = a->qQ;
  a->best_ratio = a->radius_ratio;
  a->best_radius = a->delta_lp;
}

void restoreBest(ZqActiveSet* a) {
  std::copy(a->best_step, a->best_step + a->n, a->dLP);
  std::copy(a->best_basis, a->best_basis + a->lp_cols + a->rows, a->lp_basis);
  a->lp_dnorm = a->best_norm;
  a->lp_dnorm_inf = a->best_norm_inf;
  a->qQ = a->best_q;
  a->radius_ratio = a->best_ratio;
  a->delta_lp = a->best_radius;
}

// The column bounds are built from delta_lp, so the caller must set the new radius first. Steering
// starts over, and solvesOfStep seeds the counter by which lpSteer recognises the first solve of a
// step.
void newRadius(ZQ_context* zq, int solvesOfStep) {
  ZqActiveSet* a = zq->act;
  LPsetColBounds(zq, a->x, a->delta_lp, a->lp_clo, a->lp_cup);
  a->steer_outcome = 0;
  a->steer_state = 1;
  a->lp_solves = solvesOfStep;
}

// Scales the LP step to length delta: with delta 2, a step of norm 4 gets 0.5. A step of norm 1
// gets 2 when sqp_step is set, since only the other case is capped at 1. A zero step gets 1, which
// avoids the division.
void cauchyAlpha(ZqActiveSet* a) {
  if (a->lp_dnorm <= 0) {
    a->alpha_cauchy = 1.0;
  } else {
    a->alpha_cauchy = a->delta / a->lp_dnorm;
    if (!a->sqp_step) a->alpha_cauchy = std::min(1.0, a->alpha_cauchy);
  }
}

bool timeUp(ZQ_context* zq) {
  return cpuTimeReached(zq->profile, kZqCpuSolve, zq->opt.maxtimecpu) ||
         getElapsedTime(zq->profile, kZqWallSolve) >= zq->opt.maxtime_real;
}

// Solves with the debug timer around it; false when the solve ended the pass.
bool solveTimed(ZQ_context* zq) {
  const bool dbg = zq->opt.debug == optWord("debug", "problem");
  if (dbg) startTimer(zq->profile, kZqWallLp);
  LPsolve(zq);
  if (dbg) stopTimer(zq->profile, kZqWallLp);
  return zq->request_code != 5;
}

// The quadratic model value at which a step counts as good enough. With q0 10, qL 6 and suff_frac
// 0.1 it is 9.6. If the linear model predicts no decrease, the target is q0 itself.
double target(const ZqActiveSet* a) { return a->q0 - a->suff_frac * std::max(0.0, a->q0 - a->qL); }

// Solves the LP again at changing radii. With rs_dir 1 the radius doubles while the model value
// does not get worse than the best one; with rs_dir -1 it halves until the target is met.
// LPparametricInit sets the direction and the first new radius.
int radiusSearch(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  // DBL_MAX marks that no step within delta has been stored yet; the comparison after the loop
  // depends on it.
  a->bir_q = DBL_MAX;
  // Taken before the loop because quadl1 overwrites qL, which the target is computed from.
  const double t = target(a);
  while (a->rs_count >= 2 && a->rs_continue) {
    if (!solveTimed(zq)) return 1;
    a->rs_count += 1;
    norms(a);
    double thetaLin = 0.0;
    if (quadl1(zq, a->dLP, a->nu, &a->qL, &a->qQ, &thetaLin) != 0) return 1;
    bool stop = false;
    // A growing search comes here whatever qQ is, as it compares with the best value and not with
    // the target. A shrinking search comes here once the target is met, and then both paths stop
    // it.
    if (a->qQ <= t || a->rs_dir == 1) {
      if (a->best_q < a->qQ) {
        if (a->rs_dir == 1) restoreBest(a);
        stop = true;
      } else if (a->rs_dir == 1) {
        // A step that fits inside delta needs no cut, so it is stored apart as a rival to the
        // scaled final step.
        if (a->lp_dnorm <= a->delta) {
          std::copy(a->dLP, a->dLP + a->n, a->saved_step);
          a->bir_q = a->qQ;
          a->bir_ratio = a->radius_ratio;
          a->bir_radius = a->delta_lp;
          a->bir_norm = a->lp_dnorm;
          a->bir_norm_inf = a->lp_dnorm_inf;
          std::copy(a->lp_basis, a->lp_basis + a->lp_cols + a->rows, a->saved_basis);
        }
        a->br_lo = a->br_mid;
        // With br_mid 1, delta_lp 2 and delta 10, the new radius is 4, the bracket runs from 1 to
        // 4 with middle 2.5, and the ratio is 2.
        const double nw = std::min(2.0 * a->delta_lp, a->delta);
        a->br_hi = nw;
        a->br_mid = 0.5 * (a->br_mid + nw);
        a->radius_ratio = nw / a->delta_lp;
        a->delta_lp = nw;
        saveBest(a);
        newRadius(zq, 1);
      } else {
        stop = true;
      }
    } else {
      a->br_hi = a->delta_lp;
      a->delta_lp *= 0.5;
      a->br_mid = a->delta_lp;
      // Halvings accumulate in the ratio: it starts at 0.5 in LPparametricInit and is 0.25 after
      // one more. The growing branch instead stores the ratio to the radius just before.
      a->radius_ratio *= 0.5;
      newRadius(zq, 1);
    }
    if (!stop) {
      stop = a->rs_count >= a->rs_limit || (a->rs_dir == -1 && a->delta_lp <= a->min_radius) ||
             (a->rs_dir == 1 && a->delta_lp >= a->delta);
    }
    if (stop) {
      a->rs_continue = 0;
      break;
    }
  }
  // Capped at 1 even when sqp_step is set, unlike cauchyAlpha.
  a->alpha_cauchy = a->lp_dnorm > 0 ? std::min(1.0, a->delta / a->lp_dnorm) : 1.0;
  // The final step must be cut to fit delta, and an uncut one is on store. The model is evaluated
  // at the cut step, and the stored step replaces it if its model value is lower.
  if (a->alpha_cauchy < 1.0 && a->bir_q < DBL_MAX) {
    for (int j = 0; j < a->n; ++j) a->wn3[j] = a->alpha_cauchy * a->dLP[j];
    double qL = 0, qQ = 0, th = 0;
    if (quadl1(zq, a->wn3, a->nu, &qL, &qQ, &th) != 0) return 1;
    if (a->bir_q < qQ) {
      std::copy(a->saved_step, a->saved_step + a->n, a->dLP);
      std::copy(a->saved_basis, a->saved_basis + a->lp_cols + a->rows, a->lp_basis);
      a->qQ = a->bir_q;
      a->radius_ratio = a->bir_ratio;
      a->delta_lp = a->bir_radius;
      a->lp_dnorm = a->bir_norm;
      a->lp_dnorm_inf = a->bir_norm_inf;
      a->alpha_cauchy = a->lp_dnorm > 0 ? std::min(1.0, a->delta / a->lp_dnorm) : 1.0;
    }
  }
  return 0;
}

}  // namespace

// Forms c + J d in cl, overwriting it; the triplet indices are 1-based. The tolerance grows with
// the number of rows: with 200 rows, a violation below 2e-4 counts as feasible when sqp_step is
// set, and below 2e-6 otherwise.
double lpLinearInfeasibility(ZQ_context* zq, const double* d, int* linFeasible) {
  ZqActiveSet* a = zq->act;
  std::copy(a->c, a->c + a->rows, a->cl);
  for (int64_t e = 0; e < a->lp_nnzJ; ++e) a->cl[a->jrow[e] - 1] += a->jval[e] * d[a->jcol[e] - 1];
  const double v = slqpGetFeasErr1(zq, a->cl);
  const double tau = a->sqp_step ? 1e-6 : 1e-8;
  *linFeasible = v < tau * std::max(1, a->rows) ? 1 : 0;
  return v;
}

// Decides after each solve whether nu grows and the LP is solved again. State 1 judges the step
// against the penalty; state 2 is entered when the first step misses the linearised rows, and its
// solve measures how far the violation can be lowered at all.
void lpSteer(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  a->resolve = 1;
  // Positive when the step lowers the linearised violation.
  const double dv = a->v_cur - a->v_d;
  double pred = 0.0;
  for (int j = 0; j < a->n; ++j) pred -= a->g[j] * a->dLP[j];
  if (a->sqp_step && a->steer_state != 2) {
    slqpGetHv(zq, a->dLP, a->wn2);
    for (int j = 0; j < a->n; ++j) pred -= 0.5 * a->dLP[j] * a->wn2[j];
  }
  a->pred_obj = pred;
  const double nu = a->nu;
  if (a->misqp && a->mq_relax_flag) {
    // A relax-and-round restart of mixed-integer SQP takes its first step.
    a->resolve = 0;
  } else if (a->nu >= a->pen_ceiling || a->lp_status != 0) {
    // In state 2 dLP holds the step of the measuring solve, so the saved first step goes back
    // before steering gives up.
    if (a->steer_state == 2 && a->nu < a->pen_ceiling) restoreStep(a);
    a->steer_outcome = 5;
    a->resolve = 0;
  } else if (a->lp_solves == 1) {
    // The first solve becomes the reference for later ones. If it misses the rows, resolve stays 1
    // and the next solve runs in state 2 with nu unchanged.
    a->v_first = a->v_save = a->v_d;
    saveStep(a);
    if (!a->lin_feasible) {
      a->steer_state = 2;
    } else {
      a->steer_outcome = 1;
      // The penalty is too small when the objective's loss eats more than half of the gain nu *
      // dv. With nu 10, dv 2 and pred -12, -12 is below -10, so nu becomes 100. The other tests
      // keep rounding-size changes from triggering this.
      const bool raise = pred < -0.5 * nu * dv && (std::fabs(a->v_cur) >= kTiny || dv < 0) &&
                         (pred < -1e-15 || std::fabs(dv) >= kTiny) && a->v_d <= a->v_cur;
      if (raise) {
        a->nu *= 10.0;
      } else {
        a->resolve = 0;
      }
    }
  } else if (a->steer_state == 2) {
    const double vFeas = a->v_d;
    a->best_red = std::max(0.0, a->v_cur - vFeas);
    // Even the measuring solve hardly lowers the violation, so a larger nu would not help and the
    // first step is kept.
    if (std::max(0.0, a->v_first - vFeas) < (a->v_first + 1.0) * 1e-8) {
      a->steer_outcome = 3;
      a->v_d = a->v_first;
      const int feasibleLP = a->lin_feasible;
      restoreStep(a);
      a->resolve = 0;
      // No progress only where the radius let the LP move: inside a collapsed
      // radius the reduction an LP can reach is as small as the radius.
      const double reach = std::min(1.0, a->delta_lp);
      // With v_cur 3, infeastol 1e-8 and delta_lp 0.01, the reduction must fall below 4e-10 to
      // count as no progress.
      if (!feasibleLP && (a->v_cur + 1.0) * zq->opt.infeastol * reach > a->best_red) a->no_feas_progress = 1;
    } else {
      // Outcome 2 means the linearised rows can be met, so later solves must meet them; outcome 4
      // means they can only be approached.
      a->steer_outcome = a->lin_feasible ? 2 : 4;
      a->steer_state = 1;
      a->nu *= 10.0;
    }
  } else {
    bool increase = false;
    // The last increase gained practically nothing in violation, so steering ends. A step that got
    // worse is swapped for the saved one, while nu keeps its raised value.
    if (std::max(0.0, a->v_save - a->v_d) < (a->v_save + 1.0) * 1e-8) {
      if (a->v_d > a->v_save) {
        restoreStep(a);
        a->v_d = a->v_save;
      }
      a->resolve = 0;
    } else if (a->steer_outcome == 1 || (a->steer_outcome == 2 && a->lin_feasible)) {
      if (pred >= -0.5 * nu * dv || a->v_d > a->v_cur) {
        a->resolve = 0;
      } else {
        increase = true;
      }
    } else if (a->steer_outcome == 2) {
      increase = true;
    } else if (dv >= 0.1 * a->best_red && pred >= -0.5 * nu * dv) {
      a->resolve = 0;
    } else {
      increase = true;
    }
    if (increase) {
      // Saved before the increase so that the next solve can be measured against this step and
      // undone.
      a->v_save = a->v_d;
      saveStep(a);
      a->nu *= 10.0;
    }
  }
}

// Hands over to radiusSearch once rs_count has reached 2. Otherwise it solves and steers until
// resolve stays 0. lp_solves must be 0 on entry for lpSteer to treat the first solve as the first.
int LPstepModule(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  if (a->rs_count >= 2) return radiusSearch(zq);
  a->resolve = 1;
  while (a->resolve) {
    a->resolve = 0;
    a->lp_solves += 1;
    if (!solveTimed(zq)) return 1;
    if (timeUp(zq)) {
      zq->return_code = zq->feasible ? ZQ_RC_TIME_LIMIT_FEAS : ZQ_RC_TIME_LIMIT_INFEAS;
      return 1;
    }
    if (a->pen_mode == 0) {
      if (zq->pclass.is_lp) {
        a->lin_feasible = 1;
        a->v_d = 0.0;
        break;
      }
      // In penalty mode 0 a step that misses the linearised rows is not used: LPinitialize sets
      // the LP up again and the loop repeats.
      a->v_d = lpLinearInfeasibility(zq, a->dLP, &a->lin_feasible);
      if (a->lin_feasible) break;
      a->resolve = 1;
      LPinitialize(zq, 1);
      continue;
    }
    a->v_d = lpLinearInfeasibility(zq, a->dLP, &a->lin_feasible);
    if (a->mult_lp > 1) break;
    lpSteer(zq);
  }
  // Steering that ends in state 2 has put the first step back, so v_d and the flag must describe
  // that step, which missed the rows.
  if (a->steer_state == 2) {
    a->v_d = a->v_first;
    a->lin_feasible = 0;
  }
  norms(a);
  cauchyAlpha(a);
  return 0;
}

// Needs q0, qL and qQ of the first step. If qQ meets the target the radius grows, else it shrinks,
// and the search is off when the radius is already at its limit. With delta_lp 1 and delta 5,
// growing gives radius 2 and a bracket from 0 to 2 with middle 1.
void LPparametricInit(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  const double t = target(a);
  if (a->qQ <= t) {
    if (a->delta_lp >= a->delta) {
      a->rs_continue = 0;
      return;
    }
    a->rs_dir = 1;
    const double nw = std::min(2.0 * a->delta_lp, a->delta);
    a->br_hi = nw;
    a->br_mid = nw / 2;
    a->br_lo = 0.0;
    a->radius_ratio = nw / a->delta_lp;
    a->delta_lp = nw;
    saveBest(a);
  } else {
    if (a->delta_lp <= a->min_radius) {
      a->rs_continue = 0;
      return;
    }
    a->rs_dir = -1;
    a->br_mid = a->delta_lp / 2;
    a->br_hi = a->delta_lp;
    a->br_lo = 0.0;
    a->radius_ratio = 0.5;
    a->delta_lp /= 2;
  }
  a->rs_count += 1;
  newRadius(zq, 0);
}

void stencilSearch(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  // Ends once the bracket is no wider than 1 percent of its upper end, or the solve limit is
  // passed.
  if (a->br_hi - a->br_lo <= 0.01 * a->br_hi || a->rs_count > a->rs_limit) {
    a->rs_continue = 0;
    return;
  }
  // Probes the wider half, the upper one on a tie. With 1, 2 and 4 the trial is 3: a better model
  // value moves the bracket to 2, 3, 4, and any other gives 1, 2, 3.
  const bool upper = a->br_mid - a->br_lo <= a->br_hi - a->br_mid;
  const double trial = upper ? 0.5 * (a->br_hi + a->br_mid) : 0.5 * (a->br_lo + a->br_mid);
  a->delta_lp = trial;
  newRadius(zq, 1);
  if (!solveTimed(zq)) return;
  a->rs_count += 1;
  norms(a);
  double th = 0.0;
  if (quadl1(zq, a->dLP, a->nu, &a->qL, &a->qQ, &th) != 0) return;
  if (a->best_q <= a->qQ) {
    (upper ? a->br_hi : a->br_lo) = trial;
    restoreBest(a);
  } else {
    (upper ? a->br_lo : a->br_hi) = a->br_mid;
    a->br_mid = trial;
    saveBest(a);
  }
}

void LPskipCheck(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  a->fixed_ws = (zq->drv.crossover && zq->opt.bar_maxcrossit <= 1) ? 1 : 0;
}
