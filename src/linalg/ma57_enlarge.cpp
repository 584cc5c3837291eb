// Enlargement of the factor arrays after a space shortage: the working
// region of an interrupted factorisation (stacks and unassembled entries)
// moves to the top of the grown array and the restart positions follow it.
// Old and new array may be the same array grown in place.
#include <cstring>

#include "linalg/ma57.h"
#include "linalg/ma57_util.h"

void zql_ma57ed_(const int64_t* n_, const int64_t* ic_, int64_t* keep, const double* fact,
                 const int64_t* lfact_, double* newfac, const int64_t* lnew_,
                 const int64_t* ifact, const int64_t* lifact_, int64_t* newifc,
                 const int64_t* linew_, int64_t* info) {
  One<int64_t> KEEP{keep};
  const int64_t n = *n_, ic = *ic_;
  info[0] = 0;
  info[1] = 0;
  if (ic >= 1) {
    const int64_t lifact = *lifact_, linew = *linew_;
    if (linew <= lifact) {
      info[0] = -7;
      info[1] = linew;
      return;
    }
    const int64_t t = KEEP(n + 17), d = linew - lifact;
    if (lifact > t)
      std::memmove(newifc + t + d, ifact + t, size_t(lifact - t) * sizeof(int64_t));
    KEEP(n + 16) += d;
    KEEP(n + 21) += d;
    KEEP(n + 17) = t + d;
    if (ic == 1) return;
  }
  const int64_t lfact = *lfact_, lnew = *lnew_;
  if (lnew <= lfact) {
    info[0] = -7;
    info[1] = lnew;
    return;
  }
  const int64_t t = KEEP(n + 18), d = lnew - lfact;
  if (lfact > t) std::memmove(newfac + t + d, fact + t, size_t(lfact - t) * sizeof(double));
  KEEP(n + 15) += d;
  KEEP(n + 22) += d;
  KEEP(n + 18) = t + d;
}
