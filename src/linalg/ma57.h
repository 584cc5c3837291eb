// The library's multifrontal LDL^T solver for sparse symmetric indefinite
// matrices (64-bit integers). Six entry points, called in this order:
//   zql_ma57id_  default controls
//   zql_ma57ad_  analysis of a pattern: ordering, assembly tree, forecasts
//   zql_ma57bd_  numerical factorisation (with optional matching scaling)
//   zql_ma57ed_  enlargement of FACT/IFACT after a space shortage (restart)
//   zql_ma57cd_  solve for one or several right-hand sides
//   zql_ma57dd_  iterative refinement with error estimates
// Calling style: every argument by address, 1-based indices, status in
// INFO(1) (0 success, > 0 warning, < 0 error with the detail in INFO(2)).
// Nothing allocates and nothing prints. Integers are 64-bit except the
// coordinate index arrays IRN/JCN of the matrix entries (32-bit).
//
// Negative-pivot early stop: before each zql_ma57bd_ the caller stores in
// zq->neg_pivot_limit the number of negative eigenvalues it accepts. As soon
// as the running count of negative pivots exceeds it the factorisation
// returns with the count in INFO(24) and INFO(1) unchanged; the factors are
// then incomplete and must not be used for a solve. Every caller reads the
// inertia, so this is how a wrong inertia is reported cheaply.
#pragma once

#include <cstdint>

struct ZQ_context;

// Lengths of the control, information and restart records.
inline constexpr int kMa57Cntl = 5;
inline constexpr int kMa57Icntl = 20;
inline constexpr int kMa57Info = 40;
inline constexpr int kMa57Rinfo = 20;

// CNTL(5) reals and ICNTL(20) integers with their defaults.
void zql_ma57id_(double* cntl, int64_t* icntl);

// Analysis. KEEP needs LKEEP >= 5N + NE + max(N,NE) + 42; IWORK 5N.
// With ICNTL(6) = 1 the pivot order is given in KEEP(1..N) on entry, and
// out-of-range entries are zeroed in IRN/JCN (the only case they change).
void zql_ma57ad_(const int64_t* n, const int64_t* ne, int* irn, int* jcn, const int64_t* lkeep,
                 int64_t* keep, int64_t* iwork, const int64_t* icntl, int64_t* info,
                 double* rinfo);

// Factorisation of the values A(NE) of the analysed pattern. PERM needs N
// entries and must be kept between a restart request (INFO(1) = 10, 11) and
// the call that resumes.
void zql_ma57bd_(const int64_t* n, const int64_t* ne, const double* a, double* fact,
                 const int64_t* lfact, int64_t* ifact, const int64_t* lifact,
                 const int64_t* lkeep, int64_t* keep, int64_t* perm, const int64_t* icntl,
                 const double* cntl, int64_t* info, double* rinfo, ZQ_context* zq);

// Solve (JOB <= 1), forward (2), diagonal (3) or backward (>= 4) pass on
// NRHS right-hand sides held in RHS (LRHS x NRHS, column-major).
// W needs LW >= N*NRHS reals, IW1 N integers.
void zql_ma57cd_(const int64_t* job, const int64_t* n, const double* fact, const int64_t* lfact,
                 const int64_t* ifact, const int64_t* lifact, const int64_t* nrhs, double* rhs,
                 const int64_t* lrhs, double* w, const int64_t* lw, int64_t* iw1,
                 const int64_t* icntl, int64_t* info, ZQ_context* zq);

// Iterative refinement of A X = RHS with backward errors and, with
// ICNTL(10) > 0, condition and error estimates. W needs N, 3N or 4N reals
// (single step, refinement, estimates), IW N integers.
void zql_ma57dd_(const int64_t* job, const int64_t* n, const int64_t* ne, const double* a,
                 const int* irn, const int* jcn, const double* fact, const int64_t* lfact,
                 const int64_t* ifact, const int64_t* lifact, const double* rhs, double* x,
                 double* resid, double* w, int64_t* iw, const int64_t* icntl, const double* cntl,
                 int64_t* info, double* rinfo, ZQ_context* zq);

// Moves the factorisation's working region (stacks and unassembled entries)
// to the top of an enlarged FACT (IC <= 0 or >= 2) and/or IFACT (IC >= 1)
// and shifts the restart positions in KEEP. Old and new array may be the
// same array grown in place.
void zql_ma57ed_(const int64_t* n, const int64_t* ic, int64_t* keep, const double* fact,
                 const int64_t* lfact, double* newfac, const int64_t* lnew, const int64_t* ifact,
                 const int64_t* lifact, int64_t* newifc, const int64_t* linew, int64_t* info);
