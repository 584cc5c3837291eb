// The QP subproblem of the SQP iteration. The QP (the LP subproblem's
// columns, rows and bounds plus the Hessian of the Lagrangian) is solved by
// a private context of this library, built through the public entries with
// callbacks that read the QP from a record; a new-point routine adapts a
// diagonal shift of the QP Hessian while that solve runs.
#pragma once

#include <cstdint>

struct ZQ_context;

// The QP's data, one record per nested solve (owned by QPsolve).
struct ZqQpData {
  ZQ_context* parent;
  int parentDebug, parentOutlev;
  int n, m;                // QP variables and constraints
  int nPre;                // the parent's presolved variables (first n of the QP)
  const double* lin;       // [n] linear term c
  int64_t nnz;             // constraint matrix entries
  const int *cols, *rows;  // [nnz] 0-based
  const double* vals;      // [nnz]
  int64_t nnzH;            // Hessian entries (one triangle, 0-based)
  const int *hrow, *hcol;
  double* hval;       // shifted by the new-point routine
  int64_t nnzHBase;   // entries of the active-set Hessian (the first ones)
  double* hbase;      // [nnzHBase] their values before any shift
  int objType;        // 1 linear, 2 quadratic
  int nestedHessopt;  // hessopt of the nested context
  double* work;       // [n] product work
};

// Writes the QP Hessian (0-based coordinates, row <= column) for `cols` QP
// variables into hrow/hcol/hval, sized at least qpHessCapacity(zq, cols):
// the presolved Hessian with a shift of 1e-8 on its diagonal (a diagonal
// entry added where an exact Hessian has none), then one diagonal entry of
// 1e-8 per column beyond the presolved variables. Returns the count written
// and the active-set part of it in *baseCount.
int64_t qpHessCapacity(const ZQ_context* zq, int cols);
int64_t QPformHess(ZQ_context* zq, int cols, int* hrow, int* hcol, double* hval, int64_t* baseCount);

// Solves the QP on a nested context of kind 5. Returns the nested solve's
// code, -600 when the nested context cannot be made, or the code of the
// first public entry that failed while the QP was defined. The outputs are
// written also when the nested solve ends with a non-zero code. The context
// stays with the active-set block for the next QP of the pass (see
// ZqNestedQp); one whose solve failed (code -500 or below) is released.
int QPsolve(ZQ_context* zq, int solver, int mode, int n, const double* lin, const double* xLo, const double* xUp, int m,
            const double* cLo, const double* cUp, int64_t nnz, const int* cols, const int* rows,
            const int64_t* colStart, const double* vals, int64_t nnzH, const int* hrow, const int* hcol, double* hval,
            int64_t nnzHBase, int* basis, int* iters, double* x, double* rowMult, double* redCost);
int QPinitialize(ZQ_context* zq);

// The nested context of the QPs and its data record; released at the
// latest when it goes out of scope, also on unwinding. The shape the QP was
// defined with (sizes, objective type, integer restrictions, the matrix and
// Hessian patterns) is kept with it: a later QP of the same shape is given
// to the same context by changing values only.
struct ZqNestedQp {
  ZQ_context* sub = nullptr;
  ZqQpData rec{};
  int integer = 0;                   // the QP keeps integer restrictions
  int *rows = nullptr, *cols = nullptr;  // [rec.nnz] the matrix pattern
  int *hrow = nullptr, *hcol = nullptr;  // [rec.nnzH] the Hessian pattern
  ZqNestedQp() = default;
  ZqNestedQp(const ZqNestedQp&) = delete;
  ZqNestedQp& operator=(const ZqNestedQp&) = delete;
  ~ZqNestedQp();
};
// Creates the nested context, sets its options and defines the QP on it
// (QPsolve's arguments; x0 the start values), without solving. 0, -600 when
// the context cannot be made, or the code of the first failing entry; on
// failure nothing is left allocated. Exposed for the unit tests.
int qpBuildNested(ZQ_context* zq, ZqNestedQp* s, int n, const double* lin, const double* xLo, const double* xUp,
                  int m, const double* cLo, const double* cUp, int64_t nnz, const int* cols, const int* rows,
                  const double* vals, int64_t nnzH, const int* hrow, const int* hcol, double* hval, int64_t nnzHBase,
                  const double* x0);
// Frees the nested context and the record's work arrays; safe to repeat.
void qpReleaseNested(ZqNestedQp* s);
// Gives a QP of the shape s was built with to s's context: its bounds,
// matrix values, start values and the nested options, as qpBuildNested
// would define them on a new context. 0, or the code of the first failing
// entry (the context is then released). False from qpSameShape: the QP
// needs a new context.
bool qpSameShape(const ZQ_context* zq, const ZqNestedQp* s, int n, int m, int64_t nnz, const int* cols,
                 const int* rows, int64_t nnzH, const int* hrow, const int* hcol, int64_t nnzHBase);
int qpRefreshNested(ZQ_context* zq, ZqNestedQp* s, const double* lin, const double* xLo, const double* xUp,
                    const double* cLo, const double* cUp, const double* vals, double* hval, const double* x0);
// Releases the nested context the active-set block keeps between QPs.
void qpReleaseKept(ZQ_context* zq);
// Anti-degeneracy QP: no solver supports it (1 fails, 2 returns 0, others -1).
int QPdegSolve(ZQ_context* zq, int solver);

// The routines the nested context calls (exposed for the unit tests).
struct ZQ_cb;
struct ZQ_eval_request;
struct ZQ_eval_result;
int qpCallbackFC(ZQ_context* sub, ZQ_cb* cb, const ZQ_eval_request* req, ZQ_eval_result* res, void* user);
int qpCallbackGA(ZQ_context* sub, ZQ_cb* cb, const ZQ_eval_request* req, ZQ_eval_result* res, void* user);
int qpCallbackH(ZQ_context* sub, ZQ_cb* cb, const ZQ_eval_request* req, ZQ_eval_result* res, void* user);
int qpCallbackNP(ZQ_context* sub, const double* x, const double* lambda, void* user);
int qpPuts(const char* text, void* user);
// The nested context's options from the parent (exposed for the unit tests).
void qpNestedOptions(ZQ_context* parent, ZQ_context* sub, int numCons);
