// The LP subproblem of an active-set iteration as data: columns (step or,
// for an LP model, the variables themselves, then elastic columns of the
// penalised rows), rows, objective, bounds and the column-major matrix.
#pragma once

struct ZQ_context;

// Infinity of the LP bounds for the LP solver in use.
double lpInfinity(const ZQ_context* zq);
// Penalised rows, column count and matrix entry count of a penalty mode.
void LPpenaltySizes(ZQ_context* zq, int mode);
// Sets up the whole LP for the current iterate.
void LPinitialize(ZQ_context* zq, int mode);
// Column bounds with the current LP trust radius.
void LPsetColBounds(ZQ_context* zq, const double* x, double deltaLP, double* lo, double* up);
// Row bounds from the row values.
void LPsetRowBounds(ZQ_context* zq, const double* c, double* lo, double* up);
// Matrix structure (counts, starts, row and column indices) and values.
void LPsetJacStructure(ZQ_context* zq);
void LPsetJacVals(ZQ_context* zq);
// Clears the basis statuses and row multipliers.
void LPparms(ZQ_context* zq);
// Marks (1) the slack columns of linear rows among the n + 2E + I columns
// of penalty mode 1: the columns that the switch to mode 2 removes.
void LPlinearSlackColumns(const ZQ_context* zq, int* marks);
// Switch to the nonlinear penalty mode; 0, or -1 on failure (-501 set).
int LPnoLinPenaltyInit(ZQ_context* zq);
// Objective of a repeated solve; 0, or 1 when the product failed.
int LPmultipleSolveInit(ZQ_context* zq);
