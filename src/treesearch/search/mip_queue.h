// Task queue of the MIP search. It orders tasks as the framework's default
// queue does and adds two rules: two single special slots that serve the
// most recent task of each flagged kind (RENS, RINS) at least every 512
// calls, and the withholding of every task while the best one belongs to a
// restarted root whose first attempt still has open nodes.
#pragma once

#include <memory>

#include "treesearch/framework/task_manager.h"

namespace zoquel {

class MachineGlobalData;

class MachineTaskManager : public treesearch::AbstractMachineTaskManager {
 public:
  // Calls at which a slot waiting since its last serving is served again.
  static constexpr long long kSpecialPeriod = 512;
  static constexpr long long kNeverServed = -99999;

  explicit MachineTaskManager(MachineGlobalData& machine);
  // Destroys the heap's tasks, then the task in slot 2, then the one in slot 1.
  ~MachineTaskManager() override;

  long long get_number_of_tasks() override;
  // The first queue flag of the task's info sends it to slot 1, else the
  // second to slot 2 (a task already there is destroyed unrun), else to the
  // heap.
  void add_task(std::unique_ptr<treesearch::AbstractTask>&& task) override;
  // May return nothing while tasks wait (withholding); every call counts.
  std::unique_ptr<treesearch::AbstractTask> pop_best_task() override;

  long long number_of_pops = 0;
  long long last_special_pop[2] = {kNeverServed, kNeverServed};
  std::unique_ptr<treesearch::AbstractTask> special_task[2];
  // The heap of every other task, in the framework's order.
  treesearch::BfsMachineTaskManager queue;
};

}  // namespace zoquel
