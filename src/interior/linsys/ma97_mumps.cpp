// Code 7: the interface of the solver with the control settings of the
// library, running on the solver adapter. Storage: lower triangle by
// columns, 32-bit 1-based column starts and row indices.
#include <omp.h>

#include "core/context.h"
#include "interior/linsys/outside_solvers.h"
#include "interior/linsys/sparse_backend_util.h"
#include "options/option_rows.h"

namespace {
constexpr int kOrderAmd = 1, kOrderMetis = 3, kOrderAutoParallel = 5, kOrderAutoSerial = 6;
}

void ma97SetControl(ZQ_context* zq, ZqSparseControl* c) {
  *c = ZqSparseControl{};
  c->f_arrays = 1;
  c->solve_blas3 = 1;
  c->u = zq->opt.linsolver_pivottol;
  c->print_level = -1;
  if (zq->opt.linsolver_nodeamalg > 0) c->nemin = zq->opt.linsolver_nodeamalg;
  c->scaling = zq->opt.linsolver_scaling == optWord("linsolver_scaling", "always") ? 1 : 0;
  const int ord = zq->opt.linsolver_ordering;
  if (ord == optWord("linsolver_ordering", "auto"))
    c->ordering = omp_get_max_threads() < 2 ? kOrderAutoSerial : kOrderAutoParallel;
  else if (ord == optWord("linsolver_ordering", "amd"))
    c->ordering = kOrderAmd;
  else if (ord == optWord("linsolver_ordering", "metis"))
    c->ordering = kOrderMetis;
  else
    c->ordering = 0;  // both analysed, the smaller forecast kept
}

void ma97Analyse(ZQ_context* zq, ZqLinSysWork* ws, int n, const int* ptr, const int* row) {
  sparseAnalyse(zq, ws, n, ptr, row, sparseSettings(zq, ws->control.ordering, kOrderAmd),
                "analyse");
}

void ma97Factor(ZQ_context* zq, ZqLinSysWork* ws, const double* val) { sparseFactor(zq, ws, val); }

void ma97Solve(ZQ_context* zq, ZqLinSysWork* ws, double* x) { sparseSolve(zq, ws, x); }

void ma97Finalise(ZqLinSysWork* ws) { outsideSolverRelease(ws); }
