// Task queues of the framework: the interface, the order of tasks and the
// default queue, a binary heap that serves the best task first.
#pragma once

#include <memory>
#include <vector>

#include "treesearch/framework/task.h"

namespace treesearch {

class AbstractMachineGlobalData;

// Machine-wide queue of tasks that are ready to run. Called only under the
// framework mutex; owns every task it holds.
class AbstractMachineTaskManager {
 public:
  explicit AbstractMachineTaskManager(AbstractMachineGlobalData& machine) : machine(machine) {}
  AbstractMachineTaskManager(AbstractMachineTaskManager const&) = delete;
  AbstractMachineTaskManager& operator=(AbstractMachineTaskManager const&) = delete;
  virtual ~AbstractMachineTaskManager() = default;

  virtual long long get_number_of_tasks() = 0;
  virtual void add_task(std::unique_ptr<AbstractTask>&& task) = 0;
  // The task to run next, or an empty pointer (the caller then takes no
  // further task at this time-stamp change).
  virtual std::unique_ptr<AbstractTask> pop_best_task() = 0;

 protected:
  AbstractMachineGlobalData& machine;
};

// True when task a is to be served after task b: the lexicographically smaller
// priority vector first (a proper prefix before its extensions); equal vectors
// fall back to the task-tree order of AbstractTask::compare. A strict total
// order on distinct nodes with NaN-free priorities.
class PriorityTaskComparator {
 public:
  bool operator()(std::unique_ptr<AbstractTask> const& a, std::unique_ptr<AbstractTask> const& b) const;
};

// A queued task with the priority vector it had when it was queued (it does
// not change while the task waits): the heap compares the stored vectors
// instead of building two for every comparison.
struct QueuedTask {
  std::vector<double> priority;
  std::unique_ptr<AbstractTask> task;
};

class BfsMachineTaskManager : public AbstractMachineTaskManager {
 public:
  explicit BfsMachineTaskManager(AbstractMachineGlobalData& machine)
      : AbstractMachineTaskManager(machine) {}
  ~BfsMachineTaskManager() override;

  long long get_number_of_tasks() override;
  void add_task(std::unique_ptr<AbstractTask>&& task) override;
  std::unique_ptr<AbstractTask> pop_best_task() override;
  // The front task without removing it; null when empty.
  virtual AbstractTask* get_best_task();

 private:
  std::vector<QueuedTask> tasks;  // heap, best at the front
};

}  // namespace treesearch
