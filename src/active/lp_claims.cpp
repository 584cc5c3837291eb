/*
 * Sorts LP return codes by the stored LP status; a null context or active-set block leaves the
 * code unchanged.
 */
#include "active/lp_claims.h"

#include "active/active_block.h"
#include "core/context.h"
#include "zoquel.h"

int lpSolveCode(const ZQ_context* lp, int rc) {
  if (rc == ZQ_RC_INFEAS_NO_IMPROVE && lp && lp->act && lp->act->lp_status == 0) return ZQ_RC_FEAS_NO_IMPROVE;
  return rc;
}

bool lpClaimWithoutProof(int rc) { return rc == ZQ_RC_INFEAS_NO_IMPROVE; }
