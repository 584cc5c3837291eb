// Typed allocators of the context's arrays. An allocate call makes the array
// hold `count` elements: a NULL array gets a new zero-filled block, an
// existing one is resized keeping its contents (the new tail is not cleared);
// a count of 0 leaves an existing array as it is. On failure the old block is
// released (the pointer becomes NULL), the out-of-memory message with its
// hints is printed and the call unwinds to the recovery point of the running
// entry with -503: allocate calls never return a failure. A release call
// frees the block when the pointer is not NULL and clears the pointer, so
// releasing twice is harmless.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <vector>

#include "core/failure.h"  // the out-of-memory path and the allocation test seam

#include "runtime/zvalue.h"

struct ZQ_context;

void zql_malloc_int(ZQ_context* zq, int** p, int64_t count);
void zql_malloc_long(ZQ_context* zq, int64_t** p, int64_t count);
void zql_malloc_nnzint(ZQ_context* zq, int64_t** p, int64_t count);
void zql_malloc_hslint(ZQ_context* zq, int64_t** p, int64_t count);
void zql_malloc_drvxint64(ZQ_context* zq, int64_t** p, int64_t count);
void zql_malloc_double(ZQ_context* zq, double** p, int64_t count);
void zql_malloc_longdouble(ZQ_context* zq, long double** p, int64_t count);
void zql_malloc_zvalue(ZQ_context* zq, ZValue** p, int64_t count);
void zql_malloc_char(ZQ_context* zq, char** p, int64_t count);
// Arrays of owned strings and of owned double vectors (names, per-point
// vectors); the caller releases the elements before the array.
void zql_malloc_charptr(ZQ_context* zq, char*** p, int64_t count);
void zql_malloc_doubleptr(ZQ_context* zq, double*** p, int64_t count);
// Untyped: the count is in bytes.
void zql_malloc(ZQ_context* zq, void** p, int64_t bytes);
// Work storage that its user writes before reading it (the factor storage
// of the sparse factorisations): as the typed allocators, except that a new
// block is not zero-filled, so that pages never used are never touched, and
// that a large block is advised to be backed by huge pages.
void zql_malloc_scratch_hslint(ZQ_context* zq, int64_t** p, int64_t count);
void zql_malloc_scratch_double(ZQ_context* zq, double** p, int64_t count);

void zql_free_int(int** p);
void zql_free_long(int64_t** p);
void zql_free_nnzint(int64_t** p);
void zql_free_hslint(int64_t** p);
void zql_free_drvxint64(int64_t** p);
void zql_free_double(double** p);
void zql_free_longdouble(long double** p);
void zql_free_zvalue(ZValue** p);
void zql_free_char(char** p);
void zql_free_charptr(char*** p);
void zql_free_doubleptr(double*** p);
void zql_free(void** p);

// As zql_malloc, but a block that cannot grow stays as it was (contents and
// address) before the failure unwinds: for structures that must stay
// consistent when a growth fails half-way.
void zql_malloc_keep(ZQ_context* zq, void** p, int64_t bytes);

// Heap copy of a C string through the character allocator; NULL for NULL.
char* zql_strdup(ZQ_context* zq, const char* s);

// ---- one vocabulary over the named allocators ---------------------------------

// Typed overloads: the allocator is chosen by the element type.
inline void zqAlloc(ZQ_context* zq, int** p, int64_t n) { zql_malloc_int(zq, p, n); }
inline void zqAlloc(ZQ_context* zq, int64_t** p, int64_t n) { zql_malloc_nnzint(zq, p, n); }
inline void zqAlloc(ZQ_context* zq, double** p, int64_t n) { zql_malloc_double(zq, p, n); }
inline void zqAlloc(ZQ_context* zq, long double** p, int64_t n) { zql_malloc_longdouble(zq, p, n); }
inline void zqAlloc(ZQ_context* zq, ZValue** p, int64_t n) { zql_malloc_zvalue(zq, p, n); }
inline void zqAlloc(ZQ_context* zq, char** p, int64_t n) { zql_malloc_char(zq, p, n); }
inline void zqAlloc(ZQ_context* zq, char*** p, int64_t n) { zql_malloc_charptr(zq, p, n); }
inline void zqAlloc(ZQ_context* zq, double*** p, int64_t n) { zql_malloc_doubleptr(zq, p, n); }
inline void zqFree(int** p) { zql_free_int(p); }
inline void zqFree(int64_t** p) { zql_free_nnzint(p); }
inline void zqFree(double** p) { zql_free_double(p); }
inline void zqFree(long double** p) { zql_free_longdouble(p); }
inline void zqFree(ZValue** p) { zql_free_zvalue(p); }
inline void zqFree(char** p) { zql_free_char(p); }
inline void zqFree(char*** p) { zql_free_charptr(p); }
inline void zqFree(double*** p) { zql_free_doubleptr(p); }

