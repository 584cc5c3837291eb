// Start of a crossover after the barrier: the working set guessed from the
// barrier's slacks and multipliers, and an LP radius that keeps the first
// LP step short of every inactive row and bound.
#pragma once

struct ZQ_context;

// Fills the row norms (into rowNorms, one per row), the row and bound
// working marks and the four counters of the active-set block.
void crossoverActiveSet(ZQ_context* zq, double* rowNorms);
// The initial LP radius from the working set and the row norms.
double crossoverDeltaLP(ZQ_context* zq, const double* rowNorms);
// The crossover's part of the active-set initialisation: keeps the
// barrier's result as the best solution, guesses the working set and hands
// over to the iteration with the radii and the fixed-working-set flag.
void crossoverStart(ZQ_context* zq);
// Radii and fixed-working-set flag from the working set in the block and
// the radius r of crossoverDeltaLP. A set of more members than variables
// cannot be kept fixed; with bar_maxcrossit below 2 the crossover then
// gives up at once (request code 5, the barrier's result stands).
void crossoverHandOver(ZQ_context* zq, double r);

// Test seam: called with the context right after every crossover's working
// set is guessed, before its radius; nullptr switches it off.
void crossoverSetSeam(void (*fn)(ZQ_context* zq));
