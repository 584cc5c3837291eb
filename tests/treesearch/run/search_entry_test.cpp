// The MIP search entry: thread counts, the return code, the initial task's
// report, exceptions leaving the search, the threads of the run, and the
// node routine run under the framework's lock.
#include <gtest/gtest.h>

#include <omp.h>
#include <sys/resource.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/failure.h"
#include "linalg/blas_service.h"
#include "treesearch/run/mip_search.h"
#include "treesearch/search/mip_fixture_util.h"
#include "zoquel.h"

namespace {

using mipfix::Host;
using mipfix::Machine;
using zoquel::MachineGlobalData;

int collect(char const* text, void* user) {
  static_cast<std::string*>(user)->append(text);
  return 0;
}

// Small models through the public interface.
struct Model {
  ZQ_context* zq = nullptr;
  std::string out;

  enum class Kind {
    Circle,     // min -2x - 3y, x^2 + y^2 <= 5.5, x, y integer in [0, 3]: (1, 2), -8
    Distance,   // min (x - 2.6)^2 + (y - 1.3)^2, x, y integer in [0, 5]: (3, 1), 0.25
    Infeasible, // min x^2 + y^2, x + y = 1.5, x, y integer in [0, 3]
    Unbounded,  // min -x - y, x - y <= 1, x, y >= 0 integer
  };

  explicit Model(Kind kind, int threads = 1) {
    EXPECT_EQ(ZQ_new(&zq), 0);
    ZQ_set_puts_callback(zq, collect, &out);
    ZQ_set_int_param(zq, ZQ_PARAM_MIP_NUMTHREADS, threads);
    ZQ_set_int_param(zq, ZQ_PARAM_MIP_BRANCHRULE, 1);
    EXPECT_EQ(ZQ_add_vars(zq, 2, nullptr), 0);
    int const idx[2] = {0, 1};
    int const types[2] = {ZQL_VARTYPE_INTEGER, ZQL_VARTYPE_INTEGER};
    double const lo[2] = {0, 0};
    double const up = kind == Kind::Circle || kind == Kind::Infeasible ? 3.0 : 5.0;
    double const ups[2] = {up, up};
    ZQ_set_var_lobnds(zq, 2, idx, lo);
    if (kind != Kind::Unbounded) ZQ_set_var_upbnds(zq, 2, idx, ups);
    ZQ_set_var_types(zq, 2, idx, types);
    int const ov[2] = {0, 1};
    int const lc[2] = {0, 0};
    switch (kind) {
      case Kind::Circle: {
        double const oc[2] = {-2, -3};
        ZQ_add_obj_linear_struct(zq, 2, ov, oc);
        ZQ_add_cons(zq, 1, nullptr);
        ZQ_add_con_quadratic_term(zq, 0, 0, 0, 1.0);
        ZQ_add_con_quadratic_term(zq, 0, 1, 1, 1.0);
        ZQ_set_con_upbnd(zq, 0, 5.5);
        break;
      }
      case Kind::Distance: {
        ZQ_add_obj_quadratic_term(zq, 0, 0, 1.0);
        ZQ_add_obj_quadratic_term(zq, 1, 1, 1.0);
        double const oc[2] = {-5.2, -2.6};
        ZQ_add_obj_linear_struct(zq, 2, ov, oc);
        ZQ_add_obj_constant(zq, 2.6 * 2.6 + 1.3 * 1.3);
        break;
      }
      case Kind::Infeasible: {
        ZQ_add_obj_quadratic_term(zq, 0, 0, 1.0);
        ZQ_add_obj_quadratic_term(zq, 1, 1, 1.0);
        ZQ_add_cons(zq, 1, nullptr);
        double const lk[2] = {1, 1};
        ZQ_add_con_linear_struct(zq, 2, lc, ov, lk);
        ZQ_set_con_lobnd(zq, 0, 1.5);
        ZQ_set_con_upbnd(zq, 0, 1.5);
        break;
      }
      case Kind::Unbounded: {
        double const oc[2] = {-1, -1};
        ZQ_add_obj_linear_struct(zq, 2, ov, oc);
        ZQ_add_cons(zq, 1, nullptr);
        double const lk[2] = {1, -1};
        ZQ_add_con_linear_struct(zq, 2, lc, ov, lk);
        ZQ_set_con_upbnd(zq, 0, 1.0);
        break;
      }
    }
  }
  ~Model() { EXPECT_EQ(ZQ_free(&zq), 0); }
  Model(Model const&) = delete;
  Model& operator=(Model const&) = delete;

