// The final report of a continuous solve: the CSV row, the multistart line,
// the "EXIT:" message of the return code, the hints and the statistics block
// with the solution vectors; and the hint block of the MIP final reports.
#pragma once

struct ZQ_context;

// Address named in the "Please notify" lines.
inline constexpr const char* kZqSupportContact = "support@zoquel.example";

void printFinal(ZQ_context* zq, int writeCsvRow, int returnCode, int n, int m, const double* x, double objective,
                double feasError, double feasScale, double optError, double optScale, const double* conValues,
                const double* lambda, int printStatistics);
void printHints(ZQ_context* zq);
// Prints the "EXIT:" text of a return code (continuous final report).
void printExitMessage(ZQ_context* zq, int returnCode);
