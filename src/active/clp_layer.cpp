// The layer over ClpSimplex: all Clp calls of the active-set method.
#include "active/clp_layer.h"

#include <ClpPackedMatrix.hpp>
#include <ClpSimplex.hpp>
#include <ClpSolve.hpp>
#include <CoinError.hpp>
#include <CoinPackedMatrix.hpp>

#include <algorithm>
#include <atomic>
#include <new>
#include <stdexcept>
#include <vector>

// Holds one LP in a ClpSimplex and turns exceptions from loads, matrix changes and solves into
// return codes. A model is loaded, cold or from a basis matched by host keys, may then get
// statuses, and is solved before its results are read. Loads, matrix changes and solves clear
// factor_kept; only a solve that ends without an exception under start-finish bit 1 sets it again,
// and the tableau readers return 0 until then. A load drops the keys and the pending start basis,
// so keys are set after it.
struct ZqClpModel {
  // Owned by the wrapper and released in zqClpDelete, not by a destructor.
  ClpSimplex* simplex = nullptr;
  // Handed to Clp's primal and dual as their start-finish options; bit 1 tells them to leave the
  // factorisation and work areas in place at the end.
  int start_finish = 0;
  // The last solve ended under start-finish 1 and nothing changed the model
  // since: its factorisation can be read.
  int factor_kept = 0;
  // The host's index of each column and row (zqClpSetKeys).
  std::vector<int> col_keys, row_keys;
  // What the next warm load starts from, when set.
  std::shared_ptr<ZqClpBasis const> start;
};

namespace {

// Shared by all models and threads: 0 nothing pending, 1 a memory failure, 2 another failure.
std::atomic<int> g_throwNext{0};

// The exchange reads and clears the request in one step, so one request fails one solve even when
// several threads solve at once.
void seam() {
  const int kind = g_throwNext.exchange(0);
  if (kind == 1) throw std::bad_alloc();
  if (kind == 2) throw std::runtime_error("simplex failure (test seam)");
}

// Runs one simplex call with the layer's exception mapping.
template <class F>
int guarded(F&& f) {
  try {
    // Inside the try block, so that an injected exception takes the same path as one thrown by
    // Clp.
    seam();
    return f();
  } catch (const std::bad_alloc&) {
    // The driver unwinds on -99, but answers -100 with a fresh model and a reload, so the two
    // codes must stay apart from each other and from Clp's own results.
    return -99;
  } catch (...) {
    return -100;
  }
}

// Runs a model change; non-zero when memory ran out (or Clp refused it).
template <class F>
int changed(F&& f) {
  try {
    f();
    return 0;
  } catch (const std::bad_alloc&) {
    return 1;
  } catch (...) {
    return 2;
  }
}

}  // namespace

ZqClpModel* zqClpNew() {
  ZqClpModel* m = new (std::nothrow) ZqClpModel;
  if (!m) return nullptr;
  try {
    m->simplex = new ClpSimplex();
  } catch (...) {
    delete m;
    return nullptr;
  }
  return m;
}

void zqClpDelete(ZqClpModel* model) {
  if (!model) return;
  delete model->simplex;
  delete model;
}

// The pending start basis is shared, not duplicated. factor_kept stays 0 in the copy, which must
// therefore be solved itself before its tableau can be read.
ZqClpModel* zqClpCopy(const ZqClpModel* model) {
  if (!model) return nullptr;
  ZqClpModel* m = new (std::nothrow) ZqClpModel;
  if (!m) return nullptr;
  try {
    m->simplex = new ClpSimplex(*model->simplex);
    // Gives the copy a message handler of its own where it has none, so that a log level set on it
    // does not reach the source model.
    if (!m->simplex->defaultHandler()) m->simplex->setDefaultMessageHandler();
  } catch (...) {
    delete m;
    return nullptr;
  }
  m->start_finish = model->start_finish;
  try {
    m->col_keys = model->col_keys;
    m->row_keys = model->row_keys;
    m->start = model->start;
  } catch (...) {
    // The simplex exists by now, so the whole model has to be released and not just the wrapper.
    zqClpDelete(m);
    return nullptr;
  }
  return m;
}

