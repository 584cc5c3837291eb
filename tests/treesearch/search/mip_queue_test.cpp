// The MIP task queue: special slots of the flagged heuristic tasks, the
// withholding of a restarted root's tasks, and the order of destruction.
#include <gtest/gtest.h>

#include <cstdio>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "treesearch/search/mip_fixture_util.h"
#include "treesearch/search/mip_queue.h"

namespace {

using mipfix::Host;
using mipfix::Machine;
using zoquel::MachineTaskManager;

// Machine data with a current record, as a running search has.
class QueueMachine : public Machine {
 public:
  // Puts a fresh record in slot 0 and makes it the current one, so the restart tests can fill
  // get_current_time_stamp_data() without calling run().
  explicit QueueMachine(ZQ_context* host) : Machine(host, 1) {
    time_stamp_datas_[0] = new_time_stamp_data();
    current_time_stamp_ = 0;
  }
};

// A task with a given priority, ids and queue flags that logs its
// destruction.
class QueueTask : public zoquel::ZoquelTask {
 public:
  QueueTask(Machine& m, std::string name, std::vector<double> priority, std::vector<std::string>* log,
            long long root_id = -1, long long restart_id = -1, int slot = 0)
      : treesearch::AbstractTask(m), ZoquelTask(m, nullptr, -1), name(std::move(name)),
        priority(std::move(priority)), log(log) {
    get_task_info().root_id = root_id;
    get_task_info().restart_id = restart_id;
    get_task_info().use_special_slot_1 = slot == 1;
    get_task_info().use_special_slot_2 = slot == 2;
    // The counter is static, so node ids keep rising across all tests of the process and no two
    // tasks share one; no test may rely on a particular id.
    static long long next_id = 0;
    treesearch::AbstractTask::node = std::make_shared<TaskNode>();
    treesearch::AbstractTask::node->id = ++next_id;
  }
  ~QueueTask() override {
    // The log is borrowed, so the vector must outlive the task. A null log turns the logging off.
    if (log) log->push_back(name);
  }
  std::vector<double> get_priority() const override { return priority; }
  long long get_targeted_time_stamp() override { return 1; }
  std::string get_string_id() const override { return name; }
  void run() override {}

  std::string name;
  std::vector<double> priority;
  std::vector<std::string>* log;
};

// Takes the task by reference and leaves its ownership with the caller. The cast to a reference
// throws std::bad_cast if the task is of another type.
std::string nameOf(std::unique_ptr<treesearch::AbstractTask> const& task) {
  return task ? dynamic_cast<QueueTask&>(*task).name : std::string("(none)");
}

// A heap task's name: "h" and a number.
std::string heapName(int k) {
  // Sixteen characters hold "h", the longest 32-bit int with its sign, and the terminator.
  char text[16];
  std::snprintf(text, sizeof text, "h%d", k);
  return text;
}

struct QueueFixture : ::testing::Test {
  std::vector<std::string> destroyed;  // outlives the queue
  // Members are destroyed in reverse order: the queue with its remaining tasks first, then the
  // machine, then the host. Reordering them would leave the queue with a dangling machine.
  Host host;
  QueueMachine machine{host.zq};
  MachineTaskManager queue{machine};

