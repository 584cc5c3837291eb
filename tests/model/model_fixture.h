// A context with a model record, grown and filled the way the definition
// calls and the loaders of a solve do it, for the tests of the model record,
// its structure records and the callback passes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "model/callback.h"
#include "model/conic.h"
#include "core/context.h"
#include "model/linear_structure.h"
#include "model/model.h"
#include "model/quadratic_structure.h"
#include "runtime/alloc.h"
#include "zoquel.h"

// One context with its model.
struct ModelHost {
  ZQ_context* zq = nullptr;
  ZqModel* model = nullptr;

  ModelHost() {
    zq = ZQL_new();
    model = ZQMODconstruct(zq, nullptr, nullptr);
  }
  ~ModelHost() {
    ZQMODdestruct(model);
    zql_free_int(&zq->con_types);
    ZQL_free(&zq);
  }
  ModelHost(const ModelHost&) = delete;
  ModelHost& operator=(const ModelHost&) = delete;

  ZqLinear* lin() const { return model->lin; }
  ZqQuad* quad() const { return model->quad; }

  // ZQ_add_vars.
  void addVars(int count) {
    ZQMODgrowVars(zq, model, zq->app_n, zq->app_n + count);
    model->vars_added = 1;
    model->n += count;
    zq->app_n = model->n;
  }
  // ZQ_add_cons: structure records first, then the context's arrays.
  void addCons(int count) {
    model->cons_added = 1;
    model->m += count;
    ZQMODgrowCons(zq, model, count);
    const int m_old = zq->app_m;
    zq->app_m = model->m;
    zql_malloc_int(zq, &zq->con_types, zq->app_m);
    std::fill(zq->con_types + m_old, zq->con_types + zq->app_m, -1);
  }
  // ZQ_add_con_linear_term with a nonzero coefficient.
  void addConLinear(int con, int var, double coef) {
    const int64_t at = ZQMODreserveJac(zq, model, 1);
    ZQMODsetJacEntry(model, at, con, var, coef, kEntryLinear);
    model->jac.total += 1;
    lin()->con_nnz += 1;
    lin()->con_flags[con] = 1;
    if (zq->con_types[con] == -1) zq->con_types[con] = 1;
    model->con_linear_added = 1;
  }
  // ZQ_add_obj_linear_term.
  void addObjLinear(int var, double coef) {
    ZqLinear* L = lin();
    const int64_t k = L->obj_nnz;
    zql_malloc_int(zq, &L->obj_rows, k + 1);
    zql_malloc_int(zq, &L->obj_vars, k + 1);
    zql_malloc_double(zq, &L->obj_coefs, k + 1);
    L->obj_rows[k] = 0;
    L->obj_vars[k] = var;
    L->obj_coefs[k] = coef;
    L->obj_nnz = k + 1;
    model->obj_linear_added = 1;
  }
  // ZQ_add_rsd_linear_term.
  void addRsdLinear(int rsd, int var, double coef) {
    const int64_t at = ZQMODreserveRsdJac(zq, model, 1);
    ZQMODsetRsdJacEntry(model, at, rsd, var, coef, kEntryLinear);
    model->rjac.total += 1;
    lin()->rsd_nnz += 1;
  }
  // coef * x_i * x_j of constraint `owner` (-1: objective).
  void addQuadTerm(int owner, int i, int j, double coef) {
    const int64_t at = ZQMODreserveHess(zq, model, 1);
    ZQMODsetHessEntry(model, at, owner, i, j, i == j ? 2.0 * coef : coef, kEntryQuadratic);
    model->hess.total += 1;
    ZqQuad* Q = quad();
    Q->nnz += 1;
    if (owner < 0) {
      Q->obj_nnz += 1;
      Q->quad_added[0] = 1;
      model->obj_quad_added = 1;
    } else {
      Q->con_nnz += 1;
      Q->con_flags[owner] = 1;
      if (zq->con_types[owner] == -1 || zq->con_types[owner] == 1) zq->con_types[owner] = 2;
      model->con_quad_added = 1;
    }
  }
  // A callback record with the given constraint list and patterns; the
  // pattern elements are appended to the model's lists with kind 3.
  ZQ_cb* addCallback(int evalObj, std::vector<int> cons, std::vector<int> gradVars,
                     std::vector<std::pair<int, int>> jac, std::vector<std::pair<int, int>> hess) {
    ZQ_cb* cb = ZQMODaddCallback(zq, model);
    cb->func_callback = 1;
    cb->evalObj = evalObj;
    cb->nC = int(cons.size());
    if (!cons.empty()) {
      zql_malloc_int(zq, &cb->indexCons, cb->nC);
      std::copy(cons.begin(), cons.end(), cb->indexCons);
      cb->cons_set = 1;
      for (int c : cons) zq->con_types[c] = 0;
    }
    cb->nV = int64_t(gradVars.size());
    if (!gradVars.empty()) {
      zql_malloc_int(zq, &cb->objGradIndexVars, cb->nV);
      std::copy(gradVars.begin(), gradVars.end(), cb->objGradIndexVars);
    }
    cb->nnzJ = int64_t(jac.size());
    if (!jac.empty()) {
      zql_malloc_nnzint(zq, &cb->jac_list_idx, cb->nnzJ);
      zql_malloc_nnzint(zq, &cb->jac_pos, cb->nnzJ);
      int64_t at = ZQMODreserveJac(zq, model, cb->nnzJ);
      for (int64_t k = 0; k < cb->nnzJ; ++k, ++at) {
        ZQMODsetJacEntry(model, at, jac[k].first, jac[k].second, 0.0, kEntryCallback);
        cb->jac_list_idx[k] = at;
      }
      model->jac.total += cb->nnzJ;
    }
    cb->grad_set = 1;
    cb->nnzH = int64_t(hess.size());
    if (!hess.empty()) {
      zql_malloc_nnzint(zq, &cb->hess_pos, cb->nnzH);
      int64_t at = ZQMODreserveHess(zq, model, cb->nnzH);
      for (int64_t k = 0; k < cb->nnzH; ++k, ++at) {
        ZQMODsetHessEntry(model, at, 0, hess[k].first, hess[k].second, 0.0, kEntryCallback);
        cb->hess_pos[k] = at;
      }
      cb->hess_set = 1;
      // Only quadratic terms stay in the Hessian list after a load.
    }
    return cb;
  }
  // An L2-norm term of constraint con (constants may be empty: b absent).
  ZqConic* addConic(int con, int nCoords, std::vector<int> coords, std::vector<int> vars,
                    std::vector<double> coefs, std::vector<double> constants) {
    ZqConic* rec = ZQMODaddConic(zq, model, nCoords, int64_t(coefs.size()));
    std::copy(coords.begin(), coords.end(), rec->coords);
    std::copy(vars.begin(), vars.end(), rec->vars);
    std::copy(coefs.begin(), coefs.end(), rec->coefs);
    if (constants.empty()) {
      zql_free_double(&rec->constants);
    } else {
      std::copy(constants.begin(), constants.end(), rec->constants);
    }
    rec->n_coords = nCoords;
    rec->nnz = int64_t(coefs.size());
    rec->con = con;
    return rec;
  }

