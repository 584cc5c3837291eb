// The debug files of the algorithms ("zdbg_" files, option debug 1): the
// record of one family of streams, opening and closing a family, the
// build-information line and the head of the end-of-run report. What each
// stream receives while the algorithm runs belongs to the algorithm.
#pragma once

#include <cstdio>

struct ZQ_context;

enum ZqDebugFamily : int { kDebugBarrier = 0, kDebugActiveSet = 1 };

inline constexpr int kZqDebugMaxStreams = 7;

// One family of debug streams, in the order of its file names.
struct ZqDebugFiles {
  FILE* stream[kZqDebugMaxStreams];
};

// Number of streams and the file name of stream k of a family.
int zqDebugStreamCount(int family);
const char* zqDebugFileName(int family, int k);
// The profile stream of a family (6 for the barrier, 5 for the active set).
int zqDebugProfileStream(int family);

// Opens a family into *slot: nothing to do (returns 1) unless debug is 1 and
// outlev is at least 1. Streams go to outdir, appended to when outappend is
// 1 (with the separator line first). At the first stream that cannot be
// opened the return code becomes -505 and the result is 0; the streams
// opened so far stay in the record. The barrier's direct-step stream opens
// only for the effective algorithm 1. Writes the build-information line into
// the profile stream and returns 1.
int openDebugFiles(ZQ_context* zq, ZqDebugFiles** slot, int family);
// Head of the end-of-run report in the profile stream: the title, the CPU
// block and the common timing lines.
void writeDebugRunHead(ZQ_context* zq, const ZqDebugFiles* files, int family);
// Closes every stream of the record, frees it and clears *slot. Nothing
// unless debug is 1, outlev is at least 1 and the record exists.
void closeDebugFiles(ZQ_context* zq, ZqDebugFiles** slot, int family);
// "Built <date> for Linux (x86 64-bit), gcc <major>.<minor>" and a newline;
// the stream is flushed.
void printBuildInfo(FILE* stream);
