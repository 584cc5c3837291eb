// Setters of the host's own routines besides the evaluation callbacks: the
// new-point, MIP node, user-cut, lazy-constraint, multistart process and
// start-point routines and the linear solver. Each stores the routine with
// its user pointer under the context mutex; a NULL routine switches it off.
#include "core/context.h"
#include "core/entry_checks.h"
#include "zoquel.h"

namespace {

template <class Fn>
int storeRoutine(ZQ_context* zq, const char* fn, Fn ZQ_context::*slot, void* ZQ_context::*userSlot, Fn routine,
                 void* user) {
  if (int rc = zqCheckEntry(zq, fn)) return rc;
  ZqLock lock(zq);
  zq->*slot = routine;
  zq->*userSlot = user;
  return 0;
}

}  // namespace

int ZQ_set_newpt_callback(ZQ_context_ptr zq, ZQ_newpt_callback fn, void* userParams) {
  return storeRoutine(zq, "ZQ_set_newpt_callback", &ZQ_context::zq_newpt_fn, &ZQ_context::zq_newpt_user, fn,
                      userParams);
}

int ZQ_set_mip_node_callback(ZQ_context_ptr zq, ZQ_mip_node_callback fn, void* userParams) {
  return storeRoutine(zq, "ZQ_set_mip_node_callback", &ZQ_context::zq_mip_node_fn, &ZQ_context::zq_mip_node_user,
                      fn, userParams);
}

int ZQ_set_mip_usercuts_callback(ZQ_context_ptr zq, ZQ_mip_usercuts_callback fn, void* userParams) {
  return storeRoutine(zq, "ZQ_set_mip_usercuts_callback", &ZQ_context::zq_usercuts_fn,
                      &ZQ_context::zq_usercuts_user, fn, userParams);
}

int ZQ_set_mip_lazyconstraints_callback(ZQ_context_ptr zq, ZQ_mip_lazyconstraints_callback fn, void* userParams) {
  return storeRoutine(zq, "ZQ_set_mip_lazyconstraints_callback", &ZQ_context::zq_lazycons_fn,
                      &ZQ_context::zq_lazycons_user, fn, userParams);
}

int ZQ_set_ms_process_callback(ZQ_context_ptr zq, ZQ_ms_process_callback fn, void* userParams) {
  return storeRoutine(zq, "ZQ_set_ms_process_callback", &ZQ_context::zq_ms_process_fn,
                      &ZQ_context::zq_ms_process_user, fn, userParams);
}

int ZQ_set_ms_initpt_callback(ZQ_context_ptr zq, ZQ_ms_initpt_callback fn, void* userParams) {
  return storeRoutine(zq, "ZQ_set_ms_initpt_callback", &ZQ_context::zq_ms_initpt_fn,
                      &ZQ_context::zq_ms_initpt_user, fn, userParams);
}

int ZQ_set_linsolver_callback(ZQ_context_ptr zq, ZQ_linsolver_callback fn, void* userParams) {
  return storeRoutine(zq, "ZQ_set_linsolver_callback", &ZQ_context::zq_linsolver_fn,
                      &ZQ_context::zq_linsolver_user, fn, userParams);
}
