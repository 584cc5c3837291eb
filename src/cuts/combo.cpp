// Exact 0-1 knapsack by dynamic programming over an expanding core.
//
// The items are ordered by efficiency (profit/weight, largest first); the
// break solution takes the items before the break item b, the first that
// does not fit. The core [s+1, t-1] grows outward from b, one item per side
// and round: a state (profit, weight) is a solution that agrees with the
// break solution outside the core; extending by a right item adds it,
// extending by a left item removes it. States are kept ordered by weight
// with strictly increasing profit (dominated states dropped), and a state is
// dropped when the LP bound through the next item of the side it needs
// (left when over capacity, right when within) cannot beat the incumbent.
// Each state carries one bit per recorded core item (64 slots, cyclic); the
// solution of the incumbent is rebuilt from its bits, and the part of the
// core whose slots were reused is solved again with the incumbent's
// remaining capacity and profit as target.
#include "cuts/combo.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "core/context.h"
#include "core/failure.h"
#include "runtime/numeric.h"

namespace {

constexpr int64_t kDefaultStates = 1500000;
constexpr double kTol = 1e-10;
constexpr double kCapTol = 2.220446049250313e-16;  // 2^-52, the final capacity check
constexpr int kSlots = 64;

// Test seams (comboSetStateLimitSeam, comboSetCoreSlotsSeam), atomic so that
// a test's setting never tears a read of a solve in another thread.
std::atomic<int64_t> g_state_limit{0};
std::atomic<int> g_slots{kSlots};  // core slots in use (the seam may lower it)

bool definitelyGreater(double a, double b, double tol) { return a - b > tol * std::max(std::fabs(a), std::fabs(b)); }

// An internal failure: the solve in progress ends with -600. The text names
// the failure for a debugger; it is not printed.
[[noreturn]] void comboError(ZQ_context* zq, const char* /*text*/) { zqFail(zq, -600); }

struct Solve {
  ZQ_context* zq;
  KnapsackItem* f;
  KnapsackItem* l;
  KnapsackItem* b;
  double cap;
  double z;
  double psumb, wsumb;  // break solution
  KnapsackItem* s;      // next left item to consider (f - 1 when exhausted)
  KnapsackItem* t;      // next right item (l + 1 when exhausted)
  // the state set: states[top - count .. top)
  KnapsackState* states;
  int64_t size;
  int64_t count;
  int slot;  // last slot used
  KnapsackItem* core[kSlots];
  // incumbent
  bool have_inc;
  double inc_w;
  uint64_t inc_vec;
  KnapsackItem* inc_core[kSlots];
  KnapsackItem* inc_s;
  KnapsackItem* inc_t;
};

KnapsackState* setBegin(Solve& a) { return a.states + (a.size - a.count); }

// Adds (right) or removes (left) item it to every state, merging with the
// unshifted set; the new set replaces the old one at the top of the array.
void multiply(Solve& a, KnapsackItem* it, bool right) {
  a.slot = (a.slot + 1) % g_slots.load();
  a.core[a.slot] = it;
  const uint64_t mask = uint64_t(1) << a.slot;
  const double dp = right ? it->profit : -it->profit;
  const double dw = right ? it->weight : -it->weight;
  KnapsackState* in = setBegin(a);
  const int64_t n = a.count;
  int64_t i = 0, j = 0, k = 0;  // unshifted, shifted, written
  KnapsackState* out = a.states;
  const int64_t limit = a.size - n;  // first slot of the current set
  while (i < n || j < n) {
    KnapsackState cand;
    if (j >= n || (i < n && in[i].weight <= in[j].weight + dw)) {
      cand = in[i++];
      cand.vector &= ~mask;
    } else {
      cand = in[j++];
      cand.profit += dp;
      cand.weight += dw;
      cand.vector |= mask;
    }
    if (k > 0 && !definitelyGreater(cand.profit, out[k - 1].profit, kTol)) continue;
    if (k > 0 && !definitelyGreater(cand.weight, out[k - 1].weight, kTol)) {
      out[k - 1] = cand;
      continue;
    }
    if (k >= limit) comboError(a.zq, "multiply, no space");
    out[k++] = cand;
  }
  std::memmove(a.states + (a.size - k), a.states, size_t(k) * sizeof(KnapsackState));
  a.count = k;
}

// Records a better state as incumbent and drops the states that cannot lead
// to a better solution.
void reduceset(Solve& a) {
  KnapsackState* st = setBegin(a);
  const int64_t n = a.count;
  // the last state within the capacity (states ordered by weight)
  int64_t lo = 0, hi = n - 1, found = -1;
  while (hi - lo > 5) {
    const int64_t mid = (lo + hi) / 2;
    if (st[mid].weight <= a.cap) {
      lo = mid;
    } else {
      hi = mid - 1;
    }
  }
  for (int64_t r = hi; r >= lo; --r) {
    if (st[r].weight <= a.cap) {
      found = r;
      break;
    }
  }
  if (found >= 0 && definitelyGreater(st[found].profit, a.z, kTol)) {
    a.z = st[found].profit;
    a.inc_w = st[found].weight;
    a.inc_vec = st[found].vector;
    std::memcpy(a.inc_core, a.core, sizeof a.core);
    a.inc_s = a.s;
    a.inc_t = a.t;
    a.have_inc = true;
  }
  const bool left_open = a.s >= a.f;
  const bool right_open = a.t <= a.l;
  const double zt = a.z + kTol;
  int64_t k = n;  // keep from the top down, preserving order
  for (int64_t r = n - 1; r >= 0; --r) {
    const KnapsackState& x = st[r];
    bool keep;
    if (r > found) {
      keep = left_open && (x.profit - zt) * a.s->weight - (x.weight - a.cap) * a.s->profit >= 0;
    } else {
      keep = right_open && (x.profit - zt) * a.t->weight - (x.weight - a.cap) * a.t->profit >= 0;
    }
    if (keep) st[--k] = x;
  }
  a.count = n - k;
}

void markAll(KnapsackItem* f, KnapsackItem* l, int value) {
  for (KnapsackItem* it = f; it <= l; ++it) it->chosen = value;
}

// Writes the incumbent's solution into the chosen fields.
void definesolution(Solve& a, int relaxed, ComboWork* work) {
  for (KnapsackItem* it = a.f; it <= a.l; ++it) it->chosen = it < a.b ? 1 : 0;
  // the items recorded in the incumbent's slots, and the reach of the
  // recorded part on each side
  KnapsackItem* left_known_end = nullptr;  // largest recorded left item
  KnapsackItem* right_known_end = nullptr;  // smallest recorded right item
  for (int k = 0; k < kSlots; ++k) {
    KnapsackItem* it = a.inc_core[k];
    if (!it) continue;
    const bool set = (a.inc_vec >> k) & 1;
    if (it < a.b) {
      if (set) it->chosen = 0;
      if (!left_known_end || it > left_known_end) left_known_end = it;
    } else {
      if (set) it->chosen = 1;
      if (!right_known_end || it < right_known_end) right_known_end = it;
    }
  }
  // the part of the core no slot still describes: the items between the
  // recorded ones and b, on both sides
  KnapsackItem* from = left_known_end ? left_known_end + 1 : a.inc_s + 1;
  KnapsackItem* to = right_known_end ? right_known_end - 1 : a.inc_t - 1;
  from = std::max(from, a.f);
  to = std::min(to, a.l);
  double p = 0.0, w = 0.0;
  for (KnapsackItem* it = a.f; it <= a.l; ++it) {
    if (it->chosen == 1) {
      p += it->profit;
      w += it->weight;
    }
  }
  if (equalFloats(p, a.z, kTol) && w <= a.cap) return;
  if (from > to) comboError(a.zq, "wrong backtrack");
  // solve the stretch again against what the incumbent leaves for it
  double pout = 0.0, wout = 0.0, wst = 0.0;
  for (KnapsackItem* it = a.f; it <= a.l; ++it) {
    if (it >= from && it <= to) {
      wst += it->weight;
      it->chosen = 0;
    } else if (it->chosen == 1) {
      pout += it->profit;
      wout += it->weight;
    }
  }
  const double cap = a.cap - wout;
  const double target = a.z - pout;
  if (wst <= cap) {
    markAll(from, to, 1);
    return;
  }
  combo(a.zq, from, to, cap, target - 1.0, target, 1, relaxed, work);
}

struct StateArray {
  KnapsackState* p = nullptr;
  ~StateArray() { std::free(p); }
};

}  // namespace

