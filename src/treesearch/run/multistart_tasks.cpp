/*
 * Start points become tasks that each solve one continuous relaxation, and the distinct usable
 * results become the roots of search trees. Evaluation tasks are registered as predecessors of the
 * decision task, and each writes its outcome into its own slot of that task's results. The
 * decision task must therefore outlive the evaluations and may read the slots only once they have
 * finished. It filters the slots, then adds a node task per root, while statistics and printed
 * lines go through update callbacks on the machine's time-stamp data.
 */
#include "treesearch/run/multistart_tasks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "core/context.h"
#include "core/output.h"
#include "options/option_rows.h"
#include "runtime/profile.h"
#include "solve/ms_record.h"
#include "treesearch/framework/decimal.h"
#include "treesearch/node/node_task.h"
#include "treesearch/search/helpers.h"
#include "treesearch/search/node.h"
#include "treesearch/search/subproblem.h"
#include "zoquel.h"

namespace zoquel {

namespace {

// The largest double needs 309 digits before the point, which with a sign, the point and six
// decimals makes 317 characters, so 400 hold any value.
std::string valueText(treesearch::TaskDynamicData const& data) {
  char text[400];
  std::snprintf(text, sizeof text, "%f", static_cast<ZoquelTask::DynamicData const&>(data).get_best_solution_value());
  return text;
}

bool usable(int rc) { return is_valid(rc) && is_feasible(rc); }

}  // namespace

// The results get their full length here because the evaluations write by index and never grow the
// vector; a negative count gives none. AbstractTask is a virtual base, so this most derived class
// has to initialise it itself.
MultiStartTask::MultiStartTask(ZoquelTask const& parent, long long number_of_start_points)
    : treesearch::AbstractTask(parent.get_machine()),
      ZoquelTask(parent, nullptr, -1),
      results(std::size_t(std::max(number_of_start_points, 0LL))) {}

MultiStartTask::~MultiStartTask() = default;

std::string MultiStartTask::get_string_id() const { return "multi_start"; }

std::string MultiStartTask::get_extra_info(treesearch::TaskDynamicData const& data) const {
  return "{\"SOLUTION_VALUE\": \"" + valueText(data) + "\", \"TYPE\": \"MULTI_START\"}";
}

// A result is dropped when its objective and all compared coordinates lie within ms_savetol of one
// already kept. Comparing only with kept results makes the outcome depend on order: with tolerance
// 0.1, equal points and objectives 1.00, 1.08 and 1.16, the second is dropped against the first,
// but the third stays because it differs from the first by 0.16.
std::vector<MultiStartEvaluationResult> MultiStartTask::select() const {
  ZQ_context const* host = get_machine().context;
  double const tol = host->opt.ms_savetol;
  std::size_t const n = std::size_t(std::max(host->app_n, 0));
  std::vector<MultiStartEvaluationResult> selected;
  for (MultiStartEvaluationResult const& r : results) {
    if (!usable(r.return_code)) continue;
    bool duplicate = false;
    for (MultiStartEvaluationResult const& p : selected) {
      bool distinct = std::fabs(p.objective - r.objective) > tol;
      for (std::size_t i = 0; i < n && !distinct; ++i)
        if (i < p.x.size() && i < r.x.size() && std::fabs(p.x[i] - r.x[i]) > tol) distinct = true;
      if (!distinct) {
        duplicate = true;
        break;
      }
    }
    if (!duplicate) selected.push_back(r);
  }
  // Zero means no limit. Results within the limit stay in evaluation order, since the sort runs
  // only when some must go.
  long long const keep = host->opt.ms_num_to_save;
  if (keep != 0 && (long long)selected.size() > keep) {
    bool const maximising = get_machine().is_maximising();
    // Everything in the list has passed usable(), so the first two tests tie and the objective
    // decides. When minimising with a limit of 2, objectives 5, 3 and 4 leave 3 and 4.
    std::sort(selected.begin(), selected.end(), [maximising](auto const& a, auto const& b) {
      bool const va = is_valid(a.return_code), vb = is_valid(b.return_code);
      if (va != vb) return va;
      bool const fa = is_feasible(a.return_code), fb = is_feasible(b.return_code);
      if (fa != fb) return fa;
      return maximising ? a.objective > b.objective : a.objective < b.objective;
    });
    selected.resize(std::size_t(keep));
  }
  return selected;
}

void MultiStartTask::run() {
  MachineGlobalData& machine = get_machine();
  ZQ_context* const host = machine.context;
  std::vector<MultiStartEvaluationResult> const selected = select();
  long long const s = (long long)selected.size();
  zql_printf(host, "\n# of points selected:  %u\n", unsigned(s));
  bool const restart = host->opt.mip_restart == optWord("mip_restart", "on");
  for (long long i = 0; i < s; ++i) {
    // With mip_restart on, each point gets two root tasks, restarts 0 and 1; otherwise only
    // restart 1, so 3 points give 6 or 3 tasks.
    for (long long restart_id : {0LL, 1LL}) {
      if (restart_id == 0 && !restart) continue;
      std::shared_ptr<NodeNLPBB> root = machine.create_root(i, restart_id);
      auto task = std::make_unique<NodeTask>(*this, root, -1, selected[std::size_t(i)].x.data());
      // Both ids must be set before add_task, because the move leaves the local pointer empty.
      task->get_task_info().root_id = i;
      task->get_task_info().restart_id = restart_id;
      add_task(std::move(task));
    }
  }
  // This matches the lowest restart_id for which the loop above created roots.
  long long const current = restart ? 0 : 1;
  machine.update_next_targeted_time_stamp_data(*this, [s, current](treesearch::AbstractTimeStampData& r) {
    auto& record = static_cast<MachineGlobalData::TimeStampData&>(r);
    // One entry is added per selected point, not per task, so both restarts of a point share it.
    for (long long i = 0; i < s; ++i) record.branch_and_bound_infos.push_back({0, 1, 0, current});
  });
}

MultiStartEvaluationTask::MultiStartEvaluationTask(ZoquelTask const& parent, long long index,
                                                   double const* start_point, MultiStartTask& multi_start_task)
    : treesearch::AbstractTask(parent.get_machine()),
      ZoquelTask(parent, nullptr, -1),
      index(index),
      multi_start_task(multi_start_task) {
  // The point is copied because launch_multistart reuses its buffer for the next one. At least one
  // element is allocated, even for a model without variables.
  std::size_t const n = std::size_t(std::max(parent.get_machine().context->app_n, 0));
  this->start_point.reset(new double[std::max<std::size_t>(n, 1)]);
  if (start_point) std::copy(start_point, start_point + n, this->start_point.get());
}

MultiStartEvaluationTask::~MultiStartEvaluationTask() = default;

std::string MultiStartEvaluationTask::get_string_id() const { return "multi_start_" + treesearch::decimal(index); }

std::string MultiStartEvaluationTask::get_extra_info(treesearch::TaskDynamicData const& data) const {
  return "{\"SOLUTION_VALUE\": \"" + valueText(data) + "\", \"TYPE\": \"MULTI_START_EVALUATION\", \"START_ID\": " +
         treesearch::decimal(index) + "}";
}

void MultiStartEvaluationTask::run() {
  MachineGlobalData& machine = get_machine();
  ZQ_context* const host = machine.context;
  auto& data = static_cast<DynamicData&>(*machine.get_task_dynamic_data(*this));
  ContextPtr k;
  int rc = 0;
  // Each pass starts from a newly built context, made continuous and given the start point again,
  // until check_lazy_constraints accepts the outcome. The statistics are gathered before that
  // check, so passes that are repeated count too.
  for (;;) {
    k.reset();
    k = build_context(data);
    set_variables_type_continuous(k.get());
    ZQ_set_var_primal_init_values_all(k.get(), start_point.get());
    rc = ZQ_solve(k.get());
    data.update_from(k.get());
    if (check_lazy_constraints(host, k.get(), rc, data)) break;
  }
  // Only the last pass is stored. Each evaluation writes its own index, so no two of them touch
  // the same element.
  MultiStartEvaluationResult& result = multi_start_task.results[std::size_t(index)];
  result.return_code = rc;
  ZQ_get_obj_value(k.get(), &result.objective);
  result.x.assign(std::size_t(std::max(host->app_n, 0)), 0.0);
  ZQ_get_var_primal_values_all(k.get(), result.x.data());

  ZQ_context* const solved = k.get();
  long long const number = index;
  // The callback reads the solved context through a plain pointer, so k is released only after
  // this call.
  machine.update_next_targeted_time_stamp_data(*this, [&data, host, solved, number](treesearch::AbstractTimeStampData& r) {
    data.merge_into(static_cast<MachineGlobalData::TimeStampData&>(r));
    int const level = host->opt.mip_outlevel;
    if (level >= 1 && level <= 3) {
      char obj[100], feas[100], opt[100];
      get_buffer(solved->obj_value, &obj);
      get_buffer(solved->drv.feas_error, &feas);
      get_buffer(solved->drv.opt_error, &opt);
      zql_printf(host, "%5u   %12s     %12s      %12s", unsigned(number), obj, feas, opt);
      if (level >= 2)
        zql_printf(host, "  %10.3f", host->profile ? double(getElapsedTime(host->profile, kZqWallMip)) : 0.0);
      zql_printf(host, "\n");
    }
  });
  k.reset();
}

// Evaluation j uses solve number j + 1, so the first one, index 0, is solve 1. With no solves
// requested, the decision task is still added, without predecessors, and selects nothing.
void launch_multistart(ZoquelTask& initial) {
  MachineGlobalData& machine = initial.get_machine();
  ZQ_context* const host = machine.context;
  long long const k = host->opt.ms_maxsolves;
  ZqMultiStart* record = nullptr;
  initMultiStartMemory(host, &record);
  auto decision = std::make_unique<MultiStartTask>(initial, k);
  std::vector<double> point(std::size_t(std::max(host->app_n, 1)), 0.0);
  for (long long j = 0; j < k; ++j) {
    generateNewStartPoint(host, record, 0, &host->rand_state, int(j + 1), point.data());
    auto evaluation = std::make_unique<MultiStartEvaluationTask>(initial, j, point.data(), *decision);
    // The link is made while both pointers are still owned here. Moving the decision's pointer
    // later does not move the object, so the references held by the evaluations stay valid.
    decision->add_predecessor(*evaluation);
    initial.add_task(std::move(evaluation));
  }
  initial.add_task(std::move(decision));
  freeMultiStartMemory(host, &record);
}

}  // namespace zoquel
