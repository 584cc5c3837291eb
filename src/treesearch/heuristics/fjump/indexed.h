// Index containers of the local search: a subset of 0 .. n-1 and a map from
// 0 .. n-1 to 64-bit values, both with constant-time membership, insertion
// and deletion and no allocation after construction.
#pragma once

#include <utility>
#include <vector>

namespace optimizationtools {

// The members are elements[0 .. size-1]; positions is the inverse
// permutation of elements.
class IndexedSet {
 public:
  explicit IndexedSet(long long n = 0) : elements_(n), positions_(n) {
    for (long long i = 0; i < n; ++i) elements_[i] = positions_[i] = i;
  }

  bool contains(long long i) const { return positions_[i] < size_; }
  long long size() const { return size_; }
  bool empty() const { return size_ == 0; }
  long long capacity() const { return (long long)elements_.size(); }
  void add(long long i) {
    if (contains(i)) return;
    swap_positions(positions_[i], size_);
    ++size_;
  }
  void remove(long long i) {
    if (!contains(i)) return;
    swap_positions(positions_[i], size_ - 1);
    --size_;
  }
  void clear() { size_ = 0; }
  // The member at position k (k < size).
  long long operator[](long long k) const { return elements_[k]; }
  // Swaps the entries at positions p and q, keeping the inverse map.
  void swap_positions(long long p, long long q) {
    long long a = elements_[p], b = elements_[q];
    elements_[p] = b;
    elements_[q] = a;
    positions_[b] = p;
    positions_[a] = q;
  }
  std::vector<long long>::const_iterator begin() const { return elements_.begin(); }
  std::vector<long long>::const_iterator end() const { return elements_.begin() + size_; }

 private:
  std::vector<long long> elements_;
  std::vector<long long> positions_;
  long long size_ = 0;
};

// Keys with a non-default value sit at the front, elements[0 .. size-1].
template <typename T>
class IndexedMap {
 public:
  explicit IndexedMap(long long n = 0, T default_value = T()) : elements_(n), positions_(n), default_(default_value) {
    for (long long i = 0; i < n; ++i) {
      elements_[i] = {i, default_value};
      positions_[i] = i;
    }
  }

  T get(long long k) const { return positions_[k] < size_ ? elements_[positions_[k]].second : default_; }
  bool contains(long long k) const { return positions_[k] < size_; }
  long long size() const { return size_; }
  void set(long long k, T v) {
    long long p = positions_[k];
    if (p < size_) {
      if (v == default_) {
        swap_positions(p, size_ - 1);
        elements_[size_ - 1].second = default_;
        --size_;
      } else {
        elements_[p].second = v;
      }
    } else if (v != default_) {
      swap_positions(p, size_);
      elements_[size_].second = v;
      ++size_;
    }
  }
  void clear() {
    for (long long k = 0; k < size_; ++k) elements_[k].second = default_;
    size_ = 0;
  }
  typename std::vector<std::pair<long long, T>>::const_iterator begin() const { return elements_.begin(); }
  typename std::vector<std::pair<long long, T>>::const_iterator end() const { return elements_.begin() + size_; }

 private:
  void swap_positions(long long p, long long q) {
    std::swap(elements_[p], elements_[q]);
    positions_[elements_[p].first] = p;
    positions_[elements_[q].first] = q;
  }

  std::vector<std::pair<long long, T>> elements_;
  std::vector<long long> positions_;
  long long size_ = 0;
  T default_;
};

}  // namespace optimizationtools
