// The separation step of the zero-half node separator. This build finds no
// cut at nodes; the row set is left untouched.
#include "cuts/row_set.h"
#include "cuts/separators.h"

int zeroHalfNodeStep(ZQ_context* /*opts*/, ZQ_context* /*node*/, const ZqSepRowSet* /*rows*/, const double* /*x*/,
                     ZqRowBlock* /*cuts*/) {
  return 0;
}
