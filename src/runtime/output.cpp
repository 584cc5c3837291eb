// Formatted output of a context.
#include "runtime/output.h"

#include <cstdarg>

#include "api/context.h"

// Prints to standard output and flushes after each call, so text already printed survives a later
// crash; a null context or an outlev of 0 prints nothing and returns 0.
int zql_printf(ZQ_context* zq, const char* fmt, ...) {
  if (!zq || zq->opt.outlev == 0) return 0;
  va_list ap;
  va_start(ap, fmt);
  std::vfprintf(stdout, fmt, ap);
  va_end(ap);
  std::fflush(stdout);
  return 0;
}

void openPrintFile(ZQ_context*) {}

void closePrintFile(ZQ_context* zq) {
  if (zq->log_file) {
    std::fclose(zq->log_file);
    zq->log_file = nullptr;
  }
}

void validateOutDir(ZQ_context*) {}

FILE* openOutputFile(ZQ_context*, const char* name, int, int) { return std::fopen(name, "w"); }
