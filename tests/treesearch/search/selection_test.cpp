// What a node branches on: the most fractional variable and the GUB split.
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "core/context.h"
#include "treesearch/search/decision.h"
#include "treesearch/search/gub.h"
#include "treesearch/search/selection.h"
#include "zoquel.h"

namespace {

using zoquel::BranchingDecisionGub;
using zoquel::BranchingDecisionVariable;

// A loaded context with the given variable types, bounds [0, up], linear
// rows (sum of the listed variables, equality to 1 or at most 1) and the
// point x.
struct Model {
  struct Row {
    std::vector<int> vars;
    bool equality;
  };
  ZQ_context* zq = nullptr;
  MinlpGubType* gubs = nullptr;

  // The calls are checked with EXPECT because ASSERT returns from its function and gtest does not
  // allow that in a constructor. The number of variables comes from types, and up is indexed
  // without a check, so it needs at least as many entries.
  Model(std::vector<int> const& types, std::vector<double> const& up, std::vector<Row> const& rows = {}) {
    int const n = int(types.size());
    EXPECT_EQ(ZQ_new(&zq), 0);
    EXPECT_EQ(ZQ_set_int_param(zq, ZQ_PARAM_OUTLEV, 0), 0);
    EXPECT_EQ(ZQ_add_vars(zq, n, nullptr), 0);
    for (int j = 0; j < n; ++j) {
      EXPECT_EQ(ZQ_set_var_type(zq, j, types[std::size_t(j)]), 0);
      EXPECT_EQ(ZQ_set_var_lobnd(zq, j, 0.0), 0);
      EXPECT_EQ(ZQ_set_var_upbnd(zq, j, up[std::size_t(j)]), 0);
    }
    if (!rows.empty()) {
      EXPECT_EQ(ZQ_add_cons(zq, int(rows.size()), nullptr), 0);
      for (int i = 0; i < int(rows.size()); ++i) {
        for (int v : rows[std::size_t(i)].vars) {
          EXPECT_EQ(ZQ_add_con_linear_term(zq, i, v, 1.0), 0);
        }
        if (rows[std::size_t(i)].equality) {
          EXPECT_EQ(ZQ_set_con_lobnd(zq, i, 1.0), 0);
        }
        EXPECT_EQ(ZQ_set_con_upbnd(zq, i, 1.0), 0);
      }
    }
    EXPECT_EQ(ZQ_update(zq), 0);
    // This follows ZQ_update so that the GUBs are built from a context that already holds the
    // rows. Without rows gubs stays null, and the destructor passes that null on.
    if (!rows.empty()) gubs = GUBconstruct(zq);
  }
  ~Model() {
    GUBdestruct(gubs);
    ZQ_free(&zq);
  }
  // The point goes straight into the context's own array without a length check, so x must not be
  // longer than the number of variables.
  void at(std::vector<double> const& x) { std::copy(x.begin(), x.end(), zq->app_x); }
  // A variable decision comes as two branches, and the index is read from the first. The cast is
  // to a reference, so a decision of another type throws std::bad_cast and fails the test.
  long long chosen() {
    auto d = zoquel::branching_variable(zq, zoquel::branching_most_fractional_strictly_better);
    EXPECT_EQ(d.size(), 2u);
    return dynamic_cast<BranchingDecisionVariable const&>(*d[0]).variable_index;
  }
};

TEST(MipVariableSelection, MostFractionalWithPrioritiesBoundsAndBinariesFirst) {
  Model m({1, 1, 1, 1}, {10, 10, 10, 10});
  // The distances to the nearest integer are 0, 0.5, 0.3 and 0.5. Variables 1 and 3 tie, and since
  // a later one must be strictly better, variable 1 stays chosen.
  m.at({1.0, 2.5, 3.3, 4.5});
  EXPECT_EQ(m.chosen(), 1);
  auto d = zoquel::branching_variable(m.zq, zoquel::branching_most_fractional_strictly_better);
  auto const& up = dynamic_cast<BranchingDecisionVariable const&>(*d[0]);
  // The first decision is the upper branch: 2.5 rounded up gives the new lower bound 3.
  EXPECT_EQ(up.new_lower_bound, 3.0);
  EXPECT_EQ(up.preference, 0.0);

  Model b({1, 1, 2, 1}, {10, 10, 1, 10});
  // The binary is only 0.3 from an integer while two general integers are at 0.5, so its type
  // outranks the distance.
  b.at({1.0, 2.5, 0.3, 4.5});
  EXPECT_EQ(b.chosen(), 2);

  // Priority outranks distance too: variable 2 is at 0.3 and wins over the two at 0.5.
  int const priorities[4] = {0, 0, 5, 0};
  ASSERT_EQ(ZQ_set_mip_branching_priorities_all(m.zq, priorities), 0);
  EXPECT_EQ(m.chosen(), 2);

  Model out({1, 1, 1}, {10, 10, 10});
  out.at({1.0, 2.1, 3.5});
  // The bound is tightened after the point is set. Variable 2 would win with 0.5, but is passed
  // over for variable 1 with 0.1.
  ZQ_set_var_upbnd(out.zq, 2, 3.0);  // x2 = 3.5 lies outside its bounds
  EXPECT_EQ(out.chosen(), 1);
}

TEST(MipVariableSelection, FixedIntegersOfLpModelsAndNoCandidate) {
  Model m({1, 0, 1}, {10, 10, 10});
  m.at({2.0, 0.5, 3.0});
  try {
    zoquel::branching_variable(m.zq, zoquel::branching_most_fractional_strictly_better);
    ADD_FAILURE() << "a continuous variable was chosen";
  } catch (std::logic_error const& e) {
    EXPECT_STREQ(e.what(), "No variable found to branch on in variable branching.");
  }
  // Bounds of [2, 2] fix the integer, yet at 2.4 it is still chosen as the one fractional integer.
  // Setting is_lp afterwards is the sole change that turns the same point into "no candidate".
  ZQ_set_var_lobnd(m.zq, 0, 2.0);
  ZQ_set_var_upbnd(m.zq, 0, 2.0);
  m.at({2.4, 0.5, 3.0});
  EXPECT_EQ(m.chosen(), 0);
  m.zq->pclass.is_lp = 1;
  EXPECT_THROW(m.chosen(), std::logic_error);
}

std::vector<long long> gubVariables(zoquel::AbstractBranchingDecision const& d) {
  return dynamic_cast<BranchingDecisionGub const&>(d).variables;
}

TEST(MipGubSelection, SplitsTheFreeVariablesOfAQualifyingEqualityGub) {
  // p q r s t = 0 ... 4: p and r fractional.
  Model m({2, 2, 2, 2, 2}, {1, 1, 1, 1, 1}, {{{0, 1, 2, 3, 4}, true}});
  ASSERT_NE(m.gubs, nullptr);
  m.at({0.5, 0.0, 0.5, 0.0, 0.0});
  auto d = zoquel::branching_gub(m.zq, m.gubs);
  ASSERT_EQ(d.size(), 2u);
  // The five free variables are divided without overlap, and the fractional ones, 0 and 2, land in
  // different lists, so each branch holds one of them.
  EXPECT_EQ(gubVariables(*d[0]), (std::vector<long long>{0, 3, 4}));
  EXPECT_EQ(gubVariables(*d[1]), (std::vector<long long>{1, 2}));
  EXPECT_EQ(d[0]->preference, 0.0);
  EXPECT_EQ(d[1]->preference, 0.0);

  // A variable fixed by its bounds is neither free nor in a list.
  ZQ_set_var_upbnd(m.zq, 3, 0.0);
  // Four free variables remain and the GUB still qualifies, which marks the boundary to the case
  // with three free variables in the next test.
  d = zoquel::branching_gub(m.zq, m.gubs);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(gubVariables(*d[0]), (std::vector<long long>{0, 4}));
  EXPECT_EQ(gubVariables(*d[1]), (std::vector<long long>{1, 2}));
  EXPECT_TRUE(zoquel::branching_gub(m.zq, nullptr).empty());
}

TEST(MipGubSelection, GubsThatAreNeverChosen) {
  struct Case {
    char const* what;
    std::vector<int> vars;
    bool equality;
    std::vector<double> x;
  };
  Case const cases[] = {
      {"three free variables", {0, 1, 2}, true, {0.5, 0.5, 0.0, 0.0, 0.0}},
      {"one fractional variable", {0, 1, 2, 3}, true, {0.5, 0.0, 0.0, 0.0, 0.0}},
      {"an inequality", {0, 1, 2, 3, 4}, false, {0.5, 0.0, 0.5, 0.0, 0.0}},
  };
  for (Case const& c : cases) {
    Model m({2, 2, 2, 2, 2}, {1, 1, 1, 1, 1}, {{c.vars, c.equality}});
    ASSERT_NE(m.gubs, nullptr);
    // The row must be recognised as a GUB first. Otherwise the empty result below would come from
    // having no GUB at all and would say nothing about the selection.
    ASSERT_EQ(GUBgetNumberGubs(m.gubs), 1) << c.what;
    m.at(c.x);
    EXPECT_TRUE(zoquel::branching_gub(m.zq, m.gubs).empty()) << c.what;
  }
}

TEST(MipGubSelection, PriorityThenMoreFreeVariablesChoose) {
  // GUB A: 0 ... 4 (5 free), GUB B: 5 ... 10 (6 free); both with two
  // fractional variables.
  Model m(std::vector<int>(11, 2), std::vector<double>(11, 1.0),
          {{{0, 1, 2, 3, 4}, true}, {{5, 6, 7, 8, 9, 10}, true}});
  // Both GUBs have two variables at 0.5, so the count of fractional variables cannot decide
  // between them.
  m.at({0.5, 0.5, 0, 0, 0, 0.5, 0.5, 0, 0, 0, 0});
  auto d = zoquel::branching_gub(m.zq, m.gubs);
  ASSERT_EQ(d.size(), 2u);
  // The GUBs share no variable, so the first index of the first list tells which one was split: 5
  // for B, 0 for A.
  EXPECT_EQ(gubVariables(*d[0]).front(), 5);
  std::vector<int> priorities(11, 0);
  // A priority on a single member, here variable 1, is enough to lift GUB A over the larger GUB B.
  priorities[1] = 3;
  ASSERT_EQ(ZQ_set_mip_branching_priorities_all(m.zq, priorities.data()), 0);
  d = zoquel::branching_gub(m.zq, m.gubs);
  ASSERT_EQ(d.size(), 2u);
  EXPECT_EQ(gubVariables(*d[0]).front(), 0);
}

}  // namespace
