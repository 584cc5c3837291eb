// The active-set block: creation, the sizing of its arrays and the release.
#include "active/active_block.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

#include "active/eqp.h"
#include "active/sqp_qp.h"
#include "active/ws_linsolver.h"
#include "active/ws_systems.h"
#include "core/context.h"
#include "core/failure.h"
#include "runtime/alloc.h"

namespace {

// Grows *p to `count` entries (at least one) and zero-fills it.
template <class T>
void fresh(ZQ_context* zq, T** p, int64_t count) {
  // A problem without rows or pairs still asks for one entry, so a length of 0 never reaches the
  // allocator from here.
  count = std::max<int64_t>(count, 1);
  zqAlloc(zq, p, count);
  // Old contents are wiped on each sizing, so no iterate or basis survives in the array; zero
  // bytes read as 0 for integers and 0.0 for doubles.
  std::memset(static_cast<void*>(*p), 0, sizeof(T) * size_t(count));
}

// Every array of the block, once, for the release.
template <class F>
void eachArray(ZqActiveSet* a, F&& f) {
  // The release walks this list, so a new array field of ZqActiveSet has to be added here or its
  // memory is left behind. Arrays such as px and conType are not sized directly by
  // zqlMallocForActive but are released here too.
  f(a->px); f(a->pgrad); f(a->pc); f(a->pjac); f(a->plambda);
  f(a->conType); f(a->varType); f(a->conLinear);
  f(a->bnd_mark); f(a->tr_mark); f(a->col_cnt); f(a->fill);
  f(a->x); f(a->xt); f(a->x0); f(a->d); f(a->dC); f(a->dN); f(a->dEQP); f(a->dSOC);
  f(a->g); f(a->l1g); f(a->wn1); f(a->wn2); f(a->wn3); f(a->colptr);
  f(a->con2row); f(a->row2con); f(a->wmark); f(a->wmirror); f(a->vmark); f(a->rowent);
  f(a->c); f(a->ct); f(a->cl); f(a->wr);
  f(a->lam); f(a->preLam2); f(a->preLam3); f(a->lamNoPen); f(a->lamLP);
  f(a->jval); f(a->jrow); f(a->jcol);
  f(a->lp_obj); f(a->lp_clo); f(a->lp_cup); f(a->lp_rlo); f(a->lp_rup);
  f(a->lp_colcnt); f(a->lp_start); f(a->lp_fill); f(a->lp_rowidx); f(a->lp_colidx); f(a->lp_val);
  f(a->lp_sol); f(a->dLP); f(a->lp_rowmult); f(a->lp_redcost); f(a->lp_work);
  f(a->lp_basis); f(a->saved_basis); f(a->best_basis); f(a->saved_step); f(a->best_step);
  f(a->aw_val); f(a->aw_pos); f(a->aw_col);
  f(a->drv_index); f(a->drv_rowtype); f(a->drv_bndtype); f(a->drv_slack);
  f(a->mq_best_x); f(a->mq_best_c);
  f(a->ws_rhs); f(a->y_ws); f(a->lamE); f(a->seg); f(a->geqp); f(a->hv); f(a->trial); f(a->ap); f(a->cu);
  f(a->new_hit); f(a->step_work); f(a->viol_work); f(a->stop_c); f(a->stop_work); f(a->stop_nu); f(a->cg_work); f(a->sv_dN); f(a->sv_dEQP); f(a->sv_seg); f(a->sv_wmark); f(a->sv_bmark);
  f(a->ext_len); f(a->ext_idx); f(a->ext_dN); f(a->ext_dEQP); f(a->ext_seg); f(a->ext_wmark); f(a->ext_bmark);
}

}  // namespace

ZqActiveSet* zqActiveBlock(ZQ_context* zq) {
  if (zq->act) return zq->act;
  // calloc makes the array pointers null and the sizes zero, so the first sizing starts from empty
  // arrays. No constructors run, so the struct has to stay plain data, and the matching release is
  // std::free.
  void* p = std::calloc(1, sizeof(ZqActiveSet));
  if (!p) throwAllocError(zq);
  zq->act = static_cast<ZqActiveSet*>(p);
  return zq->act;
}

