// The solve-statistics CSV file (out_csvinfo): a header line and one row
// per solve, fields separated by ";", each field followed by ";".
#pragma once

#include <mutex>

struct ZQ_context;

// Opens outdir + (out_csvname or "zoquel_solve.csv") when out_csvinfo is on
// and no file is open; appends when outappend is 1.
void openCSVfile(ZQ_context* zq);
// Writes the header line when the file is open.
void printCSVheader(ZQ_context* zq);
// Writes the row of the solve on zq into the CSV file of owner.
void printCSVsolveInfo(ZQ_context* owner, ZQ_context* zq, int returnCode, double objective, double feasAbs,
                       double feasRel, double optAbs, double optRel);
void closeCSVfile(ZQ_context* zq);
// The process-wide lock under which rows are written ("csvprint").
std::mutex& zqCsvPrintMutex();
