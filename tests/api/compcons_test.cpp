// Complementarity constraints: the declaration of the pairs and the
// per-pair tolerances, scale factors and names.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "eval/complementarity.h"
#include "core/context.h"
#include "common/test_model_fixture.h"
#include "zoquel.h"

namespace {

// Returns one entry per variable: the index of its partner, or -1. A null cc_partner reads as all
// -1, so callers can compare against the same vector whether or not the array exists. Pairs {0,1}
// and {3,2} over four variables give {1, 0, 3, 2}.
std::vector<int> partners(const ZQ_context* zq) {
  if (!zq->cc_partner) return std::vector<int>(size_t(zq->app_n), -1);
  return std::vector<int>(zq->cc_partner, zq->cc_partner + zq->app_n);
}

// Splits the pairs into the two parallel index lists the API takes. An empty types list stands for
// ZQ_CCTYPE_VAR on each pair; a list given by the caller must hold at least one type per pair,
// because its length is not compared with the pair count here.
int setPairs(ZQ_context* zq, std::vector<std::pair<int, int>> pairs, std::vector<int> types = {}) {
  std::vector<int> a, b;
  for (auto [x, y] : pairs) {
    a.push_back(x);
    b.push_back(y);
  }
  if (types.empty()) types.assign(pairs.size(), ZQ_CCTYPE_VAR);
  return ZQ_set_compcons(zq, int(pairs.size()), types.data(), a.data(), b.data());
}

}  // namespace

TEST(Compcons, PairsAreDeclaredOnce) {
  TestModel h(4, -1);
  EXPECT_EQ(setPairs(h.zq, {{0, 1}, {2, 3}}), 0);
  int ncc = -1;
  EXPECT_EQ(ZQ_get_number_compcons(h.zq, &ncc), 0);
  EXPECT_EQ(ncc, 2);
  EXPECT_EQ(h.zq->ccidx_list1[0], 0);
  EXPECT_EQ(h.zq->ccidx_list2[0], 1);
  EXPECT_EQ(h.zq->ccidx_list1[1], 2);
  EXPECT_EQ(h.zq->ccidx_list2[1], 3);
  EXPECT_EQ(partners(h.zq), (std::vector<int>{1, 0, 3, 2}));
  // Declaring pairs has to mark the problem structure as changed, not merely fill the lists.
  EXPECT_EQ(h.zq->structure_changed, 1);
  EXPECT_EQ(h.take(), "");

  // The pair {0, 1} repeats one already declared, yet the message is about the second call, so the
  // call-once rule is applied before the pairs are looked at.
  EXPECT_EQ(setPairs(h.zq, {{0, 1}}), ZQ_RC_ILLEGAL_CALL);
  EXPECT_EQ(h.take(), "ERROR: Can only call ZQ_set_compcons once to set all complementarities.\n");
  // This refusal is only returned, not recorded. The first declaration stays in force, and a
  // tolerance for index 1, the last of the two pairs, is still accepted below.
  EXPECT_EQ(h.zq->sticky_error, 0);
  EXPECT_EQ(h.zq->return_code, 0);
  EXPECT_EQ(h.zq->num_compcons, 2);
  EXPECT_EQ(ZQ_set_compcon_feastol(h.zq, 1, 1e-6), 0);
}

