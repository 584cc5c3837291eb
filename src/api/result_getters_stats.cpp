// Result getters of counts, solve times, MIP statistics and incumbent, the
// final errors, the presolve's infeasibility proof and the release text;
// and the older interface's MIP statistics getters that they read through.
//
// These check only the context pointer, so they also answer on a context in
// the error state. A NULL output pointer gives -517 (only returned).
#include <algorithm>

#include "core/entry_checks.h"
#include "api/result_getters.h"
#include "runtime/profile.h"

namespace {

constexpr double kBadContextValue = -516.0;

// Writes read() into *out after the context check.
template <class T, class Read>
int getValue(ZQ_context* zq, const char* fn, T* out, Read&& read) {
  if (zql_magic_check(zq, 0, fn)) return ZQ_RC_BAD_CONTEXT;
  if (!out) return ZQ_RC_NULL_POINTER;
  *out = read();
  return 0;
}

// The solve time on the MIP slot after a solve of a model with integer or
// binary variables, else on the slot of the continuous solve.
double solveTime(const ZQ_context* zq, bool cpu) {
  const ZqProfile* p = zq->profile;
  if (!p) return 0.0;
  if (cpu) return p->cpu_total[zq->mip.is_mip ? kZqCpuMip : kZqCpuSolve];
  return p->wall_total[zq->mip.is_mip ? kZqWallMip : kZqWallSolve];
}

}  // namespace

// ---- Older interface: MIP statistics -----------------------------------------

int ZQL_get_mip_num_nodes(ZQ_context_ptr zq) {
  if (zql_magic_check(zq, 0, "ZQL_get_mip_num_nodes")) return ZQ_RC_BAD_CONTEXT;
  return zq->mip.num_nodes;
}

int ZQL_get_mip_num_solves(ZQ_context_ptr zq) {
  if (zql_magic_check(zq, 0, "ZQL_get_mip_num_solves")) return ZQ_RC_BAD_CONTEXT;
  return zq->mip.num_solves;
}

double ZQL_get_mip_abs_gap(ZQ_context_ptr zq) {
  if (zql_magic_check(zq, 0, "ZQL_get_mip_abs_gap")) return kBadContextValue;
  return zq->mip.abs_gap;
}

double ZQL_get_mip_rel_gap(ZQ_context_ptr zq) {
  if (zql_magic_check(zq, 0, "ZQL_get_mip_rel_gap")) return kBadContextValue;
  return zq->mip.rel_gap;
}

// ---- Counts and times -----------------------------------------------------------

int ZQ_get_number_rsds(ZQ_context_ptr zq, int* nR) {
  return getValue(zq, "ZQ_get_number_rsds", nR, [&] { return zq->lsq_r; });
}

int ZQ_get_number_FC_evals(ZQ_context_ptr zq, int* numFCevals) {
  return getValue(zq, "ZQ_get_number_FC_evals", numFCevals, [&] { return ZQL_get_number_FC_evals(zq); });
}
int ZQ_get_number_GA_evals(ZQ_context_ptr zq, int* numGAevals) {
  return getValue(zq, "ZQ_get_number_GA_evals", numGAevals, [&] { return ZQL_get_number_GA_evals(zq); });
}
int ZQ_get_number_H_evals(ZQ_context_ptr zq, int* numHevals) {
  return getValue(zq, "ZQ_get_number_H_evals", numHevals, [&] { return ZQL_get_number_H_evals(zq); });
}
int ZQ_get_number_HV_evals(ZQ_context_ptr zq, int* numHVevals) {
  return getValue(zq, "ZQ_get_number_HV_evals", numHVevals, [&] { return ZQL_get_number_HV_evals(zq); });
}
int ZQ_get_number_iters(ZQ_context_ptr zq, int* numIters) {
  return getValue(zq, "ZQ_get_number_iters", numIters, [&] { return ZQL_get_number_iters(zq); });
}
int ZQ_get_number_cg_iters(ZQ_context_ptr zq, int* numCGiters) {
  return getValue(zq, "ZQ_get_number_cg_iters", numCGiters, [&] { return ZQL_get_number_cg_iters(zq); });
}

int ZQ_get_solve_time_cpu(ZQ_context_ptr zq, double* time) {
  return getValue(zq, "ZQ_get_solve_time_cpu", time, [&] { return solveTime(zq, true); });
}
int ZQ_get_solve_time_real(ZQ_context_ptr zq, double* time) {
  return getValue(zq, "ZQ_get_solve_time_real", time, [&] { return solveTime(zq, false); });
}

