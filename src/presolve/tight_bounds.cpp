// The tightened variable bounds and the fixed-variable question of the
// automatic start-point rules.
#include "presolve/tight_bounds.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/context.h"
#include "model/conic.h"
#include "model/linear_structure.h"
#include "model/model.h"
#include "presolve/elementary.h"
#include "runtime/alloc.h"

namespace {

// Builds a second, tighter pair of variable-bound arrays beside the host's own. The plain copy has
// to run first: the conic step only narrows existing arrays and returns without effect while
// app_xLoTight is NULL. The query on removed variables is independent of both and reads just the
// presolve's removal marks.
template <class T>
void copyArray(ZQ_context* zq, T** dst, const T* src, int64_t count) {
  // At least one element is requested, so zero variables still give a non-NULL array.
  const int64_t alloc = std::max<int64_t>(count, 1);
  zqAlloc(zq, dst, alloc);
  if (src && count > 0) std::memcpy(*dst, src, size_t(count) * sizeof(T));
}

}  // namespace

int presolveVarFixedByOperation(const ZQ_context* zq, int j) {
  if (!zq->var_removed || !zq->var_remove_reason || j < 0 || j >= zq->app_n || !zq->var_removed[j]) return 0;
  const int reason = zq->var_remove_reason[j];
  return reason == kRemovedFixed || reason == kRemovedForcing ? 1 : 0;
}

void add_var_apptightbounds(ZQ_context* zq) {
  const int n = zq->app_n;
  copyArray(zq, &zq->app_xLoTight, zq->app_xLoBnds, n);
  copyArray(zq, &zq->app_xUpTight, zq->app_xUpBnds, n);
  zq->drv.tight_n = n;
}

void set_var_apptightbounds_conicRHS(ZQ_context* zq) {
  ZqModel* model = zq->model;
  if (!model || model->n_conic == 0 || !model->lin || !zq->app_xLoTight) return;
  std::vector<char> isConic(size_t(std::max(zq->app_m, 1)), 0);
  for (int k = 0; k < model->n_conic; ++k) {
    const int con = model->conics[k]->con;
    if (con >= 0 && con < zq->app_m) isConic[size_t(con)] = 1;
  }
  const ZqLinear* lin = model->lin;
  for (int64_t e = 0; e < lin->con_nnz; ++e) {
    const int con = lin->con_cons[e];
    if (con < 0 || con >= zq->app_m || !isConic[size_t(con)]) continue;
    const int j = lin->con_vars[e];
    const double a = lin->con_vals[e];
    if (a < 0 && zq->app_xLoTight[j] < 0) zq->app_xLoTight[j] = 0.0;
    // With a = 2 an upper bound of 5 drops to 0 while -3 stays; a zero coefficient changes neither
    // bound.
    if (a > 0) zq->app_xUpTight[j] = std::min(0.0, zq->app_xUpTight[j]);
  }
}
