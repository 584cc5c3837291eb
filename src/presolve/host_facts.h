// Facts about the host's problem that the presolve asks about one variable
// or one Jacobian entry at a time, and the names it prints.
#pragma once

#include <cstdint>

struct ZQ_context;

// The variable appears only linearly (its linear-only flag, or the host
// declared it linear).
int presolveVarIsLinear(const ZQ_context* zq, int var);
// The objective is linear (or absent) in the variable.
int presolveObjLinearIn(const ZQ_context* zq, int var);
// The Jacobian entry (row, var) is nonlinear: the row is not linear and the
// entry is marked quadratic or coming from a callback.
int presolveEntryIsNonlinear(const ZQ_context* zq, int row, int var);
// Position of the entry (row, var) in the host Jacobian, or -1.
int64_t presolveFindJacPos(const ZQ_context* zq, int row, int var);
// The host gave the variable an initial value.
int presolveInitValueGiven(const ZQ_context* zq, int var);
// Marks in inCallback [app_n] every variable that a host evaluation
// callback of the model lists.
void presolveMarkCallbackVars(const ZQ_context* zq, int* inCallback);

// Names for messages: the host's name cut to 15 characters, else "x%d" /
// "c%d". The buffer must hold 32 characters.
const char* presolveVarName(const ZQ_context* zq, int var, char* buffer);
const char* presolveConName(const ZQ_context* zq, int con, char* buffer);
