// Code 8: the interface of the solver and its ordering step with the
// control settings of the library, running on the solver adapter (the
// ordering and the analysis are one adapter call). Storage: lower triangle
// by columns, 32-bit 1-based column starts and row indices.
#include "core/context.h"
#include "interior/linsys/outside_solvers.h"
#include "interior/linsys/sparse_backend_util.h"
#include "options/option_rows.h"

namespace {
constexpr int kMethodAmd = 1, kMethodMetis = 3;
}

void ma86SetControl(ZQ_context* zq, ZqSparseControl* c) {
  *c = ZqSparseControl{};
  c->f_arrays = 1;
  c->print_level = -1;
  c->u = zq->opt.linsolver_pivottol;
  if (zq->opt.linsolver_nodeamalg > 0) c->nemin = zq->opt.linsolver_nodeamalg;
  c->scaling = zq->opt.linsolver_scaling == optWord("linsolver_scaling", "always") ? 1 : 0;
  const int ord = zq->opt.linsolver_ordering;
  c->ordering = ord == optWord("linsolver_ordering", "best")  ? 0
                : ord == optWord("linsolver_ordering", "amd") ? kMethodAmd
                                                              : kMethodMetis;
}

void ma86Analyse(ZQ_context* zq, ZqLinSysWork* ws, int n, const int* ptr, const int* row) {
  sparseAnalyse(zq, ws, n, ptr, row, sparseSettings(zq, ws->control.ordering, kMethodAmd),
                "ordering");
}

void ma86Factor(ZQ_context* zq, ZqLinSysWork* ws, const double* val) { sparseFactor(zq, ws, val); }

void ma86Solve(ZQ_context* zq, ZqLinSysWork* ws, double* x) { sparseSolve(zq, ws, x); }

void ma86Finalise(ZqLinSysWork* ws) { outsideSolverRelease(ws); }
