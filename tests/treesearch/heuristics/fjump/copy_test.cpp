/*
 * Builds a small model through the C API of the solver library, copies it with
 * `copy_problem_from_zc` into the `Problem` used by the local search, and compares the result with
 * rows and values worked out by hand. `Context` owns the library handle, and `rows_of` turns the
 * copied rows into plain values that can be compared exactly. The copy takes optional task data:
 * with a null pointer the rows come from the model alone, while a task with a pooled solution can
 * add one more row that bounds the objective. The target `Problem` has to be empty before the
 * copy, since its counts are checked against the context.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>

#include "core/context.h"
#include "treesearch/heuristics/fjump/fjump_fixture.h"
#include "treesearch/search/mip_fixture_util.h"
#include "treesearch/search/solution.h"
#include "zoquel.h"

namespace {

using zoquel::Equal;
using zoquel::GreaterEqual;
using zoquel::LessEqual;
using zoquel::LocalSearchParameters;
using zoquel::Problem;

// x0 integer [0, 10], x1 binary, x2 free continuous, x3 continuous [2, inf):
//   row 0: x0 + x1                 free
//   row 1: 1 <= x0 + 2 x1 <= 3
//   row 2: x0 + x2 = 4
//   row 3: x1 + 2 x3 - x1 + x3 <= 7   (x1 cancels, x3 sums to 3)
//   row 4: no linear term
// objective x0 + 2 x3.
struct Context {
  ZQ_context* zq = nullptr;
  // The `EXPECT_EQ` checks record a failed call but don't stop the constructor, so a test may go
  // on with a half-built model after a failure here.
  explicit Context(int goal = ZQL_OBJGOAL_MINIMIZE) {
    EXPECT_EQ(ZQ_new(&zq), 0);
    EXPECT_EQ(ZQ_set_int_param(zq, ZQ_PARAM_OUTLEV, 0), 0);
    EXPECT_EQ(ZQ_add_vars(zq, 4, nullptr), 0);
    int const idx[4] = {0, 1, 2, 3};
    // The entries of magnitude 1.797e308 are the largest finite double and stand for a missing
    // bound: x2 is free on both sides and x3 has no upper limit.
    double const lo[4] = {0, 0, -1.7976931348623157e308, 2}, up[4] = {10, 1, 1.7976931348623157e308,
                                                                        1.7976931348623157e308};
    int const types[4] = {ZQL_VARTYPE_INTEGER, ZQL_VARTYPE_BINARY, ZQL_VARTYPE_CONTINUOUS, ZQL_VARTYPE_CONTINUOUS};
    EXPECT_EQ(ZQ_set_var_lobnds(zq, 4, idx, lo), 0);
    EXPECT_EQ(ZQ_set_var_upbnds(zq, 4, idx, up), 0);
    EXPECT_EQ(ZQ_set_var_types(zq, 4, idx, types), 0);
    EXPECT_EQ(ZQ_add_cons(zq, 5, nullptr), 0);
    // The three arrays are parallel triplets of row, variable and coefficient. Row 3 names x1 and
    // x3 twice on purpose: x1 adds up to 1 - 1 = 0 and x3 to 2 + 1 = 3, so the copy has to merge
    // repeated entries and drop the one that cancels.
    int const cons[10] = {0, 0, 1, 1, 2, 2, 3, 3, 3, 3};
    int const vars[10] = {0, 1, 0, 1, 0, 2, 1, 3, 1, 3};
    double const coefs[10] = {1, 1, 1, 2, 1, 1, 1, 2, -1, 1};
    EXPECT_EQ(ZQ_add_con_linear_struct(zq, 10, cons, vars, coefs), 0);
    // Row 0 is given no bound in this block, which is what leaves it free.
    EXPECT_EQ(ZQ_set_con_lobnd(zq, 1, 1.0), 0);
    EXPECT_EQ(ZQ_set_con_upbnd(zq, 1, 3.0), 0);
    EXPECT_EQ(ZQ_set_con_eqbnd(zq, 2, 4.0), 0);
    EXPECT_EQ(ZQ_set_con_upbnd(zq, 3, 7.0), 0);
    // Row 4 has a bound but no terms, so it reads 0 <= 1. It holds at every point, and the tests
    // expect no copied row for it.
    EXPECT_EQ(ZQ_set_con_upbnd(zq, 4, 1.0), 0);
    int const ov[2] = {0, 3};
    double const oc[2] = {1.0, 2.0};
    EXPECT_EQ(ZQ_add_obj_linear_struct(zq, 2, ov, oc), 0);
    EXPECT_EQ(ZQ_set_obj_goal(zq, goal), 0);
  }
  ~Context() { EXPECT_EQ(ZQ_free(&zq), 0); }
};

struct RowView {
  zoquel::RowType type;
  double rhs;
  std::vector<std::pair<long long, double>> terms;
  // The defaulted comparison is exact, also for the doubles. That works here because the expected
  // coefficients and right-hand sides are small whole numbers.
  bool operator==(RowView const&) const = default;
};

// Terms are sorted by variable id, so a comparison doesn't depend on the order of terms inside a
// row. The order of the rows themselves is kept and therefore tested.
std::vector<RowView> rows_of(Problem const& p) {
  std::vector<RowView> rows;
  for (auto const& c : p.constraints) {
    RowView r{c.type, c.rhs, {}};
    for (auto const& t : c.row) r.terms.push_back({t.variable_id, t.coefficient});
    std::sort(r.terms.begin(), r.terms.end());
    rows.push_back(r);
  }
  return rows;
}

TEST(FjumpCopy, VariablesRowsAndCostsFromTheContext) {
  // Both settings of `splitEqualities` run on the same model. They differ just in row 2, which is
  // copied either as one equality or as a pair of inequalities.
  for (bool split : {false, true}) {
    Context ctx;
    LocalSearchParameters params;
    params.splitEqualities = split;
    Problem p(params);
    p.copy_problem_from_zc(nullptr, ctx.zq);
    ASSERT_EQ(p.variables.size(), 4u);
    // The integer x0 is stored with type 1 and the binary x1 with type 2.
    EXPECT_EQ(p.variables[0].type, 1);
    EXPECT_EQ(p.variables[1].type, 2);
    EXPECT_EQ(p.variables[3].lb, 2.0);
    EXPECT_EQ(p.variables[0].cost, 1.0);
    EXPECT_EQ(p.variables[3].cost, 2.0);
    // Start values are ready right after the copy: 0 for x0 and x1 from their lower bounds, 0 for
    // the free x2, and 2 for x3, whose lower bound is 2.
    EXPECT_EQ(p.values, (std::vector<double>{0, 0, 0, 2}));
    // The ranged row 1 becomes two rows with the same terms, the >= 1 side before the <= 3 side.
    // Free row 0 leaves nothing.
    std::vector<RowView> expected = {{GreaterEqual, 1, {{0, 1}, {1, 2}}}, {LessEqual, 3, {{0, 1}, {1, 2}}}};
    if (split) {
      expected.push_back({GreaterEqual, 4, {{0, 1}, {2, 1}}});
      expected.push_back({LessEqual, 4, {{0, 1}, {2, 1}}});
    } else {
      expected.push_back({Equal, 4, {{0, 1}, {2, 1}}});
    }
    expected.push_back({LessEqual, 7, {{3, 3}}});
    EXPECT_EQ(rows_of(p), expected) << split;
    // The count follows the copied rows, not the ten input triplets: 2 + 2 + 2 + 1 = 7 terms
    // without the split and 9 with it.
    long long nnz = 0;
    for (auto const& r : expected) nnz += (long long)r.terms.size();
    EXPECT_EQ(p.nnz, nnz);
    EXPECT_EQ(p.variables[2].column.size(), split ? 2u : 1u);  // the free row reaches no column
  }
}

// The copy checks its counts against the context: a model that already
// holds variables or rows does not pass.
TEST(FjumpCopy, CountChecksRejectAModelThatWasNotEmpty) {
  // A case puts one extra variable or one extra row into the problem before the copy, so that
  // exactly one of the two counts is off.
  struct Case {
    char const* text;
    bool add_variable;
  } const cases[] = {
      {"Feasibility Jump: : Number of variable copied does not match the number of variable in the zoquel context.",
       true},
      {"Feasibility Jump: Number of constraints doesnot match when copying the problem from the zoquel context.",
       false},
  };
  for (Case const& c : cases) {
    Context ctx;
    LocalSearchParameters params;
    Problem p(params);
    if (c.add_variable)
      p.add_variable(0, 0, 1, 0);
    else
      p.add_constraint(LessEqual, 1.0);
    // Reaching `ADD_FAILURE` means the copy accepted the filled problem. An exception of another
    // type isn't caught here and fails the test through the framework.
    try {
      p.copy_problem_from_zc(nullptr, ctx.zq);
      ADD_FAILURE() << "no exception: " << c.text;
    } catch (std::invalid_argument const& e) {
      EXPECT_EQ(std::string(e.what()), c.text);
    }
  }
}

TEST(FjumpCopy, CutoffRowFromTheBestPooledSolution) {
  // `type` is compared only where `expect_row` is true; in the other two cases its value has no
  // effect.
  struct Case {
    int goal;
    bool lp;
    bool pooled;
    bool expect_row;
    zoquel::RowType type;
  } const cases[] = {
      {ZQL_OBJGOAL_MINIMIZE, true, true, true, LessEqual},
      {ZQL_OBJGOAL_MAXIMIZE, true, true, true, GreaterEqual},
      {ZQL_OBJGOAL_MINIMIZE, false, true, false, LessEqual},
      {ZQL_OBJGOAL_MINIMIZE, true, false, false, LessEqual},
  };
  for (Case const& c : cases) {
    Context ctx(c.goal);
    // The flag is written straight into the context, so the same model can be presented as linear
    // or not. With the flag at 0 no cutoff row is expected, even with a pooled solution.
    ctx.zq->pclass.is_lp = c.lp ? 1 : 0;
    mipfix::Machine machine(ctx.zq, 1);
    mipfix::OfflineTask task(machine);
    if (c.pooled) {
      // The point has objective 4 + 2 * 48 = 100, the value handed to the solution below. The
      // activities match it too, such as 3 * 48 = 144 in row 3. That is above the row's limit of
      // 7, so the point serves for its objective, not as a feasible point of the model.
      double const x[4] = {4, 0, 0, 48};
      double const cons[5] = {4, 4, 4, 144, 0};
      task.record.solution_pool->add_solution(
          std::make_shared<zoquel::Solution>(machine, x, cons, 100.0, 0.0, 0.0, "T"));
    }
    LocalSearchParameters params;
    Problem p(params);
    p.copy_problem_from_zc(&task.data, ctx.zq);
    std::vector<RowView> rows = rows_of(p);
    // The model alone gives four rows with the equality kept whole: two for row 1, one for row 2
    // and one for row 3. The cutoff makes it five.
    ASSERT_EQ(rows.size(), c.expect_row ? 5u : 4u);
    if (c.expect_row) {
      // The cutoff comes last and carries the objective x0 + 2 x3 as its terms. When minimising it
      // reads x0 + 2 x3 <= 98, below the pooled objective of 100.
      EXPECT_EQ(rows.back(), (RowView{c.type, 98.0, {{0, 1.0}, {3, 2.0}}}));
    }
  }
}

}  // namespace
