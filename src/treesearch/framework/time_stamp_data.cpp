// Time-stamp result record.
#include "treesearch/framework/time_stamp_data.h"

#include "treesearch/framework/machine_global_data.h"

namespace treesearch {

// The quota is copied once here, so a later change of the machine's parameter does not reach
// stamps that already exist.
AbstractTimeStampData::AbstractTimeStampData(AbstractMachineGlobalData& machine)
    : solution_pool(std::make_unique<SolutionPool>(machine)),
      number_of_tasks_to_start(machine.parameters_.number_of_tasks_per_time_stamp) {}

}  // namespace treesearch
