// The interior-point (barrier) method as the solve driver calls it, and the
// barrier block: the iteration's state inside the solver context (zq->bar),
// from its dimensions and index maps to the iterate, the work vectors, the
// main-loop scalars and the linear systems. Plain data; every array goes
// through the typed allocators and is released by the barrier clean-up. The
// routines that fill it belong to the interior-point method; the linear
// systems read and write the fields named here.
#pragma once

#include <cstdint>

#include "interior/bar_cg_fields.h"
#include "interior/bar_direct_fields.h"
#include "interior/bar_eval_fields.h"
#include "interior/bar_init_fields.h"
#include "interior/bar_loop_fields.h"
#include "interior/bar_ls_fields.h"
#include "interior/bar_mu_fields.h"
#include "interior/cones.h"
#include "interior/linsys/kkt_system.h"
#include "interior/linsys/newton_state.h"

struct ZQ_context;

// Runs the barrier algorithm (effective algorithm 1 or 2) on the presolved
// problem until it ends: leaves request code 5 and the return code, or sets
// the restart flag to ask for a new pass.
void barrierMain(ZQ_context* zq);
// Release of the barrier's AUG and KKT systems, its cone block data and the
// quadratic form of its L2-norm constraints.
void barrierAUGfree(ZQ_context* zq);
void barrierKKTfree(ZQ_context* zq);
void freeSOConeConsStuff(ZQ_context* zq);
void freeConicAsQuadratic(ZQ_context* zq);

struct ZqBarrier {
  // ---- dimensions (in this order) ------------------------------------------
  int numBarVars;        // n + numPenVars + numRelaxEq + numConicQuadVars
  int numRows;           // numEqRows + numIneqRows + coneDim + numConicQuadVars
  int numEqRows;
  int numIneqRows;       // non-equality constraints - numCones
  int numFixRows;
  int numBndRows;        // finite bounds + numPenVars + numConicQuadCons + 2 numRelaxEq
  int numSlacks;         // numIneqRows + numBndRows
  int numPrimal;         // numBarVars + numSlacks + coneDim
  int numCons;           // numRows + numFixRows + numBndRows
  int numOrigRows;
  int64_t jacNnz;
  int64_t eqJacNnz;
  int64_t ineqJacNnz;
  int numVarsWithPen;
  int numSlacksNoPen;
  // Counts of the set-up routines.
  int numPenVars, numPenEq, numPenIneq, penaltyOn;
  int numRelaxEq, relaxEqOn;
  int numCones, numConesFound, coneDim;
  int64_t coneJacNnz;
  int numConicQuadCons, numConicQuadVars;
  int64_t conicQuadNnz;
  int64_t workEstimate;

  // ---- index and bound arrays -----------------------------------------------
  int* rowUpperSense;    // [numCons]
  int* conRow;           // [m]
  int* rowCon;           // [numCons]
  int* penCon;           // [m]
  int* fixVar;           // [numFixRows]
  int* bndVar;           // [numBndRows]
  int* bndIsLower;       // [numBndRows]
  int* jacRowB;          // [jacNnz] barrier Jacobian rows (0-based)
  int* jacColB;          // [jacNnz] and columns; slack and cone columns last
  int* jacColList;       // [numPrimal]
  int64_t* jacColStart;  // [numPrimal + 1]
  int* hessColList;      // [numPrimal]
  int64_t* hessColStart; // [numPrimal + 1]
  int* hessDiagMask;     // [numBarVars] 1 where the Hessian has no diagonal entry
  int hessDiagCount;
  int* mpecHessIdx;
  int64_t* mpecHessCol;
  double* varLo;         // [numBarVars]
  double* varUp;
  double* rowLo;         // [numRows]
  double* rowUp;
  double* fixVal;        // [numFixRows]
  double* bndVal;        // [numBndRows]
  // Barrier Hessian, lower triangle in coordinates over the barrier
  // variables (0-based, row >= column).
  int64_t hessNnzB;
  int* hessRowB;
  int* hessColB;
  double* hessValB;
  double* varHonour;     // [numBarVars] honour-bounds value of each variable

  // ---- iterate, steps and multipliers ----------------------------------------
  double* xB;            // [numPrimal]: barrier variables, slacks, cones, bound slacks
  double* xTrial;
  double* gradB;
  double* gradModel;
  double* hDx;
  double* vNormal;
  double* vNormalAux;
  double* uTangential;
  double* dx;
  double* dxSOC;
  double* cViolB;        // [numCons]
  double* cSq;
  double cSqSum;
  double* cB;
  double* cTrial;
  double* lambdaB;       // [numCons]
  double* lambdaLS;
  double* dLambda;
  double* jacRowNorm2;
  double* slackSigma;    // [numSlacks] the slack diagonal Sigma
  double* slackSigmaInv; // [numSlacks] its inverse
  double* jacValB;       // [jacNnz]
  double* slackMultRatio;
  double* slackScratch;

