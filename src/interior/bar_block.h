// The barrier block's life cycle: the record hung from the context, the
// arrays of one barrier pass (allocated once the dimensions are known), the
// conjugate-gradient work space made on first use, and their release.
#pragma once

#include <cstdint>

struct ZQ_context;

// The quasi-Newton update is due (effective hessopt bfgs, sr1 or lbfgs):
// previous gradients, Jacobian values and step are kept for it.
bool barrierQnUpdate(const ZQ_context* zq);
// Makes zq->bar exist (a zero-filled record) and returns it.
struct ZqBarrier* barrierBlockEnsure(ZQ_context* zq);
// Allocates every array of the block that depends only on the dimensions
// and the options; the two lengths are those of the limited-memory compact
// matrices (lbfgsDim squared and lbfgsDim * lbfgsLen; 1 and 1 outside the
// direct variant).
void zqlMallocForBarrier(ZQ_context* zq, int64_t lmSquareLen, int64_t lmBlockLen);
// Allocates the conjugate-gradient work space (hDx, the normal and
// tangential steps, gradModel and the CG vectors) and sets cgReady.
void barrierInitializeCG(ZQ_context* zq);
// Frees every array of the block's own tables and clears cgReady; the
// scalars stay (a restart keeps them).
void barrierBlockFreeArrays(ZQ_context* zq);
// Frees the arrays and the record itself (end of the solve, release).
void barrierBlockRelease(ZQ_context* zq);
// Frees the whole work space of a pass: the linear systems, the eliminated
// rows, the cone data, the barrier-form evaluations' arrays and the block's
// arrays. The record and its scalars stay.
void barrierReleaseWork(ZQ_context* zq);
