// Task tree: string ids, the deterministic node order and the links between
// tasks.
#include "treesearch/framework/task.h"
#include "treesearch/framework/decimal.h"

#include <stdexcept>

#include "treesearch/framework/machine_global_data.h"

namespace treesearch {

// Gives tasks their place in a tree of nodes and links them by precedence. String ids and ordering
// both climb the parent links; a root with id 7 yields "7", and child 2 of its child 0 yields
// "7_0_2".
std::string AbstractTask::TaskNode::get_string_id() const {
  if (!parent) return decimal(id);
  return parent->get_string_id() + "_" + decimal(child_index);
}

AbstractTask::AbstractTask(AbstractMachineGlobalData& machine) : machine(machine) {}

AbstractTask::~AbstractTask() {
  successors.clear();
  task_info.reset();
  node.reset();
}

std::unique_ptr<TaskDynamicData> AbstractTask::new_dynamic_data() {
  return std::make_unique<TaskDynamicData>();
}

std::unique_ptr<AbstractTask::AbstractTaskInfo> AbstractTask::new_task_info() {
  return std::make_unique<AbstractTaskInfo>();
}

std::vector<double> AbstractTask::get_priority() const { return {}; }

double AbstractTask::get_depth() const { return -1.0; }

std::string AbstractTask::get_string_id() const {
  if (!node) throw std::logic_error("Get 'nullptr' from task->get_node().");
  return node->get_string_id();
}

std::string AbstractTask::get_extra_info(TaskDynamicData const&) const { return ""; }

void AbstractTask::add_task(std::unique_ptr<AbstractTask>&& task) {
  machine.add_task(this, std::move(task));
}

// Records both ends of the link: the count is what this task waits for, and finish_task() walks
// the successors of the other.
void AbstractTask::add_predecessor(AbstractTask& other) {
  ++number_of_predecessors;
  other.successors.push_back(this);
}

bool AbstractTask::compare(std::shared_ptr<TaskNode> const& a, std::shared_ptr<TaskNode> const& b) {
  TaskNode const* x = a.get();
  TaskNode const* y = b.get();
  for (;;) {
    if (x->depth != y->depth) return x->depth < y->depth;
    // Climbs both branches in step until they share a parent; two roots share the null parent.
    if (x->parent == y->parent) break;
    x = x->parent.get();
    y = y->parent.get();
  }
  // The larger index orders first: "7_1_4" against "7_2_0" compares 1 with 2 and gives false.
  if (x->parent) return x->child_index > y->child_index;
  return x->id > y->id;
}

}  // namespace treesearch
