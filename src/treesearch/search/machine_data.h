// State of one run of the default MIP search on the task framework: the
// host's context, the root nodes, the progress-log state, and the record of
// each time stamp that holds the merged search results. Tasks reach a record
// only through the function they hand to the framework; the merge folds the
// finished record into the next one, so the current record always holds the
// whole state of the search so far.
#pragma once

#include <atomic>

#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <sstream>
#include <fstream>
#include <vector>

#include "treesearch/framework/machine_global_data.h"
#include "treesearch/search/cut.h"
#include "treesearch/search/local_node_manager.h"
#include "treesearch/search/nlp_statistics.h"
#include "treesearch/search/pseudo_cost.h"
#include "treesearch/search/search_profile.h"

struct ZQ_context;
struct cJSON;

namespace zoquel {

class NodeNLPBB;
class Solution;

// Strict weak order of cuts: more entries first, then lower bound, upper
// bound, and the terms (index, then coefficient) at the first difference. A
// NaN at a rule separates nothing.
struct CutCompare {
  bool operator()(std::shared_ptr<Cut const> const& a, std::shared_ptr<Cut const> const& b) const;
};
using CutSet = std::set<std::shared_ptr<Cut const>, CutCompare>;

struct CutInfo {
  long long root_generated = 0;
  long long root_added = 0;
  long long root_in = 0;
  long long root_active = 0;
  long long root_active_end = 0;
  long long tree_generated = 0;
  long long tree_added = 0;
  long long tree_in = 0;
  long long tree_active = 0;
  double accumulated = 0.0;

  CutInfo& operator+=(CutInfo const& other);
  // "RootGenerated", "RootAdded", "RootActive", "RootActiveEnd",
  // "TreeGenerated", "TreeAdded", "TreeActive" into `object`.
  void to_json(cJSON* object) const;
};

struct HeuristicInfo {
  double time = 0.0;
  long long number_of_calls = 0;
  long long number_of_successes = 0;

  HeuristicInfo& operator+=(HeuristicInfo const& other);
};
inline constexpr int kNumberOfHeuristics = 15;

class MachineGlobalData : public treesearch::AbstractMachineGlobalData {
 public:
  struct Parameters : treesearch::AbstractMachineGlobalData::Parameters {
    long long spare = 0;
    long long number_of_multistart_threads = 1;
  };

  struct BranchAndBoundInfo {
    long long number_of_processed_nodes = 0;
    long long number_of_open_nodes = 0;
    long long highest_depth = 0;
    long long current_restart_id = -1;

    bool operator==(BranchAndBoundInfo const&) const = default;
  };

  class TimeStampData : public treesearch::AbstractTimeStampData {
   public:
    explicit TimeStampData(MachineGlobalData& machine);

    // A task's pseudo-cost observations (one record per host variable),
    // keyed by the task's position, which the task takes before it posts.
    // They are folded in position order when the stamp before this one is
    // merged into it, so the sums do not depend on finishing order.
    void add_pseudo_costs(long long task_position, std::vector<VariablePseudoCostInformation> records);

    bool out_of_memory = false;
    std::vector<std::shared_ptr<NodeNLPBB>> updated_nodes;
    std::vector<VariablePseudoCostInformation> pseudo_costs;
    CutSet cuts;
    CutSet lazy_constraints;
    double lazy_constraints_time = 0.0;
    double work_quantum = -1.0;
    ZoquelNlpStatistics nlp_statistics;
    bool has_last_node_objective = false;
    double last_node_objective = 0.0;
    // Position of the task whose node gave last_node_objective (-1: none).
    long long last_node_position = -1;
    // -300 or -301 when a node relaxation ended unbounded (or unbounded or
    // infeasible) while no incumbent was known: the search ends with it.
    int unbounded_code = 0;
    long long number_of_root_cut_rounds = 0;
    long long number_of_counted_root_rounds = 0;
    long long number_of_counted_tree_nodes = 0;
    double node_time = 0.0;
    double strong_branching_time = 0.0;
    long long number_of_strong_branching_evaluations = 0;
    std::vector<BranchAndBoundInfo> branch_and_bound_infos;
    CutInfo cut_infos[kNumberOfCutTypes];
    HeuristicInfo heuristic_infos[kNumberOfHeuristics];

    // Contributions not yet folded into pseudo_costs, by task position.
    std::map<long long, std::vector<VariablePseudoCostInformation>> pending_pseudo_costs;
  };

