// Small mixed-integer models of the MIP tests, on current-interface
// contexts whose messages are collected:
//   A: max 2x + y, x + y <= 3, x <= 2, x, y integer in [0, 10];
//   B: max x + y + z, 2x + 2y + 2z <= 3, x, z integer in [0, 5], y binary;
//   C: max x + 3y, x + 4y <= 2, x in [0, 1], y binary;
//   N: min y, y - (x - 1.3)^2 = 0 by an evaluation routine, x integer in
//      [0, 3], y in [-1, 9];
//   K: max 8x1 + 11x2 + 6x3 + 4x4, 5x1 + 7x2 + 4x3 + 3x4 <= 14, binary
//      (relaxation 22, optimum 21 at (0, 1, 1, 1));
//   Q: min -2x - 3y, x^2 + y^2 <= 5.5 by quadratic terms, x, y integer in
//      [0, 3] (relaxation about -8.4558, optimum -8 at (1, 2));
//   P: min (x - 1.4)^2 + (y - 2.7)^2 by quadratic terms, x + y <= 3.5, x, y
//      integer in [0, 5] (relaxation 0.18 at (1.1, 2.4), optimum 0.65 at
//      (1, 2)).
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "common/test_model_fixture.h"
#include "core/bounds.h"
#include "zoquel.h"

namespace mip_test {

inline constexpr double kInf = kZqInfBound;

// A folder of its own under the test build folder (with a trailing slash)
// for the files one test has the solver write, so that tests running in
// parallel never share a debug file.
inline std::string outDir(const std::string& name) {
  const std::string dir = std::string(ZQ_TEST_BINARY_DIR) + "/out_" + name + "/";
  std::filesystem::create_directories(dir);
  return dir;
}

// How the routine of model N answers.
struct NRoutine {
  bool wrongGradient = false;  // d/dx with the wrong sign
  bool failValues = false;     // -502 for every value request
};

inline int nValues(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  const auto* mode = static_cast<const NRoutine*>(user);
  if (mode && mode->failValues) return ZQ_RC_EVAL_ERR;
  const double x = req->x[0], y = req->x[1];
  res->c[0] = y - (x - 1.3) * (x - 1.3);
  return 0;
}

inline int nGradient(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  const auto* mode = static_cast<const NRoutine*>(user);
  const double d = -2.0 * (req->x[0] - 1.3);
  res->jac[0] = mode && mode->wrongGradient ? -d : d;
  res->jac[1] = 1.0;
  return 0;
}

class MipModel : public TestModel {
 public:
  using TestModel::TestModel;

  void intParam(const char* name, int value) { EXPECT_EQ(ZQ_set_int_param_by_name(zq, name, value), 0) << name; }
  void dblParam(const char* name, double value) {
    EXPECT_EQ(ZQ_set_double_param_by_name(zq, name, value), 0) << name;
  }
  void bounds(int j, double lo, double up) {
    EXPECT_EQ(ZQ_set_var_lobnd(zq, j, lo), 0);
    EXPECT_EQ(ZQ_set_var_upbnd(zq, j, up), 0);
  }
  void row(int i, const std::vector<std::pair<int, double>>& terms, double lo, double up) {
    for (const auto& [j, a] : terms) EXPECT_EQ(ZQ_add_con_linear_term(zq, i, j, a), 0);
    EXPECT_EQ(ZQ_set_con_lobnd(zq, i, lo), 0);
    EXPECT_EQ(ZQ_set_con_upbnd(zq, i, up), 0);
  }
  void start(const std::vector<double>& x) { EXPECT_EQ(ZQ_set_var_primal_init_values_all(zq, x.data()), 0); }
  bool has(const std::string& text, const std::string& line) const { return text.find(line) != std::string::npos; }
};

inline void buildA(MipModel& t) {
  t.addVars(2);
  t.addCons(2);
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(ZQ_set_var_type(t.zq, j, 1), 0);
    t.bounds(j, 0, 10);
  }
  EXPECT_EQ(ZQ_set_obj_goal(t.zq, 1), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 0, 2.0), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 1, 1.0), 0);
  t.row(0, {{0, 1.0}, {1, 1.0}}, -kInf, 3);
  t.row(1, {{0, 1.0}}, -kInf, 2);
}

