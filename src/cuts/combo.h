// Exact 0-1 knapsack solver for the knapsack cover separator: maximise the
// profit of the chosen items with their weight within the capacity. A
// dynamic programme over an expanding core of items around the break item
// (items ordered by efficiency), with states pruned by upper bounds, after
// Martello, Pisinger and Toth, "Dynamic programming and strong bounds for
// the 0-1 knapsack problem" (1999), on real profits and weights with
// relative tolerances. An internal failure ends the solve in progress with
// -600 (ZqFailure), running out of memory with -503.
#pragma once

#include <cstdint>

struct ZQ_context;

struct KnapsackItem {
  double profit;  // >= 0
  double weight;  // >= 0
  int chosen;     // written by the solver: 1 chosen, 0 not; callers preset -1
  int tag;        // the caller's identifier; moves with the item
};

// One state of the dynamic programme: profit, weight, and per core slot
// whether its item differs from the break solution.
struct KnapsackState {
  double profit;
  double weight;
  uint64_t vector;
};

// The state array: 1,500,000 states, made once by the caller for a series
// of solves (not zero-filled) and released by comboWorkFree.
struct ComboWork {
  KnapsackState* states;
  int64_t size;
};
void comboWorkInit(ZQ_context* zq, ComboWork* work);
void comboWorkFree(ComboWork* work);

// Solves the problem on items[0 .. n-1], which it reorders (callers find
// their items by tag). lowerBound: a value known to be reachable (the
// solution is written only when something strictly better is found);
// upperBound: 0 for none, else the search stops on reaching it; define:
// write the chosen fields; relaxed: no surrogate step. Returns the optimal
// profit truncated toward zero, or -1 for a capacity <= 0, a negative profit
// or weight, or a solution over the capacity. work may be null (the call
// then makes its own state array).
int64_t combo_wrapped(ZQ_context* zq, KnapsackItem* items, int n, double capacity, double lowerBound,
                      double upperBound, int define, int relaxed, ComboWork* work = nullptr);

// The solver on items first .. last inclusive; returns the incumbent value.
double combo(ZQ_context* zq, KnapsackItem* first, KnapsackItem* last, double capacity,
             double lowerBound, double upperBound, int define, int relaxed, ComboWork* work);

// Test seam (tests only): the number of states of arrays made from now on
// (0 restores 1,500,000).
void comboSetStateLimitSeam(int64_t states);
// Test seam (tests only): the number of core slots the states record (1 ...
// 64; another value restores 64), so that few slots make the solution
// recovery solve the unrecorded part of the core again.
void comboSetCoreSlotsSeam(int slots);