ClpSimplex* zqClpSimplex(ZqClpModel* model) { return model ? model->simplex : nullptr; }

int zqClpNumRows(const ZqClpModel* model) { return model->simplex->numberRows(); }
int zqClpNumColumns(const ZqClpModel* model) { return model->simplex->numberColumns(); }
long zqClpNumElements(const ZqClpModel* model) {
  const CoinPackedMatrix* a = model->simplex->matrix();
  return a ? long(a->getNumElements()) : 0L;
}

void zqClpSetLogLevel(ZqClpModel* model, int level) { model->simplex->setLogLevel(level < 0 ? 0 : level); }
void zqClpSetMaxIterations(ZqClpModel* model, int iterations) { model->simplex->setMaximumIterations(iterations); }
// Clp's CPU limit reads the CPU time of the whole process, which runs as many
// times faster than the wall clock as threads are busy (and costs a
// process-wide lock per iteration): the limit is kept on the wall clock.
void zqClpSetMaxSeconds(ZqClpModel* model, double seconds) {
  // A negative value switches Clp's CPU limit off.
  model->simplex->setMaximumSeconds(-1.0);
  model->simplex->setMaximumWallSeconds(seconds);
}
void zqClpSetPrimalTolerance(ZqClpModel* model, double tol) { model->simplex->setPrimalTolerance(tol); }
void zqClpSetDualTolerance(ZqClpModel* model, double tol) { model->simplex->setDualTolerance(tol); }
int zqClpMaxIterations(const ZqClpModel* model) { return model->simplex->maximumIterations(); }
double zqClpMaxSeconds(const ZqClpModel* model) { return model->simplex->maximumSeconds(); }
double zqClpPrimalTolerance(const ZqClpModel* model) { return model->simplex->primalTolerance(); }
double zqClpDualTolerance(const ZqClpModel* model) { return model->simplex->dualTolerance(); }

// Returns 0, 1 when memory ran out, or 2 for another exception. The keys and start basis are gone
// even when the load fails.
int zqClpLoad(ZqClpModel* model, int ncols, int nrows, const int* starts, const int* rowIdx, const double* values,
              const double* colLo, const double* colUp, const double* obj, const double* rowLo, const double* rowUp) {
  model->factor_kept = 0;
  model->col_keys.clear();
  model->row_keys.clear();
  model->start.reset();
  return changed([&] {
    // Clp's loader keeps the current matrix when it is handed no starts.
    std::vector<int> empty(size_t(ncols) + 1, 0);
    // Null starts become ncols + 1 zeros, so each column has length 0: three columns get 0 0 0 0.
    const int* s = starts ? starts : empty.data();
    model->simplex->loadProblem(ncols, nrows, s, rowIdx, values, colLo, colUp, obj, rowLo, rowUp);
  });
}

// Lengths are not checked here; zqClpFinalBasis compares them with the model and gives no basis on
// a mismatch.
void zqClpSetKeys(ZqClpModel* model, std::vector<int> colKeys, std::vector<int> rowKeys) {
  model->col_keys = std::move(colKeys);
  model->row_keys = std::move(rowKeys);
}