// ---- MIP statistics and incumbent ----------------------------------------------

int ZQ_get_mip_number_nodes(ZQ_context_ptr zq, int* numNodes) {
  return getValue(zq, "ZQ_get_mip_number_nodes", numNodes, [&] { return ZQL_get_mip_num_nodes(zq); });
}
int ZQ_get_mip_number_solves(ZQ_context_ptr zq, int* numSolves) {
  return getValue(zq, "ZQ_get_mip_number_solves", numSolves, [&] { return ZQL_get_mip_num_solves(zq); });
}
int ZQ_get_mip_abs_gap(ZQ_context_ptr zq, double* absGap) {
  return getValue(zq, "ZQ_get_mip_abs_gap", absGap, [&] { return ZQL_get_mip_abs_gap(zq); });
}
int ZQ_get_mip_rel_gap(ZQ_context_ptr zq, double* relGap) {
  return getValue(zq, "ZQ_get_mip_rel_gap", relGap, [&] { return ZQL_get_mip_rel_gap(zq); });
}

int ZQ_get_mip_incumbent_obj(ZQ_context_ptr zq, double* incObj) {
  if (int rc = getValue(zq, "ZQ_get_mip_incumbent_obj", incObj, [&] { return zq->mip.inc_obj; }))
    return rc;
  return zq->mip.inc_found ? 0 : 1;
}

int ZQ_get_mip_relaxation_bnd(ZQ_context_ptr zq, double* relaxBound) {
  return getValue(zq, "ZQ_get_mip_relaxation_bnd", relaxBound, [&] { return zq->mip.inc_bound; });
}
int ZQ_get_mip_lastnode_obj(ZQ_context_ptr zq, double* lastNodeObj) {
  return getValue(zq, "ZQ_get_mip_lastnode_obj", lastNodeObj, [&] { return zq->mip.lastnode_obj; });
}

int ZQ_get_mip_incumbent_x(ZQ_context_ptr zq, double* x) {
  if (zql_magic_check(zq, 0, "ZQ_get_mip_incumbent_x")) return ZQ_RC_BAD_CONTEXT;
  if (!x) return ZQ_RC_NULL_POINTER;
  // A flag without a stored point has nothing to copy: no incumbent either.
  if (!zq->mip.inc_found || !zq->mip.inc_x) return 1;
  std::copy_n(zq->mip.inc_x, zq->app_n, x);
  return 0;
}

// ---- Final errors ----------------------------------------------------------------

int ZQ_get_abs_feas_error(ZQ_context_ptr zq, double* absFeasError) {
  return getValue(zq, "ZQ_get_abs_feas_error", absFeasError, [&] { return ZQL_get_abs_feas_error(zq); });
}
int ZQ_get_rel_feas_error(ZQ_context_ptr zq, double* relFeasError) {
  return getValue(zq, "ZQ_get_rel_feas_error", relFeasError, [&] { return ZQL_get_rel_feas_error(zq); });
}
int ZQ_get_abs_opt_error(ZQ_context_ptr zq, double* absOptError) {
  return getValue(zq, "ZQ_get_abs_opt_error", absOptError, [&] { return ZQL_get_abs_opt_error(zq); });
}
int ZQ_get_rel_opt_error(ZQ_context_ptr zq, double* relOptError) {
  return getValue(zq, "ZQ_get_rel_opt_error", relOptError, [&] { return ZQL_get_rel_opt_error(zq); });
}

// ---- Presolve proof and release text ---------------------------------------------

int ZQ_get_presolve_error(ZQ_context_ptr zq, int* component, int* index, int* error,
                          double* viol) {
  if (zql_magic_check(zq, 0, "ZQ_get_presolve_error")) return ZQ_RC_BAD_CONTEXT;
  if (!component || !index || !error || !viol) return ZQ_RC_NULL_POINTER;
  *component = 0;
  *index = -1;
  *error = 0;
  *viol = 0.0;
  if (const ZqPresolve* pre = zq->presolve) {
    *component = pre->err_component;
    *index = pre->err_index;
    *error = pre->err_code;
    *viol = pre->err_violation;
  }
  return *error < 0 ? 1 : 0;
}

int ZQ_get_release(int length, char* release) {
  if (!release) return ZQ_RC_NULL_POINTER;
  ZQL_get_release(length, release);
  return length <= 0 ? ZQ_RC_BAD_PARAM_INPUT : 0;
}
