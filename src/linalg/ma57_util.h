// 1-based views used by the sparse LDL^T routines, whose arrays follow the
// numbering of their published descriptions: A(i) is a[i - 1].
#pragma once

#include <cstdint>

template <class T>
struct One {
  // Also constructible with parentheses by compilers without aggregate
  // parenthesized initialisation (clang 14, used for the fuzz build).
  constexpr One(T* q = nullptr) : p(q) {}
  T* p;
  T& operator()(int64_t i) const { return p[i - 1]; }
  T* at(int64_t i) const { return p + (i - 1); }
};

template <class T>
One<T> one(T* p) {
  return One<T>{p};
}