  std::vector<double> x() const {
    std::vector<double> v(2);
    ZQ_get_var_primal_values_all(zq, v.data());
    return v;
  }
  double objective() const {
    double v = 0;
    ZQ_get_obj_value(zq, &v);
    return v;
  }
  int nodes() const {
    int n = 0;
    ZQ_get_mip_number_nodes(zq, &n);
    return n;
  }
  bool has(std::string const& text) const { return out.find(text) != std::string::npos; }
};

// Sets the start seam for the life of the object.
struct SeamScope {
  explicit SeamScope(std::function<void(MachineGlobalData&)> body) : body(std::move(body)) {
    zoquel::search_start_seam().store(&start);
  }
  ~SeamScope() { zoquel::search_start_seam().store(nullptr); }
  SeamScope(SeamScope const&) = delete;
  SeamScope& operator=(SeamScope const&) = delete;
  std::function<void(MachineGlobalData&)> body;
  zoquel::SearchStart const start{[](MachineGlobalData& m, void* user) { static_cast<SeamScope*>(user)->body(m); },
                                  this};
};

// A task added from the seam: runs a function at the first time stamp whose
// record holds an incumbent (it waits by adding a copy of itself).
class SeamTask : public zoquel::ZoquelTask {
 public:
  using Body = std::function<void()>;
  SeamTask(MachineGlobalData& m, Body body, bool wait_for_incumbent)
      : treesearch::AbstractTask(m), ZoquelTask(m, nullptr, -2), body(std::move(body)),
        wait_for_incumbent(wait_for_incumbent) {}
  long long get_targeted_time_stamp() override { return 1; }
  std::vector<double> get_priority() const override { return priority; }
  std::string get_string_id() const override { return "seam"; }
  void run() override {
    auto& data = static_cast<DynamicData&>(*get_machine().get_task_dynamic_data(*this));
    if (wait_for_incumbent && !data.start_data().solution_pool->get_best_solution()) {
      auto again = std::make_unique<SeamTask>(get_machine(), body, true);
      again->priority = priority;
      add_task(std::move(again));
      return;
    }
    body();
  }
  Body body;
  bool wait_for_incumbent;
  std::vector<double> priority;  // empty: before every node task
};

// The search's thread counts by the options, through the public interface,
// on a machine of 12 processors: the count the banner shows, the warning of
// a count above the limit, and the solve's answer at that count.
TEST(MipSearchThreads, CountsByOptionsAndProcessors) {
  struct Case {
    char const* name;
    int mip_numthreads, ms_enable, ms_numthreads, numthreads;
    char const* banner;   // "... with <banner>.\n"
    char const* warning;  // the exact warning line, or null
  };
  Case const cases[] = {
      {"all automatic: the processors, at most 8", 0, 0, 0, 0, "8 threads", nullptr},
      {"automatic numthreads", 0, 0, 0, -1, "8 threads", nullptr},
      {"numthreads", 0, 0, 0, 3, "3 threads", nullptr},
      {"mip_numthreads wins", 5, 1, 3, 3, "5 threads", nullptr},
      {"one thread", 1, 0, 0, 6, "1 thread", nullptr},
      {"multistart threads beside one branch-and-bound thread", 0, 1, 3, 0, "3 threads", nullptr},
      {"multistart threads from numthreads", 0, 1, 0, 6, "6 threads", nullptr},
      {"multistart threads from the processors", 0, 1, 0, 0, "8 threads", nullptr},
      {"mip_numthreads above the limit", 2147483647, 0, 0, 0, "1024 threads",
       "WARNING: mip_numthreads = 2147483647 is more than 1024 threads; Zoquel using 1024 threads.\n"},
      {"numthreads above the limit", 0, 0, 0, 100000, "1024 threads",
       "WARNING: numthreads = 100000 is more than 1024 threads; Zoquel using 1024 threads.\n"},
      {"at the limit", 1024, 0, 0, 0, "1024 threads", nullptr},
  };
  zoquel::ProcessorCount const saved = zoquel::search_processor_count_seam().load();
  zoquel::search_processor_count_seam().store([] { return 12; });
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    Model m(Model::Kind::Circle, c.mip_numthreads);
    ZQ_set_int_param(m.zq, ZQ_PARAM_NUMTHREADS, c.numthreads);
    ZQ_set_int_param(m.zq, ZQ_PARAM_MS_ENABLE, c.ms_enable);
    ZQ_set_int_param(m.zq, ZQ_PARAM_MS_NUMTHREADS, c.ms_numthreads);
    ZQ_set_int_param(m.zq, ZQ_PARAM_MS_MAXSOLVES, 2);
    EXPECT_EQ(ZQ_solve(m.zq), 0);
    double obj = 0.0;
    ZQ_get_obj_value(m.zq, &obj);
    EXPECT_NEAR(obj, -8.0, 1e-6);
    EXPECT_TRUE(m.has(std::string("Zoquel using Branch and Bound method with ") + c.banner + ".\n")) << m.out;
    if (c.warning) {
      EXPECT_TRUE(m.has(c.warning)) << m.out;
    } else {
      EXPECT_FALSE(m.has("is more than 1024 threads")) << m.out;
    }
  }
  zoquel::search_processor_count_seam().store(saved);
}

