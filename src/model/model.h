// The model record of the current interface: the structure of the model as
// the host defined it call by call (callbacks, L2-norm terms, linear and
// quadratic structure, constants) and the three coordinate lists in which
// every source of structure records its Jacobian, residual-Jacobian and
// Hessian entries until a solve merges them into the solver's patterns.
#pragma once

#include <cstdint>

#include "zoquel.h"

struct ZqLinear;
struct ZqQuad;
struct ZqConic;

// Entry kinds of the coordinate lists.
inline constexpr int kEntryLinear = 1;
inline constexpr int kEntryQuadratic = 2;
inline constexpr int kEntryCallback = 3;

// Objective-gradient kinds per variable (the last source written wins).
inline constexpr char kGradAbsent = 0;
inline constexpr char kGradLinear = 1;
inline constexpr char kGradQuadratic = 2;
inline constexpr char kGradCallback = 3;

// Jacobian entries of every source. Parallel arrays, `total` entries in use.
struct ZqJacList {
  int64_t total;           // entries, callback elements included
  int64_t total_at_solve;  // total at the last solve
  int* cons;               // constraint index
  int* vars;               // variable index
  double* vals;            // coefficient (linear entries only)
  int64_t* pos;            // position in the solver's merged Jacobian
  int* kinds;              // kEntry*; exists from the first append to the end of a load
};

// Residual-Jacobian entries (linear terms, callback elements).
struct ZqRsdJacList {
  int64_t total;
  int* rsds;               // residual index
  int* vars;
  double* vals;
  int64_t* pos;
  int* kinds;
};

// Hessian entries of the upper triangle (quadratic terms, callback elements).
struct ZqHessList {
  int64_t total;
  int* rows;               // smaller variable index
  int* cols;               // larger variable index
  double* vals;            // quadratic coefficient; diagonal ones stored doubled
  int64_t* pos;
  int* kinds;
  int* owners;             // -1 objective, k constraint k (m: callback, while loading)
};

struct ZqModel {
  ZQ_context* zq;          // owning context (not owned)
  ZQ_cb** cbs;             // [n_cb] callback records, creation order
  ZqConic** conics;        // [n_conic] L2-norm records, creation order
  ZqLinear* lin;
  ZqQuad* quad;
  int vars_added;          // 1 once ZQ_add_vars succeeded
  int cons_added;          // 1 once ZQ_add_cons succeeded
  int obj_added;           // never set
  int rsds_added;          // 1 once ZQ_add_rsds succeeded
  int n;                   // variables
  int m;                   // constraints
  int nR;                  // residuals
  int n_conic;
  int n_cb;
  int findiff_set;         // bit 0: forward differences in use, bit 1: central
  int load_interrupted;    // a load ran out of memory half-way: the lists are not usable
  int exact_grad;          // 1: some callback has exact gradients, or none exists
  int con_linear_added;
  int obj_linear_added;
  int con_quad_added;
  int obj_quad_added;
  double* obj_const;             // [1] objective constant
  double* obj_const_pending;     // [1] increment added after a solve
  int* obj_const_deleted;        // [1] deletion requested after a solve
  // -- objective-constant change --
  // Value given by the last ZQ_chg_obj_constant since the last solve (0.0
  // when none); it is part of obj_const_pending, so that a later change
  // replaces it there. Cleared with the pending increment after each load.
  double obj_const_chg;
  // -- end objective-constant change --
  int64_t obj_grad_nnz;          // variables with a nonzero gradient kind
  char* obj_grad_kind;           // [n] kGrad*, made by the objective-gradient load
  double* con_const_pending;     // [m] increments added after a solve, on first need
  int* con_const_deleted;        // [m] deletions requested after a solve, on first need
  // -- Constant changes between solves: the sum of the additions made since
  // the last solve, so that a change replaces an earlier change (pending =
  // added + changed value). Valid only while con_const_pending exists; the
  // constant setters reset it when they find the pending constants gone.
  double* con_const_added;       // [con_const_added_len]
  int con_const_added_len;
  // -- end of the constant-change fields --
  ZqJacList jac;
  ZqRsdJacList rjac;
  ZqHessList hess;
};

// Creates the model record of zq, stores it in zq->model and creates its
// linear- and quadratic-structure records. Runs before any recovery point
// exists: it never unwinds; on failure it prints the out-of-memory line
// (through puts_fn when given, else to standard output), leaves zq->model
// NULL and returns NULL.
ZqModel* ZQMODconstruct(ZQ_context* zq, ZQL_puts puts_fn, void* puts_user);

// Destroys the model and everything it owns; NULL does nothing. Clears
// zq->model when it points to this model.
void ZQMODdestruct(ZqModel* model);

// Deep copy of a loaded model into dst, the freshly constructed model of a
// sub-context. zq is the source context: its sizes and least-squares flag
// are used and all allocations go through it. Returns 0, or 1 when a
// sub-record could not be made.
int ZQMODcopy(ZQ_context* zq, const ZqModel* src, ZqModel* dst);

// ---- Growth helpers for the definition calls. Each grows exactly by need
// through the typed allocators (out of memory unwinds) and gives new entries
// their initial values.

// Makes room for `count` more entries behind the list's total and returns
// the first free index. The caller writes its entries with the setters below
// and raises the list's total once all of them passed their checks.
int64_t ZQMODreserveJac(ZQ_context* zq, ZqModel* model, int64_t count);
int64_t ZQMODreserveRsdJac(ZQ_context* zq, ZqModel* model, int64_t count);
int64_t ZQMODreserveHess(ZQ_context* zq, ZqModel* model, int64_t count);
void ZQMODsetJacEntry(ZqModel* model, int64_t at, int con, int var, double val, int kind);
void ZQMODsetRsdJacEntry(ZqModel* model, int64_t at, int rsd, int var, double val, int kind);
// Stores (min(i, j), max(i, j)); the caller passes the value already doubled
// for a quadratic diagonal term.
void ZQMODsetHessEntry(ZqModel* model, int64_t at, int owner, int i, int j, double val, int kind);

// Appends a new callback record (index = current count) and returns it.
ZQ_cb* ZQMODaddCallback(ZQ_context* zq, ZqModel* model);
// Appends a new L2-norm record sized for nCoords coordinates and nnz
// nonzeros (counts left 0, constraint -1) and returns it.
ZqConic* ZQMODaddConic(ZQ_context* zq, ZqModel* model, int nCoords, int64_t nnz);

// ZQ_add_vars: grows the per-variable arrays the model and its callbacks own
// (when present) from n_old to n_new entries.
void ZQMODgrowVars(ZQ_context* zq, ZqModel* model, int n_old, int n_new);
// ZQ_add_cons, called before zq->app_m grows: grows the per-constraint
// arrays of the structure records and the pending constant changes (when
// present) by count entries.
void ZQMODgrowCons(ZQ_context* zq, ZqModel* model, int count);

// Points the views of the structure records at the model's current lists:
// linear constraint terms at the Jacobian list from 0, quadratic Jacobian
// entries behind them, residual terms at the residual-Jacobian list (least
// squares only), quadratic terms at the Hessian list. Every load and every
// copy does this; call it after a list was reallocated.
void ZQMODpointViews(ZqModel* model);
