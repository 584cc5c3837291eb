// Models for the presolve tests: a current-interface context defined by the
// definition calls and loaded by ZQ_update, on which the presolve runs as
// the solve driver runs it (options resolved, tightened bounds from the
// host's), inside the entry guard so that failures unwind as in a solve.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "common/test_model_fixture.h"
#include "core/context.h"
#include "core/entry_checks.h"
#include "presolve/analyze.h"
#include "presolve/presolve.h"
#include "presolve/tight_bounds.h"
#include "runtime/alloc.h"
#include "solve/solve_entry.h"

namespace presolve_test {

inline constexpr double kInf = 1.7976931348623157e308;

// Option identifiers.
inline constexpr int kOptPresolve = 1059;
inline constexpr int kOptPresolveDbg = 1053;
inline constexpr int kOptScale = 1017;
inline constexpr int kOptInitpt = 1127;
inline constexpr int kOptRedundant = 1143;

struct PresolveModel : TestModel {
  explicit PresolveModel(int n, int m = 0) : TestModel(n, m) {
    // Unbounded free variables and free constraints to start with.
    for (int j = 0; j < n; ++j) {
      ZQ_set_var_lobnd(zq, j, -kInf);
      ZQ_set_var_upbnd(zq, j, kInf);
    }
  }

  void bounds(int j, double lo, double up) {
    EXPECT_EQ(ZQ_set_var_lobnd(zq, j, lo), 0);
    EXPECT_EQ(ZQ_set_var_upbnd(zq, j, up), 0);
  }
  void conBounds(int i, double lo, double up) {
    EXPECT_EQ(ZQ_set_con_lobnd(zq, i, lo), 0);
    EXPECT_EQ(ZQ_set_con_upbnd(zq, i, up), 0);
  }
  void option(int id, int value) { EXPECT_EQ(ZQ_set_int_param(zq, id, value), 0); }

  // Loads the model and runs the presolve; its result (1 or a code).
  int analyze() {
    EXPECT_EQ(ZQ_update(zq), 0);
    return zqGuard(zq, "presolve test", [&] {
      add_var_apptightbounds(zq);
      zq->presolve_state2 = 0;
      resolvePresolveSettings(zq);
      return presolveAnalyze(zq);
    });
  }

  // Runs body inside the entry guard.
  template <class Body>
  int guarded(Body&& body) {
    return zqGuard(zq, "presolve test", [&] {
      body();
      return 0;
    });
  }

  bool printed(const std::string& text) const { return out.find(text) != std::string::npos; }
};

}  // namespace presolve_test
