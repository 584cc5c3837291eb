// Nonlinear models solved end to end by the active-set algorithm through
// the public interface: optimum, multipliers, codes and messages.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "active/rings_util.h"
#include "interior/solve_models_fixture.h"
#include "solve/driver_fixture.h"

namespace {

using ip_test::Hs071;
using ip_test::Rosenbrock;
using ip_test::SolveModel;

bool has(const std::string& s, const char* text) { return s.find(text) != std::string::npos; }

struct Setting {
  const char* name;
  int value;
};

// HS071 from (1, 5, 5, 1) under every linear solver and Hessian choice, by
// the active-set algorithm (3) and by SQP (4) with each QP algorithm.
TEST(ActiveSetSolve, Hs071UnderEverySetting) {
  // Each list is applied in order on top of algorithm "active", so a leading {"algorithm", 4}
  // replaces that choice. It has to stay first in its list, because the test below recognises SQP
  // by looking at c[0] alone.
  const std::vector<std::vector<Setting>> cases = {
      {},
      {{"linsolver", 3}},
      {{"linsolver", 4}},
      {{"linsolver", 5}},
      {{"linsolver", 6}},
      {{"hessopt", 2}},
      {{"hessopt", 3}},
      {{"hessopt", 4}},
      {{"hessopt", 5}},
      {{"hessopt", 6}},
      {{"presolve", 0}},
      {{"algorithm", 4}},
      {{"algorithm", 4}, {"linsolver", 3}},
      {{"algorithm", 4}, {"linsolver", 4}},
      {{"algorithm", 4}, {"linsolver", 5}},
      {{"algorithm", 4}, {"linsolver", 6}},
      {{"algorithm", 4}, {"hessopt", 2}},
      {{"algorithm", 4}, {"hessopt", 3}},
      {{"algorithm", 4}, {"hessopt", 6}},
      {{"algorithm", 4}, {"act_qpalg", 1}},
      {{"algorithm", 4}, {"act_qpalg", 2}},
      {{"algorithm", 4}, {"act_qpalg", 3}},
      {{"algorithm", 4}, {"presolve", 0}},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const Setting& s : c) label += std::string(s.name) + "=" + std::to_string(s.value) + " ";
    SCOPED_TRACE(label);
    Hs071 m;
    m.setString("algorithm", "active");
    for (const Setting& s : c) m.setInt(s.name, s.value);
    ASSERT_EQ(m.solve(), 0) << m.out;
    // The tolerance is relative: 1e-6 of the optimum, about 1.7e-5 in absolute terms.
    EXPECT_NEAR(m.obj, 17.014017, 17.014017 * 1e-6);
    const bool sqp = !c.empty() && c[0].value == 4 && std::string(c[0].name) == "algorithm";
    // Only the two plain cases go on to the detailed checks: the empty list (size 0, not SQP) and
    // {"algorithm", 4} alone (size 1, SQP). A list such as algorithm 4 with linsolver 3 has size
    // 2, not 1, and ends here with its code and objective checked.
    if (c.size() != (sqp ? 1u : 0u)) continue;
    const double xs[4] = {1, 4.743000, 3.821150, 1.379408};
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(m.x[j], xs[j], 1e-5);
    EXPECT_NEAR(m.lambda[0], -0.552294, 1e-5);
    EXPECT_NEAR(m.lambda[1], 0.161469, 1e-5);
    // HS071 has two constraints, so entry 2 belongs to the first variable. It is not zero because
    // x[0] rests on its lower bound 1 at the optimum.
    EXPECT_NEAR(m.lambda[2], -1.087871, 1e-5);
    EXPECT_TRUE(has(m.out, sqp ? "Zoquel using the Sequential Quadratic Programming (SQP) algorithm."
                               : "Zoquel using the Active-Set Conjugate Gradient algorithm."));
    EXPECT_TRUE(has(m.out, "EXIT: Locally optimal solution found."));
    if (sqp) {
      // The nested QP solves print nothing into the host's output.
      EXPECT_EQ(m.out.find("Zoquel using"), m.out.rfind("Zoquel using")) << m.out;
      continue;
    }
    // outlev 3: the CGits column of the iteration lines counts the CG steps.
    std::istringstream lines(m.out);
    int cgLines = 0;
    for (std::string l; std::getline(lines, l);) {
      std::istringstream f(l);
      std::vector<std::string> cols;
      for (std::string w; f >> w;) cols.push_back(w);
      // An iteration line is recognised by its six words, the first starting with a digit. The
      // order of the tests matters: the size is known before cols[5] is read, and stoi is not
      // reached for headings or other text.
      if (cols.size() == 6 && std::isdigit(static_cast<unsigned char>(cols[0][0])) && std::stoi(cols[5]) > 0) ++cgLines;
    }
    EXPECT_GT(cgLines, 0) << m.out;
  }
}

