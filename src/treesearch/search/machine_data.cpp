/*
 * Holds the shared state of a MIP search run and carries its results from one time stamp to the
 * next. Tasks leave their results in a record, and the merge lifts changed node bounds towards the
 * root, adds up counters and unites the cut sets. The cut order compares contents rather than
 * addresses, so equal cuts from different tasks collapse into one. Roots sit in a table by root id
 * and restart id, which create_root must fill before get_root can read it. The direction of the
 * objective decides how bounds start and combine.
 */
#include "treesearch/search/machine_data.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/context.h"
#include "treesearch/search/helpers.h"
#include "treesearch/search/known_solution.h"
#include "treesearch/search/mip_queue.h"
#include "treesearch/search/node.h"
#include "treesearch/search/solution.h"
#include "treesearch/search/task_base.h"

namespace zoquel {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// -1, 0 or 1 as a is before, tied with or after b; a NaN ties.
template <class T>
int order(T a, T b) {
  if (a < b) return -1;
  if (b < a) return 1;
  return 0;
}

}  // namespace

bool CutCompare::operator()(std::shared_ptr<Cut const> const& a, std::shared_ptr<Cut const> const& b) const {
  // The arguments are swapped here so that the cut with more entries sorts first. Past this line
  // both cuts have the same number of entries, so one index can walk both.
  if (int const c = order(b->variable_indices.size(), a->variable_indices.size())) return c < 0;
  if (int const c = order(a->lower_bound, b->lower_bound)) return c < 0;
  if (int const c = order(a->upper_bound, b->upper_bound)) return c < 0;
  for (std::size_t k = 0; k < a->variable_indices.size(); ++k) {
    if (int const c = order(a->variable_indices[k], b->variable_indices[k])) return c < 0;
    if (int const c = order(a->values[k], b->values[k])) return c < 0;
  }
  return false;
}

CutInfo& CutInfo::operator+=(CutInfo const& o) {
  root_generated += o.root_generated;
  root_added += o.root_added;
  root_in += o.root_in;
  root_active += o.root_active;
  root_active_end += o.root_active_end;
  tree_generated += o.tree_generated;
  tree_added += o.tree_added;
  tree_in += o.tree_in;
  tree_active += o.tree_active;
  accumulated += o.accumulated;
  return *this;
}

HeuristicInfo& HeuristicInfo::operator+=(HeuristicInfo const& o) {
  time += o.time;
  number_of_calls += o.number_of_calls;
  number_of_successes += o.number_of_successes;
  return *this;
}

// A positive option wins; otherwise larger problems print more often. For example, n = 100 gives
// an interval of 1000, n = 101 gives 100, and n = 10001 gives 1.
long long log_interval_for(long long mip_outinterval, long long n) {
  if (mip_outinterval >= 1) return mip_outinterval;
  if (n <= 100) return 1000;
  if (n <= 1000) return 100;
  if (n <= 10000) return 10;
  return 1;
}

MachineGlobalData::TimeStampData::TimeStampData(MachineGlobalData& machine)
    : treesearch::AbstractTimeStampData(machine),
      pseudo_costs(std::size_t(std::max(machine.context->app_n, 0))) {}

// The assignment replaces what the position already holds, so a task must hand over its
// observations in a single call.
void MachineGlobalData::TimeStampData::add_pseudo_costs(long long task_position,
                                                        std::vector<VariablePseudoCostInformation> records) {
  pending_pseudo_costs[task_position] = std::move(records);
}

MachineGlobalData::MachineGlobalData(ZQ_context* context, Parameters const& parameters)
    : treesearch::AbstractMachineGlobalData(parameters), parameters(parameters), context(context) {
  // The start value is the weakest bound: plus infinity when maximising, minus infinity when
  // minimising. The test reads the context member, which the initialiser list has already set.
  last_bound = is_maximising() ? kInf : -kInf;
  log_interval = log_interval_for(context->opt.mip_outinterval, context->app_n);
  set_up_debug_aids(*this);
}

std::unique_ptr<treesearch::AbstractMachineTaskManager> MachineGlobalData::create_task_manager() {
  return std::make_unique<MachineTaskManager>(*this);
}

