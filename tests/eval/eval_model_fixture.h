// Models of the current interface for the evaluation tests: host routines
// are std::function objects behind the callbacks' user pointers, and the
// model is loaded into the solver arrays by ZQ_update.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

#include "model/callback.h"
#include "core/context.h"
#include "common/test_model_fixture.h"
#include "zoquel.h"

using HostRoutine = std::function<int(const ZQ_eval_request*, ZQ_eval_result*)>;

struct HostRoutines {
  HostRoutine func, grad, hess;
};

inline int callFunc(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  return static_cast<HostRoutines*>(user)->func(req, res);
}
inline int callGrad(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  return static_cast<HostRoutines*>(user)->grad(req, res);
}
inline int callHess(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  return static_cast<HostRoutines*>(user)->hess(req, res);
}

struct EvalModel : TestModel {
  std::vector<std::unique_ptr<HostRoutines>> routines;

  explicit EvalModel(int n, int m = 0) : TestModel(n, m) {
    // Values far beyond any bound used in the tests stand for free variables.
    zq->opt.outlev = 1;
  }

  // A callback of the objective (evalObj) and the constraints cons; grad
  // given: exact gradients with the patterns gradVars / (jacCons, jacVars).
  ZQ_cb* addCallback(int evalObj, std::vector<int> cons, HostRoutine func, std::vector<int> gradVars = {},
                     std::vector<int> jacCons = {}, std::vector<int> jacVars = {}, HostRoutine grad = nullptr) {
    routines.push_back(std::make_unique<HostRoutines>(HostRoutines{std::move(func), std::move(grad), nullptr}));
    HostRoutines* r = routines.back().get();
    ZQ_cb* cb = nullptr;
    EXPECT_EQ(ZQ_add_eval_callback(zq, evalObj, int(cons.size()), cons.data(), callFunc, &cb), 0);
    EXPECT_EQ(ZQ_set_cb_user_params(zq, cb, r), 0);
    EXPECT_EQ(ZQ_set_cb_grad(zq, cb, int(gradVars.size()), gradVars.data(), int64_t(jacCons.size()), jacCons.data(),
                             jacVars.data(), r->grad ? callGrad : nullptr),
              0);
    if (!r->grad) {
      EXPECT_EQ(ZQ_set_cb_gradopt(zq, cb, 2), 0);
    }
    return cb;
  }

  void setHess(ZQ_cb* cb, std::vector<int> rows, std::vector<int> cols, HostRoutine hess) {
    HostRoutines* r = static_cast<HostRoutines*>(cb->userParams);
    r->hess = std::move(hess);
    EXPECT_EQ(ZQ_set_cb_hess(zq, cb, int64_t(rows.size()), rows.data(), cols.data(), callHess), 0);
  }

  void load() { ASSERT_EQ(ZQ_update(zq), 0) << take(); }

  // Position of the Jacobian entry (con, var) in the solver's arrays, -1 when absent.
  int64_t jacPos(int con, int var) const {
    for (int64_t k = 0; k < zq->app_nnzJ; ++k) {
      if (zq->jac_index_cons[k] == con && zq->jac_index_vars[k] == var) return k;
    }
    return -1;
  }
  int64_t hessPos(int i, int j) const {
    for (int64_t k = 0; k < zq->app_nnzH; ++k) {
      if (zq->hess_index_rows[k] == std::min(i, j) && zq->hess_index_cols[k] == std::max(i, j)) return k;
    }
    return -1;
  }
};
