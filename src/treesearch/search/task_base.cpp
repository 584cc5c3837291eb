/*
 * Keeps what one search task finds apart from the shared search state until merge_into folds it
 * into a time-stamp record. Sub-solves report through update_from, which adds up their counters
 * and passes a host's stop on to the machine, while solutions and lazy constraints gather in the
 * same DynamicData. A task's constructors make its information record before anything reads it,
 * then fix how many of its node's reduced-cost fixings it may apply.
 */
#include "treesearch/search/task_base.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <stdexcept>

#include "treesearch/search/helpers.h"
#include "treesearch/search/node.h"
#include "treesearch/search/solution.h"
#include "zoquel.h"

namespace zoquel {

ZoquelTask::DynamicData::DynamicData(ZoquelTask* task)
    : task(task), start_time(std::chrono::steady_clock::now()) {}

// The copy has its own vectors but shares the solution and constraint objects they point to, and
// it keeps the start time, so its elapsed time runs on from the original's.
ZoquelTask::DynamicData::DynamicData(DynamicData const& other) = default;

MachineGlobalData::TimeStampData const& ZoquelTask::DynamicData::start_data() const {
  return static_cast<MachineGlobalData::TimeStampData const&>(*time_stamp_data);
}

MachineGlobalData& ZoquelTask::DynamicData::machine() const { return task->get_machine(); }

void ZoquelTask::DynamicData::update_from(ZQ_context* ctx) {
  statistics += ZoquelNlpStatistics(ctx);
  // A stop asked by a routine of the host inside the sub-solve ends the
  // search, whatever code the sub-solve returned.
  if (host_asked_to_stop(machine().context)) machine().request_end();
}

void ZoquelTask::DynamicData::merge_into(MachineGlobalData::TimeStampData& data) const {
  data.nlp_statistics += statistics;
  // Without a task the position is -1; an unset origin then stays unset and the tie-break below is
  // skipped.
  long long const position = task ? machine().running_task_position(*task) : -1;
  for (std::shared_ptr<treesearch::AbstractSolution> const& solution : solutions) {
    if (!solution) continue;
    auto& s = static_cast<Solution&>(*solution);
    // A point the host's test rejects, or one with a NaN, must not become the
    // incumbent, and a NaN would break the pool's order.
    if (!s.is_poolable()) continue;
    // Only an unset origin is stamped, and the stamp goes through the shared pointer, so each
    // holder of the solution sees it although this method is const.
    if (s.origin_position < 0) s.origin_position = position;
    // Tasks that target the same record post in the order they finish: of
    // equal points (same objective and values) the record keeps the one of
    // the task that started first, so that the incumbent's tag does not
    // depend on which worker was quicker.
    auto& pool = data.solution_pool->solutions;
    auto const held = pool.find(solution);
    if (held != pool.end() && held->get() != solution.get() && s.origin_position >= 0) {
      // With the held point from position 7 and this one from 4, 7 > 4 erases the held one before
      // the add; a held point from 2, or one without a position (-1), stays.
      long long const other = static_cast<Solution const&>(**held).origin_position;
      if (other > s.origin_position) pool.erase(held);
    }
    data.solution_pool->add_solution(solution);
  }
  data.lazy_constraints.insert(lazy_constraints.begin(), lazy_constraints.end());
  data.lazy_constraints_time += lazy_constraints_time;
}

double ZoquelTask::DynamicData::get_best_solution_value() const {
  bool const maximising = machine().is_maximising();
  double best = maximising ? -std::numeric_limits<double>::infinity() : std::numeric_limits<double>::infinity();
  for (auto const& s : solutions) {
    if (!s) continue;
    double const v = static_cast<Solution const&>(*s).objective;
    // A NaN objective fails both comparisons, so it never becomes the best.
    if (maximising ? v > best : v < best) best = v;
  }
  return best;
}

bool ZoquelTask::DynamicData::has_improved_best_solution() const {
  if (solutions.empty()) return false;
  std::shared_ptr<treesearch::AbstractSolution> const best = start_data().solution_pool->get_best_solution();
  if (!best) return true;
  for (auto const& s : solutions)
    if (s && *s < *best) return true;
  return false;
}

double ZoquelTask::DynamicData::get_elapsed_time() const {
  auto const ns =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start_time).count();
  return double(ns) / 1e9;
}

// AbstractTask is a virtual base, so when a derived task is built this initialiser is skipped and
// the most derived class has to construct AbstractTask itself.
ZoquelTask::ZoquelTask(MachineGlobalData& machine, std::shared_ptr<treesearch::AbstractNode> node,
                       long long cutting_plane_round)
    : treesearch::AbstractTask(machine), node(std::move(node)), cutting_plane_round(cutting_plane_round) {
  task_info = new_task_info();
  take_visible_reduced_cost_fixings();
}

ZoquelTask::ZoquelTask(ZoquelTask const& parent, std::shared_ptr<treesearch::AbstractNode> node,
                       long long cutting_plane_round)
    : treesearch::AbstractTask(parent.machine), node(std::move(node)), cutting_plane_round(cutting_plane_round) {
  // Must come before the ids are copied, since get_task_info dereferences it. Called from a
  // constructor, new_task_info runs this class's version, not an override further down.
  task_info = new_task_info();
  get_task_info().root_id = parent.get_task_info().root_id;
  get_task_info().restart_id = parent.get_task_info().restart_id;
  take_visible_reduced_cost_fixings();
}

void ZoquelTask::take_visible_reduced_cost_fixings() {
  NodeNLPBB const* n = get_node();
  if (!n) return;
  // Rounds of the same node may append while this runs, hence the lock. Only a count is kept, so
  // it names the same fixings later only while the list grows at its end.
  std::lock_guard<std::mutex> lock(get_machine().node_cuts_mutex);
  visible_reduced_cost_fixings = n->reduced_cost_fixings.size();
}

ZoquelTask::~ZoquelTask() { node.reset(); }

std::unique_ptr<treesearch::TaskDynamicData> ZoquelTask::new_dynamic_data() {
  return std::make_unique<DynamicData>(this);
}

std::unique_ptr<treesearch::AbstractTask::AbstractTaskInfo> ZoquelTask::new_task_info() {
  return std::make_unique<TaskInfo>();
}

// The cast is unchecked: a node handed to a ZoquelTask has to be a NodeNLPBB, or null.
NodeNLPBB* ZoquelTask::get_node() const { return static_cast<NodeNLPBB*>(node.get()); }

ZoquelTask::TaskInfo& ZoquelTask::get_task_info() { return static_cast<TaskInfo&>(*task_info); }

ZoquelTask::TaskInfo const& ZoquelTask::get_task_info() const { return static_cast<TaskInfo const&>(*task_info); }

MachineGlobalData& ZoquelTask::get_machine() const { return static_cast<MachineGlobalData&>(machine); }

void ZcDeleter::operator()(ZQ_context* ctx) const {
  if (!ctx) return;
  if (ZQ_free(&ctx) != 0) throw std::runtime_error("Failed in ZQ_free");
}

}  // namespace zoquel
