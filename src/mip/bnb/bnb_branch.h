// Branching of the sequential branch-and-bound: the pseudo-cost record, the
// choice of what to branch on (GUB, priorities, the guide-point rule,
// pseudo-costs, most fractional) and the ranges of the children.
#pragma once

#include <cstdio>

#include "options/mip_values.h"

struct ZQ_context;
struct ZqBbNode;
struct MinlpGubType;

// Per-variable estimates of the objective change per unit of rounding down
// and up, learnt from solved children and strong-branching trials.
struct ZqPseudoCosts {
  ZQ_context* zq;
  int n;
  int initialised;
  double* down_value;  // [n]
  double* up_value;
  double* down_sum;
  double* up_sum;
  int* down_count;
  int* up_count;
  double average;      // mean of every observed estimate, -1 with none
};

// Builds the record (all zero, average -1); held by *out before its arrays
// are made. Out of memory unwinds (-503).
void PseudoCostsConstruct(ZQ_context* zq, ZqPseudoCosts** out);
void PseudoCostsDestruct(ZqPseudoCosts* pc);
// Integer and binary variables start from |g[j]| in both directions, the
// others at -1.
void PseudoCostsInit(const double* g, ZqPseudoCosts* pc);
// One observation g (change per unit) of variable j in direction dir (1 down,
// 2 up); unobserved estimates of integer variables then follow the mean.
void PseudoCostsRecord(ZqPseudoCosts* pc, int j, int dir, double g);
// Learns from a solved child: |child objective - parent objective| over the
// distance its branch moved the variable from the parent's value xParent.
void PseudoCostsUpdate(ZqPseudoCosts* pc, int j, int dir, double xParent, double branchLo, double branchUp,
                       double childObj, double parentObj);
int PseudoCostsGetCount(const ZqPseudoCosts* pc, int j, int dir);
double PseudoCostsGetValue(const ZqPseudoCosts* pc, int j, int dir);
// 2 min(D, U) + max(D, U) with D = down * down value, U = up * up value.
double PseudoCostsGetScore(double up, double down, const ZqPseudoCosts* pc, int j);
void PseudoCostsDump(FILE* file, const ZqPseudoCosts* pc, const char* title);

// Children of an integer variable branched at v inside [lo, up] (two-way
// rules): the down child gets [lo, *downUp], the up child [*upLo, up]. At an
// integral v the up child starts above v, except at the upper bound, where
// the down child ends below it.
// 1 when both children are non-empty.
int SEQBNBbranchRanges(double v, double lo, double up, double* downUp, double* upLo);

// Value at which a node whose relaxation failed is branched on an integer
// variable: the midpoint of two finite bounds, the finite bound when one is
// infinite, the relaxation value clipped into [lo, up] when both are.
double SEQBNBfailedNodeValue(double lo, double up, double relaxValue);

// The choice of a branch at a node whose point is x, with node bounds lo and
// up. kind: 0 none, 1 a variable (var, value), 2 a GUB split (zero set of
// the first child, then of the second, in sets/sizes).
struct ZqBranchChoice {
  int kind;
  int var;
  double value;
  int gub;
  int size0, size1;  // members fixed to 0 in the first and the second child
  int* set0;         // [n] work arrays given by the caller
  int* set1;
};

// Fixings a child's branch on variable j implies through the GUBs that hold
// j (only under mip_implications and when the branch fixes j): fixed at 1,
// the other unfixed members of each such GUB go to 0; fixed at 0 in an
// equality GUB with exactly one unfixed member left, that member goes to 1.
// lo and up are the child's bounds, changed in place; the number of fixings.
int SEQBNBgubImplications(ZQ_context* zq, const MinlpGubType* gub, int j, double* lo, double* up);

// Whether a node is processed without its relaxation (branched at once at
// the current point): only under mip_terminate 2, decided at its first
// integer variable that is not fixed by mip_heuristic_strategy (1 always,
// 2 below guide 2, 3 below guide 0.33); in any other case the node's guide
// becomes 0. With every integer variable fixed, 0.
int SEQBNBnoRelax(ZQ_context* zq, const double* lo, const double* up, double* guide);

// GUB split: over the equality GUBs with more than one fractional member,
// the one with the most counted members (then fractional ones); with more
// than three counted members, its members split in two halves around its
// first two fractional members. 1 when it chose one.
int SEQBNBchooseGub(ZQ_context* zq, const MinlpGubType* gub, const double* x, const double* lo, const double* up,
                    ZqBranchChoice* out);
// Variable choice: priorities, then mip_branchrule 4 (guide-point value),
// 2 and 3 (pseudo-cost score over values not within 1e-4 of an integer),
// else most fractional (the first unfixed variable even when integral).
// guideDist(j, v) gives the distance of a value to the guide points.
int SEQBNBchooseVariable(ZQ_context* zq, const double* x, const double* lo, const double* up,
                         const ZqPseudoCosts* pc, double (*guideDist)(const void*, int, double),
                         const void* guideUser, int* var, double* value);
