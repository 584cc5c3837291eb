// Sub-problem contexts of the MIP search's tasks: their source and what is
// applied to them, their options, the per-task log, the work that moves a
// task's targeted time stamp, the stop of a sub-solve, and the statistics.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "common/own_dir_fixture.h"
#include "core/failure.h"
#include "core/output.h"
#include "runtime/alloc.h"
#include "runtime/profile.h"
#include "treesearch/search/helpers.h"
#include "treesearch/search/mip_fixture_util.h"
#include "treesearch/search/solution.h"
#include "treesearch/search/subproblem.h"

namespace {

using mipfix::FunctionTask;
using mipfix::Host;
using mipfix::Machine;
using zoquel::BranchingDecisionVariable;
using zoquel::Cut;
using zoquel::NodeNLPBB;

// A row with the single term 1.0 * var and lower bound lo; 1e300 leaves the upper side open. The
// differing lower bounds let the tests recognise a cut in a context's row bounds.
std::shared_ptr<Cut const> cutOn(int var, double lo) {
  return std::make_shared<Cut const>(zoquel::CutType::Gomory, lo, 1e300, std::vector<int>{var},
                                     std::vector<double>{1.0});
}

// A copy of the host's problem, as a root keeps it, with x2 <= 4 to tell it
// from the host.
ZQ_context* keptCopy(ZQ_context* host) {
  ZQ_context* kept = host->routines.new_subproblem(host, nullptr, nullptr, nullptr, 1);
  host->routines.copy_problem(host, kept, 1, 0);
  // The host has x2 <= 5, so an upper bound of 4 in a built context proves that it came from the
  // kept copy.
  ZQ_set_var_upbnd(kept, 2, 4.0);
  return kept;
}

// Links a node below its parent with one decision that puts variable 0 into [lo, up]. The link
// runs from child to parent alone, which is enough for collecting the decisions of a path.
std::shared_ptr<NodeNLPBB> childOf(std::shared_ptr<NodeNLPBB> const& parent, double lo, double up) {
  auto child = std::make_shared<NodeNLPBB>();
  child->parent = parent;
  child->depth = parent->depth + 1;
  child->branching_decision = std::make_unique<BranchingDecisionVariable>(0, 2.5, lo, up, 0.0);
  return child;
}

class SubContext : public ::testing::Test {
 protected:
  // The two algorithms differ on purpose, so opt.algorithm reveals whether the root or the node
  // setting was used. They are set after the machine was constructed, and the contexts still have
  // to pick them up.
  void SetUp() override {
    ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_ROOTALG, 2);
    ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_NODEALG, 1);
  }
  Host host;
  // Declared after host because it is initialised from host.zq; members are destroyed in reverse,
  // so the machine goes before the host.
  Machine machine{host.zq, 1};
};

TEST_F(SubContext, ARootsFirstContextComesFromTheHostWithTheRootSettings) {
  auto root = std::make_shared<NodeNLPBB>();
  // Round -1 on a root without a kept context is the first build, which takes the problem from the
  // host.
  mipfix::OfflineTask t(machine, root, -1);
  zoquel::ContextPtr k = zoquel::build_context(t.data);
  EXPECT_EQ(k->app_m, 2);
  EXPECT_EQ(k->app_xUpBnds[2], 5.0);
  // This tight tolerance belongs to the root's first context; the contexts built from a kept copy
  // are expected to have 1e-8.
  EXPECT_EQ(k->opt.ftol, 1e-15);
  EXPECT_EQ(k->opt.algorithm, 2);
  EXPECT_EQ(k->mip.root_node, 1);
  EXPECT_EQ(k->mip.node_relax, 1);
  EXPECT_EQ(k->opt.cg_maxit, 10);
  EXPECT_EQ(k->opt.mip_numthreads, 1);
  EXPECT_EQ(k->mip.parent_var_types[0], 1);
  EXPECT_EQ(k->mip.parent_var_types[1], 2);
  EXPECT_EQ(k->zq_newpt_fn, zoquel::iteration_routine);
  // The callback data is the address of the task's data, so the task must outlive the context
  // while it can still iterate.
  EXPECT_EQ(k->zq_newpt_user, &t.data);
  EXPECT_EQ(k->mip.lp_setup_user, nullptr);
}

