// The separators a node pass calls and the root derivations besides the
// knapsack and zero-half ones. Each node separator takes (options context,
// node context, point, multipliers, an unread pointer, pool, row set,
// tree-search flag) and returns 0; the post-solve ones take the options
// context, the node context and the pool.
#pragma once

#include <cstdio>

struct ZQ_context;
struct ZqCutPool;
struct ZqSepRowSet;
struct ZqRowBlock;
struct MipLc;

// Lifted knapsack covers violated at x, from every linear inequality row of
// the node (family 2). Runs before the row set is built and ignores it.
int ZQ_cuts_callback_knapsack(ZQ_context* opts, ZQ_context* node, const double* x, const double* lambda,
                              void* unused, ZqCutPool* pool, ZqSepRowSet* rows, int treeSearch);

// Mixed-integer rounding and clique separators: they keep their call
// intervals and counters and add no cut.
int ZQ_cuts_callback_mir(ZQ_context* opts, ZQ_context* node, const double* x, const double* lambda, void* unused,
                         ZqCutPool* pool, ZqSepRowSet* rows, int treeSearch);
int ZQ_cuts_callback_clique(ZQ_context* opts, ZQ_context* node, const double* x, const double* lambda,
                            void* unused, ZqCutPool* pool, ZqSepRowSet* rows, int treeSearch);

// Zero-half separator: the separator frame around zeroHalfNodeStep
// (cuts/zerohalf_node.h), family 3.
int ZQ_cuts_callback_zero_half(ZQ_context* opts, ZQ_context* node, const double* x, const double* lambda,
                               void* unused, ZqCutPool* pool, int aggressive, ZqSepRowSet* rows, int treeSearch);

// The Gomory and lift-and-project callbacks, which move the cuts waiting
// in the node context's buffers into the pool, are in cuts/gomory.h.

// Root clique derivation: counts the linear rows over integer variables
// only (at most 10000) and derives no cut. Returns 0, or -1 for a model
// without constraints or on a MIP time limit (the counts reached stay).
int CUTSaddClique(ZQ_context* zq, const double* jacobianValues, int debugFlag, FILE* debugFile, MipLc* store,
                  int* examined, int* derived);
