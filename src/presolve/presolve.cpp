// Construction and release of the presolve record.
#include "presolve/presolve.h"

#include "core/context.h"
#include "runtime/alloc.h"

ZqPresolve* PresolveConstruct(ZQ_context* zq) {
  void* block = nullptr;
  zql_malloc(zq, &block, sizeof(ZqPresolve));
  auto* p = static_cast<ZqPresolve*>(block);
  *p = ZqPresolve{};
  p->err_index = -1;
  zq->presolve = p;
  return p;
}

void PresolveDestruct(ZQ_context*, ZqPresolve** presolve) {
  if (!presolve || !*presolve) return;
  zql_free_int(&(*presolve)->con_removed);
  zql_free_int(&(*presolve)->l2_split);
  zql_free_int(&(*presolve)->pre_var_bnd_types);
  void* block = *presolve;
  zql_free(&block);
  *presolve = nullptr;
}
