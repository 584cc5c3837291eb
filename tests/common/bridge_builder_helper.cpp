// The hand-built parts of the models of the load and solve-bridge tests.
#include "common/bridge_builder_util.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>


namespace bridge_test {

namespace {

// Writes min(count, from.size()) values: with count 3 and two answers, to[2] keeps what it held. A
// null destination is a buffer the request doesn't carry and is skipped.
void copyInto(const std::vector<double>& from, double* to, int64_t count) {
  if (!to) return;
  for (int64_t k = 0; k < count && k < int64_t(from.size()); ++k) to[k] = from[k];
}

}  // namespace

int answerRoutine(ZQ_context* zq, ZQ_cb* cb, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  auto* a = static_cast<CbAnswers*>(user);
  // The guard keeps the index inside the 16 counters of calls; a request type outside 0..15 is
  // still answered, just not counted.
  if (req->type >= 0 && req->type < 16) ++a->calls[req->type];
  if (res->obj) *res->obj = a->obj;
  // The lengths come from the callback's own counts, so answers longer than the declared pattern
  // are cut off at it.
  copyInto(a->c, res->c, cb->nC);
  copyInto(a->objGrad, res->objGrad, cb->nV);
  copyInto(a->jac, res->jac, cb->nnzJ);
  copyInto(a->hess, res->hess, cb->nnzH);
  copyInto(a->rsd, res->rsd, cb->nR);
  copyInto(a->rsdJac, res->rsdJac, cb->nnz_rsd_jac);
  (void)zq;
  return 0;
}

// A count of 0 becomes -1, because TestModel would take 0 as a request to add an empty part. zq_
// copies the pointer model_ has created, so model_ must stay declared before zq_.
BridgeModel::BridgeModel(int nVars, int nCons)
    : model_(nVars > 0 ? nVars : -1, nCons > 0 ? nCons : -1), zq_(model_.zq) {
  // The bridge tests look at the hand-over to the solves, not at what an
  // algorithm makes of their models: the continuous solve stops after its
  // presolve (algorithm -1) and returns 0.
  EXPECT_EQ(ZQ_set_int_param_by_name(zq_, "algorithm", -1), 0);
}

void BridgeModel::addQuad(int owner, int i, int j, double coef) {
  if (owner < 0) {
    EXPECT_EQ(ZQ_add_obj_quadratic_term(zq_, i, j, coef), 0);
  } else {
    EXPECT_EQ(ZQ_add_con_quadratic_term(zq_, owner, i, j, coef), 0);
  }
}

ZQ_cb* BridgeModel::addCallback(int evalObj, std::vector<int> cons, std::vector<int> gradVars, Pairs jac,
                                Pairs hess, CbAnswers* answers, bool withGrad, bool withHess, int gradopt) {
  // This already sets the value routine and the user pointer; the steps below add only
  // derivatives.
  ZQ_cb* cb = addBareCallback(evalObj, std::move(cons), answers);
  std::vector<int> jc, jv, h1, h2;
  for (auto [c, v] : jac) {
    jc.push_back(c);
    jv.push_back(v);
  }
  for (auto [i, j] : hess) {
    h1.push_back(i);
    h2.push_back(j);
  }
  EXPECT_EQ(ZQ_set_cb_grad(zq_, cb, int(gradVars.size()), gradVars.data(), int64_t(jac.size()), jc.data(),
                           jv.data(), withGrad ? answerRoutine : nullptr),
            0);
  // A pattern given with withHess false is still declared, but with a null routine. Only an empty
  // pattern without a routine skips the call.
  if (withHess || !hess.empty()) {
    EXPECT_EQ(ZQ_set_cb_hess(zq_, cb, int64_t(hess.size()), h1.data(), h2.data(),
                             withHess ? answerRoutine : nullptr),
              0);
  }
  EXPECT_EQ(ZQ_set_cb_gradopt(zq_, cb, gradopt), 0);
  return cb;
}

ZQ_cb* BridgeModel::addBareCallback(int evalObj, std::vector<int> cons, CbAnswers* answers) {
  ZQ_cb* cb = nullptr;
  EXPECT_EQ(ZQ_add_eval_callback(zq_, evalObj, int(cons.size()), cons.data(), answerRoutine, &cb), 0);
  // Only the pointer is handed over, so answers must outlive every evaluation of the callback.
  EXPECT_EQ(ZQ_set_cb_user_params(zq_, cb, answers), 0);
  return cb;
}

void BridgeModel::addConic(int con, std::vector<int> vars) {
  const int count = int(vars.size());
  std::vector<int> coords(count);
  // Each variable gets its own coordinate with coefficient 1: vars {4, 7} give coords {0, 1},
  // hence sqrt(x4^2 + x7^2).
  for (int k = 0; k < count; ++k) coords[k] = k;
  const std::vector<double> coefs(count, 1.0);
  EXPECT_EQ(ZQ_add_con_L2norm(zq_, con, count, count, coords.data(), vars.data(), coefs.data(), nullptr), 0);
}

void BridgeModel::addResiduals(int count) { EXPECT_EQ(ZQ_add_rsds(zq_, count, nullptr), 0); }

ZQ_cb* BridgeModel::addLsqCallback(std::vector<int> rsds, Pairs rsdJac, CbAnswers* answers, bool withJacRoutine) {
  ZQ_cb* cb = nullptr;
  EXPECT_EQ(ZQ_add_lsq_eval_callback(zq_, int(rsds.size()), rsds.data(), answerRoutine, &cb), 0);
  EXPECT_EQ(ZQ_set_cb_user_params(zq_, cb, answers), 0);
  std::vector<int> r, v;
  for (auto [i, j] : rsdJac) {
    r.push_back(i);
    v.push_back(j);
  }
  // Without the routine the pattern is still declared, and the gradient option below stays 1.
  EXPECT_EQ(ZQ_set_cb_rsd_jac(zq_, cb, int64_t(rsdJac.size()), r.data(), v.data(),
                              withJacRoutine ? answerRoutine : nullptr),
            0);
  EXPECT_EQ(ZQ_set_cb_gradopt(zq_, cb, 1), 0);
  return cb;
}

bool BridgeModel::mutexFree() const {
  // Trylock returns at once instead of blocking when the mutex is held. A successful probe owns
  // the mutex and must release it, or later locking would hang.
  if (pthread_mutex_trylock(&zq_->mutex) != 0) return false;
  pthread_mutex_unlock(&zq_->mutex);
  return true;
}

}  // namespace bridge_test