// Unconstrained one- and two-variable models by callbacks with exact
// derivatives: the shifted paraboloid (x0 - 1)^2 + (x1 - 2)^2 and x - ln x,
// whose value routine answers `refuse` where x <= 0.
struct SmallModel : SolveModel {
  enum Kind { kParaboloid, kLog };
  // The checks are EXPECT ones because gtest's ASSERT macros return from the function and cannot
  // be used in a constructor.
  SmallModel(Kind k, const std::vector<double>& x0, int refuse = 0)
      : SolveModel(int(x0.size()), 0), kind(k), refuseCode(refuse) {
    EXPECT_EQ(ZQ_set_var_primal_init_values_all(zq, x0.data()), 0);
    EXPECT_EQ(ZQ_add_eval_callback(zq, 1, 0, nullptr, func, &cb), 0);
    // The index lists cover two variables, but the count passed is x0's size, so the one-variable
    // model registers entry 0 alone.
    const int gv[2] = {0, 1};
    EXPECT_EQ(ZQ_set_cb_grad(zq, cb, int(x0.size()), gv, 0, nullptr, nullptr, grad), 0);
    // The same list serves as rows and columns, giving the diagonal entries (0,0) and (1,1). The
    // paraboloid has no cross term, so these are its whole Hessian.
    const int h[2] = {0, 1};
    EXPECT_EQ(ZQ_set_cb_hess(zq, cb, int(x0.size()), h, h, hess), 0);
    // The routines get this object's address, so the model must stay where it is, neither copied
    // nor moved, until the solve is over.
    EXPECT_EQ(ZQ_set_cb_user_params(zq, cb, this), 0);
    common();
  }
  static int func(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
    auto* m = static_cast<SmallModel*>(user);
    const double* x = req->x;
    if (m->kind == kParaboloid) {
      *res->obj = m->sign * ((x[0] - 1) * (x[0] - 1) + (x[1] - 2) * (x[1] - 2));
      return 0;
    }
    // Leaves before the logarithm is taken and without writing obj, so the return code is all the
    // solver learns about this point. The gradient and Hessian routines refuse the same range.
    if (x[0] <= 0) return m->refuseCode;
    *res->obj = x[0] - std::log(x[0]);
    return 0;
  }
  static int grad(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
    auto* m = static_cast<SmallModel*>(user);
    const double* x = req->x;
    if (m->kind == kParaboloid) {
      res->objGrad[0] = m->sign * 2 * (x[0] - 1);
      res->objGrad[1] = m->sign * 2 * (x[1] - 2);
      return 0;
    }
    if (x[0] <= 0) return m->refuseCode;
    // Zero at x = 1, the minimiser the test expects.
    res->objGrad[0] = 1 - 1 / x[0];
    return 0;
  }
  static int hess(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
    auto* m = static_cast<SmallModel*>(user);
    const double* x = req->x;
    // The solver asks for the objective's Hessian weighted by this factor, so each entry below has
    // to carry it. With sign -1 and factor 1 the paraboloid's two entries are -2.
    const double s = *req->objFactor;
    if (m->kind == kParaboloid) {
      res->hess[0] = res->hess[1] = m->sign * 2 * s;
      return 0;
    }
    if (x[0] <= 0) return m->refuseCode;
    res->hess[0] = s / (x[0] * x[0]);
    return 0;
  }
  Kind kind;
  int refuseCode;
  // Read through the user pointer at each evaluation, so a test can still change it between
  // construction and solve.
  double sign = 1.0;  // -1: the paraboloid turned over (for maximising)
  ZQ_cb* cb = nullptr;
};

