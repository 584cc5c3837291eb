// Tasks of the parallel task framework and the task tree they form. A task is
// created by the code that adds it, owned by the framework from then on, run
// once by a worker and destroyed right after it finished.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace treesearch {

class AbstractMachineGlobalData;
class AbstractTimeStampData;

// Private result record of a running task. The framework creates it when the
// task starts and points it at the record of the start time stamp, which it
// keeps alive (and unchanged) while the task runs.
class TaskDynamicData {
 public:
  virtual ~TaskDynamicData() = default;

  AbstractTimeStampData const* time_stamp_data = nullptr;
};

class AbstractTask {
 public:
  // One node of the task tree, shared by its task and its children's nodes.
  struct TaskNode {
    long long id = 0;
    std::shared_ptr<TaskNode> parent;
    long long depth = 0;
    long long child_index = 0;
    long long number_of_children = 0;

    // The root's id, then "_" and the child index for every level below it.
    std::string get_string_id() const;
  };

  // Information record of a task; derived tasks carry what their queues and
  // logs need.
  class AbstractTaskInfo {
   public:
    virtual ~AbstractTaskInfo() = default;
  };

  explicit AbstractTask(AbstractMachineGlobalData& machine);
  AbstractTask(AbstractTask const&) = delete;
  AbstractTask& operator=(AbstractTask const&) = delete;

  virtual std::unique_ptr<TaskDynamicData> new_dynamic_data();
  virtual ~AbstractTask();
  virtual std::unique_ptr<AbstractTaskInfo> new_task_info();
  // Queues serve the lexicographically smallest vector first; it must not
  // change while the task waits in a queue.
  virtual std::vector<double> get_priority() const;
  virtual double get_depth() const;
  // Time stamps after its start at which the task's results are merged; >= 1.
  virtual long long get_targeted_time_stamp() = 0;
  // Defined once the task has been added (it has a node then).
  virtual std::string get_string_id() const;
  // Last column of the task schedule.
  virtual std::string get_extra_info(TaskDynamicData const& data) const;
  // The task's work; called once, by one worker, outside the framework mutex.
  virtual void run() = 0;

  // Adds a child of this (running) task to the framework.
  void add_task(std::unique_ptr<AbstractTask>&& task);
  // This task waits for `other`: call before either is added.
  void add_predecessor(AbstractTask& other);
  // Deterministic order of task nodes: true when a task of node `a` is served
  // after one of node `b` among equal priorities (shallower after deeper; at
  // equal depth, larger child index at the nearest common ancestor, or larger
  // root id, after). False for a node with itself.
  static bool compare(std::shared_ptr<TaskNode> const& a, std::shared_ptr<TaskNode> const& b);

  std::shared_ptr<TaskNode> const& get_node() const { return node; }

 protected:
  friend class AbstractMachineGlobalData;

  AbstractMachineGlobalData& machine;
  std::shared_ptr<TaskNode> node;
  std::unique_ptr<AbstractTaskInfo> task_info;
  long long number_of_predecessors = 0;
  std::vector<AbstractTask*> successors;  // not owned
};

}  // namespace treesearch
