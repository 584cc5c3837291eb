// Lower triangle to full symmetric pattern, in place.
#include "linalg/mc34.h"

void mc34ad_(const int64_t* n_, int64_t* rowind, int64_t* jcolst, const int* yesa, double* val,
             int64_t* cnt) {
#define ROWIND(i) rowind[(i) - 1]
#define JCOLST(i) jcolst[(i) - 1]
#define VAL(i) val[(i) - 1]
#define CNT(i) cnt[(i) - 1]
  const int64_t n = *n_;
  const int64_t oldne = JCOLST(n + 1) - 1;
  if (n < 1) {
    JCOLST(n + 1) = 2 * JCOLST(n + 1) - 1;
    return;
  }
  // Final length of every column and the number of diagonal entries.
  int64_t ndiag = 0;
  for (int64_t j = 1; j <= n; ++j) CNT(j) = JCOLST(j + 1) - JCOLST(j);
  for (int64_t j = 1; j <= n; ++j) {
    for (int64_t k = JCOLST(j); k < JCOLST(j + 1); ++k) {
      const int64_t i = ROWIND(k);
      if (i == j)
        ++ndiag;
      else
        ++CNT(i);
    }
  }
  const int64_t newne = 2 * oldne - ndiag;
  // Move every column to the end of its new segment, last column first, so
  // that no entry is overwritten before it has moved.
  int64_t segend = newne;
  int64_t oldend = JCOLST(n + 1) - 1;
  for (int64_t j = n; j >= 1; --j) {
    const int64_t oldstart = JCOLST(j);
    const int64_t len = oldend - oldstart + 1;
    int64_t to = segend;
    for (int64_t k = oldend; k >= oldstart; --k, --to) {
      ROWIND(to) = ROWIND(k);
      if (*yesa) VAL(to) = VAL(k);
    }
    JCOLST(j) = segend - len + 1;
    segend -= CNT(j);
    CNT(j) = len;
    oldend = oldstart - 1;
  }
  // Mirror every off-diagonal entry in front of the column of its row.
  for (int64_t j = n; j >= 1; --j) {
    const int64_t first = JCOLST(j);
    const int64_t last = first + CNT(j) - 1;
    for (int64_t k = first; k <= last; ++k) {
      const int64_t i = ROWIND(k);
      if (i == j) continue;
      const int64_t to = --JCOLST(i);
      ROWIND(to) = j;
      if (*yesa) VAL(to) = VAL(k);
    }
  }
  JCOLST(n + 1) = newne + 1;
#undef ROWIND
#undef JCOLST
#undef VAL
#undef CNT
}
