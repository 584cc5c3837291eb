// The presolved problem as the active-set method reads and writes it: the
// point, objective (always minimised), constraint values, gradient,
// Jacobian and multipliers in presolved form, the bound types of the
// presolved constraints and variables, and the maps between those arrays
// and the host's arrays that every evaluation goes through.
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

// Builds the presolved arrays and bound types of a pass and fills them from
// the host's arrays.
void asViewBuild(ZQ_context* zq);
// Host arrays from the presolved ones (before an evaluation, at the end of
// a pass) and back (after an evaluation).
void asToHost(ZQ_context* zq, unsigned what);
void asFromHost(ZQ_context* zq, unsigned what);
// Objective value in the host's form.
double asObjToApp(const ZQ_context* zq, double f);
// Presolved Jacobian structure: variable and constraint of each entry.
const int* asJacVars(const ZQ_context* zq);
const int* asJacCons(const ZQ_context* zq);
// Presolved bounds.
const double* asXLo(const ZQ_context* zq);
const double* asXUp(const ZQ_context* zq);
const double* asCLo(const ZQ_context* zq);
const double* asCUp(const ZQ_context* zq);
// Bound type of a value pair: 0 free, 1 lower, 2 upper, 3 both, 4 equal.
int asBoundType(double lo, double up, double big);
