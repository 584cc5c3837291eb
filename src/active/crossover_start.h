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