  // ---- work vectors ---------------------------------------------------------
  double* wP[7];         // numPrimal
  double* wC[5];         // numCons
  double* wPC[4];        // numPrimal + numCons
  double* stopWork;
  double* stopGrad;      // pre_n: objective gradient of the stop test
  double* stopPreLam;    // pre_m + pre_n: multiplier candidate in presolved terms
  double* stopLagGrad;   // pre_n: Lagrangian gradient of a candidate
  double* lambdaWork;

  // ---- main-loop scalars read by the linear systems -------------------------
  int phase;
  int iter;              // iterations of the solve, as the step decision counts them
  int barrierMode;       // 4 entering the feasibility phase, 5 back to the main phase
  int stayFeasible, inFeasibleMode, feasibleNow, varsFeasibleNow;
  int inFeasPhase;
  int proximalOn;
  double proximalWeight;
  double mu;
  double feasErr;        // current feasibility and optimality errors
  double optErr;
  double lbfgsSigma;     // L-BFGS scaling
  int meritMode;
  int penaltyMarks;      // the penalty formulation is in force
  int linsysFormAUG;
  int linsysFormKKT;
  int savedFormAUG;      // forms kept when the feasibility phase was entered
  int savedFormKKT;
  int useKKTforAUG;
  int factored;

  // Step and loop state.
  int stepOutcome;       // 1 accepted, 2 rejected, 3 stop, 4 mu lowered, 5 best point restored
  int lastOutcome;       // stepOutcome as fixed at the step decision
  int stepKind;          // 1 CG with trust-region normal step, 2 direct, 3 CG with free normal step
  int directStep;        // 1 while the current step is a direct step
  int useDLambda, useDLambda2;
  int cgReady;           // conjugate-gradient work space allocated
  int freeNormalStep;
  int reuseNormal;
  int rejectedThisIter, rejectCount;
  int watchdogState, watchdogRestored;
  int directRetry, correctorCount, correctorCountPrev, mpcActive;
  int backtracks, descentOK, socTried, socTaken;
  int cgIters;
  int iterPending;
  int newpointDone;
  int feasModeAnnounced;
  int refinements;
  int muUpdateDue;
  int restartValue;
  int backToMain;
  int stopAfterFactor;
  int lastAccepted;      // 1 CG step, 2 direct step, 5 best point restored
  int cgStepsInRow, stepsSinceFullStep, smallStepCount;
  int muIters, muAccepted;
  double muPrev;
  double trRadius, trRadiusPrev;
  double phiB, phiTrial;
  double objPenB, objPenTrial;
  double penaltyPiRatio;
  double penaltyNuTrial;
  double alpha;
  double stepLength;
  double stepLengthHist[10];  // newest first
  double dxNorm, stepNorm, xStepNorm;
  double xNorm, cNorm, cNormPrev;
  double barPrimFeas, barDualFeas, barComp;
  double penaltyFlexBound;
  double penaltyPi;
  int switchingOn, switchLevel;
  double switchPenalty1, switchPenalty2;
  double mpecPiInit;
  int filterSize;
  int lbfgsDim, lbfgsLen;
  int shiftInitPoint;
  double relaxEqBound, relaxIneqShift;
  double slackFloor;
  int forceUpdate;
  int getFeasible;
  double nuLow, nuFlex1, nuFlex2, nuStart;
  double aRed, pRed;
  double kktErr;
  double optDualErr;
  int subproblemSolved;
  double muMin;
  double muAux;
  int restartCount, restartStallCount;
  // The host's strat_warm_start, kept while the complementarity restart
  // holds the option at 1 (warmStartHeld set).
  int warmStartHeld, savedWarmStart;
  // linsolver 6 in its iterative mode (linsolver_inexact 1): the solves of
  // both systems skip iterative refinement.
  int pardisoIterative;
  int numRelaxEqAtStart;
  double qrTol;
  int varHonourOK, conHonourOK;

  double objAtIterate;   // objective (presolved form) at the current iterate
  // Host-form values kept beside the iterate: the multipliers (pre_n + pre_m)
  // and the constraint values (pre_m) of the current iterate, handed back to
  // the context when a pass ends.
  double* savedLambda;
  double* savedC;

