// The node processing sequence inside whole searches: node counts after a
// completed search, lazy constraints at a relaxation's final point, and the
// classification of relaxations that ended unbounded, on a limit or out of
// memory.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "core/context.h"
#include "options/option_rows.h"
#include "treesearch/node/node_task.h"
#include "treesearch/run/initial_task.h"
#include "treesearch/search/machine_data.h"
#include "treesearch/search/mip_fixture_util.h"
#include "treesearch/search/node.h"
#include "treesearch/search/solution.h"
#include "zoquel.h"

namespace {

using mipfix::Host;
using zoquel::MachineGlobalData;
using TimeStampData = MachineGlobalData::TimeStampData;

int collect(char const* text, void* user) {
  static_cast<std::string*>(user)->append(text);
  return 0;
}

// min -2x - 3y  s.t.  x^2 + y^2 <= 5.5,  x, y integer in [0, 3]: (1, 2), -8.
void defineDisc(ZQ_context* zq) {
  ZQ_add_vars(zq, 2, nullptr);
  int const v[2] = {0, 1};
  double const lo[2] = {0, 0}, up[2] = {3, 3};
  int const types[2] = {ZQL_VARTYPE_INTEGER, ZQL_VARTYPE_INTEGER};
  ZQ_set_var_lobnds(zq, 2, v, lo);
  ZQ_set_var_upbnds(zq, 2, v, up);
  ZQ_set_var_types(zq, 2, v, types);
  double const c[2] = {-2, -3};
  ZQ_add_obj_linear_struct(zq, 2, v, c);
  ZQ_add_cons(zq, 1, nullptr);
  ZQ_add_con_quadratic_term(zq, 0, 0, 0, 1.0);
  ZQ_add_con_quadratic_term(zq, 0, 1, 1, 1.0);
  ZQ_set_con_upbnd(zq, 0, 5.5);
}

// min (x - 2.6)^2 + (y - 1.3)^2,  x, y integer in [0, 5]: (3, 1), 0.25.
void defineNearest(ZQ_context* zq) {
  ZQ_add_vars(zq, 2, nullptr);
  int const v[2] = {0, 1};
  double const lo[2] = {0, 0}, up[2] = {5, 5};
  int const types[2] = {ZQL_VARTYPE_INTEGER, ZQL_VARTYPE_INTEGER};
  ZQ_set_var_lobnds(zq, 2, v, lo);
  ZQ_set_var_upbnds(zq, 2, v, up);
  ZQ_set_var_types(zq, 2, v, types);
  double const c[2] = {-5.2, -2.6};
  ZQ_add_obj_linear_struct(zq, 2, v, c);
  ZQ_add_obj_quadratic_term(zq, 0, 0, 1.0);
  ZQ_add_obj_quadratic_term(zq, 1, 1, 1.0);
  ZQ_add_obj_constant(zq, 2.6 * 2.6 + 1.3 * 1.3);
}

// min (x - 2.6)^2  s.t.  2x <= 5,  x integer in [0, 10]: x = 2, 0.36. The
// relaxation's presolve deduces x <= 2.5.
void defineHalfBound(ZQ_context* zq) {
  ZQ_add_vars(zq, 1, nullptr);
  ZQ_set_var_lobnd(zq, 0, 0.0);
  ZQ_set_var_upbnd(zq, 0, 10.0);
  ZQ_set_var_type(zq, 0, ZQL_VARTYPE_INTEGER);
  int const v[1] = {0};
  double const c[1] = {-5.2};
  ZQ_add_obj_linear_struct(zq, 1, v, c);
  ZQ_add_obj_quadratic_term(zq, 0, 0, 1.0);
  ZQ_add_obj_constant(zq, 6.76);
  ZQ_add_cons(zq, 1, nullptr);
  int const rows[1] = {0};
  double const a[1] = {2.0};
  ZQ_add_con_linear_struct(zq, 1, rows, v, a);
  ZQ_set_con_upbnd(zq, 0, 5.0);
}

// min x  s.t.  2x = 5,  x integer in [0, 10]: infeasible; the relaxation's
// presolve fixes x at 2.5.
void defineHalfFixed(ZQ_context* zq) {
  ZQ_add_vars(zq, 1, nullptr);
  ZQ_set_var_lobnd(zq, 0, 0.0);
  ZQ_set_var_upbnd(zq, 0, 10.0);
  ZQ_set_var_type(zq, 0, ZQL_VARTYPE_INTEGER);
  ZQ_add_obj_linear_term(zq, 0, 1.0);
  ZQ_add_cons(zq, 1, nullptr);
  ZQ_add_con_linear_term(zq, 0, 0, 2.0);
  ZQ_set_con_lobnd(zq, 0, 5.0);
  ZQ_set_con_upbnd(zq, 0, 5.0);
}

// min -x - y  s.t.  x - y <= 1,  x, y >= 0 integer: unbounded.
void defineUnbounded(ZQ_context* zq) {
  ZQ_add_vars(zq, 2, nullptr);
  int const v[2] = {0, 1};
  double const lo[2] = {0, 0};
  int const types[2] = {ZQL_VARTYPE_INTEGER, ZQL_VARTYPE_INTEGER};
  ZQ_set_var_lobnds(zq, 2, v, lo);
  ZQ_set_var_types(zq, 2, v, types);
  double const c[2] = {-1, -1};
  ZQ_add_obj_linear_struct(zq, 2, v, c);
  ZQ_add_cons(zq, 1, nullptr);
  int const rows[2] = {0, 0};
  double const a[2] = {1, -1};
  ZQ_add_con_linear_struct(zq, 2, rows, v, a);
  ZQ_set_con_upbnd(zq, 0, 1.0);
}

// Least squares r0 = x - 2.6, r1 = y - 1.3, x, y integer in [0, 5]: (3, 1),
// 0.125 (half the sum of squares); linear residuals, or a residual routine.
void defineLeastSquares(ZQ_context* zq, bool routine) {
  ZQ_add_vars(zq, 2, nullptr);
  int const v[2] = {0, 1};
  double const lo[2] = {0, 0}, up[2] = {5, 5};
  int const types[2] = {ZQL_VARTYPE_INTEGER, ZQL_VARTYPE_INTEGER};
  ZQ_set_var_lobnds(zq, 2, v, lo);
  ZQ_set_var_upbnds(zq, 2, v, up);
  ZQ_set_var_types(zq, 2, v, types);
  ZQ_add_rsds(zq, 2, nullptr);
  if (!routine) {
    double const ones[2] = {1, 1}, constants[2] = {-2.6, -1.3};
    ZQ_add_rsd_linear_struct(zq, 2, v, v, ones);
    ZQ_add_rsd_constants_all(zq, constants);
    return;
  }
  ZQ_cb* cb = nullptr;
  ZQ_add_lsq_eval_callback_all(
      zq,
      [](ZQ_context*, ZQ_cb*, ZQ_eval_request const* request, ZQ_eval_result* result, void*) {
        result->rsd[0] = request->x[0] - 2.6;
        result->rsd[1] = request->x[1] - 1.3;
        return 0;
      },
      &cb);
}
void defineLinearLeastSquares(ZQ_context* zq) { defineLeastSquares(zq, false); }
void defineRoutineLeastSquares(ZQ_context* zq) { defineLeastSquares(zq, true); }
// With an initial point and a MIP start point at the optimum.
void defineStartedLeastSquares(ZQ_context* zq) {
  defineLeastSquares(zq, true);
  double const x[2] = {3.0, 1.0};
  ZQ_set_var_primal_init_values_all(zq, x);
  ZQ_set_mip_var_primal_init_values_all(zq, x);
}

// min x + y (max -x - y)  s.t.  x + y >= lower,  x, y integer in [0, 3],
// loaded as the search finds it (a linear problem).
struct LinearHost {
  LinearHost(double lower, bool maximise) {
    EXPECT_EQ(ZQ_new(&zq), 0);
    ZQ_set_puts_callback(zq, collect, &out);
    ZQ_add_vars(zq, 2, nullptr);
    int const v[2] = {0, 1};
    double const lo[2] = {0, 0}, up[2] = {3, 3};
    int const types[2] = {ZQL_VARTYPE_INTEGER, ZQL_VARTYPE_INTEGER};
    ZQ_set_var_lobnds(zq, 2, v, lo);
    ZQ_set_var_upbnds(zq, 2, v, up);
    ZQ_set_var_types(zq, 2, v, types);
    double const sign = maximise ? -1.0 : 1.0;
    double const c[2] = {sign, sign};
    ZQ_add_obj_linear_struct(zq, 2, v, c);
    if (maximise) ZQ_set_obj_goal(zq, ZQL_OBJGOAL_MAXIMIZE);
    ZQ_add_cons(zq, 1, nullptr);
    int const rows[2] = {0, 0};
    double const ones[2] = {1, 1};
    ZQ_add_con_linear_struct(zq, 2, rows, v, ones);
    ZQ_set_con_lobnd(zq, 0, lower);
    ZQ_set_int_param(zq, ZQ_PARAM_OUTLEV, 0);
    EXPECT_EQ(ZQ_update(zq), 0);
    zq->pclass.is_lp = 1;
  }
  ~LinearHost() { ZQ_free(&zq); }
  LinearHost(LinearHost const&) = delete;
  LinearHost& operator=(LinearHost const&) = delete;
  ZQ_context* zq = nullptr;
  std::string out;
};

// A host context of a model, loaded as the search finds it.
struct PreparedHost {
  explicit PreparedHost(void (*define)(ZQ_context*)) {
    EXPECT_EQ(ZQ_new(&zq), 0);
    ZQ_set_puts_callback(zq, collect, &out);
    define(zq);
    ZQ_set_int_param(zq, ZQ_PARAM_OUTLEV, 0);
    EXPECT_EQ(ZQ_update(zq), 0);
  }
  ~PreparedHost() { ZQ_free(&zq); }
  PreparedHost(PreparedHost const&) = delete;
  PreparedHost& operator=(PreparedHost const&) = delete;
  ZQ_context* zq = nullptr;
  std::string out;
};

// A host context solved through the public entry.
struct Solved {
  Solved(void (*define)(ZQ_context*), long long threads, std::vector<std::pair<int, int>> const& options = {}) {
    EXPECT_EQ(ZQ_new(&zq), 0);
    ZQ_set_puts_callback(zq, collect, &out);
    define(zq);
    ZQ_set_int_param(zq, ZQ_PARAM_MIP_NUMTHREADS, int(threads));
    for (auto const& [id, value] : options) EXPECT_EQ(ZQ_set_int_param(zq, id, value), 0);
    rc = ZQ_solve(zq);
    int n = 0;
    ZQ_get_number_vars(zq, &n);
    x.assign(std::size_t(n), 0.0);
    ZQ_get_var_primal_values_all(zq, x.data());
    ZQ_get_obj_value(zq, &objective);
    ZQ_get_mip_relaxation_bnd(zq, &bound);
  }
  ~Solved() { ZQ_free(&zq); }
  Solved(Solved const&) = delete;
  Solved& operator=(Solved const&) = delete;

