// Formatted output of a context: drops, routes to the host's output routine,
// to standard output, to the log file, or to both, as the output options say;
// and the files the library writes into the output directory.
#pragma once

#include <cstdarg>
#include <cstdio>

struct ZQ_context;

// Formats and routes one message. Nothing when `outlev` is 0. With an output
// routine set, the text (cut to 1024 characters) goes only to the routine
// and its result is returned. Otherwise `outmode` 0 writes standard output,
// 1 the log file (dropped when none is open), 2 the log file and then
// standard output; every stream written is flushed. Returns 0, or for
// `outmode` 2 the smaller character count of the two writes. Takes no lock.
int zql_printf(ZQ_context* zq, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
int zql_vprintf(ZQ_context* zq, const char* fmt, va_list ap);

// Opens the log file when `outmode` is 1 or 2, `outlev` is not 0, no output
// routine is set and no log file is open: `outdir` + (`outname` or
// "zoquel.log"), appended to when `outappend` is 1. When it cannot be opened,
// warns on standard error and sets `outmode` to 0. Caller holds the mutex.
void openPrintFile(ZQ_context* zq);
// Closes the log file, if open.
void closePrintFile(ZQ_context* zq);
// Normalises `outdir` (a trailing "/" is added) or clears it when it is "."
// or "./" or no readable directory (with a warning through zql_printf).
void validateOutDir(ZQ_context* zq);
// Opens `outdir` + name for writing. Appends when (useOutAppend is 1 and
// `outappend` is 1) or (useOutAppend is not 1 and append is 1); otherwise
// truncates. NULL after "Error opening %s." on standard error. The caller
// owns the stream.
FILE* openOutputFile(ZQ_context* zq, const char* name, int useOutAppend, int append);

// Written at the start of a "zdbg_" file opened for appending.
inline constexpr const char* kZqDebugFileSeparator =
    "\n======================================================================\n";
