// Separation: which separators run at a node and how often, the common way
// separated rows become pool cuts, the derivation of root cuts into the
// root-cut store before the search, and the per-solve statistics of each cut
// family.
//
// The statistics records live in the options context, which concurrent node
// passes of the tree search share: every change to them is an atomic
// operation (sepStat* below), and the passes read nothing else of that
// context but options, model data and constraint values.
#pragma once

#include <atomic>
#include <cstdio>

#include "core/context.h"

struct ZqCutPool;
struct ZqSepRowSet;
struct ZqRowBlock;
struct MipLc;

// ---- Statistics records ------------------------------------------------------

inline int sepStatGet(const int& field) {
  return std::atomic_ref<int>(const_cast<int&>(field)).load(std::memory_order_relaxed);
}
inline void sepStatSet(int& field, int v) { std::atomic_ref<int>(field).store(v, std::memory_order_relaxed); }
inline void sepStatAdd(int& field, int v) { std::atomic_ref<int>(field).fetch_add(v, std::memory_order_relaxed); }

// Resets one record: counts 0, interval mip_skipfactor (0 when automatic).
void initializeSeparationData(ZQ_context* zq, ZqSepStats* record);
// Resets the six records of the context; 0.
int initializeSeparationData(ZQ_context* zq);

// Sum of the tree-cut counters of the six records.
int sepTreeCutsTotal(const ZQ_context* zq);

// ---- Node pass ---------------------------------------------------------------

// One separation pass at a node. opts: the solve's context (options,
// statistics, constraint values); node: the node's sub-problem (bounds,
// Jacobian by rows), used for every allocation; isRoot: the row set takes
// the linear rows only; pool: receives the cuts; x: the node relaxation's
// point; treeSearch: 1 for the tree search (no call interval applies).
// Returns 0 after a pass, -1 when it ended early (nothing to run, or a MIP
// time limit reached while the row set was built).
int minlpCallCutSeparation(ZQ_context* opts, ZQ_context* node, int isRoot, ZqCutPool* pool, const double* x,
                           const double* lambda, void* unused, int treeSearch);

// Adds each row of the block that x violates by more than 1e-3 to the pool
// as a local cut -inf <= a'x <= rhs of the family, and counts it in the
// family's tree cuts of statsCtx (families 2 ... 7). Allocates through
// allocCtx. Returns the number of cuts added.
int addCuts(ZQ_context* statsCtx, ZQ_context* allocCtx, ZqCutPool* pool, int family, const ZqRowBlock* block,
            const double* x);

// Average over the pool's cuts of the distance of x from the cut hyperplane
// (|bound - a'x| / ||a||); -1 for an empty pool.
double averageEuclidianDistancePointFromCuts(const ZqCutPool* pool, const double* x);

// A separator's next call interval, 0 ... 32: few fractional integer
// variables at x and cuts far from it give a small interval.
int computeSkipFactor(ZQ_context* zq, const ZqCutPool* pool, const double* x);

// The frame the row-set separators share. Enter: applies the call interval
// and the empty-set exit; true when the separator is to work (the calls
// counter already raised when countCall). Leave: the next interval after a
// call that added `added` cuts.
bool sepFrameEnter(ZQ_context* opts, ZqSepStats* s, const ZqSepRowSet* rows, int treeSearch, bool countCall);
void sepFrameLeave(ZQ_context* opts, ZqSepStats* s, const ZqCutPool* pool, const double* x, int added);

// ---- Root derivation -----------------------------------------------------------

// Derives knapsack covers, clique cuts and zero-half cuts from the model's
// linear rows into the store, each family under its option, and prints what
// it found. jacobianValues: the constraint Jacobian at the start point in
// the context's coordinate order. Sets *keepPools when nodes must keep cut
// pools (never clears it). Returns 0.
int minlpCallRootCutSeparation(int n, int m, ZQ_context* zq, const double* jacobianValues, MipLc* store,
                               int debugFlag, FILE* debugFile, int* keepPools);

// The root cuts of the sequential branch-and-bound, whose node sub-problems
// take no cut rows in this build: the root derivation (messages, counts,
// keep-pools flag) into a store released afterwards, and one separation
// pass at the root relaxation point x over the node context `root`, whose
// cuts are counted and dropped. *numCuts: the tree cuts of all families
// after that pass; *numRounds: cut rounds re-solved (0). Returns 0.
int rootDeriveCuts(ZQ_context* zq, ZQ_context* root, const double* x, int debugFlag, FILE* debugFile,
                   int* keepPools, int* numCuts, int* numRounds);
// The same over the context itself as the root's node context, without
// debug lines and keep-pools flag.
int rootDeriveCuts(ZQ_context* zq, const double* x, int* numCuts, int* numRounds);

// One separation pass with the tree-search flag clear on the context itself
// at x into a pool dropped afterwards; *numCuts: the cuts it found. Returns
// the pass's code.
int nodeSeparateCuts(ZQ_context* zq, const double* x, int* numCuts);
