// Cutting-plane rounds inside whole default searches: a small MILP keeps its
// optimum with each cut family alone, with all of them and with none, and
// the rounds report the cuts they generated and added.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "zoquel.h"

namespace {

int collect(char const* text, void* user) {
  static_cast<std::string*>(user)->append(text);
  return 0;
}

// The numbers "g / a" of the statistics line of `label` ("Mixed-integer
// rounding cuts"); false when the line is absent.
bool statistics(std::string const& out, std::string const& label, long long* generated, long long* added) {
  std::size_t const at = out.find("\n" + label + " ");
  if (at == std::string::npos) return false;
  std::size_t const eq = out.find("=  ", at);
  return eq != std::string::npos && std::sscanf(out.c_str() + eq + 3, "%lld / %lld", generated, added) == 2;
}

struct Family {
  char const* name;
  int param;
  char const* label;
};

constexpr int kFamilyParams[] = {ZQ_PARAM_MIP_CLIQUE,          ZQ_PARAM_MIP_KNAPSACK,  ZQ_PARAM_MIP_MIR,
                                 ZQ_PARAM_MIP_ZEROHALF,        ZQ_PARAM_MIP_GOMORY,    ZQ_PARAM_MIP_LIFTPROJECT,
                                 ZQ_PARAM_MIP_CUT_FLOWCOVER,   ZQ_PARAM_MIP_CUT_PROBING};

// max 5x + 4y  s.t.  6x + 4y <= 24,  x + 2y <= 6,  x, y integer in [0, 10]:
// the relaxation's optimum is (3, 1.5), 21; the integer optimum (4, 0), 20.
struct Milp {
  ZQ_context* zq = nullptr;
  std::string out;

  Milp() {
    EXPECT_EQ(ZQ_new(&zq), 0);
    ZQ_set_puts_callback(zq, collect, &out);
    ZQ_add_vars(zq, 2, nullptr);
    int const v[2] = {0, 1};
    double const lo[2] = {0, 0}, up[2] = {10, 10};
    int const types[2] = {ZQL_VARTYPE_INTEGER, ZQL_VARTYPE_INTEGER};
    ZQ_set_var_lobnds(zq, 2, v, lo);
    ZQ_set_var_upbnds(zq, 2, v, up);
    ZQ_set_var_types(zq, 2, v, types);
    ZQ_add_cons(zq, 2, nullptr);
    int const rows[4] = {0, 0, 1, 1}, cols[4] = {0, 1, 0, 1};
    double const a[4] = {6, 4, 1, 2};
    ZQ_add_con_linear_struct(zq, 4, rows, cols, a);
    ZQ_set_con_upbnd(zq, 0, 24.0);
    ZQ_set_con_upbnd(zq, 1, 6.0);
    double const c[2] = {5, 4};
    ZQ_add_obj_linear_struct(zq, 2, v, c);
    ZQ_set_obj_goal(zq, ZQL_OBJGOAL_MAXIMIZE);
    ZQ_set_int_param(zq, ZQ_PARAM_OUTLEV, 3);
  }
  ~Milp() { ZQ_free(&zq); }
  Milp(Milp const&) = delete;
  Milp& operator=(Milp const&) = delete;

