// Projected conjugate gradients: approximate solution of
//   min g'x + 1/2 x'Hx  subject to  J x = 0, ||x|| <= Delta
// by conjugate gradients in the null space of J. Residuals are projected by
// an augmented solve [I J'; J 0] (z, y) = (r, 0) with iterative refinement,
// or, with cg_precond 1 under the barrier, by the incomplete-Cholesky
// preconditioner. Serves the barrier algorithms (algorithm 1, 2) and the
// active-set ones (3, 4); it calls back into the running algorithm for
// Hessian-vector products and augmented solves.
#pragma once

#include <cstdint>

struct ZQ_context;

// End states written into the status argument.
inline constexpr int kPcgRunning = 0;       // one-iteration step of the direct algorithm
inline constexpr int kPcgNothing = 1;       // projected initial residual zero, negative or huge
inline constexpr int kPcgConverged = 2;
inline constexpr int kPcgNegCurvature = 3;  // x on the boundary along p
inline constexpr int kPcgBoundary = 4;      // full step would leave the region
inline constexpr int kPcgIterLimit = 5;
inline constexpr int kPcgResidualGrew = 6;  // x back to the first iterate
inline constexpr int kPcgContinue = 7;      // on entry: resume the previous solve
inline constexpr int kPcgTimeLimit = 8;

// State kept between the iterations and between a solve and its
// continuation.
struct ZqPcgState {
  double rho;        // product that gives the next step length
  double rhoPrev;    // r.z of the previous iteration
  int addJtLambda;   // the first residual gets J' lambda
};

// Services of the active-set algorithms, filled by that room when it
// starts (indices one-based there). Every slot must be set before an
// active-set algorithm calls projectedCG.
struct ZqPcgActiveSetCalls {
  // h := H p; non-zero on failure.
  int (*computeHv)(ZQ_context* zq, int evalType, int N, int64_t* nnzH, void* h1, void* h2, void* h3,
                   void* h4, const double* p, double* h);
  // stacked (N + m) := solution of the augmented system for the right-hand
  // side held in stacked.
  void (*augSolve)(ZQ_context* zq, double* stacked, int a, int b);
  // Dense QR path: z := projection of rhs onto the null space, y := the
  // least-squares multipliers.
  void (*qrProject)(ZQ_context* zq, const double* rhs, double* z, double* y);
  // Pivot tolerance of the active set's augmented system.
  double (*augPivotTol)(ZQ_context* zq);
  // Storage of the iteration state in the active-set block.
  ZqPcgState* (*state)(ZQ_context* zq);
};
extern ZqPcgActiveSetCalls zqPcgActiveSetCalls;

// Arguments after the context, in order: n (ignored), N, m, nnzJ, J values,
// Delta^2, J rows, J columns, row norms, h, (ignored), x, g, status, lambda,
// nnzH, four Hessian arrays, tolerance (out), first iterate (out), and the
// work vectors xHat, f, rhs (N each), r, z, p, dy, e, y, zeroBlock (m each
// from dy on), stacked (N + m), aw1..aw3 (the barrier augmented solve's
// work), the pivot request (out) and the iteration count (in and out).
// Returns 0, 1 after a failed Hessian-vector product, -1 at the time limit.
int projectedCG(ZQ_context* zq, int n, int N, int m, int64_t nnzJ, const double* jVal, double delta2,
                const int* jRow, const int* jCol, const double* rowNorm, double* h, void* ignored,
                double* x, const double* g, int* status, const double* lambda, int64_t* nnzH, void* h1,
                void* h2, void* h3, void* h4, double* tolerance, double* firstIter, double* xHat,
                double* f, double* rhs, double* r, double* z, double* p, double* dy, double* e,
                double* y, double* zeroBlock, double* stacked, double* aw1, double* aw2, double* aw3,
                int* pivotRequest, int* iterCount);

// k_max of a solve with N unknowns and m rows: the loop ends with status 5
// once the iteration count exceeds it.
int pcgIterationLimit(const ZQ_context* zq, int N, int m);

// z := P r (projection with refinement, or the preconditioner), multipliers
// in y. The work arrays are those of projectedCG.
void project_r(ZQ_context* zq, int N, int m, int64_t nnzJ, const double* jVal, const int* jRow,
               const int* jCol, const double* rowNorm, void* ignored, const double* r, double* z,
               double* y, double* xHat, double* f, double* rhs, double* dy, double* e, double* zeroBlock,
               double* stacked, double* aw1, double* aw2, double* aw3, int* pivotRequest);
// Pivot tolerance of the barrier's augmented system, as its solver holds it.
double barrierAugPivotTolerance(ZQ_context* zq);
