// Host-problem queries of the presolve.
#include "presolve/host_facts.h"

#include <algorithm>
#include <cstdio>

#include "core/context.h"
#include "model/callback.h"
#include "model/conic.h"
#include "model/model.h"

// Answers single questions about the host's problem from its flag arrays, Jacobian index and
// callback lists, and formats names for messages. Where a kind array is absent, the linearity
// queries fall back to the cautious answer, which is that the item is not linear.
// presolveFindJacPos searches one entry at a time, while HostJacLookup groups the entries by row
// once and then answers find from the marks that open has set. Both must agree on which positions
// count, which is what visibleAt keeps true.
int presolveVarIsLinear(const ZQ_context* zq, int var) {
  if (zq->var_linear_only && zq->var_linear_only[var]) return 1;
  return zq->linear_vars && zq->linear_vars[var] == 1 ? 1 : 0;
}

// An objective type of 1 or -1 settles the answer for every variable; otherwise the gradient kind
// decides, and without kinds the variable counts as nonlinear.
int presolveObjLinearIn(const ZQ_context* zq, int var) {
  if (zq->obj_type == 1 || zq->obj_type == -1) return 1;
  if (zq->model && zq->model->obj_grad_kind) {
    const char kind = zq->model->obj_grad_kind[var];
    return kind == kGradAbsent || kind == kGradLinear ? 1 : 0;
  }
  return 0;
}

// Returns the first matching position, so a duplicate entry further on is not seen. A row covered
// by the row starts is searched only within its range; a row beyond them needs a scan of the whole
// Jacobian.
int64_t presolveFindJacPos(const ZQ_context* zq, int row, int var) {
  if (zq->jac_row_starts && row < zq->jac_row_starts_m) {
    for (int64_t p = zq->jac_row_starts[row]; p < zq->jac_row_starts[row + 1]; ++p) {
      if (zq->jac_index_vars[p] == var && zq->jac_index_cons[p] == row) return p;
    }
    return -1;
  }
  for (int64_t p = 0; p < zq->app_nnzJ; ++p) {
    if (zq->jac_index_vars[p] == var && zq->jac_index_cons[p] == row) return p;
  }
  return -1;
}

namespace {

// The rows whose entries presolveFindJacPos looks for at position p: the
// row of the entry when the entry lies in that row's range of the row starts,
// or the row has none; no row otherwise.
bool visibleAt(const ZQ_context* zq, int64_t p, int row) {
  if (!zq->jac_row_starts || row >= zq->jac_row_starts_m) return true;
  return p >= zq->jac_row_starts[row] && p < zq->jac_row_starts[row + 1];
}

}  // namespace

// A counting sort by row: counts go in one place further on, and the running sum turns them into
// starts. Counts of 2, 0 and 3 become the starts 0, 2, 2, 5.
HostJacLookup::HostJacLookup(ZQ_context* zq)
    : n_(std::max(zq->app_n, 0)),
      m_(std::max(zq->app_m, 0)),
      start_(zq, int64_t(m_) + 1, int64_t(0)),
      pos_(zq, zq->app_nnzJ),
      mark_(zq, n_, int64_t(-1)),
      vars_(zq->jac_index_vars) {
  const int64_t nnz = zq->app_nnzJ;
  for (int64_t p = 0; p < nnz; ++p) {
    const int row = zq->jac_index_cons[p];
    if (row >= 0 && row < m_ && visibleAt(zq, p, row)) ++start_[row + 1];
  }
  for (int i = 0; i < m_; ++i) start_[i + 1] += start_[i];
  // A separate cursor per row leaves start_ intact, and walking p upwards keeps the positions
  // within a row ascending.
  ZqWork<int64_t> next(zq, m_);
  for (int i = 0; i < m_; ++i) next[i] = start_[i];
  for (int64_t p = 0; p < nnz; ++p) {
    const int row = zq->jac_index_cons[p];
    if (row >= 0 && row < m_ && visibleAt(zq, p, row)) pos_[next[row]++] = p;
  }
}

