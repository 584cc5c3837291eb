// Hooks of mixed-integer SQP: integer step norm, rescaling, radius resets,
// the stop hooks' limits, the code map at the end of a pass, the incumbent
// and its restoration, and the MISQP log line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "active/active_block.h"
#include "active/debug_as.h"
#include "active/lp_model_util.h"
#include "active/lp_step.h"
#include "active/misqp_hooks.h"
#include "core/context.h"
#include "core/entry_checks.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"
#include "runtime/debug_files.h"
#include "zoquel.h"

namespace {

using lp_test::Solver;

// A context with a bare active-set block of n variables.
struct Bare {
  ZQ_context* zq = nullptr;
  ZqActiveSet a{};
  explicit Bare(int n) {
    ZQ_new(&zq);
    a.n = n;
    zq->act = &a;
  }
  // The block and the type array belong to the test, so both pointers are cleared before ZQ_free
  // sees the context. The two arrays hanging off the block are released by hand first.
  ~Bare() {
    zqFree(&a.mq_best_x);
    zqFree(&a.mq_best_c);
    zq->act = nullptr;
    zq->pre_var_types = nullptr;
    ZQ_free(&zq);
  }
};

// The norm is the largest absolute step over variables of type 1 or 2. In the first case the
// entries -3 and 2 count and give 3, while the larger 5 and -7 belong to type 0 and are skipped.
// Without such variables the result is 0.
TEST(MisqpHooks, IntegerStepNorm) {
  struct Case {
    std::vector<int> types;  // empty: no types at all
    std::vector<double> d;
    double norm;
  } cases[] = {
      {{0, 1, 2, 0}, {5, -3, 2, -7}, 3},
      {{0, 2, 2, 1}, {5, -0.5, 1.5, 1}, 1.5},
      {{0, 0, 0, 0}, {5, -3, 2, -7}, 0},
      {{}, {5, -3, 2, -7}, 0},
  };
  for (Case& c : cases) {
    Bare b(4);
    b.zq->pre_var_types = c.types.empty() ? nullptr : c.types.data();
    EXPECT_EQ(misqpGetNormdI(b.zq, c.d.data()), c.norm);
  }
}

// The matrix is scaled so that its largest magnitude comes down to gNorm/n. In the first case
// gNorm/n = 1 and the largest entry is 4, so the factor is 0.25. In the second it is 2 / 8, where
// -8 counts by its absolute value. In the tiny-gradient case the reported factor is gNorm/n
// itself, 5e-9, and the matrix stays as it was.
TEST(MisqpHooks, RescaleOfTheQuasiNewtonMatrix) {
  struct Case {
    const char* hessopt;
    std::vector<double> B;  // packed triangle of a 2x2 matrix
    double gNorm;
    int rescaled;
    double factor;
    std::vector<double> after;
  } cases[] = {
      {"bfgs", {4, 1, -2}, 2, 1, 0.25, {1, 0.25, -0.5}},
      {"sr1", {-8, 1, 2}, 4, 1, 0.25, {-2, 0.25, 0.5}},
      {"bfgs", {1, 0.5, 1}, 2, 0, 1, {1, 0.5, 1}},        // largest entry not above gNorm/n
      {"bfgs", {4, 1, 2}, 1e-8, 0, 5e-9, {4, 1, 2}},      // gNorm/n at most 1e-8
      {"exact", {4, 1, 2}, 2, 0, 1, {4, 1, 2}},           // not a quasi-Newton matrix
      {"lbfgs", {4, 1, 2}, 2, 0, 1, {4, 1, 2}},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(std::string(c.hessopt) + " " + std::to_string(c.B[0]));
    Bare b(2);
    b.zq->eff.hessopt = c.hessopt == std::string("bfgs")    ? optWord("hessopt", "bfgs")
                        : c.hessopt == std::string("sr1")   ? optWord("hessopt", "sr1")
                        : c.hessopt == std::string("exact") ? optWord("hessopt", "exact")
                                                            : optWord("hessopt", "lbfgs");
    const ZqRescale r = misqpRescaleB(b.zq, 2, c.B.data(), c.gNorm);
    EXPECT_EQ(r.rescaled, c.rescaled);
    EXPECT_DOUBLE_EQ(r.factor, c.factor);
    // The call works in place on the case's own matrix. Exact comparison holds because scaling
    // these entries by 0.25 is exact in binary.
    EXPECT_EQ(c.B, c.after);
  }
}

TEST(MisqpHooks, RadiiOfARestartAndTheIntegerRadius) {
  // The radius is delta * sqrt(n), the integer radius matches its whole part, and the LP radius is
  // 0.8 * delta without the dimension. For n = 2 and delta = 3 that gives 4.24, 4 and 2.4; for n =
  // 1 and delta = 0.5 the integer radius is 0.
  struct Case {
    int n;
    double delta, D, DI, DLP;
  } cases[] = {{4, 1, 2, 2, 0.8}, {2, 3, 3 * std::sqrt(2.0), 4, 2.4}, {1, 0.5, 0.5, 0, 0.4}};
  for (const Case& c : cases) {
    Bare b(c.n);
    b.zq->opt.delta = c.delta;
    misqpRestart(b.zq);
    EXPECT_DOUBLE_EQ(b.a.delta, c.D);
    EXPECT_EQ(b.a.delta_i, c.DI);
    EXPECT_EQ(b.a.delta_i_saved, c.DI);
    EXPECT_DOUBLE_EQ(b.a.delta_lp, c.DLP);
  }
  // A rejected step halves the smaller of step norm and radius and rounds down: 3 / 2 gives 1, 5 /
  // 2 gives 2. After an accepted step the ratio decides: 0.95 with norm 1 gives 7, 0.5 with norm 2
  // gives 4, and 0.1 keeps 3. The last two rows show that small or fractional inputs still end at
  // a whole radius of 1.
  struct Update {
    int accepted;
    double ratio, normdI, deltaI, result;
  } updates[] = {
      {0, 0.0, 3, 5, 1},    {0, 0.0, 9, 5, 2},   {1, 0.95, 1, 2, 7}, {1, 0.5, 2, 3, 4},
      {1, 0.1, 2, 3, 3},    {1, 0.95, 0, 0.4, 1}, {1, 0.5, 0.6, 1, 1},
  };
  for (const Update& u : updates) {
    EXPECT_EQ(misqpUpdateDeltaI(u.accepted, u.ratio, u.normdI, u.deltaI), u.result) << u.deltaI << " " << u.ratio;
  }
}

// The penalty steering after a first LP (or QP) that leaves the rows
// linearly infeasible asks for a feasibility LP; a relax-and-round restart
// of mixed-integer SQP takes the first step as it is.
TEST(MisqpHooks, RelaxedRestartSkipsThePenaltySteering) {
  struct Case {
    int misqp, relax;
    int resolve, state;
  };
  const Case cases[] = {{0, 0, 1, 2}, {1, 0, 1, 2}, {1, 1, 0, 1}};
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << "misqp " << t.misqp << ", relax " << t.relax);
    Bare b(2);
    // The block borrows these vectors, which are destroyed before b. That works because the
    // destructor of Bare doesn't touch the pointers set below.
    std::vector<double> g{1, 1}, d{-0.5, 0}, saved(2);
    std::vector<int> basis{3, 3}, savedBasis(2);
    b.a.g = g.data();
    b.a.dLP = d.data();
    b.a.saved_step = saved.data();
    b.a.lp_basis = basis.data();
    b.a.saved_basis = savedBasis.data();
    b.a.lp_cols = 2;
    b.a.misqp = t.misqp;
    b.a.mq_relax_flag = t.relax;
    b.a.nu = 10.0;
    // The ceiling is far above nu = 10, so it can't be the reason when no further LP is requested.
    b.a.pen_ceiling = 1e20;
    b.a.lp_solves = 1;
    b.a.steer_state = 1;
    // The step halves the infeasibility from 1.0 to 0.5 but doesn't remove it, which is the
    // situation that asks for a feasibility LP.
    b.a.v_cur = 1.0;
    b.a.v_d = 0.5;
    b.a.lin_feasible = 0;
    lpSteer(b.zq);
    EXPECT_EQ(b.a.resolve, t.resolve);
    EXPECT_EQ(b.a.steer_state, t.state);
    // The penalty keeps its value even where another LP is requested: this call only schedules the
    // solve.
    EXPECT_EQ(b.a.nu, 10.0);
  }
}

