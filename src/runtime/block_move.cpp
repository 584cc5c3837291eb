// Index shifting and block moves for arrays compacted in place.
#include "runtime/block_move.h"

#include <numeric>

namespace {

// Rotates base[0 .. n-1] left by k: gcd(k, n) cycles, each moving every item
// k places back (wrapping by n), with one temporary per cycle.
template <class T>
void juggleRotate(T* values, int a, int b, int c, int first) {
  const int k = b - a + 1;
  const int n = c - a + 1;
  if (k <= 0 || k >= n) return;
  T* base = values + first;
  const int cycles = std::gcd(k, n);
  for (int i = 0; i < cycles; ++i) {
    const T held = base[i];
    int j = i;
    for (;;) {
      int next = j + k;
      if (next >= n) next -= n;
      if (next == i) break;
      base[j] = base[next];
      j = next;
    }
    base[j] = held;
  }
}

}  // namespace

void decrementIndicesInterval(int first, int end, int threshold, int* indices) {
  for (int i = first; i < end; ++i) {
    if (indices[i] > threshold) --indices[i];
  }
}

void block_int_exchange_juggling_Bentley(int* values, int a, int b, int c, int first) {
  juggleRotate(values, a, b, c, first);
}

void block_dbl_exchange_juggling_Bentley(double* values, int a, int b, int c, int first) {
  juggleRotate(values, a, b, c, first);
}

void moveBunchCoefsByOneBack(int first, int last, double* items) {
  if (last <= first) return;
  const double moved = items[last];
  for (int i = last; i > first; --i) items[i] = items[i - 1];
  items[first] = moved;
}

void moveBunchCoefsByOneForw(int first, int last, double* items) {
  if (last <= first) return;
  const double moved = items[first - 1];
  for (int i = first; i < last; ++i) items[i - 1] = items[i];
  items[last - 1] = moved;
}
