// State of the barrier pass kept by the main loop, its termination tests and the restart check, beyond the
// shared fields of the barrier block. A member of ZqBarrier.
//
// The termination tests also keep the block's feasErr and optErr equal to
// feaserr and opterr, and the driver's feas_divisor, opt_divisor and
// feas_tol equal to feasScale, optScale and feastolEff, for the readers of
// the linear systems and the merit function.
#pragma once

#include <cstdint>

struct ZqBarLoopFields {
  // ---- per solve (zeroed at the first pass of a solve, kept by restarts) ----
  int terminate;           // the pass ends after this test
  int feasibleFound;       // a feasible point was met
  int feasibleIters;       // consecutive tests at a feasible point
  int xtolCount, ftolCount, objStallCount, infeasStallCount, infeasStatCount;
  int xtolCountFD, ftolCountFD;
  int minorIterations;     // all steps of the pass (accepted or not); zeroed at every pass
  int iterCgCount;         // conjugate-gradient iterations of the current iteration
  int feasPhaseEntries;    // entries into the feasibility phase
  int switchCount;         // switches counted by the switching rule
  int mode2Iters, mode3Iters;  // iterations in barrier modes 2 and 3 of this pass
  int feasPhaseChecks;     // return checks of the feasibility phase

  // ---- measures of the termination tests ---------------------------------------
  int feasiblePoint, feasiblePrev;
  double feaserr;          // host problem, with the complementarity term
  double feaserrPre;       // presolved problem at the barrier iterate
  double feaserrMin;       // smallest feaserr outside the feasibility phase
  double feaserrPrev, opterrPrev;
  double opterr, optCompErr;
  double optDualErrInit;
  double feasScale, optScale;
  double gradMaxInit;      // largest presolved objective gradient entry at the start point
  double feastolEff, opttolEff;
  double barOptErr, barKktErr, kktErrPrev;
  double lambdaMax;
  int lambdaSource;        // 0 least squares, 1 kept estimate, 2 current, 5 none
  double objHist[100];     // presolved objectives of the last tests, newest first
  double objHistMax;
  double muTolScale;
  int nearOptimal;
  double infeasGradNorm, infeasScale;
  double phaseDualErrX, phaseDualErrS, phaseDualErr, phaseFeasErr;
  int muResets;
  double mpecFeasErr, feaserrNoMpec;  // complementarity term of feaserr and the value before it
  // ---- globalisation tests -----------------------------------------------------
  double kktMeritHist[10];
  int filterCount, filterRejects;
  int tempMonotone, tempMonotoneIters;
  int tempMonotoneSteps;   // all steps taken in the temporary monotone mode
  // ---- main loop ---------------------------------------------------------------
  int evalErrCount;        // evaluation errors of the current step
  int firstStopTest;       // the first test of this pass is still to come
  int bestStored;          // a best point of this solve is stored
};
