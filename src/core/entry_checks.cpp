// Entry checks and the error convention.
#include "core/entry_checks.h"

#include <cmath>
#include <cstdarg>
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <limits>

#include "core/output.h"
#include "options/option_rows.h"

namespace {

// Running sum of the checksum: the remainder modulo 65536 by truncated
// division (it keeps the sign of the sum).
inline int addToSum(int sum, int v) { return int((int64_t(sum) + v) % 65536); }

int addBytes(int sum, const unsigned char* p, size_t len) {
  for (size_t i = 0; i < len; ++i) sum = addToSum(sum, static_cast<signed char>(p[i]));
  return sum;
}

// A double truncated towards zero to a 32-bit int; values beyond the int
// range saturate and NaN counts as 0 (a plain conversion would be undefined).
int truncToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483647.0) return std::numeric_limits<int>::max();
  if (v <= -2147483648.0) return std::numeric_limits<int>::min();
  return int(v);
}

}  // namespace

int computeDebugCheckSum(const ZQ_context* zq) {
  const auto* base = reinterpret_cast<const unsigned char*>(zq);
  const size_t mutex_at = offsetof(ZQ_context, mutex);
  const size_t mutex_end = mutex_at + sizeof(pthread_mutex_t);
  const size_t sum_at = offsetof(ZQ_context, debug_checksum);
  const size_t sum_end = sum_at + sizeof(int);
  int sum = 0;
  sum = addBytes(sum, base, mutex_at);
  sum = addBytes(sum, base + mutex_end, sum_at - mutex_end);
  sum = addBytes(sum, base + sum_end, sizeof(ZQ_context) - sum_end);
  if (zq->pre_xLoBnds)
    for (int i = 0; i < zq->pre_n; ++i) sum = addToSum(sum, truncToInt(zq->pre_xLoBnds[i]));
  return sum % 256;
}

int zql_magic_check(ZQ_context* zq, int quiet, const char* fn) {
  if (!zq) {
    if (quiet != 1) std::fprintf(stderr, "Fatal: %s() passed NULL for zoquel context pointer.\n", fn);
    return 1;
  }
  uint32_t first_word;
  std::memcpy(&first_word, zq, sizeof first_word);
  if (first_word != kZqMagic) {
    std::fprintf(stderr, "Fatal: %s() passed zoquel context pointer with bad magic number.\n", fn);
    return 1;
  }
  if (zq->opt.debug == optWord("debug", "execution")) {
    zql_printf(zq, "--- Debug: entered %s, status=%d\n", fn, zq->request_code);
    if (zq->solving == 1 && zq->debug_checksum != 0 && computeDebugCheckSum(zq) != zq->debug_checksum)
      zql_printf(zq, "---   WARNING: ZQL_context corrupted by application!\n");
  }
  return 0;
}

int zqRecordError(ZQ_context* zq, int code) {
  zq->return_code = code;
  zq->request_code = 5;
  zq->sticky_error = 1;
  return code;
}

int zqRecordErrorf(ZQ_context* zq, int code, const char* fmt, ...) {
  zqRecordError(zq, code);
  va_list ap;
  va_start(ap, fmt);
  zql_vprintf(zq, fmt, ap);
  va_end(ap);
  return code;
}

int zqReportGetterError(ZQ_context* zq, int code, const char* fmt, ...) {
  zq->return_code = code;
  va_list ap;
  va_start(ap, fmt);
  zql_vprintf(zq, fmt, ap);
  va_end(ap);
  return code;
}

int zqCheckEntry(ZQ_context* zq, const char* fn) {
  if (zql_magic_check(zq, 0, fn)) return ZQ_RC_BAD_CONTEXT;
  if (zq->sticky_error) return ZQ_RC_ILLEGAL_CALL;
  return 0;
}

void zqReportInternalError(ZQ_context* zq, const char* fn) noexcept {
  try {
    zql_printf(zq, "ERROR: Internal error in %s().\n", fn ? fn : "an interface call");
  } catch (...) {
    // The report is best effort: an output routine that throws loses it.
  }
}
