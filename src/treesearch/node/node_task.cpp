// Node tasks: construction, queue priority, targeted time stamp, ids and the
// schedule text.
#include "treesearch/node/node_task.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "core/context.h"
#include "options/option_rows.h"
#include "treesearch/framework/decimal.h"
#include "treesearch/search/helpers.h"
#include "treesearch/search/node.h"

namespace zoquel {

namespace {

// Six digits after the point, no exponent; inf and -inf for infinities.
std::string fixed6(double v) {
  // The longest finite double takes 317 characters here (sign, 309 digits, point, six decimals),
  // so 400 holds any value with its terminator.
  char text[400];
  std::snprintf(text, sizeof text, "%f", v);
  return text;
}

}  // namespace

NodeTaskDynamicData::NodeTaskDynamicData(NodeTask* task) : ZoquelTask::DynamicData(task) {}

NodeTaskDynamicData::NodeTaskDynamicData(NodeTaskDynamicData const& other) = default;

NodeTaskDynamicData::~NodeTaskDynamicData() {
  pseudo_costs.clear();
  final_lazy_constraints.clear();
  cuts.clear();
}

// The downcast is unchecked; it holds because the constructor accepts nothing but a NodeTask.
NodeTask& NodeTaskDynamicData::node_task() const { return static_cast<NodeTask&>(*task); }

NodeTask::NodeTask(ZoquelTask const& parent, std::shared_ptr<treesearch::AbstractNode> const& node,
                   long long cutting_plane_round, double const* start_point)
    : treesearch::AbstractTask(parent.get_machine()), ZoquelTask(parent, node, cutting_plane_round) {
  if (start_point) {
    // A negative app_n counts as zero; converted directly to size_t it would become a huge
    // allocation. The caller's array must hold at least app_n values and may be released after
    // construction.
    std::size_t const n = std::size_t(std::max(get_machine().context->app_n, 0));
    this->start_point.reset(new double[n]);
    std::copy(start_point, start_point + n, this->start_point.get());
  }
}

NodeTask::~NodeTask() { start_point.reset(); }

std::unique_ptr<treesearch::TaskDynamicData> NodeTask::new_dynamic_data() {
  return std::make_unique<NodeTaskDynamicData>(this);
}

bool NodeTask::is_root() const { return !get_node()->parent; }

TaskKind NodeTask::profile_kind() const { return is_root() ? TaskKind::root_node : TaskKind::node; }

NodeNLPBB* NodeTask::get_root_node() const {
  NodeNLPBB* m = get_node();
  while (m->parent) m = m->parent_node();
  return m;
}

std::vector<double> NodeTask::get_priority() const {
  double const s = double(get_task_info().restart_id);
  NodeNLPBB const* node = get_node();
  // Within one restart, -3 compares below the 0 that other nodes carry in second place.
  if (!node->parent) return {s, -3.0};
  // Negating when maximising makes the better bound the smaller number in both senses: 12 becomes
  // -12, below the -10 of a bound of 10. Depth is negated likewise, so deeper nodes get smaller
  // entries.
  double const b = get_machine().is_maximising() ? -node->bound : node->bound;
  double const d = double(node->depth);
  double const t = node->branching_decision ? node->branching_decision->preference : 0.0;
  if (get_machine().context->opt.mip_selectrule == optWord("mip_selectrule", "depth_first")) return {s, 0.0, -d, b, t};
  return {s, 0.0, b, -d, t};
}

long long NodeTask::get_targeted_time_stamp() {
  long long const d = get_node()->depth;
  long long const threads = get_machine().parameters.number_of_threads;
  // Returning here also keeps the shift below within the range of long long at great depths.
  if (d >= 16) return 4;
  // Width of a full binary tree at this depth. With 8 threads, depths 0 to 3 (up to 8 nodes) give
  // 1, depths 4 and 5 (16, 32) give 2, depth 6 (64) gives 3 and deeper ones 4.
  long long const width = 1LL << d;
  if (width <= threads) return 1;
  if (width <= 4 * threads) return 2;
  if (width <= 8 * threads) return 3;
  return 4;
}

std::string NodeTask::get_string_id() const {
  TaskInfo const& info = get_task_info();
  // Children start at round -1, so the printed round begins at 0; the round keeps the ids of
  // successive tasks of one node apart.
  return treesearch::decimal(info.root_id) + "_" + treesearch::decimal(info.restart_id) + "_" +
         get_node()->get_string_id() + "_" + treesearch::decimal(cutting_plane_round + 1);
}

std::string NodeTask::get_extra_info(treesearch::TaskDynamicData const& data) const {
  TaskInfo const& info = get_task_info();
  NodeNLPBB const* node = get_node();
  double const value = static_cast<ZoquelTask::DynamicData const&>(data).get_best_solution_value();
  std::string text = "{\"ROOT_ID\": " + treesearch::decimal(info.root_id);
  text += ", \"RESTART_ID\": " + treesearch::decimal(info.restart_id);
  // Quoted because an infinite value prints as inf, which is not a JSON number.
  text += ", \"SOLUTION_VALUE\": \"" + fixed6(value) + "\"";
  text += ", \"TYPE\": \"NODE\"";
  text += ", \"BOUND\": " + fixed6(node->bound);
  text += ", \"BRANCHING_DECISION\": \"" +
          (node->branching_decision ? node->branching_decision->to_string() : std::string("NONE")) + "\"";
  text += ", \"DEPTH\": " + treesearch::decimal(node->depth);
  text += ", \"CUTTING_PLANE_ROUND\": " + treesearch::decimal(cutting_plane_round + 1);
  return text + "}";
}

bool is_integral(ZQ_context const* ctx, long long j) {
  double const lo = ctx->app_xLoBnds[j], up = ctx->app_xUpBnds[j];
  // Applies to an LP only: in other classes a fixed variable must still pass the tolerance test.
  if (ctx->pclass.is_lp && lo == up) return true;
  double const v = ctx->app_x[j];
  // The limit is inclusive, and a NaN value fails the comparison, so it counts as fractional.
  return std::fabs(v - zq_round(v)) <= ctx->opt.mip_integer_tol;
}

}  // namespace zoquel
