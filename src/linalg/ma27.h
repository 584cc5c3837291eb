// The library's multifrontal LDL^T routines for sparse symmetric indefinite
// matrices with 1x1 and 2x2 pivots (64-bit integers). Entry points, called
// in this order:
//   zql_ma27id_  default controls
//   zql_ma27ad_  analysis: pivot order, assembly tree, storage and operation
//                estimates
//   zql_ma27bd_  numerical factorisation; grows the IW and A arrays of the
//                caller's linear-solver workspace when they prove too small
//   zql_ma27cd_  solve with the factors
// Calling style: every argument by address, 1-based indices, status in
// INFO(1) (0 success, > 0 warning, < 0 error, detail in INFO(2)). Integers
// are 64-bit except the coordinate index arrays IRN/ICN (32-bit). The
// diagnostics (ICNTL(1..3)) go straight to standard output; every caller of
// the library switches them off.
#pragma once

#include <cstdint>

struct ZQ_context;

inline constexpr int kMa27Icntl = 30;
inline constexpr int kMa27Cntl = 5;
inline constexpr int kMa27Info = 20;

// ICNTL(30) integers and CNTL(5) reals with their defaults. Result 0.
int zql_ma27id_(int64_t* icntl, double* cntl);

// Analysis. IFLAG = 1 takes the pivot order in IKEEP(.,1), anything else
// computes a minimum-degree order. LIW > 2 NZ + 3 N (minimum degree) or
// LIW > NZ + 3 N (given order); IKEEP 3N, IW1 2N. IRN/ICN are not changed.
int zql_ma27ad_(const int64_t* n, const int64_t* nz, const int* irn, const int* icn, int64_t* iw,
                const int64_t* liw, int64_t* ikeep, int64_t* iw1, int64_t* nsteps,
                const int64_t* iflag, int64_t* icntl, const double* cntl, int64_t* info,
                double* ops);

// Factorisation of the values A(1..NZ). When IW or A proves too small, the
// array of the given workspace kind (1..4, zq->tail.linsys[kind - 1]) is
// grown to the need plus need / zq->growth_divisor and the elimination goes
// on: afterwards the factors live in the workspace's arrays, whose lengths
// the caller passed as LA and LIW. IW1 needs N entries.
int zql_ma27bd_(const int64_t* n, const int64_t* nz, const int* irn, const int* icn, double* a,
                int64_t* la, int64_t* iw, int64_t* liw, const int64_t* ikeep,
                const int64_t* nsteps, int64_t* maxfrt, int64_t* iw1, int64_t* icntl,
                const double* cntl, int64_t* info, ZQ_context* zq, int kind);

// Solve A x = RHS in place. W needs MAXFRT reals, IW1 NSTEPS integers.
int zql_ma27cd_(const int64_t* n, const double* a, const int64_t* la, const int64_t* iw,
                const int64_t* liw, double* w, const int64_t* maxfrt, double* rhs,
                int64_t* iw1, const int64_t* nsteps, const int64_t* icntl, int64_t* info);
