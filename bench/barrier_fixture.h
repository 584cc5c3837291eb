// A context with a barrier block whose dimensions and structures the
// linear-system tests and the Newton-system benchmark fill by hand (the
// barrier initialisation that computes them comes later).
#pragma once

#include <vector>

#include "core/context.h"
#include "interior/barrier.h"
#include "interior/eliminated_rows.h"
#include "interior/linsys/kkt_system.h"
#include "runtime/alloc.h"
#include "zoquel.h"

struct BarrierHost {
  ZQ_context* zq = nullptr;
  std::vector<int> hr, hc, jr, jc;  // Hessian (lower) and Jacobian coordinates

  BarrierHost() {
    zq = ZQL_new();
    void* p = nullptr;
    zql_malloc(zq, &p, sizeof(ZqBarrier));
    zq->bar = static_cast<ZqBarrier*>(p);
    zq->eff.algorithm = 1;
    zq->eff.hessopt = 1;
    zq->growth_divisor = 4;
  }
  ~BarrierHost() {
    barrierLinsysCleanup(zq);
    barrierAgTAgFree(zq);
    void* p = zq->bar;
    zql_free(&p);
    zq->bar = nullptr;
    ZQL_free(&zq);
  }
  BarrierHost(const BarrierHost&) = delete;
  BarrierHost& operator=(const BarrierHost&) = delete;

  ZqBarrier& b() const { return *zq->bar; }

  // Points the block at the coordinate vectors.
  void wire() {
    ZqBarrier& B = b();
    B.hessNnzB = int64_t(hr.size());
    B.hessRowB = hr.data();
    B.hessColB = hc.data();
    B.jacNnz = int64_t(jr.size());
    B.jacRowB = jr.data();
    B.jacColB = jc.data();
  }

  // The small problem below with one solver code for both systems and the
  // KKT form given.
  void smallProblemWith(int code, int form) {
    smallProblem();
    zq->eff.linsolver = code;
    zq->tail.linsys_solver[0] = zq->tail.linsys_solver[1] = code;
    b().linsysFormKKT = form;
  }

  // Three variables; an equality row x0 + x1, inequality rows x1 + x2 and
  // x0, a lower bound on x0 and an upper bound on x2; Hessian (0,0), (1,0),
  // (2,2) given with the off-diagonal first.
  void smallProblem() {
    ZqBarrier& B = b();
    B.numBarVars = 3;
    B.numEqRows = 1;
    B.numIneqRows = 2;
    B.numRows = 3;
    B.numBndRows = 2;
    B.numSlacks = 4;
    B.numCons = 5;
    B.numPrimal = 7;
    B.eqJacNnz = 2;
    B.ineqJacNnz = 3;
    hr = {1, 0, 2};
    hc = {0, 0, 2};
    jr = {0, 0, 1, 1, 2, 3, 4, 1, 2, 3, 4};
    jc = {0, 1, 1, 2, 0, 0, 2, 3, 4, 5, 6};
    wire();
  }
};