TEST(MisqpHooks, CodesAtTheEndOfAPass) {
  // Codes -410 to -412 move up by 10, and -201 and -202 by 100, so each keeps its last digit. The
  // other listed codes from -200 to -299 and from -413 to -416 collapse to -403. The rest, such as
  // 0, -300 and -501, pass through unchanged.
  struct Case {
    int in, out;
  } cases[] = {
      {-410, -400}, {-412, -402}, {-411, -401}, {-201, -101}, {-202, -102}, {-413, -403}, {-415, -403},
      {-416, -403}, {-200, -403}, {-203, -403}, {-299, -403}, {-300, -300}, {-400, -400}, {0, 0},
      {-102, -102}, {-501, -501},
  };
  for (const Case& c : cases) EXPECT_EQ(misqpFinishedCode(c.in), c.out) << c.in;
}

TEST(MisqpHooks, StopTurnsIntoRestartsRescaleAndRelaxations) {
  Bare b(2);
  ZQ_context* zq = b.zq;
  zq->eff.hessopt = optWord("hessopt", "bfgs");
  zq->opt.delta = 1;
  misqpInit(zq);
  // This flag and the recorded incumbent make the restarts possible, which come before the other
  // remedies in the expected order.
  b.a.mq_better_inc = 1;
  zq->mip.inc_found = 1;
  zq->mip.inc_obj = 10;
  zq->feasible = 1;
  // With gNorm = 2 and n = 2 the target is 1, well below 100, so a rescale is possible once the
  // restarts are used up.
  std::vector<double> B = {100, 0, 100};
  // Each call is a stop at an infeasible-looking code; what it becomes.
  enum Outcome { kRestart, kRescale, kRelax, kStop };
  // Five restarts, one rescale and five relaxations use up the three limits; the twelfth stop has
  // no remedy left and stands.
  const Outcome expected[] = {kRestart, kRestart, kRestart, kRestart, kRestart, kRescale, kRelax,
                              kRelax,   kRelax,   kRelax,   kRelax,   kStop};
  double f = 10;
  for (int k = 0; k < 12; ++k) {
    SCOPED_TRACE(k);
    // A stop that turns into another attempt clears the return code, so it's set again in each
    // round. The request code starts at 5 to make the restart's change to 1 visible.
    zq->return_code = ZQ_RC_INFEAS_NO_IMPROVE;
    zq->request_code = 5;
    // The counters before the call tell which remedy was taken, as the return code is 0 for all
    // three.
    const int restarts = b.a.restart_count, rescales = b.a.mq_rescale_count, relax = b.a.mq_relax_count;
    // Later relaxations need an improvement on the objective before relaxing.
    f -= 1.0;
    misqpStopHooks(zq, f, B.data(), 2.0);
    const Outcome got = b.a.restart_count > restarts    ? kRestart
                        : b.a.mq_rescale_count > rescales ? kRescale
                        : b.a.mq_relax_count > relax      ? kRelax
                                                          : kStop;
    EXPECT_EQ(got, expected[k]);
    EXPECT_EQ(zq->return_code, got == kStop ? ZQ_RC_INFEAS_NO_IMPROVE : 0);
    if (got == kRestart) {
      EXPECT_EQ(zq->request_code, 1);
    }
    if (got == kRelax) {
      // A relaxation puts the radius back to delta * sqrt(n), here 1 * sqrt(2), as a restart does.
      EXPECT_DOUBLE_EQ(b.a.delta, std::sqrt(2.0));
    }
  }
  EXPECT_EQ(b.a.restart_count, kMisqpMaxRestarts);
  EXPECT_EQ(b.a.mq_rescale_count, kMisqpMaxRescales);
  EXPECT_EQ(b.a.mq_relax_count, kMisqpMaxRelaxations);
  // A second relaxation without an improvement is refused.
  misqpInit(zq);
  // The relaxation count starts from zero again after misqpInit. Without a matrix there is nothing
  // to rescale, and the objective stays at 10 for both calls, so the second one has no improvement
  // to show.
  zq->return_code = ZQ_RC_INFEAS_NO_IMPROVE;
  misqpStopHooks(zq, 10, nullptr, 2.0);
  EXPECT_EQ(b.a.mq_relax_count, 1);
  zq->return_code = ZQ_RC_INFEAS_NO_IMPROVE;
  misqpStopHooks(zq, 10, nullptr, 2.0);
  EXPECT_EQ(b.a.mq_relax_count, 1);
  EXPECT_EQ(zq->return_code, ZQ_RC_INFEAS_NO_IMPROVE);
}

