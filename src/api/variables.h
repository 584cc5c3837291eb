// Shared pieces of the variable and constraint definition calls: the
// conventional infinite bound, the growth of per-item arrays in one
// all-or-nothing step, and the temporary index list of the `_all` forms.
#pragma once

#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "core/bounds.h"
#include "model/model_arrays.h"
#include "runtime/alloc.h"

struct ZQ_context;

// The index list 0 ... count-1 of an `_all` form, through the typed
// allocators, released on every way out.
class ZqIndexRange {
 public:
  ZqIndexRange(ZQ_context* zq, int count) {
    if (count <= 0) return;
    zql_malloc_int(zq, &idx_, count);
    for (int i = 0; i < count; ++i) idx_[i] = i;
  }
  ~ZqIndexRange() { zql_free_int(&idx_); }
  ZqIndexRange(const ZqIndexRange&) = delete;
  ZqIndexRange& operator=(const ZqIndexRange&) = delete;
  // Never NULL, so that the list form's NULL check only sees the host's arrays.
  const int* data() const { return idx_ ? idx_ : &empty_; }

 private:
  int* idx_ = nullptr;
  int empty_ = 0;
};
