// The LP phase of an active-set iteration: penalty steering, the LP radius
// search and the skip rule of a crossover.
#pragma once

struct ZQ_context;

// v(d) of the LP step d (first n LP columns) and the linear-feasible flag.
double lpLinearInfeasibility(ZQ_context* zq, const double* d, int* linFeasible);
// Penalty steering after an LP solve of penalty mode 1 or 2 (v(d) and the
// linear-feasible flag already computed): the steering outcome and state,
// the tenfold penalty increases, the saved and restored steps, and whether
// the LP is solved again (resolve flag).
void lpSteer(ZQ_context* zq);
// 0 normally; 1 at the time limit, when the l1 model cannot be evaluated or
// the LP solve ended the pass.
int LPstepModule(ZQ_context* zq);
// Starts or stops the radius search after the first LP and Cauchy step.
void LPparametricInit(ZQ_context* zq);
// One bisection step of the LP radius inside the bracket.
void stencilSearch(ZQ_context* zq);
// Fixed working set for the next iteration of a crossover with
// bar_maxcrossit at most 1.
void LPskipCheck(ZQ_context* zq);
