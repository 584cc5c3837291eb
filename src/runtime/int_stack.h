// A bounded stack of ints owned by a context.
#pragma once

struct ZQ_context;

struct ZqIntStack {
  ZQ_context* zq;  // owning context
  int* items;      // [capacity]
  int capacity;
  int top;         // index of the top item, -1 when empty
};

// A stack with room for capacity items (out of memory unwinds to the
// recovery point).
ZqIntStack* StackConstruct(ZQ_context* zq, int capacity);
// 0; -1 when the stack is full; -2 for a NULL stack.
int StackPush(int value, ZqIntStack* stack);
// The top item, removed; -1 when empty; -2 for a NULL stack.
int StackPop(ZqIntStack* stack);
// Number of items held (0 for a NULL stack).
int StackGetSize(const ZqIntStack* stack);
// Frees the items and the record; nothing for NULL.
void StackDestruct(ZqIntStack* stack);
