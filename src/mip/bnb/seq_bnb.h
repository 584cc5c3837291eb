// The sequential branch-and-bound of the MINLP driver (mip_method 4): its
// node records and tree store, node sub-problems solved on one sub-context,
// branching, node selection, the rounding heuristic and the initial
// heuristic, and the node routines of the context's routine table.
#pragma once

struct ZQ_context;
struct ZqMinlp;
struct ZqCutPool;

// One node of the sequential search. Children go in child slots 0..2 (a
// three-way branch uses all three); -1 marks a slot that received none.
struct ZqBbNode {
  int id;
  int parent;          // -1 for the root
  int depth;
  double bound;        // lower bound of the node in the minimising sense
  double* lo;          // [n] node bounds
  double* up;          // [n]
  double* x;           // [n] start point (the parent's relaxation point)
  int branch_var;      // -1 until branched
  double branch_value;
  int child[3];
  int child_status[3]; // 0 none reported, 1 open, 2 solved, 3 pruned or infeasible
  double child_bound[3];
  int fixed_child;     // slot of a child whose variable was fixed, -1 none
  double parent_value; // the parent's relaxation value (minimising sense)
  double branch_dist;  // distance its branching moved the variable: f down, 1 - f up
  int branch_dir;      // 0 down child, 1 up child, -1 the root
  ZqCutPool* cut_pool;      // node cut pools stay off in this build
  ZqCutPool* gen_cut_pool;
};

// Runs the search from state 3 of the driver: the return code of the solve.
int SEQBNBsolve(ZqMinlp* rec, void* userParams);

// Bound of a parent from the bounds its children reported (minimising
// sense): every slot that received a child counts, a fixed child included;
// slots that never received one are left out. Returns the parent's own bound
// when no child reported one.
double SEQBNBpropagatedBound(const ZqBbNode* parent);

// Children of an integer variable branched at v inside [lo, up]: the down
// child gets [lo, c - 1], the up child [c, up] with c = ceil(v) kept inside
// (lo, up]. Writes the two ranges; 0 when a child would be empty.
int SEQBNBbranchRanges(double v, double lo, double up, double* downUp, double* upLo);

// Value at which a node whose relaxation failed is branched on a variable:
// the midpoint of two finite bounds, the finite bound when one is infinite,
// the relaxation value clipped into [lo, up] when both are.
double SEQBNBfailedNodeValue(double lo, double up, double relaxValue);

// Rounds a value of an integer variable to the nearest integer, halves down.
double SEQBNBroundValue(double v);

// Pseudo-cost score of a candidate with fractional part f from the mean
// per-unit degradations down and up: max(down f, eps) * max(up (1 - f), eps).
double SEQBNBpseudoScore(double down, double up, double f);

// Registers node_get_cut_pool and node_get_gen_cut_pool on a context.
void zqMipRegisterRoutines(ZQ_context* zq);
