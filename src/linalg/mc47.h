// Approximate minimum degree ordering on the quotient graph, with a
// treatment of dense rows, and the assembly tree that goes with it
// (64-bit integers, 1-based).
#pragma once

#include <cstdint>

// N, ADJLEN in. PE(i) start of i's list in ADJ, LEN(i) its length, PFREE the
// first free position: ADJ must have at least N free places after PFREE - 1.
// Out: LAST(k) the variable at position k, ELEN(i) the position of i; the
// tree in PE (-parent, 0 for a root) and NV (front size of each pivot, 0 for
// a variable merged into another). DEGREE, HEAD, NEXT, FLAG: N of work.
// ICNTL(4) < 0 no dense rows, 0 only rows touching every other row, >= 1 a
// statistical threshold; ICNTL(5) the flag counter limit. INFO(1): ADJ
// compressions, INFO(2): re-examinations of the dense rows.
void mc47bd_(const int64_t* n, const int64_t* adjlen, int64_t* pe, int64_t* pfree, int64_t* len,
             int64_t* adj, int64_t* nv, int64_t* elen, int64_t* last, int64_t* degree,
             int64_t* head, int64_t* next, int64_t* flag, const int64_t* icntl, int64_t* info,
             double* rinfo);