namespace {

// Statuses by key (255: no entry of that key).
std::vector<unsigned char> statusesByKey(const std::vector<int>& keys, const std::vector<unsigned char>& statuses) {
  // The largest key sizes the table, and negative keys get no slot. Keys 4, -1, 2 with statuses 1,
  // 3, 2 give 255, 255, 2, 255, 1; without a key of 0 or more the table is empty.
  int top = -1;
  for (int k : keys) top = std::max(top, k);
  std::vector<unsigned char> byKey(size_t(top + 1), 255);
  for (size_t i = 0; i < keys.size() && i < statuses.size(); ++i)
    if (keys[i] >= 0) byKey[size_t(keys[i])] = statuses[i];
  return byKey;
}

// A nonbasic entry sits at one of its bounds; where that bound is not
// finite it takes the other one, or becomes free.
ClpSimplex::Status placed(int kind, double lo, double up, double& value) {
  constexpr double big = 1e30;
  ClpSimplex::Status st = ClpSimplex::Status(kind);
  // The bounds may differ from those of the solve the status came from, so a fixed entry is
  // treated as one at its lower bound.
  if (st == ClpSimplex::isFixed) st = ClpSimplex::atLowerBound;
  // With lo = -1e30 and up = 4 the entry moves to its upper bound and value becomes 4; with both
  // bounds infinite it becomes free. An entry moved here has a finite upper bound, so the next
  // line does not move it back.
  if (st == ClpSimplex::atLowerBound && lo <= -big) st = up >= big ? ClpSimplex::isFree : ClpSimplex::atUpperBound;
  if (st == ClpSimplex::atUpperBound && up >= big) st = lo <= -big ? ClpSimplex::isFree : ClpSimplex::atLowerBound;
  if (st == ClpSimplex::atLowerBound) value = lo;
  if (st == ClpSimplex::atUpperBound) value = up;
  // Keeps the loaded value but pulls it into the bounds: 7 in [0, 5] becomes 5. A basic entry's
  // value is left alone.
  if (st == ClpSimplex::isFree || st == ClpSimplex::superBasic) value = std::max(lo, std::min(up, value));
  return st;
}

}  // namespace

// Returns null when there are no statuses or the keys do not fit the model's size. The result is a
// separate copy, so it outlives the model and later changes to it.
std::shared_ptr<ZqClpBasis const> zqClpFinalBasis(const ZqClpModel* model) {
  const ClpSimplex* s = model->simplex;
  const int ncols = s->numberColumns(), nrows = s->numberRows();
  if (!s->statusExists() || model->col_keys.empty() || int(model->col_keys.size()) != ncols ||
      int(model->row_keys.size()) != nrows)
    return nullptr;
  // Not make_shared: its type-info tag would be an exported unique symbol.
  std::shared_ptr<ZqClpBasis> b(new ZqClpBasis());
  b->col_keys = model->col_keys;
  b->row_keys = model->row_keys;
  b->col_status.resize(size_t(ncols));
  b->row_status.resize(size_t(nrows));
  for (int j = 0; j < ncols; ++j) b->col_status[size_t(j)] = static_cast<unsigned char>(s->getColumnStatus(j));
  for (int k = 0; k < nrows; ++k) b->row_status[size_t(k)] = static_cast<unsigned char>(s->getRowStatus(k));
  return b;
}

void zqClpSetStartBasis(ZqClpModel* model, std::shared_ptr<ZqClpBasis const> basis) { model->start = std::move(basis); }

int zqClpLoadWarm(ZqClpModel* model, int ncols, int nrows, const int* starts, const int* rowIdx,
                  const double* values, const double* colLo, const double* colUp, const double* obj,
                  const double* rowLo, const double* rowUp, const std::vector<int>& colKeys,
                  const std::vector<int>& rowKeys, bool* warm) {
  ClpSimplex* s = model->simplex;
  *warm = false;
  // Taken out before the load, which would reset it; a start basis therefore serves one warm load
  // only.
  const std::shared_ptr<ZqClpBasis const> from = std::move(model->start);
  std::vector<unsigned char> cols, rows;
  if (from) {
    // Built before the load, so that running out of memory here leaves the old LP in the model.
    const int r = changed([&] {
      cols = statusesByKey(from->col_keys, from->col_status);
      rows = statusesByKey(from->row_keys, from->row_status);
    });
    if (r) return r;
  }
  const int loaded = zqClpLoad(model, ncols, nrows, starts, rowIdx, values, colLo, colUp, obj, rowLo, rowUp);
  // Without a start basis this is a plain load: it succeeds with warm still false, and the driver
  // then runs an initial solve.
  if (loaded || !from) return loaded;
  if (!s->statusExists()) {
    const int c = changed([&] { s->createStatus(); });
    if (c) return c;
  }
  auto lookup = [](const std::vector<unsigned char>& byKey, int key) {
    return key >= 0 && size_t(key) < byKey.size() ? int(byKey[size_t(key)]) : 255;
  };
  // Points into the model, so placed() writes the starting values straight into Clp's solution.
  double* x = s->primalColumnSolution();
  for (int j = 0; j < ncols; ++j) {
    const int kind = lookup(cols, j < int(colKeys.size()) ? colKeys[size_t(j)] : -1);
    s->setColumnStatus(j, placed(kind == 255 ? ClpSimplex::atLowerBound : kind, colLo[j], colUp[j], x[j]));
  }
  double* activity = s->primalRowSolution();
  for (int k = 0; k < nrows; ++k) {
    const int kind = lookup(rows, k < int(rowKeys.size()) ? rowKeys[size_t(k)] : -1);
    // A row unknown to the start basis gets a basic slack, while an unknown column starts
    // nonbasic. Five basics for five rows thus become six for six when one row and one column are
    // added.
    s->setRowStatus(k, kind == 255 ? ClpSimplex::basic : placed(kind, rowLo[k], rowUp[k], activity[k]));
  }
  *warm = true;
  return 0;
}

