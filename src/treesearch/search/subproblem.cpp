#include "treesearch/search/subproblem.h"

#include <coin/ClpSimplex.hpp>
#include <omp.h>

#include <algorithm>
#include <mutex>
#include <new>
#include <stdexcept>
#include <string>
#include <unordered_map>

#include "active/clp_layer.h"
#include "core/context.h"
#include "core/output.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"
#include "runtime/profile.h"
#include "treesearch/framework/decimal.h"
#include "treesearch/search/helpers.h"
#include "treesearch/search/node.h"
#include "treesearch/search/routines.h"
#include "treesearch/search/solution.h"
#include "zoquel.h"

namespace zoquel {

namespace {

bool searchMustEnd(MachineGlobalData const& machine) {
  return machine.needs_to_end() || machine.terminated_by_sigint() || host_asked_to_stop(machine.context);
}

void callHostNewPoint(ZQ_context* host) {
  if (host->zq_newpt_fn) host->zq_newpt_fn(host, nullptr, nullptr, host->zq_newpt_user);
}

// Remaining time of a MIP limit, at least 1 ms.
double remaining(double limit, double spent) {
  double const v = limit - spent;
  return v > 0.001 ? v : 0.001;
}

// The fixings of the node's path (the caller holds the node lists' mutex):
// the ancestors' whole lists (their tasks are done), of the node's own the
// first `own` (see ZoquelTask::visible_reduced_cost_fixings), whatever its
// running rounds append meanwhile.
void applyFixings(ZQ_context* k, NodeNLPBB const* node, std::size_t own) {
  std::vector<std::pair<long long, double>> fixings;
  for (NodeNLPBB const* m = node; m; m = m->parent_node()) {
    auto const& list = m->reduced_cost_fixings;
    std::size_t const count = m == node ? std::min(own, list.size()) : list.size();
    fixings.insert(fixings.end(), list.begin(), list.begin() + std::ptrdiff_t(count));
  }
  for (auto const& [index, value] : fixings) {
    if (ZQ_set_var_lobnd(k, int(index), value) != 0)
      throw std::runtime_error("Failed to apply reduced cost fixing (ZQ_set_var_lobnd)");
    if (ZQ_set_var_upbnd(k, int(index), value) != 0)
      throw std::runtime_error("Failed to apply reduced cost fixing (ZQ_set_var_upbnd)");
  }
}

}  // namespace

std::shared_ptr<ZqClpBasis const> basis_for_rows(std::shared_ptr<NodeLpBasis const> const& basis,
                                                 std::vector<std::shared_ptr<Cut const>> const& cuts, int base) {
  if (basis->cut_base == base && basis->cuts == cuts) return basis;
  // Row keys are twice the constraint plus the row's place among its rows.
  std::unordered_map<Cut const*, int> place;
  place.reserve(cuts.size());
  for (std::size_t j = 0; j < cuts.size(); ++j) place.emplace(cuts[j].get(), int(j));
  int const below = std::min(base, basis->cut_base);
  // Not make_shared: its type-info tag would be an exported unique symbol.
  std::shared_ptr<ZqClpBasis> rekeyed(new ZqClpBasis(static_cast<ZqClpBasis const&>(*basis)));
  for (int& key : rekeyed->row_keys) {
    if (key < 0) continue;
    int const row = key / 2;
    if (row < below) continue;
    int const i = row - basis->cut_base;
    auto const found = i >= 0 && std::size_t(i) < basis->cuts.size() ? place.find(basis->cuts[std::size_t(i)].get())
                                                                      : place.end();
    key = found == place.end() ? -1 : 2 * (base + found->second) + key % 2;
  }
  return rekeyed;
}

ContextPtr build_context(ZoquelTask::DynamicData& data, BuildContextOptionalParameters parameters) {
  ZoquelTask& task = *data.task;
  MachineGlobalData& machine = task.get_machine();
  ZQ_context* host = machine.context;
  NodeNLPBB* node = task.get_node();
  long long const round = task.cutting_plane_round;
  bool const lp = host->pclass.is_lp != 0;

  if (node && round == -2) throw std::runtime_error("'build_context': 'parameters.cutting_plane_round' must be set");

  ZQ_context* made = host->routines.new_subproblem(host, mipPuts, &data, parameters.user_data, 1);
  if (!made) throw std::bad_alloc();
  ContextPtr context(made);
  ZQ_context* k = context.get();

  // Source of the copy and the nodes whose decisions go on top of it.
  ZQ_context* source = host;
  std::vector<NodeNLPBB*> path;
  if (node && node->kept_context) {
    source = node->kept_context;
  } else if (node && node->parent) {
    NodeNLPBB* m = node;
    while (m && !m->kept_context) {
      path.push_back(m);
      m = m->parent_node();
    }
    if (!m) throw std::logic_error("'build_context': no ancestor of node '" + node->get_string_id() +
                                   "' keeps a context");
    source = m->kept_context;
  }
  bool const fromHost = source == host;
  {
    // The search writes its progress into the host while tasks run.
    std::unique_lock<std::mutex> lock(machine.host_mutex, std::defer_lock);
    if (fromHost) lock.lock();
    // A copy that failed half-way is not solved.
    if (int const code = host->routines.copy_problem(source, k, 1, lp ? 1 : 0); code != 0) {
      if (code == ZQ_RC_OUT_OF_MEMORY) throw std::bad_alloc();
      throw std::runtime_error("'build_context': copy of the problem failed; return code: " +
                               treesearch::decimal(code) + ".");
    }
  }
  // The copy takes the source's role, and the host is no sub-problem: the
  // node's model is loaded as a sub-problem's (no Hessian list of its own).
  k->role[kZqRoleMipSub] = 1;
  // Its output routine keeps text only for the per-task logs: otherwise the
  // text is never formatted.
  k->output_discarded = host->opt.mip_outsub == 1 ? 0 : 1;
  for (auto it = path.rbegin(); it != path.rend(); ++it)
    if ((*it)->branching_decision) (*it)->branching_decision->apply(k);

  apply_cuts(k, data.start_data().lazy_constraints);
  apply_cuts(k, data.lazy_constraints);

  // The round cuts applied and the row of the first one.
  std::vector<std::shared_ptr<Cut const>> roundCuts;
  int const roundBase = k->app_m;
  if (node) {
    // The node's task (or the parent's) may still append to the lists.
    std::lock_guard<std::mutex> cuts_lock(machine.node_cuts_mutex);
    std::vector<std::shared_ptr<Cut const>> const* list = nullptr;
    if (round >= 0) {
      if (round >= (long long)node->cuts.size())
        throw std::logic_error(task.get_string_id() + ": cutting_plane_round " + treesearch::decimal(round) +
                               " >= (Counter)node->cuts.size() " + treesearch::decimal(node->cuts.size()) + ".");
      list = &node->cuts[std::size_t(round)];
    } else if (node->parent && !node->parent_node()->cuts.empty()) {
      list = &node->parent_node()->cuts.back();
    }
    if (list) {
      apply_cuts(k, *list);
      if (parameters.node_basis) roundCuts = *list;
      if (parameters.applied_cuts)
        parameters.applied_cuts->insert(parameters.applied_cuts->end(), list->begin(), list->end());
    }
    applyFixings(k, node, task.visible_reduced_cost_fixings);
  }

  int const n = k->app_n;
  if (!k->mip.parent_var_types && n > 0) zql_malloc_int(k, &k->mip.parent_var_types, n);
  if (host->var_types && n > 0) {
    if (k->var_types) std::copy(host->var_types, host->var_types + n, k->var_types);
    std::copy(host->var_types, host->var_types + n, k->mip.parent_var_types);
  }
  if (!lp)
    for (int i = 0; i < n; ++i)
      if (is_binary_or_integer(host, i)) ZQ_set_var_feastol(k, i, host->opt.mip_integer_tol);

  k->mip.root_node = 0;
  k->mip.node_relax = 1;
  k->mip.skip_postsolve = 0;

  if (lp) {
    ZQ_set_int_param(k, ZQ_PARAM_ALGORITHM, host->opt.mip_lpalg);
    k->mip.skip_postsolve = 1;
    if (node && !fromHost) k->warm_start = 2;
    if (parameters.node_basis && node && node->lp_basis && k->tail.clp_model)
      zqClpSetStartBasis(static_cast<ZqClpModel*>(k->tail.clp_model),
                         basis_for_rows(node->lp_basis, roundCuts, roundBase));
    ZQ_set_int_param(k, ZQ_PARAM_MS_ENABLE, 0);
  } else {
    ZQ_set_int_param(k, ZQ_PARAM_ALGORITHM, host->opt.mip_nodealg);
  }
  ZQ_set_int_param(k, ZQ_PARAM_BAR_REFINEMENT, 1);
  ZQ_set_int_param(k, ZQ_PARAM_BAR_MAXCROSSIT, 1);
  if (lp) ZQ_set_int_param(k, ZQ_PARAM_BAR_MAXCROSSIT, 5);
  ZQ_set_double_param(k, ZQ_PARAM_FTOL, 1e-8);
  // The search's own host (not a sub-MIP's context), for a first root solve.
  if (!host->mip.parent_var_types && (!node || fromHost)) {
    ZQ_set_double_param(k, ZQ_PARAM_FTOL, 1e-15);
    ZQ_set_int_param(k, ZQ_PARAM_ALGORITHM, host->opt.mip_rootalg);
    k->mip.root_node = 1;
  }
  // The active-set and SQP algorithms evaluate a least-squares model into
  // the constraint values, which hold no residuals: its sub-problems stay
  // with the barrier and skip the crossover.
  if (host->lsq) {
    ZQ_set_int_param(k, ZQ_PARAM_BAR_MAXCROSSIT, 0);
    int const alg = k->opt.algorithm;
    if (alg == optWord("algorithm", "active") || alg == optWord("algorithm", "sqp"))
      ZQ_set_int_param(k, ZQ_PARAM_ALGORITHM, optWord("algorithm", "direct"));
  }
  ZQ_set_int_param(k, ZQ_PARAM_CG_MAXIT, 10);
  ZQ_set_int_param(k, ZQ_PARAM_OUT_JSONINFO, 0);
  ZQ_set_int_param(k, ZQ_PARAM_NEWPOINT, 0);
  ZQ_set_int_param(k, ZQ_PARAM_MIP_NUMTHREADS, 1);
  // Beside other workers a sub-solve opens no thread team of its own (its
  // multistart included: the local solves of a team would report their
  // iterations to the task at once) and keeps the BLAS layer at the one
  // thread the search set.
  if (machine.parameters.number_of_threads > 1) {
    ZQ_set_int_param(k, ZQ_PARAM_NUMTHREADS, 1);
    ZQ_set_int_param(k, ZQ_PARAM_BLAS_NUMTHREADS, 1);
    ZQ_set_int_param(k, ZQ_PARAM_MS_NUMTHREADS, 1);
  } else {
    ZQ_set_int_param(k, ZQ_PARAM_MS_NUMTHREADS, int(machine.parameters.number_of_multistart_threads));
  }
  if (host->opt.mip_maxtimereal > 0)
    ZQ_set_double_param(k, ZQ_PARAM_MAXTIME_REAL,
                        remaining(host->opt.mip_maxtimereal, double(getElapsedTime(host->profile, kZqWallMip))));
  // A search without a CPU limit leaves its sub-solves without one too.
  if (host->opt.mip_maxtimecpu > 0 && host->opt.mip_maxtimecpu < kZqCpuNoLimit)
    ZQ_set_double_param(k, ZQ_PARAM_MAXTIMECPU,
                        remaining(host->opt.mip_maxtimecpu, double(getElapsedTimeCPU(host->profile, 2))));
  if (host->opt.mip_outsub == 1) ZQ_set_int_param(k, ZQ_PARAM_OUTLEV, 6);
  // The search reads a sub-solve's wall-clock times only: without a CPU
  // limit its CPU timers read no clock (a system call that sums the times
  // of every thread of the process, at every sub-solve of every worker).
  if (k->profile && k->opt.maxtimecpu >= kZqCpuNoLimit && k->opt.mip_maxtimecpu >= kZqCpuNoLimit)
    k->profile->cpu_clock_off = 1;

  ZoquelTask::TaskInfo& info = task.get_task_info();
  if (host->opt.mip_outsub == 1 && !info.log_stream.is_open())
    info.log_stream.open("zdbg_mip_" + treesearch::decimal(machine.get_task_position(task)) + ".log",
                         std::ios::out | std::ios::trunc);

  if (lp && k->opt.algorithm == optWord("algorithm", "active")) {
    k->mip.lp_setup_user = &data;
    k->zq_newpt_fn = nullptr;
    k->zq_newpt_user = nullptr;
  } else {
    ZQ_set_newpt_callback(k, iteration_routine, &data);
    k->mip.lp_setup_user = nullptr;
  }
  return context;
}

bool point_meets_lazy_constraints(ZoquelTask::DynamicData& data, double const* x) {
  ZQ_context* host = data.machine().context;
  if (!host->zq_lazycons_fn || !x) return true;
  ContextPtr made = build_context(data);
  ZQ_context* k = made.get();
  if (int const code = ZQ_update(k); code != 0)
    throw std::runtime_error("point_meets_lazy_constraints: 'ZQ_update'; return code: " + treesearch::decimal(code) +
                             ".");
  int const n = std::max(host->app_n, 0);
  if (!k->app_x || k->app_n < n) throw std::logic_error("point_meets_lazy_constraints: no point on the sub-problem");
  std::copy(x, x + n, k->app_x);
  if (k->lambda) std::fill(k->lambda, k->lambda + std::max(k->app_n + k->app_m, 0), 0.0);
  // The code of a feasible end: the routine is always asked.
  bool const meets = check_lazy_constraints(host, k, 0, data);
  return meets && !host_asked_to_stop(host);
}

int mipPuts(char const* text, void* user) {
  // Contexts that belong to no task (a node's kept context) have no log.
  auto* data = static_cast<ZoquelTask::DynamicData*>(user);
  if (!data) return 0;
  if (data->machine().context->opt.mip_outsub == 1) data->task->get_task_info().log_stream << text;
  return 0;
}

int iteration_routine(ZQ_context* ctx, double const* /*x*/, double const* /*lambda*/, void* user) {
  auto& data = *static_cast<ZoquelTask::DynamicData*>(user);
  MachineGlobalData& machine = data.machine();
  // The local solves of a node's multistart team (a search of one worker
  // hands its sub-solves the multistart threads; beside other workers they
  // get one) report to one task: one at a time. A lone worker never waits
  // for a time stamp here, so the lock is never held across a wait.
  static std::mutex team_mutex;
  std::unique_lock<std::mutex> team_lock(team_mutex, std::defer_lock);
  if (machine.parameters.number_of_threads == 1 && omp_in_parallel()) team_lock.lock();
  if (searchMustEnd(machine)) return ZQ_RC_USER_TERMINATION;
  ZQ_context* host = machine.context;
  if (data.print_iterations && host->opt.ms_enable == optWord("ms_enable", "no")) {
    int const level = host->opt.mip_outlevel;
    if (level >= 1 && level <= 3) {
      char obj[100], feas[100], opt[100];
      get_buffer(ctx->obj_value, &obj);
      get_buffer(ctx->drv.feas_error, &feas);
      get_buffer(ctx->drv.opt_error, &opt);
      zql_printf(host, "%5u   %12s     %12s      %12s", unsigned(ctx->num_iters), obj, feas, opt);
      if (level >= 2) zql_printf(host, "  %10.3f", double(getElapsedTime(host->profile, kZqWallMip)));
      zql_printf(host, "\n");
    }
  }
  double w = data.work + double(ctx->pre_nnzJ) + 2.0 * double(ctx->pre_num_compcons);
  double const q = data.start_data().work_quantum;
  // A quantum of 0 would never be used up.
  if (!data.works_on_root && q > 0 && w > q) {
    while (w > q) {
      data.work = w - q;
      machine.change_targeted_time_stamp(*data.task, 1);
      w = data.work;
    }
  } else {
    data.work = w;
  }
  callHostNewPoint(host);
  return 0;
}

int clp_setup_routine(ZQ_context* ctx, int /*a*/, int /*b*/, void* user) {
  if (!user || !ctx->tail.clp_model) return 0;
  auto* data = static_cast<ZoquelTask::DynamicData*>(user);
  EventHandler handler(data, &data->work);
  zqClpSimplex(static_cast<ZqClpModel*>(ctx->tail.clp_model))->passInEventHandler(&handler);
  return 0;
}

EventHandler::EventHandler(ZoquelTask::DynamicData* data, double* work) : data(data), work(work) {}

ClpEventHandler* EventHandler::clone() const { return new EventHandler(*this); }

int EventHandler::event(Event /*e*/) {
  MachineGlobalData& machine = data->machine();
  if (searchMustEnd(machine)) return 0;
  *work += 1.0;
  // Work on a root never moves the task's target: the root's bound and cuts
  // that the time-stamp callback reads are written by it.
  if (!data->works_on_root) {
    ZoquelNlpStatistics const& s = data->start_data().nlp_statistics;
    if (s.number_of_lp_solves > 0) {
      int const a = int(s.number_of_lp_iterations / s.number_of_lp_solves);
      if (a == 0 || (long long)(*work) % (2LL * a) == 0) machine.change_targeted_time_stamp(*data->task, 1);
    }
  }
  callHostNewPoint(machine.context);
  return -1;
}

}  // namespace zoquel

void zqTreeSearchRegisterRoutines(ZQ_context* zq) { zq->routines.lp_setup_hook = zoquel::clp_setup_routine; }
