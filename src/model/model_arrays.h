// Array helpers of the model record and its structure records, over the
// typed allocators: exact growth with initial values for the new entries,
// and deep copies that keep absent arrays absent.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "runtime/alloc.h"

// Makes *p hold new_count entries (at least one), keeps the first old_count
// and sets entries old_count ... new_count-1 to fill. The allocators keep
// the contents of a grown block but do not clear its new part.
template <class T>
void zqModelGrow(ZQ_context* zq, T** p, int64_t old_count, int64_t new_count, T fill) {
  const int64_t size = std::max<int64_t>(new_count, 1);
  if (!*p) old_count = 0;
  zqAlloc(zq, p, size);
  old_count = std::clamp<int64_t>(old_count, 0, size);
  std::fill(*p + old_count, *p + size, fill);
}

// Makes *dst a block of max(count, cap, 1) entries holding the first count
// entries of src (none when src is NULL), the rest zero. The model copy
// makes its lists this way even when the source list is empty.
template <class T>
void zqModelCopyList(ZQ_context* zq, T** dst, const T* src, int64_t count, int64_t cap = 0) {
  if (!src) count = 0;
  count = std::max<int64_t>(count, 0);
  const int64_t size = std::max<int64_t>({count, cap, 1});
  zqAlloc(zq, dst, size);
  if (count > 0) std::memcpy(*dst, src, size_t(count) * sizeof(T));
  std::fill(*dst + count, *dst + size, T{});
}

// The same for an array that exists only when the source has it: a NULL
// src leaves *dst NULL (freed).
template <class T>
void zqModelCopy(ZQ_context* zq, T** dst, const T* src, int64_t count, int64_t cap = 0) {
  if (!src) {
    zqFree(dst);
    return;
  }
  zqModelCopyList(zq, dst, src, count, cap);
}
