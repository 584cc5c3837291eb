// A context with a barrier block laid out by hand for the multiplier,
// barrier-parameter and penalty routines: the dimensions are chosen by the
// test, the block's arrays come from the block's own allocation, and the
// test writes the iterate, the multipliers and the Jacobian it needs.
//
// Layout: nb barrier variables (the presolved variables, then any penalty
// variables), eq equality rows, ineq inequality rows with one slack each,
// at most one cone of dimension cone (its rows after the inequality rows,
// its variables after the inequality slacks), fix fixed-variable rows and
// bnd bound rows with one slack each.
#pragma once

#include <algorithm>
#include <vector>

#include "core/context.h"
#include "interior/bar_block.h"
#include "interior/barrier.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"
#include "zoquel.h"

struct MuBlock {
  ZQ_context* zq = nullptr;
  ZqBarrier* b = nullptr;

  struct Dims {
    int n = 1;       // presolved variables
    int m = 0;       // presolved constraints
    int pen = 0;     // penalty variables after the presolved variables
    int eq = 0, ineq = 0, fix = 0, bnd = 0;
    int cone = 0;    // dimension of the single cone, 0 none
    int64_t jacNnz = 0;
  };

  explicit MuBlock(const Dims& d) {
    zq = ZQL_new();
    zq->growth_divisor = 4;
    zq->eff.algorithm = optWord("algorithm", "direct");
    zq->eff.hessopt = optWord("hessopt", "exact");
    zq->eff.bar_murule = optWord("bar_murule", "adaptive");
    zq->pre_n = d.n;
    zq->pre_m = d.m;
    b = barrierBlockEnsure(zq);
    b->numPenVars = d.pen;
    b->numBarVars = d.n + d.pen;
    b->numVarsWithPen = d.n + d.pen;
    b->numEqRows = d.eq;
    b->numIneqRows = d.ineq;
    b->numFixRows = d.fix;
    b->numBndRows = d.bnd;
    b->numRows = d.eq + d.ineq + d.cone;
    b->numSlacks = d.ineq + d.bnd;
    b->coneDim = d.cone;
    b->numCones = d.cone > 0 ? 1 : 0;
    b->numPrimal = b->numBarVars + b->numSlacks + d.cone;
    if (d.cone > 0) {
      ZqConeData& c = b->cone;
      c.K = 1;
      c.N = d.cone;
      zqAlloc(zq, &c.offsets, 2);
      zqAlloc(zq, &c.dims, 1);
      zqAlloc(zq, &c.corrWork, 10 * d.cone + 2);
      c.offsets[1] = d.cone;
      c.dims[0] = d.cone;
    }
    b->numCons = b->numRows + d.fix + d.bnd;
    b->jacNnz = d.jacNnz;
    zqlMallocForBarrier(zq, 1, 1);
    b->muMin = 3e-16;
  }
  ~MuBlock() {
    zqFree(&b->cone.offsets);
    zqFree(&b->cone.dims);
    zqFree(&b->cone.corrWork);
    barrierBlockRelease(zq);
    ZQL_free(&zq);
  }
  MuBlock(const MuBlock&) = delete;
  MuBlock& operator=(const MuBlock&) = delete;

  // Primal position and row of slack pair t (inequality slacks, then bound
  // slacks).
  int slackPos(int t) const {
    return t < b->numIneqRows ? b->numBarVars + t : b->numBarVars + b->coneDim + t;
  }
  int coneRow() const { return b->numEqRows + b->numIneqRows; }
  int conePos() const { return b->numBarVars + b->numIneqRows; }
  int slackRow(int t) const {
    return t < b->numIneqRows ? b->numEqRows + t : b->numRows + b->numFixRows + (t - b->numIneqRows);
  }
  // Sets slack t and its multiplier.
  void pair(int t, double s, double lambda) const {
    b->xB[slackPos(t)] = s;
    b->lambdaB[slackRow(t)] = lambda;
  }
  // Appends a Jacobian entry at position e.
  void jac(int64_t e, int row, int col, double v) const {
    b->jacRowB[e] = row;
    b->jacColB[e] = col;
    b->jacValB[e] = v;
  }
};
