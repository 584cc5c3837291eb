// MPS dump of the LP subproblem.
#include "active/lp_dump.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "active/active_block.h"
#include "core/context.h"
#include "core/output.h"

namespace {

// A name padded to its 10-character field; a name of 7 or more characters
// gets 3 spaces and widens the line.
void field(FILE* f, char letter, int index) {
  char name[24];
  const int len = std::snprintf(name, sizeof(name), "%c%d", letter, index);
  std::fprintf(f, "%s%*s", name, std::max(10 - len, 3), "");
}

void namedField(FILE* f, const char* name) {
  const int len = int(std::strlen(name));
  std::fprintf(f, "%s%*s", name, std::max(10 - len, 3), "");
}

}  // namespace

void dumpMPS(ZQ_context* zq) {
  const ZqActiveSet* a = zq->act;
  char name[100];
  std::snprintf(name, sizeof(name), "LP_%d_%d_%d.mps", zq->num_iters + 1, a->lp_count_it + 1, a->lp_solves);
  // Each solve gets a file of its own, made anew even with outappend.
  FILE* f = openOutputFile(zq, name, 0, 0);
  if (!f) {
    zql_printf(zq, "*** Could not open '%s' for output.\n", name);
    return;
  }
  const int ncols = a->lp_cols, nrows = a->rows, neq = a->mE, n = a->n;
  std::fputs("*   DUMP LP SUBPROBLEM IN MPS FORMAT\n", f);
  std::fputs("*   5         15        25             40        50\n", f);
  std::fprintf(f, "NAME          %s\n", name);
  std::fputs("ROWS\n N  OBJ\n", f);
  for (int k = 0; k < nrows; ++k) std::fprintf(f, " %c  C%d\n", k < neq ? 'E' : 'G', k);
  std::fputs("COLUMNS\n", f);
  for (int j = 0; j < ncols; ++j) {
    std::fputs("    ", f);
    field(f, 'X', j);
    namedField(f, "OBJ");
    std::fprintf(f, "%12g", a->lp_obj[j]);
    const int64_t begin = a->lp_start[j], end = a->lp_start[j + 1];
    for (int64_t e = begin; e < end; ++e) {
      // The first entry shares the objective's line; the others go two to
      // a line after the column name.
      const bool sameLine = (e - begin) % 2 == 0;
      if (!sameLine) {
        std::fputs("\n    ", f);
        field(f, 'X', j);
      } else {
        std::fputs("   ", f);
      }
      field(f, 'C', a->lp_rowidx[e]);
      std::fprintf(f, "%12g", a->lp_val[e]);
    }
    std::fputc('\n', f);
  }
  std::fputs("RHS\n", f);
  for (int k = 0; k < nrows; k += 2) {
    std::fputs("    RHS       ", f);
    field(f, 'C', k);
    std::fprintf(f, "%12g", a->lp_rlo[k]);
    if (k + 1 < nrows) {
      std::fputs("   ", f);
      field(f, 'C', k + 1);
      std::fprintf(f, "%12g", a->lp_rlo[k + 1]);
    }
    std::fputc('\n', f);
  }
  std::fputs("BOUNDS\n", f);
  for (int j = 0; j < ncols; ++j) {
    std::fputs(" LO BND       ", f);
    field(f, 'X', j);
    std::fprintf(f, "%12g\n", a->lp_clo[j]);
    if (j >= n) continue;
    std::fputs(" UP BND       ", f);
    field(f, 'X', j);
    std::fprintf(f, "%12g\n", a->lp_cup[j]);
  }
  std::fputs("ENDATA\n", f);
  std::fclose(f);
}
