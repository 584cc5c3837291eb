// Private graph and ordering routines of the sparse LDL^T analysis. Every
// routine is 1-based on its arrays (pointers to the first element) and
// reports its tree as parent links PE (-parent, 0 for a root; a variable
// merged into another points at its node) and front sizes NV (0 for a
// merged variable).
#pragma once

#include <cstdint>

// Adjacency graph of the pattern (both triangles, no diagonal, no repeats)
// for the approximate minimum degree ordering. Lists laid out consecutively
// in IW(1..) in variable order; PFREE the first free position. MARK: N of
// work. INFO(1) 1/2/3 for out-of-range entries / repeats / both, INFO(3) and
// INFO(4) the counts.
void ma57gd_(int64_t n, int64_t ne, const int* irn, const int* jcn, int64_t* iw, int64_t* pe,
             int64_t* len, int64_t* mark, int64_t* pfree, int64_t* info);

// Tree of a given pivot order POS (KEEP(1..N)): one-sided lists, then the
// elimination on the quotient graph. Out-of-range entries are zeroed in
// IRN/JCN. Work: LPE, LLEN, INV, CHILD, SIBL, FLAG (N each) and IW(IWLEN).
// Returns the number of compressions of IW.
int64_t ma57givenOrder(int64_t n, int64_t ne, int* irn, int* jcn, const int64_t* pos,
                       int64_t* iw, int64_t iwlen, int64_t* pe, int64_t* nv, int64_t* lpe,
                       int64_t* llen, int64_t* inv, int64_t* child, int64_t* sibl,
                       int64_t* flag, int64_t* info);

// Graph for the minimum degree ordering with exact degrees: in-range
// off-diagonal entries, both triangles, repeats removed without counting.
// INFO(2) counts out-of-range entries (INFO(1) = 1 then).
void ma57vd_(int64_t n, int64_t ne, const int* irn, const int* jcn, int64_t* iw, int64_t* pe,
             int64_t* len, int64_t* mark, int64_t* pfree, int64_t* info);

// Minimum degree ordering with exact external degrees, element absorption,
// mass elimination and supervariables; variables whose degree reaches
// DENSEPCT percent of the rows left are set aside and ordered last as one
// root node. Work: ELEN, DEGREE, HEAD, NEXT, LAST, FLAG (N each). Returns the
// number of compressions of IW.
int64_t ma57hd_(int64_t n, int64_t iwlen, int64_t* pe, int64_t pfree, int64_t* len,
                int64_t* iw, int64_t* nv, int64_t* elen, int64_t* degree, int64_t* head,
                int64_t* next, int64_t* last, int64_t* flag, int64_t densepct);
