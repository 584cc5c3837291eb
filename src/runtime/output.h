// Formatted output of a context: drops, routes to the host's output routine,
// to standard output, to the log file, or to both, as the output options say.
#pragma once

#include <cstdio>

struct ZQ_context;

int zql_printf(ZQ_context* zq, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

// Opens the log file when the output options ask for one and none is open.
void openPrintFile(ZQ_context* zq);
// Closes the log file, if open.
void closePrintFile(ZQ_context* zq);
// Normalises `outdir` (trailing "/") or clears it when it is no directory.
void validateOutDir(ZQ_context* zq);
// Opens outdir + name for writing; append or truncate as the arguments and
// `outappend` say. The caller owns the stream.
FILE* openOutputFile(ZQ_context* zq, const char* name, int useOutAppend, int append);