// A reference point on the search's context (as a diving heuristic leaves
// one on its nested search) reaches the context of every node: a root's,
// built from the host, and a descendant's, built from a kept copy.
TEST_F(SubContext, TheSearchsReferencePointsReachEveryNodeContext) {
  // The last coordinate, 4.5, lies above the bound x2 <= 4 of the kept copy, so the second
  // comparison also shows that the point is handed on without being clipped.
  std::vector<double> const point = {0.5, 1.0, 4.5};
  zql_malloc_doubleptr(host.zq, &host.zq->mip.guides, 1);
  host.zq->mip.num_guides = 1;
  zql_malloc_double(host.zq, &host.zq->mip.guides[0], 3);
  std::copy(point.begin(), point.end(), host.zq->mip.guides[0]);
  // Returns an empty list when the count or the pointer is not as expected, so that the caller's
  // comparison fails instead of reading through a null pointer.
  auto const listOf = [](ZQ_context const* k) {
    EXPECT_EQ(k->mip.num_guides, 1);
    return k->mip.guides && k->mip.num_guides == 1 ? std::vector<double>(k->mip.guides[0], k->mip.guides[0] + 3)
                                                     : std::vector<double>{};
  };

  auto root = std::make_shared<NodeNLPBB>();
  mipfix::OfflineTask onRoot(machine, root, -1);
  zoquel::ContextPtr k = zoquel::build_context(onRoot.data);
  EXPECT_EQ(listOf(k.get()), point);
  // The context must have its own copy of the coordinates: equal values at a different address.
  EXPECT_NE(k->mip.guides[0], host.zq->mip.guides[0]);

  // The copy is kept only after the root's context was built, so that one came from the host and
  // the child's comes from here.
  root->kept_context = keptCopy(host.zq);
  auto child = childOf(root, 3, 10);
  mipfix::OfflineTask onChild(machine, child, -1);
  zoquel::ContextPtr c = zoquel::build_context(onChild.data);
  EXPECT_EQ(listOf(c.get()), point);
}

TEST(SubContextThreads, BesideOtherWorkersASubSolveRunsOnOneThread) {
  for (long long workers : {1LL, 4LL}) {
    SCOPED_TRACE(workers);
    Host host;
    Machine machine{host.zq, workers};
    // A value other than 1 is needed to tell a setting that was handed on from one that was forced
    // to a single thread.
    machine.parameters.number_of_multistart_threads = 3;
    mipfix::OfflineTask t(machine, std::make_shared<NodeNLPBB>(), -1);
    zoquel::ContextPtr k = zoquel::build_context(t.data);
    // A lone worker hands the node's multistart the search's multistart
    // threads; beside others every thread count of the sub-solve is 1.
    EXPECT_EQ(k->opt.ms_numthreads, workers == 1 ? 3 : 1);
    if (workers > 1) {
      EXPECT_EQ(k->opt.numthreads, 1);
      EXPECT_EQ(k->opt.blas_numthreads, 1);
    }
  }
}