// The step row of the active-set debug files names what the termination test
// turned a stop into; outside MISQP the row has no such tag.
TEST(MisqpHooks, StepRowTagsOfTheDebugFile) {
  // Where several flags are set, the restart tag is the one printed, as the case with all three
  // shows.
  struct Case {
    const char* name;
    int misqp, restart, rescale, relax;
    const char* tag;
  } cases[] = {
      {"plain step", 1, 0, 0, 0, ""},
      {"restart", 1, 1, 0, 0, "*Restart from better X\n"},
      {"rescale", 1, 0, 1, 0, "*Rescale Hessian\n"},
      {"relaxation", 1, 0, 0, 1, "*Relax MIQP and Round\n"},
      {"restart first", 1, 1, 1, 1, "*Restart from better X\n"},
      {"not MISQP", 0, 1, 0, 0, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Bare b(2);
    ZQ_context* zq = b.zq;
    zq->opt.debug = optWord("debug", "problem");
    zq->opt.outlev = 1;
    zq->num_iters = 3;
    zq->num_minor_iters = 5;
    b.a.misqp = c.misqp;
    b.a.step_accepted = 1;
    b.a.restart_flag = c.restart;
    b.a.mq_rescale_flag = c.rescale;
    b.a.mq_relax_flag = c.relax;
    // Stream 1 receives the step row; the other slots stay null through the empty initialiser.
    ZqDebugFiles files{};
    files.stream[1] = std::tmpfile();
    zq->drv.dbg_act = &files;
    printDebugIterAS(zq);
    // The files object is local to the loop body, so the context must let go of it before Bare
    // frees the context.
    zq->drv.dbg_act = nullptr;
    // The stream was written last, and C requires a repositioning call such as this before it may
    // be read.
    std::rewind(files.stream[1]);
    std::string text;
    for (int ch; (ch = std::fgetc(files.stream[1])) != EOF;) text += char(ch);
    std::fclose(files.stream[1]);
    ASSERT_EQ(text.rfind("       3  Acc ", 0), 0u) << text;
    const size_t rowEnd = text.find('\n');
    ASSERT_NE(rowEnd, std::string::npos);
    // Everything after the first newline must equal the tag, so an extra line fails the case as
    // well as a missing one.
    EXPECT_EQ(text.substr(rowEnd + 1), c.tag);
  }
}

// The small LP solved, then taken as the setting of a MISQP pass: its
// optimum (1.6, 1.2) with constraint values (4, 6) is a feasible point.
class MisqpOnSolvedLp : public testing::Test {
 protected:
  void SetUp() override {
    lp_test::Lp lp = lp_test::twoByTwo();
    // Minimising -x - y has the same optimum as maximising x + y, but the objective value is -2.8,
    // and smaller is better throughout these tests.
    lp.obj = {-1, -1};
    lp.goal = 0;
    s = std::make_unique<Solver>(lp);
    // Without presolve the solver's variables match the host's by index, which the tests rely on
    // when they write act->x and app_x together.
    s->setInt("presolve", 0);
    ASSERT_EQ(s->solve(), 0);
    zq = s->zq();
    // The lock ends with SetUp, and each test then takes its own before it touches the context.
    ZqLock lock(zq);
    zq->act->misqp = 1;
    zq->drv.converged = 0;
    misqpInit(zq);
  }
  std::unique_ptr<Solver> s;
  ZQ_context* zq = nullptr;
};

TEST_F(MisqpOnSolvedLp, IncumbentKeptAndRestoredAtAnInfeasibleEnd) {
  ZqLock lock(zq);
  // The objective -6 would beat -2.8, so the refusal can come only from the row values 9 and 12,
  // which exceed the limits 4 and 6.
  const double outside[] = {3, 3}, outsideC[] = {9, 12};
  misqpCheckIncumbent(zq, outside, outsideC, -6);
  EXPECT_EQ(zq->mip.inc_found, 0);
  const double x[] = {1.6, 1.2}, c[] = {4, 6};
  misqpCheckIncumbent(zq, x, c, -2.8);
  ASSERT_EQ(zq->mip.inc_found, 1);
  EXPECT_EQ(zq->mip.inc_obj, -2.8);
  EXPECT_EQ(zq->mip.inc_x[0], 1.6);
  // A worse feasible point leaves the incumbent.
  const double worse[] = {1, 1}, worseC[] = {3, 4};
  misqpCheckIncumbent(zq, worse, worseC, -2);
  EXPECT_EQ(zq->mip.inc_obj, -2.8);
  struct Case {
    int feasible;
    double at[2];
    int rcIn, rcOut;
    bool message;
  } cases[] = {
      {0, {0, 0}, ZQ_RC_INFEAS_NO_IMPROVE, ZQ_RC_FEAS_NO_IMPROVE, true},
      {0, {2, 2}, ZQ_RC_ITER_LIMIT_INFEAS, ZQ_RC_ITER_LIMIT_FEAS, true},
      {1, {1, 1}, ZQ_RC_INFEASIBLE, ZQ_RC_MIP_EXPLORED_FEAS, true},     // feasible but worse
      {1, {1.6, 1.2}, ZQ_RC_FEAS_NO_IMPROVE, ZQ_RC_FEAS_NO_IMPROVE, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.rcIn);
    // The log keeps growing over the cases. Searching from this offset finds just the messages of
    // the current one.
    const size_t logged = s->log().size();
    // The solver's copy and the host's copy of the point move together with the objective, as
    // misqpFinish has to bring all of them back. In the last case the point already is the
    // incumbent, so no message appears.
    zq->act->x[0] = zq->app_x[0] = k.at[0];
    zq->act->x[1] = zq->app_x[1] = k.at[1];
    zq->act->fcur = -(k.at[0] + k.at[1]);
    zq->feasible = k.feasible;
    zq->return_code = k.rcIn;
    misqpFinish(zq);
    EXPECT_EQ(zq->return_code, k.rcOut);
    EXPECT_EQ(s->log().find("MISQP restoring best incumbent point.\n", logged) != std::string::npos, k.message);
    EXPECT_EQ(zq->app_x[0], 1.6);
    EXPECT_EQ(zq->app_x[1], 1.2);
    EXPECT_EQ(zq->act->x[0], 1.6);
    EXPECT_DOUBLE_EQ(zq->act->fcur, -2.8);
  }
}

// Without an incumbent the pass keeps its code, except that with integer
// variables a stationary point of the infeasibility (found at the integer
// values the loop could reach) ends as a search without an integer point
// rather than as proof that the model is infeasible. Without integer
// variables it is the continuous solve's own verdict and stands.
TEST_F(MisqpOnSolvedLp, EndWithoutIncumbent) {
  ZqLock lock(zq);
  ASSERT_EQ(zq->mip.inc_found, 0);
  int integerFirst[] = {1, 0}, binarySecond[] = {0, 2};
  // The case arrays are local, while the context lives on until the fixture is torn down. The
  // original pointer is therefore put back at the end.
  int* const saved = zq->pre_var_types;
  struct Case {
    int* types;
    int rcIn, rcOut;
  } cases[] = {
      {integerFirst, ZQ_RC_INFEASIBLE, ZQ_RC_MIP_EXPLORED_INFEAS},
      {binarySecond, ZQ_RC_INFEASIBLE, ZQ_RC_MIP_EXPLORED_INFEAS},
      {nullptr, ZQ_RC_INFEASIBLE, ZQ_RC_INFEASIBLE},
      {integerFirst, ZQ_RC_INFEAS_XTOL, ZQ_RC_INFEAS_XTOL},
      {integerFirst, ZQ_RC_INFEAS_NO_IMPROVE, ZQ_RC_INFEAS_NO_IMPROVE},
      {integerFirst, ZQ_RC_ITER_LIMIT_INFEAS, ZQ_RC_ITER_LIMIT_INFEAS},
      {integerFirst, ZQ_RC_TIME_LIMIT_INFEAS, ZQ_RC_TIME_LIMIT_INFEAS},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.rcIn);
    zq->pre_var_types = k.types;
    zq->feasible = 0;
    zq->return_code = k.rcIn;
    misqpFinish(zq);
    EXPECT_EQ(zq->return_code, k.rcOut) << (k.types ? "integers" : "continuous");
    EXPECT_EQ(zq->mip.inc_found, 0);
  }
  zq->pre_var_types = saved;
}