// Clears only the marks of the open row, so closing costs the row's length and not the number of
// variables.
void HostJacLookup::close() {
  if (open_ < 0) return;
  for (int64_t k = start_[open_]; k < start_[open_ + 1]; ++k) {
    const int v = vars_[pos_[k]];
    if (v >= 0 && v < n_) mark_[v] = -1;
  }
  open_ = -1;
}

void HostJacLookup::open(int row) {
  close();
  // A row out of range leaves no row open, and find then returns -1 for every variable.
  if (row < 0 || row >= m_) return;
  open_ = row;
  for (int64_t k = start_[row]; k < start_[row + 1]; ++k) {
    const int v = vars_[pos_[k]];
    // Only the first position is kept for a duplicate entry, the same choice presolveFindJacPos
    // makes.
    if (v >= 0 && v < n_ && mark_[v] < 0) mark_[v] = pos_[k];
  }
}

// An entry that is not in the Jacobian counts as not nonlinear, whereas a row not marked linear
// without any entry kinds counts as nonlinear.
int presolveEntryIsNonlinear(const ZQ_context* zq, int row, int var) {
  if (zq->con_types && zq->con_types[row] == 1) return 0;
  if (!zq->jac_kinds) return 1;
  const int64_t pos = presolveFindJacPos(zq, row, var);
  return pos >= 0 && zq->jac_kinds[pos] != kEntryLinear ? 1 : 0;
}

// Marks are only ever set to 1, so the array must come in cleared.
void presolveMarkCallbackVars(const ZQ_context* zq, int* inCallback) {
  const ZqModel* model = zq->model;
  if (!model) return;
  for (int c = 0; c < model->n_cb; ++c) {
    const ZQ_cb* cb = model->cbs[c];
    if (!cb->func_callback) continue;
    for (int64_t k = 0; k < cb->nV; ++k) inCallback[cb->objGradIndexVars[k]] = 1;
    if (cb->jac_pos) {
      for (int64_t k = 0; k < cb->nnzJ; ++k) {
        const int64_t pos = cb->jac_pos[k];
        if (pos >= 0 && pos < zq->app_nnzJ) inCallback[zq->jac_index_vars[pos]] = 1;
      }
    }
    if (cb->hess_pos) {
      for (int64_t k = 0; k < cb->nnzH; ++k) {
        const int64_t pos = cb->hess_pos[k];
        if (pos >= 0 && pos < zq->app_nnzH) {
          inCallback[zq->hess_index_rows[pos]] = 1;
          inCallback[zq->hess_index_cols[pos]] = 1;
        }
      }
    }
    // A value routine without a declared pattern may read any variable.
    if (cb->nV == 0 && cb->nnzJ == 0) {
      for (int j = 0; j < zq->app_n; ++j) inCallback[j] = 1;
    }
  }
  // The variables inside L2-norm terms: their terms are not in the Jacobian
  // the reductions see, so no reduction may eliminate or substitute them.
  for (int r = 0; r < model->n_conic; ++r) {
    const ZqConic* rec = model->conics[r];
    for (int64_t k = 0; k < rec->nnz; ++k) inCallback[rec->vars[k]] = 1;
  }
}

// The result is the caller's buffer, so two names in one message need two buffers.
const char* presolveVarName(const ZQ_context* zq, int var, char* buffer) {
  if (zq->var_names && zq->var_names[var]) {
    std::snprintf(buffer, 32, "%.15s", zq->var_names[var]);
  } else {
    std::snprintf(buffer, 32, "x%d", var);
  }
  return buffer;
}

const char* presolveConName(const ZQ_context* zq, int con, char* buffer) {
  if (zq->con_names && zq->con_names[con]) {
    std::snprintf(buffer, 32, "%.15s", zq->con_names[con]);
  } else {
    std::snprintf(buffer, 32, "c%d", con);
  }
  return buffer;
}

// Without a flag per variable, the global no_initpt setting answers for all of them alike.
int presolveInitValueGiven(const ZQ_context* zq, int var) {
  if (zq->x_init_given) return zq->x_init_given[var] != 0;
  return zq->no_initpt ? 0 : 1;
}
