// The rows the separators work on: the separation row set (the linear rows
// of a node, nearly tight ones first, each as a'x <= ub, then the pool's
// cuts), the fold of continuous and fixed variables into the row bounds, the
// row filter, row blocks (compressed rows that the pool and the root store
// accept) and the greatest common divisor of real coefficients.
#pragma once

struct ZQ_context;
struct ZqCutPool;

// Per-row form.
struct ZqSepRowSet {
  int num_rows;
  int nnz;            // kept 0 by the builder
  int* lens;          // [rows]
  int** vars;         // [rows][lens]
  double** vals;      // [rows][lens]
  double* lbs;        // [rows]
  double* ubs;        // [rows]
  int num_model_rows; // the model's rows at the front of the set (two for a
                      // two-sided row); the pool's cuts follow them
};

// Compressed-row form; every row reads a'x <= rhs.
struct ZqRowBlock {
  int num_rows;
  int nnz;
  int* lens;          // [rows]
  int* vars;          // [nnz]
  int* starts;        // [rows]
  double* vals;       // [nnz]
  double* rhs;        // [rows]
  char* types;        // [rows] 'L'
  double* var_ubs;    // [n]
  double* var_lbs;    // [n]
};

// The same with integer coefficients, right-hand sides and bounds.
struct ZqIntRowBlock {
  int num_rows;
  int nnz;
  int* lens;
  int* vars;
  int* starts;
  int* vals;
  int* rhs;
  char* types;
  int* var_ubs;
  int* var_lbs;
};

// Row-set types: linear rows only (the root), pool cuts only, linear rows
// followed by pool cuts (other nodes).
inline constexpr int kZqRowsLinear = 1;
inline constexpr int kZqRowsCuts = 2;
inline constexpr int kZqRowsLinearAndCuts = 3;

void initConstraintsMatrixPointers(ZqSepRowSet* rows);
void freeConstraintsMatrixPointers(ZqSepRowSet* rows);

void allocConstraintsArrayPointers(ZQ_context* zq, ZqRowBlock* block, int rows, int nnz, int n);
void initConstraintsArrayPointers(ZqRowBlock* block);
void freeConstraintsArrayPointers(ZqRowBlock* block);
void allocConstraintsIntArrayPointers(ZQ_context* zq, ZqIntRowBlock* block, int rows, int nnz, int n);
void initConstraintsIntArrayPointers(ZqIntRowBlock* block);
void freeConstraintsIntArrayPointers(ZqIntRowBlock* block);

// Fills the row set from the linear constraints of the node context (in
// order of slack at the options context's constraint values), each body's
// constant taken off its finite sides, and for type 3 the pool's cuts.
// Returns 0, or -1 when a MIP time limit was reached (the rows built so far
// stay in the record for the caller to release).
int getConstraintsAndCuts(ZQ_context* opts, ZQ_context* node, ZqSepRowSet* rows, ZqCutPool* pool,
                          const double* x, int type);

// Folds continuous variables (by the model's bounds) and integer variables
// fixed at x into the row bounds, in place; returns 0.
int fixContinuousVariablesToBounds(ZQ_context* opts, ZQ_context* node, ZqSepRowSet* rows,
                                   const double* x, int type);

// 1 when row `row` is usable for separation at x, else 0.
int filterConstraints(ZQ_context* zq, const ZqSepRowSet* rows, const double* x, int row);

// Constraint i of the context as one row (its entries without the variables
// fixed in the context, folded into the finite bounds, and without its
// constant). vars and vals need room for the row's entries.
void getConstraint(ZQ_context* zq, int i, int* len, double* vals, int* vars, double* lb, double* ub);

// Greatest common divisor of the absolute values (1.0 for none or only
// negligible values), and of two non-negative reals.
double findGCD(const double* values, int count);
double gcdPair(double a, double b);
