// The quadratic-structure record: quadratic terms as upper-triangle Hessian
// entries, the Jacobian entries of the quadratic constraints, and the passes
// of the quadratic parts.
#include "model/quadratic_structure.h"

#include <algorithm>
#include <cstdlib>

#include "model/callback.h"
#include "core/context.h"
#include "model/linear_structure.h"
#include "model/model.h"
#include "model/model_arrays.h"
#include "linalg/sparse_products.h"
#include "runtime/alloc.h"

namespace {

// y += H v over the terms [first, last) of a symmetric matrix given by its
// upper triangle.
void addHv(const ZqQuad* quad, int64_t first, int64_t last, const double* v, double* y) {
  // The three arrays are shifted by first, so the product sees only the terms of one function. The
  // result is added to y: a caller that wants H v alone has to clear y beforehand.
  multiplyHvAdd(quad->zq, 0, quad->zq->app_n, last - first, quad->vals + first, quad->rows + first,
                quad->cols + first, v, y);
}

// v^T H v / 2 over the terms [first, last): a*xr*xs per term, a/2 on the
// diagonal, where the coefficient was stored doubled.
double quadValue(const ZqQuad* quad, int64_t first, int64_t last, const double* x) {
  // Example: 3*x0^2 + 2*x0*x1 is stored as 6 at (0, 0) and 2 at (0, 1). At x = (1, 2) the loop
  // adds 0.5*6*1*1 = 3 and 2*1*2 = 4, giving 7, the value of the original expression.
  double sum = 0.0;
  for (int64_t t = first; t < last; ++t) {
    const int r = quad->rows[t], s = quad->cols[t];
    const double a = r == s ? 0.5 * quad->vals[t] : quad->vals[t];
    sum += a * x[r] * x[s];
  }
  return sum;
}

// For each constraint with quadratic terms: w := H_i v at the constraint's
// quadratic Jacobian variables, then visit(entry, w[variable]).
template <class Visit>
void forEachConstraintHv(const ZqQuad* quad, const double* v, double* w, Visit&& visit) {
  // Needs jac_row_ptr and the quadratic Jacobian entries, so callers test jac_row_ptr first. Those
  // entries name each variable of the constraint's terms once, which makes them the list of places
  // in w that H_i v can reach.
  const int m = quad->zq->app_m;
  for (int i = 0; i < m; ++i) {
    const int64_t t0 = quad->con_row_ptr[i], t1 = quad->con_row_ptr[i + 1];
    if (t0 >= t1) continue;
    const int64_t e0 = quad->jac_row_ptr[i], e1 = quad->jac_row_ptr[i + 1];
    // Only this constraint's places are cleared, so the work follows the size of the constraint
    // and not n. The rest of w may hold leftovers of earlier constraints or uninitialised memory,
    // and visit is never given those.
    for (int64_t e = e0; e < e1; ++e) w[quad->jac_vars[e]] = 0.0;
    addHv(quad, t0, t1, v, w);
    for (int64_t e = e0; e < e1; ++e) visit(i, e, w[quad->jac_vars[e]]);
  }
}

}  // namespace

// calloc leaves the counts at 0 and the pointers null, so a new record describes a problem without
// constraints: con_row_ptr has its single element, 0, and ZQQUADupdate extends it. jac_row_ptr
// stays null until ZQQUADinitJacRowPtrs, which the derivative passes take as no quadratic Jacobian
// yet. The model gets the pointer only after all allocations have succeeded.
ZqQuad* ZQQUADconstruct(ZQ_context* zq, ZqModel* model) {
  if (!model) return nullptr;
  auto* quad = static_cast<ZqQuad*>(std::calloc(1, sizeof(ZqQuad)));
  if (!quad) return nullptr;
  quad->obj_range = static_cast<int64_t*>(std::calloc(2, sizeof(int64_t)));
  quad->con_row_ptr = static_cast<int64_t*>(std::calloc(1, sizeof(int64_t)));
  quad->quad_added = static_cast<int*>(std::calloc(1, sizeof(int)));
  quad->zq = zq;
  quad->model = model;
  if (!quad->obj_range || !quad->con_row_ptr || !quad->quad_added) {
    ZQQUADdestruct(quad);
    return nullptr;
  }
  model->quad = quad;
  return quad;
}

// Frees the arrays the record owns. The term and Jacobian views point into the model's lists and
// are left to the model. It also serves a half-built record from ZQQUADconstruct.
void ZQQUADdestruct(ZqQuad* quad) {
  if (!quad) return;
  zql_free_nnzint(&quad->obj_range);
  zql_free_nnzint(&quad->con_row_ptr);
  zql_free_nnzint(&quad->jac_row_ptr);
  zql_free_int(&quad->quad_added);
  zql_free_int(&quad->con_flags);
  // The model's pointer is cleared only if it still names this record, so a failed construction
  // does not detach another one.
  if (quad->model && quad->model->quad == quad) quad->model->quad = nullptr;
  std::free(quad);
}