// Solves with 1000 threads in 2.5 GB of address space and ends the process:
// 0 when the solve returned -503 with the error line.
void solveWithTooManyThreads() {
  rlimit limit;
  limit.rlim_cur = limit.rlim_max = rlim_t(2500) << 20;
  setrlimit(RLIMIT_AS, &limit);
  Model m(Model::Kind::Circle, 1000);
  int const rc = ZQ_solve(m.zq);
  bool const said = m.has("ERROR: Zoquel could not start 1000 threads for the search.\n") &&
                    m.has("EXIT: Not enough memory available to solve problem.\n");
  std::fprintf(stderr, "rc %d%s\n", rc, said ? " with the error line" : "");
  std::exit(rc == ZQ_RC_OUT_OF_MEMORY && said ? 0 : 1);
}

// A team the machine cannot start ends the solve with -503 and an error
// line; the process lives on. The case runs in a process of its own, whose
// address space it limits.
TEST(MipSearchThreadsDeathTest, ATeamThatCannotStartEndsTheSolve) {
#ifdef __SANITIZE_ADDRESS__
  // The sanitizer's shadow memory needs far more address space than the
  // limit leaves, so its run-time cannot start under it.
  GTEST_SKIP() << "no address-space limit under AddressSanitizer";
#endif
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(solveWithTooManyThreads(), testing::ExitedWithCode(0), "rc -503 with the error line");
}