  // The slot comes before the two ids here, but after them in QueueTask's constructor.
  void add(std::string name, std::vector<double> priority, int slot = 0, long long root = -1, long long restart = -1) {
    queue.add_task(std::make_unique<QueueTask>(machine, std::move(name), std::move(priority), &destroyed, root,
                                               restart, slot));
  }
  // The popped task is a temporary that dies at the end of this statement, so each pop that yields
  // a task also appends its name to `destroyed`.
  std::string pop() { return nameOf(queue.pop_best_task()); }
};

TEST_F(QueueFixture, EmptyQueueReturnsNothingButCountsTheCall) {
  EXPECT_EQ(queue.get_number_of_tasks(), 0);
  EXPECT_EQ(pop(), "(none)");
  EXPECT_EQ(pop(), "(none)");
  EXPECT_EQ(queue.number_of_pops, 2);
}

TEST_F(QueueFixture, HeapServesTheSmallestPriorityFirst) {
  // Priorities compare element by element: {0, 1} comes before {0, 2}, and both before {1}. The
  // tasks are added in another order, so insertion order cannot produce the expected result.
  add("b", {0.0, 2.0});
  add("c", {1.0});
  add("a", {0.0, 1.0});
  EXPECT_EQ(queue.get_number_of_tasks(), 3);
  EXPECT_EQ(pop(), "a");
  EXPECT_EQ(pop(), "b");
  EXPECT_EQ(pop(), "c");
}

TEST_F(QueueFixture, SpecialSlotServedAtOnceThenOnlyEvery512CallsWhileTheHeapHasTasks) {
  // The heap must not run empty before call 514, or the waiting slot would be served for that
  // reason. Calls 2 to 11 and 12 to 513 take 10 + 502 = 512 tasks, which leaves 88 of the 600.
  for (int k = 0; k < 600; ++k) add(heapName(1000 + k), {double(k)});
  add("rens1", {9e9}, 1);
  EXPECT_EQ(pop(), "rens1");  // call 1: a never-served slot passes at once
  EXPECT_EQ(queue.last_special_pop[0], 1);
  for (int k = 0; k < 10; ++k) EXPECT_EQ(pop(), heapName(1000 + k));
  add("rens2", {9e9}, 1);
  // Calls 12 ... 513 take heap tasks; call 514 is the first above 1 + 512.
  for (int call = 12; call <= 513; ++call) ASSERT_NE(pop(), "rens2") << call;
  EXPECT_EQ(pop(), "rens2");
  EXPECT_EQ(queue.number_of_pops, 514);
}

TEST_F(QueueFixture, WaitingSlotServedAsSoonAsTheHeapIsEmpty) {
  add("h", {0.0});
  add("rins1", {0.0}, 2);
  EXPECT_EQ(pop(), "rins1");
  // Slot two was served at call 1, so at call 2 the heap task goes first. At call 3 the heap is
  // empty and rins2 is served without waiting for 512 calls.
  add("rins2", {0.0}, 2);
  EXPECT_EQ(pop(), "h");
  EXPECT_EQ(pop(), "rins2");
}

TEST_F(QueueFixture, NewerFlaggedTaskReplacesTheWaitingOneUnrun) {
  add("h", {0.0});
  add("rens1", {0.0}, 1);
  add("rens2", {0.0}, 1);
  // Checked before any pop, because a popped task logs its destruction too. The count of 2 below
  // is "h" plus the replacement.
  EXPECT_EQ(destroyed, std::vector<std::string>{"rens1"});
  EXPECT_EQ(queue.get_number_of_tasks(), 2);
  EXPECT_EQ(pop(), "rens2");
}

TEST_F(QueueFixture, BothSlotsWithAnEmptyHeapServeSlotOneFirst) {
  // Slot two is filled first, so the expected order comes from the slot numbers and not from the
  // order of arrival.
  add("rins", {0.0}, 2);
  add("rens", {0.0}, 1);
  EXPECT_EQ(pop(), "rens");
  EXPECT_EQ(pop(), "rins");
  EXPECT_EQ(pop(), "(none)");
}

TEST_F(QueueFixture, TaskWithBothFlagsGoesToSlotOne) {
  auto task = std::make_unique<QueueTask>(machine, "both", std::vector<double>{0.0}, &destroyed, -1, -1, 1);
  // The constructor sets at most one of the two flags, so the second is set by hand.
  task->get_task_info().use_special_slot_2 = true;
  queue.add_task(std::move(task));
  EXPECT_TRUE(queue.special_task[0]);
  EXPECT_FALSE(queue.special_task[1]);
}

TEST_F(QueueFixture, RestartedRootWithholdsTheWholeHeapWhileItsFirstAttemptHasOpenNodes) {
  auto& record = machine.get_current_time_stamp_data();
  // The entry holds processed nodes, open nodes, highest depth and current restart id. Here root 0
  // has two open nodes and still runs restart 0, while the best heap task belongs to restart 1.
  // That holds back "other" too, although it has no root.
  record.branch_and_bound_infos = {{0, 2, 0, 0}};
  add("restart1", {1.0, -3.0}, 0, 0, 1);
  add("other", {2.0}, 0, -1, -1);
  add("rens", {0.0}, 1);
  EXPECT_EQ(pop(), "rens");  // slots are never withheld
  EXPECT_EQ(pop(), "(none)");
  EXPECT_EQ(queue.get_number_of_tasks(), 2);

  // The root restarted: its restart id is in use.
  record.branch_and_bound_infos[0].current_restart_id = 1;
  EXPECT_EQ(pop(), "restart1");
  EXPECT_EQ(pop(), "other");
}

TEST_F(QueueFixture, RestartTasksRunOnceTheFirstAttemptHasNoOpenNode) {
  auto& record = machine.get_current_time_stamp_data();
  // The current restart id is still 0, as in the withholding test; only the open count of 0 lets
  // the task through.
  record.branch_and_bound_infos = {{3, 0, 2, 0}};
  add("restart1", {1.0, -3.0}, 0, 0, 1);
  EXPECT_EQ(pop(), "restart1");
}

TEST_F(QueueFixture, RootWithoutRecordNeverWithholds) {
  add("root2", {1.0, -3.0}, 0, 2, 1);
  EXPECT_EQ(pop(), "root2");
}

TEST(MipQueue, DestroysHeapTasksThenSlotTwoThenSlotOne) {
  Host host;
  QueueMachine machine(host.zq);
  std::vector<std::string> destroyed;
  {
    MachineTaskManager queue(machine);
    queue.add_task(std::make_unique<QueueTask>(machine, "rens", std::vector<double>{0.0}, &destroyed, -1, -1, 1));
    queue.add_task(std::make_unique<QueueTask>(machine, "rins", std::vector<double>{0.0}, &destroyed, -1, -1, 2));
    queue.add_task(std::make_unique<QueueTask>(machine, "h1", std::vector<double>{1.0}, &destroyed));
    // Leaving the scope below destroys the queue with all four tasks. Only the last two positions
    // are checked, so the order among the heap tasks stays open.
    queue.add_task(std::make_unique<QueueTask>(machine, "h2", std::vector<double>{2.0}, &destroyed));
  }
  ASSERT_EQ(destroyed.size(), 4u);
  EXPECT_EQ(destroyed[2], "rins");
  EXPECT_EQ(destroyed[3], "rens");
}

TEST(MipQueue, SearchStateMakesTheMipQueue) {
  Host host;
  Machine machine(host.zq, 1);
  auto queue = machine.create_task_manager();
  // The cast gives null both for another type and for an empty pointer, so this also covers a
  // factory that returns nothing.
  EXPECT_NE(dynamic_cast<MachineTaskManager*>(queue.get()), nullptr);
}

}  // namespace
