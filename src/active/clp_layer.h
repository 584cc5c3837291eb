// Our own thin layer over the COIN-OR Clp simplex (ClpSimplex). Every Clp
// call of the active-set method goes through it: it loads a model and
// changes it in place (objective, bounds, appended rows, matrix values on
// the same structure), sets statuses, limits and tolerances, and runs the
// primal, dual and initial solves with a start-finish option. Simplex calls
// never let an exception out: lack of memory gives -99, any other exception
// -100; loading and matrix changes report lack of memory by a non-zero
// result.
#pragma once

#include <memory>
#include <vector>

class ClpSimplex;

// A Clp model of a context. Opaque outside the layer.
struct ZqClpModel;

// A new empty model, or NULL when it cannot be made.
ZqClpModel* zqClpNew();
// Frees a model; NULL does nothing.
void zqClpDelete(ZqClpModel* model);
// A duplicate with a message handler of its own, or NULL on failure.
ZqClpModel* zqClpCopy(const ZqClpModel* model);
// The simplex object itself, for the tree search's event handler and the
// tableau reads of the cutting planes.
ClpSimplex* zqClpSimplex(ZqClpModel* model);

int zqClpNumRows(const ZqClpModel* model);
int zqClpNumColumns(const ZqClpModel* model);
long zqClpNumElements(const ZqClpModel* model);

void zqClpSetLogLevel(ZqClpModel* model, int level);
void zqClpSetMaxIterations(ZqClpModel* model, int iterations);
void zqClpSetMaxSeconds(ZqClpModel* model, double seconds);
void zqClpSetPrimalTolerance(ZqClpModel* model, double tol);
void zqClpSetDualTolerance(ZqClpModel* model, double tol);
int zqClpMaxIterations(const ZqClpModel* model);
double zqClpMaxSeconds(const ZqClpModel* model);
double zqClpPrimalTolerance(const ZqClpModel* model);
double zqClpDualTolerance(const ZqClpModel* model);

// Loads the whole LP (columns by starts, 0-based rows); 0, or non-zero when
// memory ran out.
int zqClpLoad(ZqClpModel* model, int ncols, int nrows, const int* starts, const int* rowIdx, const double* values,
              const double* colLo, const double* colUp, const double* obj, const double* rowLo, const double* rowUp);
// Keys of the model's columns and rows: the host's index each stands for,
// -1 for none, so that an LP over other columns and rows can start from the
// model's final basis (zqClpFinalBasis, zqClpLoadWarm). A copy of the model
// carries them; any load clears them.
void zqClpSetKeys(ZqClpModel* model, std::vector<int> colKeys, std::vector<int> rowKeys);
// A final basis by keys, kept apart from its model.
struct ZqClpBasis {
  std::vector<int> col_keys, row_keys;
  std::vector<unsigned char> col_status, row_status;
};
// The model's basis with its keys; null when it has none or no keys.
std::shared_ptr<ZqClpBasis const> zqClpFinalBasis(const ZqClpModel* model);
// The basis the next zqClpLoadWarm starts from; a load consumes it.
void zqClpSetStartBasis(ZqClpModel* model, std::shared_ptr<ZqClpBasis const> basis);
// Loads the whole LP as zqClpLoad does and starts it from the start basis,
// matched by the keys of its columns and rows: an entry takes the status of
// the entry of the same key, a row without one is basic, a column without
// one sits at a bound; a nonbasic entry starts at its bound. *warm tells
// whether a start basis was set (a plain load otherwise).
int zqClpLoadWarm(ZqClpModel* model, int ncols, int nrows, const int* starts, const int* rowIdx,
                  const double* values, const double* colLo, const double* colUp, const double* obj,
                  const double* rowLo, const double* rowUp, const std::vector<int>& colKeys,
                  const std::vector<int>& rowKeys, bool* warm);
// Appends rows given by row starts, column indices and values; 0 or
// non-zero on lack of memory.
int zqClpAddRows(ZqClpModel* model, int nrows, const double* rowLo, const double* rowUp, const int* rowStarts,
                 const int* cols, const double* values);
// New matrix values on the structure given (column starts and rows); 0, or
// non-zero on lack of memory.
int zqClpChgMatrix(ZqClpModel* model, const int* starts, const int* rowIdx, const double* values);
void zqClpChgObj(ZqClpModel* model, const double* obj);
void zqClpChgColLower(ZqClpModel* model, const double* lo);
void zqClpChgColUpper(ZqClpModel* model, const double* up);
void zqClpChgRowLower(ZqClpModel* model, const double* lo);
void zqClpChgRowUpper(ZqClpModel* model, const double* up);

// Statuses in Clp's codes: 0 free, 1 basic, 2 at upper, 3 at lower,
// 4 superbasic, 5 fixed.
void zqClpSetColumnStatus(ZqClpModel* model, int col, int status);
void zqClpSetRowStatus(ZqClpModel* model, int row, int status);
int zqClpColumnStatus(const ZqClpModel* model, int col);
int zqClpRowStatus(const ZqClpModel* model, int row);
void zqClpSetColSolution(ZqClpModel* model, const double* x);

// 1 keeps the factorisation after the next solves; 0 restores the default.
void zqClpSetStartFinish(ZqClpModel* model, int option);
int zqClpStartFinish(const ZqClpModel* model);
// Scaling of the next solves in Clp's codes (0 off, 1 equilibrium,
// 2 geometric, 3 automatic, 4 automatic as in an initial solve).
void zqClpSetScaling(ZqClpModel* model, int mode);
int zqClpScaling(const ZqClpModel* model);

// Tableau reads from the factorisation kept by the last solve (start-finish
// 1, scaling off). Both return 1 on success and 0 when there is no kept
// factorisation, the row is out of range or Clp throws.
//   basics  [rows] the variable basic in each row: a column index, or the
//           number of columns plus the row index for a slack.
int zqClpGetBasics(ZqClpModel* model, int* basics);
// Row g of B^-1 [A | -I] as Clp gives it: z [columns] is the structural
// part B^-1 A; slack [rows] holds row g of B^-1 itself (Clp's slack columns
// carry -1, the sign is left to the caller). slack may be NULL.
int zqClpGetBInvARow(ZqClpModel* model, int g, double* z, double* slack);

// Solves. The result is Clp's own result, -99 for lack of memory or -100
// for any other exception.
int zqClpPrimal(ZqClpModel* model, int valuesPass);
int zqClpDual(ZqClpModel* model, int valuesPass);
int zqClpInitialPrimal(ZqClpModel* model);
int zqClpInitialDual(ZqClpModel* model);

// Results of the last solve.
int zqClpStatus(const ZqClpModel* model);
int zqClpIterations(const ZqClpModel* model);
double zqClpObjective(const ZqClpModel* model);
const double* zqClpPrimalColumns(const ZqClpModel* model);
const double* zqClpDualRows(const ZqClpModel* model);
const double* zqClpDualColumns(const ZqClpModel* model);

// Test seam: the next simplex call throws instead of solving (1
// std::bad_alloc, 2 another exception); 0 switches it off. One shot.
void zqClpThrowAtNextSolve(int kind);
