// The hand-built parts of the models of the load and solve-bridge tests.
#include "bridge_builder.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>

#include "api/conic.h"
#include "api/linear_structure.h"
#include "api/model.h"
#include "api/quadratic_structure.h"
#include "runtime/alloc.h"

namespace bridge_test {

namespace {

int collect(const char* text, void* user) {
  static_cast<std::string*>(user)->append(text);
  return 0;
}

// Copies the shorter of the two lengths and skips a null target. With two answers and a count of
// 3, to[2] keeps what it held, so a test may leave answers out.
void copyInto(const std::vector<double>& from, double* to, int64_t count) {
  if (!to) return;
  for (int64_t k = 0; k < count && k < int64_t(from.size()); ++k) to[k] = from[k];
}

}  // namespace

// One routine serves as function, gradient, Hessian, residual and residual Jacobian callback. It
// does not branch on the request type: whichever result arrays are non-null get filled from the
// CbAnswers behind user.
int answerRoutine(ZQ_context* zq, ZQ_cb* cb, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  auto* a = static_cast<CbAnswers*>(user);
  // A type outside 0..15 is still answered, just not counted.
  if (req->type >= 0 && req->type < 16) ++a->calls[req->type];
  if (res->obj) *res->obj = a->obj;
  copyInto(a->c, res->c, cb->nC);
  copyInto(a->objGrad, res->objGrad, cb->nV);
  copyInto(a->jac, res->jac, cb->nnzJ);
  copyInto(a->hess, res->hess, cb->nnzH);
  copyInto(a->rsd, res->rsd, cb->nR);
  copyInto(a->rsdJac, res->rsdJac, cb->nnz_rsd_jac);
  (void)zq;
  return 0;
}

BridgeModel::BridgeModel(int nVars, int nCons) {
  EXPECT_EQ(ZQ_new(&zq_), 0);
  EXPECT_EQ(ZQ_set_puts_callback(zq_, collect, &log_), 0);
  if (nVars > 0) {
    EXPECT_EQ(ZQ_add_vars(zq_, nVars, nullptr), 0);
  }
  if (nCons > 0) {
    EXPECT_EQ(ZQ_add_cons(zq_, nCons, nullptr), 0);
  }
}

BridgeModel::~BridgeModel() { EXPECT_EQ(ZQ_free(&zq_), 0); }

std::string BridgeModel::take() {
  std::string s;
  s.swap(log_);
  return s;
}

// A negative owner means the objective, otherwise owner is a constraint index. The entry goes into
// the shared Hessian list, and the counters and flags of the quadratic structure are raised by
// hand to match it.
void BridgeModel::addQuad(int owner, int i, int j, double coef) {
  ZqModel* model = zq_->model;
  const int64_t at = ZQMODreserveHess(zq_, model, 1);
  // The stored value is the second derivative: 3 x^2 is kept as 6 on the diagonal, 3 x y as 3 off
  // it.
  ZQMODsetHessEntry(model, at, owner, i, j, i == j ? 2.0 * coef : coef, kEntryQuadratic);
  model->hess.total += 1;
  ZqQuad* quad = model->quad;
  quad->nnz += 1;
  if (owner < 0) {
    quad->obj_nnz += 1;
    quad->quad_added[0] = 1;
    model->obj_quad_added = 1;
    // Only types -1 and 1 are raised to 2, so an objective that addBareCallback has set to 0 keeps
    // that type. The constraint branch does the same for 0 and for the 3 set by addConic.
    if (zq_->obj_type == -1 || zq_->obj_type == 1) zq_->obj_type = 2;
  } else {
    quad->con_nnz += 1;
    quad->con_flags[owner] = 1;
    if (zq_->con_types[owner] == -1 || zq_->con_types[owner] == 1) zq_->con_types[owner] = 2;
    model->con_quad_added = 1;
  }
}

// Adds the sparsity patterns to a callback made by addBareCallback. Element k of the answers' jac
// and hess belongs to pair k of the lists given here, so both must be in the same order.
ZQ_cb* BridgeModel::addCallback(int evalObj, std::vector<int> cons, std::vector<int> gradVars, Pairs jac,
                                Pairs hess, CbAnswers* answers, bool withGrad, bool withHess, int gradopt) {
  ZqModel* model = zq_->model;
  ZQ_cb* cb = addBareCallback(evalObj, std::move(cons), answers);
  cb->gradopt = gradopt;
  // Set even without withGrad, which gives a callback with a declared pattern but no gradient
  // routine; hess_set below works likewise.
  cb->grad_set = 1;
  if (withGrad) cb->gradCallback = answerRoutine;
  cb->nV = int64_t(gradVars.size());
  if (!gradVars.empty()) {
    zql_malloc_int(zq_, &cb->objGradIndexVars, cb->nV);
    std::copy(gradVars.begin(), gradVars.end(), cb->objGradIndexVars);
  }
  cb->nnzJ = int64_t(jac.size());
  if (!jac.empty()) {
    zql_malloc_nnzint(zq_, &cb->jac_list_idx, cb->nnzJ);
    zql_malloc_nnzint(zq_, &cb->jac_pos, cb->nnzJ);
    // The reserved slots are consecutive from at on: two pairs reserved at 5 take slots 5 and 6,
    // and the callback records these numbers. The total is raised only once the entries are
    // written.
    int64_t at = ZQMODreserveJac(zq_, model, cb->nnzJ);
    for (int64_t k = 0; k < cb->nnzJ; ++k, ++at) {
      ZQMODsetJacEntry(model, at, jac[k].first, jac[k].second, 0.0, kEntryCallback);
      cb->jac_list_idx[k] = at;
    }
    model->jac.total += cb->nnzJ;
    ZQMODpointViews(model);
  }
  cb->nnzH = int64_t(hess.size());
  if (!hess.empty()) {
    zql_malloc_nnzint(zq_, &cb->hess_pos, cb->nnzH);
    int64_t at = ZQMODreserveHess(zq_, model, cb->nnzH);
    for (int64_t k = 0; k < cb->nnzH; ++k, ++at) {
      // The owner app_m is one past the last constraint index, so it matches neither a constraint
      // nor the negative owner of the objective. It is read at the time of this call.
      ZQMODsetHessEntry(model, at, zq_->app_m, hess[k].first, hess[k].second, 0.0, kEntryCallback);
      cb->hess_pos[k] = at;
    }
    model->hess.total += cb->nnzH;
    ZQMODpointViews(model);
  }
  cb->hess_set = 1;
  if (withHess) cb->hess_callback = answerRoutine;
  return cb;
}

// Stores the answers pointer itself, so the CbAnswers must outlive every evaluation. The
// objective, if evaluated, and the listed constraints become type 0 whatever they were before.
ZQ_cb* BridgeModel::addBareCallback(int evalObj, std::vector<int> cons, CbAnswers* answers) {
  ZQ_cb* cb = ZQMODaddCallback(zq_, zq_->model);
  cb->func_callback = 1;
  cb->evalObj = evalObj;
  if (evalObj) zq_->obj_type = 0;
  cb->nC = int(cons.size());
  if (!cons.empty()) {
    zql_malloc_int(zq_, &cb->indexCons, cb->nC);
    std::copy(cons.begin(), cons.end(), cb->indexCons);
    cb->cons_set = 1;
    for (int c : cons) zq_->con_types[c] = 0;
  }
  cb->funcCallback = answerRoutine;
  cb->userParams = answers;
  return cb;
}

// Gives each variable its own cone coordinate with coefficient 1: vars {4, 7} make coordinate 0
// equal to variable 4 and coordinate 1 equal to variable 7. The constants array is released, as
// these coordinates have no constant part.
void BridgeModel::addConic(int con, std::vector<int> vars) {
  const int count = int(vars.size());
  ZqConic* rec = ZQMODaddConic(zq_, zq_->model, count, count);
  for (int k = 0; k < count; ++k) {
    rec->coords[k] = k;
    rec->vars[k] = vars[k];
    rec->coefs[k] = 1.0;
  }
  zql_free_double(&rec->constants);
  rec->n_coords = count;
  rec->nnz = count;
  rec->con = con;
  zq_->con_types[con] = 3;
}

void BridgeModel::addResiduals(int count) {
  ZqModel* model = zq_->model;
  model->rsds_added = 1;
  model->nR += count;
  zq_->lsq_r = model->nR;
  zql_malloc_double(zq_, &zq_->lsq_res, zq_->lsq_r);
  zql_malloc_int(zq_, &zq_->rsd_types, zq_->lsq_r);
  // Resets the type of every residual, earlier ones included, so residuals have to be added before
  // addLsqCallback marks its own as 0.
  std::fill(zq_->rsd_types, zq_->rsd_types + zq_->lsq_r, -1);
}

ZQ_cb* BridgeModel::addLsqCallback(std::vector<int> rsds, Pairs rsdJac, CbAnswers* answers, bool withJac) {
  ZqModel* model = zq_->model;
  ZQ_cb* cb = ZQMODaddCallback(zq_, model);
  cb->nR = int(rsds.size());
  // At least one element is requested, even for an empty residual list.
  zql_malloc_int(zq_, &cb->indexRsds, std::max(cb->nR, 1));
  std::copy(rsds.begin(), rsds.end(), cb->indexRsds);
  cb->rsds_set = 1;
  for (int r : rsds) zq_->rsd_types[r] = 0;
  cb->rsdCallback = answerRoutine;
  cb->userParams = answers;
  // Without a Jacobian the rsdJac pairs are ignored and no entries are reserved.
  if (!withJac) return cb;
  cb->gradopt = 1;
  cb->rsdJacCallback = answerRoutine;
  cb->rsd_jac_set = 1;
  cb->nnz_rsd_jac = int64_t(rsdJac.size());
  zql_malloc_nnzint(zq_, &cb->rsd_jac_pos, std::max<int64_t>(cb->nnz_rsd_jac, 1));
  int64_t at = ZQMODreserveRsdJac(zq_, model, cb->nnz_rsd_jac);
  for (int64_t k = 0; k < cb->nnz_rsd_jac; ++k, ++at) {
    ZQMODsetRsdJacEntry(model, at, rsdJac[k].first, rsdJac[k].second, 0.0, kEntryCallback);
    cb->rsd_jac_pos[k] = at;
  }
  model->rjac.total += cb->nnz_rsd_jac;
  ZQMODpointViews(model);
  return cb;
}

bool BridgeModel::mutexFree() const {
  // Trylock does not wait, so a mutex held by another thread gives false at once instead of
  // hanging the test. A successful try takes the lock, which must be given back before returning.
  if (pthread_mutex_trylock(&zq_->mutex) != 0) return false;
  pthread_mutex_unlock(&zq_->mutex);
  return true;
}

}  // namespace bridge_test
