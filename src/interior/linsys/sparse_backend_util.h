// Shared pieces of the back ends of codes 7 and 8 over the solver adapter.
#pragma once

#include "linalg/linsys_work.h"
#include "interior/linsys/mumps_adapter.h"

struct ZQ_context;

// Adapter settings from the library's options and the back end's ordering
// (the AMD value of its interface gives AMD, 0 the trial, others METIS).
ZqMumpsSettings sparseSettings(ZQ_context* zq, int ordering, int amdValue);
// Runs an analysis over 32-bit starts and rows and records the outcome in
// the workspace's information record; prints the failure line.
void sparseAnalyse(ZQ_context* zq, ZqLinSysWork* ws, int n, const int* ptr, const int* row,
                   const ZqMumpsSettings& s, const char* stage);
void sparseFactor(ZQ_context* zq, ZqLinSysWork* ws, const double* val);
void sparseSolve(ZQ_context* zq, ZqLinSysWork* ws, double* x);
