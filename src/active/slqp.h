// The active-set and SQP method as the solve driver calls it.
#pragma once

struct ZQ_context;

// Runs the active-set (effective algorithm 3, also the crossover) or SQP (4)
// algorithm on the presolved problem until it ends; leaves request code 5
// and the return code.
void slqpMain(ZQ_context* zq);
// Ends a pass: closes the debug files, request code 5.
void slqpFinished(ZQ_context* zq);
// Host new-point routine and new-point file at the current point; 1 when
// the host asked to stop.
int slqpNewpoint(ZQ_context* zq);
// Largest violation over the rows of linear constraints.
double getLinearFeasErrInf(ZQ_context* zq, const double* c);
// Marks the rows outside W that the step d violates; see the notes on the
// fraction of dRef along which the first one is reached.
int determineNewViolations(ZQ_context* zq, const double* d, const double* dRef, int* newMarks, double* maxViol,
                           double* distViol);
// A restart of the pass: penalty and radii back to their start values.
void restartInitialize(ZQ_context* zq);