  void expect_optimum() {
    double obj = 0.0;
    std::vector<double> x(2, -1.0);
    EXPECT_EQ(ZQ_get_obj_value(zq, &obj), 0);
    EXPECT_EQ(ZQ_get_var_primal_values_all(zq, x.data()), 0);
    EXPECT_NEAR(obj, 20.0, 1e-6);
    EXPECT_NEAR(x[0], 4.0, 1e-6);
    EXPECT_NEAR(x[1], 0.0, 1e-6);
  }
};

TEST(CutRoundsEndToEnd, MilpKeepsItsOptimumWithEachFamilyAloneAndWithNone) {
  Family const families[] = {
      {"clique", ZQ_PARAM_MIP_CLIQUE, "Clique cuts"},
      {"knapsack", ZQ_PARAM_MIP_KNAPSACK, "Knapsack cuts"},
      {"mir", ZQ_PARAM_MIP_MIR, "Mixed-integer rounding cuts"},
      {"zerohalf", ZQ_PARAM_MIP_ZEROHALF, "Zero-half cuts"},
      {"gomory", ZQ_PARAM_MIP_GOMORY, "Gomory cuts"},
      {"liftproject", ZQ_PARAM_MIP_LIFTPROJECT, "Lift-and-project cuts"},
      {"flowcover", ZQ_PARAM_MIP_CUT_FLOWCOVER, "Flow-cover cuts"},
      {"probing", ZQ_PARAM_MIP_CUT_PROBING, "Probing cuts"},
      {"none", 0, nullptr},
  };
  for (Family const& f : families) {
    SCOPED_TRACE(f.name);
    Milp m;
    for (int p : kFamilyParams) ZQ_set_int_param(m.zq, p, 0);
    // Lift-and-project cuts are made at the root only.
    if (f.param) ZQ_set_int_param(m.zq, f.param, f.param == ZQ_PARAM_MIP_LIFTPROJECT ? 1 : 2);
    EXPECT_EQ(ZQ_solve(m.zq), 0) << m.out;
    m.expect_optimum();
    EXPECT_NE(m.out.find("Cuts statistics (gen / add)"), std::string::npos) << m.out;
    long long generated = -1, added = -1;
    if (f.label) {
      EXPECT_TRUE(statistics(m.out, f.label, &generated, &added)) << m.out;
      EXPECT_LE(added, generated);
    }
  }
}

TEST(CutRoundsEndToEnd, DefaultRoundsAddCutsAndKeepTheOptimum) {
  Milp m;
  EXPECT_EQ(ZQ_solve(m.zq), 0) << m.out;
  m.expect_optimum();
  long long total = 0;
  for (char const* label : {"Knapsack cuts", "Clique cuts", "Mixed-integer rounding cuts", "Zero-half cuts",
                            "Gomory cuts", "Lift-and-project cuts", "Flow-cover cuts", "Probing cuts"}) {
    long long generated = 0, added = 0;
    if (statistics(m.out, label, &generated, &added)) {
      EXPECT_LE(added, generated) << label;
      total += added;
    }
  }
  EXPECT_GT(total, 0) << m.out;
}

// The statistics line of `label`, from the label to the end of its line.
std::string statistics_line(std::string const& out, std::string const& label) {
  std::size_t const at = out.find("\n" + label + " ");
  if (at == std::string::npos) return {};
  return out.substr(at + 1, out.find('\n', at + 1) - at - 1);
}

// Gomory cuts come out of the node LP solves (active set with Clp) and
// lift-and-project cuts out of the root's barrier solve: each family alone
// generates cuts in the search and keeps the optimum, at one thread and at
// four, and the Gomory line of repeated runs at four threads is the same.
TEST(CutRoundsEndToEnd, GomoryAndLiftAndProjectCutsFromTheNodeSolves) {
  std::string first;
  for (int const threads : {1, 4, 4, 4, 4}) {
    SCOPED_TRACE(threads);
    Milp m;
    ZQ_set_int_param(m.zq, ZQ_PARAM_MIP_GOMORY, 2);
    ZQ_set_int_param(m.zq, ZQ_PARAM_MIP_ROOTALG, 3);
    ZQ_set_int_param(m.zq, ZQ_PARAM_MIP_NUMTHREADS, threads);
    EXPECT_EQ(ZQ_solve(m.zq), 0) << m.out;
    m.expect_optimum();
    long long generated = 0, added = 0;
    ASSERT_TRUE(statistics(m.out, "Gomory cuts", &generated, &added)) << m.out;
    EXPECT_GE(generated, 1) << m.out;
    EXPECT_LE(added, generated);
    std::string const line = statistics_line(m.out, "Gomory cuts");
    EXPECT_EQ(line.substr(0, line.find('=')), "Gomory cuts                         ");
    if (threads == 4 && first.empty()) first = line;
    if (threads == 4) {
      EXPECT_EQ(line, first);
    }
  }
  for (int const threads : {1, 4}) {
    SCOPED_TRACE(threads);
    Milp m;
    ZQ_set_int_param(m.zq, ZQ_PARAM_MIP_LIFTPROJECT, 1);
    ZQ_set_int_param(m.zq, ZQ_PARAM_MIP_ROOTALG, 1);
    ZQ_set_int_param(m.zq, ZQ_PARAM_MIP_NUMTHREADS, threads);
    EXPECT_EQ(ZQ_solve(m.zq), 0) << m.out;
    m.expect_optimum();
    long long generated = 0, added = 0;
    ASSERT_TRUE(statistics(m.out, "Lift-and-project cuts", &generated, &added)) << m.out;
    EXPECT_GE(generated, 1) << m.out;
    EXPECT_LE(added, generated);
  }
}

// The host's cut x + y <= 4, valid for every integer point of the MILP and
// violated by the relaxation's optimum (3, 1.5); added once per node context.
std::atomic<int> userCutCalls{0};
int addUserCut(ZQ_context* zq, double const* x, double const*, void*) {
  ++userCutCalls;
  if (x[0] + x[1] <= 4.0 + 1e-6) return 0;
  int index = -1;
  ZQ_add_con(zq, &index);
  int const v[2] = {0, 1};
  double const a[2] = {1, 1};
  ZQ_add_con_linear_struct_one(zq, 2, index, v, a);
  ZQ_set_con_upbnd(zq, index, 4.0);
  return 0;
}

TEST(CutRoundsEndToEnd, HostCutsJoinTheRounds) {
  Milp m;
  for (int p : kFamilyParams) ZQ_set_int_param(m.zq, p, 0);
  userCutCalls = 0;
  ASSERT_EQ(ZQ_set_mip_usercuts_callback(m.zq, addUserCut, nullptr), 0);
  EXPECT_EQ(ZQ_solve(m.zq), 0) << m.out;
  m.expect_optimum();
  EXPECT_GT(userCutCalls.load(), 0);
  long long generated = 0, added = 0;
  ASSERT_TRUE(statistics(m.out, "User cuts", &generated, &added)) << m.out;
  EXPECT_GE(generated, 1);
  EXPECT_GE(added, 1);
}

// A convex MINLP, whose node relaxations are assembled from the linearised
// sub-problem: min (x0 - 2.5)^2 + x1 + x2, x0 integer in [0, 10], x1 binary,
// x2 in [0, 5], x0 + x1 + x2 >= 1, x0 + x2^2 <= 20; optimum 0.25 at x0 = 2 or
// 3. Every family at every node, with the problem declared convex (all rows
// and the objective column in the relaxation) and not.
TEST(CutRoundsEndToEnd, MinlpOnAssembledRelaxations) {
  for (int convex : {0, 1}) {
    SCOPED_TRACE(convex);
    ZQ_context* zq = nullptr;
    ASSERT_EQ(ZQ_new(&zq), 0);
    std::string out;
    ZQ_set_puts_callback(zq, collect, &out);
    ZQ_add_vars(zq, 3, nullptr);
    int const v[3] = {0, 1, 2};
    double const lo[3] = {0, 0, 0}, up[3] = {10, 1, 5};
    int const types[3] = {ZQL_VARTYPE_INTEGER, ZQL_VARTYPE_BINARY, ZQL_VARTYPE_CONTINUOUS};
    ZQ_set_var_lobnds(zq, 3, v, lo);
    ZQ_set_var_upbnds(zq, 3, v, up);
    ZQ_set_var_types(zq, 3, v, types);
    ZQ_add_cons(zq, 2, nullptr);
    int const rows[4] = {0, 0, 0, 1}, cols[4] = {0, 1, 2, 0};
    double const a[4] = {1, 1, 1, 1};
    ZQ_add_con_linear_struct(zq, 4, rows, cols, a);
    ZQ_add_con_quadratic_term(zq, 1, 2, 2, 1.0);
    ZQ_set_con_lobnd(zq, 0, 1.0);
    ZQ_set_con_upbnd(zq, 1, 20.0);
    double const c[3] = {-5, 1, 1};
    ZQ_add_obj_linear_struct(zq, 3, v, c);
    ZQ_add_obj_quadratic_term(zq, 0, 0, 1.0);
    ZQ_add_obj_constant(zq, 6.25);
    ZQ_set_int_param(zq, ZQ_PARAM_OUTLEV, 3);
    ZQ_set_int_param(zq, ZQ_PARAM_CONVEX, convex);
    for (int p : kFamilyParams) ZQ_set_int_param(zq, p, 2);
    ZQ_set_int_param(zq, ZQ_PARAM_MIP_LIFTPROJECT, 1);
    EXPECT_EQ(ZQ_solve(zq), 0) << out;
    double obj = 0.0;
    EXPECT_EQ(ZQ_get_obj_value(zq, &obj), 0);
    EXPECT_NEAR(obj, 0.25, 1e-5) << out;
    ZQ_free(&zq);
  }
}

// Sample MILPs with the default rounds and with every family at every
// node: a cut that removed the optimal point would show as a worse optimum
// (within the default relative gap 1e-4).
TEST(CutRoundsEndToEnd, SampleMilpsKeepTheirOptima) {
  struct Instance {
    char const* file;
    double optimum;
  };
  for (Instance const& instance : {Instance{"p0033", 3089.0}, Instance{"lseu", 1120.0}}) {
    std::string const path = std::string(ZQ_SAMPLE_DATA_DIR) + "/" + instance.file + ".mps";
    for (bool everyFamily : {false, true}) {
      SCOPED_TRACE(std::string(instance.file) + (everyFamily ? ", every family" : ", defaults"));
      ZQ_context* zq = nullptr;
      ASSERT_EQ(ZQ_new(&zq), 0);
      std::string out;
      ZQ_set_puts_callback(zq, collect, &out);
      // The sample files come with the project's dependencies: a file that
      // does not load is a fault of the reader or the installation.
      if (ZQ_load_mps_file(zq, path.c_str()) != 0) {
        ZQ_free(&zq);
        FAIL() << "cannot load " << path << ": " << out;
      }
      ZQ_set_int_param(zq, ZQ_PARAM_OUTLEV, 3);
      ZQ_set_int_param(zq, ZQ_PARAM_MIP_NUMTHREADS, 2);
      if (everyFamily) {
        for (int p : kFamilyParams) ZQ_set_int_param(zq, p, 2);
        ZQ_set_int_param(zq, ZQ_PARAM_MIP_LIFTPROJECT, 1);
      }
      EXPECT_EQ(ZQ_solve(zq), 0) << out;
      double obj = 0.0;
      EXPECT_EQ(ZQ_get_obj_value(zq, &obj), 0);
      EXPECT_NEAR(obj, instance.optimum, instance.optimum * 1e-4) << out;
      ZQ_free(&zq);
    }
  }
}

}  // namespace
