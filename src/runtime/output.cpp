// Formatted output of a context.
#include "runtime/output.h"

#include <cstdarg>

#include "api/context.h"

int zql_printf(ZQ_context* zq, const char* fmt, ...) {
  if (!zq || zq->opt.outlev == 0) return 0;
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stdout, fmt, ap);
  va_end(ap);
  std::fflush(stdout);
  return 0;
}