TEST_F(SubContext, DescendantsStartFromTheKeptContextWithThePathsDecisionsOldestFirst) {
  auto root = std::make_shared<NodeNLPBB>();
  root->kept_context = keptCopy(host.zq);
  // A fixing is a variable with its value: x1 at 1. As x1 is binary, it shows as a lower bound of
  // 1 in the descendants.
  root->reduced_cost_fixings = {{1, 1.0}};
  auto child = childOf(root, 3, 10);
  auto grandchild = childOf(child, 3, 4);

  mipfix::OfflineTask onChild(machine, child, -1);
  zoquel::ContextPtr k = zoquel::build_context(onChild.data);
  EXPECT_EQ(k->app_xUpBnds[2], 4.0);  // from the kept context
  EXPECT_EQ(k->app_xLoBnds[0], 3.0);
  EXPECT_EQ(k->app_xUpBnds[0], 10.0);
  EXPECT_EQ(k->app_xLoBnds[1], 1.0);  // the root's fixing
  EXPECT_EQ(k->opt.ftol, 1e-8);
  EXPECT_EQ(k->opt.algorithm, 1);
  EXPECT_EQ(k->mip.root_node, 0);

  mipfix::OfflineTask onGrandchild(machine, grandchild, -1);
  zoquel::ContextPtr g = zoquel::build_context(onGrandchild.data);
  // The path gives [3, 10] from the child and then [3, 4] from the grandchild, so the later
  // decision leaves an upper bound of 4. Applied newest first, the child's would overwrite it with
  // 10.
  EXPECT_EQ(g->app_xLoBnds[0], 3.0);
  EXPECT_EQ(g->app_xUpBnds[0], 4.0);
  EXPECT_EQ(g->app_xUpBnds[2], 4.0);

  // The root itself is built from what it keeps, without a decision.
  mipfix::OfflineTask onRoot(machine, root, 0);
  // One empty list makes round 0 valid, since 0 < 1, without adding a cut. The list is assigned
  // after the task was made, which works because build_context reads it from the node.
  root->cuts = {{}};
  zoquel::ContextPtr r = zoquel::build_context(onRoot.data);
  EXPECT_EQ(r->app_xUpBnds[0], 10.0);
  EXPECT_EQ(r->app_xUpBnds[2], 4.0);
  EXPECT_EQ(r->opt.ftol, 1e-8);
}

TEST_F(SubContext, RoundCutsLazyConstraintsAndTheRoundContract) {
  auto root = std::make_shared<NodeNLPBB>();
  root->kept_context = keptCopy(host.zq);
  // Round 0 has one cut and round 1 has two, so the number of applied cuts tells which list was
  // taken.
  root->cuts = {{cutOn(0, 1.0)}, {cutOn(0, 2.0), cutOn(2, 0.5)}};

  // Valid rounds on this root are 0 and 1; round 2 equals the number of lists and is refused as a
  // logic error. The unset round -2 below is a different failure, a runtime error.
  mipfix::OfflineTask past(machine, root, 2);
  try {
    zoquel::build_context(past.data);
    ADD_FAILURE() << "round 2 of 2 lists was accepted";
  } catch (std::logic_error const& e) {
    EXPECT_STREQ(e.what(), "T: cutting_plane_round 2 >= (Counter)node->cuts.size() 2.");
  }
  mipfix::OfflineTask unset(machine, root, -2);
  EXPECT_THROW(zoquel::build_context(unset.data), std::runtime_error);

  auto child = childOf(root, 3, 10);
  mipfix::OfflineTask first(machine, child, -1);
  // Lazy constraints come from two places, the time stamp record and the task's own data. One is
  // put in each so that the row count shows both arriving.
  first.record.lazy_constraints.insert(cutOn(1, 0.0));
  first.data.lazy_constraints.push_back(cutOn(0, 0.0));
  std::vector<std::shared_ptr<Cut const>> applied;
  zoquel::BuildContextOptionalParameters parameters;
  parameters.applied_cuts = &applied;
  zoquel::ContextPtr k = zoquel::build_context(first.data, parameters);
  ASSERT_EQ(applied.size(), 2u);
  // A child's first build takes the last list of its parent and nothing from the earlier round.
  // The reported cuts leave out the lazy constraints.
  EXPECT_EQ(applied[0], root->cuts[1][0]);
  EXPECT_EQ(applied[1], root->cuts[1][1]);
  EXPECT_EQ(k->app_m, 2 + 2 + 2);
  // The model has rows 0 and 1 and the lazy constraints take rows 2 and 3, so the first cut, with
  // lower bound 2, must sit at row 4.
  EXPECT_EQ(k->con_lo_bnds[4], 2.0);

  mipfix::OfflineTask rootRound(machine, root, 0);
  // The vector is shared by both builds, so it is emptied to make the next count stand for the
  // second build alone.
  applied.clear();
  zoquel::ContextPtr r = zoquel::build_context(rootRound.data, parameters);
  ASSERT_EQ(applied.size(), 1u);
  // This task has no lazy constraints, so the cut of round 0 follows the two model rows directly,
  // at row 2.
  EXPECT_EQ(r->con_lo_bnds[2], 1.0);
}

