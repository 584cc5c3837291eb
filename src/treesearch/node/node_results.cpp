// Node results: the post of a node task's results to its targeted time stamp,
// the merge rules, and the creation of children.
#include "treesearch/node/node_task.h"

#include <algorithm>
#include <utility>

#include "core/context.h"
#include "treesearch/search/helpers.h"
#include "treesearch/search/node.h"

namespace zoquel {

void NodeTask::finish(NodeTaskDynamicData const& data) {
  // The closure holds its own copy: it may outlive nothing of the caller's.
  std::shared_ptr<NodeTaskDynamicData const> copy(new NodeTaskDynamicData(data));
  MachineGlobalData& machine = get_machine();
  NodeTask const* self = this;
  machine.update_next_targeted_time_stamp_data(*this, [copy, self, &machine](treesearch::AbstractTimeStampData& r) {
    self->update_targeted_time_stamp_data(*copy, r, machine.get_running_task_data(*self).position);
  });
}

void NodeTask::update_targeted_time_stamp_data(NodeTaskDynamicData const& data,
                                               treesearch::AbstractTimeStampData& record, long long position) const {
  auto& T = static_cast<MachineGlobalData::TimeStampData&>(record);
  NodeNLPBB* node = get_node();
  ZQ_context* host = get_machine().context;

  if (data.out_of_memory) T.out_of_memory = true;

  std::size_t const a = std::size_t(std::max(get_task_info().root_id, 0LL));
  if (T.branch_and_bound_infos.size() <= a) T.branch_and_bound_infos.resize(a + 1);
  MachineGlobalData::BranchAndBoundInfo& e = T.branch_and_bound_infos[a];
  long long const m = data.number_of_created_children;
  if (data.node_finished) {
    e.number_of_processed_nodes += 1;
    e.number_of_open_nodes += m - 1;
  } else {
    e.number_of_open_nodes += m;
  }
  if (data.restart_requested) e.current_restart_id = 1;
  e.highest_depth = std::max(e.highest_depth, node->depth);

  T.updated_nodes.push_back(std::static_pointer_cast<NodeNLPBB>(this->node));

  // Folded in position order when the record becomes current; the fold adds
  // integer and binary variables only.
  if (!data.pseudo_costs.empty()) {
    std::vector<VariablePseudoCostInformation> records(data.pseudo_costs);
    for (std::size_t j = 0; j < records.size(); ++j)
      if (!is_binary_or_integer(host, (long long)j)) records[j] = VariablePseudoCostInformation();
    T.add_pseudo_costs(position, std::move(records));
  }

  T.work_quantum = std::max(data.relaxation_work, T.work_quantum);
  T.cuts.insert(data.cuts.begin(), data.cuts.end());
  T.lazy_constraints.insert(data.final_lazy_constraints.begin(), data.final_lazy_constraints.end());
  T.lazy_constraints_time += data.final_lazy_constraints_time;

  T.has_last_node_objective = true;
  if (position > T.last_node_position) {
    T.last_node_position = position;
    T.last_node_objective = node->value;
  }
  if (T.unbounded_code == 0) T.unbounded_code = data.unbounded_code;

  data.merge_into(T);

  T.number_of_root_cut_rounds += data.number_of_root_cut_rounds;
  T.number_of_counted_root_rounds += data.number_of_counted_root_rounds;
  T.number_of_counted_tree_nodes += data.number_of_counted_tree_nodes;
  T.node_time += data.node_time;
  for (int k = 0; k < kNumberOfCutTypes; ++k) T.cut_infos[k] += data.cut_infos[k];
  HeuristicInfo& rounding = T.heuristic_infos[3];
  rounding.number_of_calls += data.number_of_rounding_calls;
  rounding.number_of_successes += data.number_of_rounding_successes;
  rounding.time += data.rounding_time;
}

void NodeTask::create_children(NodeTaskDynamicData& data, BranchingDecisions& decisions) {
  NodeNLPBB* parent = get_node();
  long long const k = (long long)decisions.size();
  for (long long i = 0; i < k; ++i) {
    add_task(std::make_unique<NodeTask>(*this, make_child(this->node, i, k, std::move(decisions[std::size_t(i)])), -1,
                                        nullptr));
    data.number_of_created_children += 1;
  }
  // A node whose branching waits for strong branching keeps its basis for
  // the trials and for the children its decision task makes.
  if (k > 0) parent->lp_basis.reset();
}

}  // namespace zoquel
