// The quadratic-structure record: quadratic terms of the objective and the
// constraints as upper-triangle Hessian entries of the model's Hessian list
// (a*xi*xj as a at (min, max), a*xi^2 as 2a at (i, i)), the Jacobian entries
// the quadratic constraints imply, and the passes that add the quadratic
// parts to values, first derivatives, Hessians and Hessian-vector products.
#pragma once

#include <cstdint>

struct ZQ_context;
struct ZqModel;

struct ZqQuad {
  ZQ_context* zq;              // not owned
  ZqModel* model;              // owning model
  int64_t nnz;                 // quadratic terms in the Hessian list
  int64_t obj_nnz;             // of the objective
  int64_t con_nnz;             // of the constraints
  double* vals;                // views into the Hessian list
  int* owners;                 //   -1 objective, else the constraint
  int* rows;                   //   row <= column
  int* cols;
  int64_t* pos;                //   position in the solver's Hessian
  int64_t* obj_range;          // [2] first and one-past-last objective term
  int64_t* con_row_ptr;        // [m+1] start of each constraint's terms
  int64_t jac_nnz;             // quadratic Jacobian entries
  int64_t* jac_row_ptr;        // [m+1] start of each constraint's quadratic Jacobian entries
  int* jac_cons;               // views into the Jacobian list, behind its linear entries
  int* jac_vars;
  int64_t* jac_pos;
  int* quad_added;             // [1] 1 once an objective quadratic term was added
  int* con_flags;              // [m] 1 when the constraint has quadratic terms
};

// Creates the record and stores it in the model; NULL model gives NULL.
// Never unwinds: NULL on failure.
ZqQuad* ZQQUADconstruct(ZQ_context* zq, ZqModel* model);
void ZQQUADdestruct(ZqQuad* quad);
// Copies src into dst (sizes from zq, the source context) and points dst's
// views at dstModel's lists (quadratic Jacobian behind its linear entries).
void ZQQUADcopy(ZQ_context* zq, ZqModel* dstModel, const ZqQuad* src, ZqQuad* dst);
// ZQ_add_cons, before zq->app_m grows: flags and row pointers grow by count;
// the new constraints have no terms.
void ZQQUADupdate(ZqQuad* quad, int count);
// First load: appends one Jacobian entry (kind 2) per distinct variable of
// each quadratic constraint to the model's Jacobian list.
void ZQQUADprocessJac(ZqQuad* quad);
// Quadratic Jacobian row pointers (m+1) from the constraint indices of its entries.
void ZQQUADinitJacRowPtrs(ZQ_context* zq, ZqQuad* quad);
// Points the term views at the Hessian list and the quadratic Jacobian views
// at the Jacobian list from the linear-structure record's entry count.
void ZQQUADpointViews(ZqQuad* quad);

// Passes; each adds into the caller's arrays and does nothing without terms.
void ZQQUADevalFC(const ZqQuad* quad, const double* x, double* obj, double* c);
void ZQQUADevalGA(const ZqQuad* quad, const double* x, double* objGrad, double* jac);
// type EVALH/EVALH_NO_F: hess[solver position] += values (constraints scaled
// by lambda); EVALHV/EVALHV_NO_F: hessVector += H * productVector. The _NO_F
// types leave the objective out.
void ZQQUADevalH(const ZqQuad* quad, int type, const double* x, const double* lambda,
                 const double* objFactor, const double* productVector, double* hess,
                 double* hessVector);
