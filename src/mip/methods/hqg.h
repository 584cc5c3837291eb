// The hybrid Quesada-Grossmann method (mip_method 2): one branch-and-bound
// tree whose nodes solve the linear relaxation of an outer-approximation
// master instead of the nonlinear relaxation. An integral master point has
// its nonlinear problem with the integers fixed solved (or, when that is
// infeasible, a feasibility problem); the linearisations at its solution
// join the master and the node is solved again.
#pragma once

#include <cstdint>
#include <cstdio>

struct ZQ_context;
struct ZqMinlp;
struct SeqSearch;
struct MipLc;
struct ZqHqg;

// The record of one run, on the search state of the sequential
// branch-and-bound (tree, node sub-context, work arrays) after its root,
// root cuts and initial heuristics (a search without MINLP record gives a
// record for the master routines alone). Out of memory unwinds (-503).
ZqHqg* HQGconstruct(SeqSearch& s);
// Releases the master and the record; NULL does nothing.
void HQGdestruct(ZqHqg* hqg);
// Runs the method from the root: rootX and rootObj are the root
// relaxation's point and objective. The return code of the solve; with an
// incumbent it is in the MINLP record. The method runs to its end in one
// call: a sub-solve ending with a positive code (a request the search cannot
// answer, since every evaluation goes through the host's routines) counts as
// a failed sub-solve, and its node is branched, as in the sequential
// branch-and-bound.
int HQGsolve(ZqHqg* hqg, const double* rootX, double rootObj);
// The method as the tree method of the sequential branch-and-bound
// (SEQBNBsolve): builds the record on the search, runs HQGsolve from the
// search's root point and releases the record.
int HQGsolveOnTree(SeqSearch& s, double rootObj);

// The master at x (objective value f, gradient g, Jacobian values jac): the
// objective row of a linear objective, then every linear constraint.
MipLc* initializeHQGM(double f, ZQ_context* zq, ZqHqg* hqg, const double* x, const double* g, const double* jac);
// Appends one batch of linearisations at x to the master. Mode 0 (after a
// fixed-integer solve): the objective row of a nonlinear objective as a
// batch of its own, then every nonlinear constraint whose multiplier is not
// 0; mode 1 (after a feasibility solve): every nonlinear constraint that x
// violates. lambda may be NULL in mode 1.
void addValidIneqs(double f, ZQ_context* zq, ZqHqg* hqg, int mode, const double* x, const double* lambda,
                   const double* c, const double* g, const double* jac, MipLc* master);
// The method's node-log line: v the objective, a the integer
// infeasibilities (-1 not counted), rc the sub-solve's code, code 0 plain,
// 1 "pr", 2 " f", 3 "re", 4 "ri", 5 the closing line.
void HQGprintNodeIter(double v, ZqHqg* hqg, int a, int rc, int code);

// Rows and non-zeros of the master, for the tests.
int HQGmasterRows(const ZqHqg* hqg);
