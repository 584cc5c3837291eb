// Registering tasks: ids, task nodes, available time stamps, predecessors, the
// quota of each stamp, and every refusal with its exact type and text.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>

#include <atomic>
#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <typeinfo>
#include <vector>

#include "bench/toy_harness_util.h"

namespace {

using toy::ScriptTask;
using toy::ToyMachine;

// The numbers go in unchecked: the refusal rows pass 0 here and rely on the machine's constructor
// to raise.
toy::Parameters parallel(long long threads, long long quota) {
  toy::Parameters p;
  p.number_of_threads = threads;
  p.number_of_tasks_per_time_stamp = quota;
  return p;
}

// Registers a task with no father. The raw pointer is read before the move empties `task`; the
// machine owns the task from then on, and callers follow the pointer only while the task is still
// waiting, before run().
ScriptTask* addRoot(ToyMachine& machine, long long target, ScriptTask::Body body = {},
                    std::vector<double> priority = {}) {
  auto task = std::make_unique<ScriptTask>(machine, target, std::move(body), std::move(priority));
  ScriptTask* raw = task.get();
  machine.add_task(nullptr, std::move(task));
  return raw;
}

// Start stamp of every task by its string id, from the schedule rows.
std::map<std::string, long long> startStamps(ToyMachine const& machine) {
  std::map<std::string, long long> out;
  // A later row for the same task would overwrite an earlier one. Both tests that read these rows
  // set `gantt_prefix` before they build the machine.
  for (auto const& row : machine.gantt_tasks()) out[row.task] = row.time_stamp;
  return out;
}

// Each caller passes a name of its own, so two tests do not share output files. The directory is
// created first because the environment may name one that does not exist yet.
std::string scratchPrefix(const char* name) {
  const char* base = std::getenv("ZQ_TEST_TMP");
  std::string dir = base ? base : "/tmp";
  std::filesystem::create_directories(dir);
  return dir + "/" + name;
}

// run() is not called here: ids, nodes and stamps must already be set by registration alone. A
// null father gives depth 0 and no parent, and both roots are still counted as remaining at the
// end.
TEST(Registration, FirstTaskIsRootZeroAvailableAtZero) {
  ToyMachine machine(toy::Parameters{});
  ScriptTask* first = addRoot(machine, 1);
  ASSERT_NE(first->get_node(), nullptr);
  EXPECT_EQ(first->get_node()->id, 0);
  EXPECT_EQ(first->get_node()->depth, 0);
  EXPECT_EQ(first->get_node()->parent, nullptr);
  EXPECT_EQ(first->get_string_id(), "0");
  EXPECT_EQ(machine.get_not_yet_available_task_data(*first).available_time_stamp, 0);
  ScriptTask* second = addRoot(machine, 1);
  EXPECT_EQ(second->get_node()->id, 1);
  EXPECT_EQ(machine.get_number_of_remaining_tasks(), 2);
}

// The root starts at 0 and targets 2, so its child may start at 2 and not at 1, although stamp 1
// comes first.
TEST(Registration, ChildIsAvailableAtItsFathersTarget) {
  toy::Parameters p = parallel(2, 2);
  p.gantt_prefix = scratchPrefix("child_available");
  ToyMachine machine(p);
  long long child_available = -1;
  // The body runs inside run(), so what it captures by reference must outlive that call;
  // `child_available` is read only after run() has returned.
  addRoot(machine, 2, [&](ScriptTask& root) {
    auto child = std::make_unique<ScriptTask>(root.toy(), 1);
    ScriptTask* raw = child.get();
    root.add_task(std::move(child));
    // Asked from inside the father, while the child is certain to be waiting still; after run() it
    // would no longer be in the waiting set.
    child_available = machine.get_not_yet_available_task_data(*raw).available_time_stamp;
  });
  machine.run();
  EXPECT_EQ(child_available, 2);
  EXPECT_EQ(startStamps(machine), (std::map<std::string, long long>{{"0", 0}, {"0_0", 2}}));
}

// Two fathers run at once and add their children alternately, so the ids
// interleave; the child indices count each father's own children.
TEST(Registration, ChildIndicesCountTheFathersChildrenWhateverTheIds) {
  // The quota of 2 and the two workers put both fathers in stamp 0 together. With either at 1, one
  // father would wait for a turn the other could not pass on.
  ToyMachine machine(parallel(2, 2));
  // Even values are father 0's turn, odd values father 1's.
  std::atomic<int> turn{0};
  // Each father appends only to its own vector, so no lock is needed. The shared pointers keep the
  // nodes readable after the tasks themselves have ended.
  std::vector<std::shared_ptr<treesearch::AbstractTask::TaskNode>> nodes[2];
  auto father = [&](int me) {
    // `me` is copied because the outer call has returned long before the body runs; the other
    // captures are locals of the test, which outlive run().
    return [&, me](ScriptTask& task) {
      for (int k = 0; k < 3; ++k) {
        // The wait is bounded so that fathers that fail to overlap lead to failed checks below and
        // not to a hang.
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (turn.load() % 2 != me && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        auto child = std::make_unique<ScriptTask>(task.toy(), 1);
        ScriptTask* raw = child.get();
        task.add_task(std::move(child));
        nodes[me].push_back(raw->get_node());
        // The turn passes only after the child is registered, which fixes the ids: the roots hold
        // 0 and 1, father 0 takes 2, 4 and 6, father 1 takes 3, 5 and 7.
        turn.fetch_add(1);
      }
    };
  };
  addRoot(machine, 1, father(0));
  addRoot(machine, 1, father(1));
  machine.run();
  for (int me = 0; me < 2; ++me) {
    ASSERT_EQ(nodes[me].size(), 3u);
    for (long long k = 0; k < 3; ++k) {
      EXPECT_EQ(nodes[me][k]->child_index, k);
      EXPECT_EQ(nodes[me][k]->depth, 1);
      // The string id is built from the father's string id and the child index, not from the
      // numeric id: father 1's last child has id 7 but is named "1_2".
      EXPECT_EQ(nodes[me][k]->get_string_id(), std::to_string(me) + "_" + std::to_string(k));
    }
  }
  EXPECT_EQ(nodes[0][1]->id, 4);  // ids 2..7 alternate between the fathers
  EXPECT_EQ(nodes[1][1]->id, 5);
}

TEST(Registration, PredecessorsDelayTheirSuccessor) {
  toy::Parameters p = parallel(2, 3);
  p.gantt_prefix = scratchPrefix("predecessors");
  ToyMachine machine(p);
  addRoot(machine, 1, [](ScriptTask& root) {
    auto first = std::make_unique<ScriptTask>(root.toy(), 2);    // starts at 1, targets 3
    auto second = std::make_unique<ScriptTask>(root.toy(), 4);   // starts at 1, targets 5
    auto waiter = std::make_unique<ScriptTask>(root.toy(), 1);   // available at 1 by itself
    // The links are made before any of the three tasks is registered. They refer to the task
    // objects, whose addresses do not change when the owning pointers are moved below.
    waiter->add_predecessor(*first);
    waiter->add_predecessor(*second);
    // The waiter is registered ahead of its predecessors and so becomes "0_0"; the delay must not
    // depend on the predecessors having come first.
    root.add_task(std::move(waiter));
    root.add_task(std::move(first));
    root.add_task(std::move(second));
  });
  machine.run();
  // The waiter starts at the latest of its father's target 1 and its predecessors' targets 3 and
  // 5, hence 5. The quota of 3 leaves room for both predecessors at stamp 1.
  EXPECT_EQ(startStamps(machine),
            (std::map<std::string, long long>{{"0", 0}, {"0_0", 5}, {"0_1", 1}, {"0_2", 1}}));
}

// The quota moves the best tasks to the current list, the best one last.
TEST(Registration, QuotaMovesTheBestQueuedTasks) {
  // The smallest priority value is the best. With 10 queued, id 9 has priority 0 and id 6 has
  // priority 3, so the quota of 4 takes 6 to 9 and puts 9 at the back. With 2 queued the quota is
  // not filled and both move.
  struct Case {
    long long queued;
    std::vector<std::string> current;  // front to back
  };
  const Case cases[] = {
      {10, {"6", "7", "8", "9"}},
      {2, {"0", "1"}},
  };
  for (const Case& c : cases) {
    ToyMachine machine(parallel(1, 4));
    std::vector<std::string> seen;
    machine.after_merge_tasks = [&](ToyMachine& m) {
      // With 10 queued, later stamps start the six tasks left over; without this test their ids
      // would be appended to `seen` as well.
      if (m.current_time_stamp() != 0) return;
      for (auto const& task : m.current_tasks()) seen.push_back(task->get_string_id());
    };
    // Priorities decreasing with the id: the queue must reorder them.
    for (long long id = 0; id < c.queued; ++id) addRoot(machine, 1, {}, {double(c.queued - 1 - id)});
    machine.run();
    EXPECT_EQ(seen, c.current) << c.queued << " queued";
  }
}

// ---- refusals ---------------------------------------------------------------

struct Failure {
  // Stays null when nothing was raised. Pointing at the type is fine after the exception is gone,
  // since type_info objects live until the program ends; the text has to be copied.
  const std::type_info* type = nullptr;
  std::string text;
};

Failure capture(std::function<void()> const& action) {
  try {
    action();
  } catch (std::exception const& e) {
    // typeid on the reference gives the type actually thrown. This matters because
    // invalid_argument and out_of_range both derive from logic_error, which other rows expect.
    return {&typeid(e), e.what()};
  }
  return {};
}

// Runs `action` from inside a running task (id 0, started at 0, target 1) on
// a machine with two workers and returns what it raised.
Failure fromRunningTask(std::function<void(ScriptTask&)> const& action) {
  ToyMachine machine(parallel(2, 1));
  Failure failure;
  // The exception is caught inside the body, so it never reaches the worker, and run() ends
  // normally before `failure` is read.
  addRoot(machine, 1, [&](ScriptTask& task) { failure = capture([&] { action(task); }); });
  machine.run();
  return failure;
}

// Runs a machine whose stamp-0 list is tampered with by `tamper`, and returns
// what run() raised.
Failure fromTamperedRun(long long threads, std::function<void(ToyMachine&)> const& prepare,
                        std::function<void(ToyMachine&)> const& tamper) {
  ToyMachine machine(parallel(threads, 2));
  prepare(machine);
  // Limited to stamp 0 so that a run which goes on is not tampered with again at each later stamp.
  machine.after_merge_tasks = [&](ToyMachine& m) {
    if (m.current_time_stamp() == 0) tamper(m);
  };
  return capture([&] { machine.run(); });
}

// A task body that keeps its task running until the machine is told to end, or for five seconds if
// that never happens.
void waitForStop(ScriptTask& task) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!task.toy().needs_to_end() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::microseconds(100));
}