  ZQ_context* zq = nullptr;
  std::string out;
  int rc = 0;
  std::vector<double> x;
  double objective = 0.0;
  double bound = 0.0;
};

// Replaces the relaxation solver for the life of the object.
struct SolverSwap {
  explicit SolverSwap(zoquel::RelaxationSolver solver) : saved(zoquel::relaxation_solver_seam().load()) {
    zoquel::relaxation_solver_seam().store(solver);
  }
  ~SolverSwap() { zoquel::relaxation_solver_seam().store(saved); }
  zoquel::RelaxationSolver saved;
};

// The schedule files of the test searches go to the scratch directory.
std::string schedulePrefix() {
  char const* tmp = std::getenv("ZQ_TEST_TMP");
  return std::string(tmp ? tmp : "/tmp") + "/node_process_gantt";
}

// The search state of one run on a prepared host (the initial task included),
// keeping the schedule rows.
class Search : public MachineGlobalData {
 public:
  Search(ZQ_context* host, long long threads) : MachineGlobalData(host, parametersFor(threads)) {
    add_task(nullptr, std::make_unique<zoquel::InitialTask>(*this));
  }
  static Parameters parametersFor(long long threads) {
    Parameters p;
    p.number_of_threads = threads;
    p.number_of_tasks_per_time_stamp = threads;
    p.gantt_prefix = schedulePrefix();
    return p;
  }
  std::vector<std::string> task_ids() const {
    std::vector<std::string> ids;
    for (GanttTask const& row : gantt_tasks_) ids.push_back(row.task);
    return ids;
  }
  std::vector<GanttTask> const& rows() const { return gantt_tasks_; }
  // Processed nodes and the unexplored count of the progress log (open nodes,
  // plus one per restarted root under mip_restart 1).
  long long processed() const {
    long long p = 0;
    for (auto const& e : get_current_time_stamp_data().branch_and_bound_infos) p += e.number_of_processed_nodes;
    return p;
  }
  long long unexplored() const {
    long long u = 0;
    for (auto const& e : get_current_time_stamp_data().branch_and_bound_infos) {
      u += e.number_of_open_nodes;
      if (context->opt.mip_restart == 1 && e.current_restart_id == 1) u += 1;
    }
    return u;
  }
  double best_objective() const {
    auto best = get_current_time_stamp_data().solution_pool->get_best_solution();
    return best ? static_cast<zoquel::Solution const&>(*best).objective : std::nan("");
  }
};

bool integralPoint(ZQ_context* ctx) {
  for (int j = 0; j < ctx->app_n; ++j)
    if (std::fabs(ctx->app_x[j] - std::nearbyint(ctx->app_x[j])) > 1e-7) return false;
  return true;
}

TEST(NodeProcess, CompletedSearchLeavesNoUnexploredNodeAndRestartModesAgree) {
  for (auto kind : {Host::Kind::Minlp, Host::Kind::Milp}) {
    for (long long threads : {1LL, 4LL}) {
      long long nodes[2] = {-1, -1};
      for (int restart : {0, 1}) {
        SCOPED_TRACE("kind " + std::to_string(int(kind)) + ", threads " + std::to_string(threads) +
                     ", mip_restart " + std::to_string(restart));
        Host host(kind);
        ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_RESTART, restart);
        ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_BRANCHRULE, 1);
        // Explore every node: the search ends when no task is left.
        ZQ_set_double_param(host.zq, ZQ_PARAM_MIP_OPT_GAP_ABS, -1.0);
        ZQ_set_double_param(host.zq, ZQ_PARAM_MIP_OPT_GAP_REL, -1.0);
        Search search(host.zq, threads);
        search.run();
        EXPECT_EQ(search.get_number_of_remaining_tasks(), 0);
        EXPECT_EQ(search.unexplored(), 0);
        EXPECT_EQ(search.best_objective(), kind == Host::Kind::Minlp ? 0.25 : -4.0);
        nodes[restart] = search.processed();
        // No root restarted, and the restart-1 root counted no node.
        for (auto const& e : search.get_current_time_stamp_data().branch_and_bound_infos)
          EXPECT_EQ(e.current_restart_id, restart == 1 ? 0 : 1);
      }
      EXPECT_GT(nodes[0], 1);
      EXPECT_EQ(nodes[0], nodes[1]);
    }
  }
}

