// The debug files of the active-set method ("zdbg_*AS.log", option debug 1
// with outlev at least 1): titles, headers and start rows, one row per
// iteration in every stream, and the end-of-run report with the LP totals.
#pragma once

struct ZQ_context;

// Opens the six streams (closing any still open first); 1 on success or
// when nothing is to be done, 0 on failure with the return code set.
int openSlqpDebugFiles(ZQ_context* zq);
// Writes the end-of-run report and closes the streams.
void closeSlqpDebugFiles(ZQ_context* zq);
// The end-of-run report alone.
void printDebugFinalAS(ZQ_context* zq);
// Titles, column headers and the start-point rows.
void printDebugHeadAS(ZQ_context* zq, double objective, double violation, double nu);
// One row in every stream for the iteration just finished.
void printDebugIterAS(ZQ_context* zq);
