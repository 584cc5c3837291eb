// The presolve as the solve driver sees it: an identity presolved problem
// with its maps, the transform and untransform around a pass, and the
// tightened variable bounds.
#include "presolve/presolve_maps.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "core/context.h"
#include "model/conic.h"
#include "model/linear_structure.h"
#include "model/model.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"
#include "runtime/numeric.h"

namespace {

// Bounds that equalFloats finds equal within this tolerance make a variable fixed, or a row an
// equality, instead of a narrow range.
constexpr double kEqualTol = 4.440892098500626e-16;  // 2^-51

// Allocates at least one element, so an empty problem still gets an array, and copies nothing when
// the source is null or the count is 0.
template <class T>
void copyArray(ZQ_context* zq, T** dst, const T* src, int64_t count) {
  const int64_t alloc = std::max<int64_t>(count, 1);
  zqAlloc(zq, dst, alloc);
  if (src && count > 0) std::memcpy(*dst, src, size_t(count) * sizeof(T));
}

void identityMap(ZQ_context* zq, int** map, int count) {
  zqAlloc(zq, map, std::max(count, 1));
  for (int i = 0; i < count; ++i) (*map)[i] = i;
}

// Codes a pair of bounds: 0 free, 1 lower only, 2 upper only, 3 two distinct bounds, 4 equal
// bounds. A bound at or beyond big in magnitude counts as absent, so lo = 0 with up = big gives 1.
int bndType(double lo, double up, double big) {
  const bool l = lo > -big;
  const bool u = up < big;
  if (l && u) return equalFloats(lo, up, kEqualTol) ? 4 : 3;
  if (l) return 1;
  if (u) return 2;
  return 0;
}

}  // namespace

// Reads the presolved bounds when they exist and the host's otherwise. The two sides are tested
// separately, and j indexes whichever array is used.
int presolveVarBndType(const ZQ_context* zq, int j) {
  const double lo = zq->pre_xLoBnds ? zq->pre_xLoBnds[j] : zq->app_xLoBnds[j];
  const double up = zq->pre_xUpBnds ? zq->pre_xUpBnds[j] : zq->app_xUpBnds[j];
  return bndType(lo, up, zq->opt.bndrange);
}

int presolveVarFixedByOperation(const ZQ_context*, int) { return 0; }

// Builds a presolved problem with the host's sizes, bounds and types, so host and presolved
// indices coincide, then counts the bound kinds for the problem class.
int presolveAnalyze(ZQ_context* zq) {
  const int n = zq->app_n;
  const int m = zq->app_m;
  zq->pre_n = n;
  zq->pre_m = m;
  zq->pre_nnzJ = zq->app_nnzJ;
  zq->pre_nnzH = zq->app_nnzH;
  copyArray(zq, &zq->pre_xLoBnds, zq->app_xLoBnds, n);
  copyArray(zq, &zq->pre_xUpBnds, zq->app_xUpBnds, n);
  copyArray(zq, &zq->pre_var_types, zq->var_types, zq->var_types ? n : 0);
  copyArray(zq, &zq->pre_con_lo_bnds, zq->con_lo_bnds, m);
  copyArray(zq, &zq->pre_con_up_bnds, zq->con_up_bnds, m);
  copyArray(zq, &zq->pre_con_types, zq->con_types, zq->con_types ? m : 0);
  identityMap(zq, &zq->pre_to_app_var, n);
  identityMap(zq, &zq->pre_to_app_con, m);
  identityMap(zq, &zq->app_to_pre_con, m);

  // Problem class flags and convexity stay unknown; the counts follow the
  // host's bounds.
  const int analysisDone = 1;
  // Resetting the whole record first means that fields not assigned below hold their defaults and
  // nothing from an earlier solve.
  zq->pclass = ZqProblemClass{};
  const double big = zq->opt.bndrange;
  int fixed = 0, finite = 0, eq = 0, ineq = 0;
  for (int j = 0; j < n; ++j) {
    const int t = bndType(zq->app_xLoBnds[j], zq->app_xUpBnds[j], big);
    if (t == 4) ++fixed;
    // A variable in [0, 1] adds 2 finite bounds and one with just a lower bound adds 1. A fixed
    // variable adds none here, since it is counted in fixed.
    if (t == 3) finite += 2;
    if (t == 1 || t == 2) ++finite;
  }
  for (int i = 0; i < m; ++i) {
    if (bndType(zq->con_lo_bnds[i], zq->con_up_bnds[i], big) == 4) {
      ++eq;
    } else {
      // Whatever is not an equality lands here, including a row with no finite bound.
      ++ineq;
    }
  }
  zq->pclass.pre_obj_type = zq->obj_type;
  zq->pclass.pre_num_eq = eq;
  zq->pclass.pre_num_ineq = ineq;
  zq->pclass.pre_num_fixed = fixed;
  zq->pclass.pre_num_finite_bnds = finite;
  // Fixed variables count like equalities: with n = 3, two equality rows and two fixed variables,
  // 3 < 4 sets the flag.
  zq->pclass.pre_more_eq_than_vars = n < eq + fixed;
  zq->pclass.analysis_done = analysisDone;
  zq->drv.num_tightened = 0;
  return 1;
}

void presolveTransform(ZQ_context*, ZqPresolve*) {}
void presolveUntransform(ZQ_context*, ZqPresolve*) {}
void presolvePostProcess(ZQ_context*, ZqPresolve*) {}

int presolveResetMPECSingletonVar(ZQ_context*, ZqPresolve*, int, int, const double*, const double*, double,
                                  double*, double*, double*, double*) {
  return 0;
}

int presolveRepairAppXC(ZQ_context*, ZqPresolve*, int, int, int, double) { return 0; }

// Starts the tightened bounds as copies of the host's. It has to run before
// set_var_apptightbounds_conicRHS, which returns at once while app_xLoTight is null.
void add_var_apptightbounds(ZQ_context* zq) {
  const int n = zq->app_n;
  copyArray(zq, &zq->app_xLoTight, zq->app_xLoBnds, n);
  copyArray(zq, &zq->app_xUpTight, zq->app_xUpBnds, n);
  zq->drv.tight_n = n;
}

void set_var_apptightbounds_conicRHS(ZQ_context* zq) {
  ZqModel* model = zq->model;
  if (!model || model->n_conic == 0 || !model->lin || !zq->app_xLoTight) return;
  // Flags the conic rows by host index, so the single pass over the linear terms below can test a
  // row in constant time.
  std::vector<char> isConic(size_t(std::max(zq->app_m, 1)), 0);
  for (int k = 0; k < model->n_conic; ++k) {
    const int con = model->conics[k]->con;
    if (con >= 0 && con < zq->app_m) isConic[size_t(con)] = 1;
  }
  const ZqLinear* lin = model->lin;
  for (int64_t e = 0; e < lin->con_nnz; ++e) {
    const int con = lin->con_cons[e];
    if (con < 0 || con >= zq->app_m || !isConic[size_t(con)]) continue;
    const int j = lin->con_vars[e];
    const double a = lin->con_vals[e];
    // A negative coefficient in a conic row lifts a negative lower bound to 0, and a positive one
    // cuts the upper bound to at most 0. Bounds are never loosened: a lower bound of 2 or an upper
    // bound of -1 stays.
    if (a < 0 && zq->app_xLoTight[j] < 0) zq->app_xLoTight[j] = 0.0;
    if (a > 0) zq->app_xUpTight[j] = std::min(0.0, zq->app_xUpTight[j]);
  }
}
