// Callback records: one set of host evaluation routines with the objective,
// constraints or residuals it covers and the positions of its derivative
// elements, and the evaluation passes that call the routines and add what
// they return into the solver's arrays.
#pragma once

#include <cstdint>

#include "options/option_rows.h"
#include "zoquel.h"

struct ZqModel;

// Evaluation types, shared with the request code of the context.
inline constexpr int EVALFC = ZQ_EVALFC;
inline constexpr int EVALGA = ZQ_EVALGA;
inline constexpr int EVALH = ZQ_EVALH;
inline constexpr int NEWPOINT = ZQ_NEWPOINT;
inline constexpr int EVALHV = ZQ_EVALHV;
inline constexpr int EVALH_NO_F = ZQ_EVALH_NO_F;
inline constexpr int EVALHV_NO_F = ZQ_EVALHV_NO_F;
inline constexpr int EVALR = ZQ_EVALR;
inline constexpr int EVALRJ = ZQ_EVALRJ;
inline constexpr int EVALFCGA = ZQ_EVALFCGA;

// Work arrays of the evaluation and finite-difference code: zero at
// creation, freed with the record, never copied.
inline constexpr int kCbWorkArrays = 4;

struct ZQ_cb {
  int index;               // position in the model's callback list
  int gradopt;             // 0 unset, 1 exact, 2 forward, 3 central, 4 user forward, 5 user central
  int func_callback;       // 1: made by ZQ_add_eval_callback; 0: least-squares callback
  int evalObj;             // 1: the routine evaluates the objective
  int grad_set;            // 1 once ZQ_set_cb_grad ran
  int64_t nV;              // objective-gradient entries
  int* objGradIndexVars;   // [nV]
  int cons_set;            // 1 once the constraint list is stored
  int nC;                  // constraints evaluated
  int* indexCons;          // [nC], each at most once
  int64_t nnzJ;            // Jacobian elements
  int64_t* jac_list_idx;   // [nnzJ] index in the model's Jacobian list
  int64_t* jac_pos;        // [nnzJ] position in the solver's Jacobian (after a load)
  int rsds_set;            // 1 once the residual list is stored
  int nR;                  // residuals evaluated
  int* indexRsds;          // [nR]
  int rsd_jac_set;         // 1 once ZQ_set_cb_rsd_jac ran
  int64_t nnz_rsd_jac;     // residual-Jacobian elements
  int64_t* rsd_jac_pos;    // list index of each element; solver position after a load
  int hess_set;            // 1 once ZQ_set_cb_hess ran
  int64_t nnzH;            // Hessian elements (upper triangle)
  int64_t* hess_pos;       // list index of each element; solver position after a load
  int* findiff_vars;       // [n] 1 for variables in this callback's derivative patterns
  double* rel_step_sizes;  // [n] per-variable relative finite-difference steps (0: unset)
  ZQ_eval_callback funcCallback;
  ZQ_eval_callback gradCallback;
  ZQ_eval_callback hess_callback;
  ZQ_eval_callback rsdCallback;
  ZQ_eval_callback rsdJacCallback;
  void* userParams;
  double* work[kCbWorkArrays];
};

// A zero-filled record whose index is the model's current callback count.
// The caller stores it in the model's list (ZQMODaddCallback does both).
ZQ_cb* ZQCBconstruct(ZQ_context* zq, ZqModel* model);
// Frees the record and every array it owns; NULL does nothing.
void ZQCBdestruct(ZQ_cb* cb);
// Deep copy of src into dst (n from zq, whose allocators are used); arrays
// absent in src stay absent; work arrays stay empty. NULL src does nothing.
void ZQCBcopy(ZQ_context* zq, const ZQ_cb* src, ZQ_cb* dst);

// Evaluation passes. Each calls the routine the request type needs of every
// callback concerned, adds the buffers the routine filled into the caller's
// arrays (never clearing them) and folds the routines' results: -504 if any
// asked to stop, else -500 if any failed fatally or was missing, else -502
// if any could not evaluate, else 0. Each pass keeps its request, result and
// buffers to itself, so passes may run on several threads at once as long
// as their output arrays differ.

// EVALFC over every callback (EVALFCGA, with gradients added into objGrad
// and jac, for callbacks with exact gradients when eval_fcga is set).
int ZQCBevalFC(ZQ_context* zq, ZqModel* model, const double* x, double* obj, double* c,
               double* objGrad, double* jac);
// EVALFC for one callback, without gradients.
int ZQCBevalFC_one(ZQ_context* zq, ZQ_cb* cb, const double* x, double* obj, double* c);
// EVALGA over the callbacks with exact gradients (gradopt 1, 4 or 5).
int ZQCBevalGA(ZQ_context* zq, ZqModel* model, const double* x, double* objGrad, double* jac);
// Hessian pass of type EVALH, EVALHV, EVALH_NO_F or EVALHV_NO_F (any other
// type gives -500 before any routine is called).
int ZQCBevalH(ZQ_context* zq, ZqModel* model, int type, const double* x, const double* lambda,
              const double* objFactor, const double* productVector, double* hess,
              double* hessVector);
// EVALR over every callback, or over one.
int ZQCBevalR(ZQ_context* zq, ZqModel* model, const double* x, double* rsd);
int ZQCBevalR_one(ZQ_context* zq, ZQ_cb* cb, const double* x, double* rsd);
// EVALRJ over the callbacks with exact gradients.
int ZQCBevalRJ(ZQ_context* zq, ZqModel* model, const double* x, double* rsdJac);

// 1 for the gradient options whose derivatives come from the host's routine.
inline bool zqCbHasExactGrad(const ZQ_cb* cb) {
  return cb->gradopt == optWord("gradopt", "exact") || cb->gradopt == optWord("gradopt", "user_forward") ||
         cb->gradopt == optWord("gradopt", "user_central");
}