TEST(MipSearchCode, FromTheFinalRecordAndTheContext) {
  struct Case {
    char const* name;
    int inc_found;
    double bound;  // the context's relaxation bound (minimising)
    double rel_gap;
    int nodes;      // processed
    int maxnodes;   // option
    int terminate;  // option mip_terminate
    int convex;     // option
    int expected;
  };
  double const open = 0.5;
  Case const cases[] = {
      {"first feasible", 1, 0.0, open, 3, 0, 1, -1, ZQ_RC_MIP_FIRST_FEAS},
      {"exhausted with incumbent", 1, DBL_MAX, 0.0, 3, 0, 0, -1, ZQ_RC_MIP_EXPLORED_FEAS},
      {"gap closed", 1, 0.0, 0.0, 3, 0, 0, -1, 0},
      {"node limit with incumbent", 1, 0.0, open, 5, 5, 0, -1, ZQ_RC_MIP_NODE_LIMIT_FEAS},
      {"open gap, convex auto", 1, 0.0, open, 3, 0, 0, -1, -1},
      {"open gap, convex yes", 1, 0.0, open, 3, 0, 0, 1, -1},
      {"open gap, convex no", 1, 0.0, open, 3, 0, 0, 0, ZQ_RC_MIP_EXPLORED_FEAS},
      {"infeasible", 0, DBL_MAX, 0.0, 3, 0, 0, -1, ZQ_RC_INFEASIBLE},
      {"node limit without incumbent", 0, 0.0, INFINITY, 5, 5, 0, -1, ZQ_RC_MIP_NODE_LIMIT_INFEAS},
      {"nothing left without incumbent", 0, 0.0, INFINITY, 3, 0, 0, -1, ZQ_RC_MIP_EXPLORED_INFEAS},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    Host host;
    ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_MAXNODES, c.maxnodes);
    ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_TERMINATE, c.terminate);
    ZQ_set_int_param(host.zq, ZQ_PARAM_CONVEX, c.convex);
    Machine m(host.zq, 1);
    MachineGlobalData::TimeStampData T(m);
    T.branch_and_bound_infos = {{c.nodes - 1, 0, 1, 1}, {1, 0, 0, 1}};
    host.zq->mip.inc_found = c.inc_found;
    host.zq->mip.inc_bound = c.bound;
    host.zq->mip.rel_gap = c.rel_gap;
    host.zq->mip.abs_gap = c.inc_found ? c.rel_gap : DBL_MAX;
    EXPECT_EQ(zoquel::derive_search_code(host.zq, m, T), c.expected);
  }
}

TEST(MipSearchCode, StopsAndFailuresComeFirst) {
  Host host;
  Machine m(host.zq, 1);
  MachineGlobalData::TimeStampData T(m);
  host.zq->mip.inc_found = 1;
  host.zq->mip.rel_gap = 0.0;
  T.unbounded_code = ZQ_RC_UNBOUNDED;
  EXPECT_EQ(zoquel::derive_search_code(host.zq, m, T), ZQ_RC_UNBOUNDED);
  T.out_of_memory = true;
  EXPECT_EQ(zoquel::derive_search_code(host.zq, m, T), ZQ_RC_OUT_OF_MEMORY);
  m.user_stop_code = ZQ_RC_USER_TERMINATION;
  EXPECT_EQ(zoquel::derive_search_code(host.zq, m, T), ZQ_RC_USER_TERMINATION);
}

TEST(MipSearchEntry, SolvesAndReports) {
  for (int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    Model m(Model::Kind::Distance, threads);
    ZQ_set_int_param(m.zq, ZQ_PARAM_MIP_OUTLEVEL, 2);
    // No heuristic: the incumbent comes from a leaf.
    ZQ_set_int_param(m.zq, ZQ_PARAM_MIP_HEURISTIC_STRATEGY, 0);
    ZQ_set_int_param(m.zq, ZQ_PARAM_MIP_ROUNDING, 0);
    ASSERT_EQ(ZQ_solve(m.zq), 0);
    EXPECT_NEAR(m.objective(), 0.25, 1e-6);
    EXPECT_NEAR(m.x()[0], 3.0, 1e-6);
    EXPECT_NEAR(m.x()[1], 1.0, 1e-6);
    EXPECT_TRUE(m.has("\nInitial points\n--------------\nNo initial point provided for the root node relaxation.\n"
                      "No primal point provided for the MIP.\n"));
    EXPECT_TRUE(m.has("\nRoot node relaxation\n--------------------\n"));
    EXPECT_TRUE(m.has("\nTree search\n-----------\n"));
    EXPECT_TRUE(m.has(" LEAF "));
    char nodes[96];
    std::snprintf(nodes, sizeof nodes, "# of nodes processed                =  %d (", m.nodes());
    EXPECT_TRUE(m.has(nodes)) << m.out;
    EXPECT_TRUE(m.has("\nFinal Statistics for MIP\n------------------------\n"));
    EXPECT_TRUE(m.has("===========================================================================\n\n"));
  }
}

