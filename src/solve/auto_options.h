// Initialisation of one continuous solve: resets, option checks, the
// effective option copies with every automatic value resolved and reported,
// the honour-bounds mode, the quasi-Newton and error-estimation storage, and
// the start point moved inside the bounds. Also the problem-type sentences
// and three questions about the host's variables.
#pragma once

struct ZQ_context;

// Prepares one solve; returns 0.
int zqlInitialize(ZQ_context* zq);
// Resolves the automatic values into the given effective copies (xtolIters
// is the user slot of xtol_iters); bar_linsys, restarts, ncvx_qcqp_init and
// blasoption are resolved in the context. flag is not read.
void determineAutoOptions(ZQ_context* zq, int flag, int* algorithm, int* barMurule, int* barInitpt,
                          int* barPenaltyrule, int* barPenaltycons, int* maxit, int* linsolver, int* barSwitchrule,
                          int* actQpalg, int* linesearch, int* xtolIters, double* barInitmu, int* barMaxcorrectors,
                          int* barDirectinterval, double* barSlackboundpush);
// Reports each resolved automatic value at outlev 4 and more.
void printAutoOptions(ZQ_context* zq, int algorithm, int barMurule, int barInitpt, int barPenaltyrule,
                      int barPenaltycons, int maxit, int linsolver, int barSwitchrule, int actQpalg, int linesearch,
                      int xtolIters);
// The problem-type sentences of the presolve's classification.
void printContinuousProbType(ZQ_context* zq);
// Pushes the components of x that lie on or near a finite bound inside it;
// returns how many it moved.
int startInsideBounds(ZQ_context* zq, int n, double* x, const double* lo, const double* up, const int* honour);
// Questions of the presolve about the host's variables.
int appHasLinearVariables(const ZQ_context* zq);
int appIsLinearVariable(const ZQ_context* zq, int i);
int appIsIntegerVariable(const ZQ_context* zq, int i);
