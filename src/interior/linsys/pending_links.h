// Stand-ins for routines of neighbouring parts of the library that the
// linear systems and the cone set-up call and that are not in the tree yet.
// Each goes when the real routine lands (same name and arguments).
#pragma once

#include <cstdint>

struct ZQ_context;

// Recomputes the bound type of every presolved variable from its presolved
// bounds and recounts the fixed variables, finite bounds and free variables.
void presolveSetBndInfo(ZQ_context* zq);
