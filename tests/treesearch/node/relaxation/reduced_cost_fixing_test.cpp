// Reduced-cost fixing at a solved LP node: the strict comparisons with the
// cutoff in both senses, the sign tolerance, the variables never tested,
// and a reduced cost of the wrong sign, which skips its variable.
#include <gtest/gtest.h>

#include <cfloat>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "core/context.h"
#include "treesearch/node/relaxation/linear_relaxation.h"
#include "zoquel.h"

namespace {

using Fixings = std::vector<std::pair<long long, double>>;
constexpr double kInf = std::numeric_limits<double>::infinity();

int collect(char const* text, void* user) {
  static_cast<std::string*>(user)->append(text);
  return 0;
}

// min or max c x over x in [0, 5], solved as a continuous problem; then the
// variable's type, its point and the objective value are set as a node's
// solved relaxation would hold them.
struct Node {
  ZQ_context* zq = nullptr;
  std::string out;
  Node(int goal, double c, int type, double x, double f) {
    EXPECT_EQ(ZQ_new(&zq), 0);
    ZQ_set_puts_callback(zq, collect, &out);
    ZQ_set_int_param(zq, ZQ_PARAM_OUTLEV, 0);
    ZQ_add_vars(zq, 1, nullptr);
    ZQ_set_var_lobnd(zq, 0, 0.0);
    ZQ_set_var_upbnd(zq, 0, 5.0);
    ZQ_set_var_type(zq, 0, ZQL_VARTYPE_CONTINUOUS);
    int const v[1] = {0};
    double const k[1] = {c};
    ZQ_add_obj_linear_struct(zq, 1, v, k);
    ZQ_set_obj_goal(zq, goal);
    EXPECT_EQ(ZQ_solve(zq), 0);
    zq->var_types[0] = type;
    zq->app_x[0] = x;
    zq->obj_value = f;
  }
  ~Node() { ZQ_free(&zq); }
  Node(Node const&) = delete;
  Node& operator=(Node const&) = delete;
};

TEST(ReducedCostFixing, CasesOfOneVariable) {
  int const MIN = ZQL_OBJGOAL_MINIMIZE, MAX = ZQL_OBJGOAL_MAXIMIZE, INT = ZQL_VARTYPE_INTEGER;
  struct Case {
    char const* name;
    int goal;
    double rc;
    int type;
    double x, f, cutoff;
    Fixings expected;
  };
  Case const cases[] = {
      {"min at lower, 13 > 12", MIN, 3, INT, 0, 10, 12, {{0, 0.0}}},
      {"min at lower, 12 is not above 12", MIN, 2, INT, 0, 10, 12, {}},
      {"max at upper, 7 < 8", MAX, 3, INT, 5, 10, 8, {{0, 5.0}}},
      {"max at upper, 8 is not below 8", MAX, 2, INT, 5, 10, 8, {}},
      {"min without incumbent", MIN, 3, INT, 0, 10, kInf, {}},
      {"max without incumbent", MAX, 3, INT, 5, 10, -kInf, {}},
      {"continuous variable", MIN, 3, ZQL_VARTYPE_CONTINUOUS, 0, 10, 12, {}},
      {"strictly inside its bounds", MIN, 3, INT, 2, 10, 12, {}},
      {"rc -5e-7 within the tolerance 1e-6 at f 0.5", MIN, -5e-7, INT, 0, 0.5, 0.4, {{0, 0.0}}},
      {"rc -2e-6 beyond the tolerance 1e-6 at f 0.5: skipped", MIN, -2e-6, INT, 0, 0.5, 0.4, {}},
      {"rc -50 within the tolerance 100 at f 1e8", MIN, -50, INT, 0, 1e8, 0, {{0, 0.0}}},
      {"rc -50 beyond the tolerance at f 0.5: skipped", MIN, -50, INT, 0, 0.5, 0, {}},
      {"max at lower, wrong sign: skipped", MAX, 3, INT, 0, 10, 20, {}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    Node node(c.goal, c.rc, c.type, c.x, c.f);
    EXPECT_EQ(zoquel::reduced_cost_fixings(node.zq, c.cutoff), c.expected);
  }
}

TEST(ReducedCostFixing, WrongSignIsLoggedUnderMipDebug) {
  Node node(ZQL_OBJGOAL_MINIMIZE, -2e-6, ZQL_VARTYPE_INTEGER, 0, 0.5);
  ZQ_set_int_param(node.zq, ZQ_PARAM_MIP_DEBUG, 1);
  ZQ_set_int_param(node.zq, ZQ_PARAM_OUTLEV, 1);
  EXPECT_EQ(zoquel::reduced_cost_fixings(node.zq, 0.4, node.zq), Fixings{});
  EXPECT_EQ(node.out,
            "reduced_costs- variable_id: 0; lb: 0.000000; x: 0.000000; ub: 5.000000; obj: -0.000002; rc: "
            "-0.000002; relobj: 0.500000; tol: 0.000001; cutoff: 0.400000.\n");
}

// min -x - 2y  s.t.  x + y <= 3.5,  x in [0, 10], y in [0, 1]: (2.5, 1),
// f = -4.5, multiplier 1, so y's reduced cost is -2 + 1 = -1 and leaving
// its upper bound gives -3.5.
TEST(ReducedCostFixing, ReducedCostsIncludeTheConstraintMultipliers) {
  for (double cutoff : {-4.0, -3.0}) {
    SCOPED_TRACE(cutoff);
    ZQ_context* zq = nullptr;
    ASSERT_EQ(ZQ_new(&zq), 0);
    ZQ_set_int_param(zq, ZQ_PARAM_OUTLEV, 0);
    ZQ_add_vars(zq, 2, nullptr);
    int const v[2] = {0, 1};
    double const lo[2] = {0, 0}, up[2] = {10, 1};
    int const continuous[2] = {ZQL_VARTYPE_CONTINUOUS, ZQL_VARTYPE_CONTINUOUS};
    ZQ_set_var_lobnds(zq, 2, v, lo);
    ZQ_set_var_upbnds(zq, 2, v, up);
    ZQ_set_var_types(zq, 2, v, continuous);
    ZQ_add_cons(zq, 1, nullptr);
    int const r[2] = {0, 0};
    double const a[2] = {1, 1};
    ZQ_add_con_linear_struct(zq, 2, r, v, a);
    ZQ_set_con_upbnd(zq, 0, 3.5);
    double const c[2] = {-1, -2};
    ZQ_add_obj_linear_struct(zq, 2, v, c);
    ASSERT_EQ(ZQ_solve(zq), 0);
    zq->var_types[0] = zq->var_types[1] = ZQL_VARTYPE_INTEGER;
    Fixings const expected = cutoff == -4.0 ? Fixings{{1, 1.0}} : Fixings{};
    EXPECT_EQ(zoquel::reduced_cost_fixings(zq, cutoff), expected);
    ZQ_free(&zq);
  }
}

}  // namespace
