// State of the barrier pass kept by the barrier-form evaluations, beyond the
// shared fields of the barrier block. A member of ZqBarrier.
#pragma once

#include <cstdint>

struct ZqBarEvalFields {
  double mpecDot;         // sum of x_i x_j over the complementarity pairs at the point formed last
  double mpecTerm;        // the complementarity term added to the objective
  double mpecCompl;       // complementarity value of xB at the last barrierUpdateFG
  double gradMax;         // largest |presolved objective gradient| at the last formation
  // Column structure of the equality part for the preconditioner.
  int* precEqColCount;    // [numBarVars]
  int* precEqColStart;    // [numBarVars + 1]
  // Per-pass scratch of the evaluations: one entry per cone, one per cone
  // variable, and two of the presolved dimension for the quasi-Newton update.
  double* coneDetWork;    // [numCones]
  double* coneInvWork;    // [coneDim]
  double* qnWork1;        // [pre_n]
  double* qnWork2;        // [pre_n]
  double* rowWork;        // [numCons] multiplier map of the Hessian requests
  int lmUpdates;          // limited-memory pairs taken (kept across passes)
  // Proximal term of the feasibility phase: its centre and x minus the centre
  // over the presolved variables (NULL while the phase has not set them up).
  double* proximalCenter; // [pre_n]
  double* proximalDiff;   // [pre_n]
};
