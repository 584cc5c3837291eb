// Failure path towards the recovery point of the running entry.
#include "core/failure.h"

#include "core/context.h"
#include "core/output.h"
#include "zoquel.h"
#include "options/option_rows.h"

#include <atomic>

namespace {

// Allocation attempts left before the seam fails one; <= 0 when off.
std::atomic<int64_t> g_fail_countdown{0};

}  // namespace

// A negative k is stored as 0, which leaves the seam off. Arming again replaces whatever count was
// left.
void zqAllocFailAt(int64_t k) { g_fail_countdown.store(k > 0 ? k : 0, std::memory_order_relaxed); }

int64_t zqAllocSeamLeft() {
  // Threads that race past the check in zqAllocSeamFails can push the counter below zero, so a
  // negative value is reported as 0.
  const int64_t left = g_fail_countdown.load(std::memory_order_relaxed);
  return left > 0 ? left : 0;
}

bool zqAllocSeamFails() {
  // One relaxed load on the normal path; the decrement only while armed.
  if (g_fail_countdown.load(std::memory_order_relaxed) <= 0) return false;
  // fetch_sub returns the value before the decrement, so exactly one caller sees 1 even when
  // threads compete. With k = 3 the attempts see 3, 2 and 1: the third fails, and the counter at 0
  // switches the seam off again.
  return g_fail_countdown.fetch_sub(1, std::memory_order_relaxed) == 1;
}


// zqGuard stores only the return code when it catches a ZqFailure, so the request code has to be
// set here. With a null context nothing is recorded, but the throw still happens.
void zqFail(ZQ_context* zq, int code) {
  if (zq) {
    zq->return_code = code;
    zq->request_code = 5;
  }
  throw ZqFailure(code);
}

void handlePardisoError(ZQ_context* zq, int code) {
  if (code >= 0 || code == -4 || code == -7) return;
  if (code == -2 || code == -9) {
    zql_printf(zq, "ERROR: MKL PARDISO linear solver ran out of memory.\n");
    // zqFail throws, so control never reaches the -522 branch below.
    zqFail(zq, ZQ_RC_OUT_OF_MEMORY);
  }
  if (code == -11)
    zql_printf(zq, "ERROR: Fatal failure from MKL PARDISO routine.\n");
  else
    zql_printf(zq, "ERROR: Fatal failure from MKL PARDISO routine. (%d)\n", code);
  zqFail(zq, ZQ_RC_LINEAR_SOLVER_ERR);
}

void handleLinSolverCBError(ZQ_context* zq, int id) {
  zql_printf(zq, "ERROR: Fatal failure from linear solver callback routine (linsysID=%d).\n", id);
  zqFail(zq, ZQ_RC_LINEAR_SOLVER_ERR);
}

void ZqParallelFailure::capture(std::exception_ptr e) noexcept {
  std::lock_guard<std::mutex> lock(mu_);
  // Workers already past the check in run() can still fail after the first one; their exceptions
  // are dropped here.
  if (!first_) first_ = e;
  failed_.store(true, std::memory_order_release);
}

void ZqParallelFailure::rethrow() {
  std::exception_ptr e;
  {
    std::lock_guard<std::mutex> lock(mu_);
    // first_ is not cleared, so a second call raises the same exception again.
    e = first_;
  }
  if (e) std::rethrow_exception(e);
}

void zqReportOutOfMemory(ZQ_context* zq) {
  if (!zq) return;
  // Both codes are stored before the outlev test, so a silent run still reports the failure to its
  // caller.
  zq->return_code = ZQ_RC_OUT_OF_MEMORY;
  zq->request_code = 5;
  if (zq->opt.outlev <= optWord("outlev", "none")) return;
  const int alg = zq->eff.algorithm;
  const bool linear = zq->pclass.is_lp != 0;
  zql_printf(zq, "ERROR: Not enough memory.\n");
  // bar_linsys_storage 0 has no word: the storage chosen for the model.
  if ((alg == optWord("algorithm", "direct") || alg == optWord("algorithm", "cg")) && zq->opt.bar_linsys_storage == 0)
    zql_printf(zq, "HINT: Setting bar_linsys_storage=%d may use much less memory.\n",
               optWord("bar_linsys_storage", "lowmem"));
  // This is a numeric range test, so it relies on the values of the hessopt words from exact to
  // sr1 being contiguous.
  if (!linear && zq->eff.hessopt >= optWord("hessopt", "exact") && zq->eff.hessopt <= optWord("hessopt", "sr1")) {
    if (alg == optWord("algorithm", "cg") || alg == optWord("algorithm", "active") || zq->opt.algorithm == optWord("algorithm", "cg") || zq->opt.algorithm == optWord("algorithm", "active"))
      zql_printf(zq, "HINT: Setting hessopt=%d or hessopt=%d may use much less memory.\n",
                 optWord("hessopt", "product_findiff"), optWord("hessopt", "lbfgs"));
    else
      zql_printf(zq, "HINT: Setting hessopt=%d may use much less memory.\n", optWord("hessopt", "lbfgs"));
  }
  if (zq->eff.linsolver == optWord("linsolver", "qr") || zq->opt.linsolver == optWord("linsolver", "qr"))
    zql_printf(zq, "HINT: Setting something other than linsolver=%d may use much less memory.\n",
               optWord("linsolver", "qr"));
  if (zq->opt.cg_precond == optWord("cg_precond", "chol"))
    zql_printf(zq, "HINT: Setting cg_precond=%d may use much less memory.\n", optWord("cg_precond", "none"));
  if (alg == optWord("algorithm", "direct") && !linear)
    zql_printf(zq, "HINT: Using algorithm=%d may use much less memory.\n", optWord("algorithm", "cg"));
}

void throwAllocError(ZQ_context* zq) {
  zqReportOutOfMemory(zq);
  throw ZqFailure(ZQ_RC_OUT_OF_MEMORY);
}
