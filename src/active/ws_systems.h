// The two symmetric systems of the working set: the augmented system
// [I A_W^T; A_W -delta I] behind every projection and minimum-norm solve, and
// the KKT system [H + dH I, A_W^T; A_W, -dK I] of the direct EQP step. Each
// is stored once as coordinates in the order it is formed and, for the
// sparse back end (code 6), as rows of the upper triangle sorted by column.
// With linsolver 3 both are replaced by dense QR factors of A_W^T.
#pragma once

#include <cstdint>

struct ZQ_context;

// One stored system (an array of it hangs from the active-set block).
struct ZqWsMatrix {
  int order;
  int64_t nz, cap;
  int64_t nzH;             // KKT: entries of the Hessian block
  double* val;             // [cap] coordinates as formed
  int* row;                // [cap]
  int* col;                // [cap]
  int64_t* start;          // [order + 1] code 6 rows, 1-based
  int64_t* idx64;          // [cap] code 6 columns, 1-based
  int64_t* perm;           // [cap] place of each coordinate in the rows
  double* sval;            // [cap] values in the rows' order
  int ordCap;
  int regCount;            // consecutive singular events (regularize_aug/kkt)
  int singular;            // the singular flag of the re-formation
  int64_t negEig;          // negative eigenvalues of the last factorisation
  int reforms;             // regularised re-formations since the set-up
  double* base;            // [order] refinement work
  double* best;
  double* resid;
  double* acc;
  // The pattern of the last successful analysis, so that a factorisation
  // on the same pattern goes on from it.
  int* arow;               // [acap]
  int* acol;               // [acap]
  int64_t anz, acap;
  int aorder;
  int analysed;            // 1 while the workspace holds that analysis
  // Graph and work of the fill-reducing order handed to MA27's analysis.
  int64_t* ordWork;        // [ordCapW]
  int64_t ordCapW;
};

// Dense QR factors of A_W^T (n x working-set size, linsolver 3).
struct ZqWsQr {
  int n, nw, rank;
  int64_t capA, capQ;
  int capW;
  double* a, *q, *tau, *work;
  int* jpvt, *invperm;
  int lwork;
  double rankTol;
};

// Regularisation of the augmented system (0 unless the singular count
// exceeds 2 or the singular flag is set).
double slqpAugRegValue(ZQ_context* zq, const ZqWsMatrix* s);
void slqpAUGform(ZQ_context* zq, int reduced);
void slqpAUGfactor(ZQ_context* zq, int reduced);
// Solves in place (order n + working-set size) with `refine` refinement
// steps; non-finite entries of the solution become 0.
void slqpAUGsolve(ZQ_context* zq, double* rhs, int refine, int tag);
void slqpFactorJac(ZQ_context* zq);

void slqpKKTform(ZQ_context* zq, int hessOnly, int zeroBased, double deltaH);
void slqpKKTfactor(ZQ_context* zq);
void slqpKKTsolve(ZQ_context* zq, double* rhs, int refine, int tag);

// The systems' records (created on first use) and their release.
ZqWsMatrix* slqpAugSystem(ZQ_context* zq);
ZqWsMatrix* slqpKktSystem(ZQ_context* zq);
ZqWsQr* slqpQrFactors(ZQ_context* zq);
void slqpSystemsRelease(ZQ_context* zq);

// Forgets the analyses kept by the working-set systems (the solver's
// controls or arrays were set anew).
void slqpSystemsForgetAnalysis(ZQ_context* zq);