// Refusals after the argument checks are only returned: nothing is kept,
// the context stays usable and a corrected call succeeds.
TEST(Compcons, RefusedPairsLeaveNoTrace) {
  // An empty types list lets setPairs fill in the default type; the message is compared in full,
  // including its line breaks.
  struct Case {
    const char* name;
    std::vector<std::pair<int, int>> pairs;
    std::vector<int> types;
    int code;
    std::string message;
  };
  // Several rows put a good pair {0, 1} before the bad one, so a partner entry left over from it
  // would show up in the checks. The last row passes five pairs for four variables; its pairs also
  // repeat variables, but the expected code is the one for the count and no text is printed.
  const Case cases[] = {
      {"variable in two pairs", {{0, 1}, {1, 2}}, {}, ZQ_RC_BAD_CON_INDEX,
       "ERROR: Zoquel only allows a variable to appear once in a complementarity constraint.\n"
       "Variable 1 appears more than once.  Please reformulate.\n"},
      {"second variable already paired", {{0, 1}, {3, 0}}, {}, ZQ_RC_BAD_CON_INDEX,
       "ERROR: Zoquel only allows a variable to appear once in a complementarity constraint.\n"
       "Variable 0 appears more than once.  Please reformulate.\n"},
      {"variable paired with itself", {{0, 1}, {2, 2}}, {}, ZQ_RC_BAD_CON_INDEX,
       "ERROR: Zoquel only allows a variable to appear once in a complementarity constraint.\n"
       "Variable 2 appears more than once.  Please reformulate.\n"},
      {"bad type", {{0, 1}}, {1}, ZQ_RC_ILLEGAL_CALL,
       "ERROR: The current version of Zoquel only supports complementarity constraints\n"
       "       of type ZQ_CCTYPE_VAR (two non-negative variables). ccTypes[0] is\n"
       "       marked as an invalid type.\n"},
      {"negative second index", {{0, 1}, {2, -3}}, {}, ZQ_RC_BAD_CON_INDEX,
       "ERROR: A negative variable index was passed to ZQ_set_compcons().\n"
       "       indexComps2[1]=-3.\n"},
      {"first index too large", {{4, 1}}, {}, ZQ_RC_BAD_CON_INDEX,
       "ERROR: Variable index passed to ZQ_set_compcons() is out of bounds.\n"
       "       indexComps1[0]=4 (must be less than 4).\n"},
      {"more pairs than variables", {{0, 1}, {2, 3}, {0, 2}, {1, 3}, {0, 3}}, {}, ZQ_RC_BAD_CONSTRAINT, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row needs its own model: the corrected call at the end of the loop succeeds, and any
    // later declaration on that context would be refused as a second call.
    TestModel h(4, -1);
    EXPECT_EQ(setPairs(h.zq, c.pairs, c.types), c.code);
    EXPECT_EQ(h.take(), c.message);
    EXPECT_EQ(h.zq->num_compcons, 0);
    EXPECT_EQ(partners(h.zq), (std::vector<int>{-1, -1, -1, -1}));
    EXPECT_EQ(h.zq->sticky_error, 0);
    EXPECT_EQ(h.zq->return_code, 0);
    // A refused call must not count as the one permitted call. The second pair is given as {3, 2}
    // to show that the partner entries do not depend on the order inside a pair.
    EXPECT_EQ(setPairs(h.zq, {{0, 1}, {3, 2}}), 0);
    EXPECT_EQ(h.zq->num_compcons, 2);
    EXPECT_EQ(partners(h.zq), (std::vector<int>{1, 0, 3, 2}));
  }
}

TEST(Compcons, ArgumentAndCallOrderErrorsAreRecorded) {
  const int t[] = {0};
  const int a[] = {0};
  // The model is built with n variables and solve_state is then written directly, so the
  // call-order rows need no real solve.
  struct Case {
    const char* name;
    int n;  // variables; -1 none added
    int solve_state;
    std::function<int(ZQ_context*)> call;
    int code;
    const char* message;
  };
  // The list a is passed as both index lists, which would pair variable 0 with itself. That does
  // not matter, since each row is refused before the pairs are examined.
  const Case cases[] = {
      {"no variables", -1, 0, [&](ZQ_context* zq) { return ZQ_set_compcons(zq, 1, t, a, a); }, ZQ_RC_ILLEGAL_CALL,
       "ERROR: ZQ_add_var*() must be called before ZQ_set_compcons().\n"},
      {"after a solve", 2, -1, [&](ZQ_context* zq) { return ZQ_set_compcons(zq, 1, t, a, a); }, ZQ_RC_ILLEGAL_CALL,
       "ERROR: ZQ_set_compcons() cannot be called to modify the existing problem\n"
       "       after a solve.\n"},
      {"negative count", 2, 0, [&](ZQ_context* zq) { return ZQ_set_compcons(zq, -1, t, a, a); }, ZQ_RC_BAD_SIZE,
       "ERROR: The number of complementarity constraints passed to ZQ_set_compcons() must be non-negative.\n"},
      {"no types", 2, 0, [&](ZQ_context* zq) { return ZQ_set_compcons(zq, 1, nullptr, a, a); },
       ZQ_RC_NULL_POINTER, "ERROR: Parameter ccTypes passed to ZQ_set_compcons() is NULL.\n"},
      {"no second list", 2, 0, [&](ZQ_context* zq) { return ZQ_set_compcons(zq, 1, t, a, nullptr); },
       ZQ_RC_NULL_POINTER, "ERROR: Parameter indexComps2 passed to ZQ_set_compcons() is NULL.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestModel h(c.n, -1);
    h.zq->solve_state = c.solve_state;
    EXPECT_EQ(c.call(h.zq), c.code);
    EXPECT_EQ(h.take(), c.message);
    // Unlike the refused pairs in the test above, these errors are recorded: both sticky_error and
    // return_code are set on the context.
    EXPECT_EQ(h.zq->sticky_error, 1);
    EXPECT_EQ(h.zq->return_code, c.code);
    EXPECT_EQ(h.zq->num_compcons, 0);
  }
  TestModel h(2, -1);
  // With a count of zero the lists are not needed, so null pointers are accepted and the call
  // succeeds.
  EXPECT_EQ(ZQ_set_compcons(h.zq, 0, nullptr, nullptr, nullptr), 0);
  // Both arguments are null here and the context error wins; the result pointer is only reported
  // once the context is valid.
  EXPECT_EQ(ZQ_get_number_compcons(nullptr, nullptr), ZQ_RC_BAD_CONTEXT);
  EXPECT_EQ(ZQ_get_number_compcons(h.zq, nullptr), ZQ_RC_NULL_POINTER);
}

TEST(Compcons, PerPairFamiliesNeedThePairs) {
  TestModel h(4, -1);
  // Without pairs the whole-list form has zero entries to read, so a null array is fine. The
  // single-entry form asks for one entry, which is more than the model has, and fails with the
  // size code. Its message carries the name of the list function.
  EXPECT_EQ(ZQ_set_compcon_feastols_all(h.zq, nullptr), 0);
  EXPECT_EQ(ZQ_set_compcon_feastol(h.zq, 0, 1e-6), ZQ_RC_BAD_SIZE);
  EXPECT_EQ(h.take(),
            "ERROR: There are currently no complementarity constraints in the model.\n"
            "       First call ZQ_set_compcons() before calling ZQ_set_compcon_feastols().\n");
  EXPECT_EQ(h.zq->sticky_error, 1);
}

TEST(Compcons, PerPairArgumentErrors) {
  // The tests declare two pairs, so index 1 is valid and index 2 is one past the end. Calls with a
  // count of 2 store one entry and then stop.
  const int idx[] = {1, 2, 0};
  const double d[] = {0.5, 0.5, 0.5};
  const char* names[] = {"p", "q", "r"};
  const std::string badIndex =
      "ERROR: Complementarity constraint index 2 outside of range.\n"
      "       The index should be less than 2 and non-negative.\n";
  // The check runs after the failed call and looks at what that call left behind in the context.
  struct Case {
    const char* name;
    std::function<int(ZQ_context*)> call;
    int code;
    std::string message;
    std::function<void(ZQ_context*)> check;
  };
  // A bad index does not undo earlier entries. With count 2 the value 0.5 reaches pair 1, then
  // index 2 ends the call, and pair 0 keeps its default: 1.0 for a factor, null for a name. A
  // count of 3 exceeds the two pairs and is refused before the factor array is even allocated.
  const Case cases[] = {
      {"tolerance index", [&](ZQ_context* zq) { return ZQ_set_compcon_feastols(zq, 2, idx, d); },
       ZQ_RC_BAD_CON_INDEX, badIndex,
       [](ZQ_context* zq) {
         EXPECT_EQ(zq->cc_feastols[1], 0.5);
         // The flag is raised although the call failed, because one tolerance was already stored.
         EXPECT_EQ(zq->feastols_given, 1);
       }},
      {"scaling index", [&](ZQ_context* zq) { return ZQ_set_compcon_scalings(zq, 2, idx, d); },
       ZQ_RC_BAD_CON_INDEX, badIndex,
       [](ZQ_context* zq) {
         EXPECT_EQ(zq->cc_scale_factors[1], 0.5);
         EXPECT_EQ(zq->cc_scale_factors[0], 1.0);
       }},
      {"name index", [&](ZQ_context* zq) { return ZQ_set_compcon_names(zq, 2, idx, names); }, ZQ_RC_BAD_CON_INDEX,
       badIndex,
       [](ZQ_context* zq) {
         EXPECT_STREQ(zq->compcon_names[1], "p");
         EXPECT_EQ(zq->compcon_names[0], nullptr);
       }},
      {"count above the pairs", [&](ZQ_context* zq) { return ZQ_set_compcon_scalings(zq, 3, idx, d); },
       ZQ_RC_BAD_SIZE,
       "ERROR: The number of complementarity constraints passed to ZQ_set_compcon_scalings()\n"
       "       exceeds the number of complementarity constraints in the model.\n",
       [](ZQ_context* zq) { EXPECT_EQ(zq->cc_scale_factors, nullptr); }},
      {"negative count", [&](ZQ_context* zq) { return ZQ_set_compcon_names(zq, -1, idx, names); }, ZQ_RC_BAD_SIZE,
       "ERROR: The number of complementarity constraints passed to ZQ_set_compcon_names() must be non-negative.\n",
       [](ZQ_context*) {}},
      {"no index list", [&](ZQ_context* zq) { return ZQ_set_compcon_feastols(zq, 1, nullptr, d); },
       ZQ_RC_NULL_POINTER, "ERROR: Parameter indexCompCons passed to ZQ_set_compcon_feastols() is NULL.\n",
       [](ZQ_context*) {}},
      {"no tolerances", [&](ZQ_context* zq) { return ZQ_set_compcon_feastols_all(zq, nullptr); }, ZQ_RC_NULL_POINTER,
       "ERROR: Parameter ccFeasTols passed to ZQ_set_compcon_feastols() is NULL.\n", [](ZQ_context*) {}},
      {"no factors", [&](ZQ_context* zq) { return ZQ_set_compcon_scalings(zq, 1, idx, nullptr); },
       ZQ_RC_NULL_POINTER, "ERROR: Parameter ccScaleFactors passed to ZQ_set_compcon_scalings() is NULL.\n",
       [](ZQ_context*) {}},
      {"no names", [&](ZQ_context* zq) { return ZQ_set_compcon_name(zq, 0, nullptr); }, ZQ_RC_NULL_POINTER,
       "ERROR: Parameter ccNames passed to ZQ_set_compcon_names() is NULL.\n", [](ZQ_context*) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestModel h(4, -1);
    // The setup is asserted because the expected index limit of 2 in the messages holds only with
    // exactly two pairs.
    ASSERT_EQ(setPairs(h.zq, {{0, 1}, {2, 3}}), 0);
    EXPECT_EQ(c.call(h.zq), c.code);
    EXPECT_EQ(h.take(), c.message);
    c.check(h.zq);
    EXPECT_EQ(h.zq->sticky_error, 1);
  }
}

TEST(Compcons, PerPairValuesAndSharedFlags) {
  TestModel h(6, -1);
  ASSERT_EQ(setPairs(h.zq, {{0, 1}, {2, 3}, {4, 5}}), 0);
  // Allowed after a solve.
  h.zq->solve_state = -1;

  // Zero and negative tolerances are stored as given and without a message; the next text taken
  // from the model is the scaling warning alone.
  const double tol[] = {1e-7, 0.0, -1.0};
  EXPECT_EQ(ZQ_set_compcon_feastols_all(h.zq, tol), 0);
  EXPECT_EQ(h.zq->feastols_given, 1);
  EXPECT_EQ((std::vector<double>(h.zq->cc_feastols, h.zq->cc_feastols + 3)), (std::vector<double>{1e-7, 0.0, -1.0}));

  // A factor of 0.0 is not an error: the call returns 0, warns and stores 1.0. In the warning, [0]
  // is the position in the one-entry list and 1 is the pair.
  EXPECT_EQ(ZQ_set_compcon_scaling(h.zq, 1, 0.0), 0);
  EXPECT_EQ(h.take(),
            "WARNING: ccScaleFactors[0] corresponding to complementarity constraint 1\n"
            "         is non-positive.  The default scaling will be used.\n");
  EXPECT_EQ(h.zq->cc_scale_factors[1], 1.0);
  // The flag is the same one that scaling an ordinary constraint sets.
  EXPECT_EQ(h.zq->con_scaling_given, 1);
  EXPECT_EQ(ZQ_set_compcon_scaling(h.zq, 2, 4.0), 0);
  EXPECT_EQ(h.zq->cc_scale_factors[2], 4.0);

  // The order is reversed on purpose: names[0] goes to pair 2 and names[1] to pair 0, while pair 1
  // is left without a name.
  const int idx[] = {2, 0};
  const char* names[] = {"last", "c0"};
  EXPECT_EQ(h.zq->names_given, 0);
  EXPECT_EQ(ZQ_set_compcon_names(h.zq, 2, idx, names), 0);
  EXPECT_EQ(h.zq->names_given, 1);
  EXPECT_STREQ(h.zq->compcon_names[2], "last");
  EXPECT_STREQ(h.zq->compcon_names[0], "c0");
  EXPECT_EQ(h.zq->compcon_names[1], nullptr);
  EXPECT_EQ(h.take(), "");
  EXPECT_EQ(h.zq->sticky_error, 0);
}

// The older interface's entry keeps adding pairs after the first call and
// keeps the per-pair arrays as long as the pair lists.
TEST(Compcons, OlderEntryGrowsThePerPairArrays) {
  TestModel h(6, -1);
  const int a1[] = {0};
  const int b1[] = {1};
  // With one pair declared, the factor and name set next belong to arrays that need only one
  // entry.
  ASSERT_EQ(ZQL_addcompcons(h.zq, 1, a1, b1), 0);
  ASSERT_EQ(ZQ_set_compcon_scaling(h.zq, 0, 3.0), 0);
  ASSERT_EQ(ZQ_set_compcon_name(h.zq, 0, "first"), 0);
  const int a2[] = {2, 4};
  const int b2[] = {3, 5};
  // A second ZQ_set_compcons would be refused here, but this entry appends. The per-pair arrays
  // must go from one entry to three, keep the factor 3.0 of pair 0, and give the new pairs the
  // defaults 1.0 and null.
  ASSERT_EQ(ZQL_addcompcons(h.zq, 2, a2, b2), 0);
  EXPECT_EQ(h.zq->num_compcons, 3);
  EXPECT_EQ(h.zq->cc_scale_factors[0], 3.0);
  EXPECT_EQ(h.zq->cc_scale_factors[2], 1.0);
  EXPECT_EQ(h.zq->compcon_names[2], nullptr);
  // Index 2 lies beyond the original single entry, so this write depends on the name array having
  // grown with the pairs.
  ASSERT_EQ(ZQ_set_compcon_name(h.zq, 2, "third"), 0);
  EXPECT_STREQ(h.zq->compcon_names[2], "third");
  EXPECT_EQ(partners(h.zq), (std::vector<int>{1, 0, 3, 2, 5, 4}));
}
