// State of the barrier pass kept by the multiplier estimates, the barrier-parameter rules and the penalty formulation, beyond the
// shared fields of the barrier block. A member of ZqBarrier.
#pragma once

#include <cstdint>

struct ZqBarMuFields {
  // ---- barrier parameter ------------------------------------------------------
  double muPow;            // mu^0.4, renewed with every new mu
  double muAtPhaseEntry;   // mu of the main phase when the feasibility phase was entered
  double muAtPhaseExit;    // mu of the feasibility phase when it was left
  double muDyn;            // mu proposed by the predictor step

  // ---- penalty formulation ------------------------------------------------------
  int numPenCons;          // entries of penCon
  double penHist[100];     // sums of the positive penalty parts at the last updates, newest first
  int penFeasCount;        // consecutive updates in penalty feasibility mode
  double savedPenaltyNu;   // merit penalty parameter and mu on entering the feasibility mode
  double savedMu;
};
