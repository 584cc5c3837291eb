// One LP solve of the LP phase (mode choice, objective for the situation,
// driver call, counters, retries of an infeasible LP in the nonlinear
// penalty mode) and the warm starts of the LP basis.
#pragma once

struct ZQ_context;

// The LP solve mode of the next solve (0 load, 1 objective and column
// bounds, 2 objective, 3 objective, row and column bounds and matrix).
int LPsolveMode(const ZQ_context* zq);
// Solves the LP set up in the block; 0. The results (solution, step,
// multipliers, reduced costs, basis, LP status, objective) stay in the block.
int LPsolve(ZQ_context* zq);
// Initial basis of the first LP of a crossover.
void warmStartBasisCrossover(ZQ_context* zq);
// Working set and basis of an LP model at the current point; the number of
// nonbasic entries.
int warmStartLP(ZQ_context* zq);
// Basis statuses from reduced costs: rule 1 flips non-fixed nonbasic
// entries by the sign of the reduced cost, rule 2 ranks by ratio.
void warmStartBasis(ZQ_context* zq, int* status, const double* redCost, const double* lo, const double* up,
                    const int* fixed, int count, int rule);
