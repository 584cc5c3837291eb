// Running out of memory anywhere in a solve: for each road a solve can take,
// the k-th allocation attempt fails, for k spread over every attempt the road
// makes (each one while the count is small). The solve must end with -503 (or
// with the result it reaches anyway, where the failure hit a part that gives
// up quietly, or -600 where a meta-solver could not make a thread's
// sub-context), leave a context on which the next solve succeeds, and leak
// nothing (LeakSanitizer reports at exit in the sanitizer build).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "core/failure.h"
#include "solve/meta_frame.h"
#include "solve/driver_fixture.h"
#include "zoquel.h"

namespace {

using driver_test::DriverModel;

constexpr int64_t kArmedFar = int64_t(1) << 50;
constexpr int kMaxPoints = 250;  // failure points tried per road
constexpr int kMaxMetaPoints = 60;  // per meta-solve road (each solve runs several)

struct SeamOff {
  ~SeamOff() { zqAllocFailAt(0); }
};

std::string sample(const char* file) { return std::string(ZQ_SAMPLE_DATA_DIR) + "/" + file; }

// A model ready to solve, built without the seam.
struct Road {
  const char* name;
  std::function<void(TestModel&)> build;
};

double objective(ZQ_context* zq) {
  double f = NAN;
  EXPECT_EQ(ZQ_get_obj_value(zq, &f), 0);
  return f;
}

void quiet(TestModel& m) { EXPECT_EQ(ZQ_set_int_param(m.zq, ZQ_PARAM_OUTLEV, 0), 0); }

void loadSample(TestModel& m, const char* file) {
  ASSERT_EQ(ZQ_load_mps_file(m.zq, sample(file).c_str()), 0) << m.take();
}

void setAlgorithm(TestModel& m, const char* word) {
  EXPECT_EQ(ZQ_set_char_param_by_name(m.zq, "algorithm", word), 0) << word;
}

const Road kRoads[] = {
    {"presolve + interior point, LP",
     [](TestModel& m) {
       loadSample(m, "afiro.mps");
       setAlgorithm(m, "direct");
     }},
    {"presolve + active set, LP",
     [](TestModel& m) {
       loadSample(m, "afiro.mps");
       setAlgorithm(m, "active");
     }},
    {"presolve + active set, QP",
     [](TestModel& m) {
       loadSample(m, "share2qp.mps");
       setAlgorithm(m, "active");
     }},
    {"presolve + interior point, QP",
     [](TestModel& m) {
       loadSample(m, "share2qp.mps");
       setAlgorithm(m, "direct");
     }},
};

// Solves the built model once unarmed (the reference), counts the attempts
// of a re-solve, then re-solves with each failure point in turn.
void sweep(const std::function<std::shared_ptr<TestModel>()>& make, const char* name, int maxPoints = kMaxPoints) {
  SCOPED_TRACE(name);
  SeamOff off;
  // shared_ptr: it deletes the model as the type it was made as.
  std::shared_ptr<TestModel> m = make();
  quiet(*m);
  const int rc0 = ZQ_solve(m->zq);
  ASSERT_EQ(rc0, 0) << m->take();
  const double f0 = objective(m->zq);
  zqAllocFailAt(kArmedFar);
  ASSERT_EQ(ZQ_solve(m->zq), rc0);
  const int64_t attempts = kArmedFar - zqAllocSeamLeft();
  zqAllocFailAt(0);
  ASSERT_GT(attempts, 0);
  const int64_t step = std::max<int64_t>(1, attempts / maxPoints);
  int failed = 0;
  for (int64_t k = 1; k <= attempts; k += step) {
    zqAllocFailAt(k);
    const int rc = ZQ_solve(m->zq);
    zqAllocFailAt(0);
    if (rc == ZQ_RC_OUT_OF_MEMORY) ++failed;
    EXPECT_TRUE(rc == ZQ_RC_OUT_OF_MEMORY || rc == rc0 || rc == ZQ_RC_INTERNAL_ERROR)
        << "allocation " << k << " of " << attempts << ": rc " << rc;
    const int again = ZQ_solve(m->zq);
    ASSERT_EQ(again, rc0) << "after allocation " << k << " failed: " << m->take();
    EXPECT_NEAR(objective(m->zq), f0, 1e-7 * std::max(1.0, std::abs(f0))) << "after allocation " << k;
    m->take();
  }
  // Most failure points end the solve: a sweep that never fails one has not
  // reached the solve's allocations.
  EXPECT_GT(failed, 0);
}

TEST(OutOfMemorySweep, PresolvedLpAndQpSolves) {
  for (const Road& r : kRoads) {
    sweep(
        [&] {
          auto m = std::make_shared<TestModel>();
          r.build(*m);
          return m;
        },
        r.name);
  }
}

// SQP, multistart (one and two threads) and the multi-algorithm mode on the
// callback model.
TEST(OutOfMemorySweep, SqpAndMetaSolves) {
  const struct {
    const char* name;
    std::function<void(DriverModel&)> set;
    int points;
  } cases[] = {
      {"sqp", [](DriverModel& m) { m.setInt("algorithm", 4); }, kMaxPoints},
      {"multistart",
       [](DriverModel& m) {
         m.setInt("ms_enable", 1);
         m.setInt("ms_maxsolves", 3);
       },
       kMaxMetaPoints},
      {"multistart, two threads",
       [](DriverModel& m) {
         m.setInt("ms_enable", 1);
         m.setInt("ms_maxsolves", 3);
         m.setInt("ms_numthreads", 2);
       },
       kMaxMetaPoints},
      {"multi-algorithm", [](DriverModel& m) { m.setInt("algorithm", 5); }, kMaxMetaPoints},
  };
  for (const auto& c : cases) {
    sweep(
        [&] {
          auto m = std::make_shared<DriverModel>();
          c.set(*m);
          return std::shared_ptr<TestModel>(m);
        },
        c.name, c.points);
  }
}

// The MPS reader: a load that runs out of memory returns -503 on a context
// that can be freed without a leak; a fresh context then loads the file.
TEST(OutOfMemorySweep, MpsReader) {
  SeamOff off;
  for (const char* file : {"afiro.mps", "share2qp.mps"}) {
    SCOPED_TRACE(file);
    int64_t attempts = 0;
    {
      TestModel m;
      zqAllocFailAt(kArmedFar);
      ASSERT_EQ(ZQ_load_mps_file(m.zq, sample(file).c_str()), 0);
      attempts = kArmedFar - zqAllocSeamLeft();
      zqAllocFailAt(0);
    }
    ASSERT_GT(attempts, 0);
    const int64_t step = std::max<int64_t>(1, attempts / kMaxPoints);
    for (int64_t k = 1; k <= attempts; k += step) {
      TestModel m;
      zqAllocFailAt(k);
      const int rc = ZQ_load_mps_file(m.zq, sample(file).c_str());
      zqAllocFailAt(0);
      // A definition call that ran out of memory reports it through the
      // reader's status for a failed definition.
      EXPECT_TRUE(rc == ZQ_RC_OUT_OF_MEMORY || rc == ZQ_MPS_DEFINITION_FAILED) << "allocation " << k << ": " << rc;
      TestModel again;
      EXPECT_EQ(ZQ_load_mps_file(again.zq, sample(file).c_str()), 0);
    }
  }
}

}  // namespace

namespace {

// The meta-solvers' best-result record: running out of memory at any of its
// arrays releases the ones made before (the sweep above rarely lands on
// these few allocations).
TEST(OutOfMemorySweep, MetaBestRecordReleasesWhatItMadeBefore) {
  SeamOff off;
  DriverModel m;
  quiet(m);
  ASSERT_EQ(ZQ_solve(m.zq), 0);
  for (int k = 1; k <= 4; ++k) {
    ZqMetaBest best;
    zqAllocFailAt(k);
    EXPECT_THROW(zqMetaBestInit(m.zq, &best), ZqFailure) << "allocation " << k;
    zqAllocFailAt(0);
    EXPECT_EQ(best.x, nullptr) << "allocation " << k;
    EXPECT_EQ(best.lambda, nullptr) << "allocation " << k;
    EXPECT_EQ(best.c, nullptr) << "allocation " << k;
    EXPECT_EQ(best.obj_grad, nullptr) << "allocation " << k;
  }
  ZqMetaBest best;
  zqMetaBestInit(m.zq, &best);
  EXPECT_NE(best.obj_grad, nullptr);
  zqMetaBestFree(&best);
}

}  // namespace
