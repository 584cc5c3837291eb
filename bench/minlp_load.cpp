// Context load of a parsed MINLP bench model (see minlp_load.h).
#include "minlp_load.h"

#include <algorithm>
#include <limits>

namespace minlp {

namespace {

// The reader's infinite bounds as the library's infinite value.
double libraryBound(double b) {
  // The comparisons include the limit itself, since the reader stores a missing bound as exactly
  // kInfBound or its negative.
  if (b <= -kInfBound) return -std::numeric_limits<double>::max();
  if (b >= kInfBound) return std::numeric_limits<double>::max();
  return b;
}

// Values of the callback's rows, and their gradients too if the library supplies a Jacobian array.
// Results in c go by position t in d->rows, not by the model's row number r. A value or derivative
// that isn't finite ends the call with ZQ_RC_EVAL_ERR.
int values(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  const auto* d = static_cast<const CallbackData*>(user);
  const Model& m = *d->model;
  std::vector<double> g;
  for (size_t t = 0; t < d->rows.size(); ++t) {
    const int r = d->rows[t];
    g.resize(m.rows[size_t(r)].nlVars.size());
    double v = 0.0;
    if (!evalNonlinear(m, r, req->x, &v, res->jac ? g.data() : nullptr, nullptr)) return ZQ_RC_EVAL_ERR;
    if (res->c) res->c[t] = v;
    // The gradient is in nlVars order, the order in which loadModel listed this row's Jacobian
    // columns, so a plain copy from jacAt[t] fits.
    if (res->jac) std::copy(g.begin(), g.end(), res->jac + d->jacAt[t]);
  }
  return 0;
}

int gradients(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  const auto* d = static_cast<const CallbackData*>(user);
  const Model& m = *d->model;
  std::vector<double> g;
  for (size_t t = 0; t < d->rows.size(); ++t) {
    const int r = d->rows[t];
    g.resize(m.rows[size_t(r)].nlVars.size());
    double v = 0.0;
    if (!evalNonlinear(m, r, req->x, &v, g.data(), nullptr)) return ZQ_RC_EVAL_ERR;
    if (res->jac) std::copy(g.begin(), g.end(), res->jac + d->jacAt[t]);
  }
  return 0;
}

// Hessian of the multiplier-weighted rows, as a matrix or as its product with a vector. The linear
// objective adds nothing to either.
int hessian(ZQ_context*, ZQ_cb*, const ZQ_eval_request* req, ZQ_eval_result* res, void* user) {
  const auto* d = static_cast<const CallbackData*>(user);
  const Model& m = *d->model;
  const bool product = req->type == ZQ_EVALHV || req->type == ZQ_EVALHV_NO_F;
  if (product) std::fill(res->hessVector, res->hessVector + m.numVars(), 0.0);
  else std::fill(res->hess, res->hess + m.hess.size(), 0.0);
  std::vector<double> g, h;
  for (const int r : d->rows) {
    // Unlike c, the multipliers are indexed by the model's row number.
    const double lam = req->lambda[r];
    if (lam == 0.0) continue;
    const std::vector<int>& vars = m.rows[size_t(r)].nlVars;
    const size_t k = vars.size();
    g.resize(k);
    h.resize(k * k);
    double v = 0.0;
    if (!evalNonlinear(m, r, req->x, &v, g.data(), h.data())) return ZQ_RC_EVAL_ERR;
    if (product) {
      // The product needs the full symmetric block: an off-diagonal pair contributes once to each
      // of its two variables.
      for (size_t a = 0; a < k; ++a)
        for (size_t b = 0; b < k; ++b)
          res->hessVector[vars[a]] += lam * h[a * k + b] * req->productVector[vars[b]];
      continue;
    }
    // For the matrix, each pair a <= b goes to the entry that hessPos names, and rows sharing a
    // pair add up there.
    size_t q = 0;
    for (size_t a = 0; a < k; ++a)
      for (size_t b = a; b < k; ++b) res->hess[m.hessPos[size_t(r)][q++]] += lam * h[a * k + b];
  }
  return 0;
}

}  // namespace

std::unique_ptr<CallbackData> loadModel(ZQ_context* zq, const Model& m, bool integers, int* rc) {
  auto d = std::make_unique<CallbackData>();
  d->model = &m;
  *rc = 0;
  // Keeps the first error code. Later definition calls still run, and the result is judged once at
  // the end.
  auto ok = [&](int code) {
    if (code != 0 && *rc == 0) *rc = code;
    return code == 0;
  };
  const int n = m.numVars(), nc = m.numRows();
  ok(ZQ_add_vars(zq, n, nullptr));
  if (nc > 0) ok(ZQ_add_cons(zq, nc, nullptr));
  std::vector<double> lo(m.lo), up(m.up);
  for (double& b : lo) b = libraryBound(b);
  for (double& b : up) b = libraryBound(b);
  ok(ZQ_set_var_lobnds_all(zq, lo.data()));
  ok(ZQ_set_var_upbnds_all(zq, up.data()));
  // The type codes are passed on unconverted, so the reader's constants have to match the
  // library's. With integers off, binaries keep the [0, 1] bounds that the reader gave them.
  if (integers) ok(ZQ_set_var_types_all(zq, m.type.data()));
  ok(ZQ_add_obj_linear_term(zq, m.objVar, 1.0));
  if (m.maximise) ok(ZQ_set_obj_goal(zq, 1));
  for (int r = 0; r < nc; ++r) {
    const Row& row = m.rows[size_t(r)];
    ok(ZQ_set_con_lobnd(zq, r, libraryBound(row.lo)));
    ok(ZQ_set_con_upbnd(zq, r, libraryBound(row.up)));
    for (const auto& [j, a] : row.lin) ok(ZQ_add_con_linear_term(zq, r, j, a));
  }
  d->rows = m.nlRows();
  if (!d->rows.empty()) {
    std::vector<int> jr, jc, h1, h2;
    for (const int r : d->rows) {
      // Taken before the row's entries are added: rows with 2 and 3 nonlinear variables give jacAt
      // {0, 2}.
      d->jacAt.push_back(long(jr.size()));
      for (const int j : m.rows[size_t(r)].nlVars) {
        jr.push_back(r);
        jc.push_back(j);
      }
    }
    // The pairs keep the order of m.hess, because hessPos stores positions in that list.
    for (const auto& [a, b] : m.hess) {
      h1.push_back(a);
      h2.push_back(b);
    }
    ZQ_cb* cb = nullptr;
    ok(ZQ_add_eval_callback(zq, 0, int(d->rows.size()), d->rows.data(), values, &cb));
    if (cb) {
      // The library gets the raw pointer. Returning the unique_ptr moves the ownership but not the
      // object, so the address stays valid while the caller keeps the result.
      ok(ZQ_set_cb_user_params(zq, cb, d.get()));
      ok(ZQ_set_cb_grad(zq, cb, 0, nullptr, int64_t(jr.size()), jr.data(), jc.data(), gradients));
      if (!h1.empty()) ok(ZQ_set_cb_hess(zq, cb, int64_t(h1.size()), h1.data(), h2.data(), hessian));
    }
  }
  if (*rc != 0) return nullptr;
  return d;
}

}  // namespace minlp
