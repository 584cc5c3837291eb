// Implied complementarity: a quadratic constraint made of one bilinear term
// q x_a x_b between two variables with lower bound 0, no linear part and the
// bound on q's side equal to the constraint's constant, says x_a x_b = 0. It
// leaves the problem, and the presolved problem holds (x_a, x_b) as a
// complementarity pair instead.
#pragma once

struct ZQ_context;
struct ZqPresolve;
struct PSVImpliedComp;

PSVImpliedComp* PSVImpliedCompConstruct(ZQ_context* zq, int count);
void PSVImpliedCompDestruct(PSVImpliedComp** array);

// Always 0.
int presolveImpliedComps(ZQ_context* zq, ZqPresolve* record);
// The removed constraint's multiplier from the final point: the variable
// held at zero gets a zero Lagrangian-gradient residual.
void postProcessImpliedComps(ZQ_context* zq, ZqPresolve* record, void* item, double* dualResidual, double* lambda);
