// Running out of memory anywhere in a mixed-integer solve: for each road (the
// tree search at one and four threads with heuristics and cuts on, methods 2,
// 3 and 4; a MILP read from MPS and a MINLP given by callbacks), the k-th
// allocation attempt fails, for an even sample of k over every attempt the
// road makes. The solve must end with -503, or with the result it reaches
// anyway where the failure hit a part that gives up quietly, or with -600
// where a cut could not be applied for another reason, and then with its
// error message, on every road; the host lives, and nothing leaks
// (LeakSanitizer reports at exit in the sanitizer build).
//
// A second solve on the same context: after a -503 that came back from the
// method, the entry's sticky error refuses it with -515; after a -503 of the
// common steps before the method, or any other end, it solves the model
// again.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "core/context.h"
#include "core/failure.h"
#include "model/model.h"
#include "mip/convex_minlp_util.h"
#include "mip/mip_models.h"
#include "zoquel.h"

namespace {

using mip_test::MipModel;

constexpr int64_t kArmedFar = int64_t(1) << 50;

struct SeamOff {
  ~SeamOff() { zqAllocFailAt(0); }
};

void buildConvex(MipModel& t) { mip_test::buildConvexMinlp(t); }

void buildP0033(MipModel& t) {
  ASSERT_EQ(ZQ_load_mps_file(t.zq, (std::string(ZQ_SAMPLE_DATA_DIR) + "/p0033.mps").c_str()), 0) << t.take();
}

// Heuristics and cuts on, as a user who wants them all would set them.
void heuristicsAndCuts(MipModel& t) {
  t.intParam("mip_heuristic_strategy", 3);
  t.intParam("mip_cutting_plane", 1);
  t.intParam("mip_heuristic_feaspump", 1);
  t.intParam("mip_heuristic_lns", 3);
}

struct Figures {
  int points = 0, outOfMemory = 0, sticky = 0, absorbed = 0, cutFailures = 0;
};

// Solves once unarmed (the reference), counts the attempts of a second
// unarmed solve on a fresh model, then solves a fresh model with each
// sampled failure point.
Figures sweep(std::function<void(MipModel&)> const& build, int samples) {
  SeamOff off;
  int rc0 = 0;
  double f0 = 0.0;
  int64_t attempts = 0;
  {
    MipModel m;
    build(m);
    zqAllocFailAt(kArmedFar);
    rc0 = ZQ_solve(m.zq);
    attempts = kArmedFar - zqAllocSeamLeft();
    zqAllocFailAt(0);
    m.take();
    EXPECT_EQ(ZQ_get_obj_value(m.zq, &f0), 0);
  }
  EXPECT_GT(attempts, 0);
  Figures f;
#ifdef __SANITIZE_ADDRESS__
  // Whole searches run several times slower under the sanitizers: a quarter
  // of the points, spread over the same attempts.
  samples = std::max(4, samples / 4);
#endif
  int64_t const step = std::max<int64_t>(1, attempts / samples);
  for (int64_t k = 1; k <= attempts; k += step) {
    MipModel m;
    build(m);
    zqAllocFailAt(k);
    int const rc = ZQ_solve(m.zq);
    zqAllocFailAt(0);
    ++f.points;
    if (rc == ZQ_RC_OUT_OF_MEMORY) {
      ++f.outOfMemory;
      // The entry's sticky error (set when -503 came back from the method)
      // refuses the next solve with -515; a load that ran out of memory
      // refuses it with -503; a -503 from the common steps before the method
      // leaves the context to solve again.
      bool const sticky = m.zq->sticky_error != 0;
      int const again = ZQ_solve(m.zq);
      if (sticky) {
        ++f.sticky;
        EXPECT_EQ(again, ZQ_RC_ILLEGAL_CALL) << "allocation " << k << " of " << attempts;
      } else if (m.zq->model && m.zq->model->load_interrupted) {
        EXPECT_EQ(again, ZQ_RC_OUT_OF_MEMORY) << "allocation " << k << " of " << attempts;
      } else {
        EXPECT_EQ(again, rc0) << "allocation " << k << " of " << attempts << ": " << m.take();
      }
      continue;
    }
    if (rc == ZQ_RC_INTERNAL_ERROR) {
      std::string const out = m.take();
      EXPECT_TRUE(m.has(out, "ERROR: Failed to apply cut")) << "allocation " << k << ": " << out;
      ++f.cutFailures;
    } else {
      EXPECT_EQ(rc, rc0) << "allocation " << k << " of " << attempts << ": " << m.take();
      ++f.absorbed;
    }
    m.take();
    EXPECT_EQ(ZQ_solve(m.zq), rc0) << "after allocation " << k << ": " << m.take();
    double f1 = 0.0;
    EXPECT_EQ(ZQ_get_obj_value(m.zq, &f1), 0);
    EXPECT_NEAR(f1, f0, 1e-6 * std::max(1.0, std::abs(f0))) << "after allocation " << k;
  }
  // Some failure points end the solve: a sweep that never fails one has not
  // reached the solve's allocations.
  EXPECT_GT(f.outOfMemory, 0);
  std::printf("[ figures  ] %d points: %d out of memory (%d sticky), %d absorbed, %d cut failures (%lld attempts)\n",
              f.points, f.outOfMemory, f.sticky, f.absorbed, f.cutFailures, (long long)attempts);
  return f;
}

// The log of the search off; the exit lines and errors stay.
void quiet(MipModel& m) { m.intParam("mip_outlevel", 0); }

TEST(MipOutOfMemorySweep, TreeSearchMilpOneThread) {
  sweep(
      [](MipModel& m) {
        buildP0033(m);
        quiet(m);
        heuristicsAndCuts(m);
        m.intParam("mip_numthreads", 1);
      },
      40);
}

TEST(MipOutOfMemorySweep, TreeSearchMilpFourThreads) {
  sweep(
      [](MipModel& m) {
        buildP0033(m);
        quiet(m);
        heuristicsAndCuts(m);
        m.intParam("mip_numthreads", 4);
      },
      40);
}

TEST(MipOutOfMemorySweep, TreeSearchMinlpByCallbacks) {
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    sweep(
        [threads](MipModel& m) {
          buildConvex(m);
          quiet(m);
          heuristicsAndCuts(m);
          m.intParam("mip_numthreads", threads);
        },
        60);
  }
}

// Methods 2 to 4 solve many more sub-problems per model: fewer points each.
// Their sub-problem builds meet nothing but the failed allocation: no point
// may end with a cut that could not be applied.
void sweepMethod(int method) {
  for (bool milp : {false, true}) {
    SCOPED_TRACE(milp ? "MILP" : "MINLP");
    Figures const f = sweep(
        [method, milp](MipModel& m) {
          if (milp)
            buildP0033(m);
          else
            buildConvex(m);
          quiet(m);
          m.intParam("mip_method", method);
        },
        15);
    EXPECT_EQ(f.cutFailures, 0);
  }
}

TEST(MipOutOfMemorySweep, HybridMethod) { sweepMethod(2); }
TEST(MipOutOfMemorySweep, MixedIntegerSqp) { sweepMethod(3); }
TEST(MipOutOfMemorySweep, SequentialBranchAndBound) { sweepMethod(4); }

}  // namespace
