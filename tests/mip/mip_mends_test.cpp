// Ways out of the mixed-integer entry that must leave the context usable:
// out of memory at any allocation, the statistics document of a solve that
// found nothing, and missing result arrays; and a MILP with an unbounded
// objective, which ends unbounded whichever algorithm solves its root.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include <cjson/cJSON.h>

#include "core/context.h"
#include "core/failure.h"
#include "mip/mip_models.h"
#include "zoquel.h"

namespace {

using mip_test::MipModel;
using mip_test::NRoutine;

// Every allocation of a method-4 solve of A fails once in turn: the solve
// ends with -503 (or earlier with the load's own refusal), nothing stays
// marked as solving, and the next solve on the same context solves it.
TEST(MipMends, OutOfMemoryAtEachAllocation) {
  int failures = 0;
  int afterResolution = 0;  // failures in the MINLP record or the GUB record
  for (int k = 1; k < 2000; ++k) {
    MipModel t;
    buildA(t);
    t.intParam("mip_method", 4);
    zqAllocFailAt(k);
    const int rc = ZQ_solve(t.zq);
    zqAllocFailAt(0);
    if (rc == 0) break;  // past the last allocation
    ++failures;
    EXPECT_EQ(rc, ZQ_RC_OUT_OF_MEMORY) << "allocation " << k;
    EXPECT_EQ(t.zq->solving, 0) << "allocation " << k;
    EXPECT_EQ(t.zq->mip.minlp, nullptr) << "allocation " << k;
    EXPECT_EQ(t.zq->mip.gub, nullptr) << "allocation " << k;
    EXPECT_EQ(ZQL_mip_set_intvar_strategy(t.zq, 0, 0), 0) << "allocation " << k;
    t.zq->sticky_error = 0;  // a load that ran out of memory refuses on its own
    if (t.has(t.take(), "Zoquel changing mip_pseudoinit")) ++afterResolution;
    if (t.zq->model && t.zq->model->load_interrupted) continue;
    EXPECT_EQ(ZQ_solve(t.zq), 0) << "allocation " << k;
  }
  EXPECT_GT(failures, 10);
  EXPECT_GT(afterResolution, 3);
}

TEST(MipMends, HistoryOfASolveWithoutIncumbent) {
  const std::string name = std::string(ZQ_TEST_BINARY_DIR) + "/mip_mends_history.json";
  std::remove(name.c_str());
  NRoutine mode;
  MipModel t;
  buildN(t, &mode);
  // A fractional start, which is no incumbent, and a search that stops
  // before its first node.
  t.start({1.5, 0.09});
  t.intParam("out_jsoninfo", 1);
  EXPECT_EQ(ZQ_set_double_param(t.zq, ZQ_PARAM_MIP_MAXTIMEREAL, 0.0), 0);
  EXPECT_EQ(ZQ_set_char_param_by_name(t.zq, "out_jsonname", name.c_str()), 0);
  EXPECT_EQ(ZQ_solve(t.zq), ZQ_RC_TIME_LIMIT_INFEAS);
  std::ifstream in(name);
  std::stringstream text;
  text << in.rdbuf();
  cJSON* doc = cJSON_Parse(text.str().c_str());
  ASSERT_NE(doc, nullptr) << text.str();
  cJSON* solution = cJSON_GetObjectItem(doc, "Solution");
  ASSERT_NE(solution, nullptr) << text.str();
  cJSON* value = cJSON_GetObjectItem(solution, "Value");
  ASSERT_TRUE(cJSON_IsString(value));
  EXPECT_STREQ(value->valuestring, "+inf");
  cJSON_Delete(doc);
}

TEST(MipMends, NullResultArrays) {
  MipModel t;
  buildA(t);
  ASSERT_EQ(ZQ_update(t.zq), 0);
  double lambda[4], obj;
  EXPECT_EQ(ZQL_mip_solve(t.zq, nullptr, lambda, 0, &obj, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
            ZQ_RC_NULL_POINTER);
  EXPECT_EQ(t.take(), "ERROR: ZQL_mip_solve given a null pointer for 'x'.\n");
  EXPECT_EQ(t.zq->sticky_error, 1);
  EXPECT_EQ(t.zq->return_code, ZQ_RC_NULL_POINTER);
}

// Unbounded MILPs, each along a ray that no row closes:
//   row: max x + y, x - y <= 2.5, x integer >= 0, y >= 0;
//   equality: max z, x + y - z + w = 0.5, z - 3w <= 1, x, y integer in
//     [0, 3], z, w >= 0;
//   integers: max x + y, x - y <= 2.5, x + 2y >= 1, x, y integer >= 0.
void buildRay(MipModel& t) {
  t.addVars(2);
  t.addCons(1);
  EXPECT_EQ(ZQ_set_var_type(t.zq, 0, ZQL_VARTYPE_INTEGER), 0);
  t.bounds(0, 0, mip_test::kInf);
  t.bounds(1, 0, mip_test::kInf);
  EXPECT_EQ(ZQ_set_obj_goal(t.zq, 1), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 0, 1.0), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 1, 1.0), 0);
  t.row(0, {{0, 1.0}, {1, -1.0}}, -mip_test::kInf, 2.5);
}