// Has to run again whenever one of the model's lists may have moved, since the views are plain
// pointers into them. With 5 linear entries, quadratic Jacobian entry 0 is entry 5 of the list.
void ZQQUADpointViews(ZqQuad* quad) {
  if (!quad || !quad->model) return;
  const ZqModel* model = quad->model;
  const ZqHessList& H = model->hess;
  quad->vals = H.vals;
  quad->owners = H.owners;
  quad->rows = H.rows;
  quad->cols = H.cols;
  quad->pos = H.pos;
  const ZqJacList& J = model->jac;
  const int64_t L = model->lin ? model->lin->con_nnz : 0;
  quad->jac_cons = J.cons ? J.cons + L : nullptr;
  quad->jac_vars = J.vars ? J.vars + L : nullptr;
  quad->jac_pos = J.pos ? J.pos + L : nullptr;
}

// The views are not copied, because they would point into the source model's lists. dstModel needs
// its own lists and linear record in place before this call, as the final ZQQUADpointViews reads
// both.
void ZQQUADcopy(ZQ_context* zq, ZqModel* dstModel, const ZqQuad* src, ZqQuad* dst) {
  if (!src || !dst) return;
  const int m = zq->app_m;
  dst->nnz = src->nnz;
  dst->obj_nnz = src->obj_nnz;
  dst->con_nnz = src->con_nnz;
  if (dst->obj_range && src->obj_range) {
    dst->obj_range[0] = src->obj_range[0];
    dst->obj_range[1] = src->obj_range[1];
  }
  dst->jac_nnz = src->jac_nnz;
  if (dst->quad_added && src->quad_added) dst->quad_added[0] = src->quad_added[0];
  zqModelCopy(zq, &dst->con_row_ptr, src->con_row_ptr, int64_t(m) + 1);
  zqModelCopy(zq, &dst->jac_row_ptr, src->jac_row_ptr, int64_t(m) + 1);
  zqModelCopy(zq, &dst->con_flags, src->con_flags, m);
  dst->model = dstModel;
  ZQQUADpointViews(dst);
}

void ZQQUADupdate(ZqQuad* quad, int count) {
  if (!quad || count < 1) return;
  ZQ_context* zq = quad->zq;
  const int64_t m = zq->app_m;
  zqModelGrow(zq, &quad->con_flags, m, m + count, 0);
  if (m == 0 && quad->con_row_ptr) quad->con_row_ptr[0] = 0;
  // The end of the last row becomes start and end of each new row, which makes them empty. Row
  // pointers {0, 3, 5} grown by 2 become {0, 3, 5, 5, 5}.
  const int64_t last = quad->con_row_ptr ? quad->con_row_ptr[m] : 0;
  zqModelGrow(zq, &quad->con_row_ptr, m + 1, m + count + 1, last);
  // The quadratic Jacobian row pointers exist after a load; the new
  // constraints get empty rows there too.
  if (quad->jac_row_ptr) {
    const int64_t jlast = quad->jac_row_ptr[m];
    zqModelGrow(zq, &quad->jac_row_ptr, m + 1, m + count + 1, jlast);
  }
}

// Walks the terms twice, first to count and then to write, so the list is reserved once with the
// exact size. Constraints are visited in ascending order, and the row pointers of
// ZQQUADinitJacRowPtrs depend on that grouping. The counts are added to, so a second call would
// append the same entries again.
void ZQQUADprocessJac(ZqQuad* quad) {
  if (!quad || quad->con_nnz == 0) return;
  ZQ_context* zq = quad->zq;
  ZqModel* model = quad->model;
  ZQQUADpointViews(quad);
  const int m = zq->app_m;
  const int n = zq->app_n;

  // mark[v] == i + 1: variable v already has an entry for constraint i.
  int* mark = nullptr;
  zql_malloc_int(zq, &mark, std::max(n, 1));
  // Released also when growing the list below runs out of memory.
  struct MarkRelease {
    int** p;
    ~MarkRelease() { zql_free_int(p); }
  } markRelease{&mark};
  auto forEachNewVar = [&](auto&& visit) {
    // Cleared before each walk: marks left by the counting walk would make the writing walk skip
    // variables and fill fewer entries than were reserved.
    std::fill(mark, mark + std::max(n, 1), 0);
    for (int i = 0; i < m; ++i) {
      for (int64_t t = quad->con_row_ptr[i]; t < quad->con_row_ptr[i + 1]; ++t) {
        for (int v : {quad->rows[t], quad->cols[t]}) {
          if (mark[v] == i + 1) continue;
          mark[v] = i + 1;
          visit(i, v);
        }
      }
    }
  };

  int64_t count = 0;
  forEachNewVar([&](int, int) { ++count; });
  int64_t at = ZQMODreserveJac(zq, model, count);
  // The value starts at 0 because the derivative depends on x; ZQQUADevalGA adds it at evaluation.
  forEachNewVar([&](int i, int v) { ZQMODsetJacEntry(model, at++, i, v, 0.0, kEntryQuadratic); });

  quad->jac_nnz += count;
  model->jac.total += count;
  // Reserving may have moved the Jacobian list, so the views taken at the start are renewed.
  ZQQUADpointViews(quad);
}