TEST_F(SubContext, NoMemoryForTheContextIsOutOfMemory) {
  mipfix::OfflineTask t(machine);
  // Armed after the task exists, so that the failing allocation falls inside build_context. It is
  // set back to 0 afterwards so that later allocations are not affected.
  zqAllocFailAt(1);
  EXPECT_THROW(zoquel::build_context(t.data), std::bad_alloc);
  zqAllocFailAt(0);
}

TEST_F(SubContext, TimeLimitsLeaveTheRemainingTimeAtLeastAMillisecond) {
  ZQ_set_double_param(host.zq, ZQ_PARAM_MIP_MAXTIMEREAL, 10.0);
  // Simulates elapsed time by moving the timer's start into the past, so that the test need not
  // wait. Each call restarts the timer first, which keeps the two measurements independent.
  auto spent = [&](long long microseconds) {
    // The MIP timer started that long ago.
    startTimer(host.zq->profile, kZqWallMip);
    struct timeval& t0 = host.zq->profile->wall_start[kZqWallMip];
    // Working in whole microseconds takes care of the borrow between the fields: 100 s and 200000
    // us less 9999500 us is 90200500 us, that is 90 s and 200500 us.
    long long const t = (long long)t0.tv_sec * 1000000 + t0.tv_usec - microseconds;
    t0.tv_sec = time_t(t / 1000000);
    t0.tv_usec = suseconds_t(t % 1000000);
    mipfix::OfflineTask t1(machine);
    return zoquel::build_context(t1.data)->opt.maxtime_real;
  };
  // Of 10 s, 9.9995 s are spent, which leaves at most 0.0005 s. That is below the floor, so the
  // limit is exactly 0.001. The second value has a tolerance because real time passes during the
  // call.
  EXPECT_EQ(spent(9999500), 0.001);
  EXPECT_NEAR(spent(4000000), 6.0, 0.05);
}

TEST_F(SubContext, OnlyASubSolveUnderACpuLimitReadsTheCpuClock) {
  auto clockOff = [&] {
    mipfix::OfflineTask t(machine);
    zoquel::ContextPtr k = zoquel::build_context(t.data);
    // A timer of the sub-solve: it reads the clock unless the clock is off.
    startTimerCPU(k->profile, kZqCpuSolve);
    // Moving the start back by five seconds makes a running clock report at least 5 without
    // waiting, while a clock that is off must still report 0.
    k->profile->cpu_start[kZqCpuSolve].sec -= 5;
    return std::pair(k->profile->cpu_clock_off, getElapsedTimeCPU(k->profile, kZqCpuSolve));
  };
  auto const [off, seconds] = clockOff();
  EXPECT_EQ(off, 1);
  EXPECT_EQ(seconds, 0.0f);
  // Under a CPU limit of the search its sub-solves keep their CPU timers.
  ZQ_set_double_param(host.zq, ZQ_PARAM_MIP_MAXTIMECPU, 100.0);
  auto const [limitedOff, limitedSeconds] = clockOff();
  EXPECT_EQ(limitedOff, 0);
  EXPECT_GE(limitedSeconds, 5.0f);
}

TEST(SubContextLp, AnLpContextWithTheActiveSetCountsClpEvents) {
  Host host(Host::Kind::Milp);
  ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_ROOTALG, 3);
  Machine machine(host.zq, 1);
  mipfix::OfflineTask t(machine);
  zoquel::ContextPtr k = zoquel::build_context(t.data);
  EXPECT_EQ(k->opt.algorithm, 3);
  EXPECT_EQ(k->opt.ms_enable, 0);
  EXPECT_EQ(k->opt.bar_maxcrossit, 5);
  EXPECT_EQ(k->mip.skip_postsolve, 1);
  // An LP solve gets the task's data through this pointer and has no new-point callback, the
  // reverse of the nonlinear root context above.
  EXPECT_EQ(k->mip.lp_setup_user, &t.data);
  EXPECT_EQ(k->zq_newpt_fn, nullptr);
  zoquel::set_variables_type_continuous(k.get());
  ASSERT_EQ(ZQ_solve(k.get()), 0);
  // A positive amount shows that iterations of the LP solve reached the task's work counter
  // through that pointer.
  EXPECT_GT(t.data.work, 0.0);
  double obj = 0.0;
  ZQ_get_obj_value(k.get(), &obj);
  EXPECT_NEAR(obj, -2.5 - 2.0, 1e-7);
  // The statistics of an LP solve by the active set count an LP solve.
  zoquel::ZoquelNlpStatistics const s(k.get());
  EXPECT_EQ(s.number_of_lp_solves + s.number_of_nlp_solves, 1);
}

