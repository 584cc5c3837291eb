/*
 * Measures candidate variables by solving their two children, and turns the measurements into a
 * node's branching. Each evaluation task writes one slot of the results array owned by the
 * decision task, which runs after them, picks the decisions, derives pseudo-costs and adds the
 * child node tasks. The selection function also accepts estimated records, so it serves callers
 * that have solved nothing. Both tasks publish their effects through the record of their next
 * targeted time stamp.
 */
#include "treesearch/node/branching/strong.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <stdexcept>
#include <utility>

#include "core/context.h"
#include "treesearch/framework/decimal.h"
#include "treesearch/node/branching/reliability.h"
#include "treesearch/node/node_task.h"
#include "treesearch/search/helpers.h"
#include "treesearch/search/machine_data.h"
#include "treesearch/search/node.h"
#include "treesearch/search/solution.h"
#include "treesearch/search/subproblem.h"
#include "zoquel.h"

namespace zoquel {

namespace {

constexpr double kInfinity = std::numeric_limits<double>::infinity();

std::string fixed6(double v) {
  // Large enough for every double: the longest has a sign, 309 digits, the point and 6 decimals,
  // 317 characters in all.
  char text[400];
  std::snprintf(text, sizeof text, "%f", v);
  return text;
}

// "{"ROOT_ID": r, "RESTART_ID": s, "SOLUTION_VALUE": "v", "TYPE": "t"".
std::string extraHead(ZoquelTask const& task, treesearch::TaskDynamicData const& data, char const* type) {
  ZoquelTask::TaskInfo const& info = task.get_task_info();
  double const value = static_cast<ZoquelTask::DynamicData const&>(data).get_best_solution_value();
  // The object stays open so that each task can append its own fields and the closing brace. The
  // value is quoted because %f writes an infinity as a word, which is no JSON number.
  return "{\"ROOT_ID\": " + treesearch::decimal(info.root_id) + ", \"RESTART_ID\": " +
         treesearch::decimal(info.restart_id) + ", \"SOLUTION_VALUE\": \"" + fixed6(value) + "\", \"TYPE\": \"" +
         type + "\"";
}

std::string idHead(ZoquelTask const& task) {
  ZoquelTask::TaskInfo const& info = task.get_task_info();
  return treesearch::decimal(info.root_id) + "_" + treesearch::decimal(info.restart_id) + "_" +
         task.get_node()->get_string_id() + "_" + treesearch::decimal(task.cutting_plane_round) + "_strong_branching";
}

// Every integer or binary variable of the solved context's point is integral.
bool integralPoint(ZQ_context const* host, ZQ_context const* ctx) {
  // Variable types are read from the host, while the point, bounds and tolerance come from the
  // solved child.
  for (long long j = 0; j < ctx->app_n; ++j)
    if (is_binary_or_integer(host, j) && !is_integral(ctx, ctx->app_x, j)) return false;
  return true;
}

struct ChildResult {
  double objective = 0.0;
  bool infeasible = false;
};

// One child of variable j: bounded above by floor(x_j) (down) or below by
// ceil(x_j) (up), started from x.
ChildResult solveChild(ZoquelTask::DynamicData& data, double const* x, long long j, bool down) {
  MachineGlobalData& machine = data.machine();
  ZQ_context* const host = machine.context;
  ContextPtr child;
  int rc = 0;
  // Each pass solves a freshly built context, and the loop ends only when the lazy-constraint
  // check returns true. The old context is released before its successor is built.
  for (;;) {
    child.reset();
    BuildContextOptionalParameters parameters;
    parameters.node_basis = true;
    child = build_context(data, parameters);
    ZQ_context* const k = child.get();
    // Makes the solve a relaxation: integrality is dropped, and the one bound set below is all
    // that separates the child from its node.
    set_variables_type_continuous(k);
    // At x_j = 2.4 the down child gets the upper bound 2 and the up child the lower bound 3.
    if (down) {
      if (ZQ_set_var_upbnd(k, int(j), std::floor(x[j])) != 0)
        throw std::runtime_error("Failed in strong branching (ZQ_set_var_upbnd)");
    } else if (ZQ_set_var_lobnd(k, int(j), std::ceil(x[j])) != 0) {
      throw std::runtime_error("Failed in strong branching (ZQ_set_var_lobnd)");
    }
    if (ZQ_set_var_primal_init_values_all(k, x) != 0)
      throw std::runtime_error("Failed in strong branching (ZQ_set_var_primal_init_values_all)");
    rc = strong_branching_solver_seam().load()(k);
    data.update_from(k);
    if (check_lazy_constraints(host, k, rc, data)) break;
  }
  ZQ_context* const k = child.get();
  ChildResult result;
  if (is_feasible(rc)) {
    ZQ_get_obj_value(k, &result.objective);
    // The original types are put back before the point is tested and stored, as the solve ran with
    // continuous variables.
    set_variables_type_orig(k);
    if (integralPoint(host, k)) data.solutions.push_back(std::shared_ptr<Solution>(new Solution(machine, k, "SB")));
  } else {
    // The end of the objective range that is worst for the sense stands in for a missing
    // objective. It is not a measurement, so code that computes slopes must check the flag first.
    result.objective = machine.is_maximising() ? -host->opt.objrange : host->opt.objrange;
    result.infeasible = true;
  }
  return result;
}

BranchingDecisions downThenUp(long long j, double lo, double up, double x) {
  BranchingDecisions decisions;
  // A side is left out when its domain would be empty: with lo = 0.5 and x = 0.7, floor 0 lies
  // below lo and only the up child remains. The result can therefore hold two, one or no
  // decisions.
  double const fl = std::floor(x), ce = std::ceil(x);
  if (lo <= fl) decisions.push_back(std::make_unique<BranchingDecisionVariable>(j, x, lo, fl, 0.0));
  if (ce <= up) decisions.push_back(std::make_unique<BranchingDecisionVariable>(j, x, ce, up, 0.0));
  return decisions;
}

}  // namespace

std::atomic<StrongBranchingSolver>& strong_branching_solver_seam() {
  static std::atomic<StrongBranchingSolver> solver{ZQ_solve};
  return solver;
}

StrongBranchingEvaluationResult strong_branching(ZoquelTask::DynamicData& data, double const* x, long long j) {
  // The node's own relaxation value is the reference for both gains: with 10 at the node, 12 down
  // and 11 up, they are 2 and 1. A worsening is positive when minimising and negative when
  // maximising.
  double const value = data.task->get_node()->value;
  StrongBranchingEvaluationResult result;
  ChildResult const down = solveChild(data, x, j, true);
  ChildResult const up = solveChild(data, x, j, false);
  // Marks the record as measured; only such records may prove a side infeasible or feed the
  // pseudo-costs.
  result.evaluated = true;
  result.down_objective = down.objective;
  result.down_gain = down.objective - value;
  result.down_infeasible = down.infeasible;
  result.up_objective = up.objective;
  result.up_gain = up.objective - value;
  result.up_infeasible = up.infeasible;
  return result;
}

double compute_score(MachineGlobalData const& search, double down, double up) {
  // The weaker of the two changes dominates, which favours balanced branchings. When minimising,
  // gains 1 and 5 score 0.9 + 0.5 = 1.4 and lose to 2 and 2 with 2.0. When maximising, -1 and -5
  // score -1.4, and the smaller score is the better one.
  double const lo = std::min(down, up), hi = std::max(down, up);
  if (search.is_maximising()) return 0.9 * hi + 0.1 * lo;
  return 0.9 * lo + 0.1 * hi;
}

// The bounds, the point and the results are all indexed by variable, while `candidates` lists the
// variables to consider in order of preference.
BranchingDecisions on_demand_strong_branching(ZoquelTask::DynamicData& data, double const* lower, double const* upper,
                                              double const* x, std::vector<long long> const& candidates,
                                              StrongBranchingEvaluationResult const* results) {
  if (candidates.empty()) throw std::logic_error("No candidates given to reliability branching.");
  // This must be settled for all candidates before any fixing is collected: one variable without a
  // feasible side closes the node, and its two fixings would contradict each other.
  for (long long j : candidates) {
    StrongBranchingEvaluationResult const& r = results[j];
    if (r.evaluated && r.down_infeasible && r.up_infeasible) return {};
  }
  std::vector<BranchingDecisionVariable> fixings;
  for (long long j : candidates) {
    StrongBranchingEvaluationResult const& r = results[j];
    if (!r.evaluated) continue;
    // An infeasible side leaves only the opposite one. For x = 1.5 in [0, 4], an infeasible down
    // child gives the domain [2, 4] and an infeasible up child gives [0, 1].
    if (r.down_infeasible) fixings.emplace_back(j, x[j], std::ceil(x[j]), upper[j], 0.0);
    if (r.up_infeasible) fixings.emplace_back(j, x[j], lower[j], std::floor(x[j]), 0.0);
  }
  // Since each fixing removes only a side found infeasible, they can all go together into a single
  // child, and no score is needed.
  if (!fixings.empty()) {
    BranchingDecisions decisions;
    decisions.push_back(std::make_unique<BranchingDecisionVariables>(std::move(fixings), 0.0));
    return decisions;
  }
  // With one candidate there is nothing to compare, so its gains are not read.
  if (candidates.size() == 1) {
    long long const j = candidates.front();
    return downThenUp(j, lower[j], upper[j], x[j]);
  }
  MachineGlobalData const& search = data.machine();
  bool const maximising = search.is_maximising();
  long long choice = candidates.front();
  double best = compute_score(search, results[choice].down_gain, results[choice].up_gain);
  for (std::size_t k = 1; k < candidates.size(); ++k) {
    long long const j = candidates[k];
    double const score = compute_score(search, results[j].down_gain, results[j].up_gain);
    // The strict comparison keeps the earlier candidate on a tie, which in a ranked list is the
    // more fractional one or, if equal, the one with the lower index.
    if (maximising ? score < best : score > best) {
      best = score;
      choice = j;
    }
  }
  return branch_variable_domain(choice, lower[choice], upper[choice], x[choice]);
}

// ---------------------------------------------------------------------------

StrongBranchingEvaluationTask::StrongBranchingEvaluationTask(ZoquelTask const& creator,
                                                             std::shared_ptr<treesearch::AbstractNode> const& node,
                                                             long long cutting_plane_round, long long variable,
                                                             StrongBranchingTask& owner)
    : treesearch::AbstractTask(creator.get_machine()),
      ZoquelTask(creator, node, cutting_plane_round),
      variable(variable),
      strong_branching_task(owner) {}

StrongBranchingEvaluationTask::~StrongBranchingEvaluationTask() = default;

long long StrongBranchingEvaluationTask::get_targeted_time_stamp() { return get_node()->depth == 0 ? 4 : 2; }

std::vector<double> StrongBranchingEvaluationTask::get_priority() const {
  return {double(get_task_info().restart_id), -0.5};
}

std::string StrongBranchingEvaluationTask::get_string_id() const {
  // The variable index tells apart the evaluations of one node and round, which share the rest of
  // the id with their decision task.
  return idHead(*this) + "_" + treesearch::decimal(variable);
}

std::string StrongBranchingEvaluationTask::get_extra_info(treesearch::TaskDynamicData const& data) const {
  return extraHead(*this, data, "STRONG_BRANCHING_EVALUATION") + ", \"VARIABLE_ID\": " + treesearch::decimal(variable) +
         "}";
}

void StrongBranchingEvaluationTask::run() {
  MachineGlobalData& machine = get_machine();
  auto& data = static_cast<DynamicData&>(*machine.get_task_dynamic_data(*this));
  // Each evaluation writes only its own variable's slot, so the evaluations of one node can share
  // the array. The point is the decision task's copy and is only read.
  strong_branching_task.results[variable] = strong_branching(data, strong_branching_task.point.get(), variable);
  machine.update_next_targeted_time_stamp_data(*this, [&data](treesearch::AbstractTimeStampData& r) {
    auto& T = static_cast<MachineGlobalData::TimeStampData&>(r);
    data.merge_into(T);
    // Counts candidates, not solves: one evaluation covers both children.
    T.number_of_strong_branching_evaluations += 1;
    T.strong_branching_time += data.get_elapsed_time();
  });
}

// ---------------------------------------------------------------------------

StrongBranchingTask::StrongBranchingTask(ZoquelTask const& creator,
                                         std::shared_ptr<treesearch::AbstractNode> const& node,
                                         long long cutting_plane_round, ZQ_context const* node_context,
                                         std::vector<long long> candidates)
    : treesearch::AbstractTask(creator.get_machine()),
      ZoquelTask(creator, node, cutting_plane_round),
      candidates(std::move(candidates)) {
  ZQ_context* ctx = const_cast<ZQ_context*>(node_context);
  // The decision runs later than the code that creates it, so it keeps its own bounds and point
  // and does not depend on the node context still holding them.
  lower_bounds = copy(ctx, ctx->app_xLoBnds);
  upper_bounds = copy(ctx, ctx->app_xUpBnds);
  point = copy(ctx, ctx->app_x);
  std::size_t const n = std::size_t(std::max(creator.get_machine().context->app_n, 0));
  // Every slot starts with `evaluated` false. At least one is allocated, even for a problem
  // without variables.
  results.reset(new StrongBranchingEvaluationResult[std::max<std::size_t>(n, 1)]);
}

StrongBranchingTask::~StrongBranchingTask() = default;

std::vector<double> StrongBranchingTask::get_priority() const { return {double(get_task_info().restart_id), -3.0}; }

std::string StrongBranchingTask::get_string_id() const { return idHead(*this); }

std::string StrongBranchingTask::get_extra_info(treesearch::TaskDynamicData const& data) const {
  return extraHead(*this, data, "STRONG_BRANCHING") + "}";
}

void StrongBranchingTask::run() {
  MachineGlobalData& machine = get_machine();
  ZQ_context* const host = machine.context;
  auto& data = static_cast<DynamicData&>(*machine.get_task_dynamic_data(*this));
  NodeNLPBB* const node = get_node();

  BranchingDecisions decisions =
      on_demand_strong_branching(data, lower_bounds.get(), upper_bounds.get(), point.get(), candidates, results.get());

  // Pseudo-cost observations of the measured candidates with two feasible
  // children.
  std::size_t const n = std::size_t(std::max(host->app_n, 0));
  // One entry per host variable; those that are not measured below keep their zero counts.
  std::vector<VariablePseudoCostInformation> observed(n);
  for (long long j : candidates) {
    StrongBranchingEvaluationResult const& r = results[j];
    // An estimate came from pseudo-costs and must not be fed back as an observation, and an
    // infeasible side has only a substitute objective, which would distort the average.
    if (!r.evaluated || r.down_infeasible || r.up_infeasible) continue;
    double const x = point[j];
    VariablePseudoCostInformation& p = observed[std::size_t(j)];
    p.down_count += 1;
    // A signed change per unit of x: with the node at 10, x = 2.4 and the down child at 13, this
    // adds 3 / -0.4 = -7.5; an up child at 11.2 adds 1.2 / 0.6 = 2. The divisors are nonzero
    // because candidates are fractional.
    p.down_sum += (r.down_objective - node->value) / (std::floor(x) - x);
    p.up_count += 1;
    p.up_sum += (r.up_objective - node->value) / (std::ceil(x) - x);
  }

  // Without decisions the loop below adds no child, and the infinite bound records that the node
  // has nothing left to offer.
  if (decisions.empty()) node->bound = machine.is_maximising() ? -kInfinity : kInfinity;

  long long const count = (long long)decisions.size();
  // Each child receives its position k and the total count, and takes ownership of its decision,
  // so `decisions` holds only empty pointers afterwards.
  for (long long k = 0; k < count; ++k)
    add_task(std::make_unique<NodeTask>(*this, make_child(this->node, k, count, std::move(decisions[std::size_t(k)])),
                                        -1, nullptr));
  // Dropped only now, when the evaluations that built their contexts from this node have finished
  // and its children exist.
  node->lp_basis.reset();

  StrongBranchingTask const* self = this;
  // The lambda refers to locals of this method and moves `observed` away, so it has to be applied
  // before run returns, and only once.
  machine.update_next_targeted_time_stamp_data(
      *this, [&data, &observed, &machine, self, count](treesearch::AbstractTimeStampData& r) {
        auto& T = static_cast<MachineGlobalData::TimeStampData&>(r);
        data.merge_into(T);
        T.updated_nodes.push_back(std::static_pointer_cast<NodeNLPBB>(self->node));
        // The table grows on demand: root id 3 with 2 entries resizes it to 4. A negative id is
        // counted under 0.
        std::size_t const a = std::size_t(std::max(self->get_task_info().root_id, 0LL));
        if (T.branch_and_bound_infos.size() <= a) T.branch_and_bound_infos.resize(a + 1);
        T.branch_and_bound_infos[a].number_of_open_nodes += count;
        // The observations are handed over together with this task's position in the run, not
        // merged without a mark of their origin.
        T.add_pseudo_costs(machine.get_running_task_data(*self).position, std::move(observed));
      });
}

}  // namespace zoquel