TEST(Registration, EveryRefusalHasItsTypeAndText) {
  const std::string not_running_0 = "'get_running_task_data' called for task with id '0' and string id '0' which is not running.";
  struct Case {
    const char* name;
    // A function, so each row builds its machine only when the loop reaches it and under that
    // row's trace.
    std::function<Failure()> failure;
    const std::type_info& type;
    std::string text;
  };
  const Case cases[] = {
      {"quota below 1", [] { return capture([] { ToyMachine m(parallel(1, 0)); }); },
       typeid(std::invalid_argument), "The number of tasks per time stamp must be at least 1; got 0."},
      {"threads below 1", [] { return capture([] { ToyMachine m(parallel(0, 1)); }); },
       typeid(std::invalid_argument), "The number of threads must be at least 1; got 0."},
      {"null task",
       [] {
         ToyMachine m(toy::Parameters{});
         return capture([&] { m.add_task(nullptr, nullptr); });
       },
       typeid(std::invalid_argument), "Input task must not be 'nullptr'."},
      {"relative target below 1, named by the id it would get",
       [] {
         ToyMachine m(toy::Parameters{});
         // Takes id 0, so the refused task below is named 1 in the text.
         addRoot(m, 1);
         return capture([&] { addRoot(m, 0); });
       },
       typeid(std::invalid_argument),
       "A task can only target time stamps greater or equal to its starting time stamp + 1. Added task 1 targets "
       "its starting time stamp + 0."},
      {"father not running",
       [] {
         ToyMachine m(toy::Parameters{});
         ScriptTask* waiting = addRoot(m, 1);
         // run() was never called, so the father is registered but only waiting.
         Failure f = capture([&] { m.add_task(waiting, std::make_unique<ScriptTask>(m, 1)); });
         // The refused task took no id and no child index.
         addRoot(m, 1);
         // The father and the root added after the refusal; 3 would mean that the refused task had
         // been kept.
         EXPECT_EQ(m.get_number_of_remaining_tasks(), 2);
         EXPECT_EQ(waiting->get_node()->number_of_children, 0);
         return f;
       },
       typeid(std::invalid_argument),
       "The father of a task must be a currently running task. Task '0_0', id: '1'. Father: '0' id '0'."},
      {"id already waiting",
       [] {
         ToyMachine m(toy::Parameters{});
         addRoot(m, 1);
         // Winds the id counter back, so the next root is given the id of the one still waiting.
         m.set_next_task_id(0);
         return capture([&] { addRoot(m, 1); });
       },
       typeid(std::logic_error), "'not_yet_available_tasks_' already contains id '0."},
      {"running lookup of a waiting task",
       [] {
         ToyMachine m(toy::Parameters{});
         ScriptTask* t = addRoot(m, 1);
         return capture([&] { m.get_task_position(*t); });
       },
       typeid(std::invalid_argument), not_running_0},
      {"thread lookup and result filing of a waiting task",
       [] {
         ToyMachine m(toy::Parameters{});
         ScriptTask* t = addRoot(m, 1);
         Failure f = capture([&] { m.get_task_thread_id(*t); });
         EXPECT_EQ(f.text, capture([&] { m.get_task_dynamic_data(*t); }).text);
         // The function is empty too, yet the text is the one about the task: the running check
         // comes before the function is looked at.
         EXPECT_EQ(f.text, capture([&] { m.update_next_targeted_time_stamp_data(*t, {}); }).text);
         return f;
       },
       typeid(std::invalid_argument), not_running_0},
      {"waiting lookup of a running task",
       [] { return fromRunningTask([](ScriptTask& t) { t.toy().get_not_yet_available_task_data(t); }); },
       typeid(std::invalid_argument), not_running_0},
      {"missing time stamp",
       [] {
         ToyMachine m(toy::Parameters{});
         return capture([&] { m.get_time_stamp_data(7); });
       },
       typeid(std::out_of_range), "'get_time_stamp_data' called for time stamp '7' but doesn't contain it."},
      {"current time stamp before run",
       [] {
         // Before run() the current stamp is -1 and the next one is 0, and neither has data yet.
         ToyMachine m(toy::Parameters{});
         return capture([&] { m.get_current_time_stamp_data(); });
       },
       typeid(std::out_of_range), "'get_time_stamp_data' called for time stamp '-1' but doesn't contain it."},
      {"next time stamp before run",
       [] {
         ToyMachine m(toy::Parameters{});
         return capture([&] { m.get_next_time_stamp_data(); });
       },
       typeid(std::out_of_range), "'get_time_stamp_data' called for time stamp '0' but doesn't contain it."},
      {"empty result function",
       [] {
         // This task is running, so the call gets past the check on the task and fails on the
         // empty function itself.
         return fromRunningTask([](ScriptTask& t) { t.toy().update_next_targeted_time_stamp_data(t, {}); });
       },
       typeid(std::bad_function_call), std::bad_function_call().what()},
      {"target change by 0",
       [] { return fromRunningTask([](ScriptTask& t) { t.toy().change_targeted_time_stamp(t, 0); }); },
       typeid(std::invalid_argument),
       "A task can only change for a targeted time stamps greater or equal to its current targeted time stamp + "
       "1. Task 0 changed its targeted time stamp to its current time stamp + 0."},
      {"finish with r = 0",
       [] { return fromRunningTask([](ScriptTask& t) { t.toy().finish_targeted_time_stamp(t, 0); }); },
       typeid(std::invalid_argument),
       "A task can only change for a targeted time stamps greater or equal to its current targeted time stamp + "
       "1. Task 0 started at time stamp 0 targets its starting time stamp + 1 and changed its targeted time "
       "stamp to its current time stamp + 0."},
      {"finish with r = -2",
       [] { return fromRunningTask([](ScriptTask& t) { t.toy().finish_targeted_time_stamp(t, -2); }); },
       typeid(std::invalid_argument),
       "A task can only change for a targeted time stamps greater or equal to its current targeted time stamp + "
       "1. Task 0 started at time stamp 0 targets its starting time stamp + 1 and changed its targeted time "
       "stamp to its current time stamp + -2."},
      {"null task in the current list",
       [] {
         return fromTamperedRun(1, [](ToyMachine&) {},
                                [](ToyMachine& m) { m.current_tasks().push_back(nullptr); });
       },
       typeid(std::logic_error), "Get 'nullptr' from current_time_stamp_tasks_."},
      {"task without node in the current list",
       [] {
         // The task skips add_task, which is what gives a task its node.
         return fromTamperedRun(1, [](ToyMachine&) {},
                                [](ToyMachine& m) { m.current_tasks().push_back(std::make_unique<ScriptTask>(m, 1)); });
       },
       typeid(std::logic_error), "Get 'nullptr' from task->get_node()."},
      {"id already running",
       [] {
         // The real task holds id 0 by waiting for the stop, and the second worker is there to
         // take the twin meanwhile. With one worker the real task would have ended first.
         return fromTamperedRun(
             2, [](ToyMachine& m) { addRoot(m, 1, waitForStop); },
             [](ToyMachine& m) {
               auto twin = std::make_unique<ScriptTask>(m, 1);
               // Sharing the node gives the twin id 0 as well; registration would have handed it a
               // fresh id.
               twin->set_node(m.current_tasks().back()->get_node());
               m.current_tasks().insert(m.current_tasks().begin(), std::move(twin));
             });
       },
       typeid(std::logic_error), "'running_task_datas_' already contains id '0."},
      {"target below 1 when the task starts",
       [] {
         // The target is changed after registration, because add_task would already refuse 0. The
         // start of the task has to check it again.
         return fromTamperedRun(1, [](ToyMachine& m) { addRoot(m, 1); },
                                [](ToyMachine& m) { static_cast<ScriptTask&>(*m.current_tasks().back()).target = 0; });
       },
       typeid(std::invalid_argument),
       "A task can only target time stamps greater or equal to its starting time stamp + 1. Added task 0 targets "
       "its starting time stamp + 0."},
      {"null successor",
       [] {
         ToyMachine m(toy::Parameters{});
         // Adding the null successor raises nothing here; the refusal comes out of run().
         addRoot(m, 1)->add_null_successor();
         return capture([&] { m.run(); });
       },
       typeid(std::logic_error), "A task successor cannot be 'nullptr'."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Failure f = c.failure();
    // Fatal, because the next line dereferences the pointer; the rows after it are then not run. A
    // wrong type or text lets the loop go on.
    ASSERT_NE(f.type, nullptr) << "nothing raised";
    EXPECT_EQ(*f.type, c.type) << f.type->name();
    EXPECT_EQ(f.text, c.text);
  }
}

}  // namespace
