// The barrier block's arrays: allocation per pass and release.
#include "interior/bar_block.h"

#include <algorithm>

#include "core/context.h"
#include "interior/bar_eval_fc.h"
#include "interior/bar_normal.h"
#include "interior/barrier.h"
#include "interior/cones.h"
#include "interior/eliminated_rows.h"
#include "interior/linsys/kkt_system.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"

namespace {

// Every array of the block exists once a pass has allocated it, also with
// a length of 0 (one entry then, so that no pointer of the block is NULL).
template <class T>
void make(ZQ_context* zq, T** p, int64_t count) {
  zqAlloc(zq, p, std::max<int64_t>(count, 1));
}

// Calls f on every array of the block's own tables (not the linear
// systems' and cones', which their own routines release).
template <class F>
void forEachArray(ZqBarrier* b, F&& f) {
  // barrierBlockFreeArrays releases exactly what is listed here, so a new array of the block must
  // be added to this list as well as allocated. The list also covers arrays that
  // zqlMallocForBarrier does not make, such as penCon, redHess and the conjugate-gradient vectors.
  // The pointers differ in type, so f must accept each of them.
  f(&b->rowUpperSense), f(&b->conRow), f(&b->rowCon), f(&b->penCon), f(&b->fixVar), f(&b->bndVar);
  f(&b->bndIsLower), f(&b->jacRowB), f(&b->jacColB), f(&b->jacColList), f(&b->jacColStart);
  f(&b->hessColList), f(&b->hessColStart), f(&b->hessRowB), f(&b->hessColB), f(&b->hessValB), f(&b->hessDiagMask), f(&b->mpecHessIdx), f(&b->mpecHessCol);
  f(&b->varLo), f(&b->varUp), f(&b->rowLo), f(&b->rowUp), f(&b->fixVal), f(&b->bndVal), f(&b->varHonour);
  f(&b->xB), f(&b->xTrial), f(&b->gradB), f(&b->gradModel), f(&b->hDx), f(&b->vNormal), f(&b->vNormalAux);
  f(&b->uTangential), f(&b->dx), f(&b->dxSOC), f(&b->cViolB), f(&b->cSq), f(&b->cB), f(&b->cTrial);
  f(&b->lambdaB), f(&b->lambdaLS), f(&b->dLambda), f(&b->jacRowNorm2), f(&b->slackSigma), f(&b->slackSigmaInv);
  f(&b->jacValB), f(&b->slackMultRatio), f(&b->slackScratch);
  for (double*& v : b->wP) f(&v);
  for (double*& v : b->wC) f(&v);
  for (double*& v : b->wPC) f(&v);
  f(&b->stopWork), f(&b->stopGrad), f(&b->stopPreLam), f(&b->stopLagGrad), f(&b->lambdaWork), f(&b->savedLambda), f(&b->savedC);
  f(&b->hvFdWork1), f(&b->hvFdWork2), f(&b->cTrialSaved), f(&b->prevStepX);
  f(&b->dirWork0), f(&b->dirWork1), f(&b->dirWork2), f(&b->dirWork3), f(&b->dirWorkC), f(&b->dLambdaSOC);
  f(&b->dirWorkC2), f(&b->dirWorkC3), f(&b->dirWorkC4), f(&b->dirWorkC5);
  f(&b->lbfgsSq), f(&b->lbfgsBlk1), f(&b->lbfgsBlk2), f(&b->filterTheta), f(&b->filterPhi);
  f(&b->cBarOrig), f(&b->mpecPi), f(&b->mpecSwitchWork), f(&b->mpecPiPrev);
  f(&b->wdX), f(&b->wdDx), f(&b->wdGrad), f(&b->wdC), f(&b->wdLambda);
  f(&b->refineWork), f(&b->pardisoWork);
  f(&b->densePiv1), f(&b->densePiv2), f(&b->denseWork), f(&b->denseVec1), f(&b->denseVec2);
  f(&b->denseJac), f(&b->denseMat), f(&b->denseRed1), f(&b->denseRed2), f(&b->redHess), f(&b->redHessWork);
  f(&b->tangWork), f(&b->cgWork1), f(&b->cgWork2), f(&b->cgWork3), f(&b->cgWork4);
}

}  // namespace

// Reads the effective hessopt, not the requested one. zqlMallocForBarrier uses the answer to
// decide on prevStepX and mpecPiPrev.
bool barrierQnUpdate(const ZQ_context* zq) {
  const int h = zq->eff.hessopt;
  return h == optWord("hessopt", "bfgs") || h == optWord("hessopt", "sr1") || h == optWord("hessopt", "lbfgs");
}

