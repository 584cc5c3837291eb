// Node tasks of the default MIP search: one task processes one node of the
// tree for one round (relaxation solve, lazy constraints, classification,
// integral points, pruning, bound, pseudo-costs, rounding, reduced-cost
// fixing, a cutting-plane round, heuristics, branching), collects its results
// in its own dynamic data and posts them to the record of its targeted time
// stamp. A node that needs a further round continues in a new task of the
// same node.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "treesearch/search/cut.h"
#include "treesearch/search/decision.h"
#include "treesearch/search/machine_data.h"
#include "treesearch/search/pseudo_cost.h"
#include "treesearch/search/task_base.h"

struct ZQ_context;
class ClpSimplex;
class OsiSolverInterface;

namespace zoquel {

class NodeNLPBB;
class NodeTask;
class Solution;

using RoundCutList = std::vector<std::shared_ptr<Cut const>>;

// Private results of a node task; posted whole by NodeTask::finish.
class NodeTaskDynamicData : public ZoquelTask::DynamicData {
 public:
  explicit NodeTaskDynamicData(NodeTask* task);
  NodeTaskDynamicData(NodeTaskDynamicData const& other);
  ~NodeTaskDynamicData() override;

  NodeTask& node_task() const;

  bool out_of_memory = false;
  double relaxation_work = -1.0;
  long long number_of_root_cut_rounds = 0;
  long long number_of_counted_root_rounds = 0;
  long long number_of_counted_tree_nodes = 0;
  double node_time = 0.0;
  long long number_of_rounding_calls = 0;
  long long number_of_rounding_successes = 0;
  double rounding_time = 0.0;
  long long number_of_created_children = 0;
  bool node_finished = true;
  bool restart_requested = false;
  CutInfo cut_infos[kNumberOfCutTypes];
  std::vector<std::shared_ptr<Cut const>> cuts;
  std::vector<std::shared_ptr<Cut const>> final_lazy_constraints;
  double final_lazy_constraints_time = 0.0;
  std::vector<VariablePseudoCostInformation> pseudo_costs;
  // -300 or -301: the relaxation ended unbounded while no incumbent was
  // known; the search ends with that code.
  int unbounded_code = 0;
};

// User record of the multistart process routine installed in a node's
// relaxation solve; lives for that one solve.
struct MsProcessCallbackUserParams {
  MachineGlobalData* machine = nullptr;
  NodeTaskDynamicData* data = nullptr;
  bool print = false;
  // Feasible points of the local solves, handed to the node's solutions
  // after the solve once the host's lazy-constraint routine accepts them.
  std::vector<std::shared_ptr<Solution>> points;
  std::mutex mutex;  // guards points while the routine runs
};

class NodeTask : public ZoquelTask {
 public:
  // The node's linear relaxation: a Clp model behind an Osi interface. The
  // interface is destroyed first, then the model when this record owns one.
  struct OsiSolver {
    OsiSolver();
    OsiSolver(OsiSolver&& other) noexcept;
    OsiSolver& operator=(OsiSolver&& other) noexcept;
    ~OsiSolver();

    std::unique_ptr<ClpSimplex> clp_model;
    std::unique_ptr<OsiSolverInterface> solver_interface;
    bool has_basis = false;
  };

  // A task of the same machine data as `parent`, with its root and restart
  // ids; copies the first app_n values of a start point when one is given.
  NodeTask(ZoquelTask const& parent, std::shared_ptr<treesearch::AbstractNode> const& node,
           long long cutting_plane_round, double const* start_point);
  ~NodeTask() override;

  std::unique_ptr<treesearch::TaskDynamicData> new_dynamic_data() override;
  // Root: {restart, -3}; others {restart, 0, bound, -depth, preference}
  // (bound and -depth swapped under mip_selectrule 1; the bound negated when
  // maximising).
  std::vector<double> get_priority() const override;
  // 1 to 4 by the node's depth against the thread count.
  long long get_targeted_time_stamp() override;
  // root id "_" restart id "_" node id "_" round + 1.
  std::string get_string_id() const override;
  // A root node's task (depth 0) or another node's.
  TaskKind profile_kind() const override;
  // One-line JSON object of the task schedule.
  std::string get_extra_info(treesearch::TaskDynamicData const& data) const override;
  // The node processing sequence.
  void run() override;