void ZQQUADinitJacRowPtrs(ZQ_context* zq, ZqQuad* quad) {
  if (!quad) return;
  const int m = zq->app_m;
  zql_malloc_nnzint(zq, &quad->jac_row_ptr, int64_t(m) + 1);
  std::fill(quad->jac_row_ptr, quad->jac_row_ptr + m + 1, int64_t(0));
  // Entries of constraint i are counted in slot i + 1, and the running sum below turns counts into
  // starts. For constraint indices {0, 0, 2} and m = 3 the counts {0, 2, 0, 1} become {0, 2, 2,
  // 3}; constraint 1 has an empty row.
  for (int64_t e = 0; e < quad->jac_nnz; ++e) ++quad->jac_row_ptr[quad->jac_cons[e] + 1];
  for (int i = 0; i < m; ++i) quad->jac_row_ptr[i + 1] += quad->jac_row_ptr[i];
}

void ZQQUADevalFC(const ZqQuad* quad, const double* x, double* obj, double* c) {
  if (!quad || quad->nnz == 0) return;
  if (obj) *obj += quadValue(quad, quad->obj_range[0], quad->obj_range[1], x);
  if (!c) return;
  const int m = quad->zq->app_m;
  for (int i = 0; i < m; ++i) {
    const int64_t t0 = quad->con_row_ptr[i], t1 = quad->con_row_ptr[i + 1];
    if (t0 < t1) c[i] += quadValue(quad, t0, t1, x);
  }
}

// The gradient of v^T H v / 2 is H v, so first derivatives come from the same product as
// Hessian-vector products, taken at x. A null objGrad or jac skips that part.
void ZQQUADevalGA(const ZqQuad* quad, const double* x, double* objGrad, double* jac) {
  if (!quad || quad->nnz == 0) return;
  ZQ_context* zq = quad->zq;
  const int n = zq->app_n;
  double* w = nullptr;
  zql_malloc_double(zq, &w, std::max(n, 1));
  if (objGrad && quad->obj_range[1] > quad->obj_range[0]) {
    // The objective can touch any variable, so all of w is cleared here; the constraint pass below
    // reuses w and clears its own places.
    std::fill(w, w + n, 0.0);
    addHv(quad, quad->obj_range[0], quad->obj_range[1], x, w);
    for (int j = 0; j < n; ++j) objGrad[j] += w[j];
  }
  if (jac && quad->con_nnz > 0 && quad->jac_row_ptr) {
    forEachConstraintHv(quad, x, w,
                        [&](int, int64_t e, double g) { jac[quad->jac_pos[e]] += g; });
  }
  zql_free_double(&w);
}

// The point is not needed, since the second derivatives of a quadratic are constant. The stored
// values are already Hessian entries, with the diagonal doubled, and are added without a further
// factor.
void ZQQUADevalH(const ZqQuad* quad, int type, const double*, const double* lambda,
                 const double*, const double* productVector, double* hess, double* hessVector) {
  if (!quad || quad->nnz == 0) return;
  ZQ_context* zq = quad->zq;
  const int m = zq->app_m;
  // The objective part enters with factor 1 for the types that include it.
  const bool withObj = type == EVALH || type == EVALHV;
  if (type == EVALH || type == EVALH_NO_F) {
    if (!hess) return;
    if (withObj) {
      for (int64_t t = quad->obj_range[0]; t < quad->obj_range[1]; ++t) hess[quad->pos[t]] += quad->vals[t];
    }
    for (int i = 0; i < m; ++i) {
      for (int64_t t = quad->con_row_ptr[i]; t < quad->con_row_ptr[i + 1]; ++t) {
        hess[quad->pos[t]] += lambda[i] * quad->vals[t];
      }
    }
    return;
  }
  if (type != EVALHV && type != EVALHV_NO_F) return;
  if (!hessVector) return;
  if (withObj) addHv(quad, quad->obj_range[0], quad->obj_range[1], productVector, hessVector);
  if (quad->con_nnz > 0 && quad->jac_row_ptr) {
    double* w = nullptr;
    zql_malloc_double(zq, &w, std::max(zq->app_n, 1));
    // Each H_i v is formed unscaled in w and multiplied by lambda[i] on the way out; the objective
    // above needs no multiplier and goes straight into hessVector.
    forEachConstraintHv(quad, productVector, w, [&](int i, int64_t e, double hv) {
      hessVector[quad->jac_vars[e]] += lambda[i] * hv;
    });
    zql_free_double(&w);
  }
}