// The profile a search hands to the bench seam: one call for the search,
// its task time within threads x wall, the node phases within the node
// tasks, a task for every processed node, a relaxation for the root.
TEST(MipSearchEntry, ProfileAccountsForTheThreadsTime) {
  struct Caught {
    int calls = 0;
    ZQ_context* zq = nullptr;
    zoquel::SearchProfileTotals totals;
  };
  for (int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    Model m(Model::Kind::Circle, threads);
    Caught caught;
    zoquel::search_profile_seam() = {[](ZQ_context* zq, zoquel::SearchProfileTotals const& t, void* user) {
                                       auto* c = static_cast<Caught*>(user);
                                       ++c->calls;
                                       c->zq = zq;
                                       c->totals = t;
                                     },
                                     &caught};
    int const rc = ZQ_solve(m.zq);
    zoquel::search_profile_seam() = {};
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(caught.calls, 1);
    EXPECT_EQ(caught.zq, m.zq);
    zoquel::SearchProfileTotals const& t = caught.totals;
    EXPECT_EQ(t.threads, threads);
    EXPECT_GT(t.wall_seconds, 0.0);
    double busy = t.handover_seconds;
    for (double v : t.task_seconds) {
      EXPECT_GE(v, 0.0);
      busy += v;
    }
    EXPECT_LE(busy, double(threads) * t.wall_seconds + 1e-6);
    EXPECT_NEAR(t.idle_seconds(), double(threads) * t.wall_seconds - busy, 1e-9);
    for (int d = 0; d < 2; ++d) {
      double phases = 0.0;
      for (double v : t.node_phase_seconds[d]) phases += v;
      int const kind = int(d == 0 ? zoquel::TaskKind::root_node : zoquel::TaskKind::node);
      EXPECT_LE(phases, t.task_seconds[kind] + 1e-6) << d;
    }
    EXPECT_GE(t.node_tasks[0], 1);
    EXPECT_GE(t.relaxation_solves[0], 1);
    EXPECT_GE(t.node_tasks[0] + t.node_tasks[1], m.nodes());
    EXPECT_GT(t.task_seconds[int(zoquel::TaskKind::root_node)], 0.0);
  }
}

TEST(MipSearchEntry, InfeasibleModel) {
  Model m(Model::Kind::Infeasible, 2);
  EXPECT_EQ(ZQ_solve(m.zq), ZQ_RC_INFEASIBLE);
  EXPECT_TRUE(m.has("\nEXIT: Problem appears to be infeasible.\n"));
  EXPECT_TRUE(m.has("Final optimality gap (abs / rel)    =  Infinity\n"));
  int found = -1;
  double obj = 0;
  found = ZQ_get_mip_incumbent_obj(m.zq, &obj);
  EXPECT_EQ(found, 1);  // no incumbent
}

TEST(MipSearchEntry, UnboundedRootRelaxationEndsUnbounded) {
  // With the start heuristics on, the local search finds an integer point
  // before the root's relaxation runs: an incumbent does not make the model
  // bounded. Without them the root has no incumbent.
  for (bool heuristics : {true, false}) {
    for (int rootalg : {0, 3}) {
      SCOPED_TRACE(std::string(heuristics ? "heuristics" : "none") + " rootalg " + std::to_string(rootalg));
      Model m(Model::Kind::Unbounded, 1);
      if (rootalg) ZQ_set_int_param(m.zq, ZQ_PARAM_MIP_ROOTALG, rootalg);
      if (!heuristics) {
        ZQ_set_int_param(m.zq, ZQ_PARAM_MIP_HEURISTIC_STRATEGY, 0);
        ZQ_set_int_param(m.zq, ZQ_PARAM_MIP_ROUNDING, 0);
      }
      EXPECT_EQ(ZQ_solve(m.zq), ZQ_RC_UNBOUNDED);
      EXPECT_TRUE(m.has("\nEXIT: Problem appears to be unbounded.\n")) << m.out;
    }
  }
}

