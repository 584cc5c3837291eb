// Hooks of mixed-integer SQP inside the active-set loop: the integer step
// norm, the incumbent, the MISQP log line, the rescaling of a dense
// quasi-Newton Hessian, the radius reset of a restart, the restarts,
// rescalings and relaxations that the termination test turns a stop into,
// and the end of a pass with its restored incumbent and mapped codes.
#pragma once

struct ZQ_context;

// Limits of one pass.
inline constexpr int kMisqpMaxRestarts = 5;
inline constexpr int kMisqpMaxRescales = 1;
inline constexpr int kMisqpMaxRelaxations = 5;

// Start of a MISQP pass: no best point yet, counters cleared, room for the
// best point and its constraint values.
void misqpInit(ZQ_context* zq);
// max |d_i| over the integer and binary variables of the presolved problem;
// 0 without them.
double misqpGetNormdI(const ZQ_context* zq, const double* d);
// Keeps a feasible host-form point that beats the best one and publishes
// the best point as the context's incumbent.
void misqpCheckIncumbent(ZQ_context* zq, const double* xHost, const double* cHost, double fHost);
// One MISQP log line, when mip_outlevel and mip_outinterval ask for it.
void misqpPrintIter(ZQ_context* zq);

struct ZqRescale {
  int rescaled;   // 1 when B was scaled
  double factor;  // t/b when scaled, else t = gNorm/n
};
// Scales the dense quasi-Newton matrix B (packed triangle, n(n+1)/2 entries)
// by t/b when its largest entry b exceeds t = gNorm/n > 1e-8; only under
// hessopt bfgs or sr1.
ZqRescale misqpRescaleB(const ZQ_context* zq, int n, double* B, double gNorm);
// Radii of a restart: Delta = sqrt(n) delta, Delta_I = floor(Delta),
// Delta_LP = 0.8 Delta / sqrt(n).
void misqpRestart(ZQ_context* zq);
// New integer radius after an iteration: halved (and floored) on a
// rejection, grown with the ratio on an acceptance, at least 1.
double misqpUpdateDeltaI(int accepted, double ratio, double normdI, double deltaI);

// The termination test's look at the incumbent: after a restart the
// current point is stored as best solution; with mip_relaxable 0 and a best
// point, the better-incumbent flag tells whether the best point beats the
// current one (worse by more than 1e-4(|fApp| + 1), or infeasible).
void misqpMarkBetterIncumbent(ZQ_context* zq, double fApp);
// The termination test's MISQP step for the return code and converged flag
// it has set: a restart from a better incumbent, one rescaling of B (NULL
// when the Hessian is not a dense quasi-Newton matrix), a relaxation, or for
// other stops with an incumbent its restoration and the feasible limit code.
void misqpStopHooks(ZQ_context* zq, double fApp, double* B, double gNorm);
// The return code a MISQP pass ends with, once the incumbent is restored.
int misqpFinishedCode(int rc);
// End of a MISQP pass with an incumbent: restores it and maps the code.
void misqpFinish(ZQ_context* zq);
