// Resolution of the automatic mixed-integer options before a MIP solve.
#pragma once

struct ZQ_context;

// Saves the host's MIP options, prints the option blocks and the problem
// class, resolves every automatic MIP option in place (one line per change),
// corrects method choices that do not fit the problem, stores the node cut
// limit and prints the problem characteristics.
void chooseMinlpOptions(ZQ_context* zq, int linear, int convex, int* mipMethod, int* branchRule, int* selectRule,
                        int* rounding, int* rootAlg, int* lpAlg, int* nodeAlg, int* heuristic, int* pseudoInit,
                        int* knapsack, int* newpoint, int* nodeCutLimit, int* mir);
