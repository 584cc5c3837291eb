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
  // Feasibility phase. The saved vectors and the proximal weights are
  // owned here and live across the passes of a solve (the block is kept by
  // restarts); they grow at each entry and go with barrierCgFree.
  double* proximalCenter;     // [savedLen] primal vector at the entry; first n entries: the centre
  double* feasPhaseEndPoint;  // [savedLen] primal vector at the end of the phase
  int64_t savedLen;
  double* proximalDiffStore;  // [n] x - centre of the evaluations
  double* proximalDiagStore;  // [n] diagonal weights (diagprox)
  int64_t proximalLen;
  int cgReady2;               // the phase's vectors are set up for this pass
  int savedBarFeasible, savedPenaltyCons, savedMuRule, savedRelaxCons;
  double savedPenaltyNu, savedNuLow;
  double feaserrAtSwitch;
  int numRelaxEqFeas;
  int numPenVarsFeas;         // penalty variables of the phase, for the layout of the end point
  double cBarOrigNorm, cBarOrigNormPrev, linCbarOrigNorm;
  double mpecComplOrig, mpecLinComplOrig;
};
