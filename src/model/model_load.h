// Loading the model of the current interface into the solver's patterns.
//
// The model record keeps one coordinate list per matrix (Jacobian, residual
// Jacobian, Hessian) in which linear terms, quadratic terms and callback
// pattern elements were appended as the host defined them, duplicates
// included. The loaders sort each list by (row, column), give every run of
// equal pairs one solver position, write the solver's index arrays into the
// context, record the position of every structured entry and callback
// element, and leave in the list only its structured entries (linear, then
// quadratic), ordered by kind. A re-solve applies the changes made since the
// last solve: constant changes, deletions and additions of linear terms.
//
// Every loader takes the context and its model and runs with the context
// mutex held inside the entry's recovery point (allocation failures unwind).
#pragma once

#include <cstdint>

struct ZQ_context;
struct ZqModel;

// Builds the Hessian pattern (first solve only): sorts the Hessian list,
// merges equal pairs when the effective hessopt is 1 (exact), stores the
// callbacks' Hessian positions, orders the quadratic terms by owner
// (objective first, then constraints) and makes the quadratic record's
// objective range and constraint row pointers.
void zqLoadHessian(ZQ_context* zq, ZqModel* model);

// Builds the Jacobian pattern. At the first solve of an ordinary context the
// quadratic Jacobian entries are derived first; otherwise the list is laid
// out again from the previous load (callback elements re-created from their
// solver positions) and the pending deletions and additions of linear terms
// are applied. `reserved` is not read. With rewrite set, the callbacks'
// Jacobian solver positions are rewritten.
void zqLoadJacobian(ZQ_context* zq, ZqModel* model, int reserved, int rewrite);

// Builds the residual-Jacobian pattern of a least-squares model; every
// solver value starts at 1.0.
void zqLoadResJacobian(ZQ_context* zq, ZqModel* model);

// Clears the objective gradient and its kinds, applies the pending deletions
// of objective linear terms, adds the linear coefficients and marks the
// variables of the linear, quadratic and callback parts.
void zqLoadObjGrad(ZQ_context* zq, ZqModel* model);

// Applies the constant changes made since the last solve: deletions first,
// then the pending increments.
void zqLoadConstants(ZQ_context* zq, ZqModel* model);

// Checks the constraints without any structure against their bounds with
// their constant as value: 0 (each such constraint then counts as linear
// without terms, reported by one warning), or -204 after its message, with
// the return code -204 and the request code 5 stored.
int zqCheckConstantCons(ZQ_context* zq);

// Resets the pending-change state after a load: counts at the last solve,
// pending deletions, pending constant changes.
void zqInitForResolve(ZQ_context* zq, ZqModel* model);
