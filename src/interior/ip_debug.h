// The barrier's debug files ("zdbg_*IP.log", option debug 1): opening and
// closing them with the end-of-run report in the profile file, the heads of
// the tables and one row per iteration.
#pragma once

#include "interior/bar_debug.h"

struct ZQ_context;
struct ZqIpState;

// Writes the end-of-run report into the profile file and closes the family.
void closeBarrierDebugFiles(ZQ_context* zq, const ZqIpState& st);
// Titles, column heads and the start rows of every open stream.
void printDebugHeadBar(ZQ_context* zq, const ZqIpState& st);
// One row per stream for the latest accepted iteration.
void printDebugIterBar(ZQ_context* zq, const ZqIpState& st);