TEST(MipSearchEntry, OutlevelZeroKeepsTheResults) {
  Model quiet(Model::Kind::Circle, 2);
  ZQ_set_int_param(quiet.zq, ZQ_PARAM_MIP_OUTLEVEL, 0);
  ASSERT_EQ(ZQ_solve(quiet.zq), 0);
  EXPECT_FALSE(quiet.has("Root node relaxation"));
  EXPECT_FALSE(quiet.has("Tree search"));
  EXPECT_NEAR(quiet.objective(), -8.0, 1e-6);
  double bound = 0;
  ZQ_get_mip_relaxation_bnd(quiet.zq, &bound);
  EXPECT_LE(bound, -8.0 + 1e-6);
  EXPECT_GT(quiet.nodes(), 0);
}

TEST(MipSearchInitialTask, StartPoints) {
  {
    Model m(Model::Kind::Circle, 1);
    double const start[2] = {2, 1};
    ZQ_set_mip_var_primal_init_values_all(m.zq, start);
    ZQ_set_int_param(m.zq, ZQ_PARAM_MIP_TERMINATE, 1);
    EXPECT_EQ(ZQ_solve(m.zq), ZQ_RC_MIP_FIRST_FEAS);
    EXPECT_TRUE(m.has("The primal point provided for the MIP is feasible for the MIP and has obective value "
                      "-7.000000e+00.\n"));
    EXPECT_TRUE(m.has("EXIT: Terminating at first integer feasible point.\n"));
    EXPECT_NEAR(m.objective(), -7.0, 1e-9);
  }
  {
    Model m(Model::Kind::Circle, 1);
    double const start[2] = {0.5, 3};
    ZQ_set_mip_var_primal_init_values_all(m.zq, start);
    EXPECT_EQ(ZQ_solve(m.zq), 0);
    std::string const text = "The primal point provided for the MIP is not feasible.\nZoquel will try to repair it.";
    // The next output (the root header, which opens with its own blank
    // line) follows at once.
    EXPECT_TRUE(m.has(text + "\nRoot node relaxation\n")) << m.out;
  }
  {
    Model m(Model::Kind::Circle, 1);
    double const start[2] = {2, 1};
    ZQ_set_mip_var_primal_init_values_all(m.zq, start);
    ZQ_set_int_param(m.zq, ZQ_PARAM_MIP_MAXNODES, 1);
    EXPECT_EQ(ZQ_solve(m.zq), ZQ_RC_MIP_NODE_LIMIT_FEAS);
  }
}

TEST(MipSearchInitialTask, MultistartRootsTheSearchAtItsSelectedPoints) {
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    Model m(Model::Kind::Circle, threads);
    ZQ_set_int_param(m.zq, ZQ_PARAM_MIP_MULTISTART, 1);
    ZQ_set_int_param(m.zq, ZQ_PARAM_MS_MAXSOLVES, 5);
    ZQ_set_int_param(m.zq, ZQ_PARAM_MIP_OUTLEVEL, 2);
    EXPECT_EQ(ZQ_solve(m.zq), 0) << m.out;
    EXPECT_NEAR(m.objective(), -8.0, 1e-6);
    EXPECT_TRUE(m.has("\nRoot nodes relaxation\n---------------------\n")) << m.out;
    std::size_t const at = m.out.find("\n# of points selected:  ");
    ASSERT_NE(at, std::string::npos) << m.out;
    int const selected = std::atoi(m.out.c_str() + at + 24);
    EXPECT_GE(selected, 1);
    EXPECT_LE(selected, 5);
  }
}

struct FailureCase {
  char const* name;
  std::function<void()> fail;
  int code;
  char const* message;  // printed, or null
};

