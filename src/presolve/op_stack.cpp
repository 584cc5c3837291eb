// The presolve operation stack.
#include "presolve/op_stack.h"

#include "core/context.h"
#include "core/output.h"
#include "runtime/alloc.h"

namespace {

// Gives the slots from `from` to `to` - 1 one empty item each.
void addItems(ZqOpStack* s, int from, int to) {
  for (int k = from; k < to; ++k) {
    void* block = nullptr;
    zql_malloc(s->zq, &block, sizeof(ZqOpItem));
    s->items[k] = static_cast<ZqOpItem*>(block);
    *s->items[k] = ZqOpItem{};
  }
}

void growItemArray(ZqOpStack* s, int newCapacity) {
  void* block = s->items;
  // Keeps the array as it was when the growth fails, so that the release
  // still finds every item.
  zql_malloc_keep(s->zq, &block, static_cast<int64_t>(sizeof(ZqOpItem*)) * (newCapacity > 0 ? newCapacity : 1));
  s->items = static_cast<ZqOpItem**>(block);
  for (int k = s->capacity; k < newCapacity; ++k) s->items[k] = nullptr;
  const int old = s->capacity;
  s->capacity = newCapacity;
  addItems(s, old, newCapacity);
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
  return s;
}

void PSVStackDestruct(ZqOpStack** stack) {
  if (!stack || !*stack) return;
  ZqOpStack* s = *stack;
  if (s->items) {
    for (int k = 0; k < s->capacity; ++k) {
      void* item = s->items[k];
      zql_free(&item);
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
    const int grown = s->capacity + 1000;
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
