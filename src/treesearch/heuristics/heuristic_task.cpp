// The heuristic task frame.
#include "treesearch/heuristics/heuristic_task.h"

#include <cstdio>

#include "core/context.h"
#include "treesearch/search/machine_data.h"

namespace zoquel {

// AbstractTask is a virtual base, so the constructor of the concrete task class initialises it,
// not this one.
HeuristicTask::HeuristicTask(ZoquelTask const& parent, std::shared_ptr<treesearch::AbstractNode> node, long long round)
    : treesearch::AbstractTask(parent.get_machine()), ZoquelTask(parent, std::move(node), round) {}

std::vector<double> HeuristicTask::get_priority() const { return {double(get_task_info().restart_id), -1.0}; }

// Strings go in unescaped, so extra_name and extra_tail must return text that is valid inside
// JSON. The solution value is quoted because "%f" can write inf or nan, which are not JSON
// numbers.
std::string HeuristicTask::get_extra_info(treesearch::TaskDynamicData const& data) const {
  DynamicData const& d = static_cast<DynamicData const&>(data);
  std::string text = "{";
  if (extra_ids()) {
    text += "\"ROOT_ID\": " + decimal(get_task_info().root_id) + ", ";
    text += "\"RESTART_ID\": " + decimal(get_task_info().restart_id) + ", ";
  }
  text += "\"SOLUTION_VALUE\": \"" + solution_value_text(d.get_best_solution_value()) + "\", ";
  text += "\"TYPE\": \"HEURISTIC\", ";
  text += "\"NAME\": \"" + extra_name() + "\"";
  text += extra_tail();
  text += "}";
  return text;
}

ZoquelTask::DynamicData& HeuristicTask::get_dynamic_data() {
  // The cast is unchecked: the machine's record for this task must be a DynamicData.
  return static_cast<DynamicData&>(*get_machine().get_task_dynamic_data(*this));
}

ZQ_context* HeuristicTask::user_context() const { return get_machine().context; }

void HeuristicTask::hand_over(DynamicData& data, int entry, bool keep_copy) {
  auto apply = [entry](DynamicData const& d, treesearch::AbstractTimeStampData& r) {
    auto& record = static_cast<MachineGlobalData::TimeStampData&>(r);
    d.merge_into(record);
    // A negative entry skips only the statistics; the merge above has already happened.
    if (entry < 0) return;
    HeuristicInfo& info = record.heuristic_infos[entry];
    info.number_of_calls += 1;
    info.time += d.get_elapsed_time();
    if (d.has_improved_best_solution()) info.number_of_successes += 1;
  };
  if (keep_copy) {
    // Made with new, as every shared object of the library: make_shared
    // would export its type-info tag.
    auto copy = std::shared_ptr<DynamicData const>(new DynamicData(data));
    get_machine().update_next_targeted_time_stamp_data(
        *this, [copy, apply](treesearch::AbstractTimeStampData& r) { apply(*copy, r); });
  } else {
    // Holds `data` by reference, so the record must stay alive until the machine has run the
    // update.
    get_machine().update_next_targeted_time_stamp_data(
        *this, [&data, apply](treesearch::AbstractTimeStampData& r) { apply(data, r); });
  }
}

std::string node_task_id(ZoquelTask const& task, std::string const& name) {
  ZoquelTask::TaskInfo const& info = task.get_task_info();
  // A task without a node leaves its place empty: root 1, restart 0, round 3 and name "x" give
  // "1_0__3_x".
  std::string const node = task.node ? task.node->get_string_id() : std::string();
  return decimal(info.root_id) + "_" + decimal(info.restart_id) + "_" + node + "_" +
         decimal(task.cutting_plane_round) + "_" + name;
}

double const* context_point(ZQ_context const* ctx) { return ctx ? ctx->app_x : nullptr; }

std::string decimal(long long v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%lld", v);
  return buffer;
}

std::string solution_value_text(double value) {
  // The largest double needs 309 digits, a point, six decimals and perhaps a sign, which fits.
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%f", value);
  return buffer;
}

InterfaceFault& interface_fault_seam() {
  static InterfaceFault fault;
  return fault;
}

// The real call has already run when its result arrives here; only the code returned is replaced.
int interface_call(int rc) {
  InterfaceFault& f = interface_fault_seam();
  long long const at = f.failing_call.load();
  if (at <= 0) return rc;
  // fetch_add returns the count before this call, hence the + 1. With failing_call 3 the third
  // call fails and later ones pass.
  if (f.calls.fetch_add(1) + 1 == at) return f.failing_code;
  return rc;
}

}  // namespace zoquel
