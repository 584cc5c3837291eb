// What an LP solve's ending proves. The active set ends an LP -202 when its
// LP solver called the LP optimal at a point that the feasibility measure
// finds slightly outside a row (rows of large coefficients): that optimum
// still bounds the LP from below, and no -202 of an LP proves that it holds
// no point. A search over LP relaxations reads their codes through these
// two functions.
#pragma once

struct ZQ_context;

// rc as a code of the LP solved on lp: -202 after its LP solver's optimum
// becomes -102 (a point that cannot be improved, whose objective bounds the
// LP); any other code stays.
int lpSolveCode(const ZQ_context* lp, int rc);

// True when rc, read by lpSolveCode, claims an infeasible LP without
// proving it (-202): the LP is to be taken as failed, not as empty.
bool lpClaimWithoutProof(int rc);
