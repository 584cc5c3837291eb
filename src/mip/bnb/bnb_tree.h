// Node records and the node store of the sequential branch-and-bound: nodes
// are handed out from blocks of 10000 slots, constructed 100 at a time with
// the context's allocators, released when they report a final status and
// handed out again from the last block; the active list keeps the nodes
// made but not yet processed.
#pragma once

#include <cstdio>

struct ZQ_context;
struct ZqCutPool;
struct EvalWrapperType;

// Final and intermediate statuses of a node.
inline constexpr int kZqNodeOpen = 0;
inline constexpr int kZqNodeBranched = 1;
inline constexpr int kZqNodeIntFeasible = 2;
inline constexpr int kZqNodeBoundNotGood = 3;
inline constexpr int kZqNodeInfeasible = 4;
inline constexpr int kZqNodeSolverError = 5;

// Nodes per block, nodes constructed at once, and the block limit.
inline constexpr int kZqNodesPerBlock = 10000;
inline constexpr int kZqNodesConstructedAtOnce = 100;
inline constexpr int kZqMaxNodeBlocks = 100000;

// One node. Bounds are kept in the minimising sense (the objective times -1
// when maximising); -DBL_MAX marks a node without information.
struct ZqBbNode {
  int id;              // block * 10000 + slot; -1 for the root
  int unused;          // 1 while free for reuse
  ZqBbNode* parent;    // NULL for the root
  int depth;
  int tree_status;     // kZqNode*
  int has_bound;
  double bound;
  double* lo;          // [n] bounds of the node's sub-problem
  double* up;          // [n]
  double* x;           // [n] start point: the parent's relaxation point
  double parent_obj;   // the parent's relaxation objective (minimising sense)
  int branch_var;      // variable of the branch that made the node, -1 none
  int branch_dir;      // 1 down, 2 up (the fixed child of a three-way branch too), 0 the root
  double guide;        // guide value (sum of distances to the guide points)
  int gub_index;       // GUB of a GUB decision, -1 none
  ZqBbNode* child[3];  // children not yet reported
  int child_status[3]; // final status reported by each child slot, 0 none
  double child_bound[3];
  // Cut pools, when nodes keep them: the local cuts the node inherits from
  // its ancestors (gathered when its relaxation is built, freed once it is
  // solved) and the cuts separated at the node (the root's also holds the
  // root cut store's cuts as global cuts).
  ZqCutPool* cut_pool;
  ZqCutPool* gen_cut_pool;
  // A sub-context of the node's own (the builders of the hybrid method's
  // sub-problems), kept across a release, freed with the node; and the kind
  // flags of the sub-problem it holds.
  ZQ_context* sub;
  EvalWrapperType* wrapper;  // the sub-context's user data (feasibility objectives)
  double* feas_pump_point;   // [n] the wrapper's reference point (feasibility pump)
  int is_app_nlp, is_feas_nlp, is_fixed_int, is_feas_pump, is_sbranch, is_mpec;
  // Warm starts (linear models under the active-set node solves): the node
  // was handed the search's kept sub-context (NODEinitForWarmStart), which it
  // borrows and never frees; its relaxation is then set up on that context
  // with the rows of the earlier build and starts from the parent's basis.
  int warm_started;
  int borrowed_sub;
  // The final basis of the node's last relaxation by host index (NULL while
  // it has none, has_basis 0): a status per variable [n] and per row side
  // [2 m] (row i has sides 2i and 2i + 1), kZqNoStatus where the basis has
  // no entry.
  int* var_status;
  int* con_status;
  int has_basis;
};

// A status entry the basis does not hold.
inline constexpr int kZqNoStatus = -1;

// The sub-context set the tree keeps for warm starts: the node's
// sub-context, its evaluation wrapper and the search's buffers of its last
// point, multipliers and row values (none of them owned by the tree).
struct ZqBbStoredSet {
  ZQ_context* sub;
  EvalWrapperType* wrapper;
  double* x;
  double* y;
  double* c;
};

struct ZqBbTree {
  ZQ_context* zq;
  int n;
  ZqBbStoredSet stored;    // set by TREEstoreNodeZC
  int has_stored;
  ZqBbNode* root;
  ZqBbNode*** blocks;  // [blocks_cap] blocks of kZqNodesPerBlock pointers
  int num_blocks;
  int blocks_cap;
  int num_in_last;     // nodes constructed in the last block, -1 before the first
  ZqBbNode** active;   // [active_cap] in insertion order
  int num_active;
  int active_cap;
};