  // What the first load leaves behind, for a model whose quadratic terms
  // were added objective first and then by constraint, before any callback
  // Hessian pattern, and whose linear entries were added in (constraint,
  // variable) order before any callback Jacobian pattern: quadratic ranges,
  // quadratic Jacobian entries behind the linear ones, callback elements out
  // of the lists (the Jacobian total still counts them), solver positions
  // (one per entry unless given), row pointers and views.
  void load(std::vector<int64_t> jacPos = {}, std::vector<int64_t> hessPos = {}) {
    ZqQuad* Q = quad();
    ZqJacList& J = model->jac;
    Q->obj_range[0] = 0;
    Q->obj_range[1] = Q->obj_nnz;
    for (int i = 0; i <= zq->app_m; ++i) Q->con_row_ptr[i] = Q->obj_nnz;
    for (int64_t t = Q->obj_nnz; t < Q->nnz; ++t) {
      for (int i = model->hess.owners[t] + 1; i <= zq->app_m; ++i) ++Q->con_row_ptr[i];
    }
    model->hess.total = Q->nnz;
    ZQMODpointViews(model);
    const int64_t L = lin()->con_nnz;
    const int64_t firstQuad = J.total;
    ZQQUADprocessJac(Q);
    for (int64_t e = 0; e < Q->jac_nnz; ++e) {
      J.cons[L + e] = J.cons[firstQuad + e];
      J.vars[L + e] = J.vars[firstQuad + e];
      J.kinds[L + e] = kEntryQuadratic;
    }
    zql_free_int(&J.kinds);
    ZQMODpointViews(model);
    for (int64_t k = 0; k < L + Q->jac_nnz; ++k) {
      J.pos[k] = k < int64_t(jacPos.size()) ? jacPos[k] : k;
    }
    for (int64_t t = 0; t < Q->nnz; ++t) {
      model->hess.pos[t] = t < int64_t(hessPos.size()) ? hessPos[t] : t;
    }
    ZQQUADinitJacRowPtrs(zq, Q);
    ZQLINinitJacRowPtrs(zq, lin());
    J.total_at_solve = J.total;
    lin()->con_nnz_at_solve = L;
    lin()->obj_nnz_at_solve = lin()->obj_nnz;
  }
};

// |a - b| / max(1, |b|)
inline double relErr(double a, double b) { return std::abs(a - b) / std::max(1.0, std::abs(b)); }
