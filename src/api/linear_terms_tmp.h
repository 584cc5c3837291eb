// TEMPORARY stand-ins for the linear-term calls and the constraint-constant
// call that the quadratic-term and L2-norm calls hand work to. Delete this
// file, linear_terms_tmp.cpp and the includes marked TEMPORARY once the real
// calls are declared in zoquel.h.
#pragma once

#include <cstdint>

#include "zoquel.h"

extern "C" {
ZQ_API int ZQ_add_con_linear_struct(ZQ_context_ptr zq, int64_t nnz, const int* indexCons, const int* indexVars,
                                    const double* coefs);
ZQ_API int ZQ_add_obj_linear_struct(ZQ_context_ptr zq, int nnz, const int* indexVars, const double* coefs);
ZQ_API int ZQ_add_con_constant(ZQ_context_ptr zq, int indexCon, double constant);
}
