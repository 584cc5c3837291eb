// The presolve operation stack: every reduction pushes one item, in the
// order the reductions are made. The maps read the items without changing
// the top; the postsolve pops them last in first out. Items are allocated
// with their slots (one block per growth) and reused, never freed before
// the stack.
#pragma once

struct ZQ_context;

// Operation types.
inline constexpr int PSV_FIXED_VARS = 1;
inline constexpr int PSV_SINGLETON_CON = 2;
inline constexpr int PSV_FORCING_CON = 3;
inline constexpr int PSV_SINGLETON_VAR = 5;
inline constexpr int PSV_MPEC_DOUBLETON = 7;
inline constexpr int PSV_STRENGTHEN_VARBND = 9;
inline constexpr int PSV_IMPLIED_COMP = 12;
inline constexpr int PSV_SIMPLE_SUBSTITUTION = 13;
inline constexpr int PSV_SUBSTITUTION = 14;
inline constexpr int PSV_IMPLIED_EQ = 15;

struct ZqOpItem {
  int id;          // position in the stack
  int type;
  int type_index;  // index of the operation within its sub-record
  void* data;      // the operation's entry in its sub-record (not owned)
};

struct ZqOpStack {
  ZQ_context* zq;
  ZqOpItem** items;
  int capacity;
  int top;               // -1 when empty
  int initial_capacity;  // room made at construction; each growth adds kZqOpStackGrowth
};

inline constexpr int kZqOpStackGrowth = 1000;

// A stack with room for `capacity` items, top -1.
ZqOpStack* PSVStackConstruct(ZQ_context* zq, int capacity);
void PSVStackDestruct(ZqOpStack** stack);
// Pushes one operation, growing the stack by 1000 slots when full; 0, or -1
// when no slot was free.
int PSVStackAddOperation(ZqOpStack* stack, int type, int type_index, void* data);
