// The linear-structure record: linear terms of the objective (kept here),
// of the constraints and of the residuals (viewed in the model's Jacobian
// and residual-Jacobian lists), the deletions requested since the last
// solve, and the value and first-derivative passes of the linear parts.
#pragma once

#include <cstdint>

struct ZQ_context;
struct ZqModel;

struct ZqLinear {
  ZQ_context* zq;              // not owned
  ZqModel* model;              // owning model
  int64_t obj_nnz;             // objective terms
  double* obj_coefs;           // [obj_nnz]
  int* obj_rows;               // [obj_nnz] 0 for every term
  int* obj_vars;               // [obj_nnz]
  int* obj_linear;             // [1] 1 when the objective kept a linear term at the last load
  int64_t obj_del_count;       // variables listed for deletion since the last solve
  int64_t obj_nnz_at_solve;
  int* obj_del_rows;           // [obj_del_count] 0 for every entry
  int* obj_del_vars;           // [obj_del_count]
  int64_t con_nnz;             // linear entries in the model's Jacobian list
  int64_t con_nnz_at_solve;
  double* con_vals;            // view: Jacobian list values
  int* con_cons;               // view: Jacobian list constraint indices
  int64_t* row_ptr;            // [m+1] start of each constraint's entries (after a load)
  int* con_vars;               // view: Jacobian list variable indices
  int64_t* con_pos;            // view: Jacobian list solver positions
  int* con_flags;              // [m] 1 when the constraint has a linear term
  int64_t con_del_count;       // (constraint, variable) pairs listed for deletion
  int* con_del_cons;           // [con_del_count]
  int* con_del_vars;           // [con_del_count]
  int64_t rsd_nnz;             // linear entries in the residual-Jacobian list
  double* rsd_vals;            // views into the residual-Jacobian list
  int* rsd_rsds;
  int* rsd_vars;
  int64_t* rsd_pos;
};

// Creates the record and stores it in the model; NULL model gives NULL.
// Never unwinds (it runs while the model is made): NULL on failure.
ZqLinear* ZQLINconstruct(ZQ_context* zq, ZqModel* model);
void ZQLINdestruct(ZqLinear* lin);
// Copies src into dst (sizes from zq, the source context) and points dst's
// views at dstModel's lists; pending deletions are not copied.
void ZQLINcopy(ZQ_context* zq, ZqModel* dstModel, const ZqLinear* src, ZqLinear* dst);
// ZQ_add_cons, before zq->app_m grows: per-constraint flags (and row
// pointers, when present) grow by count; the new constraints have no terms.
void ZQLINupdate(ZqLinear* lin, int count);
// Re-load of the Jacobian: applies the pending constraint-term deletions to
// the list laid out as [linear of the last solve | quadratic | callback
// elements | linear added since] and tags every entry with its kind.
void ZQLINprocessJac(ZqLinear* lin);
// Row pointers (m+1) from the constraint indices of the linear entries.
void ZQLINinitJacRowPtrs(ZQ_context* zq, ZqLinear* lin);
// Points the constraint views at the model's Jacobian list and, for a
// least-squares model, the residual views at its residual-Jacobian list.
void ZQLINpointViews(ZqLinear* lin);

// Passes; each adds into the caller's arrays.
// *obj += sum over objective terms, c[con] += sum over each constraint's terms.
void ZQLINevalFC(const ZqLinear* lin, const double* x, double* obj, double* c);
// objGrad (dense, n) += objective coefficients; jac[solver position] += coefficients.
void ZQLINevalGA(const ZqLinear* lin, const double* x, double* objGrad, double* jac);
// rsd[residual] += coefficient * x[variable].
void ZQLINevalR(const ZqLinear* lin, const double* x, double* rsd);
// rsdJac[solver position] += coefficient.
void ZQLINevalRJ(const ZqLinear* lin, const double* x, double* rsdJac);
