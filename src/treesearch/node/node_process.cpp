// The node processing sequence: what a worker runs for one node task, from
// the relaxation solve to the posted results.
#include <coin/OsiSolverInterface.hpp>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <limits>
#include <new>
#include <stdexcept>

#include "active/clp_layer.h"
#include "core/context.h"
#include "core/output.h"
#include "options/mip_values.h"
#include "options/option_rows.h"
#include "runtime/profile.h"
#include "treesearch/framework/decimal.h"
#include "treesearch/node/node_heuristics.h"
#include "treesearch/node/node_task.h"
#include "treesearch/search/helpers.h"
#include "treesearch/search/node.h"
#include "treesearch/search/solution.h"
#include "treesearch/search/subproblem.h"
#include "zoquel.h"

namespace zoquel {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
// The round whose task never starts another round (rounds -1 to 98 fill at
// most 100 cut lists).
constexpr long long kLastRound = 98;
// act_lpsolver values from which the LP is solved outside the library.
constexpr int kOutsideLpSolver = 2;
// Rounding rule of the node rounding heuristic.
constexpr int kNodeRoundingRule = 12;
// Smallest relative improvement of the relaxation value that lets another
// cutting-plane round run.
constexpr double kRoundImprovement = 1e-4;
// Open nodes of a root's first attempt from which the restart test runs.
constexpr long long kRestartOpenNodes = 100;

std::string fixed6(double v) {
  char text[400];
  std::snprintf(text, sizeof text, "%f", v);
  return text;
}

bool isPowerOfTwo(long long d) { return d > 0 && (d & (d - 1)) == 0; }

double seconds(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// A candidate bound deduced for an integer variable, rounded inward: the
// relaxation treats the variable as continuous, so its presolve may deduce
// 2.5 from 2x <= 5.
// (+ 0.0 turns the -0 that ceil gives for -tol into 0.)
double roundLowerInward(double v, double tol) { return std::ceil(v - tol) + 0.0; }
double roundUpperInward(double v, double tol) { return std::floor(v + tol) + 0.0; }

void throwNonIntegral(long long j, double v, char const* which) {
  throw std::logic_error("Variable '" + treesearch::decimal(j) + "' has non integral " + which + " '" + fixed6(v) +
                         "'.");
}

// Tightens S's own bounds by what its sub-solve deduced, keeping the point
// inside them. True when the deduced bounds of an integer variable, rounded
// inward, hold no integer: the node has no integer point.
bool tightenBoundsFromSubSolve(ZQ_context* H, ZQ_context* S) {
  if (!S->app_xLoTight || !S->app_xUpTight || !S->app_xLoPresolve || !S->app_xUpPresolve) return false;
  double const tol = H->opt.mip_integer_tol;
  double const* x = S->app_x;
  bool empty = false;
  for (long long j = 0; j < S->app_n; ++j) {
    if (is_binary_or_integer(H, j)) {
      double const tightLo = roundLowerInward(S->app_xLoTight[j], tol);
      double const presolveLo = roundLowerInward(S->app_xLoPresolve[j], tol);
      double const tightUp = roundUpperInward(S->app_xUpTight[j], tol);
      double const presolveUp = roundUpperInward(S->app_xUpPresolve[j], tol);
      if (std::max(tightLo, presolveLo) > std::min(tightUp, presolveUp)) empty = true;
      double lo = tightLo;
      if (!(x[j] >= lo)) {
        lo = presolveLo;
        if (!(x[j] >= lo)) lo = roundLowerInward(S->app_xLoBnds[j], tol);
      }
      if (lo != zq_round(lo)) throwNonIntegral(j, lo, "xLoTight");
      S->app_xLoBnds[j] = std::max(lo, S->app_xLoBnds[j]);
      double up = tightUp;
      if (!(x[j] <= up)) {
        up = presolveUp;
        if (!(x[j] <= up)) up = roundUpperInward(S->app_xUpBnds[j], tol);
      }
      if (up != zq_round(up)) throwNonIntegral(j, up, "xUpTight");
      S->app_xUpBnds[j] = std::min(up, S->app_xUpBnds[j]);
      // The children branch within these bounds, and a decision may not
      // leave the tightened ones: where the point kept a wider bound, the
      // tightened bound widens to it (a child beyond the deduced bound is
      // then found infeasible by its own relaxation).
      S->app_xLoTight[j] = std::min(S->app_xLoTight[j], S->app_xLoBnds[j]);
      S->app_xUpTight[j] = std::max(S->app_xUpTight[j], S->app_xUpBnds[j]);
    } else {
      double const lo = x[j] >= S->app_xLoTight[j] ? S->app_xLoTight[j] : S->app_xLoPresolve[j];
      S->app_xLoBnds[j] = std::max(lo, S->app_xLoBnds[j]);
      double const up = x[j] <= S->app_xUpTight[j] ? S->app_xUpTight[j] : S->app_xUpPresolve[j];
      S->app_xUpBnds[j] = std::min(up, S->app_xUpBnds[j]);
    }
  }
  return empty;
}

// a tightens the bound b of the objective's sense.
bool tighter(bool maximising, double a, double b) { return maximising ? a < b : a > b; }

}  // namespace

bool NodeTask::cut_allowance() const {
  ZQ_context const* H = get_machine().context;
  NodeNLPBB const* N = get_node();
  long long const r = cutting_plane_round;
  bool roundAllowance = r != kLastRound;
  if (H->opt.mip_multistart == optWord("mip_multistart", "off") && is_root() && r == -1) roundAllowance = true;
  bool allowed = (N->depth == 0 || isPowerOfTwo(N->depth)) ? roundAllowance : false;
  if (r == 0) {
    if (H->opt.mip_cutting_plane == optWord("mip_cutting_plane", "none")) allowed = false;
    if (H->opt.mip_cutting_plane == optWord("mip_cutting_plane", "root") && !is_root()) allowed = false;
  }
  if (H->pclass.is_lp && H->opt.act_lpsolver >= kOutsideLpSolver) allowed = false;
  return allowed;
}

bool NodeTask::improves_enough(double previous, double current, bool maximising) {
  double const q = (maximising ? previous - current : current - previous) / std::max(std::fabs(previous), 1e-6);
  return q >= kRoundImprovement;
}

std::atomic<RelaxationSolver>& relaxation_solver_seam() {
  static std::atomic<RelaxationSolver> solver{ZQ_solve};
  return solver;
}

void NodeTask::run() {
  MachineGlobalData& machine = get_machine();
  ZQ_context* const H = machine.context;
  auto& D = static_cast<NodeTaskDynamicData&>(*machine.get_task_dynamic_data(*this));
  MachineGlobalData::TimeStampData const& R = D.start_data();
  NodeNLPBB* const N = get_node();
  long long const r = cutting_plane_round;
  long long const s = get_task_info().restart_id;
  long long const a = get_task_info().root_id;
  bool const maximising = machine.is_maximising();
  bool const lpHost = H->pclass.is_lp != 0;

  // Start: the best solution known at the start stamp, zero pseudo-costs.
  std::shared_ptr<Solution> best = std::static_pointer_cast<Solution>(R.solution_pool->get_best_solution());
  D.pseudo_costs.assign(std::size_t(std::max(H->app_n, 0)), VariablePseudoCostInformation());
  if (a < 0 || std::size_t(a) >= R.branch_and_bound_infos.size())
    throw std::logic_error(get_string_id() + ": no branch-and-bound record for root id " + treesearch::decimal(a) +
                           ".");
  MachineGlobalData::BranchAndBoundInfo const I = R.branch_and_bound_infos[std::size_t(a)];

  // Restart test: the first attempt of a root restarts when many nodes are
  // open and few integer variables were fractional at its root.
  if (s == 0 && I.number_of_open_nodes > kRestartOpenNodes) {
    if (ZQ_context const* K = get_root_node()->kept_context) {
      long long f = 0;
      for (long long j = 0; j < H->app_n; ++j)
        if (is_binary_or_integer(H, j) && !is_integral(K, j)) ++f;
      if (4 * f < I.number_of_processed_nodes) D.restart_requested = true;
    }
  }

  // Early exits.
  if (H->opt.mip_terminate == kZqTerminateDive && I.highest_depth > N->depth) return finish(D);
  if (s != I.current_restart_id) {
    // A task of a restart that never happened (its root's first attempt
    // ended without restarting) was never counted as open: it posts no node.
    if (s > I.current_restart_id) D.node_finished = false;
    return finish(D);
  }
  double const zc = compute_cutoff(H, best.get());
  if (maximising ? N->bound <= zc : N->bound >= zc) return finish(D);

  // Preparation.
  double const zp = N->value;
  D.works_on_root = is_root();
  bool const firstAttempt = (s == 0 && H->opt.mip_restart == optWord("mip_restart", "on")) ||
                            (s == 1 && H->opt.mip_restart == optWord("mip_restart", "off"));
  if (H->opt.mip_multistart == optWord("mip_multistart", "off") && is_root() && r == -1 && firstAttempt)
    D.print_iterations = true;
  bool const cutAllowance = cut_allowance();

  // Relaxation solves, again while the host's lazy-constraint routine adds
  // constraints at a feasible point.
  ContextPtr S;
  RoundCutList L;
  int rc = 0;
  for (long long k = 0;; ++k) {
    L.clear();
    S.reset();
    BuildContextOptionalParameters parameters;
    parameters.applied_cuts = &L;
    parameters.node_basis = true;
    S = build_context(D, parameters);
    ZQ_context* const s_ctx = S.get();
    set_variables_type_continuous(s_ctx);
    // A linear root left to the automatic algorithm is solved by the LP
    // algorithm too: the barrier's answer on an unbounded LP (a point
    // reported feasible, or an iteration limit) would close the search with
    // a wrong optimum instead of ending it as unbounded.
    bool const lpRoot = lpHost && r == -1 && k == 0 && !N->parent && !N->kept_context &&
                        H->mip.user_opt.mip_rootalg == optWord("mip_rootalg", "auto");
    if (r >= 0 || k > 0 || lpRoot) {
      if (lpHost) {
        ZQ_set_int_param(s_ctx, ZQ_PARAM_ALGORITHM, H->opt.mip_lpalg);
        // Re-solve from the copied LP state; a context copied from the host
        // has none.
        if (get_root_node()->kept_context) s_ctx->warm_start = 2;
      } else {
        ZQ_set_int_param(s_ctx, ZQ_PARAM_ALGORITHM, H->opt.mip_nodealg);
      }
    }
    // The active-set and SQP algorithms evaluate a least-squares model into
    // the constraint values, which hold no residuals: its relaxations stay
    // with the barrier and skip the crossover.
    if (H->lsq) {
      ZQ_set_int_param(s_ctx, ZQ_PARAM_BAR_MAXCROSSIT, 0);
      int const alg = s_ctx->opt.algorithm;
      if (alg == optWord("algorithm", "active") || alg == optWord("algorithm", "sqp"))
        ZQ_set_int_param(s_ctx, ZQ_PARAM_ALGORITHM, optWord("algorithm", "direct"));
    }
    if (start_point) {
      ZQ_set_var_primal_init_values_all(s_ctx, start_point.get());
    } else if (N->parent) {
      std::unique_ptr<double[]> const x = copy(s_ctx, s_ctx->app_x);
      ZQ_set_var_primal_init_values_all(s_ctx, x.get());
    }
    if (cutAllowance) {
      s_ctx->mip.liftproject_request =
          (H->opt.mip_liftproject != optWord("mip_liftproject", "none") && is_root() && r == -1) ? 1 : 0;
      if ((is_root() && H->opt.mip_gomory == optWord("mip_gomory", "root")) ||
          H->opt.mip_gomory == optWord("mip_gomory", "tree"))
        s_ctx->mip.ggmi_request = 1;
    }
    MsProcessCallbackUserParams P;
    P.machine = &machine;
    P.data = &D;
    if (H->opt.ms_enable == optWord("ms_enable", "yes")) {
      P.print = D.print_iterations;
      ZQ_set_ms_process_callback(s_ctx, ms_process_routine, &P);
    }
    rc = relaxation_solver_seam().load()(s_ctx);
    D.update_from(s_ctx);
    D.node_time += ZoquelNlpStatistics(s_ctx).solve_time;
    if (r == -1 && R.work_quantum == -1.0 && D.relaxation_work == -1.0 &&
        !(lpHost && s_ctx->eff.algorithm == optWord("algorithm", "active")))
      D.relaxation_work = D.work;
    D.print_iterations = false;
    bool const done = check_lazy_constraints(H, s_ctx, rc, D);
    // The routine must not be called with a record that is gone.
    if (H->opt.ms_enable == optWord("ms_enable", "yes")) ZQ_set_ms_process_callback(s_ctx, nullptr, nullptr);
    if (done) break;
  }
  ZQ_context* const Sc = S.get();
  // The next relaxation of this node, its trials and its children start
  // from this LP's final basis.
  if (lpHost && Sc->tail.clp_model)
    if (auto basis = zqClpFinalBasis(static_cast<ZqClpModel const*>(Sc->tail.clp_model))) N->lp_basis = std::move(basis);

  set_variables_type_orig(Sc);
  double z = 0.0;
  if (int const code = ZQ_get_obj_value(Sc, &z); code != 0)
    throw std::runtime_error("Failed in 'process' (ZQ_get_obj_value); zoquel_return_code: '" +
                             treesearch::decimal(code) + "'.");
  N->value = z;

  bool const noIntegerPoint = tightenBoundsFromSubSolve(H, Sc);

  // Codes that end the task.
  if (rc == ZQ_RC_OUT_OF_MEMORY) {
    D.out_of_memory = true;
    return finish(D);
  }
  if (rc == ZQ_RC_USER_TERMINATION || rc == ZQ_RC_TIME_LIMIT_INFEAS || rc == ZQ_RC_TIME_LIMIT_FEAS) return finish(D);

  bool const valid = is_valid(rc);
  bool const feasible = is_feasible(rc);
  if (noIntegerPoint) {
    N->bound = maximising ? -kInf : kInf;
    return finish(D);
  }
  // An unbounded relaxation says nothing about closing the node: at a root,
  // or while no incumbent bounds the objective, the search ends with the
  // code (an incumbent found by a start heuristic does not make an
  // unbounded model bounded).
  if ((rc == ZQ_RC_UNBOUNDED || rc == ZQ_RC_UNBOUNDED_OR_INFEAS) && (!best || is_root())) {
    D.unbounded_code = rc;
    return finish(D);
  }
  if (valid && !feasible) {
    N->bound = maximising ? -kInf : kInf;
    return finish(D);
  }
  if (feasible) {
    if (!Sc->pclass.is_lp) check_feasible_solution_bounds(Sc);
  } else {
    double const tol = H->opt.mip_integer_tol;
    for (long long j = 0; j < Sc->app_n; ++j) {
      if (!is_binary_or_integer(H, j)) continue;
      double& v = Sc->app_x[j];
      v = std::max(v, Sc->app_xLoBnds[j] - tol);
      v = std::min(v, Sc->app_xUpBnds[j] + tol);
    }
  }

  bool const integral = is_relaxation_solution_integral(Sc);

  // The root keeps a copy of its solved sub-problem for its whole subtree.
  if (is_root() && !N->kept_context) {
    ZQ_context* kept = H->routines.new_subproblem(H, mipPuts, nullptr, nullptr, 1);
    if (!kept) throw std::bad_alloc();
    N->kept_context = kept;
    if (H->routines.copy_problem(Sc, kept, 1, lpHost ? 1 : 0) != 0)
      throw std::runtime_error("Failed in 'process' (zq_copy_problem) of the root's kept context.");
  }

  auto recordLeaf = [&] {
    std::shared_ptr<Solution> leaf(new Solution(machine, Sc, "LEAF"));
    D.solutions.push_back(leaf);
    if (!best || *leaf < *best) best = leaf;
  };

  // A result that cannot be trusted: branch, or keep an integral point.
  if (!valid) {
    if (!integral) {
      {
        std::lock_guard<std::mutex> cuts_lock(get_machine().node_cuts_mutex);
        N->cuts.push_back(L);
      }
      BranchingDecisions decisions = compute_branching_decisions(D, Sc);
      create_children(D, decisions);
      return finish(D);
    }
    // The limit left the subtree unproven: the node keeps its parent's bound.
    if (feasible) recordLeaf();
    return finish(D);
  }

  // Lazy constraints at the final point: the node continues in a task of the
  // next round that holds the first new constraint.
  if (H->zq_lazycons_fn) {
    int const m0 = Sc->app_m;
    auto const start = std::chrono::steady_clock::now();
    H->zq_lazycons_fn(Sc, Sc->app_x, Sc->lambda, H->zq_lazycons_user);
    D.final_lazy_constraints_time += seconds(start);
    if (Sc->app_m > m0) {
      if (int const code = ZQ_update(Sc); code != 0)
        throw std::runtime_error("Failed in 'process' (ZQ_update); zoquel_return_code: '" +
                                 treesearch::decimal(code) + "'.");
      D.final_lazy_constraints.push_back(std::shared_ptr<Cut const>(new Cut(Sc, m0, CutType::LazyConstraint)));
      {
        std::lock_guard<std::mutex> cuts_lock(get_machine().node_cuts_mutex);
        N->cuts.push_back(L);
      }
      add_task(std::make_unique<NodeTask>(*this, this->node, r + 1, Sc->app_x));
      D.node_finished = false;
      return finish(D);
    }
  }

  count_cuts(D, Sc, L);

  // Bound, pseudo-costs and the cutoff.
  if (tighter(maximising, z, N->bound)) N->bound = z;
  if (r == -1 && N->parent) {
    if (auto const* decision = dynamic_cast<BranchingDecisionVariable const*>(N->branching_decision.get())) {
      BranchingDirection const direction = decision->new_upper_bound >= decision->relaxation_value
                                               ? BranchingDirection::Up
                                               : BranchingDirection::Down;
      std::size_t const j = std::size_t(decision->variable_index);
      if (j < D.pseudo_costs.size())
        D.pseudo_costs[j].update(N->parent_node()->value, z, decision->relaxation_value, direction);
    }
  }
  if (maximising ? z <= zc : z >= zc) return finish(D);

  if (integral) {
    recordLeaf();
    return finish(D);
  }

  // Rounding of the relaxation point.
  if (H->opt.mip_rounding != 0) {
    auto const start = std::chrono::steady_clock::now();
    std::shared_ptr<Solution> rounded = heuristic_rounding(*this, D, Sc, kNodeRoundingRule);
    if (rounded && (!best || *rounded < *best)) {
      best = rounded;
      D.number_of_rounding_successes += 1;
    }
    D.rounding_time += seconds(start);
  }

  OsiSolver relaxation = build_osi_solver(Sc);
  if (lpHost && rc == 0) reduced_costs_fixing_lp(Sc, zc);

  // A cutting-plane round, while the relaxation value still improves.
  bool round = relaxation.solver_interface && relaxation.solver_interface->getNumCols() > 0 && cutAllowance &&
               !Sc->var_scale_factors && !Sc->var_scale_centers;
  if (round && r >= 0) round = improves_enough(zp, z, maximising);
  if (round) {
    if (r == -1) {
      std::lock_guard<std::mutex> cuts_lock(get_machine().node_cuts_mutex);
      N->cuts.reserve(100);
    }
    remove_inactive_cuts(Sc, L);
    if (run_cutting_planes(D, Sc, relaxation.solver_interface.get(), relaxation.has_basis, L, best))
      return finish(D);
  }

  // Branching.
  if (r >= 0 && is_root() && !N->cuts.empty())
    for (std::shared_ptr<Cut const> const& cut : N->cuts.back())
      D.cut_infos[int(cut->type)].root_active_end += 1;
  {
    std::lock_guard<std::mutex> cuts_lock(get_machine().node_cuts_mutex);
    N->cuts.push_back(L);
  }
  run_heuristics(*this, D, Sc, best, true);
  BranchingDecisions decisions = compute_branching_decisions(D, Sc);
  create_children(D, decisions);
  finish(D);
}

bool NodeTask::is_relaxation_solution_integral(ZQ_context* S) const {
  ZQ_context const* H = get_machine().context;
  double const tol = S->opt.mip_integer_tol;
  for (long long j = 0; j < S->app_n; ++j) {
    if (!is_binary_or_integer(H, j)) continue;
    if (S->pclass.is_lp && S->app_xLoBnds[j] == S->app_xUpBnds[j]) continue;
    double const v = S->app_x[j];
    if (std::fabs(v - zq_round(v)) > tol) return false;
  }
  return true;
}

void NodeTask::check_feasible_solution_bounds(ZQ_context* S) const {
  ZQ_context const* H = get_machine().context;
  double const tol = H->opt.mip_integer_tol;
  for (long long j = 0; j < S->app_n; ++j) {
    if (!is_binary_or_integer(H, j)) continue;
    double const x = S->app_x[j];
    if (std::fabs(x - zq_round(x)) <= tol) continue;
    bool const below = x < S->app_xLoBnds[j];
    bool const above = x > S->app_xUpBnds[j];
    if (!below && !above) continue;
    std::printf("%.15g\n", x);
    std::string const head = "variable_id: " + treesearch::decimal(j) +
                             "; zoquel_context_orig->app_xLoBnds[variable_id]: " + fixed6(H->app_xLoBnds[j]) +
                             "; zoquel_context_orig->app_xUpBnds[variable_id]: " + fixed6(H->app_xUpBnds[j]);
    if (below)
      throw std::logic_error(head + "; zoquel_context->app_xLoPresolve[variable_id]: " +
                             fixed6(S->app_xLoPresolve ? S->app_xLoPresolve[j] : S->app_xLoBnds[j]) +
                             "; zoquel_context->app_xLoTight[variable_id]: " +
                             fixed6(S->app_xLoTight ? S->app_xLoTight[j] : S->app_xLoBnds[j]) +
                             "; zoquel_context->app_x[variable_id] = " + fixed6(x) +
                             " < zoquel_context->app_xLoBnds[variable_id] = " + fixed6(S->app_xLoBnds[j]) + ".");
    throw std::logic_error(head + "; zoquel_context->app_xUpPresolve[variable_id]: " +
                           fixed6(S->app_xUpPresolve ? S->app_xUpPresolve[j] : S->app_xUpBnds[j]) +
                           "; zoquel_context->app_xUpTight[variable_id]: " +
                           fixed6(S->app_xUpTight ? S->app_xUpTight[j] : S->app_xUpBnds[j]) +
                           "; zoquel_context->app_x[variable_id] = " + fixed6(x) +
                           " > zoquel_context->app_xUpBnds[variable_id] = " + fixed6(S->app_xUpBnds[j]) + ".");
  }
}

int ms_process_routine(ZQ_context* ctx, double const* /*x*/, double const* /*lambda*/, void* user) {
  auto& P = *static_cast<MsProcessCallbackUserParams*>(user);
  MachineGlobalData& machine = *P.machine;
  std::shared_ptr<Solution> solution(new Solution(machine, ctx->app_x, "MS"));
  if (solution->feasible) {
    std::lock_guard<std::mutex> lock(P.mutex);
    P.data->solutions.push_back(solution);
  }
  if (machine.needs_to_end() || machine.terminated_by_sigint()) return ZQ_RC_USER_TERMINATION;
  if (P.print) {
    ZQ_context* H = machine.context;
    int const level = H->opt.mip_outlevel;
    if (level >= 1 && level <= 3) {
      char obj[100], feas[100], opt[100];
      get_buffer(ctx->obj_value, &obj);
      get_buffer(ctx->drv.feas_error, &feas);
      get_buffer(ctx->drv.opt_error, &opt);
      zql_printf(H, "%5u   %12s     %12s      %12s", unsigned(ctx->num_iters), obj, feas, opt);
      if (level >= 2) zql_printf(H, "  %10.3f", H->profile ? double(getElapsedTime(H->profile, kZqWallMip)) : 0.0);
      zql_printf(H, "\n");
    }
  }
  return 0;
}

}  // namespace zoquel
