/*
 * Decides which heuristic tasks a node task launches, and adds them to it. The integer variables
 * of the node's relaxation point are counted first, the counts are combined with the options and
 * the task's position in a state record, and the planner turns that record into an ordered list.
 * The planner reads nothing but the record, so its decisions can be checked without a solve. The
 * launcher then creates the tasks in plan order, relying on the planner's conditions for the
 * incumbent and start point pointers to be non-null.
 */
#include "treesearch/heuristics/schedule.h"

#include <cmath>

#include "core/context.h"
#include "treesearch/heuristics/dichotomic_rounding.h"
#include "treesearch/heuristics/diving_task.h"
#include "treesearch/heuristics/feasibility_pump.h"
#include "treesearch/heuristics/local_search_task.h"
#include "treesearch/heuristics/mpec_misqp_tasks.h"
#include "treesearch/heuristics/rens_rins_tasks.h"
#include "treesearch/heuristics/rounding.h"
#include "treesearch/search/helpers.h"
#include "treesearch/search/node.h"
#include "treesearch/search/solution.h"

namespace zoquel {

namespace {

int typeOf(ZQ_context const* ctx, long long j) { return ctx->var_types ? ctx->var_types[j] : 0; }

// Diving periods by type.
constexpr long long kDivePeriods[] = {1009, 1409, 1201, 1117, 1301};

}  // namespace

// Types and tolerance come from the user's context, the point and the fixed test from the node's.
// The later counters are nested: agreement is part of near_integral, which is part of free.
NodeCounts count_node_variables(ZQ_context const* user, ZQ_context const* node_context, double const* incumbent,
                                double const* start) {
  NodeCounts c;
  double const tol = user->opt.mip_integer_tol;
  double const* x = node_context->app_x;
  for (long long j = 0; j < node_context->app_n; ++j) {
    int const type = typeOf(user, j);
    if (type != 1 && type != 2) continue;
    ++c.integers;
    if (type == 1) c.general_integer = true;
    // Counted before the fixed test, so fixed variables are included; the planner therefore
    // compares this count with all integers, not with the free ones.
    if (start && std::fabs(x[j] - zq_round(x[j])) <= tol && zq_round(start[j]) == zq_round(x[j])) ++c.start_agreement;
    if (is_fixed(node_context, j)) continue;
    ++c.free;
    if (fractionality(node_context, j) > 0.01) continue;
    ++c.near_integral;
    if (incumbent && zq_round(incumbent[j]) == zq_round(x[j])) ++c.agreement;
  }
  return c;
}

std::vector<PlannedTask> plan_node_heuristics(ScheduleState const& s) {
  std::vector<PlannedTask> plan;
  // Before a restart, heuristics run at the root only.
  if (s.restart_id == 0 && !s.is_root) return plan;
  bool rootPass = s.is_root && (s.round == -1 || s.final_call);
  // The root after a restart does not repeat the first root pass.
  if (s.mip_restart == 1 && s.round == -1 && s.restart_id == 1) rootPass = false;
  // rootPass is captured by reference and has its final value by now. Position 0 meets every
  // period; position 1006 is due for 503 but not for 53.
  auto every = [&](long long period) { return rootPass || s.position % period == 0; };

  if (s.mip_rounding == 3 && s.is_root) {
    plan.push_back({PlannedKind::DichotomicUp});
    plan.push_back({PlannedKind::DichotomicDown});
  }
  if (s.mip_heuristic_feaspump == 1 && every(503)) plan.push_back({PlannedKind::FeasibilityPump});
  if (s.mip_heuristic_mpec == 1 && !s.counts.general_integer && every(53)) plan.push_back({PlannedKind::Mpec});
  if (s.mip_heuristic_localsearch == 1 && s.milp && rootPass) plan.push_back({PlannedKind::LocalSearch});
  // Bits 0 to 4 stand for diving types 4 to 8: an option value of 9 has bits 0 and 3 set and asks
  // for types 4 and 7.
  for (int bit = 0; bit < 5; ++bit) {
    int const type = 4 + bit;
    if (!(s.mip_heuristic_diving & (1 << bit))) continue;
    // The launcher passes the incumbent's point as the reference of a type 7 dive, so there has to
    // be one.
    if (type == 7 && !s.has_incumbent) continue;
    // Type 8 ignores rootPass and is left out at the root; elsewhere it is due at multiples of
    // 1301.
    bool const due = type == 8 ? !s.is_root && s.position % kDivePeriods[bit] == 0 : every(kDivePeriods[bit]);
    if (due) plan.push_back({PlannedKind::Dive, type});
  }
  // Integer division with a strict comparison: 5 free variables give half = 2 and need 3
  // near-integral ones. With none free, 0 > 0 fails and neither RENS nor the incumbent RINS is
  // planned.
  long long const half = s.counts.free / 2;
  if ((s.mip_heuristic_lns & 1) && s.counts.near_integral > half) plan.push_back({PlannedKind::Rens});
  if ((s.mip_heuristic_lns & 2) && s.has_incumbent && s.counts.agreement > half)
    plan.push_back({PlannedKind::RinsIncumbent});
  if ((s.mip_heuristic_lns & 2) && s.has_start_point && s.counts.start_agreement > s.counts.integers / 2)
    plan.push_back({PlannedKind::RinsStartPoint});
  return plan;
}

void launch_node_heuristics(ZoquelTask& node_task, ZoquelTask::DynamicData& data, ZQ_context* node_context,
                            Solution const* incumbent, bool final_call) {
  MachineGlobalData& machine = node_task.get_machine();
  ZQ_context* user = machine.context;
  NodeNLPBB* node = node_task.get_node();
  ZqOptions const& o = user->opt;
  double const* incumbentPoint = incumbent ? incumbent->x.data() : nullptr;
  double const* start = user->mip.x_init;

  ScheduleState s;
  s.round = node_task.cutting_plane_round;
  s.restart_id = node_task.get_task_info().restart_id;
  s.is_root = node && !node->parent;
  // Before a restart nothing else is read.
  if (s.restart_id == 0 && !s.is_root) return;
  s.position = machine.get_task_position(node_task);
  s.final_call = final_call;
  s.has_incumbent = incumbent != nullptr;
  s.has_start_point = start != nullptr;
  s.milp = user->pclass.is_lp != 0;
  s.mip_rounding = o.mip_rounding;
  s.mip_heuristic_feaspump = o.mip_heuristic_feaspump;
  s.mip_heuristic_mpec = o.mip_heuristic_mpec;
  s.mip_heuristic_localsearch = o.mip_heuristic_localsearch;
  s.mip_heuristic_diving = o.mip_heuristic_diving;
  s.mip_heuristic_lns = o.mip_heuristic_lns;
  s.mip_restart = o.mip_restart;
  s.counts = count_node_variables(user, node_context, incumbentPoint, start);

  std::shared_ptr<treesearch::AbstractNode> const shared = node_task.get_abstract_node();
  // A node task in round -1 gives its heuristics round 0.
  long long const round = node_task.cutting_plane_round + 1;
  for (PlannedTask const& p : plan_node_heuristics(s)) {
    switch (p.kind) {
      case PlannedKind::DichotomicUp:
      case PlannedKind::DichotomicDown: {
        Direction const d = p.kind == PlannedKind::DichotomicUp ? UP : DOWN;
        if (DichotomicRoundingTask::check(data, node_context, d))
          node_task.add_task(std::make_unique<DichotomicRoundingTask>(node_task, shared, round, node_context, d));
        break;
      }
      case PlannedKind::FeasibilityPump:
        node_task.add_task(std::make_unique<FeasibilityPumpTask>(node_task, shared, round, node_context->app_x));
        break;
      case PlannedKind::Mpec:
        node_task.add_task(std::make_unique<MpecTask>(node_task, shared, round, node_context));
        break;
      case PlannedKind::LocalSearch: {
        LocalSearchParameters parameters;
        // Rounds with the bounds of the user's context, not the node's; the task is also created
        // without a node or a round.
        parameters.startPoint = round_point_fractional(user, node_context->app_x);
        node_task.add_task(std::make_unique<LocalSearchTask>(node_task, parameters));
        break;
      }
      case PlannedKind::Dive: {
        // Stays null for types 4 to 6.
        double const* reference = nullptr;
        if (p.diving_type == 7) reference = incumbentPoint;
        if (p.diving_type == 8) {
          // The relaxation point kept with the root of this node's tree.
          NodeNLPBB* root = node;
          while (root && root->parent) root = root->parent_node();
          // The break leaves only the switch: this dive is dropped and the loop goes on with the
          // next planned task.
          if (!root || !root->kept_context) break;
          reference = root->kept_context->app_x;
        }
        node_task.add_task(
            std::make_unique<DivingTask>(node_task, shared, round, node_context, p.diving_type, reference));
        break;
      }
      case PlannedKind::Rens:
        node_task.add_task(std::make_unique<RensTask>(node_task, shared, round, node_context));
        break;
      case PlannedKind::RinsIncumbent:
        // incumbentPoint is non-null here, because the planner requires has_incumbent for this
        // kind.
        node_task.add_task(std::make_unique<RinsTask>(node_task, shared, round, node_context, incumbentPoint));
        break;
      case PlannedKind::RinsStartPoint:
        node_task.add_task(std::make_unique<RinsTask>(node_task, shared, round, node_context, start));
        break;
    }
  }
}

}  // namespace zoquel