// The row keys are not extended, so zqClpFinalBasis gives no basis after rows were added until
// keys are set again.
int zqClpAddRows(ZqClpModel* model, int nrows, const double* rowLo, const double* rowUp, const int* rowStarts,
                 const int* cols, const double* values) {
  model->factor_kept = 0;
  return changed([&] { model->simplex->addRows(nrows, rowLo, rowUp, rowStarts, cols, values); });
}

// The dimensions come from the loaded model, so starts must have one entry more than its columns,
// the last being the entry count. Statuses are not touched here.
int zqClpChgMatrix(ZqClpModel* model, const int* starts, const int* rowIdx, const double* values) {
  model->factor_kept = 0;
  return changed([&] {
    ClpSimplex* s = model->simplex;
    const int ncols = s->numberColumns();
    const int nrows = s->numberRows();
    const int nnz = starts[ncols];
    std::vector<int> lengths(static_cast<size_t>(ncols));
    // Starts 0, 2, 5 give lengths 2 and 3.
    for (int j = 0; j < ncols; ++j) lengths[size_t(j)] = starts[j + 1] - starts[j];
    CoinPackedMatrix a(true, nrows, ncols, nnz, values, rowIdx, starts, lengths.data());
    // The true flag makes Clp free the old matrix; the new one then belongs to the simplex.
    s->replaceMatrix(new ClpPackedMatrix(a), true);
  });
}

void zqClpChgObj(ZqClpModel* model, const double* obj) { model->simplex->chgObjCoefficients(obj); }
void zqClpChgColLower(ZqClpModel* model, const double* lo) { model->simplex->chgColumnLower(lo); }
void zqClpChgColUpper(ZqClpModel* model, const double* up) { model->simplex->chgColumnUpper(up); }
void zqClpChgRowLower(ZqClpModel* model, const double* lo) { model->simplex->chgRowLower(lo); }
void zqClpChgRowUpper(ZqClpModel* model, const double* up) { model->simplex->chgRowUpper(up); }

// The status is cast unchecked and must be one of Clp's codes, not the caller's: the driver turns
// its 3 (basic) into 1 first.
void zqClpSetColumnStatus(ZqClpModel* model, int col, int status) {
  model->simplex->setColumnStatus(col, ClpSimplex::Status(status));
}
void zqClpSetRowStatus(ZqClpModel* model, int row, int status) {
  model->simplex->setRowStatus(row, ClpSimplex::Status(status));
}
int zqClpColumnStatus(const ZqClpModel* model, int col) { return int(model->simplex->getColumnStatus(col)); }
int zqClpRowStatus(const ZqClpModel* model, int row) { return int(model->simplex->getRowStatus(row)); }
void zqClpSetColSolution(ZqClpModel* model, const double* x) { model->simplex->setColSolution(x); }

void zqClpSetStartFinish(ZqClpModel* model, int option) { model->start_finish = option; }
int zqClpStartFinish(const ZqClpModel* model) { return model->start_finish; }
void zqClpSetScaling(ZqClpModel* model, int mode) {
  // A factorisation belongs to the scaling it was computed under. Setting the same mode again
  // keeps it readable.
  if (mode != model->simplex->scalingFlag()) model->factor_kept = 0;
  model->simplex->scaling(mode);
}
int zqClpScaling(const ZqClpModel* model) { return model->simplex->scalingFlag(); }

