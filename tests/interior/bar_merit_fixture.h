// A context with a barrier block set by hand for the tests of the merit
// function and the watchdog: two barrier variables, at most one row, and a
// presolved problem of one variable and one equality row 0 = 0 whose value
// pre_c the test chooses (the trial point's feasibility error is |pre_c|).
#pragma once

#include <cmath>
#include <vector>

#include "core/context.h"
#include "interior/barrier.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"
#include "zoquel.h"

struct MeritBlock {
  ZQ_context* zq = nullptr;
  std::vector<double> gradB{0, 0}, dx{0, 0}, hDx{0, 0}, cB{0}, cTrial{0};
  std::vector<double> px{0}, pxLo{-1e300}, pxUp{1e300}, pc{0}, pcLo{0}, pcUp{0};

  MeritBlock() {
    zq = ZQL_new();
    void* p = nullptr;
    zql_malloc(zq, &p, sizeof(ZqBarrier));
    zq->bar = static_cast<ZqBarrier*>(p);
    ZqBarrier& B = b();
    B.numBarVars = B.numPrimal = 2;
    B.gradB = gradB.data();
    B.dx = dx.data();
    B.hDx = hDx.data();
    B.cB = cB.data();
    B.cTrial = cTrial.data();
    B.directStep = 1;
    B.alpha = 1.0;
    B.dirx.alphaMax = 1.0;
    B.descentOK = 1;
    B.muIters = 1;
    B.meritMode = 1;
    B.loopx.feaserr = B.loopx.opterr = 1.0;
    B.loopx.feasScale = B.loopx.optScale = 1.0;
    zq->eff.bar_murule = optWord("bar_murule", "monotone");
    zq->eff.bar_penaltyrule = optWord("bar_penaltyrule", "single");
    zq->eff.initpenalty = 10.0;
    zq->pre_n = zq->pre_m = 1;
    zq->pre_x = px.data();
    zq->pre_xLoBnds = pxLo.data();
    zq->pre_xUpBnds = pxUp.data();
    zq->pre_c = pc.data();
    zq->pre_con_lo_bnds = pcLo.data();
    zq->pre_con_up_bnds = pcUp.data();
  }
  ~MeritBlock() {
    zq->pre_x = zq->pre_xLoBnds = zq->pre_xUpBnds = zq->pre_c = nullptr;
    zq->pre_con_lo_bnds = zq->pre_con_up_bnds = nullptr;
    zq->pre_n = zq->pre_m = 0;
    void* p = zq->bar;
    zql_free(&p);
    zq->bar = nullptr;
    ZQL_free(&zq);
  }
  MeritBlock(const MeritBlock&) = delete;
  MeritBlock& operator=(const MeritBlock&) = delete;

  ZqBarrier& b() const { return *zq->bar; }
  // With a row of value c at the current point.
  void withRow(double c) {
    b().numCons = 1;
    cB[0] = c;
    b().cNorm = std::fabs(c);
  }
};
