// Barrier objective and gradient at the current iterate rebuilt from the
// stored presolved objective and gradient, after mu, the penalty weights or
// the proximal term changed while the point stayed the same.
#pragma once

struct ZQ_context;

// phiB, objPenB and gradB at xB for the block's mu from pre_obj and
// pre_obj_grad; the same values as the full evaluation gives at that point.
void barrierUpdateFG(ZQ_context* zq);
