// A zero-filled work array of the context's typed allocators that is freed
// on every way out of its scope (also when a failure unwinds).
#pragma once

#include <algorithm>
#include <cstdint>

#include "runtime/alloc.h"

template <class T>
class ZqEvalBuf;

template <>
class ZqEvalBuf<double> {
 public:
  ZqEvalBuf(ZQ_context* zq, int64_t count) { zql_malloc_double(zq, &p_, std::max<int64_t>(count, 1)); }
  ~ZqEvalBuf() { zql_free_double(&p_); }
  ZqEvalBuf(const ZqEvalBuf&) = delete;
  ZqEvalBuf& operator=(const ZqEvalBuf&) = delete;
  double* get() const { return p_; }
  double& operator[](int64_t k) const { return p_[k]; }

 private:
  double* p_ = nullptr;
};

template <>
class ZqEvalBuf<int> {
 public:
  ZqEvalBuf(ZQ_context* zq, int64_t count) { zql_malloc_int(zq, &p_, std::max<int64_t>(count, 1)); }
  ~ZqEvalBuf() { zql_free_int(&p_); }
  ZqEvalBuf(const ZqEvalBuf&) = delete;
  ZqEvalBuf& operator=(const ZqEvalBuf&) = delete;
  int* get() const { return p_; }
  int& operator[](int64_t k) const { return p_[k]; }

 private:
  int* p_ = nullptr;
};
