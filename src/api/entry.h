// Entry checks and the error convention shared by every interface function,
// and the guard that is the recovery point of an entry.
#pragma once

#include <new>
#include <pthread.h>

#include "api/context.h"
#include "runtime/failure.h"

// 0 when zq is a live context; 1 otherwise, after writing the fatal line to
// standard error (no line for a NULL context when quiet is 1).
int zql_magic_check(ZQ_context* zq, int quiet, const char* fn);

// Records an argument or call-order error: return code, request code 5 and
// the sticky error flag. Returns code. The message is printed by the caller.
int zqRecordError(ZQ_context* zq, int code);

// Holds the context mutex for a scope; released on every way out, including
// unwinding from the recovery point.
class ZqLock {
 public:
  explicit ZqLock(ZQ_context* zq) : zq_(zq) { pthread_mutex_lock(&zq_->mutex); }
  ~ZqLock() { unlock(); }
  void unlock() {
    if (zq_) pthread_mutex_unlock(&zq_->mutex);
    zq_ = nullptr;
  }
  ZqLock(const ZqLock&) = delete;
  ZqLock& operator=(const ZqLock&) = delete;

 private:
  ZQ_context* zq_;
};

// The recovery point: runs body(); a failure raised inside it is stored as
// the context's return code and returned.
template <class Body>
int zqGuard(ZQ_context* zq, Body&& body) noexcept {
  try {
    return body();
  } catch (const ZqFailure& f) {
    zq->return_code = f.code;
    return f.code;
  } catch (const std::bad_alloc&) {
    zq->return_code = ZQ_RC_OUT_OF_MEMORY;
    zq->request_code = 5;
    return ZQ_RC_OUT_OF_MEMORY;
  } catch (...) {
    zq->return_code = ZQ_RC_INTERNAL_ERROR;
    zq->request_code = 5;
    return ZQ_RC_INTERNAL_ERROR;
  }
}
