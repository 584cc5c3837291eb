// Generalized upper bounds: linear rows saying that at most one (inequality)
// or exactly one (equality) of a set of binary variables is 1. The record is
// built once per mixed-integer solve from the host's linear constraints and
// read by branching through cursors that the callers hold.
//
// Every accessor accepts a NULL record and answers as for a record without
// GUBs, so that a search that built none needs no test of its own.
#pragma once

#include <cstdio>

struct ZQ_context;

struct MinlpGubType {
  int count;        // GUBs found
  int* type;        // [count] 0 equality (sum is 1), 1 inequality (sum at most 1)
  int* constraint;  // [count] host constraint of each GUB
  int* length;      // [count] variables of each GUB (at least 2)
  int* order;       // [count] GUB numbers by decreasing length; NULL when count is 0
  int* start;       // [count + 1] first position of each GUB in `variables`
  int* variables;   // [start[count]] variable indices, GUB after GUB
};

// Scans the Jacobian of the host's linear constraints (values as they stand
// in zq->jac) and returns a new record; the count may be 0. Out of memory
// leaves through the recovery point.
MinlpGubType* GUBconstruct(ZQ_context* zq);
// Frees the record and its arrays; NULL does nothing.
void GUBdestruct(MinlpGubType* gub);

int GUBgetNumberGubs(const MinlpGubType* gub);
// 1 when GUB k is an equality, else 0.
int GUBisEquality(const MinlpGubType* gub, int k);
int GUBgetConNumber(const MinlpGubType* gub, int k);
// The first GUB whose constraint is i, or -1.
int GUBgetGubNumber(const MinlpGubType* gub, int i);

// Cursors start at -1; a walk ends at the first -1.
// Next GUB by decreasing length.
int GUBiterNextGub(const MinlpGubType* gub, int* cursor);
// Next GUB, in the same order, that contains variable j.
int GUBiterNextGubWithVar(const MinlpGubType* gub, int j, int* cursor);
// Next variable of GUB k (a fresh -1 for every GUB).
int GUBiterNextVar(const MinlpGubType* gub, int k, int* cursor);

// Writes the record as text (title may be NULL) and flushes the file.
void GUBdump(FILE* file, const MinlpGubType* gub, const char* title);
