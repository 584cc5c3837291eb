// A one-off factorisation by the MA57 routines with its storage grown on
// demand: for callers that factorise a matrix once and read the result
// (inertia, rank, pivot blocks), not for the solvers that keep their factors
// across iterations.
#pragma once

#include <cstdint>

struct ZQ_context;

// FACT and IFACT of one factorisation, made through the typed allocators (so
// running out of memory unwinds to the recovery point) and freed with the
// record. The storage is not touched before the factorisation writes it.
struct Ma57Space {
  Ma57Space(ZQ_context* zq, int64_t lfact, int64_t lifact);
  ~Ma57Space();
  Ma57Space(const Ma57Space&) = delete;
  Ma57Space& operator=(const Ma57Space&) = delete;

  double* fact = nullptr;
  int64_t lfact = 0;
  int64_t* ifact = nullptr;
  int64_t lifact = 0;
};

// zql_ma57bd_ on the analysed pattern (KEEP from zql_ma57ad_) with
// zq->neg_pivot_limit set to negLimit for the call and restored after it.
// A space request (INFO(1) = 10 or 11 with the restart facility on, -3 or -4
// without it) enlarges the array it names to a quarter more than the
// forecast or than now and factorises again, at most 11 times in all.
// Returns INFO(1) of the last call.
int64_t ma57FactorGrowing(ZQ_context* zq, int64_t n, int64_t ne, const double* a, Ma57Space& space,
                          int64_t lkeep, int64_t* keep, int64_t* perm, const int64_t* icntl,
                          const double* cntl, int64_t* info, double* rinfo, int negLimit);