inline void buildB(MipModel& t) {
  t.addVars(3);
  t.addCons(1);
  const int types[] = {1, 2, 1};
  EXPECT_EQ(ZQ_set_var_types_all(t.zq, types), 0);
  t.bounds(0, 0, 5);
  t.bounds(1, 0, 1);
  t.bounds(2, 0, 5);
  EXPECT_EQ(ZQ_set_obj_goal(t.zq, 1), 0);
  for (int j = 0; j < 3; ++j) EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, j, 1.0), 0);
  t.row(0, {{0, 2.0}, {1, 2.0}, {2, 2.0}}, -kInf, 3);
}

inline void buildC(MipModel& t) {
  t.addVars(2);
  t.addCons(1);
  EXPECT_EQ(ZQ_set_var_type(t.zq, 1, 2), 0);
  t.bounds(0, 0, 1);
  t.bounds(1, 0, 1);
  EXPECT_EQ(ZQ_set_obj_goal(t.zq, 1), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 0, 1.0), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 1, 3.0), 0);
  t.row(0, {{0, 1.0}, {1, 4.0}}, -kInf, 2);
}

// mode outlives the model (the routines read it).
inline void buildN(MipModel& t, NRoutine* mode) {
  t.addVars(2);
  t.addCons(1);
  EXPECT_EQ(ZQ_set_var_type(t.zq, 0, 1), 0);
  t.bounds(0, 0, 3);
  t.bounds(1, -1, 9);
  EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 1, 1.0), 0);
  EXPECT_EQ(ZQ_set_con_lobnd(t.zq, 0, 0.0), 0);
  EXPECT_EQ(ZQ_set_con_upbnd(t.zq, 0, 0.0), 0);
  ZQ_cb* cb = nullptr;
  const int con = 0;
  EXPECT_EQ(ZQ_add_eval_callback(t.zq, 0, 1, &con, nValues, &cb), 0);
  const int rows[] = {0, 0}, cols[] = {0, 1};
  EXPECT_EQ(ZQ_set_cb_grad(t.zq, cb, 0, nullptr, 2, rows, cols, nGradient), 0);
  EXPECT_EQ(ZQ_set_cb_user_params(t.zq, cb, mode), 0);
}

inline void buildK(MipModel& t) {
  t.addVars(4);
  t.addCons(1);
  const int types[] = {2, 2, 2, 2};
  EXPECT_EQ(ZQ_set_var_types_all(t.zq, types), 0);
  const double profit[] = {8, 11, 6, 4}, weight[] = {5, 7, 4, 3};
  EXPECT_EQ(ZQ_set_obj_goal(t.zq, 1), 0);
  for (int j = 0; j < 4; ++j) {
    t.bounds(j, 0, 1);
    EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, j, profit[j]), 0);
  }
  t.row(0, {{0, weight[0]}, {1, weight[1]}, {2, weight[2]}, {3, weight[3]}}, -kInf, 14);
}

inline void buildQ(MipModel& t) {
  t.addVars(2);
  t.addCons(1);
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(ZQ_set_var_type(t.zq, j, 1), 0);
    t.bounds(j, 0, 3);
  }
  EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 0, -2.0), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 1, -3.0), 0);
  EXPECT_EQ(ZQ_add_con_quadratic_term(t.zq, 0, 0, 0, 1.0), 0);
  EXPECT_EQ(ZQ_add_con_quadratic_term(t.zq, 0, 1, 1, 1.0), 0);
  EXPECT_EQ(ZQ_set_con_lobnd(t.zq, 0, -kInf), 0);
  EXPECT_EQ(ZQ_set_con_upbnd(t.zq, 0, 5.5), 0);
}

inline void buildP(MipModel& t) {
  t.addVars(2);
  t.addCons(1);
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(ZQ_set_var_type(t.zq, j, 1), 0);
    t.bounds(j, 0, 5);
  }
  // x^2 - 2.8x + y^2 - 5.4y + 1.96 + 7.29
  EXPECT_EQ(ZQ_add_obj_quadratic_term(t.zq, 0, 0, 1.0), 0);
  EXPECT_EQ(ZQ_add_obj_quadratic_term(t.zq, 1, 1, 1.0), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 0, -2.8), 0);
  EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, 1, -5.4), 0);
  EXPECT_EQ(ZQ_add_obj_constant(t.zq, 1.96 + 7.29), 0);
  t.row(0, {{0, 1.0}, {1, 1.0}}, -kInf, 3.5);
}

}  // namespace mip_test
