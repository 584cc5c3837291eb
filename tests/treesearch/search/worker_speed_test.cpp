// What the search keeps of a run must not depend on which worker was
// quicker: the point kept of equal points that tasks post to one record, and
// the stamps at which the search takes a progress step.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "treesearch/search/mip_fixture_util.h"
#include "treesearch/search/solution.h"

namespace {

using mipfix::FunctionTask;
using mipfix::Host;
using mipfix::Machine;
using zoquel::Solution;

std::shared_ptr<Solution> pointTagged(Machine& m, std::string const& tag) {
  std::vector<double> x = {1, 1, 0};
  double const c[2] = {2, 1};
  auto s = std::make_shared<Solution>(m, x.data(), c, 5.0, 0.0, 0.0, tag);
  s->feasible = true;
  return s;
}

// Records held by the record of the task's targeted stamp, read under the
// framework's lock.
size_t heldByTarget(Machine& m, FunctionTask& task) {
  size_t n = 0;
  m.update_next_targeted_time_stamp_data(task, [&n](treesearch::AbstractTimeStampData& r) {
    n = r.solution_pool->solutions.size();
  });
  return n;
}

void waitFor(std::function<bool()> const& done) {
  auto const deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_TRUE(done()) << "timed out";
}

// Two tasks of one stamp post the same point: the one started second
// finishes first. The record keeps the point of the task started first, as
// a single worker (which runs them in start order) would.
TEST(WorkerSpeed, EqualPointsKeepTheTagOfTheTaskStartedFirst) {
  Host host;
  Machine m(host.zq, 2);
  std::atomic<int> started{0};
  auto body = [&](FunctionTask& task, FunctionTask::DynamicData& data) {
    long long const position = m.get_task_position(task);
    started += 1;
    waitFor([&] { return started.load() == 2; });
    data.solutions.push_back(pointTagged(m, position == 0 ? "FRST" : "SCND"));
    // The task started first posts after the other has.
    if (position == 0) waitFor([&] { return heldByTarget(m, task) == 1; });
  };
  mipfix::runTasks(m, {body, body});
  auto const best = std::static_pointer_cast<Solution>(m.get_current_time_stamp_data().solution_pool->get_best_solution());
  ASSERT_TRUE(best);
  EXPECT_EQ(best->tag, "FRST");
  EXPECT_EQ(m.get_current_time_stamp_data().solution_pool->solutions.size(), 1u);
}

// A task that targets stamp 3 outlives one that targets stamp 1: when the
// second ends, the framework passes stamp 1 and stops at stamp 2, where no
// task can start, only because the first has not finished. Had the first
// been quicker, stamps 1 to 3 would have passed in one step, so the search
// takes no progress step at stamp 2.
TEST(WorkerSpeed, NoProgressStepWhileOnlyWaitingForTheNextStamp) {
  // The framework's current stamp, read under its lock.
  struct StampMachine : Machine {
    using Machine::Machine;
    long long stamp() {
      std::lock_guard<std::mutex> lock(mutex_);
      return current_time_stamp_;
    }
  };
  for (bool const farEndsLast : {true, false}) {
    SCOPED_TRACE(farEndsLast ? "the far task ends last" : "the far task ends first");
    Host host;
    StampMachine m(host.zq, 2);
    std::atomic<bool> farDone{false};
    auto far = std::make_unique<FunctionTask>(
        m,
        [&](FunctionTask&, FunctionTask::DynamicData&) {
          if (farEndsLast) waitFor([&] { return m.stamp() == 2; });
          farDone = true;
        },
        nullptr, -1, 3);
    auto near = std::make_unique<FunctionTask>(
        m,
        [&](FunctionTask&, FunctionTask::DynamicData&) {
          if (!farEndsLast) waitFor([&] { return farDone.load(); });
        },
        nullptr, -1, 1);
    m.add_task(nullptr, std::move(far));
    m.add_task(nullptr, std::move(near));
    m.run();
    EXPECT_TRUE(farDone.load());
    // A step when stamp 3 is reached and one at the end of the run.
    EXPECT_EQ(m.number_of_callbacks, 2);
  }
}

}  // namespace