struct LazyCalls {
  std::atomic<int> calls{0};
};

// Adds x0 <= 8 and x2 <= 4.5 at its second call, nothing at the others.
int lazyAtSecondCall(ZQ_context* sub, double const* /*x*/, double const* /*lambda*/, void* user) {
  if (++static_cast<LazyCalls*>(user)->calls != 2) return 0;
  int first[2] = {0, 0};
  int const added = sub->app_m;
  ZQ_add_cons(sub, 2, first);
  int const rows[2] = {added, added + 1}, vars[2] = {0, 2};
  double const ones[2] = {1.0, 1.0};
  ZQ_add_con_linear_struct(sub, 2, rows, vars, ones);
  ZQ_set_con_upbnd(sub, added, 8.0);
  ZQ_set_con_upbnd(sub, added + 1, 4.5);
  return 0;
}

TEST(NodeProcess, LazyConstraintsAtTheFinalPointContinueTheNodeInTheNextRound) {
  Host host;
  LazyCalls calls;
  ZQ_set_mip_lazyconstraints_callback(host.zq, lazyAtSecondCall, &calls);
  ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_RESTART, 0);
  Search search(host.zq, 1);
  search.run();

  std::vector<std::string> const ids = search.task_ids();
  ASSERT_GE(ids.size(), 3u);
  EXPECT_EQ(ids[1], "0_1_root_0");
  EXPECT_EQ(ids[2], "0_1_root_1");
  TimeStampData const& record = search.get_current_time_stamp_data();
  // Only the first constraint of the two became a lazy-constraint cut.
  ASSERT_EQ(record.lazy_constraints.size(), 1u);
  auto const& cut = **record.lazy_constraints.begin();
  EXPECT_EQ(cut.type, zoquel::CutType::LazyConstraint);
  EXPECT_EQ(cut.upper_bound, 8.0);
  EXPECT_EQ(cut.variable_indices, std::vector<int>{0});
  // The root counts once, in the task of its next round.
  EXPECT_EQ(search.unexplored(), 0);
  EXPECT_EQ(search.best_objective(), 0.25);
  EXPECT_GE(calls.calls.load(), 3);
}