void comboSetStateLimitSeam(int64_t states) { g_state_limit = states; }
void comboSetCoreSlotsSeam(int slots) { g_slots = slots >= 1 && slots <= kSlots ? slots : kSlots; }

void comboWorkInit(ZQ_context* zq, ComboWork* work) {
  const int64_t size = g_state_limit.load() > 0 ? g_state_limit.load() : kDefaultStates;
  work->states = static_cast<KnapsackState*>(std::malloc(size_t(size) * sizeof(KnapsackState)));
  if (!work->states) throwAllocError(zq);
  work->size = size;
}

void comboWorkFree(ComboWork* work) {
  std::free(work->states);
  work->states = nullptr;
  work->size = 0;
}

double combo(ZQ_context* zq, KnapsackItem* first, KnapsackItem* last, double capacity,
             double lowerBound, double upperBound, int define, int relaxed, ComboWork* work) {
  if (upperBound != 0 && equalFloats(lowerBound, upperBound, kTol)) return lowerBound;
  Solve a{};
  a.zq = zq;
  a.f = first;
  a.l = last;
  a.cap = capacity;
  a.z = lowerBound;
  // by efficiency, most efficient first
  std::stable_sort(first, last + 1, [](const KnapsackItem& x, const KnapsackItem& y) {
    return x.profit / x.weight > y.profit / y.weight;
  });
  double residual = capacity;
  KnapsackItem* b = first;
  while (b <= last && residual >= b->weight) {
    residual -= b->weight;
    a.psumb += b->profit;
    a.wsumb += b->weight;
    ++b;
  }
  a.b = b;
  if (b > last) {  // everything fits
    if (definitelyGreater(a.psumb, a.z, kTol)) {
      a.z = a.psumb;
      if (define) markAll(first, last, 1);
    }
    return a.z;
  }
  const double dantzig = a.psumb + residual * b->profit / b->weight;
  const double ub = upperBound == 0 ? dantzig : std::min(upperBound, dantzig);

  ComboWork own{};
  ComboWork* w = work;
  StateArray guard;
  if (!w || !w->states) {
    comboWorkInit(zq, &own);
    guard.p = own.states;
    w = &own;
  }
  a.states = w->states;
  a.size = w->size;
  a.count = 1;
  a.states[a.size - 1] = KnapsackState{a.psumb, a.wsumb, 0};
  a.slot = g_slots.load() - 1;
  a.s = b - 1;
  a.t = b;
  reduceset(a);
  while (a.count > 0 && definitelyGreater(ub, a.z, kTol)) {
    if (a.t <= a.l) {
      const double zt = a.z + kTol;
      if ((a.psumb - zt + a.t->profit) * b->weight - (a.wsumb - a.cap + a.t->weight) * b->profit >= 0) {
        multiply(a, a.t, true);
      }
      ++a.t;
      reduceset(a);
    }
    if (a.s >= a.f) {
      const double zt = a.z + kTol;
      if (a.count > 0 &&
          (a.psumb - zt - a.s->profit) * b->weight - (a.wsumb - a.cap - a.s->weight) * b->profit >= 0) {
        multiply(a, a.s, false);
      }
      --a.s;
      reduceset(a);
    }
    if (a.t > a.l && a.s < a.f) break;
  }
  if (define && a.have_inc && a.z > lowerBound) definesolution(a, relaxed, w);
  return a.z;
}