// A node outside any store (the initial heuristic's, the tests'): zero-filled
// with its arrays, put to use without parent; *out holds it before its
// arrays are made, so a failure half-way leaves it for NODEdestruct.
void NODEconstructFree(ZQ_context* zq, int n, ZqBbNode** out);
void NODEdestruct(ZqBbNode* node);
// Frees the node's own sub-context and its wrapper (a borrowed one is only
// let go); NULL is ignored.
void NODEfreeZC(ZqBbNode* node);
// Hands the node a kept sub-context set: the node borrows the sub-context
// and its wrapper and is marked warm-started, so that the next build of its
// relaxation reuses that context. The buffers belong to the search.
void NODEinitForWarmStart(ZQ_context* sub, EvalWrapperType* wrapper, double* x, double* y, double* c,
                          ZqBbNode* node);
// Keeps the node's sub-context set in the tree (x, y, c the buffers of its
// last solve); the getters read it back.
void TREEstoreNodeZC(ZqBbNode* node, ZqBbTree* tree, double* x, double* y, double* c);
ZQ_context* TREEgetNodeZC(const ZqBbTree* tree);
EvalWrapperType* TREEgetNodeEW(const ZqBbTree* tree);
double* TREEgetNodeX(const ZqBbTree* tree);
double* TREEgetNodeY(const ZqBbTree* tree);
double* TREEgetNodeC(const ZqBbTree* tree);
// Keeps the final basis of the node's relaxation by host index: statuses
// of the variables ([n]) and of the row sides ([2 m]); NULL arrays clear it.
// Out of memory unwinds.
void NODEsetBasis(ZQ_context* zq, int n, int m, const int* varStatus, const int* conStatus,
                  ZqBbNode* node);
// Writes the sub-problem dimensions of the node's sub-context to standard
// output (the node's depth, app_m, app_n, app_nnzJ, pre_nnzJ); nothing
// without a sub-context.
void NODEprintSubProblemInfo(const ZqBbNode* node);

// Builds the store and its root (put to use). Out of memory unwinds (-503);
// the store is then already held by *out, so the caller can release it.
void TREEconstruct(ZQ_context* zq, int n, ZqBbTree** out);
// Releases every node and the store; NULL does nothing.
void TREEdestruct(ZqBbTree* tree);
// A node put to use under the parent: an unused one of the last block, else
// a newly constructed one. Past the node limit prints "ERROR: Too many nodes
// created, maximum number is 1000000000." and unwinds with -503.
ZqBbNode* TREEgetNewNode(ZqBbTree* tree, ZqBbNode* parent);
void TREEaddToActiveList(ZqBbTree* tree, ZqBbNode* node);
// Position in the (non-empty) active list of the node to process next:
// depth first (the last added) under rule 1; under rule 4 the smallest guide
// value counted in thousandths (0.0014 and 0.0006 are equal), the later
// added among equals; under rule 3 best bound when the parent of the last
// processed node (NULL: none) has three children, all branched, else depth
// first; otherwise the best bound, the later added among equals.
int TREEselectPosition(const ZqBbTree* tree, int rule, const ZqBbNode* last);
// Removes and returns the node at position pos of the active list.
ZqBbNode* TREEremoveActive(ZqBbTree* tree, int pos);
// Nodes ever constructed besides the root.
int TREEnumConstructed(const ZqBbTree* tree);

// Sets a node's status. A final status (2 to 5) of a node with a parent is
// reported into the parent's slot of that child (a child not found in the
// first two slots is taken as the third), the slot's link is cleared and the
// node is released for reuse.
void NODEsetTreeStatus(int status, ZqBbNode* node);
// Bound a parent gets from its child slots: every slot that received a child
// counts (linked: the child's bound, -DBL_MAX while it has none; reported:
// the reported bound), a slot that never received one is left out. -DBL_MAX
// when no slot received a child.
double NODEchildrenBound(const ZqBbNode* parent);
// Raises the bounds of the node's ancestors from their children; 1 when it
// changed the root's bound.
int NODEpropagateBoundUpTheTree(ZqBbNode* node);

// Writes a node to the file (message may be NULL or empty) and flushes it;
// objGoal 0 minimise, 1 maximise (bounds are written in the objective's
// sense). A NULL node writes nothing.
void NODEdump(FILE* file, const ZqBbNode* node, int objGoal, const char* message);

// Writes the store's summary to the file (title may be NULL) and flushes it.
void TREEdump(FILE* file, const ZqBbTree* tree, int selectRule, int objGoal, const char* title);

// A pooled cut with one non-zero, lb <= a x_v <= ub, applied as bounds of
// x_v in [*lo, *up]: the candidate upper bound replaces *up, except that one
// below *lo by at most tau is raised to *lo; then the candidate lower bound
// replaces *lo, except that one above the new *up by at most tau is lowered
// to it. A coefficient within 2^-52 of 0 changes nothing.
void NODEcutToBounds(double a, double lb, double ub, double tau, double* lo, double* up);

// Test seam: the number of blocks the store may allocate (0 restores the
// limit of 100000).
void TREEsetBlockLimitForTest(int blocks);
