// Creation and release of solver contexts.
#include "api/context.h"

#include <cstdio>
#include <cstdlib>

ZQ_context_ptr ZQL_new(void) {
  auto* zq = static_cast<ZQ_context*>(std::calloc(1, sizeof(ZQ_context)));
  if (!zq) {
    std::puts("Out of memory -- cannot create Zoquel solver instance.");
    return nullptr;
  }
  zq->magic = kZqMagic;
  zq->root = zq;
  zq->host_created = 1;
  pthread_mutex_init(&zq->mutex, nullptr);
  // --- options: every new context starts from the option defaults ---
  zqlSetDefaultOptions(zq);
  // --- end options ---
  return zq;
}

int ZQL_free(ZQ_context_ptr* handle) {
  if (!handle) return ZQ_RC_BAD_CONTEXT;
  ZQ_context* zq = *handle;
  if (!zq || zq->magic != kZqMagic) return ZQ_RC_BAD_CONTEXT;
  // --- options: the context owns its string options ---
  zqlFreeStringOptions(zq);
  // --- end options ---
  pthread_mutex_destroy(&zq->mutex);
  zq->magic = 0;
  std::free(zq);
  *handle = nullptr;
  return 0;
}
