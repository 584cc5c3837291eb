// L2-norm records: one term ||A x + b||_2 of a constraint (a second-order
// cone term), A sparse with n_coords rows, and the pass that adds the terms'
// values to their constraints.
#pragma once

#include <cstdint>

struct ZQ_context;
struct ZqModel;

struct ZqConic {
  ZQ_context* zq;              // not owned
  ZqModel* model;              // owning model
  int n_coords;                // rows of A, length of b
  int64_t nnz;                 // entries of A
  int con;                     // constraint of the term; -1 until set
  int* coords;                 // [nnz] row of each entry
  int* vars;                   // [nnz] column of each entry
  double* coefs;               // [nnz]
  double* constants;           // [n_coords] b; NULL means b = 0
};

// Allocates a record (typed allocators: out of memory unwinds) with room for
// `nnz` entries and `n_coords` constants; counts 0, constraint -1. The
// caller fills it and stores it in the model (ZQMODaddConic does both).
ZqConic* ZQCONICconstruct(ZQ_context* zq, ZqModel* model, int n_coords, int64_t nnz);
void ZQCONICdestruct(ZqConic* rec);
// Copies counts, constraint and every present array of src into dst.
void ZQCONICcopy(ZQ_context* zq, const ZqConic* src, ZqConic* dst);
// c[con] += ||A x + b||_2 for every record of zq's model; objective is not touched.
void ZQCONICevalFC(ZQ_context* zq, const double* x, double* objective, double* c);
