// Entry checks and the error convention shared by every interface function,
// and the guard that is the recovery point of an entry.
//
// Order of checks at an entry: zql_magic_check (-516), the sticky error flag
// (-515, silent), the call-state checks, counts and NULL arrays; then the
// context mutex (ZqLock) inside the guard (zqGuard), where indices and values
// are checked entry by entry.
#pragma once

#include <new>
#include <pthread.h>

#include "core/context.h"
#include "core/failure.h"

// 0 when zq is a live context; 1 otherwise, after writing the fatal line to
// standard error (no line for a NULL context when quiet is 1). With `debug`
// 2 it traces the call and, inside a solve, compares the context's checksum
// with the one stored after the last solve. Never writes to the context.
int zql_magic_check(ZQ_context* zq, int quiet, const char* fn);

// Checksum of the context's own bytes except the mutex and the stored
// checksum, plus the presolved variable lower bounds (debug 2 only).
int computeDebugCheckSum(const ZQ_context* zq);

// Records an argument or call-order error: return code, request code 5 and
// the sticky error flag. Returns code. The message is printed by the caller.
int zqRecordError(ZQ_context* zq, int code);

// Records as zqRecordError and prints the message through zql_printf.
int zqRecordErrorf(ZQ_context* zq, int code, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// A getter's argument error: stores the code as the return code and prints
// the message; the request code and the sticky flag stay as they are.
int zqReportGetterError(ZQ_context* zq, int code, const char* fmt, ...)
    __attribute__((format(printf, 3, 4)));

// The first two checks of an entry: -516 for a bad context (message as
// zql_magic_check), -515 when the sticky error flag is set, else 0.
int zqCheckEntry(ZQ_context* zq, const char* fn);

// Prints "ERROR: Internal error in <fn>()." for the guard; never throws.
void zqReportInternalError(ZQ_context* zq, const char* fn) noexcept;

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
// the context's return code and returned. A ZqLock taken inside the body is
// released by the unwinding. Arrays allocated before the failure stay in the
// context and are freed with it.
// Any other exception is an internal error: -600 with one ERROR line that
// names the entry `fn`.
template <class Body>
int zqGuard(ZQ_context* zq, const char* fn, Body&& body) noexcept {
  try {
    return body();
  } catch (const ZqFailure& f) {
    zq->return_code = f.code;
    return f.code;
  } catch (const std::bad_alloc&) {
    zqReportOutOfMemory(zq);
    return ZQ_RC_OUT_OF_MEMORY;
  } catch (...) {
    zq->return_code = ZQ_RC_INTERNAL_ERROR;
    zq->request_code = 5;
    zqReportInternalError(zq, fn);
    return ZQ_RC_INTERNAL_ERROR;
  }
}
