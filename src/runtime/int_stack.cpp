// A bounded stack of ints owned by a context.
#include "runtime/int_stack.h"

#include "runtime/alloc.h"

ZqIntStack* StackConstruct(ZQ_context* zq, int capacity) {
  void* rec = nullptr;
  zql_malloc(zq, &rec, sizeof(ZqIntStack));
  auto* s = static_cast<ZqIntStack*>(rec);
  s->zq = zq;
  s->items = nullptr;
  // A negative capacity becomes 0, and such a stack refuses its first push.
  s->capacity = capacity > 0 ? capacity : 0;
  s->top = -1;
  // Nobody else holds the record yet, so it is freed here before the failure travels on.
  try {
    zql_malloc_int(zq, &s->items, s->capacity);
  } catch (...) {
    zql_free(&rec);
    throw;
  }
  return s;
}

int StackPush(int value, ZqIntStack* stack) {
  if (!stack) return -2;
  if (stack->top >= stack->capacity - 1) return -1;
  stack->items[++stack->top] = value;
  return 0;
}

int StackPop(ZqIntStack* stack) {
  if (!stack) return -2;
  if (stack->top < 0) return -1;
  // A stored -1 or -2 looks just like an error code; StackGetSize beforehand tells them apart.
  return stack->items[stack->top--];
}

int StackGetSize(const ZqIntStack* stack) { return stack ? stack->top + 1 : 0; }

void StackDestruct(ZqIntStack* stack) {
  if (!stack) return;
  // Items go first, since their pointer lives in the record.
  zql_free_int(&stack->items);
  void* rec = stack;
  zql_free(&rec);
}
