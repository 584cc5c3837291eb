// Maximum-cardinality, minimum-cost matching of a square sparse matrix by
// shortest augmenting paths with a heap, and the dual variables of the
// assignment problem (64-bit integers, 1-based, compressed columns).
#pragma once

#include <cstdint>

// IPERM(i): column matched to row i (-j for rows left unmatched, paired
// with the unmatched columns in order when the matching is incomplete);
// NUM: matched pairs; UDUAL row duals, DIST column duals (0 when
// unmatched). JPERM, OUTE, PRED, QUEUE, HPOS: N integers of work each.
// Costs must be non-negative; NE is not read.
void mc64wd_(const int64_t* n, const int64_t* ne, const int64_t* jcolst, const int64_t* rowind,
             const double* cost, int64_t* iperm, int64_t* num, int64_t* jperm, int64_t* oute,
             int64_t* pred, int64_t* queue, int64_t* hpos, double* udual, double* dist);

// Removes the element at heap position POS0 and restores the heap ordered by
// DIST (IWAY = 2: smallest at the root; 1: largest at the root).
void mc64fd_(const int64_t* pos0, int64_t* qlen, const int64_t* n, int64_t* queue,
             const double* dist, int64_t* hpos, const int64_t* iway);
