// Models for the tests of the model load and the solve bridge: a context
// made by ZQ_new, built through the definition calls, with test callbacks
// whose routines answer fixed values.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "model/callback.h"
#include "core/context.h"
#include "common/test_model_fixture.h"
#include "zoquel.h"

namespace bridge_test {

inline constexpr double kInf = 1.7976931348623157e308;

// What a test callback's routines answer: values in the callback's own
// order, and how often each request type was made.
struct CbAnswers {
  double obj = 0.0;
  std::vector<double> c, objGrad, jac, hess, rsd, rsdJac;
  int calls[16] = {};
};

// A routine that copies the answers (CbAnswers via userParams) into every
// buffer the request carries.
int answerRoutine(ZQ_context* zq, ZQ_cb* cb, const ZQ_eval_request* req, ZQ_eval_result* res, void* user);

using Pairs = std::vector<std::pair<int, int>>;

class BridgeModel {
 public:
  // A context with its messages collected; nVars > 0 adds that many free
  // continuous variables, nCons > 0 that many free constraints.
  explicit BridgeModel(int nVars = 0, int nCons = 0);
  BridgeModel(const BridgeModel&) = delete;
  BridgeModel& operator=(const BridgeModel&) = delete;

  ZQ_context* zq() const { return zq_; }
  // Messages printed since the last take.
  std::string take() { return model_.take(); }

  // coef * x_i * x_j of constraint `owner` (-1: the objective).
  void addQuad(int owner, int i, int j, double coef);
  // A function callback over the objective (evalObj) and the constraints
  // cons, with its objective-gradient, Jacobian and Hessian patterns, the
  // answer routine as value, gradient and (withHess) Hessian routine, and
  // the given gradient option.
  ZQ_cb* addCallback(int evalObj, std::vector<int> cons, std::vector<int> gradVars, Pairs jac,
                     Pairs hess, CbAnswers* answers, bool withGrad = true, bool withHess = true,
                     int gradopt = 1);
  // A function callback with its value routine only; it declared no
  // derivative pattern.
  ZQ_cb* addBareCallback(int evalObj, std::vector<int> cons, CbAnswers* answers);
  // An L2-norm term ||x_vars||_2 on constraint con.
  void addConic(int con, std::vector<int> vars);
  // count residuals of a least-squares model.
  void addResiduals(int count);
  // A least-squares callback over residuals rsds with its residual-Jacobian
  // pattern, exact gradients and (withJacRoutine) the residual-Jacobian
  // routine.
  ZQ_cb* addLsqCallback(std::vector<int> rsds, Pairs rsdJac, CbAnswers* answers, bool withJacRoutine = true);

  // True when the context mutex is free (taken and released at once).
  bool mutexFree() const;

 private:
  TestModel model_;  // the context, its variables and constraints, its messages
  ZQ_context* zq_;
};

}  // namespace bridge_test