// basics needs room for one index per row. Returns 1 when filled, 0 when no factorisation is kept
// or Clp threw.
int zqClpGetBasics(ZqClpModel* model, int* basics) {
  ClpSimplex* s = model->simplex;
  if (!model->factor_kept || !s->factorization() || !s->pivotVariable()) return 0;
  try {
    s->getBasics(basics);
  } catch (...) {
    return 0;
  }
  return 1;
}

// g is a 0-based basis position below the row count; z takes one value per column and slack one
// per row.
int zqClpGetBInvARow(ZqClpModel* model, int g, double* z, double* slack) {
  ClpSimplex* s = model->simplex;
  if (!model->factor_kept || !s->factorization() || g < 0 || g >= s->numberRows()) return 0;
  // Clp computes the row in these work arrays, so they must still be there after the solve.
  if (!s->rowArray(0) || !s->rowArray(1) || !s->columnArray(0) || !s->columnArray(1)) return 0;
  try {
    s->getBInvARow(g, z, slack);
  } catch (...) {
    return 0;
  }
  return 1;
}

namespace {

// After a solve: whether its factorisation stays readable.
int keptAfter(ZqClpModel* model, int result) {
  model->factor_kept = (model->start_finish & 1) && result != -99 && result != -100 ? 1 : 0;
  return result;
}

// Clp's initial solve ignores the start-finish option: with it set, a dual
// pass from the optimal basis (no iterations) leaves the factorisation.
int initial(ZqClpModel* model, ClpSolve::SolveType type) {
  model->factor_kept = 0;
  const int result = guarded([&] {
    ClpSolve options;
    options.setSolveType(type);
    int r = model->simplex->initialSolve(options);
    // Only an optimal solve gets the extra pass, whose return value then replaces the first one.
    if ((model->start_finish & 1) && model->simplex->status() == 0) r = model->simplex->dual(0, model->start_finish);
    return r;
  });
  return keptAfter(model, result);
}

}  // namespace

// Starts from the statuses now in the model, which is why the driver uses it after changes in
// place and warm loads. The return value tells of exceptions; the LP's outcome is read with
// zqClpStatus.
int zqClpPrimal(ZqClpModel* model, int valuesPass) {
  model->factor_kept = 0;
  return keptAfter(model, guarded([&] { return model->simplex->primal(valuesPass, model->start_finish); }));
}
int zqClpDual(ZqClpModel* model, int valuesPass) {
  model->factor_kept = 0;
  return keptAfter(model, guarded([&] { return model->simplex->dual(valuesPass, model->start_finish); }));
}
int zqClpInitialPrimal(ZqClpModel* model) { return initial(model, ClpSolve::usePrimal); }
int zqClpInitialDual(ZqClpModel* model) { return initial(model, ClpSolve::useDual); }

// Clp's codes: 0 optimal, 1 primal infeasible, 2 dual infeasible, 3 stopped at a limit, 4 stopped
// on errors.
int zqClpStatus(const ZqClpModel* model) { return model->simplex->status(); }
int zqClpIterations(const ZqClpModel* model) { return model->simplex->numberIterations(); }
double zqClpObjective(const ZqClpModel* model) { return model->simplex->objectiveValue(); }
// These pointers lead into the model's own arrays, so results must be copied before it is loaded
// again or deleted, as the driver does.
const double* zqClpPrimalColumns(const ZqClpModel* model) { return model->simplex->primalColumnSolution(); }
const double* zqClpDualRows(const ZqClpModel* model) { return model->simplex->dualRowSolution(); }
const double* zqClpDualColumns(const ZqClpModel* model) { return model->simplex->dualColumnSolution(); }

// Kind 1 makes the next solve of any model return -99 and kind 2 makes it return -100; loads and
// matrix changes do not use the request up.
void zqClpThrowAtNextSolve(int kind) { g_throwNext.store(kind); }
