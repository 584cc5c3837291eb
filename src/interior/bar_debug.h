// The barrier's debug files ("zdbg_*IP.log", option debug 1 with outlev at
// least 1): opening and closing them with the end-of-run report in the
// profile file, the heads of the tables with the start rows, and one row
// per iteration. Every value is read from the context and the barrier block.
#pragma once

#include <cstdio>

struct ZQ_context;

// Opens the barrier family (closing files still open first). 1 success or
// nothing to do, 0 failure with the return code set.
int openBarrierDebugFiles(ZQ_context* zq);
// Writes the end-of-run report into the profile file and closes the family.
void closeBarrierDebugFiles(ZQ_context* zq);
// The same end-of-run report, leaving every file open.
void printDebugFinalBar(ZQ_context* zq);
// One line of a projection trace into stream (nothing when NULL): with first
// set, the column heads and a line that starts with the major and minor
// iteration numbers plus one; otherwise an indented line. The values are the
// CG iteration, ||r||, ||Pr||, r.Pr and the cosine between r and Pr.
void printProjectionInfo(ZQ_context* zq, FILE* stream, int first, int cgIter, double rNorm, double prNorm,
                         double rPr, double cosine);
// Titles, column heads and the start rows of every open stream.
void printDebugHeadBar(ZQ_context* zq);
// One row per stream for the latest step.
void printDebugIterBar(ZQ_context* zq);
