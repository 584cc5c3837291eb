// Formatted output of a context: drops, routes to the host's output routine,
// to standard output, to the log file, or to both, as the output options say.
#pragma once

#include <cstdio>

struct ZQ_context;

int zql_printf(ZQ_context* zq, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
