// Diagnostics of the MA27 routine family shared by the factorisation and the
// solve (standard output).
#pragma once

#include <cstdint>

// The factor blocks: the first only at level 1 or when there is one block,
// else all of them. The solve's layout keeps the header and the index list
// on one line ("... NCOLS = n" directly followed by "COLUMN INDICES =").
void ma27PrintBlocks(const double* a, const int64_t* iw, int64_t nblk, int64_t level,
                     bool solveLayout);
