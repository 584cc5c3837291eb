// The bridge to the host's linear-solver routine.
#include "linalg/linsolver_bridge.h"

#include <omp.h>

#include <algorithm>

#include "core/context.h"
#include "core/output.h"
#include "runtime/alloc.h"
#include "options/option_rows.h"
#include "zoquel.h"

namespace {

// Lowers the caller's 1-based compressed columns to 0-based for the life of
// the object and raises them again when it ends, also when a failure unwinds.
class ZeroBasedView {
 public:
  // The starts are lowered first, so starts_[n] then equals the number of entries, which sets how
  // many row indices are lowered. With n = 2 and starts 1, 3, 4 they become 0, 2, 3, and three
  // indices follow.
  ZeroBasedView(int n, int* indices, int64_t* colStarts) : indices_(indices), starts_(colStarts) {
    // A null starts array or a negative n leaves both counts at zero, so neither loop here nor the
    // destructor touches anything.
    if (!starts_ || n < 0) return;
    nstarts_ = int64_t(n) + 1;
    for (int64_t k = 0; k < nstarts_; ++k) --starts_[k];
    if (indices_) nentries_ = std::max<int64_t>(starts_[n], 0);
    for (int64_t k = 0; k < nentries_; ++k) --indices_[k];
  }
  // Uses the recorded counts instead of reading starts_[n] again, so exactly the elements that
  // were lowered are raised, even if the host's routine changed the starts.
  ~ZeroBasedView() {
    for (int64_t k = 0; k < nstarts_; ++k) ++starts_[k];
    for (int64_t k = 0; k < nentries_; ++k) ++indices_[k];
  }
  ZeroBasedView(const ZeroBasedView&) = delete;
  ZeroBasedView& operator=(const ZeroBasedView&) = delete;

 private:
  int* indices_;
  int64_t* starts_;
  int64_t nstarts_ = 0;
  int64_t nentries_ = 0;
};

// The solution array handed to the routine in phase 3 (n zeros).
class SolutionArray {
 public:
  // For n of zero or less nothing is allocated and get() returns null.
  SolutionArray(ZQ_context* zq, int n) {
    if (n > 0) zql_malloc_double(zq, &p_, n);
  }
  ~SolutionArray() { zql_free_double(&p_); }
  SolutionArray(const SolutionArray&) = delete;
  SolutionArray& operator=(const SolutionArray&) = delete;
  double* get() const { return p_; }

 private:
  double* p_ = nullptr;
};

}  // namespace

int ZQCBlinsolver(ZQ_context* zq, int linsysID, int phase, int n, int n11, int* indices, int64_t* colStarts,
                  double* values, double* rhs, int* negeig, double* solution) {
  // A range test, so it relies on the analyse, factor and solve codes being consecutive. Other
  // phases get a request without any arrays.
  const bool withMatrix = phase >= ZQ_LINSOLVER_PHASE_ANALYZE && phase <= ZQ_LINSOLVER_PHASE_SOLVE;

  ZQ_linsolver_request req{};
  req.phase = phase;
  req.linsysID = linsysID;
  req.threadNumber = omp_get_thread_num();
  req.n = n;
  req.n11 = n11;
  // The order -1 turns the view into a no-op for phases without a matrix. The view must live until
  // the host's routine has returned, since the request points at the caller's own arrays, not at
  // copies.
  ZeroBasedView view(withMatrix ? n : -1, indices, colStarts);
  if (withMatrix) {
    req.indexRows = indices;
    req.ptrCols = colStarts;
    if (phase != ZQ_LINSOLVER_PHASE_ANALYZE) req.values = values;
    if (phase == ZQ_LINSOLVER_PHASE_SOLVE) req.rhs = rhs;
  }

  ZQ_linsolver_result res{};
  // The -1 marks an inertia the routine did not report. If it leaves negeig alone in the factor
  // phase, the check below fails for direct and sqp.
  res.negeig = -1;
  res.poseig = -1;
  res.size = n;
  SolutionArray sol(zq, phase == ZQ_LINSOLVER_PHASE_SOLVE ? n : 0);
  res.solution = sol.get();

  bool failed = false;
  bool fallBack = false;
  if (!zq->zq_linsolver_fn) {
    zql_printf(zq, "ERROR: User routine for linsolver callback undefined.\n");
    failed = true;
  } else {
    const int rc = zq->zq_linsolver_fn(zq, &req, &res, zq->zq_linsolver_user);
    // Tested before the general rc < 0 case, so that in the analyse phase this code is a request
    // for the internal solver and not an error. In the other phases it gets no special treatment,
    // and non-negative codes count as success.
    if (phase == ZQ_LINSOLVER_PHASE_ANALYZE && rc == ZQ_RC_LINEAR_SOLVER_ERR) {
      zql_printf(zq, "WARNING: User routine for linsolver_callback returned %d.\n", rc);
      zql_printf(zq, "         Using Zoquel internal linear solver for this system.\n");
      fallBack = true;
    } else if (rc < 0) {
      zql_printf(zq, "ERROR: User routine for linsolver_callback returned %d.\n", rc);
      failed = true;
    }
    if (phase == ZQ_LINSOLVER_PHASE_FACTOR) {
      const int algorithm = zq->eff.algorithm;
      const bool needsInertia = algorithm == optWord("algorithm", "direct") || algorithm == optWord("algorithm", "sqp");
      if (needsInertia && res.negeig < 0) {
        zql_printf(zq, "ERROR: User routine for linsolver callback requires\n");
        zql_printf(zq, "       non-negative 'negeig' value for factorization phase\n");
        zql_printf(zq, "       when using algorithm=%d.\n", algorithm);
        failed = true;
      }
      // Written whatever the return code, so the caller must check that before using the count.
      if (negeig) *negeig = std::max(res.negeig, 0);
    }
    // Copies through res.solution, not sol, so a routine that redirected the pointer to its own
    // array is honoured, while sol still frees its own.
    if (phase == ZQ_LINSOLVER_PHASE_SOLVE && solution && res.solution && n > 0)
      std::copy_n(res.solution, n, solution);
  }
  if (failed) return ZQ_RC_CALLBACK_ERR;
  if (fallBack) return ZQ_RC_LINEAR_SOLVER_ERR;
  return 0;
}