  // ---- optional work space (present only under its condition) ---------------
  double* hvFdWork1;     // [n] hessopt 4: gradient at the perturbed point
  double* hvFdWork2;     // [n] and the saved gradient at x
  double* cTrialSaved;   // [numCons] with slacks or cones: the line search's copy of cTrial
  double* prevStepX;     // [numBarVars] quasi-Newton: alpha dx of the latest accepted step
  double* dirWork0;      // [numPrimal] direct algorithm
  double* dirWork1;
  double* dirWork2;
  double* dirWork3;
  double* dirWorkC;      // [numCons]
  double* dLambdaSOC;
  double* dirWorkC2;
  double* dirWorkC3;
  double* dirWorkC4;
  double* dirWorkC5;
  double* lbfgsSq;       // [lbfgsDim^2] limited-memory compact form (direct, hessopt 6)
  double* lbfgsBlk1;     // [lbfgsDim * lbfgsLen]
  double* lbfgsBlk2;
  double* filterTheta;   // [filterSize] filter entries (bar_globalize 2)
  double* filterPhi;
  double* cBarOrig;      // [numOrigRows] switching on
  double* mpecPi;        // [n] complementarity pairs
  double* mpecSwitchWork;  // [numPrimal] complementarity pairs and switching on
  double* mpecPiPrev;    // [n] complementarity pairs and quasi-Newton update
  double* wdX;           // watchdog copies: [numPrimal] x3, [numCons] x2
  double* wdDx;
  double* wdGrad;
  double* wdC;
  double* wdLambda;
  double* refineWork;    // [refineLen] iterative refinement (linsolver 1, 2, 4, 5)
  int64_t refineLen;     // 4 (numPrimal + numCons)
  double* pardisoWork;   // [numPrimal + numCons] linsolver 6
  // Dense QR path (linsolver 3), k = max(numPrimal, numCons).
  int64_t denseLwork;    // 66 k + 64
  int* densePiv1;        // [k]
  int* densePiv2;
  double* denseWork;     // [denseLwork]
  double* denseVec1;     // [k]
  double* denseVec2;
  double* denseJac;      // [numCons * numPrimal]
  double* denseMat;      // [numPrimal * numPrimal]
  int denseRedDim;       // r of the two reduced-Hessian arrays (direct variant)
  double* denseRed1;     // [r * r]
  double* denseRed2;
  // Conjugate-gradient work space (barrierInitializeCG), [numPrimal] each.
  double* tangWork;
  double* cgWork1;
  double* cgWork2;
  double* cgWork3;
  double* cgWork4;

  // ---- written back by the linear systems -----------------------------------
  int formSwitchRequest;
  int augFactorsCurrent;
  int regularizeNowKKT;
  int regularizeNowAUG;
  int64_t negPivots;

  // ---- dense path (QR factors) and reduced Hessian ---------------------------
  double* qrRange;       // range basis
  double* qrNull;        // null-space basis
  double* qrR;
  int* qrPerm;
  int qrRank;
  double* redHess;
  double* redHessWork;
  int64_t redHessCap;

  // ---- rows eliminated by form 3 ---------------------------------------------
  int* agElimRow;        // [numCons] 1 for an eliminated row
  int* agElimPos;        // [numCons] eliminated rows up to and including this one
  int agNumRows;
  int64_t agNnz;
  int64_t* agRowStart;   // [agNumRows + 1] compressed rows of A_E over numBarVars
  int64_t* agColIdx;     // [agNnz]
  int64_t* agPos;        // [agNnz] compressed position -> coordinate entry
  double* agVal;         // [agNnz]
  int64_t ataNnz;        // pattern of A_E^T A_E (upper triangle, 0-based)
  int* ataRow;
  int* ataCol;
  double* ataVal;

  // ---- linear systems and cones --------------------------------------------------
  ZqKktSystem kkt;
  ZqConeData cone;
  ZqConicQuad coneQuad;

  // ---- Newton systems: assembly, factorisation and solve state ----------------
  double fracToBoundary;      // fraction to the boundary tau of the cone steps
  double proximalScale;       // w of the scalar proximal term
  double* proximalDiag;       // [n] D of the diagonal proximal term (not owned)
  int convexInertiaFailed;    // a model marked convex showed wrong inertia
  int cgProjInaccurate;       // the projected CG found a projection inaccurate
  double qrRankTol;           // rank tolerance of the dense QR path
  ZqKktNewton kktx;
  ZqAugSystem aug;
  ZqPrecond precond;
  ZqLmKkt lm;

  // ---- state of the pass's units beyond the shared fields above --------------
  ZqBarInitFields initx;    // initialisation and slacks
  ZqBarLoopFields loopx;    // main loop, termination tests, restarts
  ZqBarMuFields mux;        // multipliers, barrier parameter, penalty formulation
  ZqBarEvalFields evalx;    // barrier-form evaluations
  ZqBarDirectFields dirx;   // direct step and step lengths
  ZqBarLsFields lsx;        // line searches, watchdog, merit function
  ZqBarCgFields cgx;        // conjugate-gradient steps, trust region, feasibility phase
};