// Per-task log files are written in the working directory.
class InTempDir : public test_dir::InOwnDir {
 protected:
  InTempDir() : InOwnDir("mip_outsub_") {}
};

TEST_F(InTempDir, SubSolveOutputGoesToTheTasksLogOnlyWithMipOutsub1) {
  for (int outsub : {0, 1}) {
    Host host;
    ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_OUTSUB, outsub);
    Machine machine(host.zq, 1);
    // Set from inside the task and read after the run, because the name of the log contains the
    // task's position.
    long long position = -1;
    mipfix::runTasks(machine, {[&](FunctionTask& task, mipfix::DynamicData& data) {
                       position = machine.get_task_position(task);
                       // A log left by an earlier run would make the file appear to exist, so it
                       // is removed before anything is written.
                       std::remove(("zdbg_mip_" + std::to_string(position) + ".log").c_str());
                       zoquel::ContextPtr k = zoquel::build_context(data);
                       // The sub-solve's text reaches the log by two ways, directly with the
                       // task's data and through the context's own output. Reading both lines back
                       // in sequence shows that they share one file and keep their order.
                       zoquel::mipPuts("line of the sub-solve\n", &data);
                       EXPECT_EQ(k->opt.outlev, outsub == 1 ? 6 : 0);
                       // Text the routine would drop is not even formatted.
                       EXPECT_EQ(k->output_discarded != 0, outsub != 1);
                       zql_printf(k.get(), "line %d of the context\n", 2);
                     }});
    std::ifstream log("zdbg_mip_" + std::to_string(position) + ".log");
    EXPECT_EQ(log.is_open(), outsub == 1);
    std::string line;
    if (outsub == 1) {
      std::getline(log, line);
      EXPECT_EQ(line, "line of the sub-solve");
      std::getline(log, line);
      EXPECT_EQ(line, "line 2 of the context");
    }
  }
}

// Work of nonlinear iterations and Clp events, counted in a running task of
// a four-thread run, where a move of the targeted stamp is seen.
TEST(SubContextWork, IterationsMoveTheTargetByTheQuantumExceptOnARoot) {
  struct Case {
    double quantum;
    bool on_root;
    long long moves;
    double work;
  };
  // An iteration adds the context's 250 Jacobian nonzeros to the 90 already there, giving 340.
  // With a quantum of 100 this is 3 moves and a remainder of 40. On a root, or with a quantum of
  // zero or less, the target stays and the whole 340 is kept.
  Case const cases[] = {{-1.0, false, 0, 340.0}, {100.0, false, 3, 40.0}, {100.0, true, 0, 340.0},
                        {0.0, false, 0, 340.0}};
  Host host;
  Machine machine(host.zq, 4);
  ZQ_context* fake = nullptr;
  ASSERT_EQ(ZQ_new(&fake), 0);
  fake->pre_nnzJ = 250;
  mipfix::runTasks(machine, {[&](FunctionTask& task, mipfix::DynamicData& data) {
                     // Each case puts a local record in place of the task's own, so the original
                     // pointer is saved here and put back before the task returns.
                     auto const* start = data.time_stamp_data;
                     for (Case const& c : cases) {
                       mipfix::TimeStampData record(machine);
                       record.work_quantum = c.quantum;
                       data.time_stamp_data = &record;
                       data.work = 90.0;
                       data.works_on_root = c.on_root;
                       // The target keeps growing from case to case within the one task, so the
                       // moves are measured as a difference.
                       long long const before = machine.targeted_stamp(task);
                       EXPECT_EQ(zoquel::iteration_routine(fake, nullptr, nullptr, &data), 0);
                       EXPECT_EQ(machine.targeted_stamp(task) - before, c.moves) << c.quantum;
                       EXPECT_EQ(data.work, c.work) << c.quantum;
                     }
                     data.time_stamp_data = start;
                   }});
  ZQ_free(&fake);
}

