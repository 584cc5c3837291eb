// Local branching and mutation: which tasks a new solution starts, the
// distance row and helper variables of local branching, the variables a
// mutation fixes, the cutoff of a nested MIP, the failure texts of the
// model-interface calls, and whole runs through the nested MIP search.
#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/context.h"
#include "treesearch/heuristics/heuristics_fixture.h"
#include "treesearch/heuristics/improvement_tasks.h"
#include "treesearch/heuristics/nested_mip.h"
#include "treesearch/search/helpers.h"
#include "treesearch/search/mip_fixture_util.h"
#include "treesearch/search/solution.h"

namespace {

using heurfix::Model;
using heurfix::Row;
using mipfix::FunctionTask;
using mipfix::Machine;
using Point = std::vector<double>;

// Checks two heuristics that search around a known point by changing a copy of the model and
// solving it as a nested MIP. The direct tests call restrict on a second copy of the host model
// and read rows, bounds and variables back through the public getters. The failure and cutoff
// tests share the interface fault seam, a counter that makes a chosen call fail and has to be
// switched off afterwards. The last tests run a task inside a Machine, with a probe that looks at
// the nested options, and then examine the solution pool.
constexpr double kInf = 1e30;

// x is passed as a bare pointer, so it needs one entry per variable of the machine's host.
// Feasibility is not asked for: the mutation run below wraps (1, 1) although that point breaks its
// model's row.
std::shared_ptr<zoquel::Solution> solutionAt(Machine& m, Point const& x) {
  return std::shared_ptr<zoquel::Solution>(new zoquel::Solution(m, x.data(), "T"));
}

struct Counts {
  int vars = 0, cons = 0;
};
Counts counts(ZQ_context* zq) {
  Counts c;
  EXPECT_EQ(ZQ_get_number_vars(zq, &c.vars), 0);
  EXPECT_EQ(ZQ_get_number_cons(zq, &c.cons), 0);
  return c;
}
// In these four getters a failing call is reported by EXPECT but does not end the test, so the
// caller then goes on with 0.
double conLo(ZQ_context* zq, int i) {
  double v = 0;
  EXPECT_EQ(ZQ_get_con_lobnd(zq, i, &v), 0);
  return v;
}
double conUp(ZQ_context* zq, int i) {
  double v = 0;
  EXPECT_EQ(ZQ_get_con_upbnd(zq, i, &v), 0);
  return v;
}
double varLo(ZQ_context* zq, int j) {
  double v = 0;
  EXPECT_EQ(ZQ_get_var_lobnd(zq, j, &v), 0);
  return v;
}
double varUp(ZQ_context* zq, int j) {
  double v = 0;
  EXPECT_EQ(ZQ_get_var_upbnd(zq, j, &v), 0);
  return v;
}

// The host model twice: one is the search's host, the other stands for the
// task's private copy.
struct Pair {
  // Both models come from the same arguments, so variable and row indices agree, and what restrict
  // adds to sub leaves the host as it was. The creator gets an empty function because no test runs
  // it: it lends its machine and id to the tasks made from it.
  Pair(Point const& lo, Point const& up, std::vector<int> const& types, std::vector<Row> const& rows = {})
      : host(lo, up, types, rows), sub(lo, up, types, rows), machine(host.zq, 1), creator(machine, {}) {
    creator.id = "X";
  }
  // The declaration order matters: machine takes host.zq and creator takes machine, so they are
  // built in this order, and destruction in reverse frees the host context last.
  Model host;
  Model sub;
  Machine machine;
  FunctionTask creator;
};

TEST(ImprovementTasks, LnsBitsChooseTheTasksInOrder) {
  Pair p({0, 0}, {1, 1}, {2, 2});
  auto const s = solutionAt(p.machine, {1, 0});
  struct Case {
    int lns;
    std::vector<std::string> ids;
  };
  // Bit 4 asks for local branching and bit 8 for mutation: 12 = 4 + 8 gives both, local branching
  // first, while 3 has neither bit and gives an empty list.
  for (Case const& c : std::vector<Case>{{12, {"X_localbranching", "X_mutation"}},
                                         {4, {"X_localbranching"}},
                                         {8, {"X_mutation"}},
                                         {3, {}}}) {
    ASSERT_EQ(ZQ_set_int_param(p.host.zq, ZQ_PARAM_MIP_HEURISTIC_LNS, c.lns), 0);
    std::vector<std::string> ids;
    for (auto const& t : zoquel::create_improvement_heuristic_tasks(p.creator, s))
      ids.push_back(t->get_string_id());
    EXPECT_EQ(ids, c.ids) << c.lns;
  }
  ASSERT_EQ(ZQ_set_int_param(p.host.zq, ZQ_PARAM_MIP_HEURISTIC_LNS, 4), 0);
  auto tasks = zoquel::create_improvement_heuristic_tasks(p.creator, s);
  // A task of another type makes this cast throw std::bad_cast. The reference is valid only as
  // long as tasks owns the object.
  auto const& lb = dynamic_cast<zoquel::LocalBranchingTask const&>(*tasks.at(0));
  EXPECT_EQ(lb.reference_point, (Point{1, 0}));
  EXPECT_EQ(lb.cutting_plane_round, 0);
  EXPECT_EQ(lb.node, nullptr);
}

TEST(LocalBranching, BinariesAtTheirBoundsGiveOneRowCountingFlips) {
  // Five binaries, m = 2 of them at 1 in the reference.
  Pair p({0, 0, 0, 0, 0}, {1, 1, 1, 1, 1}, {2, 2, 2, 2, 2}, {Row{-kInf, 4, {0, 1}, {1, 1}}});
  // The Point is a temporary that ends with this statement, so restrict depends on the task
  // holding its own copy of the values.
  zoquel::LocalBranchingTask lb(p.creator, nullptr, 0, Point{1, 0, 1, 0, 0}.data());
  Point const start = lb.restrict(p.sub.zq);
  Counts const c = counts(p.sub.zq);
  EXPECT_EQ(c.vars, 5);
  ASSERT_EQ(c.cons, 2);
  // The new row has index 1 because the model already has row 0. L is -2 at the reference, so the
  // number of flips is L + 2, and 1 <= L + 2 <= 10 becomes -1 <= L <= 8. The lower side excludes
  // the reference itself.
  EXPECT_DOUBLE_EQ(conLo(p.sub.zq, 1), 1 - 2);
  EXPECT_DOUBLE_EQ(conUp(p.sub.zq, 1), 10 - 2);
  EXPECT_EQ(start, (Point{1, 0, 1, 0, 0}));
  // L = x1 + x3 + x4 - x0 - x2: 1 - m at one flip away from the reference.
  int nnz = 0;
  // restrict added the row after the last load, so the copy is loaded again before its Jacobian is
  // read.
  ASSERT_EQ(ZQ_update(p.sub.zq), 0);
  ASSERT_EQ(ZQ_get_jacobian_nnz_one(p.sub.zq, 1, &nnz), 0);
  ASSERT_EQ(nnz, 5);
  std::vector<int> vars(5);
  Point coefs(5);
  ASSERT_EQ(ZQ_get_jacobian_values_one(p.sub.zq, 1, vars.data(), coefs.data()), 0);
  // The sign is looked up by variable index, so the order of the entries does not matter: 0 and 2
  // expect -1, while 4 is even but not below 4 and expects 1.
  for (int k = 0; k < 5; ++k) EXPECT_EQ(coefs[std::size_t(k)], vars[std::size_t(k)] % 2 == 0 && vars[std::size_t(k)] < 4 ? -1.0 : 1.0);
}

// A value strictly inside its bounds can move both ways, so its distance is no single linear term
// in x. d+ (index 2) takes the upward part and d- (index 3) the downward part: a move from 5 to 7
// gives d+ = 2, d- = 0 and 7 - 2 + 0 = 5 in the link row. The continuous variable at 2.5 gets no
// helpers, hence four variables and not six.
TEST(LocalBranching, InsideValuesGetTwoHelpersAndALinkRow) {
  struct Case {
    int type;
    double lo, up, ref;
    double plusUp, minusUp, link;
  };
  // An integer in [0, 10] at 5; a binary at 0.5.
  for (Case const& c : {Case{1, 0, 10, 5, 5, 5, 5}, Case{2, 0, 1, 0.5, 0.5, 0.5, 0.5}}) {
    SCOPED_TRACE(c.type);
    Pair p({c.lo, 0}, {c.up, 3}, {c.type, 0});
    zoquel::LocalBranchingTask lb(p.creator, nullptr, 0, Point{c.ref, 2.5}.data());
    Point const start = lb.restrict(p.sub.zq);
    Counts const k = counts(p.sub.zq);
    ASSERT_EQ(k.vars, 4);
    ASSERT_EQ(k.cons, 2);
    // The start is extended by zeros for the helpers, which fulfils the link row at the reference:
    // 5 - 0 + 0 = 5.
    EXPECT_EQ(start, (Point{c.ref, 2.5, 0, 0}));
    EXPECT_EQ(varLo(p.sub.zq, 2), 0.0);
    // Each helper reaches as far as the bounds allow: 10 - 5 upwards and 5 - 0 downwards for the
    // integer, 1 - 0.5 and 0.5 - 0 for the binary.
    EXPECT_DOUBLE_EQ(varUp(p.sub.zq, 2), c.plusUp);
    EXPECT_EQ(varLo(p.sub.zq, 3), 0.0);
    EXPECT_DOUBLE_EQ(varUp(p.sub.zq, 3), c.minusUp);
    // L first, then the link row x - d+ + d- = reference.
    EXPECT_EQ(conLo(p.sub.zq, 0), 1.0);
    EXPECT_EQ(conUp(p.sub.zq, 0), 10.0);
    EXPECT_EQ(conLo(p.sub.zq, 1), c.link);
    EXPECT_EQ(conUp(p.sub.zq, 1), c.link);
  }
}

TEST(LocalBranching, BoundsAwayFromZeroMoveIntoTheRowBounds) {
  // Ten integers in [5, 15] at 5: weights 1/10, L = sum x/10 in [6, 15],
  // so the reference itself (L = 5) is cut off.
  Point lo(10, 5), up(10, 15), ref(10, 5);
  std::vector<int> types(10, 1);
  Pair p(lo, up, types);
  zoquel::LocalBranchingTask lb(p.creator, nullptr, 0, ref.data());
  lb.restrict(p.sub.zq);
  ASSERT_EQ(counts(p.sub.zq).cons, 1);
  // The distance is the sum of (x - 5) / 10, which is L - 5, so its limits 1 and 10 become 6 and
  // 15.
  EXPECT_NEAR(conLo(p.sub.zq, 0), 6.0, 1e-12);
  EXPECT_NEAR(conUp(p.sub.zq, 0), 15.0, 1e-12);
  // At the upper bounds: -x/10 per variable, L in [1 - 15, 10 - 15].
  Pair q(lo, up, types);
  zoquel::LocalBranchingTask high(q.creator, nullptr, 0, up.data());
  high.restrict(q.sub.zq);
  // Here the distance is the sum of (15 - x) / 10, which is 15 + L. The reference has L = -15,
  // just outside the row, so it is cut off as well.
  EXPECT_NEAR(conLo(q.sub.zq, 0), -14.0, 1e-12);
  EXPECT_NEAR(conUp(q.sub.zq, 0), -5.0, 1e-12);
}

// The weight 1 / (up - lo) does not work for x0, whose range is 0, or for x1, whose range is
// infinite: x0 is left out and x1 weighs 1. The distance is (x1 - 2) + (4 - x2) / 4.
TEST(LocalBranching, FixedIntegersAreSkippedAndOpenOnesWeighOne) {
  // x0 fixed at 3, x1 integer in [2, inf) at 2, x2 integer in [0, 4] at 4.
  Pair p({3, 2, 0}, {3, kInf, 4}, {1, 1, 1});
  zoquel::LocalBranchingTask lb(p.creator, nullptr, 0, Point{3, 2, 4}.data());
  lb.restrict(p.sub.zq);
  ASSERT_EQ(counts(p.sub.zq).cons, 1);
  // 1 + 1*2 - (1/4)*4 = 2 and 10 + 2 - 1 = 11.
  EXPECT_NEAR(conLo(p.sub.zq, 0), 2.0, 1e-12);
  EXPECT_NEAR(conUp(p.sub.zq, 0), 11.0, 1e-12);
  ASSERT_EQ(ZQ_update(p.sub.zq), 0);
  int nnz = 0;
  ASSERT_EQ(ZQ_get_jacobian_nnz_one(p.sub.zq, 0, &nnz), 0);
  EXPECT_EQ(nnz, 2);
}

// The texts stand in the order in which restrict makes its calls, so a call moved, added or
// dropped there needs the same change here.
TEST(LocalBranching, EachFailingCallRaisesItsText) {
  // A binary at its bound and an integer strictly inside: every call kind.
  std::vector<std::string> const texts = {
      "Failed to add Local Branching constraint (ZQ_add_con).",
      "Failed to add Local Branching constraint term (ZQ_add_con_linear_term).",
      "Failed to add Local Branching extra variable (ZQ_add_var).",
      "Failed to add Local Branching extra variable (ZQ_set_var_lobnd).",
      "Failed to add Local Branching extra variable (ZQ_set_var_upbnd).",
      "Failed to add Local Branching extra variable (ZQ_add_var).",
      "Failed to add Local Branching extra variable (ZQ_set_var_lobnd).",
      "Failed to add Local Branching extra variable (ZQ_set_var_upbnd).",
      "Failed to add Local Branching constraint term (ZQ_add_con_linear_term).",
      "Failed to add Local Branching constraint term (ZQ_add_con_linear_term).",
      "Failed to add Local Branching extra constraint (ZQ_add_con).",
      "Failed to add Local Branching extra constraint term (ZQ_add_con_linear_term).",
      "Failed to add Local Branching extra constraint term (ZQ_add_con_linear_term).",
      "Failed to add Local Branching extra constraint term (ZQ_add_con_linear_term).",
      "Failed to add Local Branching extra constraint lower bound (ZQ_set_con_lobnd, zoquel_return_code: -7).",
      "Failed to add Local Branching extra constraint upper bound (ZQ_set_con_upbnd).",
      "Failed to add Local Branching constraint lower bound (ZQ_set_con_lobnd).",
      "Failed to add Local Branching constraint upper bound (ZQ_set_con_upbnd).",
  };
  zoquel::InterfaceFault& fault = zoquel::interface_fault_seam();
  for (std::size_t k = 0; k < texts.size(); ++k) {
    // Each round needs a fresh pair, because a restrict that throws midway leaves a partly changed
    // copy behind. Building it before calls is reset makes the count start at restrict's first
    // call.
    Pair p({0, 0}, {1, 10}, {2, 1});
    zoquel::LocalBranchingTask lb(p.creator, nullptr, 0, Point{0, 5}.data());
    fault.failing_code = -7;
    fault.calls = 0;
    // Calls count from 1, so k = 0 fails the first ZQ_add_con; 0 switches the fault off.
    fault.failing_call = static_cast<long long>(k + 1);
    std::string message;
    try {
      lb.restrict(p.sub.zq);
    } catch (std::runtime_error const& e) {
      message = e.what();
    }
    // The seam hands out a shared object, so a fault left armed could hit the next round or
    // another test.
    fault.failing_call = 0;
    EXPECT_EQ(message, texts[k]) << "call " << k + 1;
  }
  // One call more than the list: nothing fails.
  Pair p({0, 0}, {1, 10}, {2, 1});
  zoquel::LocalBranchingTask lb(p.creator, nullptr, 0, Point{0, 5}.data());
  fault.calls = 0;
  // The list has 18 calls, so a fault at the 19th is not reached; one more checked call in
  // restrict would throw here.
  fault.failing_call = static_cast<long long>(texts.size() + 1);
  EXPECT_NO_THROW(lb.restrict(p.sub.zq));
  fault.failing_call = 0;
  fault.failing_code = -1;
}

TEST(NestedMip, CutoffOnlyWhenItImproves) {
  Pair p({0}, {10}, {1});
  auto const best = solutionAt(p.machine, {4});  // objective 0 (no cost)
  double cutoff = 0;
  // No best: nothing set.
  EXPECT_EQ(zoquel::set_nested_cutoff(p.sub.zq, nullptr), 0);
  EXPECT_GE(p.sub.zq->opt.mip_cutoff, p.sub.zq->opt.objrange);
  // No active cutoff: set.
  EXPECT_EQ(zoquel::set_nested_cutoff(p.sub.zq, best.get()), 0);
  ASSERT_EQ(ZQ_get_double_param(p.sub.zq, ZQ_PARAM_MIP_CUTOFF, &cutoff), 0);
  EXPECT_EQ(cutoff, best->objective);
  // An active cutoff below the best stays (minimising).
  ASSERT_EQ(ZQ_set_double_param(p.sub.zq, ZQ_PARAM_MIP_CUTOFF, -3.0), 0);
  // The best objective is 0, and -3 is already stricter when minimising; overwriting it would let
  // worse solutions back in.
  EXPECT_EQ(zoquel::set_nested_cutoff(p.sub.zq, best.get()), 0);
  ASSERT_EQ(ZQ_get_double_param(p.sub.zq, ZQ_PARAM_MIP_CUTOFF, &cutoff), 0);
  EXPECT_EQ(cutoff, -3.0);
  // Maximising, the same active cutoff is beaten.
  ASSERT_EQ(ZQ_set_obj_goal(p.sub.zq, ZQL_OBJGOAL_MAXIMIZE), 0);
  // When maximising, 0 is better than -3, so a set is attempted. Its failure comes back as the
  // return code, unlike in restrict, which throws; the call without the fault then stores 0.
  zoquel::InterfaceFault& fault = zoquel::interface_fault_seam();
  fault.calls = 0;
  fault.failing_code = -7;
  fault.failing_call = 1;
  EXPECT_EQ(zoquel::set_nested_cutoff(p.sub.zq, best.get()), -7);
  fault.failing_call = 0;
  fault.failing_code = -1;
  EXPECT_EQ(zoquel::set_nested_cutoff(p.sub.zq, best.get()), 0);
  ASSERT_EQ(ZQ_get_double_param(p.sub.zq, ZQ_PARAM_MIP_CUTOFF, &cutoff), 0);
  EXPECT_EQ(cutoff, best->objective);
}

TEST(Mutation, FixesTheVariablesOfEvenDrawsTheSameOnARerun) {
  // Integers, binaries and continuous variables mixed.
  std::vector<int> const types = {1, 0, 2, 1, 2, 0, 1, 1, 2, 1, 1, 2};
  Point lo(types.size(), 0), up(types.size(), 10);
  for (std::size_t j = 0; j < types.size(); ++j)
    if (types[j] == 2) up[j] = 1;
  Point x = {2.5, 1.5, 1, 3.5, 0, 7.25, 4, 9, 1, 0, 6.5, 1};
  for (long long position : {0LL, 7LL}) {
    SCOPED_TRACE(position);
    Pair p(lo, up, types);
    zoquel::MutationTask mutation(p.creator, solutionAt(p.machine, x));
    std::vector<int> expected;
    std::mt19937_64 generator(static_cast<std::uint64_t>(position));
    for (std::size_t j = 0; j < types.size(); ++j)
      if (types[j] != 0 && (generator() & 1u) == 0) expected.push_back(int(j));
    std::vector<int> const fixed = mutation.restrict(p.sub.zq, position);
    EXPECT_EQ(fixed, expected);
    for (int j : fixed) {
      // Integer variables may hold fractions here, such as 2.5 or 6.5; both bounds take the
      // rounded value.
      double const v = zoquel::zq_round(x[std::size_t(j)]);
      EXPECT_EQ(varLo(p.sub.zq, j), v);
      EXPECT_EQ(varUp(p.sub.zq, j), v);
    }
    // The rerun uses an untouched copy but the same mutation object, so the first restrict must
    // leave no state behind that alters the second choice.
    Model again(lo, up, types);
    EXPECT_EQ(mutation.restrict(again.zq, position), fixed);
  }
}

struct RunOutcome {
  long long calls = 0;
  std::vector<std::string> tags;
  std::vector<Point> points;
  std::vector<std::string> probed;
};

// The probe has no user argument, so it reaches the outcome of the current run through this
// pointer, which runTask sets before it stores the probe.
std::vector<std::string>* probedTags = nullptr;
void probe(ZQ_context* sub, char const* tag) {
  // The nested options as the solve will read them.
  EXPECT_EQ(sub->opt.mip_restart, 0);
  // 0 has neither bit 4 nor bit 8, so the nested search does not start these two heuristics again.
  EXPECT_EQ(sub->opt.mip_heuristic_lns, 0);
  EXPECT_EQ(sub->opt.mip_heuristic_feaspump, 0);
  EXPECT_EQ(sub->opt.mip_heuristic_misqp, 0);
  EXPECT_EQ(sub->opt.mip_clique, 0);
  EXPECT_EQ(sub->opt.mip_knapsack, 0);
  EXPECT_EQ(sub->opt.mip_mir, 0);
  EXPECT_EQ(sub->opt.mip_zerohalf, 0);
  EXPECT_EQ(sub->opt.mip_branchrule, 1);
  probedTags->push_back(tag + std::string(":") + zoquel::decimal(sub->opt.mip_maxnodes));
}

template <class Make>
RunOutcome runTask(ZQ_context* host, Make make, long long entry) {
  RunOutcome o;
  ZQ_set_int_param(host, ZQ_PARAM_MIP_METHOD, 1);
  Machine m(host, 1);
  probedTags = &o.probed;
  zoquel::nested_solve_probe_seam().store(probe);
  // The tested task is created while the machine runs, with the running task as its creator. The
  // captures by reference hold because run ends before this function returns.
  m.add_task(nullptr, std::make_unique<FunctionTask>(m, [&](FunctionTask& t, mipfix::DynamicData&) {
    t.add_task(make(t, m));
  }));
  m.run();
  // The probe is taken out once the run is over, since o, to which probedTags points, belongs to
  // this call.
  zoquel::nested_solve_probe_seam().store(nullptr);
  auto const& record = m.get_current_time_stamp_data();
  o.calls = record.heuristic_infos[std::size_t(entry)].number_of_calls;
  for (auto const& s : record.solution_pool->solutions) {
    auto const& solution = static_cast<zoquel::Solution const&>(*s);
    o.tags.push_back(solution.tag);
    o.points.push_back(solution.x);
  }
  return o;
}

TEST(ImprovementRuns, LocalBranchingFindsAPointOneStepAway) {
  // min -x0 - 2 x1 with x0 integer in [0, 10], x1 binary, x0 + x1 <= 3.5;
  // from (0, 0) the nested MIP reaches x0 = 3, x1 = 0 or better within 10.
  mipfix::Host host(mipfix::Host::Kind::Milp);
  RunOutcome const o = runTask(
      host.zq,
      [](FunctionTask& t, Machine&) {
        return std::make_unique<zoquel::LocalBranchingTask>(t, nullptr, 0, Point{0, 0}.data());
      },
      zoquel::kHeuristicLocalBranching);
  EXPECT_EQ(o.calls, 1);
  EXPECT_EQ(o.probed, (std::vector<std::string>{"LB:50"}));
  // Tags and points are filled in the same loop, so this check also guards the access to points[0]
  // below.
  ASSERT_EQ(o.tags, (std::vector<std::string>{"LB"}));
  ASSERT_EQ(o.points[0].size(), 2u);
  EXPECT_LE(o.points[0][0] + o.points[0][1], 3.5 + 1e-6);
  // The start (0, 0) has value 0 and (1, 0) has -1, so neither would pass.
  EXPECT_LT(-o.points[0][0] - 2 * o.points[0][1], -1.0);
}

// The reference (1, 1) sums to 2 and breaks the row too. It goes straight to the task, and the
// empty pool shows that it is not stored as a result.
TEST(ImprovementRuns, MutationWithoutAPointStoresNothingAndCountsOneCall) {
  // Two binaries whose sum must reach 3: the nested MIP has no point.
  Model model({0, 0}, {1, 1}, {2, 2}, {Row{3, kInf, {0, 1}, {1, 1}}}, {1, 1});
  RunOutcome const o = runTask(
      model.zq,
      [](FunctionTask& t, Machine& m) {
        return std::make_unique<zoquel::MutationTask>(t, solutionAt(m, {1, 1}));
      },
      zoquel::kHeuristicMutation);
  EXPECT_EQ(o.calls, 1);
  EXPECT_EQ(o.probed, (std::vector<std::string>{"MUT:256"}));
  EXPECT_TRUE(o.tags.empty());
}

}  // namespace
