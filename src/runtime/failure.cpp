// Failure path towards the recovery point of the running entry.
#include "runtime/failure.h"

#include "api/context.h"
#include "runtime/output.h"
#include "zoquel.h"

// With a null context nothing is recorded, but the exception is still thrown and carries the code.
void zqlFail(ZQ_context* zq, int code) {
  if (zq) {
    zq->return_code = code;
    zq->request_code = 5;
  }
  throw ZqFailure(code);
}

// Returns normally for codes of 0 or more and for -4 and -7, so the caller must deal with those
// two itself. Every other code unwinds: -9, for example, ends as out of memory, -3 as a
// linear-solver error.
void handlePardisoError(ZQ_context* zq, int code) {
  if (code >= 0 || code == -4 || code == -7) return;
  if (code == -2 || code == -9) {
    zql_printf(zq, "ERROR: MKL PARDISO linear solver ran out of memory.\n");
    zqlFail(zq, ZQ_RC_OUT_OF_MEMORY);
  }
  if (code == -11)
    zql_printf(zq, "ERROR: Fatal failure from MKL PARDISO routine.\n");
  else
    zql_printf(zq, "ERROR: Fatal failure from MKL PARDISO routine. (%d)\n", code);
  zqlFail(zq, ZQ_RC_LINEAR_SOLVER_ERR);
}

void handleLinSolverCBError(ZQ_context* zq, int id) {
  zql_printf(zq, "ERROR: Fatal failure from linear solver callback routine (linsysID=%d).\n", id);
  zqlFail(zq, ZQ_RC_LINEAR_SOLVER_ERR);
}

// Keeps the first exception only; later ones just set the flag again.
void ZqParallelFailure::capture(std::exception_ptr e) noexcept {
  std::lock_guard<std::mutex> lock(mu_);
  if (!first_) first_ = e;
  failed_.store(true, std::memory_order_release);
}

// Copies the pointer under the lock and throws after releasing it. Does nothing when no exception
// was captured.
void ZqParallelFailure::rethrow() {
  std::exception_ptr e;
  {
    std::lock_guard<std::mutex> lock(mu_);
    e = first_;
  }
  if (e) std::rethrow_exception(e);
}
