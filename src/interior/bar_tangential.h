// Tangential step of the barrier's conjugate-gradient step: projected CG on
// the null space of the Jacobian inside what the normal step leaves of the
// trust region (ordinary mode), or the KKT system's tangential Newton step
// combined with the projected CG's first iterate (KKT mode, after a direct
// step handed over), with the slack safeguard; and the trust-radius updates.
#pragma once

struct ZQ_context;

// u (uTangential) and in KKT mode dLambda. 0 when ready, 1 when the pass
// must end (time limit or a failed evaluation; the return code is set).
// wC3 receives the projected CG's multiplier estimate.
int tangentialStep(ZQ_context* zq, double* hDx, double* wP1, double* wP2, double* wP4, double* wP5, double* wP6,
                   double* wP7, double* wC1, double* wC2, double* wC3, double* wC4, double* wPC1, double* wPC2,
                   double* wPC3, double* wPC4);

// Radius after an accepted step of norm s; ratio is the merit ratio of a CG
// step.
void barrierUpdateTRaccept(ZQ_context* zq, double s, const double* ratio, double* trRadius, int directStep);
// Radius after a rejected CG step (stepKind 1 or 3); rejectCount counts
// this rejection.
void barrierUpdateTRreject(ZQ_context* zq, double trRadiusPrev, double s, double* trRadius, int stepKind,
                           int rejectCount);
