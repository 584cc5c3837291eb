// The merit function of the barrier iteration, phi + nu ||c||_2, for one
// trial step: the predicted reduction with the update of the penalty
// parameter (single or flexible rule), the actual reduction once the trial
// point is evaluated, their ratio and the flexible update after acceptance;
// and the fraction-to-the-boundary parameter of the direct step.
//
// Every routine reads the barrier block (zq->bar; its own state in
// zq->bar->lsx) and the effective options; nu_acc, the parameter of the last
// accepted step, is the effective initpenalty copy. Calling order within one
// trial: compute_nu_pred, evaluation, meritComputeAred (through the slack
// reset of the trial point), meritComputeRatio, and on acceptance under the
// flexible rule meritFlexUpdate.
#pragma once

struct ZQ_context;

// Predicted reduction pRed for the fraction alpha of the step and the penalty
// parameter penaltyNuTrial that makes the step a descent direction; clears
// descentOK on an ascent direction. Does nothing while the watchdog's
// make-up step is pending (watchdogState 2).
void compute_nu_pred(ZQ_context* zq);
// Objective part of the prediction alone (pRedObj), with `divisor` in place
// of the constant 1.5 of the safeguard; nu is nu_acc.
void compute_objred(ZQ_context* zq, double divisor);
// Actual reduction aRed of the merit from the reference point (the
// watchdog's stored point while it runs) to the evaluated trial point; may
// raise the penalty parameters so that a step that clearly reduces the
// infeasibility passes, or one that leaves a nearly feasible point fails.
void meritComputeAred(ZQ_context* zq);
// ratio = aRed / pRed (and the flexible ratios).
void meritComputeRatio(ZQ_context* zq);
// Flexible rule after an accepted step: the trust-region update sees the
// upper parameter's ratio, and the lower parameter moves up.
void meritFlexUpdate(ZQ_context* zq);
// tau = max(0.995, min(1 - muNew, 1 - kktErr)).
double barrierUpdateRho(ZQ_context* zq, double muNew);

// The objective measures: a direct step under the quality rule (effective
// bar_murule 6 with a merit mode other than 1 and 2, or the internal value
// 7) is judged by the objective and the 1-norm feasibility error, unless
// the temporary monotone mode has run for more than one iteration.
bool meritObjectiveMeasures(const ZQ_context* zq);
