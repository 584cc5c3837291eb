// Back-end choice of one BLAS-layer call (internal to the layer and to the
// vector primitives that hand long copies to the back end).
#pragma once

#include "core/context.h"
#include "linalg/blas_table.h"

enum class ZqBlasRoute { Builtin, Linked, Table };

// Built-in when the working choice is 0 or the set-up has not run; the linked
// CBLAS for 1 and 4; the loaded library's table otherwise (its entries may
// still be NULL, which means built-in).
inline ZqBlasRoute zqBlasRoute(const ZQ_context* zq) {
  const int c = zq->eff.blasoption;
  if (c == 0 || !zq->blas_initialized) return ZqBlasRoute::Builtin;
  if (c == 1 || c == 4) return ZqBlasRoute::Linked;
  return ZqBlasRoute::Table;
}

// The table entry for the call, or nullptr when no library serves it.
template <class F>
inline F zqBlasEntry(const ZQ_context* zq, F ZqBlasTable::*member) {
  return zq->blas_table ? zq->blas_table->*member : nullptr;
}

// CBLAS code values.
inline constexpr int kCblasRowMajor = 101, kCblasColMajor = 102;
inline int zqCblasTrans(int t) { return t == 1 ? 111 : 112; }
inline int zqCblasUplo(int u) { return u == 1 ? 121 : 122; }
inline int zqCblasDiag(int d) { return d == 1 ? 132 : 131; }
inline int zqCblasSide(int s) { return s == 1 ? 141 : 142; }
