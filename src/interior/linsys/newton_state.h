// State of the barrier's Newton systems beyond their structure: what the
// KKT assembly keeps for the solve, the outcome of the last factorisation
// and solve, the AUG system with its own storage, the projected-CG
// preconditioner and the limited-memory arrays the KKT system corrects
// with. Plain data inside the barrier block; every array goes through the
// typed allocators and is released with the systems.
#pragma once

#include <cstdint>

#include "interior/linsys/ata_values.h"

// KKT system: values kept between assembly, factorisation and solve, and the
// counters the benchmark and the direct step read.
struct ZqKktNewton {
  // Form 3: merged Hessian values and where each Hessian / A_E^T D A_E entry
  // lands in the merged pattern (built with the structure, on first use).
  double* mergedVals;     // [kkt.hessMergedNnz]
  int64_t* hessToMerged;  // [hessNnzB]
  int64_t* ataToMerged;   // [ataNnz]
  double* elimD;          // [numCons] D of each eliminated row (form 3)
  double* bndInv;         // [numBndRows] 1/t of each bound row (form 2)
  int64_t* bndJacPos;     // [numBndRows] Jacobian entry of each bound row
  double* elimRhs;        // [numCons] eliminated rows' right-hand side
  int mapsReady;
  // Reused by every assembly and solve of a pass: the unknown of each row
  // in the form it was made for (-1 when the row is eliminated), and work
  // vectors of the right-hand side's rows, cones and code 6's assembled
  // values. Grown when needed, released with the rest of this record.
  int* rowUnknown;        // [rowUnknownLen]
  int rowUnknownForm;
  int rowUnknownLen;      // numCons it was made for; -1 after a new structure
  double* rowWork;        // [rowWorkLen]
  int64_t rowWorkLen;
  double* coneWork;       // [coneWorkLen]
  int64_t coneWorkLen;
  double* gatherWork;     // [gatherWorkLen]
  int64_t gatherWorkLen;
  // Form 3: the Jacobian entry of each entry of the eliminated rows, in the
  // order of the set-up's coordinate list (made once per structure).
  int64_t* elimJacPos;    // [elimJacLen]
  int64_t elimJacLen;     // -1 after a new structure
  ZqAtaPlan agPlan;       // form 3: A_E by columns for A_E^T D A_E (made with elimJacPos)
  // Work of the solve (right-hand side copy, residual, compact solution),
  // of the evaluation layer's solve and of the dense path.
  double* solveWork;      // [solveWorkLen]
  int64_t solveWorkLen;
  double* evalWork;       // [evalWorkLen]
  int64_t evalWorkLen;
  double* denseWork;      // [denseWorkLen]
  int64_t denseWorkLen;
  // Outcome of the last factorisation.
  int factorsUnusable;    // failed analysis or uncured failure: a solve gives 0
  int earlyStopped;       // MA57 stopped at the negative-pivot limit
  int status;             // solver status of the last factorisation
  int fallbackDone;       // the host routine declined in this pass
  int64_t factorStorage;  // largest MA27 INFO(9) + 2 INFO(10)
  // Outcome of the last solve.
  int64_t replaced;       // solution entries that were not finite (set to 0)
  double bestRatio;       // best relative residual of the refinement (1e20 none)
  int passes;             // solver calls of the last solve
  // Running counters (never reset by the systems).
  int64_t analyses;
  int64_t factorisations;
  int64_t solverCalls;
};

// AUG system with its own storage (upper triangle by rows, each row headed
// by its diagonal, 1-based).
struct ZqAugSystem {
  int form;
  int n;
  int64_t ne;
  int* colIdx;            // [ne] codes other than 6
  int* rowIdx;            // [ne] codes 4 and 5
  int64_t* colIdx64;      // [ne] code 6
  int64_t* perm;          // [ne] code 6: sorted position of each assembled entry
  int64_t* rowStart;      // [n + 1]
  int* fill;              // [n]
  double* values;         // [ne]
  double* assembled;      // [ne] code 6: values in assembled order
  double* elimW;          // weights of the eliminated rows (form 2: nb, form 3: m - mq)
  double* elimRhs;
  int elimLen;
  int* unknown;           // [numCons] AUG row of each row's multiplier, -1 eliminated
  double* diag;           // [numBarVars] assembled variable diagonals
  double* rowWork;        // [numCons] form 3: products with the eliminated rows
  int analysisNeeded;
  int leaveBoundsSolve;   // raised by the solve: rebuild form 2 as form 1
  int leaveBoundsCG;      // raised by the projected CG
  double delta, deltaE;   // regularisation of the last assembly
  int status;             // solver status of the last factorisation
  int failed;             // an uncured failure
  int fallbackDone;
  int64_t replaced;       // non-finite entries of the last solve
  double bestRatio;
  int passes;
};

// Projected-CG preconditioner: incomplete Cholesky factor of
// H + A_I^T Lambda S^-1 A_I with a dense correction for the equality rows.
struct ZqPrecond {
  int ready;              // set up for this pass
  int formed;             // factor current
  int64_t nnzI;           // inequality and bound-row entries
  int rowsI;
  int* rowI;              // [nnzI] row (0-based, after the equality rows)
  int* colI;              // [nnzI]
  int64_t* jacPos;        // [nnzI] barrier Jacobian position of each entry
  int64_t* csrStart;      // [rowsI + 1]
  int* csrCol;            // [nnzI]
  int64_t* csrCol64;      // [nnzI] the same, 64-bit (the product kernels)
  int64_t* csrPos;        // [nnzI] compressed -> coordinate entry
  double* scaled;         // [nnzI] value / s (coordinate order)
  double* csrVal;         // [nnzI] sqrt(lambda / s) value (compressed order)
  int64_t ataNnz;
  int* ataRow;
  int* ataCol;
  double* ataVal;
  ZqAtaPlan ataPlan;      // A_I by columns for the values of A_I' D A_I
  int64_t unionNnz;
  int* uRow;
  int* uCol;
  double* uVal;
  int64_t offNnz;         // off-diagonal entries of B
  int64_t* bColStart;     // [nx + 1] 1-based
  int* bRow;              // [offNnz] 1-based
  double* bVal;
  double* bDiag;          // [nx]
  int64_t* offPos;        // [offNnz] union entry of each off-diagonal
  int64_t* diagPos;       // [nx] union entry of each diagonal (-1 none)
  int64_t lCap;
  int64_t* lColStart;     // [nx + 1]
  int* lRow;
  double* lVal;
  double* lDiag;          // [nx]
  int* iwa;               // [3 nx]
  double* wa1;
  double* wa2;
  double alpha;
  // Equality part.
  int hasEq;
  int mq;
  int64_t nnzE;
  int* rowE;
  int* colE;
  double* valE;           // values copied at each formation
  int64_t* jacPosE;
  int nW;                 // rows of W (the barrier variables)
  double* W;              // [nW * mq] column by column
  double* G;              // [mq * mq]
  double* Q;              // [mq * mq]
  int* jpvt;
  int* invperm;
  double* tau;
  double* qrWork;
  int qrLwork;
  double* awSol;          // [mq] solution of the projection's QR solve
  int rank;
  double rankTol;
};

// The limited-memory pairs the KKT system corrects with (hessopt lbfgs),
// owned by the barrier; the Newton systems only pass them on.
struct ZqLmKkt {
  int n, lmsize, a, ld, N;
  double *S, *Y, *M, *A, *KiU, *V, *work;
};
