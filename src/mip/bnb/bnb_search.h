// The working state of one sequential branch-and-bound search, shared by the
// units of the search (node loop, strong branching, diving, rounding). Every
// array is made with the context's allocators and released by the state's
// destructor, also when a failure unwinds through the search.
#pragma once

#include <atomic>
#include <cstdint>

#include "mip/bnb/bnb_branch.h"
#include "mip/bnb/bnb_tree.h"

struct ZQ_context;
struct ZqMinlp;
struct MipLc;

struct SeqSearch {
  ZqMinlp* rec = nullptr;
  ZQ_context* zq = nullptr;
  // The method that takes the tree over after the root (SEQBNBsolve); null:
  // the branch-and-bound's own node loop.
  int (*treeMethod)(SeqSearch& s, double rootObj) = nullptr;
  void* user = nullptr;
  int n = 0;
  int m = 0;
  double sign = 1.0;  // +1 minimise, -1 maximise: internal values are sign * objective
  int outlevel = 0;
  ZqBbTree* tree = nullptr;
  ZQ_context* sub = nullptr;  // the node sub-context
  // The algorithm of the next sub-solve when 0 or above, in place of the
  // one its options give (the root solved again by the LP algorithm).
  int nextAlgorithm = -1;
  ZqPseudoCosts* pc = nullptr;
  double* x = nullptr;       // [n] last sub-problem point
  double* lambda = nullptr;  // [n + m]
  double* c = nullptr;       // [m]
  double* nodeX = nullptr;   // [n] the current node's relaxation point
  double* rootX = nullptr;   // [n]
  double* fixLo = nullptr;   // [n] work bounds of heuristics and trials
  double* fixUp = nullptr;
  int* set0 = nullptr;       // [n] GUB split sets
  int* set1 = nullptr;
  double subObj = 0.0;
  int nodesAtFirstFathom = -1;
  int closedUnproven = 0;    // a node failed with every integer variable fixed: no child
  int ksArrays = 0;          // the lifted-cover work arrays were made
  MipLc* store = nullptr;    // the root cuts derived from the model's rows
  int withPools = 0;         // nodes keep cut pools: node sub-problems are built with cut rows
  int subM = 0;              // rows of the node sub-context (the model's and its cut rows)
  double* subLambda = nullptr;  // [n + subM] multipliers of the last sub-solve
  double* subC = nullptr;       // [subM] row values of the last sub-solve
  int subCap = 0;            // rows subLambda and subC have room for
  double* cbX = nullptr;     // [n] the point the node routine gets
  double* cutLo = nullptr;   // [n] node bounds with the one-variable cuts applied
  double* cutUp = nullptr;
  // Warm starts: the node relaxations after the root are set up from the
  // kept sub-context (the tree's stored set) with the rows of the root's
  // build and start from the parent's final basis. warmLo, warmUp hold the bounds
  // the root's one-variable cuts gave; the counts go to the result fields.
  int warm = 0;
  ZQ_context* kept = nullptr;  // the root's sub-context, kept from its last root solve
  int keptM = 0;             // its rows
  double* warmLo = nullptr;  // [n]
  double* warmUp = nullptr;
  int warmHandovers = 0;     // nodes handed the kept sub-context
  int warmReuses = 0;        // relaxations set up on it from a kept basis
  int lpIters = 0;           // simplex iterations of the sub-solves

  SeqSearch() = default;
  SeqSearch(const SeqSearch&) = delete;
  SeqSearch& operator=(const SeqSearch&) = delete;
  ~SeqSearch();
};

// Creates the node sub-context (the host's problem copied, or with from set
// a copy of that sub-context with its solve state, with the options of a
// node solve), in place of the one held (the kept one stays). 0, or -600
// with an error message when the problem cannot be copied; out of memory
// unwinds.
int SEQBNBnewSubContext(SeqSearch& s, ZQ_context* from = nullptr);
// Builds the node's relaxation: without cut pools the shared sub-context
// stays as it is; with them the node takes its inherited cuts (the local
// cuts of its ancestors' generated-cut pools) and a new sub-context gets the
// root's global cuts, then the inherited and the node's own local cuts as
// rows, at most (int)(app_m * mip_cutfactor) of them in that order; cuts of
// one variable tighten the bounds in s.cutLo, s.cutUp instead. 0, or -600.
int SEQBNBbuildNodeRelaxation(SeqSearch& s, ZqBbNode* node);
// Warm starts: the node's sub-context becomes a copy of the kept one (the
// sub-context the node was handed) with its solve state, in warm mode 2,
// and its LP starts from the final basis of the node's parent (the node's
// own when it has one, as when strong branching put it back); a reuse is
// counted when a basis was set. 0, or -600.
int SEQBNBwarmStartNode(SeqSearch& s, const ZqBbNode* node);
// Keeps the final basis of the sub-context's last LP with the node (nothing
// without warm starts or without an LP basis).
void SEQBNBkeepNodeBasis(SeqSearch& s, ZqBbNode* node);

// Files the cuts of the root cut store that are not yet applied in the
// pool as global cuts (a duplicate with a lower upper bound tightens the
// pooled one). The number of cuts added.
int SEQBNBimportRootCuts(ZQ_context* zq, MipLc* store, ZqCutPool* pool);