TEST(NodeProcess, Issue36UnboundedRelaxationWithoutIncumbentEndsTheSearch) {
  // No heuristic: a point found before the root's relaxation would be an
  // incumbent.
  for (long long threads : {1LL, 4LL}) {
    Solved s(defineUnbounded, threads, {{ZQ_PARAM_MIP_HEURISTIC_STRATEGY, 0}, {ZQ_PARAM_MIP_ROUNDING, 0}});
    EXPECT_EQ(s.rc, ZQ_RC_UNBOUNDED);
    EXPECT_NE(s.out.find("EXIT: Problem appears to be unbounded.\n"), std::string::npos);
  }
  // An unbounded-or-infeasible relaxation ends the search with its own code.
  SolverSwap swap([](ZQ_context* ctx) {
    ZQ_solve(ctx);
    return int(ZQ_RC_UNBOUNDED_OR_INFEAS);
  });
  Solved s(defineDisc, 2);
  EXPECT_EQ(s.rc, ZQ_RC_UNBOUNDED_OR_INFEAS);
}

TEST(NodeProcess, Issue36LimitAtAnIntegralPointKeepsTheParentsBound) {
  // Every relaxation that ends at an integral point reports an iteration
  // limit there instead.
  SolverSwap swap([](ZQ_context* ctx) {
    int const rc = ZQ_solve(ctx);
    return rc == 0 && integralPoint(ctx) ? int(ZQ_RC_ITER_LIMIT_FEAS) : rc;
  });
  for (long long threads : {1LL, 4LL}) {
    SCOPED_TRACE(threads);
    Solved s(defineNearest, threads);
    // The leaves' points are kept, but nothing proves the best of them
    // optimal: the tree ends with its gap open (-1, the model not being
    // declared non-convex).
    EXPECT_EQ(s.rc, -1) << s.out;
    EXPECT_NEAR(s.objective, 0.25, 1e-6);
    EXPECT_LT(s.bound, 0.25 - 1e-6);
    EXPECT_EQ(s.out.find("EXIT: Optimal solution found."), std::string::npos);
  }
}

