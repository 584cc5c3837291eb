/*
 * Repeats a factorisation with growing storage until it ends without a request for space, the
 * array cannot grow or the attempts run out. Ma57Space owns the two factor arrays;
 * ma57FactorGrowing hands them to zql_ma57bd_, reads from info[0] which one was too short,
 * enlarges that one and calls zql_ma57ed_ to carry the factors over before the next attempt.
 * NegPivotLimit holds the changed pivot limit for the duration.
 */
#include "linalg/ma57_space.h"

#include <algorithm>

#include "core/context.h"
#include "linalg/ma57.h"
#include "runtime/alloc.h"

namespace {

constexpr int kMaxFactorAttempts = 11;

// Restores the caller's limit on negative pivots on every exit.
struct NegPivotLimit {
  ZQ_context* zq;
  int saved;
  NegPivotLimit(ZQ_context* z, int limit) : zq(z), saved(z->neg_pivot_limit) { zq->neg_pivot_limit = limit; }
  ~NegPivotLimit() { zq->neg_pivot_limit = saved; }
};

}  // namespace

Ma57Space::Ma57Space(ZQ_context* zq, int64_t lf, int64_t lif) : lfact(lf), lifact(lif) {
  zqAlloc(zq, &fact, lfact);
  zqAlloc(zq, &ifact, lifact);
}

Ma57Space::~Ma57Space() {
  zqFree(&fact);
  zqFree(&ifact);
}

int64_t ma57FactorGrowing(ZQ_context* zq, int64_t n, int64_t ne, const double* a, Ma57Space& space,
                          int64_t lkeep, int64_t* keep, int64_t* perm, const int64_t* icntl,
                          const double* cntl, int64_t* info, double* rinfo, int negLimit) {
  const NegPivotLimit limit(zq, negLimit);
  for (int attempt = 0; attempt < kMaxFactorAttempts; ++attempt) {
    zql_ma57bd_(&n, &ne, a, space.fact, &space.lfact, space.ifact, &space.lifact, &lkeep, keep, perm, icntl,
                cntl, info, rinfo, zq);
    const int64_t st = info[0];
    const bool real = st == -3 || st == 10;
    if (!real && st != -4 && st != 11) break;
    // A quarter more than the forecast (or than now); the factors move
    // into the enlarged array.
    int64_t& size = real ? space.lfact : space.lifact;
    const int64_t forecast = st == -3 ? info[16] : st == -4 ? info[17] : 0;
    const int64_t grown = std::max(forecast, size);
    // With 1000 places, a forecast of 1200 gives 1500 and no forecast gives 1250.
    const int64_t len = grown + grown / 4;
    // With fewer than 4 places and no larger forecast the quarter rounds to zero, so the loop
    // stops and the failed status is returned.
    if (len <= size) break;
    // The old lengths are saved because writing size overwrites one of them, and zql_ma57ed_ is
    // given both old and new.
    const int64_t oldFact = space.lfact;
    const int64_t oldIfact = space.lifact;
    if (real) {
      zqAlloc(zq, &space.fact, len);
    } else {
      zqAlloc(zq, &space.ifact, len);
    }
    size = len;
    const int64_t ic = real ? 0 : 1;
    int64_t edInfo[kMa57Info] = {};
    zql_ma57ed_(&n, &ic, keep, space.fact, &oldFact, space.fact, &space.lfact, space.ifact, &oldIfact,
                space.ifact, &space.lifact, edInfo);
  }
  return info[0];
}
