/*
 * Decides which waiting task of the MIP search starts next. Flagged tasks go to two single slots
 * and the others to a heap. A pop looks at the slots first, then peeks at the heap's best task and
 * may hold it back, judging by the root records of the current time stamp.
 */
#include "treesearch/search/mip_queue.h"

#include "treesearch/search/machine_data.h"
#include "treesearch/search/task_base.h"

namespace zoquel {

namespace {

// A null result marks a task without search info; it goes to the heap and is not withheld.
ZoquelTask::TaskInfo const* infoOf(treesearch::AbstractTask const* task) {
  auto const* zoquel_task = dynamic_cast<ZoquelTask const*>(task);
  return zoquel_task ? &zoquel_task->get_task_info() : nullptr;
}

}  // namespace

MachineTaskManager::MachineTaskManager(MachineGlobalData& machine)
    : treesearch::AbstractMachineTaskManager(machine), queue(machine) {}

// Members go in reverse order: the heap (back to front), slot 2, slot 1.
MachineTaskManager::~MachineTaskManager() = default;

long long MachineTaskManager::get_number_of_tasks() {
  return queue.get_number_of_tasks() + (special_task[0] ? 1 : 0) + (special_task[1] ? 1 : 0);
}

void MachineTaskManager::add_task(std::unique_ptr<treesearch::AbstractTask>&& task) {
  ZoquelTask::TaskInfo const* info = infoOf(task.get());
  if (info && info->use_special_slot_1)
    special_task[0] = std::move(task);
  else if (info && info->use_special_slot_2)
    special_task[1] = std::move(task);
  else
    queue.add_task(std::move(task));
}

std::unique_ptr<treesearch::AbstractTask> MachineTaskManager::pop_best_task() {
  auto const& data = static_cast<MachineGlobalData&>(machine).get_current_time_stamp_data();
  long long const m = ++number_of_pops;
  bool const heap_empty = queue.get_number_of_tasks() == 0;
  for (int slot = 0; slot < 2; ++slot) {
    // A slot served at call 10 is due again from call 523, or sooner if the heap is empty. When
    // both are due, slot 1 goes first.
    if (special_task[slot] && (m > last_special_pop[slot] + kSpecialPeriod || heap_empty)) {
      last_special_pop[slot] = m;
      return std::move(special_task[slot]);
    }
  }
  if (heap_empty) return nullptr;

  ZoquelTask::TaskInfo const* info = infoOf(queue.get_best_task());
  if (info && info->root_id >= 0 &&
      std::size_t(info->root_id) < data.branch_and_bound_infos.size()) {
    MachineGlobalData::BranchAndBoundInfo const& root = data.branch_and_bound_infos[std::size_t(info->root_id)];
    // A task with restart id 1 waits while its root is at restart 0 with open nodes. It was only
    // peeked at, so it stays in the heap.
    if (root.number_of_open_nodes != 0 && info->restart_id > root.current_restart_id) return nullptr;
  }
  return queue.pop_best_task();
}

}  // namespace zoquel