// A one-off work array: zero-filled (or filled with `fill`), at least one
// entry, made through the typed allocators (out of memory unwinds to the
// entry's recovery point) and freed at the end of the scope, also when a
// failure unwinds through it. Per-iteration work of an algorithm belongs to
// that algorithm's block instead, built at set-up and reused.
template <class T>
class ZqWork {
 public:
  ZqWork(ZQ_context* zq, int64_t count) { zqAlloc(zq, &p_, count < 1 ? 1 : count); }
  ZqWork(ZQ_context* zq, int64_t count, T fill) : ZqWork(zq, count) {
    if (count > 0) std::fill(p_, p_ + count, fill);
  }
  ~ZqWork() { zqFree(&p_); }
  ZqWork(const ZqWork&) = delete;
  ZqWork& operator=(const ZqWork&) = delete;
  T* get() const { return p_; }
  T& operator[](int64_t k) const { return p_[k]; }

 private:
  T* p_ = nullptr;
};

// Grows a set of arrays from old to new lengths so that either every array
// grows or none does. Each add() makes a fresh block (through the typed
// allocators, so running out of memory unwinds to the recovery point) holding
// the old entries followed by fill values; commit() then frees the old blocks
// and installs the new ones. When the unwinding passes before commit(), the
// destructor releases the fresh blocks and the arrays stay as they were.
class ZqArrayGrowth {
 public:
  explicit ZqArrayGrowth(ZQ_context* zq) : zq_(zq) {}
  ~ZqArrayGrowth() {
    for (Item& it : items_) it.drop();
  }
  ZqArrayGrowth(const ZqArrayGrowth&) = delete;
  ZqArrayGrowth& operator=(const ZqArrayGrowth&) = delete;

  // *target (old_count entries, or NULL) becomes new_count entries (at least
  // one): the old entries, then fill.
  template <class T>
  void add(T** target, int64_t old_count, int64_t new_count, T fill) {
    addSpliced(target, old_count, new_count, old_count, fill);
  }

  // *target becomes new_count entries: the first split old entries, then
  // new_count - old_count entries of fill, then the remaining old entries
  // (the multipliers keep their constraint part in front of the variables').
  template <class T>
  void addSpliced(T** target, int64_t old_count, int64_t new_count, int64_t split, T fill) {
    T* fresh = nullptr;
    const int64_t size = new_count > 0 ? new_count : 1;
    // Register first so that the block is released if a later add unwinds.
    items_.push_back(Item{});
    Item& it = items_.back();
    zqAlloc(zq_, &fresh, size);
    it.fresh = fresh;
    it.install = [target, fresh] {
      zqFree(target);
      *target = fresh;
    };
    it.release = [fresh]() mutable { zqFree(&fresh); };
    const T* old = *target;
    if (!old) old_count = 0;
    const int64_t head = split < old_count ? split : old_count;
    const int64_t added = new_count - old_count;
    if (head > 0) std::memcpy(fresh, old, size_t(head) * sizeof(T));
    for (int64_t k = head; k < head + added; ++k) fresh[k] = fill;
    if (old_count > head) {
      std::memcpy(fresh + head + added, old + head, size_t(old_count - head) * sizeof(T));
    }
    for (int64_t k = new_count; k < size; ++k) fresh[k] = fill;
  }

  // Installs every grown array.
  void commit() {
    for (Item& it : items_) {
      it.install();
      it.fresh = nullptr;
    }
    items_.clear();
  }

 private:
  struct Item {
    void* fresh = nullptr;
    std::function<void()> install;
    std::function<void()> release;
    void drop() {
      if (fresh && release) release();
      fresh = nullptr;
    }
  };
  ZQ_context* zq_;
  std::vector<Item> items_;
};
