// Sub-problem builders on a node's own sub-context: the hybrid
// Quesada-Grossmann method's master relaxation and the feasibility version of
// the fixed-integer problem, and the feasibility-pump problem of the initial
// heuristic; and the lifted-cover work arrays of the knapsack separation
// that the sequential branch-and-bound makes and releases.
#pragma once

struct ZQ_context;
struct ZqBbNode;
struct MipLc;

// Master relaxation on the node's own sub-context: the host's variables and
// an objective variable eta (last, free), the rows of the master store M and
// then of the root cut store R, objective eta in the host's goal. Bounds
// from lo and up. 1, or -600 (no row or no entry, or a failing definition
// call: nothing is kept). A definition call that fails prints its error
// (out of memory unwinds with -503), in every builder here.
int NODEinitHQGRelaxation(ZQ_context* zq, const MipLc* master, const MipLc* rootCuts, const double* lo,
                          const double* up, ZqBbNode* node);
// Feasibility version of the fixed-integer problem (sub-problem kind 9): the
// host's problem with every integer variable fixed at y and elastic
// variables in [0, inf) in its rows (two in a ranged or equality row, with
// coefficients -1 then +1; one with +1 in a row with a lower bound only; one
// with -1 otherwise), then the rows of R; minimised, start at the host's
// point. 1, or -600.
int NODEinitFeasFixedInt(ZQ_context* zq, const MipLc* rootCuts, const double* lo, const double* up, const int* y,
                         ZqBbNode* node);
// Feasibility-pump problem (sub-problem kind 8): the host's problem over
// [lo, up] with, for every general integer variable x_j (the k-th), distance
// variables p_k, q_k in [0, inf) and the row x_j - p_k + q_k = xr[j], then
// the rows of R (may be NULL); the evaluations minimise the sum of the
// distance variables plus the distance of the binaries to their rounded
// values. Start at x0. 1, or -600.
int NODEinitFeasPump(ZQ_context* zq, const MipLc* rootCuts, const double* lo, const double* up, const double* x0,
                     const double* xr, ZqBbNode* node);
// Complementarity reformulation of the binaries: the host's problem over
// [lo, up] with a slack s_k in [0, 1] for every binary x_j (the k-th), the
// row x_j + s_k = 1 and the complementarity pair (x_j, s_k), so that x_j
// ends at 0 or 1, then the rows of R (may be NULL); solved by one
// multistart local solve. Start at the host's point, slacks 0. 1, or
// -600.
int NODEinitMPEC(ZQ_context* zq, const MipLc* rootCuts, const double* lo, const double* up, ZqBbNode* node);
// Number of elastic variables a host row gets by its bound type (0 free, 1
// lower, 2 upper, 3 both, 4 equal) and the coefficient of the first.
int NODEelasticCount(int conType, double* firstCoef);

// Lifted-cover work arrays of the context (mip_knapsack 2 only): eleven int
// arrays of app_n, one of one entry, two more of app_n, eleven double arrays
// of app_n and the item block. Out of memory unwinds (-503); the release
// frees whatever was made.
void initExtraArraysLiftedCuts(ZQ_context* zq);
void freeExtraArraysLiftedCuts(ZQ_context* zq);