std::unique_ptr<treesearch::DfsLocalNodeManager> MachineGlobalData::create_node_manager(
    std::shared_ptr<treesearch::AbstractNode> const& node) const {
  treesearch::DfsLocalNodeManagerParameters parameters;
  parameters.maximum_relative_depth = 0;
  return std::make_unique<treesearch::DfsLocalNodeManager>(node, parameters);
}

// Relaxed order is enough for a plain flag, but it publishes nothing else: a thread that sees the
// request may not assume that it also sees data written before it.
void MachineGlobalData::request_end() { stop_.store(true, std::memory_order_relaxed); }

bool MachineGlobalData::end_requested() const { return stop_.load(std::memory_order_relaxed); }

bool MachineGlobalData::has_current_time_stamp_data() const {
  return current_time_stamp_ >= 0 && time_stamp_datas_.count(current_time_stamp_) != 0;
}

// The body runs before members are destroyed, so the references to solutions and nodes are dropped
// while the mutexes and the profile still exist.
MachineGlobalData::~MachineGlobalData() {
  last_incumbent.reset();
  if (debug_log.is_open()) debug_log.close();
  roots.clear();
  debug_solution.reset();
}

bool MachineGlobalData::is_maximising() const { return context->obj_goal != 0; }

std::unique_ptr<treesearch::AbstractTimeStampData> MachineGlobalData::new_time_stamp_data() {
  return std::make_unique<TimeStampData>(*this);
}

// The downcast holds because new_time_stamp_data creates records of this type.
MachineGlobalData::TimeStampData& MachineGlobalData::get_current_time_stamp_data() const {
  return static_cast<TimeStampData&>(AbstractMachineGlobalData::get_current_time_stamp_data());
}

long long MachineGlobalData::running_task_position(treesearch::AbstractTask const& task) const {
  if (!task.get_node()) return -1;
  auto const it = running_task_datas_.find(task.get_node()->id);
  return it == running_task_datas_.end() ? -1 : it->second->position;
}

void MachineGlobalData::task_ran(treesearch::AbstractTask const& task, long long nanoseconds) {
  // A task of another class yields null here, and its time is booked under the kind "other".
  auto const* t = dynamic_cast<ZoquelTask const*>(&task);
  profile.add_task(t ? t->profile_kind() : TaskKind::other, nanoseconds);
}

SearchProfileTotals MachineGlobalData::profile_totals() const {
  WorkerTimes const w = worker_times();
  return profile.totals(parameters.number_of_threads, w.wall, w.handover);
}

void MachineGlobalData::merge_time_stamp_datas() {
  merge(static_cast<TimeStampData&>(AbstractMachineGlobalData::get_current_time_stamp_data()),
        static_cast<TimeStampData&>(get_next_time_stamp_data()));
}

