// The barrier block's arrays: allocation per pass and release.
#include "interior/bar_block.h"

#include "core/context.h"
#include "interior/barrier.h"
#include "runtime/alloc.h"

ZqBarrier* barrierBlockEnsure(ZQ_context* zq) {
  if (!zq->bar) {
    void* p = nullptr;
    zql_malloc(zq, &p, int64_t(sizeof(ZqBarrier)));
    zq->bar = static_cast<ZqBarrier*>(p);
  }
  return zq->bar;
}

void zqlMallocForBarrier(ZQ_context* zq, int64_t lmSquareLen, int64_t lmBlockLen) {
  (void)zq;
  (void)lmSquareLen;
  (void)lmBlockLen;
}

void barrierInitializeCG(ZQ_context* zq) { (void)zq; }

void barrierBlockFreeArrays(ZQ_context* zq) { (void)zq; }

void barrierBlockRelease(ZQ_context* zq) {
  if (!zq->bar) return;
  barrierBlockFreeArrays(zq);
  void* p = zq->bar;
  zql_free(&p);
  zq->bar = nullptr;
}
