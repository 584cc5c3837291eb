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
#include "active/lp_claims.h"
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

// What one run of a node task carries from phase to phase.
struct NodeTask::Pass {
  Pass(NodeTask& task, MachineGlobalData& machine)
      : machine(machine),
        H(machine.context),
        D(static_cast<NodeTaskDynamicData&>(*machine.get_task_dynamic_data(task))),
        R(D.start_data()),
        N(task.get_node()),
        r(task.cutting_plane_round),
        s(task.get_task_info().restart_id),
        a(task.get_task_info().root_id),
        maximising(machine.is_maximising()),
        lpHost(machine.context->pclass.is_lp != 0),
        atRoot(task.is_root()),
        profile(machine.profile) {}

  MachineGlobalData& machine;
  ZQ_context* const H;
  NodeTaskDynamicData& D;
  MachineGlobalData::TimeStampData const& R;
  NodeNLPBB* const N;
  long long const r;
  long long const s;
  long long const a;
  bool const maximising;
  bool const lpHost;
  bool const atRoot;
  SearchProfile& profile;
  // The best solution known at the start stamp, then the best of this task.
  std::shared_ptr<Solution> best;
  MachineGlobalData::BranchAndBoundInfo I;
  double zc = 0.0;  // cutoff
  double zp = 0.0;  // the node's value before this task
  bool cutAllowance = false;
  ContextPtr S;
  RoundCutList L;
  int rc = 0;
  double z = 0.0;
  bool valid = false;
  bool feasible = false;
  bool integral = false;
  // The linear relaxation of the cut round; it lives until the task's end.
  OsiSolver relaxation;
};

void NodeTask::run() {
  Pass p(*this, get_machine());
  p.profile.count_node_task(p.atRoot);
  begin(p);
  if (ends_early(p)) return finish(p.D);
  prepare(p);
  solve_relaxations(p);
  if (!read_relaxation(p)) return;
  if (p.atRoot && !p.N->kept_context) keep_root_context(p);
  if (!p.valid) return branch_untrusted(p);
  if (add_final_lazy_constraints(p)) return;
  if (!update_bound(p)) return finish(p.D);
  if (p.H->opt.mip_rounding != 0) round_point(p);
  if (cut_round(p)) return finish(p.D);
  branch_node(p);
  finish(p.D);
}

// Start: the best solution known at the start stamp, zero pseudo-costs, the
// root's branch-and-bound record; the restart test: the first attempt of a
// root restarts when many nodes are open and few integer variables were
// fractional at its root.
void NodeTask::begin(Pass& p) {
  ZQ_context* const H = p.H;
  p.best = std::static_pointer_cast<Solution>(p.R.solution_pool->get_best_solution());
  p.D.pseudo_costs.assign(std::size_t(std::max(H->app_n, 0)), VariablePseudoCostInformation());
  if (p.a < 0 || std::size_t(p.a) >= p.R.branch_and_bound_infos.size())
    throw std::logic_error(get_string_id() + ": no branch-and-bound record for root id " + treesearch::decimal(p.a) +
                           ".");
  p.I = p.R.branch_and_bound_infos[std::size_t(p.a)];
  if (p.s == 0 && p.I.number_of_open_nodes > kRestartOpenNodes) {
    if (ZQ_context const* K = get_root_node()->kept_context) {
      long long f = 0;
      for (long long j = 0; j < H->app_n; ++j)
        if (is_binary_or_integer(H, j) && !is_integral(K, j)) ++f;
      if (4 * f < p.I.number_of_processed_nodes) p.D.restart_requested = true;
    }
  }
}

// The task ends before its relaxation: below the deepest node seen under
// mip_terminate 2, in a restart that did not happen, or at a node the cutoff
// closes.
bool NodeTask::ends_early(Pass& p) {
  if (p.H->opt.mip_terminate == kZqTerminateDive && p.I.highest_depth > p.N->depth) return true;
  if (p.s != p.I.current_restart_id) {
    // A task of a restart that never happened (its root's first attempt
    // ended without restarting) was never counted as open: it posts no node.
    if (p.s > p.I.current_restart_id) p.D.node_finished = false;
    return true;
  }
  p.zc = compute_cutoff(p.H, p.best.get());
  return p.maximising ? p.N->bound <= p.zc : p.N->bound >= p.zc;
}

