// The presolved problem as the active-set method reads and writes it: its
// own copies of the point, objective (always minimised), constraint values,
// gradient, Jacobian and multipliers of the presolved problem, the bound
// types of the presolved constraints and variables, and the passage to and
// from the host's arrays, which goes through the presolve's maps.
#pragma once

#include <cstdint>

struct ZQ_context;

// What a map moves.
enum ZqAsMap : unsigned {
  kAsPoint = 1u,        // x
  kAsValues = 2u,       // objective and constraint values
  kAsDerivs = 4u,       // gradient and Jacobian
  kAsLambda = 8u,       // multipliers
};

// Builds the method's presolved arrays and bound types of a pass and fills
// them from the context's presolved arrays (which the solve driver has
// mapped from the host's arrays before the pass).
void asViewBuild(ZQ_context* zq);
// The method's point, values and multipliers into the context's presolved
// arrays, where the solve driver maps them back to the host at the end of
// the pass.
void asToPre(ZQ_context* zq);
// Host arrays from the method's arrays (before an evaluation or a host
// call); the context's presolved arrays keep the method's values.
void asToHost(ZQ_context* zq, unsigned what);
// The method's arrays named by `what` from the host's arrays (after an
// evaluation or a restored point).
void asFromHost(ZQ_context* zq, unsigned what);
// Objective value in the host's form.
double asObjToApp(ZQ_context* zq, double f);
// Presolved Jacobian structure: variable and constraint of each entry.
const int* asJacVars(const ZQ_context* zq);
const int* asJacCons(const ZQ_context* zq);
// Presolved bounds.
const double* asXLo(const ZQ_context* zq);
const double* asXUp(const ZQ_context* zq);
const double* asCLo(const ZQ_context* zq);
const double* asCUp(const ZQ_context* zq);