  // Builds the framework base and the log state; the host context is not
  // owned. The search's entry adds the initial task right after (tests add
  // tasks of their own).
  MachineGlobalData(ZQ_context* context, Parameters const& parameters);
  ~MachineGlobalData() override;

  // The MIP task queue.
  std::unique_ptr<treesearch::AbstractMachineTaskManager> create_task_manager() override;
  // A depth-first local queue over the sub-tree of the node: no node deeper
  // than it is pushed (maximum relative depth 0), every other limit off. The
  // search's own node tasks do not use one.
  std::unique_ptr<treesearch::DfsLocalNodeManager> create_node_manager(
      std::shared_ptr<treesearch::AbstractNode> const& node) const;
  std::unique_ptr<treesearch::AbstractTimeStampData> new_time_stamp_data() override;
  void merge_time_stamp_datas() override;
  // Adds the task's time to its kind in the profile.
  void task_ran(treesearch::AbstractTask const& task, long long nanoseconds) override;
  // The profile of the finished run with the framework's worker times.
  SearchProfileTotals profile_totals() const;
  // Progress of the search at each time-stamp change: bound, gaps, node
  // counts and incumbent into the host's context, JSON history, new-point
  // file, the host's MIP node routine, the progress log and the stop tests.
  void time_stamp_change_callback() override;
  // After run(): the bound, gaps, node count, incumbent and statistics of
  // the current record into the host's context once more (tasks that ran
  // on after a stop request posted results no callback saw). No output, no
  // JSON, no host routine.
  void publish_final_state();
  // The end of the search is requested (the framework's stop flag).
  void request_end();
  bool end_requested() const;
  // A current time-stamp record exists (the run has started).
  bool has_current_time_stamp_data() const;

  // Folds `finished` into `next` (the body of merge_time_stamp_datas).
  void merge(TimeStampData& finished, TimeStampData& next) const;

  TimeStampData& get_current_time_stamp_data() const;
  // Start position of a running task, -1 for a task that is not running
  // (mutex held).
  long long running_task_position(treesearch::AbstractTask const& task) const;
  std::shared_ptr<NodeNLPBB> create_root(long long root_id, long long restart_id);
  std::shared_ptr<NodeNLPBB> get_root(long long root_id, long long restart_id) const;
  void add_debug(std::stringstream const& text);
  bool is_maximising() const;

  Parameters parameters;
  ZQ_context* context;
  std::shared_ptr<Solution> debug_solution;
  std::vector<std::vector<std::shared_ptr<NodeNLPBB>>> roots;
  int user_stop_code = 0;
  // Some node's relaxation ended on an evaluation error: a search that then
  // finds no point has not shown that none exists.
  std::atomic<bool> relaxation_evaluation_failed{false};
  long long debug_level = 0;
  std::ofstream debug_log;
  long long number_of_bound_records = 0;
  long long number_of_solution_records = 0;
  double last_bound;
  int log_phase = 0;
  long long last_round_cuts = 0;
  std::shared_ptr<Solution> last_incumbent;
  long long log_interval;
  long long next_node_mark = 0;
  long long next_call_mark = 0;
  long long number_of_callbacks = 0;
  bool evaluation_warning_done = false;

  // Where the workers' time goes (tasks add to it as they run).
  SearchProfile profile;

  // Serialises evaluations of the host's model made by tasks (counters
  // included).
  std::mutex evaluation_mutex;
  // Serialises the search's writes of its progress into the host (incumbent,
  // bound, gaps, statistics) with the copies of the host that tasks make.
  std::mutex host_mutex;
  // Guards the cut lists of the nodes (NodeNLPBB::cuts): a node task appends
  // to its node's list while the heuristic tasks it started read it.
  std::mutex node_cuts_mutex;

 private:
  struct Progress;
  // The bound, gaps and node counts of the current record (the numbers of
  // every publication).
  Progress compute_progress() const;
  // The current stamp has no task to start and a running task targets the
  // next one (several threads only; mutex held).
  bool waiting_for_next_stamp() const;
  // Incumbent, bound, gaps, node count and statistics into the context.
  void store_progress(Progress const& progress);
};

// Printing interval of the tree-search lines for option mip_outinterval and
// n variables.
long long log_interval_for(long long mip_outinterval, long long n);

}  // namespace zoquel
