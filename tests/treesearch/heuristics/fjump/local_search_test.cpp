/*
 * Runs the whole local search on a small mixed-integer model, from a parameter set to a returned
 * solution. `local_search` gives back a shared pointer that is null when no feasible point was
 * found, which the tests use to tell a finished run from one cut short. The tests also cover the
 * random start points and a stop request made before the run.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "treesearch/heuristics/fjump/local_search.h"
#include "treesearch/heuristics/fjump/problem.h"
#include "treesearch/search/mip_fixture_util.h"
#include "treesearch/search/solution.h"
#include "zoquel.h"

namespace {

using zoquel::LocalSearchParameters;

// The linear host: x0 integer [0, 10], x1 binary, x0 + x1 <= 3.5, minimise
// -x0 - 2 x1.
TEST(FjumpLocalSearch, EverySetReturnsAFeasibleTaggedPoint) {
  mipfix::Host host(mipfix::Host::Kind::Milp);
  mipfix::Machine machine(host.zq, 1);
  for (LocalSearchParameters const& p : zoquel::get_local_search_parameters_all(host.zq)) {
    // A new task for each parameter set keeps whatever one run stores in its task out of the next.
    mipfix::OfflineTask task(machine);
    std::shared_ptr<zoquel::Solution> s = zoquel::local_search(task.data, host.zq, p);
    // This has to be an `ASSERT`, as the lines below dereference the pointer.
    ASSERT_TRUE(s) << p.name;
    EXPECT_TRUE(s->feasible);
    EXPECT_EQ(s->tag, "LS");
    ASSERT_EQ(s->x.size(), 2u);
    // Integrality is compared exactly, whereas the row gets a tolerance of 1e-9. With integer
    // values the row in effect allows a sum of at most 3.
    EXPECT_EQ(s->x[0], std::round(s->x[0]));
    EXPECT_LE(s->x[0] + s->x[1], 3.5 + 1e-9);
    // The reported objective must agree with the returned point; x0 = 2 and x1 = 1, for example,
    // give -4.
    EXPECT_NEAR(s->objective, -s->x[0] - 2 * s->x[1], 1e-12);
  }
}

TEST(FjumpLocalSearch, RandomSetsStartApartAndRepeatThemselves) {
  mipfix::Host host(mipfix::Host::Kind::Milp);
  mipfix::Machine machine(host.zq, 1);
  // The parameters are taken by value, so the change to `maxIterations` stays inside the lambda
  // and the sets in the vector keep their limits.
  auto start = [&](LocalSearchParameters p) {
    p.maxIterations = 0;  // the search returns nothing; only the start point is of interest
    zoquel::Problem problem(p);
    problem.copy_problem_from_zc(nullptr, host.zq);
    return problem.values;
  };
  auto sets = zoquel::get_local_search_parameters_all(host.zq);
  // Entries 2 and 3 are the two random sets, which differ in their start seed. Repeating one of
  // them must give the same point.
  EXPECT_NE(start(sets[2]), start(sets[3]));
  EXPECT_EQ(start(sets[2]), start(sets[2]));
  mipfix::OfflineTask task(machine);
  // Without any iteration the search has nothing to return, and the result is a null pointer
  // instead of the infeasible start point.
  sets[2].maxIterations = 0;
  EXPECT_FALSE(zoquel::local_search(task.data, host.zq, sets[2]));
}

TEST(FjumpLocalSearch, StopRequestEndsTheRunWithoutAPoint) {
  mipfix::Host host(mipfix::Host::Kind::Milp);
  mipfix::Machine machine(host.zq, 1);
  // The stop is requested before the search begins. The start point sums to 11 against a limit of
  // 3.5, so it can't be returned as a solution by itself.
  machine.stop();
  mipfix::OfflineTask task(machine);
  LocalSearchParameters p;
  p.startType = 1;  // x0 = 10, x1 = 1 violates the row
  EXPECT_FALSE(zoquel::local_search(task.data, host.zq, p));
}

}  // namespace