// A second call returns the same record untouched, so scalars stored in it survive from one pass
// to the next.
ZqBarrier* barrierBlockEnsure(ZQ_context* zq) {
  if (!zq->bar) {
    void* p = nullptr;
    zql_malloc(zq, &p, int64_t(sizeof(ZqBarrier)));
    zq->bar = static_cast<ZqBarrier*>(p);
  }
  return zq->bar;
}

// The record must already exist and hold its dimensions (numPrimal, numCons, numSlacks, jacNnz,
// filterSize and the like), because the lengths are read from it without a check. Lengths are
// 64-bit throughout, so that products such as np*np do not overflow an int: np = 50000 already
// gives 2.5e9.
void zqlMallocForBarrier(ZQ_context* zq, int64_t lmSquareLen, int64_t lmBlockLen) {
  ZqBarrier* b = zq->bar;
  const int64_t n = zq->pre_n, m = zq->pre_m;
  const int64_t np = b->numPrimal, nc = b->numCons, ns = b->numSlacks;
  const int64_t npc = np + nc;
  const bool direct = zq->eff.algorithm == optWord("algorithm", "direct");

  make(zq, &b->rowUpperSense, nc);
  make(zq, &b->conRow, m);
  make(zq, &b->rowCon, nc);
  make(zq, &b->fixVar, b->numFixRows);
  make(zq, &b->bndVar, b->numBndRows);
  make(zq, &b->bndIsLower, b->numBndRows);
  make(zq, &b->jacRowB, b->jacNnz);
  make(zq, &b->jacColB, b->jacNnz);
  make(zq, &b->jacColList, np);
  make(zq, &b->jacColStart, np + 1);
  make(zq, &b->hessColList, np);
  make(zq, &b->hessColStart, np + 1);
  make(zq, &b->varLo, b->numBarVars);
  make(zq, &b->varUp, b->numBarVars);
  make(zq, &b->rowLo, b->numRows);
  make(zq, &b->rowUp, b->numRows);
  make(zq, &b->fixVal, b->numFixRows);
  make(zq, &b->bndVal, b->numBndRows);
  make(zq, &b->varHonour, b->numBarVars);

  // The lists hold the addresses of the record's pointer fields, so make stores each new array in
  // the record itself; a list of plain pointers would lose them.
  for (double** v : {&b->xB, &b->xTrial, &b->gradB, &b->hDx, &b->dx, &b->dxSOC}) make(zq, v, np);
  for (double** v : {&b->cViolB, &b->cB, &b->cTrial, &b->lambdaB, &b->lambdaLS, &b->dLambda, &b->jacRowNorm2,
                     &b->stopWork, &b->lambdaWork}) {
    make(zq, v, nc);
  }
  // The stopping-test and saved arrays follow the presolved sizes n and m, not the barrier sizes
  // np and nc used around them.
  make(zq, &b->stopGrad, n);
  make(zq, &b->stopPreLam, m + n);
  make(zq, &b->stopLagGrad, n);
  for (double** v : {&b->slackSigma, &b->slackSigmaInv, &b->slackMultRatio, &b->slackScratch}) make(zq, v, ns);
  make(zq, &b->jacValB, b->jacNnz);
  // The reference to the pointer is essential: with a plain copy, make would fill the loop
  // variable and leave the record's entry unset.
  for (double*& v : b->wP) make(zq, &v, np);
  for (double*& v : b->wC) make(zq, &v, nc);
  for (double*& v : b->wPC) make(zq, &v, npc);
  make(zq, &b->savedLambda, n + m);
  make(zq, &b->savedC, m);

  // Optional work space.
  if (zq->eff.hessopt == optWord("hessopt", "product_findiff")) {
    make(zq, &b->hvFdWork1, n);
    make(zq, &b->hvFdWork2, n);
  }
  // Made only when there are slacks or cone dimensions, so code using cTrialSaved or cSq must keep
  // to the same condition.
  if (ns + b->coneDim > 0) {
    make(zq, &b->cTrialSaved, nc);
    make(zq, &b->cSq, nc);
  }
  if (barrierQnUpdate(zq)) make(zq, &b->prevStepX, b->numBarVars);
  if (direct) {
    for (double** v : {&b->dirWork0, &b->dirWork1, &b->dirWork2, &b->dirWork3}) make(zq, v, np);
    for (double** v : {&b->dirWorkC, &b->dLambdaSOC, &b->dirWorkC2, &b->dirWorkC3, &b->dirWorkC4, &b->dirWorkC5}) {
      make(zq, v, nc);
    }
    // Nested under direct, so with another algorithm the compact-matrix blocks are not made here
    // even when hessopt is lbfgs.
    if (zq->eff.hessopt == optWord("hessopt", "lbfgs")) {
      make(zq, &b->lbfgsSq, lmSquareLen);
      make(zq, &b->lbfgsBlk1, lmBlockLen);
      make(zq, &b->lbfgsBlk2, lmBlockLen);
    }
  }
  if (zq->opt.bar_globalize == optWord("bar_globalize", "filter")) {
    make(zq, &b->filterTheta, b->filterSize);
    make(zq, &b->filterPhi, b->filterSize);
  }
  if (b->switchingOn) make(zq, &b->cBarOrig, b->numOrigRows);
  if (zq->pre_num_compcons > 0) {
    make(zq, &b->mpecPi, n);
    if (b->switchingOn) make(zq, &b->mpecSwitchWork, np);
    if (barrierQnUpdate(zq)) make(zq, &b->mpecPiPrev, n);
  }
  if (zq->opt.bar_watchdog == optWord("bar_watchdog", "yes")) {
    for (double** v : {&b->wdX, &b->wdDx, &b->wdGrad}) make(zq, v, np);
    make(zq, &b->wdC, nc);
    make(zq, &b->wdLambda, nc);
  }
  const int64_t k = std::max(np, nc);
  // Both lengths are recorded whichever linear solver is chosen, although the arrays they size
  // depend on that choice. With np = 30 and nc = 20, refineLen is 4*50 = 200 and denseLwork is
  // 66*30 + 64 = 2044.
  b->refineLen = 4 * npc;
  b->denseLwork = 66 * k + 64;
  const int ls = zq->eff.linsolver;
  if (ls == optWord("linsolver", "internal") || ls == optWord("linsolver", "hybrid") ||
      ls == optWord("linsolver", "ma27") || ls == optWord("linsolver", "ma57")) {
    make(zq, &b->refineWork, b->refineLen);
  } else if (ls == optWord("linsolver", "mklpardiso")) {
    make(zq, &b->pardisoWork, npc);
  } else if (ls == optWord("linsolver", "qr")) {
    make(zq, &b->densePiv1, k);
    make(zq, &b->densePiv2, k);
    make(zq, &b->denseWork, b->denseLwork);
    make(zq, &b->denseVec1, k);
    make(zq, &b->denseVec2, k);
    // The dense matrices grow with the product of the dimensions, which is why they are limited to
    // the qr option.
    make(zq, &b->denseJac, nc * np);
    make(zq, &b->denseMat, np * np);
    if (direct) {
      // Reduced-Hessian size: at least 100 (unless numPrimal is smaller),
      // never above numPrimal.
      const int64_t r = std::min<int64_t>(np, std::max<int64_t>(100, std::max<int64_t>(np - nc, 0) + nc / 4));
      b->denseRedDim = int(r);
      make(zq, &b->denseRed1, r * r);
      make(zq, &b->denseRed2, r * r);
    }
  }
}