// Reads rows, mE, mI, num_cc, lp_cols, lp_nnzJ and aw_cap from the block, so the block must exist
// and these sizes must be stored before the call.
void zqlMallocForActive(ZQ_context* zq, int n, int m) {
  ZqActiveSet* a = zq->act;
  const int rows = a->rows;
  const int64_t cols = std::max(a->lp_cols, n);
  for (int** p : {&a->bnd_mark, &a->tr_mark, &a->col_cnt, &a->fill}) fresh(zq, p, n);
  for (double** p : {&a->x, &a->xt, &a->x0, &a->d, &a->dC, &a->dN, &a->dEQP, &a->dSOC, &a->g, &a->l1g})
    fresh(zq, p, n);
  // Long enough for two vectors of n or for one over LP columns and rows, whichever needs more: n
  // = 4, lp_cols = 4 and rows = 10 give max(8, 15) = 15.
  for (double** p : {&a->wn1, &a->wn2, &a->wn3}) fresh(zq, p, std::max<int64_t>(2 * n, cols + rows + 1));
  fresh(zq, &a->colptr, int64_t(n) + 1);
  fresh(zq, &a->con2row, m);
  for (int** p : {&a->row2con, &a->wmark, &a->wmirror, &a->vmark, &a->rowent}) fresh(zq, p, rows);
  for (double** p : {&a->c, &a->ct, &a->cl}) fresh(zq, p, rows);
  fresh(zq, &a->wr, int64_t(rows) + 2 * n);
  fresh(zq, &a->lam, int64_t(rows) + n);
  for (double** p : {&a->preLam2, &a->preLam3, &a->lamNoPen, &a->lamLP}) fresh(zq, p, int64_t(m) + n);
  for (double** p : {&a->jval}) fresh(zq, p, a->lp_nnzJ);
  for (int** p : {&a->jrow, &a->jcol}) fresh(zq, p, a->lp_nnzJ);
  // LP arrays are sized for the largest column count the penalty modes give.
  const int64_t lpc = int64_t(n) + 2 * a->mE + a->mI;
  // Room for two extra columns per equality row and one per inequality row, whatever pen_mode is
  // in force: n = 3, mE = 1 and mI = 2 give 3 + 2 + 2 = 7.
  a->lp_alloc_cols = int(lpc);
  // One matrix entry for each of those extra columns on top of the Jacobian: lp_nnzJ = 5 in the
  // same example gives 5 + 2 + 2 = 9.
  const int64_t mat = a->lp_nnzJ + 2 * a->mE + a->mI;
  for (double** p : {&a->lp_obj, &a->lp_clo, &a->lp_cup, &a->lp_redcost}) fresh(zq, p, lpc);
  for (double** p : {&a->lp_rlo, &a->lp_rup, &a->lp_work}) fresh(zq, p, rows);
  fresh(zq, &a->lp_colcnt, lpc);
  fresh(zq, &a->lp_start, lpc + 1);
  fresh(zq, &a->lp_fill, lpc);
  for (int** p : {&a->lp_rowidx, &a->lp_colidx}) fresh(zq, p, mat);
  fresh(zq, &a->lp_val, mat);
  for (double** p : {&a->lp_sol, &a->dLP}) fresh(zq, p, lpc + rows + 1);
  fresh(zq, &a->lp_rowmult, int64_t(rows) + 1);
  for (int** p : {&a->lp_basis, &a->saved_basis, &a->best_basis}) fresh(zq, p, lpc + rows);
  for (double** p : {&a->saved_step, &a->best_step}) fresh(zq, p, n);
  fresh(zq, &a->aw_val, a->aw_cap);
  for (int** p : {&a->aw_pos, &a->aw_col}) fresh(zq, p, a->aw_cap);
  fresh(zq, &a->ws_rhs, 2 * int64_t(n) + rows);
  for (double** p : {&a->y_ws, &a->lamE}) fresh(zq, p, int64_t(rows) + n);
  for (double** p : {&a->seg, &a->geqp, &a->hv, &a->trial}) fresh(zq, p, n);
  for (double** p : {&a->ap, &a->cu}) fresh(zq, p, rows);
  fresh(zq, &a->new_hit, n);
  fresh(zq, &a->step_work, n);
  fresh(zq, &a->viol_work, rows);
  fresh(zq, &a->stop_c, m);
  fresh(zq, &a->stop_work, int64_t(m) + n);
  fresh(zq, &a->stop_nu, int64_t(a->num_cc) + 1);
  fresh(zq, &a->cg_work, eqpCgWorkLength(n, rows));
  for (double** p : {&a->sv_dN, &a->sv_dEQP, &a->sv_seg}) fresh(zq, p, n);
  fresh(zq, &a->sv_wmark, rows);
  fresh(zq, &a->sv_bmark, n);
  fresh(zq, &a->ext_len, int64_t(rows) + n);
  fresh(zq, &a->ext_idx, int64_t(rows) + n);
  for (double** p : {&a->ext_dN, &a->ext_dEQP, &a->ext_seg}) fresh(zq, p, n);
  fresh(zq, &a->ext_wmark, rows);
  fresh(zq, &a->ext_bmark, n);
  slqpSolverArrays(zq);
}

void zqActiveBlockFree(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  if (!a) return;
  eachArray(a, [](auto*& p) { zqFree(&p); });
  // These releases get only the context, so they run while zq->act still points to the block;
  // freeing the block first would leave them a dangling pointer.
  qpReleaseKept(zq);
  slqpSystemsRelease(zq);
  slqpSolverRelease(zq);
  std::free(a);
  // Makes a second call return at the null test and lets zqActiveBlock create a new block later.
  zq->act = nullptr;
}
