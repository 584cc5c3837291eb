// Redundant linear constraints: rows are grouped by min-hash signatures of
// their variable sets, and each group is searched for a row (or one side of
// it) that another row of the group already implies, by exact comparison of
// normalised rows, by bound ratios and by small LPs solved with Clp. No
// solve runs the detector; it removes what it finds (reason 9).
#pragma once

struct ZQ_context;
struct ZqPresolve;
struct PSVRedundantConstraint;

PSVRedundantConstraint* PSVRedundantConstraintConstruct(ZQ_context* zq, int count);
void PSVRedundantConstraintDestruct(ZqPresolve* record, PSVRedundantConstraint** array);

// The number of redundancies found by the three tests.
int presolveRemoveRedundantConstraints(ZQ_context* zq, ZqPresolve* record);

// The group tests: members lists `count` host constraints; each returns
// the number of redundancies it recorded in the record.
int constraintsInHashTable(ZQ_context* zq, ZqPresolve* record, const int* members, int count);
int rhsByCoefficients(ZQ_context* zq, ZqPresolve* record, const int* members, int count);
int redundancyDetectionByLPs(ZQ_context* zq, ZqPresolve* record, const int* members, int count);
// With the LP of the host's columns: 1 when row q cannot pass its bound on
// side (-1 lower, +1 upper) while row p holds.
int checkLP(ZQ_context* zq, void* lp, int p, int q, int side);