TEST(NodeProcess, Issue36DeducedBoundsOfIntegerVariablesAreRoundedInward) {
  for (long long threads : {1LL, 4LL}) {
    Solved s(defineHalfBound, threads);
    EXPECT_EQ(s.rc, 0) << s.out;
    ASSERT_EQ(s.x.size(), 1u);
    EXPECT_NEAR(s.x[0], 2.0, 1e-6);
    EXPECT_NEAR(s.objective, 0.36, 1e-6);
    EXPECT_EQ(s.out.find("non integral"), std::string::npos);
  }
}

TEST(NodeProcess, ScheduleRowsOfNodeTasks) {
  // Node tasks only: the heuristic tasks of the root would come between.
  PreparedHost host([](ZQ_context* zq) {
    defineDisc(zq);
    // The harness resolves no automatic value: each heuristic off by name.
    for (int option : {ZQ_PARAM_MIP_HEURISTIC_STRATEGY, ZQ_PARAM_MIP_ROUNDING, ZQ_PARAM_MIP_HEURISTIC_DIVING,
                       ZQ_PARAM_MIP_HEURISTIC_FEASPUMP, ZQ_PARAM_MIP_HEURISTIC_MPEC, ZQ_PARAM_MIP_HEURISTIC_LNS,
                       ZQ_PARAM_MIP_HEURISTIC_LOCALSEARCH, ZQ_PARAM_MIP_HEURISTIC_MISQP})
      ZQ_set_int_param(zq, option, 0);
  });
  Search search(host.zq, 4);
  search.run();
  auto const& rows = search.rows();
  ASSERT_GE(rows.size(), 3u);
  EXPECT_EQ(rows[1].task, "0_0_root_0");
  EXPECT_EQ(rows[1].node_id, "0_0");
  EXPECT_EQ(rows[1].father_node_id, "0");
  std::string const& root = rows[1].extra;
  std::vector<std::string> const keys = {"{\"ROOT_ID\": 0, \"RESTART_ID\": 0, \"SOLUTION_VALUE\": \"inf\", ",
                                         "\"TYPE\": \"NODE\", \"BOUND\": -8.4557",
                                         "\"BRANCHING_DECISION\": \"NONE\", \"DEPTH\": 0, \"CUTTING_PLANE_ROUND\": 0}"};
  std::size_t at = 0;
  for (std::string const& key : keys) {
    at = root.find(key, at);
    ASSERT_NE(at, std::string::npos) << key << " in " << root;
  }
  // The root branches on x first, up branch first.
  EXPECT_EQ(rows[2].task, "0_0_(0,2,3)_0");
  EXPECT_NE(rows[2].extra.find("\"BRANCHING_DECISION\": \"(0,2,3)\", \"DEPTH\": 1, "), std::string::npos);
  EXPECT_NEAR(search.best_objective(), -8.0, 1e-6);
}

// min (x - 3)^2 + (y - 1)^2,  x, y integer in [0, 5]: the relaxation's
// optimum is integral.
void defineIntegralOptimum(ZQ_context* zq) {
  ZQ_add_vars(zq, 2, nullptr);
  int const v[2] = {0, 1};
  double const lo[2] = {0, 0}, up[2] = {5, 5};
  int const types[2] = {ZQL_VARTYPE_INTEGER, ZQL_VARTYPE_INTEGER};
  ZQ_set_var_lobnds(zq, 2, v, lo);
  ZQ_set_var_upbnds(zq, 2, v, up);
  ZQ_set_var_types(zq, 2, v, types);
  double const c[2] = {-6.0, -2.0};
  ZQ_add_obj_linear_struct(zq, 2, v, c);
  ZQ_add_obj_quadratic_term(zq, 0, 0, 1.0);
  ZQ_add_obj_quadratic_term(zq, 1, 1, 1.0);
  ZQ_add_obj_constant(zq, 10.0);
}