// Reads the solution of a sub-context holding the node sub-problem (or a
// copy of it) into s.x, s.lambda and s.c: the model's rows only, the
// multipliers of its cut rows left out.
void SEQBNBreadSolution(SeqSearch& s, ZQ_context* from, double* obj);
// Gives subLambda and subC room for the node sub-context's rows.
void SEQBNBensureSubArrays(SeqSearch& s);

// The time a sub-solve may take: each of its limits (maxtimecpu,
// maxtime_real and their multistart forms) lowered to what is left of the
// MIP solve's limit, at least 1 ms (a sub-solve takes no limit of 0 or
// below).
void SEQBNBsetSubTimeLimits(const ZQ_context* host, ZQ_context* sub);

// The algorithm of a sub-solve: mip_rootalg for the root relaxation (the
// sub-context's root-node flag set), mip_nodealg for every other.
void SEQBNBsetSubAlgorithm(const ZQ_context* host, ZQ_context* sub);

// 0 while the MIP solve's time limits (mip_maxtimecpu, mip_maxtimereal)
// leave time, else the solve's time-limit code (with or without incumbent).
int SEQBNBtimeLimitCode(const SeqSearch& s);

// Test-only seam: when set, the search runs without warm starts even where
// the model and the options ask for them (the reference runs of the tests
// and of the warm-start bench).
std::atomic<bool>& SEQBNBwarmStartsOffSeam();

// Test-only seam on the codes of the search's sub-solves, process-wide and
// atomic (off by default; the tests set and clear it): when set, it gets the
// kind of a sub-solve, the number of nodes processed so far and the code the
// sub-solve ended with, and returns the code the search goes on with. The
// kinds: a node relaxation (or the hybrid method's master), the problem with
// the integer variables fixed, the hybrid method's feasibility problem, a
// solve of the sequential search's root relaxation (its first and each cut
// round's).
enum { kZqSubRelaxation = 0, kZqSubFixedInt = 1, kZqSubFeasibility = 2, kZqSubRoot = 3 };
using SubSolveCodeSeam = int (*)(int kind, int nodesProcessed, int rc);
std::atomic<SubSolveCodeSeam>& SEQBNBsubSolveSeam();
// The code the search goes on with: rc, or the seam's answer when it is set.
int SEQBNBseenCode(const SeqSearch& s, int kind, int rc);

bool subSolved(int rc);
bool subInfeasible(int rc);
// The code of a relaxation solved on sub: for a linear model, an LP's code
// as lpSolveCode reads it (-202 after the LP solver's optimum bounds the
// node as -102).
int SEQBNBrelaxationCode(const SeqSearch& s, const ZQ_context* sub, int rc);
// A relaxation's code that proves the node empty: an infeasible one, but
// not an LP's -202 (a node with that code is branched as after a failed
// solve).
bool SEQBNBprovesEmpty(const SeqSearch& s, int rc);
bool isIntVar(const ZQ_context* zq, int j);

// Solves the sub-problem over [lo, up] from x0 on the node sub-context. The
// sub-context's code goes to *subRc; the method's own failure (the solve
// limit, checked under the label unless it is NULL) is the result.
int solveOver(SeqSearch& s, const double* lo, const double* up, const double* x0, int slot, const char* label,
              int* subRc);
// Creates the children of a node at the point x with bound b (minimising
// sense); the node gets status branched.
void SEQBNBbranchNode(SeqSearch& s, ZqBbNode* node, const double* x, double b, double parentObj);
// Writes the result fields after a node and calls the host's node routine:
// 0, or the code that ends the search.
int SEQBNBnodeCallback(SeqSearch& s, const ZqBbNode* node);
// Takes the point as the incumbent when better; 1 when it did.
int offerIncumbent(SeqSearch& s, const double* x, double objective);
// Integer variables not integral at x within the integrality tolerance.
int countFractional(const SeqSearch& s, const double* x);

// Strong branching at a solved node whose relaxation point is x and
// objective obj: trials of the best candidates teach the pseudo-costs; an
// infeasible trial tightens the node's bounds. Sets the two flags; 0 or a
// failure code of the method.
int SEQBNBstrongBranch(SeqSearch& s, ZqBbNode* node, const double* x, double obj, int* nodeInfeasible,
                       int* branchInfeasible);

// Dive from the node's last sub-problem point: a nested search on a copy of
// the sub-problem with integrality restored and the point as its guide. 1
// with a usable point in s.x (objective in *obj), 0 without.
int SEQBNBdive(SeqSearch& s, ZqBbNode* node, double* obj);

// Initial heuristic from the root relaxation point x (feasibility pump and
// fixed-integer solves); a point found becomes the incumbent. 0, -404 under
// mip_terminate 1 with a point found, or a failure code of the method.
int SEQBNBinitialHeuristic(SeqSearch& s, const double* x);

// Rounding heuristic at a node with relaxation point xr: integers rounded and
// fixed, the rest solved. 1 when it found a new incumbent, 0 when not, or a
// failure code of the method.
int SEQBNBrounding(SeqSearch& s, const ZqBbNode* node, const double* xr, int slot);
