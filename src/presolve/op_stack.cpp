// The presolve operation stack.
#include "presolve/op_stack.h"

#include "core/context.h"
#include "core/output.h"
#include "runtime/alloc.h"

namespace {

// Grows the stack to `newCapacity` slots: the slot array first, then one
// block of empty items for all new slots. When either allocation fails the
// stack stays as it was (new slots empty, the capacity unchanged), so that
// the release still finds every item block.
void growItemArray(ZqOpStack* s, int newCapacity) {
  void* block = s->items;
  zql_malloc_keep(s->zq, &block, static_cast<int64_t>(sizeof(ZqOpItem*)) * (newCapacity > 0 ? newCapacity : 1));
  s->items = static_cast<ZqOpItem**>(block);
  for (int k = s->capacity; k < newCapacity; ++k) s->items[k] = nullptr;
  if (newCapacity <= s->capacity) return;
  void* chunk = nullptr;
  zql_malloc(s->zq, &chunk, static_cast<int64_t>(sizeof(ZqOpItem)) * (newCapacity - s->capacity));
  auto* fresh = static_cast<ZqOpItem*>(chunk);
  for (int k = s->capacity; k < newCapacity; ++k) {
    fresh[k - s->capacity] = ZqOpItem{};
    s->items[k] = &fresh[k - s->capacity];
  }
  s->capacity = newCapacity;
}

}  // namespace

ZqOpStack* PSVStackConstruct(ZQ_context* zq, int capacity) {
  void* block = nullptr;
  zql_malloc(zq, &block, sizeof(ZqOpStack));
  auto* s = static_cast<ZqOpStack*>(block);
  *s = ZqOpStack{};
  s->zq = zq;
  s->top = -1;
  try {
    growItemArray(s, capacity);
  } catch (...) {  // out of memory: nothing half-built stays behind
    PSVStackDestruct(&s);
    throw;
  }
  s->initial_capacity = s->capacity;
  return s;
}

void PSVStackDestruct(ZqOpStack** stack) {
  if (!stack || !*stack) return;
  ZqOpStack* s = *stack;
  if (s->items) {
    // The item blocks begin at slot 0 and at every growth step after the
    // initial room.
    if (s->initial_capacity > 0) {
      void* first = s->items[0];
      zql_free(&first);
    }
    for (int k = s->initial_capacity; k < s->capacity; k += kZqOpStackGrowth) {
      void* chunk = s->items[k];
      zql_free(&chunk);
    }
    void* items = s->items;
    zql_free(&items);
  }
  void* block = s;
  zql_free(&block);
  *stack = nullptr;
}

int PSVStackAddOperation(ZqOpStack* s, int type, int type_index, void* data) {
  const int next = s->top + 1;
  if (next >= s->capacity) {
    const int grown = s->capacity + kZqOpStackGrowth;
    if (s->zq->opt.presolve_dbg > 1) {
      zql_printf(s->zq, "Increasing presolve stack size from %d to %d\n", s->capacity, grown);
    }
    growItemArray(s, grown);
  }
  ZqOpItem* item = s->items[next];
  item->id = next;
  item->type = type;
  item->type_index = type_index;
  item->data = data;
  if (s->top < s->capacity - 1) {
    s->top = next;
    return 0;
  }
  return -1;
}