// Only the next record and the nodes it reaches change; the finished one is read. A null parent
// ends the upward walk at the root.
void MachineGlobalData::merge(TimeStampData& f, TimeStampData& n) const {
  n.out_of_memory = n.out_of_memory || f.out_of_memory;

  bool const maximising = is_maximising();
  for (std::shared_ptr<NodeNLPBB> const& updated : n.updated_nodes) {
    NodeNLPBB* m = updated.get();
    while (m && m->parent) {
      NodeNLPBB* p = m->parent_node();
      if (std::size_t(m->child_index) >= p->children_bounds.size())
        p->children_bounds.resize(std::size_t(m->child_index) + 1, m->bound);
      // The child's new bound goes into its parent's list, and the parent takes the weakest bound
      // in that list. When minimising with children at 3 and 5, raising the 3 to 4 lifts the
      // parent to 4 and the walk goes on. Raising the 5 to 7 instead leaves the minimum at 3, so
      // the walk ends, as nothing changes further up.
      p->children_bounds[std::size_t(m->child_index)] = m->bound;
      double b = p->children_bounds.front();
      for (double v : p->children_bounds) b = maximising ? std::max(b, v) : std::min(b, v);
      if (b == p->bound) break;
      p->bound = b;
      m = p;
    }
  }

  // Search-wide records first, then this stamp's own contributions in task
  // position order: the sums do not depend on the order the tasks finished.
  for (std::size_t j = 0; j < n.pseudo_costs.size() && j < f.pseudo_costs.size(); ++j)
    if (is_binary_or_integer(context, (long long)j)) n.pseudo_costs[j] += f.pseudo_costs[j];
  // The map iterates by ascending position. That matters because floating-point addition can round
  // differently in another order. Continuous variables are skipped, as they are for the
  // search-wide records.
  for (auto const& [position, records] : n.pending_pseudo_costs)
    for (std::size_t j = 0; j < n.pseudo_costs.size() && j < records.size(); ++j)
      if (is_binary_or_integer(context, (long long)j)) n.pseudo_costs[j] += records[j];
  n.pending_pseudo_costs.clear();

  // Inserting into a set keeps the element already there, so for equal cuts the next record's own
  // object stays and the finished record's pointer is not taken over.
  n.cuts.insert(f.cuts.begin(), f.cuts.end());
  n.lazy_constraints.insert(f.lazy_constraints.begin(), f.lazy_constraints.end());
  n.lazy_constraints_time += f.lazy_constraints_time;
  n.work_quantum = std::max(n.work_quantum, f.work_quantum);
  // The older objective is carried over without setting the flag, so the flag still tells whether
  // this stamp produced a value of its own.
  if (!n.has_last_node_objective) n.last_node_objective = f.last_node_objective;
  // A code the next record already has takes precedence; otherwise the earlier one is carried
  // forward and is not lost.
  if (n.unbounded_code == 0) n.unbounded_code = f.unbounded_code;
  n.nlp_statistics += f.nlp_statistics;
  n.number_of_strong_branching_evaluations += f.number_of_strong_branching_evaluations;
  n.number_of_root_cut_rounds += f.number_of_root_cut_rounds;
  n.number_of_counted_root_rounds += f.number_of_counted_root_rounds;
  n.number_of_counted_tree_nodes += f.number_of_counted_tree_nodes;
  n.node_time += f.node_time;
  n.strong_branching_time += f.strong_branching_time;

  // Node counts add up, while depth and restart id take the maximum. A record that still has the
  // default restart id of -1 therefore cannot lower a known one: -1 and 2 give 2.
  for (std::size_t i = 0; i < f.branch_and_bound_infos.size(); ++i) {
    if (n.branch_and_bound_infos.size() <= i) n.branch_and_bound_infos.resize(i + 1);
    BranchAndBoundInfo& to = n.branch_and_bound_infos[i];
    BranchAndBoundInfo const& from = f.branch_and_bound_infos[i];
    to.number_of_processed_nodes += from.number_of_processed_nodes;
    to.number_of_open_nodes += from.number_of_open_nodes;
    to.highest_depth = std::max(to.highest_depth, from.highest_depth);
    to.current_restart_id = std::max(to.current_restart_id, from.current_restart_id);
  }
  for (int k = 0; k < kNumberOfCutTypes; ++k) n.cut_infos[k] += f.cut_infos[k];
  for (int k = 0; k < kNumberOfHeuristics; ++k) n.heuristic_infos[k] += f.heuristic_infos[k];
}

// Both table levels grow on demand, and skipped ids hold null pointers. Creating the same pair
// again replaces the table's pointer to the earlier root. Neither id may be negative, since they
// are converted to unsigned sizes.
std::shared_ptr<NodeNLPBB> MachineGlobalData::create_root(long long root_id, long long restart_id) {
  if (roots.size() <= std::size_t(root_id)) roots.resize(std::size_t(root_id) + 1);
  auto& restarts = roots[std::size_t(root_id)];
  if (restarts.size() <= std::size_t(restart_id)) restarts.resize(std::size_t(restart_id) + 1);
  // Not make_shared: its type-info tag would be an exported unique symbol.
  std::shared_ptr<NodeNLPBB> node(new NodeNLPBB());
  node->bound = node->value = is_maximising() ? kInf : -kInf;
  restarts[std::size_t(restart_id)] = node;
  return node;
}

// An id beyond the table throws std::out_of_range, but a slot skipped by create_root returns null.
std::shared_ptr<NodeNLPBB> MachineGlobalData::get_root(long long root_id, long long restart_id) const {
  return roots.at(std::size_t(root_id)).at(std::size_t(restart_id));
}

void MachineGlobalData::add_debug(std::stringstream const& text) {
  if (debug_log.is_open()) debug_log << text.str();
}

}  // namespace zoquel