void NodeTask::prepare(Pass& p) {
  ZQ_context* const H = p.H;
  p.zp = p.N->value;
  p.D.works_on_root = p.atRoot;
  bool const firstAttempt = (p.s == 0 && H->opt.mip_restart == optWord("mip_restart", "on")) ||
                            (p.s == 1 && H->opt.mip_restart == optWord("mip_restart", "off"));
  if (H->opt.mip_multistart == optWord("mip_multistart", "off") && p.atRoot && p.r == -1 && firstAttempt)
    p.D.print_iterations = true;
  p.cutAllowance = cut_allowance();
}

// Relaxation solves, again while the host's lazy-constraint routine adds
// constraints at a feasible point.
void NodeTask::solve_relaxations(Pass& p) {
  ZQ_context* const H = p.H;
  NodeNLPBB* const N = p.N;
  NodeTaskDynamicData& D = p.D;
  int retryAlgorithm = -1, stalled = 0;
  for (long long k = 0;; ++k) {
    p.L.clear();
    p.S.reset();
    BuildContextOptionalParameters parameters;
    parameters.applied_cuts = &p.L;
    parameters.node_basis = true;
    PhaseClock building(p.profile, p.atRoot, NodePhase::context);
    p.S = build_context(D, parameters);
    ZQ_context* const s_ctx = p.S.get();
    set_variables_type_continuous(s_ctx);
    // A linear root left to the automatic algorithm is solved by the LP
    // algorithm too: the barrier's answer on an unbounded LP (a point
    // reported feasible, or an iteration limit) would close the search with
    // a wrong optimum instead of ending it as unbounded.
    bool const lpRoot = p.lpHost && p.r == -1 && k == 0 && !N->parent && !N->kept_context &&
                        H->mip.user_opt.mip_rootalg == optWord("mip_rootalg", "auto");
    // The host chose the barrier for that root (alone or among several
    // algorithms): its iterates diverge on an unbounded LP, and the crossover
    // then ends on an iteration limit, an infeasible point or a point it
    // cannot improve. Any ending but an optimum is solved again by the LP
    // algorithm, which tells an unbounded or infeasible LP for sure.
    bool const barrierLpRoot = p.lpHost && p.r == -1 && k == 0 && !N->parent && !N->kept_context && !lpRoot &&
                               s_ctx->opt.algorithm != optWord("algorithm", "active") &&
                               s_ctx->opt.algorithm != optWord("algorithm", "sqp");
    if (p.r >= 0 || k > 0 || lpRoot) {
      if (p.lpHost) {
        ZQ_set_int_param(s_ctx, ZQ_PARAM_ALGORITHM, H->opt.mip_lpalg);
        // Re-solve from the copied LP state; a context copied from the host
        // has none.
        if (get_root_node()->kept_context) s_ctx->warm_start = 2;
      } else {
        ZQ_set_int_param(s_ctx, ZQ_PARAM_ALGORITHM, H->opt.mip_nodealg);
      }
    }
    if (retryAlgorithm >= 0) {
      ZQ_set_int_param(s_ctx, ZQ_PARAM_ALGORITHM, retryAlgorithm);
      if (s_ctx->opt.maxit <= 0 || s_ctx->opt.maxit > kRetryIterationLimit)
        ZQ_set_int_param(s_ctx, ZQ_PARAM_MAXIT, kRetryIterationLimit);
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
    if (p.cutAllowance) {
      s_ctx->mip.liftproject_request =
          (H->opt.mip_liftproject != optWord("mip_liftproject", "none") && p.atRoot && p.r == -1) ? 1 : 0;
      if ((p.atRoot && H->opt.mip_gomory == optWord("mip_gomory", "root")) ||
          H->opt.mip_gomory == optWord("mip_gomory", "tree"))
        s_ctx->mip.ggmi_request = 1;
    }
    MsProcessCallbackUserParams P;
    P.machine = &p.machine;
    P.data = &D;
    if (H->opt.ms_enable == optWord("ms_enable", "yes")) {
      P.print = D.print_iterations;
      ZQ_set_ms_process_callback(s_ctx, ms_process_routine, &P);
    }
    building.stop();
    {
      PhaseClock solving(p.profile, p.atRoot, NodePhase::relaxation);
      p.rc = relaxation_solver_seam().load()(s_ctx);
    }
    ZoquelNlpStatistics const solved(s_ctx);
    D.update_from(s_ctx);
    D.node_time += solved.solve_time;
    p.profile.add_relaxation(p.atRoot, solved.number_of_lp_iterations + solved.number_of_nlp_iterations);
    if (p.r == -1 && p.R.work_quantum == -1.0 && D.relaxation_work == -1.0 &&
        !(p.lpHost && s_ctx->eff.algorithm == optWord("algorithm", "active")))
      D.relaxation_work = D.work;
    D.print_iterations = false;
    // A nonlinear relaxation that stalled at an infeasible point has not
    // shown its node infeasible: it is solved once more by the other
    // algorithm family before its code is taken.
    if (retryAlgorithm >= 0) p.rc = retry_result(stalled, p.rc);
    if (retryAlgorithm < 0 && !p.lpHost && is_uncertain_infeasibility(p.rc)) {
      stalled = p.rc;
      retryAlgorithm = retry_algorithm(s_ctx);
      if (H->opt.ms_enable == optWord("ms_enable", "yes")) ZQ_set_ms_process_callback(s_ctx, nullptr, nullptr);
      for (std::shared_ptr<Solution> const& point : P.points)
        if (point_meets_lazy_constraints(D, point->x.data())) D.solutions.push_back(point);
      continue;
    }
    bool const done = check_lazy_constraints(H, s_ctx, p.rc, D);
    // The routine must not be called with a record that is gone.
    if (H->opt.ms_enable == optWord("ms_enable", "yes")) ZQ_set_ms_process_callback(s_ctx, nullptr, nullptr);
    for (std::shared_ptr<Solution> const& point : P.points)
      if (point_meets_lazy_constraints(D, point->x.data())) D.solutions.push_back(point);
    bool const ended = p.rc == 0 || p.rc == ZQ_RC_OUT_OF_MEMORY || p.rc == ZQ_RC_USER_TERMINATION ||
                       p.rc == ZQ_RC_TIME_LIMIT_INFEAS || p.rc == ZQ_RC_TIME_LIMIT_FEAS;
    if (barrierLpRoot && !ended) continue;
    if (done) break;
  }
}

// The solved relaxation: the basis for what follows, the node's value, the
// bounds its sub-solve deduced, and the codes that end the task; false when
// the task has ended (posted).
bool NodeTask::read_relaxation(Pass& p) {
  ZQ_context* const H = p.H;
  ZQ_context* const Sc = p.S.get();
  NodeNLPBB* const N = p.N;
  NodeTaskDynamicData& D = p.D;
  bool const maximising = p.maximising;
  // The next relaxation of this node, its trials and its children start
  // from this LP's final basis.
  if (p.lpHost && Sc->tail.clp_model)
    if (auto basis = zqClpFinalBasis(static_cast<ZqClpModel const*>(Sc->tail.clp_model))) {
      // Not make_shared: its type-info tag would be an exported unique symbol.
      std::shared_ptr<NodeLpBasis> kept(new NodeLpBasis());
      static_cast<ZqClpBasis&>(*kept) = *basis;
      kept->cuts = p.L;
      kept->cut_base = Sc->app_m - int(p.L.size());
      N->lp_basis = std::move(kept);
    }

  set_variables_type_orig(Sc);
  if (int const code = ZQ_get_obj_value(Sc, &p.z); code != 0)
    throw std::runtime_error("Failed in 'process' (ZQ_get_obj_value); zoquel_return_code: '" +
                             treesearch::decimal(code) + "'.");
  N->value = p.z;

  bool const noIntegerPoint = tightenBoundsFromSubSolve(H, Sc);

  // An LP's -202 is no proof that the node holds no point: after its LP
  // solver's optimum that optimum bounds the node, which goes on as after a
  // point that cannot be improved; any other -202 of an LP leaves the node
  // to be branched on as after a failed solve (not valid, below).
  if (p.lpHost) p.rc = lpSolveCode(Sc, p.rc);

  // Codes that end the task.
  int const rc = p.rc;
  if (rc == ZQ_RC_OUT_OF_MEMORY) {
    D.out_of_memory = true;
    finish(D);
    return false;
  }
  if (rc == ZQ_RC_USER_TERMINATION || rc == ZQ_RC_TIME_LIMIT_INFEAS || rc == ZQ_RC_TIME_LIMIT_FEAS) {
    finish(D);
    return false;
  }

  if (rc == ZQ_RC_EVAL_ERR) p.machine.relaxation_evaluation_failed = true;
  p.valid = is_valid(rc) && !(p.lpHost && lpClaimWithoutProof(rc));
  p.feasible = is_feasible(rc);
  if (noIntegerPoint) {
    N->bound = maximising ? -kInf : kInf;
    finish(D);
    return false;
  }
  // An unbounded relaxation says nothing about closing the node: at a root,
  // or while no incumbent bounds the objective, the search ends with the
  // code (an incumbent found by a start heuristic does not make an
  // unbounded model bounded).
  if ((rc == ZQ_RC_UNBOUNDED || rc == ZQ_RC_UNBOUNDED_OR_INFEAS) && (!p.best || p.atRoot)) {
    D.unbounded_code = rc;
    finish(D);
    return false;
  }
  if (p.valid && !p.feasible) {
    N->bound = maximising ? -kInf : kInf;
    finish(D);
    return false;
  }
  if (p.feasible) {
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
  p.integral = is_relaxation_solution_integral(Sc);
  return true;
}

// The root keeps a copy of its solved sub-problem for its whole subtree.
void NodeTask::keep_root_context(Pass& p) {
  PhaseClock keeping(p.profile, p.atRoot, NodePhase::context);
  ZQ_context* const H = p.H;
  // Published once complete: the subtree's tasks copy from it.
  ContextPtr kept(H->routines.new_subproblem(H, mipPuts, nullptr, nullptr, 1));
  if (!kept) throw std::bad_alloc();
  kept->output_discarded = 1;
  if (int const code = H->routines.copy_problem(p.S.get(), kept.get(), 1, p.lpHost ? 1 : 0); code != 0) {
    if (code == ZQ_RC_OUT_OF_MEMORY) throw std::bad_alloc();
    throw std::runtime_error("Failed in 'process' (zq_copy_problem) of the root's kept context.");
  }
  p.N->kept_context = kept.release();
}

void NodeTask::record_leaf(Pass& p) {
  std::shared_ptr<Solution> leaf(new Solution(p.machine, p.S.get(), "LEAF"));
  p.D.solutions.push_back(leaf);
  if (!p.best || *leaf < *p.best) p.best = leaf;
}

void NodeTask::keep_round_cuts(Pass& p) {
  std::lock_guard<std::mutex> cuts_lock(get_machine().node_cuts_mutex);
  p.N->cuts.push_back(p.L);
}

// A result that cannot be trusted: branch, or keep an integral point.
void NodeTask::branch_untrusted(Pass& p) {
  if (!p.integral) {
    keep_round_cuts(p);
    BranchingDecisions decisions = branch(p.D, p.S.get());
    create_children_timed(p.D, decisions);
    return finish(p.D);
  }
  // The limit left the subtree unproven: the node keeps its parent's bound.
  if (p.feasible) record_leaf(p);
  finish(p.D);
}

// Lazy constraints at the final point: the node continues in a task of the
// next round that holds the first new constraint. True when it does (the
// task has ended).
bool NodeTask::add_final_lazy_constraints(Pass& p) {
  ZQ_context* const H = p.H;
  if (!H->zq_lazycons_fn) return false;
  ZQ_context* const Sc = p.S.get();
  NodeTaskDynamicData& D = p.D;
  int const m0 = Sc->app_m;
  auto const start = std::chrono::steady_clock::now();
  int const answer = H->zq_lazycons_fn(Sc, Sc->app_x, Sc->lambda, H->zq_lazycons_user);
  D.final_lazy_constraints_time += seconds(start);
  if (answer == ZQ_RC_USER_TERMINATION) {
    note_host_stop(H);
    p.machine.request_end();
    finish(D);
    return true;
  }
  if (Sc->app_m <= m0) return false;
  if (int const code = ZQ_update(Sc); code != 0)
    throw std::runtime_error("Failed in 'process' (ZQ_update); zoquel_return_code: '" + treesearch::decimal(code) +
                             "'.");
  D.final_lazy_constraints.push_back(std::shared_ptr<Cut const>(new Cut(Sc, m0, CutType::LazyConstraint)));
  keep_round_cuts(p);
  add_task(std::make_unique<NodeTask>(*this, this->node, p.r + 1, Sc->app_x));
  D.node_finished = false;
  finish(D);
  return true;
}

// Cut statistics, the node's bound, the pseudo-costs of its branching, the
// cutoff and an integral point; false when the node is done.
bool NodeTask::update_bound(Pass& p) {
  NodeNLPBB* const N = p.N;
  ZQ_context* const Sc = p.S.get();
  count_cuts(p.D, Sc, p.L);
  double const z = p.z;
  if (tighter(p.maximising, z, N->bound)) N->bound = z;
  if (p.r == -1 && N->parent) {
    if (auto const* decision = dynamic_cast<BranchingDecisionVariable const*>(N->branching_decision.get())) {
      BranchingDirection const direction = decision->new_upper_bound >= decision->relaxation_value
                                               ? BranchingDirection::Up
                                               : BranchingDirection::Down;
      std::size_t const j = std::size_t(decision->variable_index);
      if (j < p.D.pseudo_costs.size())
        p.D.pseudo_costs[j].update(N->parent_node()->value, z, decision->relaxation_value, direction);
    }
  }
  if (p.maximising ? z <= p.zc : z >= p.zc) return false;
  if (p.integral) {
    record_leaf(p);
    return false;
  }
  return true;
}

// Rounding of the relaxation point.
void NodeTask::round_point(Pass& p) {
  PhaseClock rounding(p.profile, p.atRoot, NodePhase::heuristics);
  auto const start = std::chrono::steady_clock::now();
  std::shared_ptr<Solution> rounded = heuristic_rounding(*this, p.D, p.S.get(), kNodeRoundingRule);
  if (rounded && (!p.best || *rounded < *p.best)) {
    p.best = rounded;
    p.D.number_of_rounding_successes += 1;
  }
  p.D.rounding_time += seconds(start);
}

// Reduced-cost fixing, then a cutting-plane round while the relaxation value
// still improves; true when the node's processing ends in this task without
// branching.
bool NodeTask::cut_round(Pass& p) {
  ZQ_context* const Sc = p.S.get();
  p.relaxation = build_osi_solver(Sc);
  OsiSolver const& relaxation = p.relaxation;
  if (p.lpHost && p.rc == 0) reduced_costs_fixing_lp(Sc, p.zc);
  bool round = relaxation.solver_interface && relaxation.solver_interface->getNumCols() > 0 && p.cutAllowance &&
               !Sc->var_scale_factors && !Sc->var_scale_centers;
  if (round && p.r >= 0) round = improves_enough(p.zp, p.z, p.maximising);
  if (!round) return false;
  if (p.r == -1) {
    std::lock_guard<std::mutex> cuts_lock(get_machine().node_cuts_mutex);
    p.N->cuts.reserve(100);
  }
  PhaseClock cutting(p.profile, p.atRoot, NodePhase::cuts);
  remove_inactive_cuts(Sc, p.L);
  return run_cutting_planes(p.D, Sc, relaxation.solver_interface.get(), relaxation.has_basis, p.L, p.best);
}

// Branching: the root's active cuts, the round's cuts kept on the node, the
// node's heuristics, the decision and the children.
void NodeTask::branch_node(Pass& p) {
  NodeNLPBB* const N = p.N;
  if (p.r >= 0 && p.atRoot && !N->cuts.empty())
    for (std::shared_ptr<Cut const> const& cut : N->cuts.back())
      p.D.cut_infos[int(cut->type)].root_active_end += 1;
  keep_round_cuts(p);
  {
    PhaseClock heuristics(p.profile, p.atRoot, NodePhase::heuristics);
    run_heuristics(*this, p.D, p.S.get(), p.best, true);
  }
  BranchingDecisions decisions = branch(p.D, p.S.get());
  create_children_timed(p.D, decisions);
}

BranchingDecisions NodeTask::branch(NodeTaskDynamicData& data, ZQ_context* ctx) {
  PhaseClock branching(get_machine().profile, is_root(), NodePhase::branching);
  return compute_branching_decisions(data, ctx);
}

void NodeTask::create_children_timed(NodeTaskDynamicData& data, BranchingDecisions& decisions) {
  PhaseClock children(get_machine().profile, is_root(), NodePhase::children);
  create_children(data, decisions);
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
    P.points.push_back(solution);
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
