// The entries of one constraint's row in a context's Jacobian. The load
// keeps the rows grouped and records where each starts; a context whose
// Jacobian came another way (the older interface's problems) has no such
// record for its rows, and they are found by a scan.
#pragma once

#include <cstdint>

#include "core/context.h"

// Calls fn(position, variable) for every entry of row i of zq's Jacobian.
template <class Fn>
void forHostRow(const ZQ_context* zq, int i, Fn&& fn) {
  if (!zq->jac_index_vars) return;
  if (zq->jac_row_starts && i < zq->jac_row_starts_m) {
    for (int64_t p = zq->jac_row_starts[i]; p < zq->jac_row_starts[i + 1]; ++p) fn(p, zq->jac_index_vars[p]);
    return;
  }
  for (int64_t p = 0; p < zq->app_nnzJ; ++p) {
    if (zq->jac_index_cons[p] == i) fn(p, zq->jac_index_vars[p]);
  }
}
