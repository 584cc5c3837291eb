// Expansion of a symmetric matrix held as its lower triangle in compressed
// columns into both triangles, in place (64-bit integers, 1-based).
#pragma once

#include <cstdint>

// On entry column j holds only rows >= j; ROWIND and VAL have room for twice
// the entries. On return each column holds its mirrored entries in
// increasing row order followed by the entries it held. CNT is N of work.
// Values move only when yesa is non-zero.
void mc34ad_(const int64_t* n, int64_t* rowind, int64_t* jcolst, const int* yesa, double* val,
             int64_t* cnt);
