// Base of every task of the default MIP search: the tree node it works on
// and its cutting-plane round, its information record (root and restart ids,
// queue flags, log stream) and its private results. A task never writes the
// search state: its results reach the record of its targeted time stamp
// through DynamicData::merge_into, under the framework's mutex.
#pragma once

#include <chrono>
#include <fstream>
#include <memory>
#include <vector>

#include "treesearch/framework/abstract_node.h"
#include "treesearch/framework/task.h"
#include "treesearch/search/machine_data.h"

struct ZQ_context;

namespace zoquel {

class NodeNLPBB;

class ZoquelTask : public virtual treesearch::AbstractTask {
 public:
  class TaskInfo : public treesearch::AbstractTask::AbstractTaskInfo {
   public:
    long long root_id = -1;
    long long restart_id = -1;
    bool use_special_slot_1 = false;
    bool use_special_slot_2 = false;
    std::ofstream log_stream;
  };

  class DynamicData : public treesearch::TaskDynamicData {
   public:
    explicit DynamicData(ZoquelTask* task);
    DynamicData(DynamicData const& other);

    // The record of the start time stamp.
    MachineGlobalData::TimeStampData const& start_data() const;
    MachineGlobalData& machine() const;

    // Adds the counters of a solved sub-problem context.
    void update_from(ZQ_context* ctx);
    // Statistics, solutions (feasible ones without NaN only), lazy
    // constraints and their time into the targeted record.
    void merge_into(MachineGlobalData::TimeStampData& data) const;
    // Best own objective; +inf minimising, -inf maximising without one.
    double get_best_solution_value() const;
    // Some own solution beats the start pool's best (or the pool is empty).
    bool has_improved_best_solution() const;
    double get_elapsed_time() const;

    ZoquelTask* task;
    ZoquelNlpStatistics statistics;
    std::vector<std::shared_ptr<Cut const>> lazy_constraints;
    double lazy_constraints_time = 0.0;
    std::chrono::steady_clock::time_point start_time;
    double work = 0.0;
    bool print_iterations = false;
    bool works_on_root = false;
    std::vector<std::shared_ptr<treesearch::AbstractSolution>> solutions;
  };

  // A task made from the search state (the initial task): round -2.
  ZoquelTask(MachineGlobalData& machine, std::shared_ptr<treesearch::AbstractNode> node,
             long long cutting_plane_round);
  // A task made by a running task: copies its root and restart ids.
  ZoquelTask(ZoquelTask const& parent, std::shared_ptr<treesearch::AbstractNode> node,
             long long cutting_plane_round);
  ~ZoquelTask() override;

  std::unique_ptr<treesearch::TaskDynamicData> new_dynamic_data() override;
  std::unique_ptr<AbstractTaskInfo> new_task_info() override;

  NodeNLPBB* get_node() const;
  std::shared_ptr<treesearch::AbstractNode> get_abstract_node() const { return node; }
  // The kind the profile counts the task's time under.
  virtual TaskKind profile_kind() const { return TaskKind::other; }
  TaskInfo& get_task_info();
  TaskInfo const& get_task_info() const;
  MachineGlobalData& get_machine() const;

  std::shared_ptr<treesearch::AbstractNode> node;
  long long cutting_plane_round;
  // Of the own node's reduced-cost fixings, the first ones this task
  // applies: those made before the task was (its node's later rounds may
  // append while it runs), and those it made itself.
  std::size_t visible_reduced_cost_fixings = 0;

 private:
  void take_visible_reduced_cost_fixings();
};

// Owner of a private sub-problem context: frees it with ZQ_free.
struct ZcDeleter {
  void operator()(ZQ_context* ctx) const;
};
using ContextPtr = std::unique_ptr<ZQ_context, ZcDeleter>;

}  // namespace zoquel
