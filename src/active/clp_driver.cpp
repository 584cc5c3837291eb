// The Clp driver of the active-set method.
#include "active/clp_driver.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <new>
#include <vector>

#include "active/active_block.h"
#include "active/clp_layer.h"
#include "active/lp_solve.h"
#include "core/context.h"
#include "core/failure.h"
#include "core/output.h"
#include "options/option_rows.h"
#include "runtime/debug_files.h"
#include "runtime/profile.h"
#include "zoquel.h"

namespace {

constexpr double kTiny = 5e-16;

[[noreturn]] void memoryFailure(ZQ_context* zq) {
  if (zq->opt.outlev > 0) zql_printf(zq, "Not enough memory (LP solver).\n");
  zqFail(zq, ZQ_RC_OUT_OF_MEMORY);
}

void cut(double* v, int64_t count) {
  for (int64_t k = 0; k < count; ++k)
    if (std::fabs(v[k]) < kTiny) v[k] = 0.0;
}

FILE* debugStream(ZQ_context* zq, int k) {
  if (zq->opt.debug != optWord("debug", "problem") || zq->opt.outlev < 1 || !zq->drv.dbg_act) return nullptr;
  return zq->drv.dbg_act->stream[k];
}

// Statuses of the caller (0 lower, 1 upper, 3 basic) in Clp's codes.
int toClp(int s) { return s == 0 ? 3 : s == 1 ? 2 : s == 3 ? 1 : -1; }

// The host's variable of each LP column and, for each LP row, twice the
// host's constraint plus the row's place among the constraint's rows (-1
// for a complementarity row).
void nodeKeys(const ZQ_context* zq, int ncols, int nrows, std::vector<int>& colKeys, std::vector<int>& rowKeys) {
  const ZqActiveSet* a = zq->act;
  colKeys.resize(size_t(ncols));
  for (int j = 0; j < ncols; ++j) colKeys[size_t(j)] = zq->pre_to_app_var ? zq->pre_to_app_var[j] : j;
  rowKeys.assign(size_t(nrows), -1);
  for (int k = 0; k < nrows && k < a->rows; ++k) {
    const int c = a->row2con ? a->row2con[k] : -1;
    if (c < 0) continue;
    const int host = zq->pre_to_app_con ? zq->pre_to_app_con[c] : c;
    if (host >= 0) rowKeys[size_t(k)] = 2 * host + (k - (a->con2row[c] - 1));
  }
}

}  // namespace

int clpIterationLimit(const ZQ_context* zq, int ncols) {
  return zq->opt.simplex_maxit > 0 ? zq->opt.simplex_maxit : std::max(1000, 10 * ncols);
}

// What remains of both time limits, each measured on its own clock.
double clpTimeLimit(const ZQ_context* zq) {
  const double cpuLeft = zq->opt.maxtimecpu >= kZqCpuNoLimit
                             ? zq->opt.maxtimecpu
                             : zq->opt.maxtimecpu - getElapsedTimeCPU(zq->profile, kZqCpuSolve);
  const double wallLeft = zq->opt.maxtime_real - getElapsedTime(zq->profile, kZqWallSolve);
  return std::max(std::min(cpuLeft, wallLeft), 0.01);
}

