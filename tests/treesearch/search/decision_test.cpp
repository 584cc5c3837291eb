// Branching decisions: the two-way split, application with its checks,
// text forms, and pseudo-cost observations.
#include <gtest/gtest.h>

#include <stdexcept>

#include "treesearch/search/decision.h"
#include "treesearch/search/mip_fixture_util.h"
#include "treesearch/search/pseudo_cost.h"

namespace {

using zoquel::BranchingDecisionVariable;

// Checks how a variable's domain is split into two child decisions, how decisions print, how they
// change the bounds of a context, and how bound changes become pseudo-cost sums. A split only
// creates decision objects; the context changes when apply is called on one, after its checks have
// passed. The apply test uses one context throughout, so its order matters: the refused decisions
// come first and must leave the bounds alone, then the accepted ones tighten them step by step.
TEST(MipDecision, TwoWaySplit) {
  struct Case {
    double lo, up, x;
    double first_lo, first_up, first_pref, second_lo, second_up, second_pref;
  };
  // A fractional point splits around itself: 2.5 in [0, 10] gives [3, 10] and [0, 2]. A point
  // outside the domain is moved to the nearest bound, which becomes a child of its own with
  // preference 0: -0.4 gives [0, 0] and [1, 5], and 5.3 gives [0, 4] and [5, 5]. An integral 3
  // lies in both children, [3, 10] and [0, 3].
  Case const cases[] = {
      {0, 10, 2.5, 3, 10, 0, 0, 2, 1},
      {0, 5, -0.4, 0, 0, 0, 1, 5, 1},
      {0, 5, 5.3, 0, 4, 1, 5, 5, 0},
      {0, 10, 3, 3, 10, 0, 0, 3, 1},
  };
  for (Case const& c : cases) {
    auto d = zoquel::branch_variable_domain(4, c.lo, c.up, c.x);
    ASSERT_EQ(d.size(), 2u);
    auto const& a = dynamic_cast<BranchingDecisionVariable const&>(*d[0]);
    auto const& b = dynamic_cast<BranchingDecisionVariable const&>(*d[1]);
    EXPECT_EQ((std::vector<double>{a.new_lower_bound, a.new_upper_bound, a.preference}),
              (std::vector<double>{c.first_lo, c.first_up, c.first_pref}))
        << c.x;
    EXPECT_EQ((std::vector<double>{b.new_lower_bound, b.new_upper_bound, b.preference}),
              (std::vector<double>{c.second_lo, c.second_up, c.second_pref}))
        << c.x;
    EXPECT_EQ(a.variable_index, 4);
    // The decision keeps the point as given, -0.4 for example, not the value moved into the
    // domain.
    EXPECT_EQ(b.relaxation_value, c.x);
  }
}

TEST(MipDecision, Texts) {
  EXPECT_EQ(BranchingDecisionVariable(7, 2.5, 3, 10, 0).to_string(), "(7,3,10)");
  zoquel::BranchingDecisionVariables const dive({BranchingDecisionVariable(3, 0.2, 0, 0, 0),
                                                 BranchingDecisionVariable(8, 0.7, 1, 1, 0)});
  EXPECT_EQ(dive.to_string(), "((3,0,0)(8,1,1))");
  // The text of a GUB decision does not show its variables.
  EXPECT_EQ(zoquel::BranchingDecisionGub({1, 2}).to_string(), "()");
  EXPECT_EQ(BranchingDecisionVariable(1, 0.5, 0, 1.7976931348623157e308, 0).to_string(), "(1,0,1.79769e+308)");
}

TEST(MipDecision, ApplyChecksBeforeChangingBounds) {
  mipfix::Host host;
  ZQ_context* zq = host.zq;
  ZQ_set_var_upbnd(zq, 2, 10.0);
  // Returns the message of a refusal, or an empty string if the decision was accepted, which no
  // expected text below matches.
  auto failure = [&](BranchingDecisionVariable const& d) -> std::string {
    try {
      d.apply(zq);
    } catch (std::exception const& e) {
      return e.what();
    }
    return "";
  };
  EXPECT_EQ(failure(BranchingDecisionVariable(2, 2.5, 0, 10, 0)),
            "Useless branching decision on variable '2'. Bnds '[0.000000, 10.000000]'. New bounds '[0.000000, "
            "10.000000]'.");
  EXPECT_EQ(failure(BranchingDecisionVariable(1, 2.5, 2.5, 3, 0)),
            "New lower bound '2.500000' of variable '1' is not an integer.");
  EXPECT_EQ(failure(BranchingDecisionVariable(1, 2.5, 0, 0.5, 0)),
            "New upper bound '0.500000' of variable '1' is not an integer.");
  // The exception type needs its own check, since the helper catches every std::exception and
  // compares only the text.
  EXPECT_THROW(BranchingDecisionVariable(5, 2.5, 0, 1, 0).apply(zq), std::out_of_range);
  EXPECT_EQ(failure(BranchingDecisionVariable(5, 2.5, 0, 1, 0)), "Variable index '5' out of range [03].");
  EXPECT_EQ(failure(BranchingDecisionVariable(0, 2.5, -1, 4, 0)),
            "New lower bound '-1.000000' of variable '0' is strictly lesser than current xLoBnd 0.000000.");
  EXPECT_EQ(failure(BranchingDecisionVariable(0, 2.5, 0, 11, 0)),
            "New upper bound '11.000000' of variable '0' is strictly greater than current xUpBnd 10.000000.");
  // Neither the -1 nor the 11 was written: a refused decision leaves both bounds untouched.
  EXPECT_EQ(zq->app_xLoBnds[0], 0.0);
  EXPECT_EQ(zq->app_xUpBnds[0], 10.0);

  std::vector<double> loTight = {1, 0, 0}, upTight = {9, 1, 10};
  zq->app_xLoTight = loTight.data();
  zq->app_xUpTight = upTight.data();
  // A lower bound of 0 agrees with the plain bound but would loosen the tightened bound of 1, so
  // it is refused.
  EXPECT_EQ(failure(BranchingDecisionVariable(0, 0.5, 0, 9, 0)),
            "New lower bound '0.000000' of variable '0' is strictly lesser than current xLoTight 1.000000.");
  EXPECT_EQ(failure(BranchingDecisionVariable(2, 0.5, 0, 10, 0)),
            "Useless branching decision on variable '2'. Bnds '[0.000000, 10.000000]'. Tight '[0.000000, "
            "10.000000]'. New bounds '[0.000000, 10.000000]'.");
  // The arrays are local vectors that die before the host, so the context must not keep pointing
  // to them.
  zq->app_xLoTight = nullptr;
  zq->app_xUpTight = nullptr;

  BranchingDecisionVariable(0, 3, 3, 10, 0).apply(zq);
  EXPECT_EQ(zq->app_xLoBnds[0], 3.0);
  // The new lower bound may equal the current one as long as the other side tightens: [3, 10]
  // becomes [3, 3].
  BranchingDecisionVariable(0, 3, 3, 3, 1).apply(zq);
  EXPECT_EQ(zq->app_xUpBnds[0], 3.0);
  zoquel::BranchingDecisionGub({}).apply(zq);
  // Applying a GUB decision sets the upper bound of its listed variable to 0; the empty list above
  // is accepted as well.
  zoquel::BranchingDecisionGub({1}).apply(zq);
  EXPECT_EQ(zq->app_xUpBnds[1], 0.0);
}

TEST(MipPseudoCost, ObservationsPerDirection) {
  zoquel::VariablePseudoCostInformation r;
  // The objective rises by 2 over a distance of 2.4 - 2 = 0.4, a rate of 5, stored with a negative
  // sign for the down direction. Going up, the distance is 3 - 2.4 = 0.6.
  r.update(10, 12, 2.4, zoquel::BranchingDirection::Down);
  EXPECT_EQ(r.down_count, 1);
  EXPECT_DOUBLE_EQ(r.down_sum, -5.0);
  r.update(10, 12, 2.4, zoquel::BranchingDirection::Up);
  EXPECT_EQ(r.up_count, 1);
  EXPECT_NEAR(r.up_sum, 2.0 / 0.6, 1e-12);
  // A direction that is neither down nor up is ignored, so the counts stay at 2.
  r.update(10, 12, 2.4, zoquel::BranchingDirection(7));
  EXPECT_EQ(r.down_count + r.up_count, 2);
  using P = zoquel::VariablePseudoCostInformation;
  // Both records count together: 2 down and 1 up give 1, while 3 down and none up give 0, so
  // observations in a single direction do not count.
  EXPECT_EQ(P::get_number_of_updates(P{2, 0, 0, 0}, P{0, 1, 0, 0}), 1.0);
  EXPECT_EQ(P::get_number_of_updates(P{3, 0, 0, 0}, P{}), 0.0);
  P sum{1, 2, 0.5, 1.5};
  sum += P{3, 4, 0.25, 2.0};
  EXPECT_EQ(sum.down_count, 4);
  EXPECT_EQ(sum.up_count, 6);
  EXPECT_EQ(sum.down_sum, 0.75);
  EXPECT_EQ(sum.up_sum, 3.5);
}

}  // namespace