  bool is_root() const;
  // The task may run a cutting-plane round (and its relaxation collects the
  // data of the cut generators): at depth 0 and at powers of two, not in
  // round 98, by mip_cutting_plane from round 0 on, never for an LP solved
  // outside the library.
  bool cut_allowance() const;
  // A further round pays off: the relaxation value improved by at least 1e-4
  // relative to the previous round's (absolute below 1e-6).
  static bool improves_enough(double previous, double current, bool maximising);
  NodeNLPBB* get_root_node() const;

  // Posts a copy of `data` to the record of the task's targeted time stamp.
  void finish(NodeTaskDynamicData const& data);
  // The node-result merge into a targeted record; `position` is the task's
  // start position (the pseudo-costs are folded in position order, and the
  // last node objective is the node value of the highest position).
  void update_targeted_time_stamp_data(NodeTaskDynamicData const& data, treesearch::AbstractTimeStampData& record,
                                       long long position) const;
  // One child node and node task per decision (the vector keeps empty
  // pointers).
  void create_children(NodeTaskDynamicData& data, BranchingDecisions& decisions);

  // Every integer or binary variable of the host is within mip_integer_tol
  // of an integer at S's point (fixed variables of an LP skipped).
  bool is_relaxation_solution_integral(ZQ_context* S) const;
  // Raises std::logic_error for a fractional integer variable outside S's
  // bounds.
  void check_feasible_solution_bounds(ZQ_context* S) const;

  // How the node branches; an empty list makes no child.
  BranchingDecisions compute_branching_decisions(NodeTaskDynamicData& data, ZQ_context* ctx);
  // The same two steps, their time counted in the search's profile.
  BranchingDecisions branch(NodeTaskDynamicData& data, ZQ_context* ctx);
  void create_children_timed(NodeTaskDynamicData& data, BranchingDecisions& decisions);

  // Linear relaxation and reduced-cost fixing.
  OsiSolver build_osi_solver(ZQ_context* ctx);
  void reduced_costs_fixing_lp(ZQ_context* ctx, double cutoff);

  // Cut statistics and cutting-plane rounds; run_cutting_planes is true when
  // the node's processing ends in this task without branching.
  void count_cuts(NodeTaskDynamicData& data, ZQ_context* ctx, RoundCutList& cuts);
  void remove_inactive_cuts(ZQ_context* ctx, RoundCutList& cuts);
  bool run_cutting_planes(NodeTaskDynamicData& data, ZQ_context* ctx, OsiSolverInterface* solver, bool has_basis,
                          RoundCutList& cuts, std::shared_ptr<Solution>& best);

  std::unique_ptr<double[]> start_point;

 private:
  // The phases of run(), in their order; Pass holds what they hand on.
  struct Pass;
  void begin(Pass& p);
  bool ends_early(Pass& p);
  void prepare(Pass& p);
  void solve_relaxations(Pass& p);
  bool read_relaxation(Pass& p);
  void keep_root_context(Pass& p);
  void branch_untrusted(Pass& p);
  bool add_final_lazy_constraints(Pass& p);
  bool update_bound(Pass& p);
  void round_point(Pass& p);
  bool cut_round(Pass& p);
  void branch_node(Pass& p);
  void record_leaf(Pass& p);
  void keep_round_cuts(Pass& p);
};

// Variable j is integral at the context's point (an LP's fixed variable
// always is).
bool is_integral(ZQ_context const* ctx, long long j);

// Test seam (tests only): the entry that solves a node's relaxation,
// ZQ_solve; a test replaces it to force a return code. Atomic: a swap never
// tears a read of a solve in another thread.
using RelaxationSolver = int (*)(ZQ_context* ctx);
std::atomic<RelaxationSolver>& relaxation_solver_seam();

// The multistart process routine of node relaxations (user: a
// MsProcessCallbackUserParams).
int ms_process_routine(ZQ_context* ctx, double const* x, double const* lambda, void* user);

}  // namespace zoquel
