// Gomory mixed-integer cuts from the final iterate of a direct barrier pass:
// the rows of the barrier problem classed as active or not, a basis taken
// from the active rows, rows of its inverse from solves with the KKT
// factors of the last iteration (corrected for held-out rows, dependent
// active rows or surplus basic variables), and the cuts they give. The
// generator itself is barrierPostprocess_GGMI (cuts/postprocess.h).
//
// Barrier rows are read as the barrier block holds them: equality rows,
// inequality rows, bound rows (one per finite variable bound); the unknowns
// are the presolved variables, then one slack per inequality and bound row
// in row order; h_r is the row's residual, h_r + s_r the distance of its
// constraint from the bound.
#pragma once

#include <vector>

struct ZQ_context;

// Rows kept out of the basis (nonlinear rows of a problem not known to be
// convex), with the correction that makes an inverse-basis row vanish on
// them. Filled by getActivities_GGMI (mode 0), completed by the first
// inverse-basis row that needs it.
struct GgmiHeldOut {
  int count = 0;                // H
  int factorized = 0;
  int singular = 0;             // the correction system is singular: not used
  std::vector<int> rows;        // [H] in row order
  std::vector<int> pivots;      // [H]
  std::vector<double> gathered; // [H]
  std::vector<double> columns;  // [H * rows of the barrier] correction columns
  std::vector<double> matrix;   // [H * H] row-major
};

// Basis of one generator run.
struct GgmiBasis {
  int basic = 0;                // variables marked 'b'
  int active = 0;               // active rows
  int candidates = 0;           // candidates left after the basis test
  std::vector<int> codes;       // [rows] active codes
  std::vector<char> status;     // [pre_n] 'b' or 'n'
  std::vector<int> cand;        // [pre_n] 1 for a candidate
  int mode = 1;                 // 1 balanced, 2 more active rows, 3 more basic variables
  int d = 0;                    // size of the correction set
  int factorized = 0;
  std::vector<int> set;         // [d] rows (mode 2) or variables (mode 3)
  std::vector<int> pivots;      // [d]
  std::vector<double> gathered; // [d]
  std::vector<double> columns;  // [d * rows] correction columns
  std::vector<double> matrix;   // [d * d] row-major
  int singular = 0;
};

// Codes per barrier row: 0 inactive, 1 active, 2 active and nonlinear
// (mode 1 only). Mode 0 serves the Gomory cuts (and lists held-out rows
// when the problem is not known convex), mode 1 the lift-and-project cuts.
// Returns the number of active rows (every nonlinear inequality row of a
// convex problem counts in mode 0). codes has one entry per barrier row;
// held may be NULL in mode 1.
int getActivities_GGMI(ZQ_context* zq, int* codes, GgmiHeldOut* held, int mode);

// Row of the inverse basis for presolved variable k (one entry per barrier
// row) into pi; 0, or -2 when the basis correction is singular.
int barrierComputeInverseBasisRow(ZQ_context* zq, int k, GgmiBasis* basis, double* pi, GgmiHeldOut* held);

// Active rows that the KKT factorisation (the MA57 port) shows dependent:
// pivots beyond the numerical rank or of magnitude below a threshold that
// grows to 1e-6. Writes at most `needed` of them in row order to list,
// clears their active codes and returns their number.
int determineDependentRows_GGMI(ZQ_context* zq, int* codes, int* list, int needed);
