/*
 * Seeds the MIP search with its first solutions and tasks. The run tests the host's two candidate
 * points and collects the feasible ones in the task's dynamic data, then queues the optional
 * heuristics, then either hands over to the multistart launcher or creates the root node tasks
 * itself. Last, it passes a copy of the collected data to the machine, which merges it into the
 * next time stamp record. The points must be checked before that copy is taken, or their solutions
 * would not be in it.
 */
#include "treesearch/run/initial_task.h"

#include <cstdio>
#include <stdexcept>

#include "core/context.h"
#include "core/output.h"
#include "options/option_rows.h"
#include "treesearch/heuristics/fjump/parameters.h"
#include "treesearch/heuristics/start_tasks.h"
#include "treesearch/node/node_task.h"
#include "treesearch/run/multistart_tasks.h"
#include "treesearch/search/node.h"
#include "treesearch/search/solution.h"
#include "treesearch/search/subproblem.h"

namespace zoquel {

namespace {

// A solution from a point of the host, when the point is feasible for the
// MIP (reported either way).
void checkPoint(ZQ_context* host, MachineGlobalData& machine, double const* x, ZoquelTask::DynamicData& data,
                char const* feasible_text, bool* feasible) {
  // Both tests must pass: the feasibility the solution finds for itself and the lazy constraints.
  // The outcome goes back through the flag, from which the caller words the infeasible case.
  std::shared_ptr<Solution> s(new Solution(machine, x, "INIT"));
  *feasible = s->feasible && point_meets_lazy_constraints(data, x);
  // The text serves as the printf format and must consume exactly one double, the objective.
  if (*feasible) {
    zql_printf(host, feasible_text, s->objective);
    data.solutions.push_back(s);
  }
}

// The task info is filled in before add_task, since the move gives the task away.
void addRootTask(ZoquelTask& parent, MachineGlobalData& machine, long long restart_id) {
  std::shared_ptr<NodeNLPBB> root = machine.create_root(0, restart_id);
  auto task = std::make_unique<NodeTask>(parent, root, -1, nullptr);
  task->get_task_info().root_id = 0;
  task->get_task_info().restart_id = restart_id;
  parent.add_task(std::move(task));
}

}  // namespace

// AbstractTask is a virtual base, so this most derived class has to construct it directly.
InitialTask::InitialTask(MachineGlobalData& machine)
    : treesearch::AbstractTask(machine), ZoquelTask(machine, nullptr, -2) {}

std::string InitialTask::get_extra_info(treesearch::TaskDynamicData const& data) const {
  char value[64];
  std::snprintf(value, sizeof value, "%f", static_cast<DynamicData const&>(data).get_best_solution_value());
  return std::string("{\"SOLUTION_VALUE\": \"") + value + "\", \"TYPE\": \"INITIAL\"}";
}

void InitialTask::run() {
  MachineGlobalData& machine = get_machine();
  ZQ_context* host = machine.context;
  auto& data = static_cast<DynamicData&>(*machine.get_task_dynamic_data(*this));

  zql_printf(host, "\nInitial points\n--------------\n");
  bool feasible = false;
  if (host->no_initpt) {
    zql_printf(host, "No initial point provided for the root node relaxation.\n");
  } else {
    checkPoint(host, machine, host->app_x, data,
               "The initial point provided for the root node relaxation is feasible for the MIP and has obective "
               "value %e.\n",
               &feasible);
    if (!feasible)
      zql_printf(host, "The initial point provided for the root node relaxation is not feasible for the MIP.\n");
  }

  if (!host->mip.x_init) {
    zql_printf(host, "No primal point provided for the MIP.\n");
  } else {
    checkPoint(host, machine, host->mip.x_init, data,
               "The primal point provided for the MIP is feasible for the MIP and has obective value %e.\n",
               &feasible);
    if (!feasible) {
      // The repair's own report continues this line.
      zql_printf(host, "The primal point provided for the MIP is not feasible.\nZoquel will try to repair it.");
      // A factory may return null, in which case no task is queued; the heuristics below are
      // treated the same way.
      if (auto repair = make_repair_task(*this, host->mip.x_init)) add_task(std::move(repair));
    }
  }

  if (host->opt.mip_heuristic_localsearch == optWord("mip_heuristic_localsearch", "on") && host->pclass.is_lp == 1)
    for (LocalSearchParameters const& set : get_local_search_parameters_all(host))
      if (auto task = make_local_search_task(*this, set)) add_task(std::move(task));
  if (host->opt.mip_heuristic_misqp == optWord("mip_heuristic_misqp", "on"))
    if (auto task = make_misqp_task(*this, nullptr, 0, nullptr)) add_task(std::move(task));

  // Multistart needs more than one solve allowed: with ms_maxsolves at 1 the ordinary root is
  // created even when the option is on.
  bool const multistart = host->opt.mip_multistart == optWord("mip_multistart", "on") && host->opt.ms_maxsolves > 1;
  if (multistart) {
    launch_multistart(*this);
  } else {
    // With mip_restart "on" two root tasks are queued, restart 0 ahead of restart 1; with any
    // other setting only restart 1 is.
    if (host->opt.mip_restart == optWord("mip_restart", "on")) addRootTask(*this, machine, 0);
    addRootTask(*this, machine, 1);
  }

  long long const restart_id = host->opt.mip_restart == optWord("mip_restart", "off") ? 1 : 0;
  // The lambda holds this copy by reference, so the copy has to outlive the update call.
  DynamicData const results(data);
  machine.update_next_targeted_time_stamp_data(
      *this, [&results, restart_id, multistart](treesearch::AbstractTimeStampData& r) {
        auto& record = static_cast<MachineGlobalData::TimeStampData&>(r);
        results.merge_into(record);
        // The multistart task registers its roots itself.
        if (!multistart) record.branch_and_bound_infos.push_back({0, 1, 0, restart_id});
      });
}

}  // namespace zoquel