TEST(NodeProcess, MultistartRelaxationsOfferTheirFeasiblePoints) {
  PreparedHost host(defineIntegralOptimum);
  ZQ_set_int_param(host.zq, ZQ_PARAM_MS_ENABLE, 1);
  ZQ_set_int_param(host.zq, ZQ_PARAM_MS_MAXSOLVES, 3);
  ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_OUTLEVEL, 1);
  Search search(host.zq, 1);
  search.run();
  std::vector<std::string> tags;
  for (auto const& s : search.get_current_time_stamp_data().solution_pool->solutions)
    tags.push_back(static_cast<zoquel::Solution const&>(*s).tag);
  EXPECT_NE(std::find(tags.begin(), tags.end(), "MS"), tags.end());
  EXPECT_NEAR(search.best_objective(), 0.0, 1e-8);
  EXPECT_EQ(search.processed(), 1);
}

// min x + y  s.t.  x + y >= 1.5,  x^2 + y^2 <= 100,  x integer in [0, 3],
// y in [0, 3]: the relaxation's value 1.5 is met by the point (1, 0.5)
// that rounding the root's point gives; both gap tolerances -1.
void defineTiedFace(ZQ_context* zq) {
  ZQ_add_vars(zq, 2, nullptr);
  int const v[2] = {0, 1};
  double const lo[2] = {0, 0}, up[2] = {3, 3};
  int const types[2] = {ZQL_VARTYPE_INTEGER, ZQL_VARTYPE_CONTINUOUS};
  ZQ_set_var_lobnds(zq, 2, v, lo);
  ZQ_set_var_upbnds(zq, 2, v, up);
  ZQ_set_var_types(zq, 2, v, types);
  double const c[2] = {1, 1};
  ZQ_add_obj_linear_struct(zq, 2, v, c);
  ZQ_add_cons(zq, 2, nullptr);
  int const rows[2] = {0, 0};
  ZQ_add_con_linear_struct(zq, 2, rows, v, c);
  ZQ_set_con_lobnd(zq, 0, 1.5);
  ZQ_add_con_quadratic_term(zq, 1, 0, 0, 1.0);
  ZQ_add_con_quadratic_term(zq, 1, 1, 1, 1.0);
  ZQ_set_con_upbnd(zq, 1, 100.0);
  // No gap ends the search: every open node is taken up.
  ZQ_set_double_param(zq, ZQ_PARAM_MIP_OPT_GAP_ABS, -1.0);
  ZQ_set_double_param(zq, ZQ_PARAM_MIP_OPT_GAP_REL, -1.0);
}

// The same maximising -(x + y).
void defineTiedFaceMaximised(ZQ_context* zq) {
  defineTiedFace(zq);
  ZQ_set_obj_goal(zq, ZQL_OBJGOAL_MAXIMIZE);
  int const v[2] = {0, 1};
  double const c[2] = {-2, -2};  // added to the costs 1, 1
  ZQ_add_obj_linear_struct(zq, 2, v, c);
}

std::atomic<int> relaxationSolves{0};
int countedSolve(ZQ_context* ctx) {
  relaxationSolves += 1;
  return ZQ_solve(ctx);
}

// A node whose bound already meets the incumbent's value is closed before
// its relaxation is solved: the root's rounding finds a point at the root's
// value, so the root's later tasks and its children need no solve. (Solving
// them leaves the answer as it is: only the count of solves shows it.)
TEST(NodeProcess, NodesWhoseBoundMeetsTheCutoffAreClosedBeforeTheirSolve) {
  for (int goal : {ZQL_OBJGOAL_MINIMIZE, ZQL_OBJGOAL_MAXIMIZE}) {
    SCOPED_TRACE(goal);
    SolverSwap swap(countedSolve);
    relaxationSolves = 0;
    Solved s(goal == ZQL_OBJGOAL_MINIMIZE ? defineTiedFace : defineTiedFaceMaximised, 1, {{ZQ_PARAM_MIP_RESTART, 0}});
    // With the gap tolerances -1 a search that ends with an incumbent ends
    // with -1.
    EXPECT_EQ(s.rc, -1) << s.out;
    EXPECT_NEAR(s.objective, goal == ZQL_OBJGOAL_MINIMIZE ? 1.5 : -1.5, 1e-6);
    // The root's one solve; its two children close on their bound.
    EXPECT_TRUE(s.out.find("# of nodes processed                =  3 ") != std::string::npos) << s.out;
    EXPECT_EQ(relaxationSolves.load(), 1) << s.out;
  }
}