void buildRayThroughAnEquality(MipModel& t) {
  t.addVars(4);
  t.addCons(2);
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(ZQ_set_var_type(t.zq, j, ZQL_VARTYPE_INTEGER), 0);
    t.bounds(j, 0, 3);
  }
  t.bounds(2, 0, mip_test::kInf);
  t.bounds(3, 0, mip_test::kInf);
  EXPECT_EQ(ZQ_set_obj_goal(t.zq, 1), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 2, 1.0), 0);
  t.row(0, {{0, 1.0}, {1, 1.0}, {2, -1.0}, {3, 1.0}}, 0.5, 0.5);
  t.row(1, {{2, 1.0}, {3, -3.0}}, -mip_test::kInf, 1.0);
}

void buildIntegerRay(MipModel& t) {
  t.addVars(2);
  t.addCons(2);
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(ZQ_set_var_type(t.zq, j, ZQL_VARTYPE_INTEGER), 0);
    t.bounds(j, 0, mip_test::kInf);
  }
  EXPECT_EQ(ZQ_set_obj_goal(t.zq, 1), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 0, 1.0), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 1, 1.0), 0);
  t.row(0, {{0, 1.0}, {1, -1.0}}, -mip_test::kInf, 2.5);
  t.row(1, {{0, 1.0}, {1, 2.0}}, 1.0, mip_test::kInf);
}

// Whatever mip_rootalg the host sets (automatic, the two barriers, the
// active set, SQP, several at once), the search ends -300 with its EXIT
// line. The barrier's iterates diverge on such a root: its crossover used
// to end on a point it could not improve, taken for the relaxation's
// optimum (0 "Optimal solution found"), or on an infeasible point that
// closed the root (-403).
TEST(MipMends, UnboundedMilpEndsUnboundedWhateverTheRootAlgorithm) {
  struct Case {
    const char* model;
    std::function<void(MipModel&)> build;
    int method;
  };
  const std::vector<Case> cases = {
      {"row", buildRay, 1},
      {"equality", buildRayThroughAnEquality, 1},
      {"integers", buildIntegerRay, 1},
      // The hybrid method and the sequential branch-and-bound solve their
      // root on the barrier when left automatic; a root it ends without an
      // optimum is solved again by the LP algorithm (the equality shape
      // ended -403, -413 or -200 before).
      {"row", buildRay, 2},
      {"equality", buildRayThroughAnEquality, 2},
      {"integers", buildIntegerRay, 2},
      {"row", buildRay, 4},
      {"equality", buildRayThroughAnEquality, 4},
      {"integers", buildIntegerRay, 4},
  };
  for (const Case& c : cases) {
    for (int rootalg = 0; rootalg <= 5; ++rootalg) {
      SCOPED_TRACE(std::string(c.model) + ", mip_method " + std::to_string(c.method) + ", mip_rootalg " +
                   std::to_string(rootalg));
      MipModel t;
      c.build(t);
      t.intParam("mip_method", c.method);
      t.intParam("mip_rootalg", rootalg);
      t.intParam("mip_numthreads", 1);
      const int rc = ZQ_solve(t.zq);
      const std::string out = t.take();
      EXPECT_EQ(rc, ZQ_RC_UNBOUNDED) << out;
      EXPECT_TRUE(t.has(out, "EXIT: Problem appears to be unbounded.")) << out;
    }
  }
}

}  // namespace
