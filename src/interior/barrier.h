// The interior-point (barrier) method as the solve driver calls it, and the
// barrier block: the iteration's state inside the solver context (zq->bar),
// from its dimensions and index maps to the iterate, the work vectors, the
// main-loop scalars and the linear systems. Plain data; every array goes
// through the typed allocators and is released by the barrier clean-up. The
// routines that fill it belong to the interior-point method; the linear
// systems read and write the fields named here.
#pragma once

#include <cstdint>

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
  double* lambdaWork;

  // ---- main-loop scalars read by the linear systems -------------------------
  int phase;
  int iter;              // iteration count of the pass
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
};
