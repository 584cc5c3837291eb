// Release of the algorithms' per-solve work memory.
#include "solve/release.h"

#include "active/active_block.h"
#include "active/debug_as.h"
#include "active/lp_library.h"
#include "core/context.h"
#include "core/output.h"
#include "eval/quasi_newton.h"
#include "interior/bar_block.h"
#include "interior/barrier.h"
#include "interior/linsys/kkt_system.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"
#include "runtime/debug_files.h"
#include "solve/csv_report.h"

void zql_free_tempwork_barrier(ZQ_context* zq) {
  barrierReleaseWork(zq);
  closeDebugFiles(zq, &zq->drv.dbg_bar, kDebugBarrier);
  // A restart within a solve keeps the block's scalars for the next pass;
  // otherwise (end of the barrier, crossover, release) the record goes too.
  if (!(zq->drv.restart && zq->solving)) barrierBlockRelease(zq);
}

void zql_free_tempwork_active(ZQ_context* zq) {
  closeSlqpDebugFiles(zq);
  closeDebugFiles(zq, &zq->drv.dbg_act, kDebugActiveSet);
  zqLpHandlesRelease(zq);
  zqActiveBlockFree(zq);
}

void zql_free_tempwork_locked(ZQ_context* zq) {
  ZqDriverState& d = zq->drv;
  for (double*& v : d.qn_vecs) zql_free_double(&v);
  for (double*& v : d.qn_lm) zql_free_double(&v);
  zqQuasiNewtonFree(zq);
  zql_free_double(&zq->fd_base_x);
  zql_free_double(&zq->fd_base_lambda);
  zql_free_double(&zq->fd_lag_table);
  zql_free_double(&zq->fd_step_table);
  zql_free_double(&zq->fd_err_bounds);
  zql_free_int(&d.pre_honorbnds);
  zql_free_int(&d.pre_con_honorbnds);
  zql_free_tempwork_barrier(zq);
  zql_free_tempwork_active(zq);
  const bool keepFiles = (zq->opt.ms_enable == optWord("ms_enable", "yes") && zq->ms) || zq->warm_start == 1;
  if (!keepFiles) {
    closeCSVfile(zq);
    closePrintFile(zq);
  }
}
