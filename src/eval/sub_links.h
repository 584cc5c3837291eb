// What ties a meta-solver's sub-context to the context that runs the
// meta-solver: the link records, the output routines through which a
// sub-solve's text reaches its own log file, the stop and feasible-point
// flags of the parent and the time-limit tests made in every function
// evaluation of a sub-solve.
#pragma once

#include <cstdio>

struct ZQ_context;

// One per thread of a meta-solver (multistart, multi-algorithm, tuner).
struct ZqSubSolveLink {
  ZQ_context* parent;
  int debug;               // parent's debug when made; 0 when the log cannot be opened
  int outlev;              // parent's outlev when made
  FILE* log;               // log file of the sub-solve in progress, or NULL
};

// Nested models (QCQP relaxation, clustering training).
struct ZqNestedLink {
  ZQ_context* parent;
  FILE* log;               // always NULL: the nested solves are silent
  int outmode;             // parent's outmode
};

// Output routines of the sub-contexts; each returns 0.
int msPuts(const char* text, void* user);
int maPuts(const char* text, void* user);
int tunerPuts(const char* text, void* user);
int cvxRelaxPuts(const char* text, void* user);
int MSTrainingPuts(const char* text, void* user);

// Time limits of the three meta-solvers, given the parent: 0, or -401 / -411
// after raising the parent's stop flag.
int checkTimeLimitMS(ZQ_context* parent);
int checkTimeLimitMA(ZQ_context* parent);
int checkTimeLimitTuner(ZQ_context* parent);

// The parent's stop and feasible-point flags (0 -> 1 only during a run;
// read and written atomically by every thread).
int zqMetaFlag(const int* flag);
void zqSetMetaFlag(int* flag, int value);
