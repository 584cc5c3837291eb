// Mixed-integer properties: branching priorities, integer-variable
// strategies and the start point of the mixed-integer search.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/context.h"
#include "common/test_model_fixture.h"
#include "zoquel.h"

namespace {

// Serves as the undefined start value.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A model of 5 variables, variables 1, 3 and 4 integer (4 binary).
struct MipHost : TestModel {
  MipHost() : TestModel(5, -1) {
    // The types are written straight into the context: 1 is integer, 2 is binary, and variables 0
    // and 2 stay continuous.
    zq->var_types[1] = 1;
    zq->var_types[3] = 1;
    zq->var_types[4] = 2;
  }
};

const std::string kWarnPrefix = "WARNING: Variable index ";
// The text names the plural call even when the single-variable call was used, so one helper serves
// both.
std::string strategyWarning(int j) {
  return kWarnPrefix + std::to_string(j) +
         " passed to ZQ_set_mip_intvar_strategies() does not\n"
         "         correspond to an integer variable, ignoring.\n";
}

}  // namespace

// Positive priorities are stored for integer and binary variables. Other entries are dropped or
// stored as 0 without a message, and the call still returns 0.
TEST(MipProperties, PrioritiesKeepPositiveValuesOfIntegerVariables) {
  struct Call {
    std::vector<int> vars;
    std::vector<int> values;
  };
  struct Case {
    const char* name;
    std::vector<Call> calls;
    std::vector<int> priorities;  // of variables 0 ... 4
    // Expected num_branch_priorities, which counts each positive value stored, not the variables
    // that hold one at the end.
    int count;
  };
  // In the first case variable 3 gets 5, while the 7 for variable 0 is dropped because that
  // variable is continuous, so the count is 1. In the last case 3 is stored and then replaced by
  // 0, which leaves an empty table but a count of 1.
  const Case cases[] = {
      {"integer and continuous", {{{3, 0}, {5, 7}}}, {0, 0, 0, 5, 0}, 1},
      {"binary", {{{4}, {2}}}, {0, 0, 0, 0, 2}, 1},
      {"zero then positive", {{{1, 3}, {0, 9}}}, {0, 0, 0, 9, 0}, 1},
      {"negative", {{{1}, {-3}}}, {0, 0, 0, 0, 0}, 0},
      {"same variable twice counts twice", {{{1}, {3}}, {{1}, {3}}}, {0, 3, 0, 0, 0}, 2},
      {"a later 0 clears it, the count stays", {{{1}, {3}}, {{1}, {0}}}, {0, 0, 0, 0, 0}, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs a new model because the count adds up over calls.
    MipHost h;
    for (const Call& call : c.calls) {
      EXPECT_EQ(ZQ_set_mip_branching_priorities(h.zq, int(call.vars.size()), call.vars.data(), call.values.data()),
                0);
    }
    EXPECT_EQ(std::vector<int>(h.zq->mip.branch_priorities, h.zq->mip.branch_priorities + 5), c.priorities);
    EXPECT_EQ(h.zq->mip.num_branch_priorities, c.count);
    // Unlike the strategy call, this one skips a continuous variable without a warning.
    EXPECT_EQ(h.take(), "");
  }
  MipHost h;
  EXPECT_EQ(ZQ_set_mip_branching_priority(h.zq, 4, 2), 0);
  const int all[] = {1, 1, 1, 1, 1};
  EXPECT_EQ(ZQ_set_mip_branching_priorities_all(h.zq, all), 0);
  // The single call counts 1. The call for all variables then counts the integer variables 1, 3
  // and 4, with variable 4 counted again: 1 + 3 = 4.
  EXPECT_EQ(h.zq->mip.num_branch_priorities, 4);
}

TEST(MipProperties, StrategiesOnlyForIntegerVariables) {
  {
    MipHost h;
    // Variable 2 is continuous, so the call only warns. The strategy table is created all the
    // same, with -1 in each entry that was not set.
    EXPECT_EQ(ZQ_set_mip_intvar_strategy(h.zq, 2, 1), 0);
    EXPECT_EQ(h.take(), strategyWarning(2));
    ASSERT_NE(h.zq->mip.intvar_strategies, nullptr);
    EXPECT_EQ(h.zq->mip.intvar_strategies[2], -1);
    EXPECT_EQ(h.zq->mip.num_relax_intvars, 0);
    // A warning does not put the context into the error state.
    EXPECT_EQ(h.zq->sticky_error, 0);
  }
  MipHost h;
  // Read as pairs: 1 gets 1, 3 gets 2, 4 gets 7, 0 is skipped with a warning, and 1 then gets 2.
  // The value 1 was stored once and the value 2 twice, hence the counts 1 and 2 below.
  const int vars[] = {1, 3, 4, 0, 1};
  const int values[] = {1, 2, 7, 1, 2};
  EXPECT_EQ(ZQ_set_mip_intvar_strategies(h.zq, 5, vars, values), 0);
  EXPECT_EQ(h.take(), strategyWarning(0));
  // Stored as given, 7 included; each stored 1 or 2 counts.
  EXPECT_EQ(std::vector<int>(h.zq->mip.intvar_strategies, h.zq->mip.intvar_strategies + 5),
            (std::vector<int>{-1, 2, -1, 2, 7}));
  // Still 1, although variable 1 has since changed from strategy 1 to 2.
  EXPECT_EQ(h.zq->mip.num_relax_intvars, 1);
  EXPECT_EQ(h.zq->mip.num_mpec_intvars, 2);
  // Overwriting never lowers the counts.
  EXPECT_EQ(ZQ_set_mip_intvar_strategy(h.zq, 1, 0), 0);
  EXPECT_EQ(h.zq->mip.intvar_strategies[1], 0);
  EXPECT_EQ(h.zq->mip.num_mpec_intvars, 2);
}

// A NaN entry is skipped with a warning and the rest of the array is still applied, so the call
// returns 0.
TEST(MipProperties, UndefinedStartValuesAreSkipped) {
  MipHost h;
  const int vars[] = {0, 1};
  const double values[] = {kNaN, 2.0};
  EXPECT_EQ(ZQ_set_mip_var_primal_init_values(h.zq, 2, vars, values), 0);
  EXPECT_EQ(h.take(),
            "WARNING: Initial primal value x[0] is undefined.\n"
            "         Skip initializing this variable.\n");
  EXPECT_EQ(h.zq->mip.x_init[0], 0.0);
  EXPECT_EQ(h.zq->mip.x_init[1], 2.0);
  // The continuous start point is a different one.
  EXPECT_EQ(h.zq->app_x[1], 0.0);
  // Setting the mixed-integer start point does not count as giving a continuous one, so this flag
  // keeps its value of 1.
  EXPECT_EQ(h.zq->no_initpt, 1);
  // Accepted after a solve.
  h.zq->solve_state = -1;
  // The solve state of -1 was set by hand. It stands for a solved model, which still accepts this
  // call.
  EXPECT_EQ(ZQ_set_mip_var_primal_init_value(h.zq, 4, 1.0), 0);
  EXPECT_EQ(h.zq->mip.x_init[4], 1.0);
}

// Each failure has to return its code, print its message and leave the context in the error state.
TEST(MipProperties, ArgumentErrors) {
  // The bad index sits in the middle to show that entries are handled in order: variable 4 is
  // stored before the failure, and variable 1 after it is never reached.
  const int idx[] = {4, -1, 1};
  const int iv[] = {3, 3, 3};
  const double dv[] = {1.0, 1.0, 1.0};
  const std::string badIndex =
      "ERROR: Variable index -1 outside of range.\n"
      "       The index should be less than 5 and non-negative.\n";
  struct Case {
    const char* name;
    std::function<int(ZQ_context*)> call;
    int code;
    std::string message;
    // Looks at what the failed call left in the context.
    std::function<void(ZQ_context*)> check;
  };
  // The negative count is refused before any table is created, so the pointer is still null. The
  // call for all priorities reports its null array under the name of the plural call.
  const Case cases[] = {
      {"priority index", [&](ZQ_context* zq) { return ZQ_set_mip_branching_priorities(zq, 3, idx, iv); },
       ZQ_RC_BAD_VAR_INDEX, badIndex,
       [](ZQ_context* zq) {
         EXPECT_EQ(zq->mip.branch_priorities[4], 3);
         EXPECT_EQ(zq->mip.branch_priorities[1], 0);
         EXPECT_EQ(zq->mip.num_branch_priorities, 1);
       }},
      {"strategy index", [&](ZQ_context* zq) { return ZQ_set_mip_intvar_strategies(zq, 3, idx, iv); },
       ZQ_RC_BAD_VAR_INDEX, badIndex,
       [](ZQ_context* zq) {
         // Entry 4 was written before the index -1 stopped the loop, while entry 1 still has the
         // unset value -1.
         EXPECT_EQ(zq->mip.intvar_strategies[4], 3);
         EXPECT_EQ(zq->mip.intvar_strategies[1], -1);
       }},
      {"start value index", [&](ZQ_context* zq) { return ZQ_set_mip_var_primal_init_values(zq, 3, idx, dv); },
       ZQ_RC_BAD_VAR_INDEX, badIndex,
       [](ZQ_context* zq) {
         EXPECT_EQ(zq->mip.x_init[4], 1.0);
         EXPECT_EQ(zq->mip.x_init[1], 0.0);
       }},
      {"negative count", [&](ZQ_context* zq) { return ZQ_set_mip_branching_priorities(zq, -1, idx, iv); },
       ZQ_RC_BAD_SIZE,
       "ERROR: The number of variables passed to ZQ_set_mip_branching_priorities() must be non-negative.\n",
       [](ZQ_context* zq) { EXPECT_EQ(zq->mip.branch_priorities, nullptr); }},
      {"no priorities", [&](ZQ_context* zq) { return ZQ_set_mip_branching_priorities_all(zq, nullptr); },
       ZQ_RC_NULL_POINTER,
       "ERROR: Parameter xPriorities passed to ZQ_set_mip_branching_priorities() is NULL.\n",
       [](ZQ_context*) {}},
      {"no strategies", [&](ZQ_context* zq) { return ZQ_set_mip_intvar_strategies(zq, 1, idx, nullptr); },
       ZQ_RC_NULL_POINTER, "ERROR: Parameter xStrategies passed to ZQ_set_mip_intvar_strategies() is NULL.\n",
       [](ZQ_context*) {}},
      {"no start values", [&](ZQ_context* zq) { return ZQ_set_mip_var_primal_init_values(zq, 1, nullptr, dv); },
       ZQ_RC_NULL_POINTER, "ERROR: Parameter indexVars passed to ZQ_set_mip_var_primal_init_values() is NULL.\n",
       [](ZQ_context*) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The error state lasts, so a model cannot be shared between cases.
    MipHost h;
    EXPECT_EQ(c.call(h.zq), c.code);
    EXPECT_EQ(h.take(), c.message);
    c.check(h.zq);
    EXPECT_EQ(h.zq->sticky_error, 1);
    // Variable 1 is an integer variable and 1 is an accepted strategy, so only the error state can
    // cause this refusal. It must come after the checks above, which look at the state left by the
    // failed call alone.
    EXPECT_EQ(ZQ_set_mip_intvar_strategy(h.zq, 1, 1), ZQ_RC_ILLEGAL_CALL);
  }
  // This model has no variables yet, so the call is refused before index 0 matters. The message
  // again names the plural call.
  TestModel none(-1, -1);
  EXPECT_EQ(ZQ_set_mip_var_primal_init_value(none.zq, 0, 1.0), ZQ_RC_ILLEGAL_CALL);
  EXPECT_EQ(none.take(), "ERROR: ZQ_add_var*() must be called before ZQ_set_mip_var_primal_init_values().\n");
}