TEST_F(MisqpOnSolvedLp, BetterIncumbentFlag) {
  ZqLock lock(zq);
  const double x[] = {1.6, 1.2}, c[] = {4, 6};
  misqpMarkBetterIncumbent(zq, 0.0);
  EXPECT_EQ(zq->act->mq_better_inc, 0);  // no best point yet
  misqpCheckIncumbent(zq, x, c, -2.8);
  // The incumbent is -2.8. Feasible points at -2.0 and -2.7 are clearly worse and set the flag;
  // -2.7998 is within the tolerance and -3.0 is better, so both leave it at 0. An infeasible point
  // sets it even at an equal objective. With mip_relaxable at 1 the flag stays 0 in both cases.
  struct Case {
    int relaxable, feasible;
    double fApp;
    int flag;
  } cases[] = {
      {0, 1, -2.0, 1},      {0, 1, -2.7998, 0}, {0, 1, -2.7, 1}, {0, 0, -2.8, 1},
      {0, 1, -3.0, 0},      {1, 1, -2.0, 0},    {1, 0, -2.0, 0},
  };
  for (const Case& k : cases) {
    zq->opt.mip_relaxable = k.relaxable;
    zq->feasible = k.feasible;
    misqpMarkBetterIncumbent(zq, k.fApp);
    EXPECT_EQ(zq->act->mq_better_inc, k.flag) << k.fApp << " " << k.relaxable << " " << k.feasible;
  }
  // After a restart the current point is stored as the best solution.
  zq->act->restart_flag = 1;
  zq->app_x[0] = 0.25;
  misqpMarkBetterIncumbent(zq, -7.0);
  // The restart flag is used up by this call, so the point is stored once per restart.
  EXPECT_EQ(zq->act->restart_flag, 0);
  EXPECT_EQ(zq->best_obj, -7.0);
  EXPECT_EQ(zq->best_x[0], 0.25);
}

