// Implied equalities: two parallel one-sided rows that bound their common
// function from opposite sides at the same normalised bound say that the
// function equals it. One row goes, the other becomes the equality; the
// postsolve hands the multiplier back to the side it belongs to.
#pragma once

struct ZQ_context;
struct ZqPresolve;
struct PSVImpliedEq;

// The number of pairs found, or -204 for two rows that cannot both hold.
int detectImpliedLinearEqs(ZQ_context* zq, ZqPresolve* record);
void postProcessImpliedEqs(ZQ_context* zq, const PSVImpliedEq* item, double* dualResidual, double* lambda);
void PSVImpliedEq_destruct(ZqPresolve* record);