TEST(ActiveSetSolve, RosenbrockStationaryStartAndRefusedPoints) {
  for (const char* alg : {"active", "sqp"}) {
  SCOPED_TRACE(alg);
  {
    Rosenbrock m;
    m.setString("algorithm", alg);
    EXPECT_EQ(m.solve(), 0) << m.out;
    EXPECT_NEAR(m.x[0], 1.0, 1e-4);
    EXPECT_NEAR(m.x[1], 1.0, 1e-4);
  }
  {
    // The gradient vanishes at (1, 2), so the solve ends with no iteration made and warns that
    // only first-order conditions were checked.
    SmallModel m(SmallModel::kParaboloid, {1, 2});
    m.setString("algorithm", alg);
    EXPECT_EQ(m.solve(), 0) << m.out;
    EXPECT_EQ(m.iterations(), 0);
    EXPECT_TRUE(has(m.out, "WARNING: The initial point is a stationary point and only the first order"));
    EXPECT_TRUE(has(m.out, "         optimality conditions have been verified."));
  }
  {
    // Maximising the paraboloid turned over, from a point far from the top.
    SmallModel m(SmallModel::kParaboloid, {-30, 50});
    // The sign and the goal have to change together: the turned-over paraboloid has its top at (1,
    // 2), whereas maximising the upright one would be unbounded.
    m.sign = -1.0;
    ASSERT_EQ(ZQ_set_obj_goal(m.zq, ZQL_OBJGOAL_MAXIMIZE), 0);
    m.setString("algorithm", alg);
    EXPECT_EQ(m.solve(), 0) << m.out;
    EXPECT_NEAR(m.x[0], 1.0, 1e-6);
    EXPECT_NEAR(m.x[1], 2.0, 1e-6);
  }
  // `refuse` is what the model's routines return where x <= 0, `rc` what the whole solve must then
  // return. An evaluation error is survivable, so the solver still reaches the optimum; a user
  // termination ends the solve with its own code.
  struct Case {
    int refuse, rc;
    const char* exit;
  };
  const Case cases[] = {{ZQ_RC_EVAL_ERR, 0, "EXIT: Locally optimal solution found."},
                        {ZQ_RC_USER_TERMINATION, ZQ_RC_USER_TERMINATION, "EXIT: Termination by user."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.refuse);
    // From 3 the slope is 2/3 and the curvature 1/9, so a full Newton step is -6 and lands at -3,
    // inside the refused range.
    SmallModel m(SmallModel::kLog, {3}, c.refuse);
    m.setString("algorithm", alg);
    m.setDouble("delta", 10);
    EXPECT_EQ(m.solve(), c.rc) << m.out;
    EXPECT_TRUE(has(m.out, c.exit)) << m.out;
    if (c.rc == 0) {
      EXPECT_NEAR(m.x[0], 1.0, 1e-6);
    }
  }
  }
}

// A linear row violated at the start: the dynamic penalty stops penalising
// linear rows once they hold, and the solve still ends at HS071's optimum.
TEST(ActiveSetSolve, DynamicPenaltyDropsTheLinearRows) {
  for (const char* alg : {"active", "sqp"}) {
  SCOPED_TRACE(alg);
  Hs071 m;
  int con = -1;
  ASSERT_EQ(ZQ_add_con(m.zq, &con), 0);
  for (int j = 0; j < 4; ++j) ASSERT_EQ(ZQ_add_con_linear_term(m.zq, con, j, 1.0), 0);
  // The start (1, 5, 5, 1) sums to 12 and breaks this bound, while the optimum sums to about 10.94
  // and meets it with room to spare. The row therefore leaves HS071's known objective unchanged.
  ASSERT_EQ(ZQ_set_con_upbnd(m.zq, con, 11.5), 0);
  m.setString("algorithm", alg);
  m.setInt("act_lppenalty", 3);
  m.setInt("debug", 1);
  driver_test::TempDir dir;
  m.setString("outdir", dir.path());
  // The debug level and the output directory have to be set by now, since the checks below read
  // the log files that this solve leaves there.
  ASSERT_EQ(m.solve(), 0) << m.out;
  EXPECT_NEAR(m.obj, 17.014017, 17.014017 * 1e-6);
  EXPECT_TRUE(has(driver_test::readFile(dir.file("zdbg_summAS.log")), "Switch to no longer penalize linear constraints!"));
  // The step table labels LP+EQP steps only under the active-set
  // algorithm; SQP iterations show theirs.
  const std::string steps = driver_test::readFile(dir.file("zdbg_stepAS.log"));
  bool sqpLabel = false;
  // None of these labels is part of a CG label below, so the two groups can be searched for
  // separately. The blanks after DLS belong to the searched text.
  for (const char* l : {"DNWT", "DCHY", "DSOC", "DIQP", "DLS  "}) sqpLabel = sqpLabel || has(steps, l);
  if (std::string(alg) == "sqp") {
    EXPECT_TRUE(sqpLabel) << steps;
  } else {
    EXPECT_TRUE(has(steps, "CGNWT") || has(steps, "CGCHY") || has(steps, "CGLS ") || has(steps, "CGSOC")) << steps;
    EXPECT_FALSE(sqpLabel) << steps;
  }
  }
}

