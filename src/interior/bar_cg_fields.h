// State of the barrier pass kept by the conjugate-gradient steps (projected
// CG, normal and tangential steps, trust region) and the feasibility phase,
// beyond the shared fields of the barrier block. A member of ZqBarrier.
#pragma once

#include <cstdint>

#include "interior/projected_cg.h"

struct ZqBarCgFields {
  // Projected CG.
  ZqPcgState pcg;          // step-length products and the J' lambda flag
  int oneIteration;        // direct algorithm: stop the projected CG after one iteration
  int pivotRequest;        // the projected CG asks for a larger AUG pivot tolerance
  double cgTolerance;      // stopping tolerance of the last projected CG
  int cgStatus;            // how the last projected CG ended
  // Normal step.
  double vNormalSq;
  double pRedC;
  double linResNorm;
  int normalStepCode;
  double mpecResNorm, mpecLinResNorm;
  // Complementarity normal step: its Newton step kept between the tries of
  // one iterate (the tangential step overwrites the shared work vectors).
  double* mpecNewton;      // [numPrimal], owned
  int64_t mpecNewtonLen;
  // Tangential step.
  double tangRadius2;
  int illCondFlag;         // the projected CG found its projections inaccurate
  int kktUsedForAUG;       // the KKT system was formed for the projections
  double* rowNorm;         // [numCons] Euclidean norms of the Jacobian rows, owned
  int64_t rowNormLen;
};
