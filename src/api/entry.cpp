// Entry checks and the error convention.
#include "api/entry.h"

#include <cstdio>

// Validates a context by its magic number before an entry uses it, and stores errors with request
// code 5 and a sticky flag that outlives the call.
int zql_magic_check(ZQ_context* zq, int quiet, const char* fn) {
  if (!zq) {
    if (quiet != 1) std::fprintf(stderr, "Fatal: %s() passed NULL for zoquel context pointer.\n", fn);
    return 1;
  }
  if (zq->magic != kZqMagic) {
    std::fprintf(stderr, "Fatal: %s() passed zoquel context pointer with bad magic number.\n", fn);
    return 1;
  }
  return 0;
}

int zqRecordError(ZQ_context* zq, int code) {
  zq->return_code = code;
  zq->request_code = 5;
  zq->sticky_error = 1;
  return code;
}
