// Separation for the sequential branch-and-bound: the per-solve data of the
// separators, the root cut loop and the cut round of a node. This build
// derives no cut at either place: the root loop reports zero cuts in zero
// rounds and nodes keep no cut pools.
#pragma once

struct ZQ_context;

// Clears the per-family statistics of a MIP solve; 0.
int initializeSeparationData(ZQ_context* zq);
// Cut loop at the root relaxation point x: the cuts derived and the rounds
// run (both 0 here); 0 or a failure code.
int rootDeriveCuts(ZQ_context* zq, const double* x, int* numCuts, int* numRounds);
// Cut round at a node relaxation point: cuts added (0 here); 0.
int nodeSeparateCuts(ZQ_context* zq, const double* x, int* numCuts);
