// The sequential branch-and-bound of the MINLP driver (mip_method 4): the
// cuts derived from the model's rows, the root relaxation with its cut
// rounds and heuristics, then the node loop over the node store
// (bnb_tree.h) with node relaxations that take the cuts as rows
// (bnb_search.h), branching (bnb_branch.h), strong branching, diving and
// rounding, and the node routines of the context's routine table.
#pragma once

#include <cstdint>

#include "mip/bnb/bnb_branch.h"
#include "mip/bnb/bnb_tree.h"

struct ZQ_context;
struct ZqMinlp;
struct SeqSearch;

// A method that takes the tree over after the root, its cuts and
// heuristics, with the root relaxation's objective: the return code of the
// solve.
using SeqTreeMethod = int (*)(SeqSearch& s, double rootObj);

// Runs the search from state 3 of the driver: the return code of the solve.
// With a tree method (the hybrid method of mip_method 2, mip/methods/hqg.h)
// the root, its cuts and heuristics are shared, then that method runs its
// own node loop on the tree; without one the node loop below runs.
int SEQBNBsolve(ZqMinlp* rec, void* userParams, SeqTreeMethod treeMethod);

// Crossover iterations of the node sub-problems' barrier solves: at least 5
// for a linear model or one with fewer than 3000 variables and constraints,
// else the host's value.
int SEQBNBsubCrossit(int parentValue, int linear, int size);

// The rows and bounds the rounding rule reads.
struct ZqRoundingRows {
  ZQ_context* zq;  // work arrays
  int n, m;
  int64_t nnz;
  const int* types;  // [n] 1 integer, 2 binary
  double intTol, bndrange;
  const double* c;   // [m] row values at the point
  const double* jac; // [nnz] with jacCons, jacVars
  const int* jacCons;
  const int* jacVars;
  const double* cLo;  // [m]
  const double* cUp;
  const double* xLo;  // [n]
  const double* xUp;
};
// Rounding rule: integer variables within the tolerance take their integer;
// a fractional one within 0.01 of an integer goes there; otherwise the sum
// over its nearly active rows (within 1% of a bound) of its coefficient over
// the row norm, plus for a lower side and minus for an upper side, says
// up (positive) or down (negative); 0 rounds to the nearer integer, down on
// a tie. Results are clipped into [xLo, xUp]; other variables are copied.
void SEQBNBroundToIntegers(const ZqRoundingRows& rows, const double* x, double* out);

// Rounds a value of an integer variable to the nearest integer, halves down.
double SEQBNBroundValue(double v);

// Registers node_get_cut_pool and node_get_gen_cut_pool on a context.
void zqMipRegisterRoutines(ZQ_context* zq);
