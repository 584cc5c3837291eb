// The cut record: its three constructors, measures, insertion into a
// context and printed form.
#include <gtest/gtest.h>

#include <coin/OsiRowCut.hpp>

#include <cfloat>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <vector>

#include "treesearch/search/cut.h"
#include "treesearch/search/mip_fixture_util.h"

namespace {

using zoquel::Cut;
using zoquel::CutType;

// Builds cuts from plain values, from a row of a context and from an Osi row cut, then checks
// their measures, their text and the rows they add. The helper here runs a callable and demands an
// exception of type E with exactly the given message; another type escapes it and fails the test.
// The insertion tests work on a subproblem copied from the host, so the host's own rows stay as
// they were. They apply the cuts, call ZQ_update, and only then read the rows back, using the
// context constructor of the cut as the reader.
template <class E, class F>
void expectFailure(F f, std::string const& text) {
  try {
    f();
    ADD_FAILURE() << "no exception; expected: " << text;
  } catch (E const& e) {
    EXPECT_EQ(std::string(e.what()), text);
  }
}

TEST(MipCut, ValueConstructorRefusesMismatchedAndEmptyVectors) {
  expectFailure<std::invalid_argument>([] { Cut(CutType::Gomory, 0, 1, {0, 1, 2}, {1.0, 2.0}); },
                                       "In Cut constructor, vector 'variable_indices' is of size 3 and vector "
                                       "'values' is of size 2 while they should be of the same size.");
  // Two indices with no values are reported as a size mismatch; the message about an empty cut
  // appears when both vectors are empty.
  expectFailure<std::invalid_argument>([] { Cut(CutType::Gomory, 0, 1, {0, 1}, {}); },
                                       "In Cut constructor, vector 'variable_indices' is of size 2 and vector "
                                       "'values' is of size 0 while they should be of the same size.");
  expectFailure<std::invalid_argument>([] { Cut(CutType::Gomory, 0, 1, {}, {}); }, "Try to construct an empty cut.");
  // A value outside the named types gives an empty string instead of an exception.
  EXPECT_EQ(zoquel::to_string(CutType(10)), "");
  EXPECT_EQ(zoquel::to_string(CutType::MixedIntegerRounding), "Mixed-integer rounding");
}

TEST(MipCut, FromAConstraintOfAContext) {
  mipfix::Host host;
  Cut const c(host.zq, 0, CutType::User);
  EXPECT_EQ(c.lower_bound, 1.0);
  EXPECT_GE(c.upper_bound, 1e20);
  EXPECT_EQ(c.variable_indices, (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(c.values, (std::vector<double>{1, 1, 1}));
  // The host has constraints 0 and 1, so 2, equal to the count, is the first id past the end.
  expectFailure<std::invalid_argument>([&] { Cut(host.zq, 2, CutType::User); },
                                       "Failed in 'Cut::Cut(ZQ_context*, ConstraintId, CutType)'; constraint_id: 2; "
                                       "number_of_constraints(zc): 2.");
  expectFailure<std::invalid_argument>([&] { Cut(host.zq, -1, CutType::User); },
                                       "Failed in 'Cut::Cut(ZQ_context*, ConstraintId, CutType)'; constraint_id: -1; "
                                       "number_of_constraints(zc): 2.");
}

TEST(MipCut, FromARowCutMapsColumnsToKeptVariables) {
  mipfix::Host host;
  // Variables 0 and 1 are marked as removed, so column 0 of the row cut stands for the first kept
  // variable, which is 2.
  std::vector<int> removed = {1, 1, 0};
  host.zq->var_removed = removed.data();
  OsiRowCut row;
  int const cols[1] = {0};
  double const vals[1] = {2.0};
  row.setRow(1, cols, vals);
  row.setLb(-COIN_DBL_MAX);
  row.setUb(3.0);
  Cut const c(host.zq, row, CutType::Probing);
  // The context only borrowed the array. The vector is destroyed before the host, so the pointer
  // is cleared here, and the cut built below sees no removed variables.
  host.zq->var_removed = nullptr;
  EXPECT_EQ(c.variable_indices, std::vector<int>{2});
  EXPECT_EQ(c.values, std::vector<double>{2.0});
  EXPECT_EQ(c.lower_bound, -DBL_MAX);
  EXPECT_EQ(c.upper_bound, 3.0);

  OsiRowCut bad;
  // Both sides are finite and differ, which Osi reports as sense R, a range; the constructor
  // refuses it because 2 > 1.
  bad.setRow(1, cols, vals);
  bad.setLb(2.0);
  bad.setUb(1.0);
  expectFailure<std::runtime_error>([&] { Cut(host.zq, bad, CutType::Knapsack); },
                                    "lower_bound 2.000000 > upper_bound 1.000000; osi_cut.sense(): R; cut_type: "
                                    "Knapsack.");
}

TEST(MipCut, ViolationNormAndCosine) {
  // The cut reads 1 <= 3 x0 + 4 x3 <= 3. At the second point the activity is 7, so the absolute
  // violation is 7 - 3 = 4, and dividing by the norm sqrt(9 + 16) = 5 gives 0.8.
  Cut const a(CutType::Gomory, 1.0, 3.0, {0, 3}, {3.0, 4.0});
  double const inside[4] = {0.2, 0, 0, 0.1};   // activity 1: on the bound
  double const above[4] = {1.0, 0, 0, 1.0};    // activity 7
  EXPECT_EQ(a.compute_absolute_violation(inside), 0.0);
  EXPECT_DOUBLE_EQ(a.compute_absolute_violation(above), 4.0);
  EXPECT_DOUBLE_EQ(a.compute_violation(above), 0.8);
  EXPECT_DOUBLE_EQ(a.compute_norm(), 5.0);
  Cut const negated(CutType::Gomory, -3.0, -1.0, {0, 3}, {-3.0, -4.0});
  Cut const disjoint(CutType::Gomory, 0.0, 1.0, {1, 2}, {1.0, 1.0});
  // The result is the cosine, not an angle: the negated cut gives (-9 - 16) / (5 * 5) = -1. Cuts
  // with no common variable have a zero dot product, hence the exact comparison with 0.
  EXPECT_DOUBLE_EQ(a.compute_angle(a), 1.0);
  EXPECT_DOUBLE_EQ(a.compute_angle(negated), -1.0);
  EXPECT_EQ(a.compute_angle(disjoint), 0.0);
}

TEST(MipCut, ApplyAddsALinearConstraintWithItsFiniteBounds) {
  mipfix::Host host;
  mipfix::Machine m(host.zq, 1);
  mipfix::OfflineTask t(m);
  ZQ_context* sub = host.zq->routines.new_subproblem(host.zq, nullptr, nullptr, nullptr, 1);
  host.zq->routines.copy_problem(host.zq, sub, 1, 0);
  Cut(CutType::Gomory, 1.0, DBL_MAX, {0, 2}, {1.0, -2.5}).apply(sub);
  // A cut with both sides open still takes a row, so the count goes from 2 to 4.
  Cut(CutType::User, -DBL_MAX, DBL_MAX, {1}, {1.0}).apply(sub);
  ASSERT_EQ(ZQ_update(sub), 0);
  EXPECT_EQ(sub->app_m, 4);
  // New rows follow the host's two in the order of application: the Gomory cut is row 2 and the
  // open one row 3.
  Cut const back(sub, 2, CutType::Gomory);
  EXPECT_EQ(back.variable_indices, (std::vector<int>{0, 2}));
  EXPECT_EQ(back.values, (std::vector<double>{1.0, -2.5}));
  EXPECT_EQ(back.lower_bound, 1.0);
  // The starting zeros satisfy neither check below, so a getter that wrote nothing would be
  // noticed.
  double up = 0.0, lo = 0.0;
  ZQ_get_con_upbnd(sub, 3, &up);
  ZQ_get_con_lobnd(sub, 3, &lo);
  EXPECT_GE(up, 1e20);
  EXPECT_LE(lo, -1e20);
  ZQ_free(&sub);
}

// A list of cuts applied at once gives the context the constraints that
// applying them one by one gives: same rows, in order, same terms and
// bounds; an empty list adds nothing.
TEST(MipCut, ApplyCutsAddsTheConstraintsOfApplyingEach) {
  mipfix::Host host;
  mipfix::Machine m(host.zq, 1);
  mipfix::OfflineTask t(m);
  // The list mixes a lower side only, an upper side only and both sides, with 2, 1 and 3 terms, so
  // a wrong start offset or a swapped bound in the batch shows up.
  std::vector<std::shared_ptr<Cut const>> const cuts = {
      std::make_shared<Cut const>(CutType::Gomory, 1.0, DBL_MAX, std::vector<int>{0, 2}, std::vector<double>{1.0, -2.5}),
      std::make_shared<Cut const>(CutType::Knapsack, -DBL_MAX, 4.0, std::vector<int>{1}, std::vector<double>{3.0}),
      std::make_shared<Cut const>(CutType::User, -1.0, 2.0, std::vector<int>{0, 1, 2},
                                  std::vector<double>{0.5, 1.0, -1.0})};
  ZQ_context* one = host.zq->routines.new_subproblem(host.zq, nullptr, nullptr, nullptr, 1);
  ZQ_context* all = host.zq->routines.new_subproblem(host.zq, nullptr, nullptr, nullptr, 1);
  host.zq->routines.copy_problem(host.zq, one, 1, 0);
  host.zq->routines.copy_problem(host.zq, all, 1, 0);
  for (auto const& cut : cuts) cut->apply(one);
  // The empty list goes first; a row added by it would make the counts differ and shift the rows
  // compared below.
  zoquel::apply_cuts(all, std::vector<std::shared_ptr<Cut const>>{});
  zoquel::apply_cuts(all, cuts);
  ASSERT_EQ(ZQ_update(one), 0);
  ASSERT_EQ(ZQ_update(all), 0);
  ASSERT_EQ(all->app_m, one->app_m);
  // Comparing with the host's count as well catches the case where both ways drop the same cut.
  EXPECT_EQ(all->app_m, host.zq->app_m + 3);
  for (int i = 0; i < one->app_m; ++i) {
    Cut const a(one, i, CutType::User), b(all, i, CutType::User);
    EXPECT_EQ(b.variable_indices, a.variable_indices) << "row " << i;
    EXPECT_EQ(b.values, a.values) << "row " << i;
    double loA = 0, upA = 0, loB = 0, upB = 0;
    ZQ_get_con_lobnd(one, i, &loA);
    ZQ_get_con_upbnd(one, i, &upA);
    ZQ_get_con_lobnd(all, i, &loB);
    ZQ_get_con_upbnd(all, i, &upB);
    EXPECT_EQ(loB, loA) << "row " << i;
    EXPECT_EQ(upB, upA) << "row " << i;
  }
  // The last row is checked against literal values too, independently of the context built cut by
  // cut.
  Cut const last(all, all->app_m - 1, CutType::User);
  EXPECT_EQ(last.values, (std::vector<double>{0.5, 1.0, -1.0}));
  ZQ_free(&one);
  ZQ_free(&all);
}

TEST(MipCut, PrintedForm) {
  std::ostringstream out;
  // An open side is printed as the plain number, DBL_MAX at the stream's default six digits.
  out << Cut(CutType::Gomory, 1.0, DBL_MAX, {0, 3}, {1.0, -2.5});
  EXPECT_EQ(out.str(), "Type: Gomory\nLower bound 1 Upper bound 1.79769e+308\nIndices: 0 3\nValues: 1 -2.5\n");
}

}  // namespace
