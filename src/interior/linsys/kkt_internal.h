// Pieces shared by the KKT factorisation and solve.
#pragma once

#include "interior/linsys/direct_calls.h"

struct ZQ_context;

// The KKT storage as the solver calls see it.
ZqSysMatrix kktMatrix(ZQ_context* zq);
// The limited-memory correction of the factorised system (hessopt lbfgs).
void barrierLmUpdate(ZQ_context* zq);