TEST(MipSearchEntry, FailureInATaskEndsTheSearchWithItsCodeAndKeepsTheIncumbent) {
  FailureCase const cases[] = {
      {"logic error", [] { throw std::logic_error("broken contract in a task"); }, ZQ_RC_INTERNAL_ERROR,
       "ERROR: broken contract in a task\n"},
      {"out of memory", [] { throw std::bad_alloc(); }, ZQ_RC_OUT_OF_MEMORY, nullptr},
      {"evaluation failure", [] { throw ZqFailure(-502); }, -502, nullptr},
  };
  for (FailureCase const& c : cases) {
    for (int threads : {1, 4}) {
      SCOPED_TRACE(std::string(c.name) + (threads == 1 ? " 1 thread" : " 4 threads"));
      Model m(Model::Kind::Circle, threads);
      double const start[2] = {2, 1};
      ZQ_set_mip_var_primal_init_values_all(m.zq, start);
      {
        SeamScope seam([&](MachineGlobalData& machine) {
          machine.add_task(nullptr, std::make_unique<SeamTask>(machine, c.fail, true));
        });
        EXPECT_EQ(ZQ_solve(m.zq), c.code);
      }
      if (c.message) {
        EXPECT_TRUE(m.has(c.message)) << m.out;
      }
      int found = -1;
      double obj = 0;
      found = ZQ_get_mip_incumbent_obj(m.zq, &obj);
      EXPECT_EQ(found, 0);
      EXPECT_LE(obj, -7.0);
      if (c.code == ZQ_RC_INTERNAL_ERROR) {
        EXPECT_LE(m.objective(), -7.0);
        EXPECT_TRUE(m.has("EXIT: Termination code -600.\n      Zoquel could not solve the problem.\n"));
      }
    }
  }
  // The context solves again after a failure.
  Model m(Model::Kind::Circle, 2);
  {
    SeamScope seam([](MachineGlobalData& machine) {
      machine.add_task(nullptr, std::make_unique<SeamTask>(machine, [] { throw std::runtime_error("once"); }, false));
    });
    EXPECT_EQ(ZQ_solve(m.zq), ZQ_RC_INTERNAL_ERROR);
  }
  EXPECT_EQ(ZQ_solve(m.zq), 0);
  EXPECT_NEAR(m.objective(), -8.0, 1e-6);
}

TEST(MipSearchEntry, RunHasExactlyItsThreadsAndOneBlasThread) {
  for (int threads : {1, 3}) {
    SCOPED_TRACE(threads);
    int max_before = -1, blas_before = -1;
    int team = -1, blas = -1;
    Model m(Model::Kind::Circle, threads);
    // The whole tree is searched, so the task served last runs too.
    ZQ_set_double_param(m.zq, ZQ_PARAM_MIP_OPT_GAP_ABS, -1.0);
    ZQ_set_double_param(m.zq, ZQ_PARAM_MIP_OPT_GAP_REL, -1.0);
    {
      SeamScope seam([&](MachineGlobalData& machine) {
        max_before = omp_get_max_threads();
        blas_before = zqBlasGetMaxThreads();
        auto task = std::make_unique<SeamTask>(machine,
                                               [&] {
                                                 team = omp_get_num_threads();
                                                 blas = zqBlasGetMaxThreads();
                                               },
                                               true);
        // After node sub-solves ran, and never starving the node tasks.
        task->priority = {9.0};
        machine.add_task(nullptr, std::move(task));
      });
      EXPECT_EQ(ZQ_solve(m.zq), -1);
    }
    EXPECT_EQ(team, threads);
    if (threads > 1) {
      EXPECT_EQ(blas, 1);
    }
    EXPECT_EQ(omp_get_max_threads(), max_before);
    EXPECT_EQ(zqBlasGetMaxThreads(), blas_before);
  }
}

// The node routine runs under the framework's lock: the result getters,
// which take no lock, work from it and see the published state.
struct NodeRoutineLog {
  int calls = 0;
  int nodes = -1;
  double bound = 0;
  int getter_failures = 0;
  MachineGlobalData* machine = nullptr;
  long long unexplored = -1;
};

int readResults(ZQ_context* zq, double const*, double const*, void* user) {
  auto& log = *static_cast<NodeRoutineLog*>(user);
  ++log.calls;
  double gap = 0, obj = 0;
  if (ZQ_get_mip_number_nodes(zq, &log.nodes) != 0) ++log.getter_failures;
  if (ZQ_get_mip_relaxation_bnd(zq, &log.bound) != 0) ++log.getter_failures;
  if (ZQ_get_mip_rel_gap(zq, &gap) != 0) ++log.getter_failures;
  ZQ_get_mip_incumbent_obj(zq, &obj);
  if (log.machine) {
    auto const& T = log.machine->get_current_time_stamp_data();
    log.unexplored = 0;
    for (auto const& info : T.branch_and_bound_infos)
      log.unexplored += info.number_of_open_nodes + (info.current_restart_id == 1 && zq->opt.mip_restart == 1 ? 1 : 0);
  }
  return 0;
}

