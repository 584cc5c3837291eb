// What a solve shows of the presolve: eliminations and their summaries,
// proofs of infeasibility and unboundedness with the presolve error, free
// and range rows, which fixed variables go, the problem class and the
// postsolve of a fixed variable's multiplier. The solves stop after the
// presolve (algorithm -1) unless a test says otherwise.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include "core/context.h"
#include "presolve/analyze.h"
#include "presolve/presolve.h"
#include "presolve/tight_bounds.h"
#include "solve/solve_entry.h"
#include "presolve/sparse_storage.h"
#include "presolve_solve_fixture.h"
#include "solve/driver_fixture.h"
#include "zoquel.h"

namespace {

using presolve_test::kInf;
using presolve_test::PresolveError;
using presolve_test::SolveModel;
using presolve_test::expectInOrder;

// The "Presolve" object of the statistics document of one solve.
std::string presolveDocument(SolveModel& model, int* rc) {
  driver_test::TempDir dir;
  const std::string path = dir.file("solve.json");
  EXPECT_EQ(ZQ_set_int_param_by_name(model.zq, "out_jsoninfo", 1), 0);
  EXPECT_EQ(ZQ_set_char_param_by_name(model.zq, "out_jsonname", path.c_str()), 0);
  *rc = ZQ_solve(model.zq);
  const std::string doc = driver_test::readFile(path);
  const size_t at = doc.find("\"Presolve\":");
  EXPECT_NE(at, std::string::npos) << doc;
  return at == std::string::npos ? "" : doc.substr(at, doc.find('}', at) - at);
}

// x0 in [2, 2], x1 free, objective 3 x0 + x1^2.
void fixedAndFree(SolveModel& model) {
  model.bounds(0, 2.0, 2.0);
  EXPECT_EQ(ZQ_add_obj_linear_term(model.zq, 0, 3.0), 0);
  EXPECT_EQ(ZQ_add_obj_quadratic_term(model.zq, 1, 1, 1.0), 0);
}

// With the presolve the fixed variable goes, with its summaries; without
// it nothing goes and the document holds only the sizes and the time.
TEST(PresolveSolve, FixedVariableIsEliminatedAndReported) {
  for (int presolve : {1, 0}) {
    SolveModel model(2);
    fixedAndFree(model);
    model.set("presolve", presolve);
    model.set("presolve_dbg", 1);
    int rc = 1;
    const std::string doc = presolveDocument(model, &rc);
    EXPECT_EQ(rc, 0);
    if (!presolve) {
      EXPECT_FALSE(model.printed("eliminated")) << model.out;
      EXPECT_NE(doc.find("\"NbVariables\":\t2"), std::string::npos) << doc;
      EXPECT_NE(doc.find("\"Time\""), std::string::npos) << doc;
      EXPECT_EQ(doc.find("\"NbFixed\""), std::string::npos) << doc;
      continue;
    }
    expectInOrder(model.out, {"Presolve starting operations:\n", "Presolve final operations:\n",
                              "Presolve Summary:\n", "  Fixed variables:         1 (",
                              "Zoquel presolve eliminated 1 variable and 0 constraints.\n",
                              "EXIT: Termination after presolve."});
    EXPECT_NE(doc.find("\"NbVariables\":\t1"), std::string::npos) << doc;
    EXPECT_NE(doc.find("\"NbFixed\":\t1"), std::string::npos) << doc;
  }
}

// Through the pass loop: the fixed variable reads its value, and the
// postsolve gives it the bound multiplier -(c + sum a_i lambda_i) = -3.
TEST(PresolveSolve, PostsolveGivesTheFixedVariableItsMultiplier) {
  SolveModel model(2);
  fixedAndFree(model);
  model.set("algorithm", 0);
  model.set("presolve_dbg", 1);
  ZQ_solve(model.zq);
  EXPECT_TRUE(model.printed("Problem Characteristics                                 (   Presolved)\n"));
  expectInOrder(model.out, {"Enter Presolve Post-Process phase...\n", "->AFTER POST-SOLVE UPDATES: dualFeas="});
  double x0 = 0.0, lambda0 = 0.0;
  ASSERT_EQ(ZQ_get_var_primal_value(model.zq, 0, &x0), 0);
  ASSERT_EQ(ZQ_get_var_dual_value(model.zq, 0, &lambda0), 0);
  EXPECT_EQ(x0, 2.0);
  EXPECT_DOUBLE_EQ(lambda0, -3.0);
}

TEST(PresolveSolve, EmptiedRowThatViolatesItsBound) {
  SolveModel model(2, 1);
  const PresolveError none = model.error();
  EXPECT_EQ(none.rc, 0);
  EXPECT_EQ(none.index, -1);
  model.bounds(0, 0.0, 0.0);
  model.linear(0, 0, 1.0);
  model.conBounds(0, 1.0, kInf);
  EXPECT_EQ(ZQ_solve(model.zq), ZQ_RC_INFEAS_CON_BOUNDS);
  expectInOrder(model.out, {"ERROR: Infeasible constraint deduced from presolve.\n"
                            "       Deduced constraint value: c[0] =     0.00000000000000e+00\n"
                            "       violates the constraint lower bound =     1.00000000000000e+00\n",
                            "EXIT: Problem determined to be infeasible with respect to constraint bounds."});
  PresolveError e = model.error();
  EXPECT_EQ(e.rc, 1);
  EXPECT_EQ(e.component, 3);
  EXPECT_EQ(e.index, 0);
  EXPECT_EQ(e.code, ZQ_RC_INFEAS_CON_BOUNDS);
  EXPECT_EQ(e.violation, 1.0);

  // Feasible again: a new record without an error.
  model.conBounds(0, 0.0, kInf);
  EXPECT_EQ(ZQ_solve(model.zq), 0);
  e = model.error();
  EXPECT_EQ(e.rc, 0);
  EXPECT_EQ(e.component, 0);
  EXPECT_EQ(e.index, -1);
  EXPECT_EQ(e.code, 0);
  EXPECT_EQ(e.violation, 0.0);
}

TEST(PresolveSolve, UnboundedLinearVariable) {
  struct Case {
    bool pairs;
    int rc;
    const char* lines[2];
  } cases[] = {
      {false, ZQ_RC_UNBOUNDED,
       {"       Variable x[0] appearing linearly in the objective is unbounded.\n",
        "EXIT: Problem appears to be unbounded. Iterate is feasible and objective"}},
      {true, ZQ_RC_UNBOUNDED_OR_INFEAS,
       {"       Variable x[0] appearing linearly in the objective is unbounded.\n"
        "       Problem is unbounded if feasible.\n",
        "EXIT: Problem is unbounded or infeasible."}},
  };
  for (const Case& c : cases) {
    SolveModel model(c.pairs ? 3 : 1);
    EXPECT_EQ(ZQ_add_obj_linear_term(model.zq, 0, 1.0), 0);
    if (c.pairs) {
      model.bounds(1, 0.0, kInf);
      model.bounds(2, 0.0, kInf);
      model.pair(1, 2);
    }
    EXPECT_EQ(ZQ_solve(model.zq), c.rc);
    expectInOrder(model.out, {"ERROR: Unbounded variable deduced from presolve.\n", c.lines[0], c.lines[1]});
    if (!c.pairs) {
      EXPECT_TRUE(model.printed("      magnitude > objrange.")) << model.out;
    }
    const PresolveError e = model.error();
    EXPECT_EQ(e.rc, 1);
    EXPECT_EQ(e.component, 1);
    EXPECT_EQ(e.index, 0);
    EXPECT_EQ(e.code, c.rc);
    EXPECT_EQ(e.violation, 0.0);
  }
}

// A free row goes whatever `presolve` says; the message has no line end.
TEST(PresolveSolve, FreeRowIsRemovedWithAndWithoutPresolve) {
  for (int presolve : {0, 1}) {
    SolveModel model(2, 2);
    model.linear(0, 0, 1.0);  // c0 free
    model.linear(1, 0, 1.0);
    model.linear(1, 1, 1.0);
    model.conBounds(1, 1.0, kInf);
    EXPECT_EQ(ZQ_add_obj_quadratic_term(model.zq, 0, 0, 1.0), 0);
    model.set("presolve", presolve);
    model.set("presolve_dbg", 1);
    int rc = 1;
    const std::string doc = presolveDocument(model, &rc);
    EXPECT_EQ(rc, 0);
    const size_t at = model.out.find("Removed 1 free constraints.");
    ASSERT_NE(at, std::string::npos) << model.out;
    EXPECT_NE(model.out[at + 27], '\n');
    EXPECT_NE(doc.find("\"NbConstraints\":\t1"), std::string::npos) << doc;
  }
}

// A range [1, 3] is a row [1, +inf) and a twin (-inf, 3].
TEST(PresolveSolve, RangeRowIsSplitInTwo) {
  for (int presolve : {0, 1}) {
    SolveModel model(2, 1);
    model.linear(0, 0, 2.0);
    model.linear(0, 1, 1.0);
    model.conBounds(0, 1.0, 3.0);
    EXPECT_EQ(ZQ_add_obj_quadratic_term(model.zq, 0, 0, 1.0), 0);
    model.set("presolve", presolve);
    model.set("presolve_dbg", 2);
    int rc = 1;
    const std::string doc = presolveDocument(model, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_NE(doc.find("\"NbConstraints\":\t2"), std::string::npos) << doc;
    EXPECT_NE(doc.find("\"NbJacobianNZ\":\t4"), std::string::npos) << doc;
    if (presolve) {
      EXPECT_TRUE(model.printed("  app_m=1, pre_m=2\n")) << model.out;
      EXPECT_TRUE(model.printed("Zoquel presolve eliminated 0 variables and 0 constraints.\n")) << model.out;
    }
  }
}

TEST(PresolveSolve, ThousandAndOneFixedVariablesGrowTheStack) {
  SolveModel model(1002);
  for (int j = 0; j < 1001; ++j) model.bounds(j, 1.0, 1.0);
  EXPECT_EQ(ZQ_add_obj_quadratic_term(model.zq, 1001, 1001, 1.0), 0);
  model.set("presolve_dbg", 2);
  EXPECT_EQ(ZQ_solve(model.zq), 0);
  expectInOrder(model.out, {"Increasing presolve stack size from 1000 to 2000\n",
                            "Zoquel presolve eliminated 1001 variables and 0 constraints.\n"});
}

// Fixed variables that stay in the presolved problem.
TEST(PresolveSolve, FixedVariablesThatAreKept) {
  {
    SolveModel only(1);  // the only variable
    only.bounds(0, 2.0, 2.0);
    EXPECT_EQ(ZQ_solve(only.zq), 0);
    EXPECT_TRUE(only.printed("Zoquel presolve eliminated 0 variables and 0 constraints.")) << only.out;
  }
  {
    // x0 occurs in the host's callback.
    driver_test::DriverModel model;
    model.setInt("algorithm", -1);
    EXPECT_EQ(ZQ_set_var_lobnd(model.zq, 0, 1.0), 0);
    EXPECT_EQ(ZQ_set_var_upbnd(model.zq, 0, 1.0), 0);
    model.setStart(1.0, 2.0);
    EXPECT_EQ(ZQ_solve(model.zq), 0);
    EXPECT_NE(model.out.find("Zoquel presolve eliminated 0 variables and 0 constraints."), std::string::npos)
        << model.out;
  }
  {
    // Under noshift a host start 3 keeps a variable fixed at 2; a start at
    // 2 lets it go.
    SolveModel shifted(2);
    fixedAndFree(shifted);
    shifted.set("presolve_initpt", 0);
    EXPECT_EQ(ZQ_set_var_primal_init_value(shifted.zq, 0, 3.0), 0);
    EXPECT_EQ(ZQ_solve(shifted.zq), 0);
    EXPECT_TRUE(shifted.printed("Zoquel presolve eliminated 0 variables and 0 constraints.")) << shifted.out;
    shifted.take();
    EXPECT_EQ(ZQ_set_var_primal_init_value(shifted.zq, 0, 2.0), 0);
    EXPECT_EQ(ZQ_solve(shifted.zq), 0);
    EXPECT_TRUE(shifted.printed("Zoquel presolve eliminated 1 variable and 0 constraints.")) << shifted.out;
  }
  {
    // A MIP node's re-solve (warm mode 2) removes no variable of its own:
    // the fixed column stays, with its bounds, beside the row it is in (a
    // first solve removes it, and the row that it leaves a singleton).
    for (int warm : {0, 2}) {
      SolveModel node(2, 1);
      fixedAndFree(node);
      EXPECT_EQ(ZQ_add_con_linear_term(node.zq, 0, 0, 1.0), 0);
      EXPECT_EQ(ZQ_add_con_linear_term(node.zq, 0, 1, 1.0), 0);
      node.conBounds(0, -kInf, 5.0);
      if (warm) {
        EXPECT_EQ(ZQL_setWarmStart(node.zq, warm), 0);
      }
      EXPECT_EQ(ZQ_solve(node.zq), 0);
      EXPECT_EQ(node.zq->pre_n, warm ? 2 : 1) << node.out;
      EXPECT_TRUE(node.printed(warm ? "Zoquel presolve eliminated 0 variables and 0 constraints."
                                    : "Zoquel presolve eliminated 1 variable and 1 constraint."))
          << node.out;
      if (warm) {
        ASSERT_EQ(node.zq->pre_to_app_var[0], 0);
        EXPECT_EQ(node.zq->pre_xLoBnds[0], 2.0);
        EXPECT_EQ(node.zq->pre_xUpBnds[0], 2.0);
        EXPECT_EQ(node.zq->pre_con_up_bnds[0], 5.0);
      }
    }
  }
}

// A positive fixing forces its complementarity partner to 0; a partner
// whose bounds exclude 0 makes the problem infeasible.
TEST(PresolveSolve, ComplementarityCascadeChecksThePartnersBounds) {
  struct Case {
    double lo1, up1;
    int rc;
    const char* deduced;
  } cases[] = {
      {0.0, 4.0, 0, nullptr},
      {-2.0, -1.0, ZQ_RC_INFEAS_VAR_BOUNDS,
       "       deduced lower bound =     0.00000000000000e+00 is greater than\n"
       "       upper bound =    -1.00000000000000e+00\n"},
  };
  for (const Case& c : cases) {
    SolveModel model(3);
    model.bounds(0, 5.0, 5.0);
    model.bounds(1, c.lo1, c.up1);
    model.bounds(2, 0.0, 1.0);
    model.pair(0, 1);
    ASSERT_EQ(ZQ_solve(model.zq), c.rc) << c.lo1 << "\n" << model.out;
    if (c.rc == 0) {
      EXPECT_TRUE(model.printed("Zoquel presolve eliminated 2 variables and 0 constraints.")) << model.out;
      continue;
    }
    expectInOrder(model.out, {"ERROR: Infeasible variable bound deduced from presolve.\n       Variable: x[1]\n",
                              c.deduced, "EXIT: Problem determined to be infeasible with respect to variable bounds."});
    const PresolveError e = model.error();
    EXPECT_EQ(e.rc, 1);
    EXPECT_EQ(e.component, 1);
    EXPECT_EQ(e.index, 1);
    EXPECT_EQ(e.code, ZQ_RC_INFEAS_VAR_BOUNDS);
    EXPECT_EQ(e.violation, 1.0);
  }
}

// The class the presolve finds decides the automatic options of the
// solve and its messages.
TEST(PresolveSolve, ProblemClassReachesTheSolve) {
  enum Shape { kLp, kQp, kBounds, kFree };
  struct Case {
    Shape shape;
    int hessopt;
    std::initializer_list<const char*> lines;
  } cases[] = {
      {kLp, 1, {"The problem is identified as an LP.\n"}},
      {kLp, 2, {"Zoquel changing hessopt to exact (because the problem is an LP).\n",
                "The problem is identified as an LP.\n"}},
      {kQp, 1, {"The problem is identified as a convex QP.\n"}},
      {kBounds, 1, {"The problem is identified as bound constrained only.\n"}},
      {kFree, 1, {"The problem is identified as unconstrained.\n"}},
  };
  for (const Case& c : cases) {
    const bool rows = c.shape == kLp || c.shape == kQp;
    SolveModel model(2, rows ? 1 : 0);
    model.set("algorithm", 0);
    model.set("hessopt", c.hessopt);
    if (rows) {
      model.bounds(0, 0.0, kInf);
      model.bounds(1, 0.0, kInf);
      model.linear(0, 0, 1.0);
      model.linear(0, 1, 1.0);
      model.conBounds(0, 1.0, kInf);
      EXPECT_EQ(ZQ_add_obj_linear_term(model.zq, 1, 1.0), 0);
    }
    if (c.shape == kLp) {
      EXPECT_EQ(ZQ_add_obj_linear_term(model.zq, 0, 1.0), 0);
    } else {
      EXPECT_EQ(ZQ_add_obj_quadratic_term(model.zq, 0, 0, 1.0), 0);
    }
    if (c.shape == kBounds || c.shape == kFree) {
      EXPECT_EQ(ZQ_add_obj_quadratic_term(model.zq, 1, 1, 1.0), 0);
    }
    if (c.shape == kBounds) model.bounds(1, -1.0, 1.0);
    ZQ_solve(model.zq);
    for (const char* line : c.lines) {
      EXPECT_TRUE(model.printed(line)) << line << "\n" << model.out;
    }
    EXPECT_FALSE(model.printed("The problem is linearly constrained.\n")) << model.out;
  }
}

// A general objective over linear rows: x0^4 + x1^2 from the host's
// routines, x0 + x1 >= 1.
int quarticValue(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void*) {
  const double* x = req->x;
  *res->obj = x[0] * x[0] * x[0] * x[0] + x[1] * x[1];
  return 0;
}

int quarticGradient(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void*) {
  const double* x = req->x;
  res->objGrad[0] = 4 * x[0] * x[0] * x[0];
  res->objGrad[1] = 2 * x[1];
  return 0;
}

TEST(PresolveSolve, LinearlyConstrainedGeneralModel) {
  SolveModel model(2, 1);
  model.set("algorithm", 0);
  model.linear(0, 0, 1.0);
  model.linear(0, 1, 1.0);
  model.conBounds(0, 1.0, kInf);
  ZQ_cb* cb = nullptr;
  ASSERT_EQ(ZQ_add_eval_callback(model.zq, 1, 0, nullptr, quarticValue, &cb), 0);
  const int vars[2] = {0, 1};
  ASSERT_EQ(ZQ_set_cb_grad(model.zq, cb, 2, vars, 0, nullptr, nullptr, quarticGradient), 0);
  ZQ_solve(model.zq);
  EXPECT_TRUE(model.printed("The problem is linearly constrained.\n")) << model.out;
}

// Row 0: 2 x0 + (-3 + 0.5) x1, linear; row 1: x0^2 + 4 x1, whose x0 entry
// is not linear. The Jacobian holds 7 everywhere, as when no evaluation has
// filled it yet (the mixed-integer entry analyses at that point).
void unevaluatedRows(SolveModel& model) {
  ZQ_context* zq = model.zq;
  model.linear(0, 0, 2.0);
  model.linear(0, 1, -3.0);
  model.linear(0, 1, 0.5);  // merged into one entry
  model.linear(1, 1, 4.0);
  EXPECT_EQ(ZQ_add_con_quadratic_term(zq, 1, 0, 0, 1.0), 0);
  model.conBounds(0, -kInf, 6.0);
  model.conBounds(1, -kInf, 6.0);
  ASSERT_EQ(ZQ_update(zq), 0);
  std::fill(zq->jac, zq->jac + zq->app_nnzJ, 7.0);
}

// An entry of linear terms only takes its coefficient from the model, any
// other entry the Jacobian's value; the presolved Jacobian links every host
// entry to its copy.
TEST(PresolveSolve, LinearCoefficientsComeFromTheModel) {
  using Row = std::vector<std::pair<int, double>>;
  const std::vector<Row> expected = {{{0, 2.0}, {1, -2.5}}, {{0, 7.0}, {1, 4.0}}};
  {
    SolveModel model(2, 2);
    unevaluatedRows(model);
    ZQ_context* zq = model.zq;
    model.guarded([&] { PresolveConstruct(zq); });
    ASSERT_NE(zq->presolve, nullptr);
    const SparseStorage* rs = zq->presolve->rowStore;
    for (int i = 0; i < 2; ++i) {
      Row row;
      for (int64_t p = rs->rows[i].start; p < rs->rows[i].end; ++p) row.emplace_back(rs->cols[p], rs->values[p]);
      EXPECT_EQ(row, expected[i]) << "row " << i;
    }
  }
  {
    SolveModel model(2, 2);
    unevaluatedRows(model);
    ZQ_context* zq = model.zq;
    const int rc = model.guarded([&] {
      add_var_apptightbounds(zq);
      resolvePresolveSettings(zq);
      ASSERT_EQ(presolveAnalyze(zq), 1);
    });
    ASSERT_EQ(rc, 0);
    ASSERT_EQ(zq->pre_m, 2);
    for (int64_t k = 0; k < zq->app_nnzJ; ++k) {
      const int64_t at = zq->app_to_pre_jac[k];
      ASSERT_GE(at, 0) << "host entry " << k;
      const Row& row = expected[zq->jac_index_cons[k]];
      const auto it = std::find_if(row.begin(), row.end(), [&](const auto& e) { return e.first == zq->jac_index_vars[k]; });
      ASSERT_NE(it, row.end());
      EXPECT_EQ(zq->pre_jac[at], it->second) << "host entry " << k;
    }
  }
}

}  // namespace
