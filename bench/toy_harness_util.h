// Toy search on the task framework, shared by the framework tests and the
// framework benchmark: a machine with its own time-stamp record and merge log,
// toy solutions, scripted tasks for edge cases, a random-looking task graph
// for the determinism runs and a regular graph for throughput measurements.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "treesearch/framework/machine_global_data.h"

namespace toy {

using treesearch::AbstractMachineGlobalData;
using treesearch::AbstractTask;
using treesearch::AbstractTimeStampData;
using treesearch::TaskDynamicData;
using Parameters = AbstractMachineGlobalData::Parameters;

uint64_t mix(uint64_t a, uint64_t b);
uint64_t hashString(std::string const& text);

class ToySolution : public treesearch::AbstractSolution {
 public:
  explicit ToySolution(double objective) : objective(objective) {}
  bool operator<(treesearch::AbstractSolution const& other) const override;
  double objective;
};

class ToyTimeStampData : public AbstractTimeStampData {
 public:
  using AbstractTimeStampData::AbstractTimeStampData;
  uint64_t hash_sum = 0;   // wrapping sum of the tasks' hashes
  long long toy_tasks = 0;
};

// Machine data of the toy search. Its merge writes one log line per merged
// stamp; its callback records the stamp it is called at and, on request,
// prints the framework's own trace. Hooks and accessors let tests look at and
// tamper with the framework's state.
class ToyMachine : public AbstractMachineGlobalData {
 public:
  explicit ToyMachine(Parameters const& parameters) : AbstractMachineGlobalData(parameters) {}

  std::string merge_log;
  bool print_trace = false;
  std::vector<long long> callback_stamps;
  std::function<void(ToyMachine&)> after_merge_tasks;

  long long current_time_stamp() const { return current_time_stamp_; }
  bool has_time_stamp_data(long long time_stamp) const;
  long long number_of_started_tasks() const { return number_of_started_tasks_; }
  std::vector<GanttTask> const& gantt_tasks() const { return gantt_tasks_; }
  std::vector<std::pair<long long, double>> const& time_stamp_changes() const { return time_stamp_changes_; }
  std::vector<std::unique_ptr<AbstractTask>>& current_tasks() { return current_time_stamp_tasks_; }
  void set_next_task_id(long long id) { next_task_id_ = id; }
  // Takes the mutex.
  long long start_time_stamp_of(AbstractTask const& task);

 protected:
  std::unique_ptr<AbstractTimeStampData> new_time_stamp_data() override;
  void merge_time_stamp_datas() override;
  void time_stamp_change_callback() override;
  void merge_tasks() override;
};

// A task whose work is a function; target, priority and extra text are fixed
// at construction.
class ScriptTask : public AbstractTask {
 public:
  using Body = std::function<void(ScriptTask&)>;
  ScriptTask(ToyMachine& machine, long long target, Body body = {}, std::vector<double> priority = {},
             std::string extra = "");

  long long get_targeted_time_stamp() override { return target; }
  std::vector<double> get_priority() const override { return priority; }
  std::string get_extra_info(TaskDynamicData const&) const override { return extra; }
  void run() override;

  ToyMachine& toy() { return toy_machine; }
  // Files processed/created node counts and an accumulated value into the
  // targeted record.
  void file(long long processed, long long created, double value);
  void add_null_successor() { successors.push_back(nullptr); }
  void set_node(std::shared_ptr<TaskNode> task_node) { node = std::move(task_node); }

  long long target;
  std::vector<double> priority;
  std::string extra;

 private:
  ToyMachine& toy_machine;
  Body body;
};

// Random-looking task graph whose shape depends only on string ids and on
// what each task reads in its start stamp's record.
struct GraphRule {
  long long max_depth = 10;
  uint64_t sleep_seed = 0;  // differs between runs: the sleeps change, nothing else may
  long long work_units_per_move = 16;
};

class GraphTask : public AbstractTask {
 public:
  GraphTask(ToyMachine& machine, GraphRule const& rule, long long depth, long long target, double priority);

  std::unique_ptr<TaskDynamicData> new_dynamic_data() override;
  long long get_targeted_time_stamp() override { return target; }
  std::vector<double> get_priority() const override { return {priority}; }
  std::string get_extra_info(TaskDynamicData const& data) const override;
  void run() override;

 private:
  GraphRule const& rule;
  long long depth;
  long long target;
  double priority;
};

// Regular graph for throughput: two children per task down to max_depth,
// relative targets by depth against the worker count as a branch-and-bound
// node sets them, and `work_iterations` of arithmetic per task.
struct BenchRule {
  long long max_depth = 16;
  long long workers = 1;
  long long work_iterations = 0;
};

long long nodeTarget(long long depth, long long workers);
double workUnit(long long iterations, double seed);

class BenchTask : public AbstractTask {
 public:
  BenchTask(AbstractMachineGlobalData& machine, BenchRule const& rule, long long depth);
  long long get_targeted_time_stamp() override { return nodeTarget(depth, rule.workers); }
  std::string get_extra_info(TaskDynamicData const& data) const override;
  void run() override;

 private:
  BenchRule const& rule;
  long long depth;
  double run_end = 0.0;  // seconds since the machine was made; for the time breakdown
};

// Keeps benchmark arithmetic from being optimised away.
extern std::atomic<double> work_sink;

}  // namespace toy