TEST(NodeProcess, RootClosedByTheCutoffOrAnInfeasibleRelaxation) {
  struct Case {
    char const* name;
    double lower;  // x + y >= lower
    bool maximise;
    double cutoff;  // mip_cutoff; the default leaves none
    double bound;   // of the root afterwards
  };
  double const inf = std::numeric_limits<double>::infinity();
  double const none = 1.7976931348623157e308;
  Case const cases[] = {
      {"relaxation value equal to the cutoff", 1.5, false, 1.5, 1.5},
      {"the same, maximising", 1.5, true, -1.5, -1.5},
      {"infeasible relaxation", 7.0, false, none, inf},
      {"the same, maximising", 7.0, true, none, -inf},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    LinearHost host(c.lower, c.maximise);
    ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_RESTART, 0);
    if (c.cutoff != none) ZQ_set_double_param(host.zq, ZQ_PARAM_MIP_CUTOFF, c.cutoff);
    Search search(host.zq, 1);
    search.run();
    EXPECT_EQ(search.processed(), 1);
    EXPECT_EQ(search.unexplored(), 0);
    EXPECT_EQ(search.get_current_time_stamp_data().solution_pool->get_best_solution(), nullptr);
    EXPECT_EQ(search.get_root(0, 1)->bound, c.bound);
    EXPECT_TRUE(search.get_root(0, 1)->children_bounds.empty());
  }
}

// A relaxation solver that reports a stall at an infeasible point in place
// of some solves' own codes: every solve (`always`), or every first solve of
// a pair (the retry passes). It logs the requested algorithm of each call.
struct Stalling {
  static inline int code = 0;
  static inline bool always = false;
  static inline std::vector<int> requested;
  static int solve(ZQ_context* ctx) {
    requested.push_back(ctx->opt.algorithm);
    int const rc = ZQ_solve(ctx);
    bool const stall = always || requested.size() % 2 == 1;
    return stall ? code : rc;
  }
};

TEST(NodeProcess, StalledInfeasibleRelaxationIsSolvedOnceMoreBeforeTheNodeCloses) {
  int const sqp = optWord("algorithm", "sqp");
  struct Case {
    char const* name;
    int code;
    bool always;
    int rc;        // of the search
    int calls;     // relaxation solves; -1: more than two
  };
  Case const cases[] = {
      // The second solve finds the disc's points: the search ends optimal.
      {"stall without improvement, then solved", ZQ_RC_INFEAS_NO_IMPROVE, false, 0, -1},
      {"stall on a small step, then solved", ZQ_RC_INFEAS_XTOL, false, 0, -1},
      // A second stall is taken: the root closes after two solves.
      {"two stalls", ZQ_RC_INFEAS_NO_IMPROVE, true, ZQ_RC_INFEASIBLE, 2},
      // A proof of infeasibility is taken at once.
      {"infeasible", ZQ_RC_INFEASIBLE, true, ZQ_RC_INFEASIBLE, 1},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    Stalling::code = c.code;
    Stalling::always = c.always;
    Stalling::requested.clear();
    SolverSwap swap(Stalling::solve);
    Solved s(defineDisc, 1, {{ZQ_PARAM_MIP_METHOD, 0}});
    EXPECT_EQ(s.rc, c.rc) << s.out;
    if (c.calls > 0) EXPECT_EQ(int(Stalling::requested.size()), c.calls);
    else EXPECT_GT(Stalling::requested.size(), 2u);
    if (c.rc == 0) {
      EXPECT_NEAR(s.objective, -8.0, 1e-6);
      ASSERT_EQ(s.x.size(), 2u);
      EXPECT_NEAR(s.x[0], 1.0, 1e-6);
      EXPECT_NEAR(s.x[1], 2.0, 1e-6);
    }
    // Each second solve of a pair is the SQP method's (the disc's
    // relaxations stall in the barrier).
    for (std::size_t k = 1; k < Stalling::requested.size() && c.code != ZQ_RC_INFEASIBLE; k += 2)
      EXPECT_EQ(Stalling::requested[k], sqp) << k;
  }
}

TEST(NodeProcess, LeastSquaresRelaxationsSolveUnderEveryNodeAlgorithm) {
  for (auto define : {defineLinearLeastSquares, defineRoutineLeastSquares, defineStartedLeastSquares}) {
    for (int nodealg : {0, 3, 4}) {
      SCOPED_TRACE(nodealg);
      Solved s(define, 2, {{ZQ_PARAM_MIP_NODEALG, nodealg}});
      EXPECT_EQ(s.rc, 0);
      EXPECT_NEAR(s.objective, 0.125, 1e-6);
      ASSERT_EQ(s.x.size(), 2u);
      EXPECT_NEAR(s.x[0], 3.0, 1e-6);
      EXPECT_NEAR(s.x[1], 1.0, 1e-6);
      // A start point is evaluated as half the residuals' sum of squares.
      if (define == defineStartedLeastSquares) {
        EXPECT_NE(s.out.find("The primal point provided for the MIP is feasible for the MIP and has obective value "
                             "1.250000e-01.\n"),
                  std::string::npos)
            << s.out;
      }
    }
  }
}