TEST_F(MisqpOnSolvedLp, LimitStopRestoresUnlessThePointKeepsUp) {
  ZqLock lock(zq);
  const double x[] = {1.6, 1.2}, c[] = {4, 6};
  misqpCheckIncumbent(zq, x, c, -2.8);
  // An infeasible point gives way to the incumbent, and its code changes to the feasible form of
  // the same limit. A feasible point at -2 is replaced too but keeps its code, while one that
  // equals -2.8 stays where it is.
  struct Case {
    int feasible;
    double fApp;
    int rcIn, rcOut;
    bool restored;
  } cases[] = {
      {0, 0, ZQ_RC_ITER_LIMIT_INFEAS, ZQ_RC_ITER_LIMIT_FEAS, true},
      {0, 0, ZQ_RC_FEVAL_LIMIT_INFEAS, ZQ_RC_FEVAL_LIMIT_FEAS, true},
      {0, 0, ZQ_RC_TIME_LIMIT_INFEAS, ZQ_RC_TIME_LIMIT_FEAS, true},
      {1, -2, ZQ_RC_ITER_LIMIT_FEAS, ZQ_RC_ITER_LIMIT_FEAS, true},
      {1, -2.8, ZQ_RC_ITER_LIMIT_FEAS, ZQ_RC_ITER_LIMIT_FEAS, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.rcIn);
    const size_t logged = s->log().size();
    zq->act->x[0] = zq->app_x[0] = 0;
    zq->feasible = k.feasible;
    zq->return_code = k.rcIn;
    misqpStopHooks(zq, k.fApp, nullptr, 1.0);
    EXPECT_EQ(zq->return_code, k.rcOut);
    EXPECT_EQ(zq->act->x[0] == 1.6, k.restored);
    EXPECT_EQ(s->log().find("MISQP restoring best incumbent point.\n", logged) != std::string::npos, k.restored);
    if (k.restored) {
      EXPECT_EQ(zq->feasible, 1);
    }
  }
}

