// The MINLP bench's reader of JuMP model files: what it reads (bounds,
// types, the split into linear and nonlinear parts, exact derivatives, the
// library's derivative check and a solve through its load; square roots,
// variable exponents, loops and generator sums, a maximised objective), and
// that anything outside its subset stops it with the file and line.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "bench/minlp_load.h"
#include "bench/minlp_reader.h"
#include "zoquel.h"

namespace {

std::string writeFile(const std::string& name, const std::string& text) {
  const char* base = std::getenv("ZQ_TEST_TMP");
  const std::string path = std::string(base ? base : "/tmp") + "/" + name;
  std::ofstream(path) << text;
  return path;
}

const char* kHeader =
    "using JuMP\n"
    "\n"
    "m = Model()\n"
    "\n"
    "# ----- Variables ----- #\n"
    "@variable(m, objvar)\n";

// Integer P: min (x - 1.4)^2 + (y - 2.7)^2, x + y <= 3.5, x, y integer in
// [0, 5] (the lower bound by default): optimum 0.65 at (1, 2). Beside it a
// continuous x[3] in [0.5, 2] with exp, log and a quotient, and a binary.
const char* kModel =
    "i_Idx = Any[1, 2]\n"
    "@variable(m, i[i_Idx] <= 5, Int)\n"
    "x_Idx = Any[3]\n"
    "@variable(m, x[x_Idx])\n"
    "b_Idx = Any[4]\n"
    "@variable(m, b[b_Idx], Bin)\n"
    "set_lower_bound(x[3], 0.5)\n"
    "set_upper_bound(x[3], 2.0)\n"
    "\n"
    "# ----- Constraints ----- #\n"
    "@NLconstraint(m, e1, -( (i[1]-1.4)^2+ (i[2]-2.7)^2)+objvar == 0.0)\n"
    "@constraint(m, e2, i[1]+i[2] <= 3.5)\n"
    "@NLconstraint(m, e3, exp(0.5*x[3])-log(1+x[3]*b[4])+x[3]/(1+x[3]^2)-2*b[4] <= 4.0)\n"
    "@constraint(m, e4, -0.5*x[3]+2*b[4] >= -3.0)\n"
    "\n"
    "# ----- Objective ----- #\n"
    "@objective(m, Min, objvar)\n";

// Every nonlinear row's exact gradient and Hessian at x0 beside central
// differences of its values and gradients.
void expectDerivativesMatchDifferences(const minlp::Model& m, const std::vector<double>& x0) {
  for (const int r : m.nlRows()) {
    const std::vector<int>& vars = m.rows[size_t(r)].nlVars;
    const size_t k = vars.size();
    std::vector<double> g(k), h(k * k), gp(k), gm(k);
    double v = 0;
    ASSERT_TRUE(minlp::evalNonlinear(m, r, x0.data(), &v, g.data(), h.data()));
    const double step = 1e-6;
    for (size_t a = 0; a < k; ++a) {
      std::vector<double> xp(x0), xm(x0);
      xp[size_t(vars[a])] += step;
      xm[size_t(vars[a])] -= step;
      double vp = 0, vm = 0;
      ASSERT_TRUE(minlp::evalNonlinear(m, r, xp.data(), &vp, gp.data(), nullptr));
      ASSERT_TRUE(minlp::evalNonlinear(m, r, xm.data(), &vm, gm.data(), nullptr));
      EXPECT_NEAR(g[a], (vp - vm) / (2 * step), 1e-7) << "row " << r << " variable " << vars[a];
      for (size_t b = 0; b < k; ++b)
        EXPECT_NEAR(h[b * k + a], (gp[b] - gm[b]) / (2 * step), 1e-6) << "row " << r << " pair " << a << "," << b;
    }
  }
}

TEST(MinlpReader, ReadsBoundsTypesAndTheLinearSplit) {
  const minlp::Model m = minlp::readModel(writeFile("reader_model.jl", std::string(kHeader) + kModel));
  EXPECT_EQ(m.name, "reader_model");
  ASSERT_EQ(m.numVars(), 5);
  ASSERT_EQ(m.numRows(), 4);
  EXPECT_EQ(m.numIntVars(), 3);
  EXPECT_EQ(m.numNonzeros(), 3 + 2 + 2 + 2);
  EXPECT_EQ(m.objVar, 0);
  // objvar free; integers without a declared lower bound get 0; binary [0, 1].
  const std::vector<double> lo = {-minlp::kInfBound, 0, 0, 0.5, 0}, up = {minlp::kInfBound, 5, 5, 2, 1};
  const std::vector<int> type = {minlp::kContinuous, minlp::kInteger, minlp::kInteger, minlp::kContinuous,
                                 minlp::kBinary};
  EXPECT_EQ(m.lo, lo);
  EXPECT_EQ(m.up, up);
  EXPECT_EQ(m.type, type);
  // e1: objvar linear, the squares nonlinear; an equality.
  const minlp::Row& e1 = m.rows[0];
  ASSERT_EQ(e1.lin.size(), 1u);
  EXPECT_EQ(e1.lin[0], std::make_pair(0, 1.0));
  EXPECT_EQ(e1.nlVars, (std::vector<int>{1, 2}));
  EXPECT_EQ(e1.lo, 0.0);
  EXPECT_EQ(e1.up, 0.0);
  // e3: -2 b[4] comes out as a linear term; b[4] is also in the log.
  const minlp::Row& e3 = m.rows[2];
  ASSERT_EQ(e3.lin.size(), 1u);
  EXPECT_EQ(e3.lin[0], std::make_pair(4, -2.0));
  EXPECT_EQ(e3.nlVars, (std::vector<int>{3, 4}));
  EXPECT_EQ(e3.lo, -minlp::kInfBound);
  EXPECT_EQ(e3.up, 4.0);
  // e4: >= with its constant.
  const minlp::Row& e4 = m.rows[3];
  EXPECT_TRUE(e4.nl.empty());
  EXPECT_EQ(e4.lo, -3.0);
  EXPECT_EQ(e4.up, minlp::kInfBound);
  double v = 0;
  const double x[] = {0.25, 1, 2, 1.5, 1};
  ASSERT_TRUE(minlp::evalRow(m, 0, x, &v));
  EXPECT_NEAR(v, 0.25 - (0.16 + 0.49), 1e-14);
  ASSERT_TRUE(minlp::evalRow(m, 2, x, &v));
  EXPECT_NEAR(v, std::exp(0.75) - std::log(2.5) + 1.5 / 3.25 - 2, 1e-14);
}

TEST(MinlpReader, DerivativesMatchDifferencesOfTheValues) {
  const minlp::Model m = minlp::readModel(writeFile("reader_derivs.jl", std::string(kHeader) + kModel));
  const double x0[] = {0.3, 1.2, 2.1, 1.3, 0.6};
  expectDerivativesMatchDifferences(m, std::vector<double>(x0, x0 + 5));
  // Outside the log's domain the evaluation says so.
  const double bad[] = {0, 1, 1, 1.5, -1};
  double v = 0;
  EXPECT_FALSE(minlp::evalNonlinear(m, 2, bad, &v, nullptr, nullptr));
}

TEST(MinlpReader, LoadPassesTheDerivativeCheckAndSolves) {
  const minlp::Model m = minlp::readModel(writeFile("reader_solve.jl", std::string(kHeader) + kModel));
  {
    ZQ_context* zq = nullptr;
    ASSERT_EQ(ZQ_new(&zq), 0);
    ZQ_set_int_param_by_name(zq, "outlev", 0);
    ZQ_set_int_param_by_name(zq, "derivcheck", 3);
    ZQ_set_int_param_by_name(zq, "derivcheck_terminate", 2);
    int rc = 0;
    const auto data = minlp::loadModel(zq, m, false, &rc);
    ASSERT_NE(data, nullptr) << rc;
    const double x0[] = {0.3, 1.2, 2.1, 1.3, 0.6};
    ASSERT_EQ(ZQ_set_var_primal_init_values_all(zq, x0), 0);
    EXPECT_EQ(ZQ_solve(zq), ZQ_RC_DERIV_CHECK_TERMINATE);
    ZQ_free(&zq);
  }
  ZQ_context* zq = nullptr;
  ASSERT_EQ(ZQ_new(&zq), 0);
  ZQ_set_int_param_by_name(zq, "outlev", 0);
  ZQ_set_int_param_by_name(zq, "mip_outlevel", 0);
  ZQ_set_int_param_by_name(zq, "mip_method", 4);
  int rc = 0;
  const auto data = minlp::loadModel(zq, m, true, &rc);
  ASSERT_NE(data, nullptr) << rc;
  rc = ZQ_solve(zq);
  EXPECT_TRUE(rc == 0 || rc == ZQ_RC_MIP_EXPLORED_FEAS) << rc;
  double obj = 0;
  ASSERT_EQ(ZQ_get_mip_incumbent_obj(zq, &obj), 0);
  EXPECT_NEAR(obj, 0.65, 1e-6);
  std::vector<double> x(5);
  ASSERT_EQ(ZQ_get_mip_incumbent_x(zq, x.data()), 0);
  EXPECT_NEAR(x[1], 1.0, 1e-6);
  EXPECT_NEAR(x[2], 2.0, 1e-6);
  ZQ_free(&zq);
}

// Statements outside the subset: each stops the reader at its own line.
TEST(MinlpReader, OutsideTheSubsetStopsWithFileAndLine) {
  struct Case {
    const char* what;
    const char* lines;  // after the header; the bad statement is the last line
    const char* message;
  };
  const Case cases[] = {
      {"a function outside + - * / ^ exp log", "x_Idx = Any[1]\n@variable(m, x[x_Idx])\n"
                                               "@NLconstraint(m, e1, sin(x[1])+objvar == 0.0)\n",
       "function not supported: sin"},
      {"a nonlinear term in @constraint", "x_Idx = Any[1]\n@variable(m, x[x_Idx])\n"
                                          "@constraint(m, e1, x[1]*x[1]+objvar == 0.0)\n",
       "nonlinear term in the linear constraint e1"},
      {"an unknown variable", "x_Idx = Any[1]\n@variable(m, x[x_Idx])\n"
                              "@NLconstraint(m, e1, x[2]+objvar == 0.0)\n",
       "unknown variable x[2]"},
      {"another family", "y_Idx = Any[1]\n", "index list of an unknown family: y_Idx"},
      {"another tag", "x_Idx = Any[1]\n@variable(m, x[x_Idx], SemiCont)\n", "variable tag not supported: SemiCont"},
      {"an objective sense other than Min and Max", "@objective(m, Feasibility, objvar)\n",
       "only @objective(m, Min, objvar) and @objective(m, Max, objvar) are supported"},
      {"a loop without its end", "x_Idx = Any[1]\n@variable(m, x[x_Idx])\nfor k in 1:2\n",
       "loop without its 'end'"},
      {"an end without a loop", "x_Idx = Any[1]\n@variable(m, x[x_Idx])\nend\n", "'end' without a loop"},
      {"a loop over tuples", "x_Idx = Any[1]\n@variable(m, x[x_Idx])\nfor (j, k) in [(1, 2)]\n",
       "loops over tuples not supported"},
      {"an index that is no integer", "x_Idx = Any[1]\n@variable(m, x[x_Idx])\nset_lower_bound(x[1/2], 0.0)\n",
       "index not an integer expression"},
      {"a constraint without comparison", "x_Idx = Any[1]\n@variable(m, x[x_Idx])\n@constraint(m, e1, x[1])\n",
       "no ==, <= or >= in e1"},
      {"any other statement", "x_Idx = Any[1]\n@variable(m, x[x_Idx])\nfix(x[1], 2.0)\n",
       "statement outside the supported subset"},
  };
  int n = 0;
  for (const Case& c : cases) {
    const std::string text = std::string(kHeader) + c.lines;
    const std::string path = writeFile("reader_bad_" + std::to_string(n++) + ".jl", text);
    int line = 0;
    for (char ch : text) line += ch == '\n';
    try {
      minlp::readModel(path);
      ADD_FAILURE() << c.what << ": read without complaint";
    } catch (const minlp::ReadError& e) {
      const std::string msg = e.what();
      EXPECT_EQ(msg.rfind(path + ":" + std::to_string(line) + ": ", 0), 0u) << c.what << ": " << msg;
      EXPECT_NE(msg.find(c.message), std::string::npos) << c.what << ": " << msg;
    }
  }
}

// The constructs beyond the first subset, in one file: loops in blocks
// (nested, their range using the outer index), on one line with ';',
// over a:b, a list and an index list; unnamed constraints; a generator sum
// (linear and nonlinear); sqrt; a variable exponent with a variable and a
// constant base; set_start_value; a maximised objective.
const char* kLoops =
    "x_Idx = Any[1, 2, 3]\n"
    "@variable(m, x[x_Idx])\n"
    "for k in 1:3\n"
    "    set_lower_bound(x[k], 0.5)\n"
    "    set_upper_bound(x[k], 4.0)\n"
    "end\n"
    "for k in x_Idx; set_start_value(x[k], 1.0); end\n"
    "@NLconstraint(m, e1, objvar - sqrt(x[1]) - x[2]^x[3] == 0.0)\n"
    "for k in 1:2\n"
    "    for j in k+1:3\n"
    "        @constraint(m, x[j] - 2*x[k] <= 2.5)\n"
    "    end\n"
    "end\n"
    "@constraint(m, e2, sum(x[k] for k in 1:3) <= 6.0)\n"
    "@NLconstraint(m, e3, sum(x[k]^2 for k in [1, 3]) + 2^x[2] <= 30.0)\n"
    "for k in [3]\n"
    "    @constraint(m, e4, x[k-1] + x[k] >= 1.5)\n"
    "end\n"
    "@objective(m, Max, objvar)\n";

TEST(MinlpReader, ReadsLoopsSumsSquareRootsVariableExponentsAndMax) {
  const minlp::Model m = minlp::readModel(writeFile("reader_loops.jl", std::string(kHeader) + kLoops));
  EXPECT_TRUE(m.maximise);
  ASSERT_EQ(m.numVars(), 4);
  for (int j = 1; j <= 3; ++j) {
    EXPECT_EQ(m.lo[size_t(j)], 0.5);
    EXPECT_EQ(m.up[size_t(j)], 4.0);
  }
  // e1, the three pair rows (1, 2), (1, 3), (2, 3), e2, e3, e4.
  ASSERT_EQ(m.numRows(), 7);
  const std::vector<std::vector<std::pair<int, double>>> linear = {
      {{0, 1.0}}, {{1, -2.0}, {2, 1.0}}, {{1, -2.0}, {3, 1.0}}, {{2, -2.0}, {3, 1.0}},
      {{1, 1.0}, {2, 1.0}, {3, 1.0}}, {}, {{2, 1.0}, {3, 1.0}}};
  const double up[] = {0.0, 2.5, 2.5, 2.5, 6.0, 30.0, minlp::kInfBound};
  for (int r = 0; r < 7; ++r) {
    EXPECT_EQ(m.rows[size_t(r)].lin, linear[size_t(r)]) << r;
    EXPECT_EQ(m.rows[size_t(r)].up, up[r]) << r;
  }
  EXPECT_EQ(m.rows[6].lo, 1.5);
  EXPECT_EQ(m.nlRows(), (std::vector<int>{0, 5}));
  // Values and exact derivatives beside central differences.
  const double x0[] = {0.0, 1.7, 1.3, 2.2};
  double v = 0;
  ASSERT_TRUE(minlp::evalNonlinear(m, 0, x0, &v, nullptr, nullptr));
  EXPECT_NEAR(v, -std::sqrt(1.7) - std::pow(1.3, 2.2), 1e-14);
  ASSERT_TRUE(minlp::evalNonlinear(m, 5, x0, &v, nullptr, nullptr));
  EXPECT_NEAR(v, 1.7 * 1.7 + 2.2 * 2.2 + std::pow(2.0, 1.3), 1e-13);
  expectDerivativesMatchDifferences(m, std::vector<double>(x0, x0 + 4));
  // A square root and a variable exponent outside their domains.
  const double bad[] = {0.0, -1.0, -1.0, 2.0};
  EXPECT_FALSE(minlp::evalNonlinear(m, 0, bad, &v, nullptr, nullptr));
}

// A maximised objective loads as the goal "maximise": max sqrt(x), x in
// [0.5, 4], is 2 at x = 4, in the file's own sense.
TEST(MinlpReader, MaximisedObjectiveSolvesInItsOwnSense) {
  const std::string text = std::string(kHeader) +
                           "x_Idx = Any[1]\n@variable(m, 0.5 <= x[x_Idx] <= 4)\n"
                           "@NLconstraint(m, e1, objvar - sqrt(x[1]) == 0.0)\n@objective(m, Max, objvar)\n";
  const minlp::Model m = minlp::readModel(writeFile("reader_max.jl", text));
  ZQ_context* zq = nullptr;
  ASSERT_EQ(ZQ_new(&zq), 0);
  ZQ_set_int_param_by_name(zq, "outlev", 0);
  int rc = 0;
  const auto data = minlp::loadModel(zq, m, false, &rc);
  ASSERT_NE(data, nullptr) << rc;
  EXPECT_EQ(ZQ_solve(zq), 0);
  double obj = 0;
  ASSERT_EQ(ZQ_get_obj_value(zq, &obj), 0);
  EXPECT_NEAR(obj, 2.0, 1e-6);
  ZQ_free(&zq);
}

// Quotients near a small lower bound (as in jit1): the library's check of
// first and second derivatives, forward and central, at lb + 0.5 passes.
TEST(MinlpReader, DerivativeCheckNearASmallLowerBound) {
  const std::string text = std::string(kHeader) +
                           "x_Idx = Any[1, 2]\n@variable(m, x[x_Idx] >= 0.00025)\n"
                           "@NLconstraint(m, e1, objvar - 7.5/x[1] - 5.625/x[2] - x[1]*x[2] == 0.0)\n"
                           "@objective(m, Min, objvar)\n";
  const minlp::Model m = minlp::readModel(writeFile("reader_quotients.jl", text));
  for (const int type : {1, 2}) {
    SCOPED_TRACE(type == 1 ? "forward" : "central");
    ZQ_context* zq = nullptr;
    ASSERT_EQ(ZQ_new(&zq), 0);
    ZQ_set_int_param_by_name(zq, "outlev", 0);
    ZQ_set_int_param_by_name(zq, "derivcheck", 3);
    ZQ_set_int_param_by_name(zq, "derivcheck_type", type);
    ZQ_set_int_param_by_name(zq, "derivcheck_terminate", 2);
    int rc = 0;
    const auto data = minlp::loadModel(zq, m, false, &rc);
    ASSERT_NE(data, nullptr) << rc;
    const double x0[] = {1.0, 0.50025, 0.50025};
    ASSERT_EQ(ZQ_set_var_primal_init_values_all(zq, x0), 0);
    EXPECT_EQ(ZQ_solve(zq), ZQ_RC_DERIV_CHECK_TERMINATE);
    ZQ_free(&zq);
  }
}

}  // namespace
