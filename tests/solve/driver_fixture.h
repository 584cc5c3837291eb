// The model of the solve-driver tests: n = 2, m = 1, objective
// x0^2 + x1^2 and constraint c0 = x0 * x1 >= 1, one callback with exact
// first and second derivatives, start point (1, 2). What the callback
// answers can be spoiled per test (a non-finite constraint, a failing value
// or gradient routine, a wrong gradient entry). Messages are collected.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_model_fixture.h"
#include "zoquel.h"

namespace driver_test {

inline constexpr double kInf = 1.7976931348623157e308;

struct Behaviour {
  bool nanConstraint = false;   // c0 is NaN at every point
  int funcResult = 0;           // returned by the value routine
  int gradResult = 0;           // returned by the gradient routine
  bool wrongGradient = false;   // d f / d x0 is off by 1
  int funcCalls = 0;
};

inline int funcRoutine(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  auto* b = static_cast<Behaviour*>(user);
  ++b->funcCalls;
  if (b->funcResult != 0) return b->funcResult;
  const double* x = req->x;
  *res->obj = x[0] * x[0] + x[1] * x[1];
  res->c[0] = b->nanConstraint ? std::nan("") : x[0] * x[1];
  return 0;
}

inline int gradRoutine(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  auto* b = static_cast<Behaviour*>(user);
  if (b->gradResult != 0) return b->gradResult;
  const double* x = req->x;
  res->objGrad[0] = 2 * x[0] + (b->wrongGradient ? 1.0 : 0.0);
  res->objGrad[1] = 2 * x[1];
  res->jac[0] = x[1];
  res->jac[1] = x[0];
  return 0;
}

inline int hessRoutine(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void*) {
  const double sigma = *req->objFactor;
  const double l0 = req->lambda[0];
  res->hess[0] = 2 * sigma;  // (0, 0)
  res->hess[1] = l0;         // (0, 1)
  res->hess[2] = 2 * sigma;  // (1, 1)
  return 0;
}

// A directory of its own for the files a test writes; removed at the end.
class TempDir {
 public:
  TempDir() {
    char tmpl[] = "/tmp/zq_driver_XXXXXX";
    const char* d = mkdtemp(tmpl);
    path_ = d ? d : "/tmp";
  }
  ~TempDir() { std::system(("rm -rf '" + path_ + "'").c_str()); }
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }

 private:
  std::string path_;
};

inline std::string readFile(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

inline std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::stringstream s(text);
  for (std::string l; std::getline(s, l);) out.push_back(l);
  return out;
}

class DriverModel : public TestModel {
 public:
  // withCallback false leaves the model without any callback (linear
  // constraint x0 + x1 >= 1, objective x0 + x1).
  explicit DriverModel(bool withCallback = true) : TestModel(2, 1) {
    EXPECT_EQ(ZQ_set_con_lobnd(zq, 0, 1.0), 0);
    const double x0[2] = {1.0, 2.0};
    EXPECT_EQ(ZQ_set_var_primal_init_values_all(zq, x0), 0);
    if (!withCallback) {
      const int vars[2] = {0, 1};
      const double coefs[2] = {1.0, 1.0};
      EXPECT_EQ(ZQ_add_obj_linear_struct(zq, 2, vars, coefs), 0);
      EXPECT_EQ(ZQ_add_con_linear_struct_one(zq, 2, 0, vars, coefs), 0);
      return;
    }
    const int cons[1] = {0};
    EXPECT_EQ(ZQ_add_eval_callback(zq, 1, 1, cons, funcRoutine, &cb), 0);
    const int gv[2] = {0, 1};
    const int jc[2] = {0, 0}, jv[2] = {0, 1};
    EXPECT_EQ(ZQ_set_cb_grad(zq, cb, 2, gv, 2, jc, jv, gradRoutine), 0);
    const int h1[3] = {0, 0, 1}, h2[3] = {0, 1, 1};
    EXPECT_EQ(ZQ_set_cb_hess(zq, cb, 3, h1, h2, hessRoutine), 0);
    EXPECT_EQ(ZQ_set_cb_user_params(zq, cb, &behaviour), 0);
  }

  void setInt(const char* name, int v) { EXPECT_EQ(ZQ_set_int_param_by_name(zq, name, v), 0) << name; }
  void setDouble(const char* name, double v) { EXPECT_EQ(ZQ_set_double_param_by_name(zq, name, v), 0) << name; }
  void setString(const char* name, const std::string& v) {
    EXPECT_EQ(ZQ_set_char_param_by_name(zq, name, v.c_str()), 0) << name;
  }
  void setStart(double a, double b) {
    const double x0[2] = {a, b};
    EXPECT_EQ(ZQ_set_var_primal_init_values_all(zq, x0), 0);
  }

  ZQ_cb* cb = nullptr;
  Behaviour behaviour;
};

// Position of `needle` in `text` after `from`, or npos.
inline size_t after(const std::string& text, const std::string& needle, size_t from) {
  return from == std::string::npos ? std::string::npos : text.find(needle, from);
}

}  // namespace driver_test