TEST_F(MisqpOnSolvedLp, LogLine) {
  ZqLock lock(zq);
  const double x[] = {1.6, 1.2}, c[] = {4, 6};
  // The inputs differ from one another, so a value printed in the wrong column would show.
  zq->act->fcur = -2.5;
  zq->drv.feas_error = 0.125;
  zq->act->dnorm = 0.5;
  zq->num_fc_evals = 30;
  const std::string full = "      10        30   -2.50e+00   1.25e-01   -2.80e+00   5.0e-01   1.0e+00\n";
  // Twelve blanks stand in for the missing incumbent, the width of its column, so the step columns
  // stay aligned.
  const std::string noInc = "      10        30   -2.50e+00   1.25e-01               5.0e-01   1.0e+00\n";
  struct Case {
    // A line appears at multiples of the interval, and off them for a feasible point or request
    // code 5. A rejected step or output level 0 suppresses it, an interval of 0 still prints
    // iteration 7, and iteration 0 ends after the incumbent because no step exists yet.
    int outlevel, interval, iter, feasible, request, accepted;
    bool incumbent;
    std::string line;  // empty: nothing printed
  } cases[] = {
      {1, 10, 10, 0, 4, 1, true, full},
      {1, 10, 10, 0, 4, 1, false, noInc},
      {1, 10, 7, 0, 4, 1, true, ""},
      {1, 10, 7, 1, 4, 1, true, "       7        30   -2.50e+00   1.25e-01   -2.80e+00   5.0e-01   1.0e+00\n"},
      {1, 10, 7, 0, 5, 1, true, "       7        30   -2.50e+00   1.25e-01   -2.80e+00   5.0e-01   1.0e+00\n"},
      {1, 10, 10, 1, 4, 0, true, ""},
      {0, 10, 10, 1, 4, 1, true, ""},
      {1, 0, 7, 0, 4, 1, true, "       7        30   -2.50e+00   1.25e-01   -2.80e+00   5.0e-01   1.0e+00\n"},
      {1, 10, 0, 1, 4, 1, true, "       0        30   -2.50e+00   1.25e-01   -2.80e+00\n"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::to_string(k.iter) + " " + std::to_string(k.interval));
    // The reset comes first so that it can't overwrite the values set below. The incumbent of the
    // previous case is cleared by hand.
    misqpInit(zq);
    zq->act->mq_normdI = 1;
    zq->mip.inc_found = 0;
    if (k.incumbent) misqpCheckIncumbent(zq, x, c, -2.8);
    zq->opt.mip_outlevel = k.outlevel;
    zq->opt.mip_outinterval = k.interval;
    zq->num_iters = k.iter;
    zq->feasible = k.feasible;
    zq->request_code = k.request;
    zq->act->step_accepted = k.accepted;
    const size_t logged = s->log().size();
    misqpPrintIter(zq);
    EXPECT_EQ(s->log().substr(logged), k.line);
  }
}

}  // namespace