TEST(MipSearchEntry, NodeRoutineReadsTheResultsUnderTheSearchLock) {
  Model m(Model::Kind::Circle, 4);
  NodeRoutineLog log;
  ZQ_set_mip_node_callback(m.zq, readResults, &log);
  ASSERT_EQ(ZQ_solve(m.zq), 0);
  EXPECT_GT(log.calls, 1);
  EXPECT_EQ(log.getter_failures, 0);
  // Tasks still running at the stop request post after the last call; the
  // final count includes them.
  EXPECT_GT(log.nodes, 0);
  EXPECT_LE(log.nodes, m.nodes());
}

TEST(MipSearchEntry, CompletedSearchLeavesNoUnexploredNodeAndRestartDoesNotChangeTheCount) {
  std::vector<int> counts;
  for (int restart : {1, 0}) {
    for (auto kind : {Model::Kind::Circle, Model::Kind::Distance}) {
      Model m(kind, 2);
      ZQ_set_double_param(m.zq, ZQ_PARAM_MIP_OPT_GAP_ABS, -1.0);
      ZQ_set_double_param(m.zq, ZQ_PARAM_MIP_OPT_GAP_REL, -1.0);
      ZQ_set_int_param(m.zq, ZQ_PARAM_MIP_RESTART, restart);
      NodeRoutineLog log;
      ZQ_set_mip_node_callback(m.zq, readResults, &log);
      SeamScope seam([&](MachineGlobalData& machine) { log.machine = &machine; });
      int const rc = ZQ_solve(m.zq);
      // No gap ever closes, and the tree's bound stays at the optimum:
      // the search ends without a limit, with the gap still open.
      EXPECT_EQ(rc, -1);
      EXPECT_EQ(log.unexplored, 0);
      counts.push_back(m.nodes());
    }
  }
  ASSERT_EQ(counts.size(), 4u);
  EXPECT_EQ(counts[0], counts[2]);
  EXPECT_EQ(counts[1], counts[3]);
}

}  // namespace

namespace {

struct FirstCall {
  MachineGlobalData* machine = nullptr;
  bool seen = false;
  std::vector<bool> roots;  // restart ids of root id 0 that exist
  std::vector<MachineGlobalData::BranchAndBoundInfo> infos;
};

int recordRoots(ZQ_context*, double const*, double const*, void* user) {
  auto& first = *static_cast<FirstCall*>(user);
  if (first.seen) return 0;
  first.seen = true;
  if (!first.machine->roots.empty())
    for (auto const& root : first.machine->roots[0]) first.roots.push_back(root != nullptr);
  first.infos = first.machine->get_current_time_stamp_data().branch_and_bound_infos;
  return 0;
}

TEST(MipSearchInitialTask, FirstRootsByRestartOption) {
  for (int restart : {1, 0}) {
    SCOPED_TRACE(restart);
    Model m(Model::Kind::Circle, 2);
    ZQ_set_int_param(m.zq, ZQ_PARAM_MIP_RESTART, restart);
    FirstCall first;
    ZQ_set_mip_node_callback(m.zq, recordRoots, &first);
    SeamScope seam([&](MachineGlobalData& machine) { first.machine = &machine; });
    EXPECT_EQ(ZQ_solve(m.zq), 0);
    // Root 0 registered with one open node; its restart 0 exists only under
    // mip_restart 1, whose restart 1 then waits.
    EXPECT_EQ(first.roots, (std::vector<bool>{restart == 1, true}));
    ASSERT_EQ(first.infos.size(), 1u);
    EXPECT_EQ(first.infos[0], (MachineGlobalData::BranchAndBoundInfo{0, 1, 0, restart == 1 ? 0 : 1}));
  }
}

}  // namespace