// Needs the record with numPrimal set. barrierBlockFreeArrays clears cgReady along with these
// vectors, so a later pass must call this again before using them.
void barrierInitializeCG(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  for (double** v : {&b->hDx, &b->vNormal, &b->vNormalAux, &b->uTangential, &b->tangWork, &b->gradModel,
                     &b->cgWork1, &b->cgWork2, &b->cgWork3, &b->cgWork4}) {
    make(zq, v, b->numPrimal);
  }
  b->cgReady = 1;
}

void barrierBlockFreeArrays(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  if (!b) return;
  forEachArray(b, [](auto** p) { zqFree(p); });
  // Clearing the flag and the capacity with the arrays keeps later code from taking the freed work
  // space as still present.
  b->cgReady = 0;
  b->redHessCap = 0;  // the reduced Hessian went with the arrays
}

// Does not release the linear systems, cone data or eliminated rows. barrierReleaseWork does that
// and returns at once when the record is gone, so it has to run first.
void barrierBlockRelease(ZQ_context* zq) {
  if (!zq->bar) return;
  barrierCgFree(zq);  // the vectors that outlive a pass
  // The arrays go before the record, because their only pointers are stored in it.
  barrierBlockFreeArrays(zq);
  void* p = zq->bar;
  zql_free(&p);
  // Makes a repeated release harmless and lets barrierBlockEnsure create a fresh record.
  zq->bar = nullptr;
}

// Keeps the record, so its scalars carry over to the next pass. The block's own arrays go last,
// after the other cleanup routines have run with them still in place.
void barrierReleaseWork(ZQ_context* zq) {
  if (!zq->bar) return;
  barrierLinsysCleanup(zq);
  barrierAgTAgFree(zq);
  freeSOConeConsStuff(zq);
  freeConicAsQuadratic(zq);
  barrierEvalFree(zq);
  barrierBlockFreeArrays(zq);
}
