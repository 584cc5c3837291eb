// The evaluation passes of the older interface: a problem defined by
// ZQL_init_problem is evaluated by the host's routines of
// ZQL_set_func_callback, ZQL_set_grad_callback and ZQL_set_hess_callback
// (or their 64-bit forms), a least-squares one by those of
// ZQL_lsq_set_res_callback and ZQL_lsq_set_jac_callback, each called with
// the whole problem's arrays. The passes fold a routine's
// result as the passes of the model's callbacks do: -504 asks to stop,
// -502 cannot evaluate at this point, any other negative value (and a
// missing routine) is a fatal -500, anything else is success.
#pragma once

#include <cstdint>

#include "model/callback.h"

struct ZQ_context;

// 1 when the host part of zq's evaluation requests belongs to the older
// routines: the model lists no callback, and either the problem came
// through the older definition (no model record attached), or this
// sub-context holds a copy of such a problem, or routines were set on it.
bool zqOlderEvaluated(const ZQ_context* zq);
// 1 when the first derivatives come from the host's gradient routine (the
// residual-Jacobian routine of a least-squares problem): one is set and
// gradopt is exact, user forward or user central. Otherwise the library
// differentiates the function (or residual) routine.
bool zqOlderExactGrad(const ZQ_context* zq);
// 1 when a Hessian routine is set. Without one the Hessian requests of an
// older problem add nothing of the host's: a problem that needs one is
// refused before its solve (zqOlderMissingRoutine).
bool zqOlderHessian(const ZQ_context* zq);
// The user pointer the routines receive: the host context's, also on a
// sub-context that carries them.
void* zqOlderUser(const ZQ_context* zq);

// Objective into *obj and constraint values into c [m], added to what the
// arrays hold (request EVALFC).
int ZQOLDevalFC(ZQ_context* zq, const double* x, const double* lambda, double* obj, double* c);
// Objective gradient into objGrad [n] and Jacobian values into jac [nnzJ],
// added (request EVALGA).
int ZQOLDevalGA(ZQ_context* zq, const double* x, const double* lambda, double* objGrad, double* jac);
// Residuals into rsd [r] (request EVALR) and residual-Jacobian values into
// rsdJac [nnzJ] (EVALRJ) of a least-squares problem, added, by the routines
// of ZQL_lsq_set_res_callback and ZQL_lsq_set_jac_callback (or their 64-bit
// or several-points forms, the latter called with one point).
int ZQOLDevalR(ZQ_context* zq, const double* x, double* rsd);
int ZQOLDevalRJ(ZQ_context* zq, const double* x, double* rsdJac);
// Hessian of the Lagrangian into hess [nnzH] (EVALH, EVALH_NO_F) or its
// product with productVector [n] into hessVector [n] (EVALHV, EVALHV_NO_F),
// added; any other type gives -500 before the routine is called.
int ZQOLDevalH(ZQ_context* zq, int type, const double* x, const double* lambda, const double* productVector,
               double* hess, double* hessVector);

// Which routine a solve of an older problem lacks: 0 none, else the code
// that refuses the solve (-500) after its message lines. The function
// routine is always needed (the residual routine of a least-squares one); a
// Hessian routine is needed with hessopt exact or product when the
// objective or a constraint is nonlinear.
int zqOlderMissingRoutine(ZQ_context* zq);

// A callback record over the whole older problem (objective, every
// constraint, every Jacobian element in place; or every residual and
// residual-Jacobian element) whose value routine calls the function (or
// residual) routine, so that the finite-difference code differentiates
// it like a callback of the model. Its arrays live as long as the record.
class ZqOlderFinDiffRecord {
 public:
  explicit ZqOlderFinDiffRecord(ZQ_context* zq);
  ~ZqOlderFinDiffRecord();
  ZqOlderFinDiffRecord(const ZqOlderFinDiffRecord&) = delete;
  ZqOlderFinDiffRecord& operator=(const ZqOlderFinDiffRecord&) = delete;
  ZQ_cb* get() { return &cb_; }

 private:
  void allocate(ZQ_context* zq);
  void release();
  ZQ_cb cb_{};
};
