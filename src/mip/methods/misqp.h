// The mixed-integer SQP method (mip_method 3): the whole mixed-integer model
// solved by one continuous SQP solve on the host's own context, whose loop
// keeps the integer variables integral through its mixed-integer hooks. No
// tree, node or sub-context is involved.
#pragma once

#include <cstdio>

struct ZQ_context;
struct ZqMinlp;

struct ZqMisqp {
  ZQ_context* zq;
  ZqMinlp* rec;
  int debug_level;
  FILE* debug_file;
  const double* lo;  // the MINLP record's copies of the variable bounds
  const double* up;
};

// Out of memory unwinds (-503).
ZqMisqp* MISQPconstruct(ZQ_context* zq, int debugLevel, FILE* debugFile, ZqMinlp* rec, const double* lo,
                        const double* up);
// NULL does nothing.
void MISQPdestruct(ZqMisqp* misqp);
// Runs the inner solve inside the mixed-integer solve, which holds the
// context's lock: SQP, no data or derivative check, the MIP time limits. The
// options algorithm, datacheck, derivcheck and presolve get their values
// back; maxtime_cpu and maxtime_real keep the MIP limits. x, lambda and *obj
// hold the result, c the constraint values at it. The solve's code.
int MISQPsolve(ZqMisqp* misqp, double* x, double* lambda, int evalStatus, double* obj, double* c, double* objGrad,
               double* jac, double* hess, double* hessVector, void* userParams);
