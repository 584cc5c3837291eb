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

// Arrays of owned strings (names) grow like the other per-item arrays; the
// strings themselves move with their pointers.
inline void zqModelAlloc(ZQ_context* zq, char*** p, int64_t n) { zql_malloc_charptr(zq, p, n); }
inline void zqModelFree(char*** p) { zql_free_charptr(p); }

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
    zqModelAlloc(zq_, &fresh, size);
    it.fresh = fresh;
    it.install = [target, fresh] {
      zqModelFree(target);
      *target = fresh;
    };
    it.release = [fresh]() mutable { zqModelFree(&fresh); };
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