TEST(NodeProcess, DeducedBoundsWithoutAnIntegerBetweenThemCloseTheNode) {
  // The MIP entry's own presolve does not round under the automatic method:
  // the root relaxation deduces 2.5 <= x <= 2.5 and the node has no integer
  // point (branching on it would leave the deduced bounds).
  for (long long threads : {1LL, 4LL}) {
    Solved s(defineHalfFixed, threads, {{ZQ_PARAM_MIP_METHOD, 0}});
    EXPECT_EQ(s.rc, ZQ_RC_INFEASIBLE) << s.out;
    EXPECT_EQ(s.out.find("ERROR"), std::string::npos);
  }
}

// Random pure-integer models, n variables in [0, 3] and two rows a x <= b,
// with a linear or a separable convex quadratic objective, against the
// enumeration of their 4^n points.
TEST(NodeProcess, RandomSmallModelsAgreeWithEnumeration) {
  for (int seed = 0; seed < 24; ++seed) {
    std::mt19937 random{unsigned(seed)};
    std::uniform_int_distribution<int> coefficient(-5, 5);
    std::uniform_real_distribution<double> target(0.0, 3.0);
    int const n = 3 + seed % 2, m = 2;
    bool const quadratic = seed % 3 == 0;
    std::vector<std::vector<double>> a(m, std::vector<double>(static_cast<std::size_t>(n)));
    std::vector<double> b(m), c(static_cast<std::size_t>(n));
    for (auto& row : a)
      for (double& v : row) v = coefficient(random);
    for (double& v : b) v = coefficient(random) + 4;
    for (double& v : c) v = quadratic ? target(random) : coefficient(random);
    auto objective = [&](std::vector<double> const& x) {
      double f = 0.0;
      for (int j = 0; j < n; ++j) f += quadratic ? (x[j] - c[j]) * (x[j] - c[j]) : c[j] * x[j];
      return f;
    };

    double best = std::numeric_limits<double>::infinity();
    for (int k = 0; k < (1 << (2 * n)); ++k) {
      std::vector<double> x(static_cast<std::size_t>(n));
      for (int j = 0; j < n; ++j) x[j] = (k >> (2 * j)) & 3;
      bool feasible = true;
      for (int i = 0; i < m; ++i) {
        double lhs = 0.0;
        for (int j = 0; j < n; ++j) lhs += a[i][j] * x[j];
        feasible = feasible && lhs <= b[i];
      }
      if (feasible) best = std::min(best, objective(x));
    }

    for (long long threads : {1LL, 4LL}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + ", threads " + std::to_string(threads));
      ZQ_context* zq = nullptr;
      ASSERT_EQ(ZQ_new(&zq), 0);
      ZQ_add_vars(zq, n, nullptr);
      double constant = 0.0;
      for (int j = 0; j < n; ++j) {
        ZQ_set_var_lobnd(zq, j, 0.0);
        ZQ_set_var_upbnd(zq, j, 3.0);
        ZQ_set_var_type(zq, j, ZQL_VARTYPE_INTEGER);
        if (quadratic) {
          ZQ_add_obj_quadratic_term(zq, j, j, 1.0);
          ZQ_add_obj_linear_term(zq, j, -2.0 * c[j]);
          constant += c[j] * c[j];
        } else {
          ZQ_add_obj_linear_term(zq, j, c[j]);
        }
      }
      if (quadratic) ZQ_add_obj_constant(zq, constant);
      ZQ_add_cons(zq, m, nullptr);
      for (int i = 0; i < m; ++i) {
        for (int j = 0; j < n; ++j)
          if (a[i][j] != 0) ZQ_add_con_linear_term(zq, i, j, a[i][j]);
        ZQ_set_con_upbnd(zq, i, b[i]);
      }
      ZQ_set_int_param(zq, ZQ_PARAM_OUTLEV, 0);
      ZQ_set_int_param(zq, ZQ_PARAM_MIP_OUTLEVEL, 0);
      ZQ_set_int_param(zq, ZQ_PARAM_MIP_NUMTHREADS, int(threads));
      int const rc = ZQ_solve(zq);
      if (std::isinf(best)) {
        EXPECT_EQ(rc, ZQ_RC_INFEASIBLE);
      } else {
        EXPECT_EQ(rc, 0);
        double value = 0.0;
        ZQ_get_obj_value(zq, &value);
        EXPECT_NEAR(value, best, 1e-6 * std::max(1.0, std::fabs(best)));
      }
      ZQ_free(&zq);
    }
  }
}

TEST(NodeProcess, RelaxationOutOfMemoryEndsTheSearchWithItsCode) {
  SolverSwap swap([](ZQ_context* ctx) {
    ZQ_solve(ctx);
    return int(ZQ_RC_OUT_OF_MEMORY);
  });
  Solved s(defineDisc, 1);
  EXPECT_EQ(s.rc, ZQ_RC_OUT_OF_MEMORY);
}

}  // namespace
