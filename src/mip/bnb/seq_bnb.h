// The sequential branch-and-bound of the MINLP driver (mip_method 4): the
// root relaxation with its cut round and heuristics, then the node loop over
// the node store (bnb_tree.h) with branching (bnb_branch.h), strong
// branching, diving and rounding (bnb_search.h), and the node routines of
// the context's routine table.
#pragma once

#include "mip/bnb/bnb_branch.h"
#include "mip/bnb/bnb_tree.h"

struct ZQ_context;
struct ZqMinlp;

// Runs the search from state 3 of the driver: the return code of the solve.
// Under mip_method 2 it runs up to the construction of the method, where the
// hybrid method's stand-in answers.
int SEQBNBsolve(ZqMinlp* rec, void* userParams);

// Crossover iterations of the node sub-problems' barrier solves: at least 5
// for a linear model or one with fewer than 3000 variables and constraints,
// else the host's value.
int SEQBNBsubCrossit(int parentValue, int linear, int size);

// Rounds a value of an integer variable to the nearest integer, halves down.
double SEQBNBroundValue(double v);

// Registers node_get_cut_pool and node_get_gen_cut_pool on a context.
void zqMipRegisterRoutines(ZQ_context* zq);
