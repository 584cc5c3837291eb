// The bridge to the host's linear solver, called directly: the 0-based view
// of the caller's 1-based arrays, the phases' records, and how the routine's
// answers map onto the library's codes.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "core/context.h"
#include "common/test_model_fixture.h"
#include "linalg/linsolver_bridge.h"
#include "options/option_rows.h"
#include "zoquel.h"

namespace {

// What the routine saw, and what it answers.
struct Host {
  int rc = 0;
  // The default -1 leaves the result's negeig as the bridge preset it; that is how the unset case
  // is produced.
  int negeig = -1;           // stored into the result in phase 2 when >= 0
  double solutionValue = 0;  // written into the solution in phase 3
  std::vector<int> rows;
  std::vector<int64_t> starts;
  ZQ_linsolver_request req{};
  ZQ_linsolver_result res{};
  int calls = 0;
};

// The request and result are copied before an answer is written, so `res` shows the bridge's
// presets and not the routine's own values. The struct copies hold just pointers, so the index
// arrays are copied element by element while the call is still running.
int routine(ZQ_context*, const ZQ_linsolver_request* req, ZQ_linsolver_result* res, void* user) {
  Host* h = static_cast<Host*>(user);
  ++h->calls;
  h->req = *req;
  h->res = *res;
  // The start and end phases pass null arrays, hence the test before reading them.
  if (req->ptrCols) {
    // There are n + 1 starts, and in the 0-based view the last one is the entry count: {0, 2, 3,
    // 4} gives 4 row indices.
    h->starts.assign(req->ptrCols, req->ptrCols + req->n + 1);
    h->rows.assign(req->indexRows, req->indexRows + req->ptrCols[req->n]);
  }
  if (req->phase == ZQ_LINSOLVER_PHASE_FACTOR && h->negeig >= 0) res->negeig = h->negeig;
  if (req->phase == ZQ_LINSOLVER_PHASE_SOLVE)
    for (int i = 0; i < req->n; ++i) res->solution[i] = h->solutionValue + i;
  return h->rc;
}

// A 3x3 matrix with 4 entries in 1-based compressed columns.
struct System {
  std::vector<int> rows{1, 2, 2, 3};
  // Starts 1, 3, 4, 5 give columns of 2, 1 and 1 entries: rows 1 and 2, then row 2, then row 3.
  std::vector<int64_t> starts{1, 3, 4, 5};
  std::vector<double> values{4, 1, 5, 6};
  std::vector<double> rhs{1, 2, 3};
  std::vector<double> solution{-1, -1, -1};
  // 99 is a marker that neither the routine nor the bridge produces here, so a stored count can be
  // told from an untouched one.
  int negeig = 99;
  int call(ZQ_context* zq, int phase) {
    return ZQCBlinsolver(zq, 1, phase, 3, 2, rows.data(), starts.data(), values.data(), rhs.data(), &negeig,
                         solution.data());
  }
};

// The registered user pointer is this object's own `host`, so a Bridge must not be copied or moved
// while its context is in use.
struct Bridge : TestModel {
  Host host;
  Bridge() { EXPECT_EQ(ZQ_set_linsolver_callback(zq, routine, &host), 0); }
};

TEST(LinsolverBridge, RoutineSeesZeroBasedArraysAndTheCallerKeepsItsOwn) {
  for (int phase : {ZQ_LINSOLVER_PHASE_ANALYZE, ZQ_LINSOLVER_PHASE_FACTOR, ZQ_LINSOLVER_PHASE_SOLVE}) {
    SCOPED_TRACE(phase);
    Bridge b;
    // The factorisation phase needs a non-negative count under some algorithms, so one is supplied
    // in each pass of the loop.
    b.host.negeig = 1;
    b.host.solutionValue = 10;
    System sys;
    EXPECT_EQ(sys.call(b.zq, phase), 0);
    EXPECT_EQ(b.host.starts, (std::vector<int64_t>{0, 2, 3, 4}));
    EXPECT_EQ(b.host.rows, (std::vector<int>{0, 1, 1, 2}));
    // These are read after the call: whatever the routine was shown, the caller must get back its
    // 1-based indices.
    EXPECT_EQ(sys.starts, (std::vector<int64_t>{1, 3, 4, 5}));
    EXPECT_EQ(sys.rows, (std::vector<int>{1, 2, 2, 3}));
    const ZQ_linsolver_request& r = b.host.req;
    EXPECT_EQ(r.phase, phase);
    EXPECT_EQ(r.linsysID, 1);
    EXPECT_EQ(r.n, 3);
    EXPECT_EQ(r.n11, 2);
    // Values are withheld in the analysis, which works on the pattern alone; the right-hand side
    // and the solution appear in the solve phase.
    EXPECT_EQ(r.values != nullptr, phase != ZQ_LINSOLVER_PHASE_ANALYZE);
    EXPECT_EQ(r.rhs != nullptr, phase == ZQ_LINSOLVER_PHASE_SOLVE);
    // The -1 presets let the bridge recognise a routine that left the counts unset.
    EXPECT_EQ(b.host.res.negeig, -1);
    EXPECT_EQ(b.host.res.poseig, -1);
    EXPECT_EQ(b.host.res.size, 3);
    EXPECT_EQ(b.host.res.solution != nullptr, phase == ZQ_LINSOLVER_PHASE_SOLVE);
    if (phase == ZQ_LINSOLVER_PHASE_FACTOR) {
      EXPECT_EQ(sys.negeig, 1);
    }
    if (phase == ZQ_LINSOLVER_PHASE_SOLVE) {
      EXPECT_EQ(sys.solution, (std::vector<double>{10, 11, 12}));
    }
    EXPECT_EQ(b.take(), "");
  }
}

TEST(LinsolverBridge, StartAndEndPhasesCarryNoMatrix) {
  for (int phase : {ZQ_LINSOLVER_PHASE_INIT, ZQ_LINSOLVER_PHASE_FREE}) {
    Bridge b;
    // With n = 0 and null arrays the bridge must neither shift indices nor touch negeig or the
    // solution.
    EXPECT_EQ(ZQCBlinsolver(b.zq, 0, phase, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(b.host.req.phase, phase);
    EXPECT_EQ(b.host.req.ptrCols, nullptr);
    EXPECT_EQ(b.host.req.indexRows, nullptr);
    EXPECT_EQ(b.host.req.values, nullptr);
  }
}

// The same answer, -522, has two meanings. In the analysis it comes back unchanged with a warning,
// so the internal solver can take over; once a later phase is reached it becomes a callback error.
TEST(LinsolverBridge, FallBackOnlyInTheAnalysisPhase) {
  const struct {
    int phase;
    int expect;
    const char* message;
  } cases[] = {
      {ZQ_LINSOLVER_PHASE_ANALYZE, ZQ_RC_LINEAR_SOLVER_ERR,
       "WARNING: User routine for linsolver_callback returned -522.\n"
       "         Using Zoquel internal linear solver for this system.\n"},
      {ZQ_LINSOLVER_PHASE_FACTOR, ZQ_RC_CALLBACK_ERR, "ERROR: User routine for linsolver_callback returned -522.\n"},
      {ZQ_LINSOLVER_PHASE_SOLVE, ZQ_RC_CALLBACK_ERR, "ERROR: User routine for linsolver_callback returned -522.\n"},
  };
  for (const auto& c : cases) {
    Bridge b;
    b.host.rc = ZQ_RC_LINEAR_SOLVER_ERR;
    // A valid count keeps the missing-negeig message out of the factorisation case, leaving the
    // return code as the one cause of failure.
    b.host.negeig = 0;
    System sys;
    EXPECT_EQ(sys.call(b.zq, c.phase), c.expect) << c.phase;
    EXPECT_EQ(b.take(), c.message) << c.phase;
    // The caller's arrays must be 1-based again on the failing paths too, or a fall-back solver
    // would read shifted indices.
    EXPECT_EQ(sys.starts, (std::vector<int64_t>{1, 3, 4, 5}));
    EXPECT_EQ(sys.rows, (std::vector<int>{1, 2, 2, 3}));
  }
}

TEST(LinsolverBridge, NegeigLeftUnsetFailsOnlyForDirectAndSqp) {
  for (int algorithm = 0; algorithm <= 5; ++algorithm) {
    SCOPED_TRACE(algorithm);
    Bridge b;
    b.zq->eff.algorithm = algorithm;
    System sys;
    // The option words are looked up rather than written as numbers, so the test follows the
    // option table.
    const bool needs = algorithm == optWord("algorithm", "direct") || algorithm == optWord("algorithm", "sqp");
    EXPECT_EQ(sys.call(b.zq, ZQ_LINSOLVER_PHASE_FACTOR), needs ? ZQ_RC_CALLBACK_ERR : 0);
    // The unset -1 does not reach the caller: 99 is replaced by 0 whether or not the call fails.
    EXPECT_EQ(sys.negeig, 0);
    EXPECT_EQ(b.take(), needs ? "ERROR: User routine for linsolver callback requires\n"
                                "       non-negative 'negeig' value for factorization phase\n"
                                "       when using algorithm=" +
                                    std::to_string(algorithm) + ".\n"
                              : "");
  }
}

TEST(LinsolverBridge, FailingSolveStillCopiesItsSolution) {
  Bridge b;
  b.host.rc = -1;
  b.host.solutionValue = 7;
  System sys;
  EXPECT_EQ(sys.call(b.zq, ZQ_LINSOLVER_PHASE_SOLVE), ZQ_RC_CALLBACK_ERR);
  // The entries are 7 + i, so the -1 markers are overwritten although the call reports an error.
  EXPECT_EQ(sys.solution, (std::vector<double>{7, 8, 9}));
  EXPECT_EQ(b.take(), "ERROR: User routine for linsolver_callback returned -1.\n");
}

TEST(LinsolverBridge, WithoutRoutine) {
  TestModel m;
  System sys;
  EXPECT_EQ(sys.call(m.zq, ZQ_LINSOLVER_PHASE_ANALYZE), ZQ_RC_CALLBACK_ERR);
  EXPECT_EQ(m.take(), "ERROR: User routine for linsolver callback undefined.\n");
  // The missing routine is reported with the caller's starts still 1-based.
  EXPECT_EQ(sys.starts, (std::vector<int64_t>{1, 3, 4, 5}));
}

}  // namespace