TEST(SubContextWork, ClpEventsMoveTheTargetByTheRecordedLpIterations) {
  struct Case {
    long long solves, iterations;
    bool on_root;
    int events;
    long long moves;
  };
  // With 10 solves and 10000 iterations on record, 4000 events give 2 moves and 1999 give none,
  // which fits one move per 2000 events. With 5 iterations on record each event moves the target.
  // Without a recorded solve, or on a root, it does not move.
  Case const cases[] = {
      {10, 10000, false, 4000, 2}, {10, 10000, false, 1999, 0}, {10, 5, false, 10, 10},
      {0, 0, false, 10, 0},        {10, 5, true, 10, 0},
  };
  Host host;
  Machine machine(host.zq, 4);
  mipfix::runTasks(machine, {[&](FunctionTask& task, mipfix::DynamicData& data) {
                     auto const* start = data.time_stamp_data;
                     for (Case const& c : cases) {
                       mipfix::TimeStampData record(machine);
                       record.nlp_statistics.number_of_lp_solves = c.solves;
                       record.nlp_statistics.number_of_lp_iterations = c.iterations;
                       data.time_stamp_data = &record;
                       data.work = 0.0;
                       data.works_on_root = c.on_root;
                       zoquel::EventHandler handler(&data, &data.work);
                       // Clp works with a clone of the handler it is given, so the events go to a
                       // clone here. The count must arrive in data.work through the shared pointer
                       // and not stay in the handler.
                       std::unique_ptr<ClpEventHandler> copy(handler.clone());
                       long long const before = machine.targeted_stamp(task);
                       // To Clp a result of -1 means that the solve goes on.
                       for (int e = 0; e < c.events; ++e)
                         EXPECT_EQ(copy->event(ClpEventHandler::endOfIteration), -1);
                       EXPECT_EQ(machine.targeted_stamp(task) - before, c.moves) << c.iterations << " " << c.events;
                       // Unlike the nonlinear iterations, moves of the target take nothing off the
                       // work: after 4000 events and 2 moves it is still 4000.
                       EXPECT_EQ(data.work, double(c.events));
                     }
                     data.time_stamp_data = start;
                   }});
}

TEST(SubContextWork, OnceTheSearchMustEndSubSolvesStopAsAUserStop) {
  Host host;
  Machine machine(host.zq, 1);
  mipfix::runTasks(machine, {[&](FunctionTask&, mipfix::DynamicData& data) {
                     zoquel::ContextPtr k = zoquel::build_context(data);
                     zoquel::set_variables_type_continuous(k.get());
                     // The stop comes after the context was built and before it is solved, so the
                     // sub-solve has to notice it through its own callback. For Clp the handler
                     // then returns 0 instead of -1, which ends the solve.
                     machine.stop();
                     EXPECT_EQ(ZQ_solve(k.get()), ZQ_RC_USER_TERMINATION);
                     zoquel::EventHandler handler(&data, &data.work);
                     EXPECT_EQ(handler.event(ClpEventHandler::endOfIteration), 0);
                   }});
}

int failFc(ZQ_context*, int*) { return ZQ_RC_BAD_CONTEXT; }