void clpdriver(ZQ_context* zq, int ncols, int nrows, int /*neq*/, int* lpStatus, double* objValue, double* sol,
               double* rowMult, double* redCost, int mode, double* rowLo, double* obj, const int64_t* colStarts,
               const int* rowIdx, double* values, double* colLo, double* colUp, double* rowUp, int64_t nnz,
               int* basis, int* iterations) {
  ZqActiveSet* a = zq->act;
  ZqClpModel* model = static_cast<ZqClpModel*>(zq->tail.clp_model);
  if (!model) {
    model = zqClpNew();
    if (!model) memoryFailure(zq);
    zq->tail.clp_model = model;
    mode = 0;
  }
  // Clean the input.
  cut(obj, ncols);
  cut(values, nnz);
  cut(colLo, ncols);
  cut(colUp, ncols);
  cut(rowLo, nrows);
  cut(rowUp, nrows);
  for (int j = 0; j < ncols; ++j) colUp[j] = std::max(colLo[j], colUp[j]);
  for (int k = 0; k < nrows; ++k) rowUp[k] = std::max(rowLo[k], rowUp[k]);
  // Int column starts.
  std::vector<int> starts;
  try {
    starts.resize(size_t(ncols) + 1);
  } catch (...) {
    memoryFailure(zq);
  }
  for (int j = 0; j <= ncols; ++j) {
    if (colStarts[j] > INT_MAX) memoryFailure(zq);
    starts[size_t(j)] = int(colStarts[j]);
  }
  // The LP set-up hook of the tree search.
  if (zq->routines.lp_setup_hook) zq->routines.lp_setup_hook(zq, 0, 0, zq->mip.lp_setup_user);
  // Settings.
  const bool mipNode = zq->role[kZqRoleMipSub] != 0;
  zqClpSetLogLevel(model, -1);
  zqClpSetMaxIterations(model, clpIterationLimit(zq, ncols));
  zqClpSetMaxSeconds(model, clpTimeLimit(zq));
  zqClpSetPrimalTolerance(model, mipNode ? std::min(zq->opt.act_lpfeastol, 1e-10) : zq->opt.act_lpfeastol);
  zqClpSetDualTolerance(model, mipNode ? 1e-8 : (zq->pclass.is_lp ? 1e-7 : 1e-8));
  // Model update.
  auto load = [&] {
    if (zqClpLoad(model, ncols, nrows, starts.data(), rowIdx, values, colLo, colUp, obj, rowLo, rowUp) != 0)
      memoryFailure(zq);
  };
  bool warm = false;
  if (mode == 0) {
    // A MIP node's LP keys its columns and rows by the host's variables and
    // constraints, so that the LP of a later node can start from this
    // solve's final basis, whatever columns and rows the presolve of either
    // cut (the other modes change the model in place and keep the keys); a
    // re-solve in warm mode 2 starts from the basis the search put on the
    // model its copy brought.
    std::vector<int> colKeys, rowKeys;
    if (mipNode && ncols == a->n) {
      try {
        nodeKeys(zq, ncols, nrows, colKeys, rowKeys);
      } catch (const std::bad_alloc&) {
        memoryFailure(zq);
      }
    }
    if (!colKeys.empty() && zq->warm_start == 2 && !zq->drv.crossover) {
      if (zqClpLoadWarm(model, ncols, nrows, starts.data(), rowIdx, values, colLo, colUp, obj, rowLo, rowUp,
                        colKeys, rowKeys, &warm) != 0)
        memoryFailure(zq);
    } else {
      load();
    }
    if (!colKeys.empty()) zqClpSetKeys(model, std::move(colKeys), std::move(rowKeys));
    bool apply = zq->drv.crossover != 0;
    if (!warm && !apply && zq->pclass.is_lp && zq->opt.strat_warm_start == 1 && !zq->no_initpt) {
      apply = warmStartLP(zq) >= ncols;
    }
    if (apply) {
      for (int i = 0; i < ncols; ++i) {
        const int s = toClp(basis[i]);
        if (s < 0) continue;
        zqClpSetColumnStatus(model, i, s);
        if (basis[i] == 0) sol[i] = colLo[i];
        if (basis[i] == 1) sol[i] = colUp[i];
      }
      zqClpSetColSolution(model, sol);
      for (int k = 0; k < nrows; ++k) {
        const int s = toClp(basis[ncols + k]);
        if (s >= 0) zqClpSetRowStatus(model, k, s);
      }
    }
  } else if (mode == 1) {
    zqClpChgObj(model, obj);
    zqClpChgColLower(model, colLo);
    zqClpChgColUpper(model, colUp);
  } else if (mode == 2) {
    zqClpChgObj(model, obj);
  } else if (mode == 3) {
    zqClpChgObj(model, obj);
    zqClpChgRowLower(model, rowLo);
    zqClpChgRowUpper(model, rowUp);
    zqClpChgColLower(model, colLo);
    zqClpChgColUpper(model, colUp);
    if (zqClpChgMatrix(model, starts.data(), rowIdx, values) != 0) memoryFailure(zq);
  } else {
    load();
  }
  // Keep the factorisation for the Gomory cuts of a node LP. The tableau
  // rows are read unscaled, so this solve runs without scaling.
  const bool keep = zq->mip.ggmi_request && zq->mip.skip_postsolve && zq->pclass.is_lp;
  const int scaling = zqClpScaling(model);
  if (keep) {
    zqClpSetStartFinish(model, 1);
    zqClpSetScaling(model, 0);
  }
  // Solve.
  const bool primal = zq->opt.act_lpalg == optWord("act_lpalg", "primal");
  int result;
  if (mode != 0) {
    result = primal ? zqClpPrimal(model, 0) : zqClpDual(model, 0);
  } else {
    if (warm || (zq->opt.bar_maxcrossit > 0 && keep)) {
      result = primal ? zqClpPrimal(model, 0) : zqClpDual(model, 0);
    } else {
      result = primal ? zqClpInitialPrimal(model) : zqClpInitialDual(model);
    }
    if (result != -99 && result != -100 && zq->pclass.is_lp && zqClpStatus(model) == 2) {
      result = zqClpInitialPrimal(model);
      if (result != -99 && result != -100 && zqClpStatus(model) == 2) a->unbounded_lp = 1;
    }
    if (result != -99 && result != -100) a->lp_reset = 0;
  }
  // Lack of memory.
  if (result == -99) memoryFailure(zq);
  // Any other exception: a fresh model, loaded again by the next call.
  if (result == -100) {
    zqClpDelete(model);
    zq->tail.clp_model = nullptr;
    model = zqClpNew();
    if (!model) memoryFailure(zq);
    zq->tail.clp_model = model;
    a->lp_reset = 1;
    *lpStatus = kLpFailure;
    *objValue = 0.0;
    *iterations = 0;
    std::fill(sol, sol + ncols + a->rows + 1, 0.0);
    if (zq->opt.outlev > 0) {
      if (FILE* f = debugStream(zq, 2)) std::fputs("ERROR: Exception in LP solve.\n", f);
    }
    return;
  }
  // Results.
  const int clpStatus = zqClpStatus(model);
  switch (clpStatus) {
    case 0: *lpStatus = kLpOptimal; break;
    case 1:
      *lpStatus = kLpInfeasible;
      if (FILE* f = debugStream(zq, 0)) std::fputs("***LP subproblem is infeasible!\n", f);
      break;
    case 2: *lpStatus = kLpDualInfeasible; break;
    case 3: *lpStatus = kLpLimit; break;
    default: *lpStatus = kLpFailure; break;
  }
  if (*lpStatus != kLpOptimal) {
    if (FILE* f = debugStream(zq, 2)) std::fprintf(f, "Error in LP solve: status=%d\n", *lpStatus);
  }
  *iterations = zqClpIterations(model);
  *objValue = zqClpObjective(model);
  const double* ps = zqClpPrimalColumns(model);
  const double* dc = zqClpDualColumns(model);
  const double* dr = zqClpDualRows(model);
  std::copy(ps, ps + ncols, sol);
  std::copy(dc, dc + ncols, redCost);
  std::copy(dr, dr + a->rows, rowMult);
  for (int i = 0; i < ncols; ++i) {
    switch (zqClpColumnStatus(model, i)) {
      case 0:
      case 1: basis[i] = 3; break;
      case 2: basis[i] = 1; break;
      case 4: basis[i] = 2; break;
      default: basis[i] = 0; break;
    }
  }
  for (int k = 0; k < nrows; ++k) {
    const int s = zqClpRowStatus(model, k);
    basis[ncols + k] = (s == 0 || s == 1 || s == 4) ? 3 : 0;
  }
  // Gomory cuts from the kept factorisation.
  if (keep) {
    if (*lpStatus == kLpOptimal && nrows > 0 && zq->routines.simplex_ggmi)
      zq->mip.ggmi_result = zq->routines.simplex_ggmi(zq);
    zqClpSetStartFinish(model, 0);
    zqClpSetScaling(model, scaling);
  }
}
