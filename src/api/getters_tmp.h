// TEMPORARY stand-ins for declarations that live elsewhere once the branches
// are merged: the older interface's result getters (public header), the
// per-item feasibility tolerances (eval/feastol.h) and the part of the
// presolve record that the presolve-error getter reads (presolve record
// header). Delete this file and getters_tmp.cpp when those land, and include
// the real headers in result_getters.h instead.
#pragma once

#include "zoquel.h"

#ifdef __cplusplus
extern "C" {
#endif

ZQ_API int ZQL_get_number_FC_evals(ZQ_context_ptr zq);
ZQ_API int ZQL_get_number_GA_evals(ZQ_context_ptr zq);
ZQ_API int ZQL_get_number_H_evals(ZQ_context_ptr zq);
ZQ_API int ZQL_get_number_HV_evals(ZQ_context_ptr zq);
ZQ_API int ZQL_get_number_iters(ZQ_context_ptr zq);
ZQ_API int ZQL_get_number_cg_iters(ZQ_context_ptr zq);
ZQ_API int ZQL_get_solution(ZQ_context_ptr zq, int* status, double* obj, double* x,
                            double* lambda);
ZQ_API double ZQL_get_rel_opt_error(ZQ_context_ptr zq);
ZQ_API double ZQL_get_abs_opt_error(ZQ_context_ptr zq);
ZQ_API double ZQL_get_rel_feas_error(ZQ_context_ptr zq);
ZQ_API double ZQL_get_abs_feas_error(ZQ_context_ptr zq);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
double getConFeasTol(ZQ_context* zq, int i);
double getVarFeasTol(ZQ_context* zq, int j);

// TEMPORARY: the presolve error of the presolve record (the real record has
// these four fields among many others).
struct ZqPresolve {
  int errComponent;     // 1 variable, 3 constraint, 0 none
  int errIndex;         // host index of that variable or constraint, -1 none
  int errCode;          // -204, -205, -300, -301; 0 none
  double errViolation;  // how far the deduced value lies outside its bound
};
#endif
