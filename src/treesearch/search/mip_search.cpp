// The tree search is not part of this build yet: its entry reports that.
#include "treesearch/search/mip_search.h"

#include "core/context.h"
#include "core/output.h"
#include "zoquel.h"

int ZQ_mip_solve(ZQ_context* zq) {
  zql_printf(zq, "ERROR: The mixed-integer tree search is not available in this build.\n");
  zq->return_code = ZQ_RC_INTERNAL_ERROR;
  return ZQ_RC_INTERNAL_ERROR;
}