TEST(SubContextStatistics, CountersOfASolvedContextAndAFailingQuery) {
  Host host;
  Machine machine(host.zq, 1);
  mipfix::OfflineTask t(machine);
  zoquel::ContextPtr k = zoquel::build_context(t.data);
  zoquel::set_variables_type_continuous(k.get());
  ASSERT_EQ(ZQ_solve(k.get()), 0);
  // The same context is added twice, so the totals must be twice its counters; a version that
  // overwrote them would give the single values.
  t.data.update_from(k.get());
  t.data.update_from(k.get());
  zoquel::ZoquelNlpStatistics const& s = t.data.statistics;
  EXPECT_EQ(s.number_of_nlp_solves, 2);
  EXPECT_EQ(s.number_of_nlp_iterations, 2 * k->num_iters);
  EXPECT_EQ(s.number_of_fc_evaluations, 2 * k->num_fc_evals);
  EXPECT_GT(s.number_of_nlp_iterations, 0);

  zoquel::ContextReaders failing = zoquel::default_context_readers();
  failing.get_number_FC_evals = failFc;
  zoquel::context_readers_seam().store(&failing);
  try {
    // This inner name hides the reader table of the same name. The constructor is expected to
    // throw, and its message carries the code returned by failFc.
    zoquel::ZoquelNlpStatistics failing(k.get());
    ADD_FAILURE() << "the failing query was not reported";
  } catch (std::runtime_error const& e) {
    EXPECT_STREQ(e.what(),
                 "Error in ZoquelNlpStatistics; function: 'ZQ_get_number_FC_evals'; zoquel_return_code: '-516'.'");
  }
  // The seam still points to a local of this test, so the defaults must be back before the test
  // returns.
  zoquel::context_readers_seam().store(&zoquel::default_context_readers());
}

}  // namespace

TEST(SubContextBasis, CutRowsFollowTheirCutsIntoTheNextList) {
  using namespace zoquel;
  auto cut = [](int j) { return std::shared_ptr<Cut const>(new Cut(CutType::User, 0.0, 1.0, {j}, {1.0})); };
  std::shared_ptr<Cut const> const a = cut(0), b = cut(1), c = cut(2), d = cut(3);
  // Two rows of the model (keys 0 and 2), then a, b and c from row 2.
  std::shared_ptr<NodeLpBasis> held(new NodeLpBasis());
  // A key is twice the row number. With cut_base 2, the cuts a, b and c stand at rows 2, 3 and 4
  // and so have the keys 4, 6 and 8.
  held->row_keys = {0, 2, 4, 6, 8};
  held->row_status = {1, 3, 2, 1, 3};
  held->cuts = {a, b, c};
  held->cut_base = 2;

  // The same cuts at the same rows: the basis as it is.
  EXPECT_EQ(basis_for_rows(held, {a, b, c}, 2).get(), held.get());

  struct Case {
    std::vector<std::shared_ptr<Cut const>> cuts;
    int base;
    std::vector<int> keys;
  };
  // The expected keys follow the order of the held rows, and -1 marks a row with no place in the
  // new list. In the first case c, d and a take rows 2, 3 and 4: held a gets key 8, b gets -1 and
  // c gets 4, while d has no held row and appears nowhere. With base 1, model row 1 is no longer
  // below the base and loses its key 2, which then belongs to b.
  Case const cases[] = {
      // b dropped, c first, d new, a last.
      {{c, d, a}, 2, {0, 2, 2 * 4, -1, 2 * 2}},
      // A row more before the cuts (a lazy constraint): the cuts move down.
      {{a, b, c}, 3, {0, 2, 2 * 3, 2 * 4, 2 * 5}},
      // A row fewer: the model's rows below both bases keep their keys.
      {{b}, 1, {0, -1, -1, 2 * 1, -1}},
      // No cut left.
      {{}, 2, {0, 2, -1, -1, -1}},
  };
  for (Case const& t : cases) {
    std::shared_ptr<ZqClpBasis const> const got = basis_for_rows(held, t.cuts, t.base);
    EXPECT_EQ(got->row_keys, t.keys) << "base " << t.base << ", " << t.cuts.size() << " cuts";
    // Just the keys are rewritten; the statuses stay in the held order, so status i still belongs
    // to key i.
    EXPECT_EQ(got->row_status, held->row_status);
  }
  // The node's own basis is left as it was.
  EXPECT_EQ(held->row_keys, (std::vector<int>{0, 2, 4, 6, 8}));
}