int64_t combo_wrapped(ZQ_context* zq, KnapsackItem* items, int n, double capacity, double lowerBound,
                      double upperBound, int define, int relaxed, ComboWork* work) {
  if (capacity <= 0) return -1;
  int k = n;
  double fixed_profit = 0.0;  // items of weight 0 taken outright
  for (int i = 0; i < k;) {
    KnapsackItem& it = items[i];
    const auto negative = [](double v) { return -v > kTol * std::max(0.0, std::fabs(v)); };
    if (negative(it.weight) || negative(it.profit)) return -1;
    if (it.profit == 0.0) {
      it.chosen = 0;
    } else if (definitelyGreater(it.weight, capacity, kTol)) {
      it.chosen = 0;
    } else if (it.weight == 0.0) {
      it.chosen = 1;
      fixed_profit += it.profit;
    } else {
      ++i;
      continue;
    }
    std::swap(items[i], items[k - 1]);
    --k;
  }
  double wsum = 0.0, psum = 0.0;
  for (int i = 0; i < k; ++i) {
    wsum += items[i].weight;
    psum += items[i].profit;
  }
  double z;
  if (capacity >= wsum) {
    markAll(items, items + k - 1, 1);
    z = psum;
  } else {
    z = combo(zq, items, items + k - 1, capacity, lowerBound, upperBound, define, relaxed, work);
  }
  double chosen_w = 0.0;
  for (int i = 0; i < n; ++i) {
    if (items[i].chosen == 1) chosen_w += items[i].weight;
  }
  if (chosen_w - capacity > kCapTol * std::max(std::fabs(capacity), std::fabs(chosen_w))) {
    markAll(items, items + n - 1, 1);
    return -1;
  }
  return int64_t(z + fixed_profit);
}
