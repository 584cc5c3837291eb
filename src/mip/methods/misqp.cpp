// The mixed-integer SQP method.
#include "mip/methods/misqp.h"

#include <algorithm>

#include "core/context.h"
#include "mip/methods/misqp_pass.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"

// The record borrows every pointer it is given. The bound arrays are not copied, so they must
// outlive it, and MISQPdestruct frees the record alone.
ZqMisqp* MISQPconstruct(ZQ_context* zq, int debugLevel, FILE* debugFile, ZqMinlp* rec, const double* lo,
                        const double* up) {
  ZqMisqp* m = nullptr;
  zql_malloc(zq, reinterpret_cast<void**>(&m), sizeof(ZqMisqp));
  m->zq = zq;
  m->rec = rec;
  m->debug_level = debugLevel;
  m->debug_file = debugFile;
  m->lo = lo;
  m->up = up;
  return m;
}

void MISQPdestruct(ZqMisqp* m) {
  if (m) zql_free(reinterpret_cast<void**>(&m));
}

int MISQPsolve(ZqMisqp* m, double* x, double* lambda, int /*evalStatus*/, double* obj, double* c,
               double* /*objGrad*/, double* /*jac*/, double* /*hess*/, double* /*hessVector*/, void* /*userParams*/) {
  ZQ_context* zq = m->zq;
  ZqOptions& o = zq->opt;
  // Saved before the overrides, because the inner solve runs on this same context and reads the
  // host's own option slots.
  const int algorithm = o.algorithm, datacheck = o.datacheck, derivcheck = o.derivcheck, presolve = o.presolve;
  o.algorithm = optWord("algorithm", "sqp");
  o.datacheck = 0;
  o.derivcheck = 0;
  o.maxtimecpu = o.mip_maxtimecpu;
  o.maxtime_real = o.mip_maxtimereal;
  int rc = 0;
  try {
    // The last argument tells the inner solve that the caller already holds the context's lock.
    rc = zqMisqpInnerSolve(zq, x, lambda, obj, 1);
  } catch (...) {
    // An unwinding solve would otherwise leave the host's options at the values set for this
    // method.
    o.algorithm = algorithm;
    o.datacheck = datacheck;
    o.derivcheck = derivcheck;
    o.presolve = presolve;
    throw;
  }
  o.algorithm = algorithm;
  o.datacheck = datacheck;
  o.derivcheck = derivcheck;
  o.presolve = presolve;
  // Nothing is copied when c already is the context's own array, or when either array is absent.
  if (c && c != zq->con_values && zq->con_values) std::copy_n(zq->con_values, zq->app_m, c);
  return rc;
}