// Two incompatible rings: every restart is announced and the solve ends at
// an infeasible stop with its text.
TEST(ActiveSetSolve, RestartsAfterAnInfeasibleStop) {
  active_test::Rings m;
  m.setString("algorithm", "active");
  m.setInt("restarts", 2);
  m.setInt("outlev", 2);
  m.setInt("debug", 1);
  driver_test::TempDir dir;
  m.setString("outdir", dir.path());
  const int rc = m.solve();
  EXPECT_TRUE(has(m.out, "Performing restart 1 of 2...")) << m.out;
  EXPECT_TRUE(has(m.out, "Performing restart 2 of 2..."));
  const char* exits[] = {"EXIT: Convergence to an infeasible point.",
                         "EXIT: Terminate at infeasible point because the relative change in solution",
                         "EXIT: Current infeasible solution estimate cannot be improved."};
  // Guards the array access below, which maps -200, -201 and -202 to entries 0, 1 and 2; any other
  // code would index outside the three texts.
  ASSERT_TRUE(rc == -200 || rc == -201 || rc == -202) << rc;
  EXPECT_TRUE(has(m.out, exits[-200 - rc])) << m.out;
}

// Gradient-difference Hessian products (hessopt product_findiff): a perturbed
// gradient or Jacobian value that is not finite ends the solve with -502 and
// names the entry. The model is min (x0 - 1)^2 + (x1 - 2)^2 with
// x0^2 + x1^2 <= 1; the perturbed points are the only ones whose derivatives
// are asked for without their values first.
struct PerturbedNan : SolveModel {
  enum Spoil { kGradient, kJacobian };
  explicit PerturbedNan(Spoil s) : SolveModel(2, 1), spoil(s) {
    const double x0[2] = {0.5, 0.5};
    EXPECT_EQ(ZQ_set_var_primal_init_values_all(zq, x0), 0);
    EXPECT_EQ(ZQ_set_con_upbnd(zq, 0, 1.0), 0);
    const int cons[1] = {0};
    EXPECT_EQ(ZQ_add_eval_callback(zq, 1, 1, cons, func, &cb), 0);
    // The pairs (jc, jv) fix the order of res->jac: entry 0 is row 0 by x0, entry 1 is row 0 by
    // x1. The expected message names the spoilt entry by this index.
    const int gv[2] = {0, 1}, jc[2] = {0, 0}, jv[2] = {0, 1};
    EXPECT_EQ(ZQ_set_cb_grad(zq, cb, 2, gv, 2, jc, jv, grad), 0);
    EXPECT_EQ(ZQ_set_cb_user_params(zq, cb, this), 0);
    common();
    setString("algorithm", "active");
    // No Hessian routine is registered; the products come from gradient differences, and these ask
    // for the derivatives at perturbed points.
    setString("hessopt", "product_findiff");
  }
  static int func(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
    auto* m = static_cast<PerturbedNan*>(user);
    const double* x = req->x;
    // Remembers the point of the latest value call, against which grad tells a perturbed point.
    m->last.assign(x, x + 2);
    *res->obj = (x[0] - 1) * (x[0] - 1) + (x[1] - 2) * (x[1] - 2);
    res->c[0] = x[0] * x[0] + x[1] * x[1];
    return 0;
  }
  static int grad(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
    auto* m = static_cast<PerturbedNan*>(user);
    const double* x = req->x;
    res->objGrad[0] = 2 * (x[0] - 1);
    res->objGrad[1] = 2 * (x[1] - 2);
    res->jac[0] = 2 * x[0];
    res->jac[1] = 2 * x[1];
    // The comparison is exact, so even a tiny perturbation counts. Before the first value call
    // `last` is empty and compares equal, which leaves a gradient asked for that early unspoilt.
    // The NaN replaces one entry after all have been filled, so the others stay as computed.
    if (!std::equal(m->last.begin(), m->last.end(), x)) {
      ++m->perturbed;
      (m->spoil == kGradient ? res->objGrad[0] : res->jac[1]) = std::nan("");
    }
    return 0;
  }
  ZQ_cb* cb = nullptr;
  Spoil spoil;
  std::vector<double> last;
  int perturbed = 0;
};

TEST(ActiveSetSolve, UndefinedValueAtAPerturbedPoint) {
  const struct {
    PerturbedNan::Spoil spoil;
    const char* message;
  } cases[] = {
      {PerturbedNan::kGradient, "ERROR: Objective gradient element objGrad[0] undefined at perturbed point.\n"},
      {PerturbedNan::kJacobian, "ERROR: Jacobian element jac[1] undefined at perturbed point.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.message);
    PerturbedNan m(c.spoil);
    EXPECT_EQ(m.solve(), ZQ_RC_EVAL_ERR) << m.out;
    // A count of one shows that the solve stopped at the first spoilt derivatives instead of
    // trying another perturbed point.
    EXPECT_EQ(m.perturbed, 1);
    // The message ends with a line break, so joining the two texts also demands that the second
    // line follow the first directly.
    EXPECT_TRUE(has(m.out, (std::string(c.message) + "       No further progress can be made.\n").c_str())) << m.out;
  }
}

}  // namespace
