// A small model defined through the public calls, presolved by a solve that
// stops after the presolve, then started as a barrier pass: the block
// (zq->bar) holds the dimensions, maps, start point, slacks and first
// barrier-form values that the unit tests of the barrier's routines read.
//
// The model (5 variables, 4 constraints; with presolve 0 the presolved
// problem keeps the host's order):
//   min  x0^2 + x1^2 + x4^2 + x2
//   c0:  x0 + x1 + x2        = 6
//   c1:  x0 + x4            >= 1
//   c2:  x1 - x2            <= 2
//   c3:  0 <= x0^2 + x2     <= 10
//   0 <= x0 <= 4, x1 >= 1, x2 <= 5, x3 = 2 (fixed), x4 free
//   start x = (1, 2, 3, 2, 0.5)
// so that the bound rows are x0 lower, x0 upper, x1 lower, x2 upper, the
// fixed-variable row holds x3, and at the start c = (6, 1.5, -1, 4). The
// range c3 becomes two presolved rows: its lower side (row 3) and a twin
// upper row appended last (row 4).
//
// The bare model (Model::kBare) has two free variables and no constraints:
// min x0^2 - 2 x0 + x1^2 from (3, 1).
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "common/test_model_fixture.h"
#include "core/context.h"
#include "eval/dispatch.h"
#include "interior/bar_init.h"
#include "interior/barrier.h"
#include "presolve/maps.h"
#include "solve/auto_options.h"
#include "zoquel.h"

namespace bar_test {

inline constexpr double kHuge = 1.7976931348623157e308;

enum class Model { kSmall, kBare };

// A solve that stops after the presolve, then what the driver does before
// a barrier pass: effective options, values and derivatives at the start,
// the map into the presolved problem, and the pass's initialisation, whose
// result it returns. `out` is the captured log, shown on a failure.
inline int startBarrierPass(ZQ_context* zq, const std::string& out) {
  const int algorithm = zq->opt.algorithm;
  zq->opt.algorithm = -1;
  EXPECT_EQ(ZQ_solve(zq), 0) << out;
  zq->opt.algorithm = algorithm;
  zqlInitialize(zq);
  int request = 0;
  EXPECT_EQ(callbackEvalFCGAatX0(zq, &request, 1), 0) << out;
  zq->request_code = 4;
  presolveTransform(zq, zq->presolve);
  return barrierInitialize(zq);
}

struct BarBlock : TestModel {
  int initResult = 0;

  // Options given as (name, value); every run sets presolve 0, scale 0 and
  // bar_relaxcons 0 first so that rows and bounds keep their host values.
  explicit BarBlock(const std::vector<std::pair<const char*, double>>& options = {}, Model kind = Model::kSmall)
      : TestModel(kind == Model::kSmall ? 5 : 2, kind == Model::kSmall ? 4 : 0) {
    if (kind == Model::kSmall) {
      define();
    } else {
      defineBare();
    }
    setInt("outlev", 0);
    setInt("presolve", 0);
    setInt("scale", 0);
    setInt("bar_relaxcons", 0);
    setInt("bar_switchrule", 0);
    setInt("bar_maxcrossit", 0);
    setInt("algorithm", 1);
    for (const auto& [name, v] : options) set(name, v);
    start();
  }

  ZqBarrier& b() const { return *zq->bar; }

  void setInt(const char* name, int v) { EXPECT_EQ(ZQ_set_int_param_by_name(zq, name, v), 0) << name; }
  void set(const char* name, double v) {
    if (ZQ_set_int_param_by_name(zq, name, int(v)) != 0) {
      EXPECT_EQ(ZQ_set_double_param_by_name(zq, name, v), 0) << name;
    }
  }

  // Vector views of the block.
  std::vector<double> vec(const double* p, int len) const { return std::vector<double>(p, p + len); }
  std::vector<int> ivec(const int* p, int len) const { return std::vector<int>(p, p + len); }

 private:
  void defineBare() {
    const double x0[2] = {3.0, 1.0};
    EXPECT_EQ(ZQ_set_var_primal_init_values_all(zq, x0), 0);
    const int oi[2] = {0, 1};
    const double oc[2] = {1.0, 1.0};
    EXPECT_EQ(ZQ_add_obj_quadratic_struct(zq, 2, oi, oi, oc), 0);
    EXPECT_EQ(ZQ_add_obj_linear_term(zq, 0, -2.0), 0);
  }

  void define() {
    const double lo[5] = {0.0, 1.0, -kHuge, 2.0, -kHuge};
    const double up[5] = {4.0, kHuge, 5.0, 2.0, kHuge};
    EXPECT_EQ(ZQ_set_var_lobnds_all(zq, lo), 0);
    EXPECT_EQ(ZQ_set_var_upbnds_all(zq, up), 0);
    const double x0[5] = {1.0, 2.0, 3.0, 2.0, 0.5};
    EXPECT_EQ(ZQ_set_var_primal_init_values_all(zq, x0), 0);
    const int oi[3] = {0, 1, 4};
    const double oc[3] = {1.0, 1.0, 1.0};
    EXPECT_EQ(ZQ_add_obj_quadratic_struct(zq, 3, oi, oi, oc), 0);
    EXPECT_EQ(ZQ_add_obj_linear_term(zq, 2, 1.0), 0);
    const int ci[8] = {0, 0, 0, 1, 1, 2, 2, 3};
    const int vi[8] = {0, 1, 2, 0, 4, 1, 2, 2};
    const double cc[8] = {1.0, 1.0, 1.0, 1.0, 1.0, 1.0, -1.0, 1.0};
    EXPECT_EQ(ZQ_add_con_linear_struct(zq, 8, ci, vi, cc), 0);
    EXPECT_EQ(ZQ_add_con_quadratic_term(zq, 3, 0, 0, 1.0), 0);
    EXPECT_EQ(ZQ_set_con_eqbnd(zq, 0, 6.0), 0);
    EXPECT_EQ(ZQ_set_con_lobnd(zq, 1, 1.0), 0);
    EXPECT_EQ(ZQ_set_con_upbnd(zq, 2, 2.0), 0);
    EXPECT_EQ(ZQ_set_con_lobnd(zq, 3, 0.0), 0);
    EXPECT_EQ(ZQ_set_con_upbnd(zq, 3, 10.0), 0);
  }

  // A solve that stops after the presolve, then what the driver does before
  // a barrier pass: effective options, values and derivatives at the start,
  // the map into the presolved problem, and the pass's initialisation.
  void start() { initResult = startBarrierPass(zq, out); }
};

}  // namespace bar_test
