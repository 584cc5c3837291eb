// The presolved problem: identity copy, compression and index maps.
#include "presolve/presolved_problem.h"

#include <algorithm>
#include <cfloat>

#include "core/context.h"
#include "model/conic.h"
#include "model/model.h"
#include "options/option_rows.h"
#include "presolve/host_facts.h"
#include "presolve/presolve.h"
#include "presolve/sparse_storage.h"
#include "runtime/alloc.h"
#include "runtime/numeric.h"

namespace {

// The value is 2^-51, twice DBL_EPSILON. It decides whether two finite bounds are one equality
// (code 4) or a range (code 3), and so whether a row gets split in two.
constexpr double kMachEps = 4.440892098500626e-16;

// Counts the host rows with two distinct finite bounds. Such a row can become two presolved rows,
// so this is the largest number of extra rows.
int numRanges(const ZQ_context* zq) {
  int r = 0;
  for (int i = 0; i < zq->app_m; ++i) r += presolveHostConType(zq, i) == 3 ? 1 : 0;
  return r;
}

// Counts the Jacobian entries lying in range rows, which is the largest number of entries the
// second copies of those rows can add.
int64_t rangeEntries(const ZQ_context* zq) {
  int64_t r = 0;
  for (int64_t k = 0; k < zq->app_nnzJ; ++k) r += presolveHostConType(zq, zq->jac_index_cons[k]) == 3 ? 1 : 0;
  return r;
}

// Sizes every presolved array for the largest problem it can hold.
void allocPresolved(ZQ_context* zq) {
  const int n = std::max(zq->app_n, 1);
  // The worst case is that no row is removed and every range row is split: 10 rows with 3 ranges
  // need room for 13. The entry count follows the same rule.
  const int mMax = std::max(zq->app_m + numRanges(zq), 1);
  const int64_t jMax = std::max<int64_t>(zq->app_nnzJ + rangeEntries(zq), 1);
  zqAlloc(zq, &zq->pre_x, n);
  zqAlloc(zq, &zq->pre_obj_grad, n);
  zqAlloc(zq, &zq->pre_hessVector, n);
  zqAlloc(zq, &zq->app_hessVector, n);
  zqAlloc(zq, &zq->pre_var_types, n);
  zqAlloc(zq, &zq->pre_xLoBnds, n);
  zqAlloc(zq, &zq->pre_xUpBnds, n);
  zqAlloc(zq, &zq->pre_linear_vars, n);
  zqAlloc(zq, &zq->pre_to_app_var, n);
  zqAlloc(zq, &zq->app_to_pre_var, n);
  zqAlloc(zq, &zq->pre_cc_partner, n);
  zqAlloc(zq, &zq->pre_c, mMax);
  zqAlloc(zq, &zq->pre_con_lo_bnds, mMax);
  zqAlloc(zq, &zq->pre_con_up_bnds, mMax);
  zqAlloc(zq, &zq->pre_con_types, mMax);
  zqAlloc(zq, &zq->pre_twin, mMax);
  zqAlloc(zq, &zq->pre_to_app_con, mMax);
  // Row multipliers come first, twins included, and the variables' bound multipliers follow them,
  // hence the sum of both sizes.
  zqAlloc(zq, &zq->pre_lambda, mMax + n);
  zqAlloc(zq, &zq->app_to_pre_con, std::max(zq->app_m, 1));
  zqAlloc(zq, &zq->app_to_pre_con2, std::max(zq->app_m, 1));
  zqAlloc(zq, &zq->con_range_flags, std::max(zq->app_m, 1));
  zqAlloc(zq, &zq->pre_jac, jMax);
  zqAlloc(zq, &zq->pre_jac_index_vars, jMax);
  zqAlloc(zq, &zq->pre_jac_index_cons, jMax);
  zqAlloc(zq, &zq->pre_to_app_jac, jMax);
  zqAlloc(zq, &zq->app_to_pre_jac, std::max<int64_t>(zq->app_nnzJ, 1));
  const int pairs = std::max(zq->num_compcons, 1);
  // The extra app_m slots leave room for the implied pairs that presolveSetStructure appends
  // behind the host's own pairs.
  zqAlloc(zq, &zq->pre_cc_list1, pairs + zq->app_m);
  zqAlloc(zq, &zq->pre_cc_list2, pairs + zq->app_m);
}

// Per-variable linear-only flags and the strongest function type of the
// rows of each variable.
void variableFacts(ZQ_context* zq) {
  const int n = zq->app_n;
  // A variable that appears in no row keeps -1.
  std::fill(zq->var_max_func_type, zq->var_max_func_type + n, -1);
  for (int64_t k = 0; k < zq->app_nnzJ; ++k) {
    const int j = zq->jac_index_vars[k];
    const int t = zq->con_types ? zq->con_types[zq->jac_index_cons[k]] : 0;
    int& best = zq->var_max_func_type[j];
    // Type 0 outranks the others and sticks once seen; otherwise the largest type wins, with -1
    // counted as 1. Rows of types 1 and 3 give 3, while types 3 and 0 give 0 in either order.
    if (t == 0 || best == 0) {
      best = 0;
    } else {
      best = std::max(best, t == -1 ? 1 : t);
    }
  }
  const bool quadOrLinearObj =
      zq->obj_type == -1 || zq->obj_type == 1 || (zq->obj_type == 2 && !zq->role[kZqRoleSqpQp]);
  // The flags start from what the objective type permits, and the loops below only clear them.
  // Their order therefore does not matter, but none of them may set a flag back to 1.
  std::fill(zq->var_linear_only, zq->var_linear_only + n, quadOrLinearObj ? 1 : 0);
  bool allLinearCons = true;
  // A problem without rows leaves this true, while missing con_types with at least one row makes
  // it false.
  for (int i = 0; i < zq->app_m; ++i) allLinearCons = allLinearCons && zq->con_types && zq->con_types[i] == 1;
  zq->quad_obj_lin_cons = zq->obj_type == 2 && allLinearCons ? 1 : 0;
  // With any other objective all flags are already 0, so there is nothing left to clear.
  if (!quadOrLinearObj) return;
  const ZqModel* model = zq->model;
  if (model && model->obj_grad_kind) {
    for (int j = 0; j < n; ++j) {
      if (model->obj_grad_kind[j] == kGradQuadratic || model->obj_grad_kind[j] == kGradCallback) {
        zq->var_linear_only[j] = 0;
      }
    }
  }
  // An entry of the Hessian couples two variables nonlinearly, so both its row and its column
  // variable lose the flag.
  for (int64_t k = 0; k < zq->app_nnzH; ++k) {
    zq->var_linear_only[zq->hess_index_rows[k]] = 0;
    zq->var_linear_only[zq->hess_index_cols[k]] = 0;
  }
  for (int r = 0; model && r < model->n_conic; ++r) {
    const ZqConic* rec = model->conics[r];
    for (int64_t k = 0; k < rec->nnz; ++k) zq->var_linear_only[rec->vars[k]] = 0;
  }
  for (int64_t k = 0; k < zq->app_nnzJ; ++k) {
    const int t = zq->con_types ? zq->con_types[zq->jac_index_cons[k]] : 0;
    const bool nonlinearEntry = zq->jac_kinds && zq->jac_kinds[k] != kEntryLinear;
    // A variable in a row of type 2 can keep its flag if its own entry there is linear. Without
    // con_types the type reads as 0, which clears the flag of every variable that has an entry.
    if ((t != 1 && t != 2 && t != -1) || nonlinearEntry) zq->var_linear_only[zq->jac_index_vars[k]] = 0;
  }
}

// Writes one presolved entry and returns the next free position. A hostPos of -1 marks a
// coefficient without a host entry behind it.
int64_t copyJacEntry(ZQ_context* zq, int64_t hostPos, int64_t at, double value, int preVar, int preRow) {
  zq->pre_jac[at] = value;
  zq->pre_jac_index_vars[at] = preVar;
  zq->pre_jac_index_cons[at] = preRow;
  zq->pre_to_app_jac[at] = hostPos;
  return at + 1;
}

// Appends the twin copies of the kept entries of split rows.
void appendTwinEntries(ZQ_context* zq, int64_t kept) {
  // Freed even when no row is split, so a null pre_twin_jac means that there are no twin entries.
  zqFree(&zq->pre_twin_jac);
  bool anyRange = false;
  for (int i = 0; i < zq->app_m && !anyRange; ++i) anyRange = zq->con_range_flags[i] != 0;
  int64_t at = kept;
  if (anyRange) {
    initPreJacRangeIndexMapping(zq, kept);
    for (int64_t k = 0; k < kept; ++k) {
      const int row = zq->pre_jac_index_cons[k];
      const int twin = zq->pre_twin[row];
      // Entries of unsplit rows have no twin. For the others the copy goes behind all kept
      // entries: with 5 kept entries of which 1 and 3 lie in a split row, the copies land at 5 and
      // 6 and pre_nnzJ becomes 7.
      if (twin < 0 || row >= zq->pre_kept_m) continue;
      zq->pre_twin_jac[k] = at;
      // The copy carries the same host position as its original, so both take their value from one
      // host entry. The reverse map app_to_pre_jac names just the original, and pre_twin_jac leads
      // from there to the copy.
      at = copyJacEntry(zq, zq->pre_to_app_jac[k], at, zq->pre_jac[k], zq->pre_jac_index_vars[k], twin);
    }
  }
  zq->pre_kept_nnzJ = kept;
  zq->pre_nnzJ = at;
}

}  // namespace

// Returns 0 for no finite bound, 1 for lower only, 2 for upper only, 3 for a range and 4 for an
// equality. With inf = 1e20, the bounds 1 and 5 give 3, and 1 and 1e20 give 1.
int presolveBoundCode(double lo, double up, double inf) {
  const bool hasLo = lo > -inf;
  const bool hasUp = up < inf;
  if (hasLo && hasUp) return equalFloats(lo, up, kMachEps) ? 4 : 3;
  if (hasLo) return 1;
  if (hasUp) return 2;
  return 0;
}

// Classifies by the host's own bounds, not by those the presolve has moved, so the answer stays
// the same while reductions are made.
int presolveHostConType(const ZQ_context* zq, int i) {
  return presolveBoundCode(zq->con_lo_bnds[i], zq->con_up_bnds[i], zq->opt.bndrange);
}

// Gives the presolve its own working copies of the variable and row bounds, leaving the host's
// arrays untouched. The old copies are freed first, so a repeated call starts again from the
// host's values.
void initializePresolveArrays(ZQ_context* zq, int) {
  const int n = std::max(zq->app_n, 1);
  const int m = std::max(zq->app_m, 1);
  zqFree(&zq->app_xLoPresolve);
  zqFree(&zq->app_xUpPresolve);
  zqFree(&zq->daCLoBnd);
  zqFree(&zq->daCUpBnd);
  zqFree(&zq->var_lo_status);
  zqFree(&zq->var_up_status);
  zqAlloc(zq, &zq->app_xLoPresolve, n);
  zqAlloc(zq, &zq->app_xUpPresolve, n);
  zqAlloc(zq, &zq->daCLoBnd, m);
  zqAlloc(zq, &zq->daCUpBnd, m);
  zqAlloc(zq, &zq->var_lo_status, n);
  zqAlloc(zq, &zq->var_up_status, n);
  // The copy length is app_n and not the padded n, since the host's array may be empty where the
  // new one has one element.
  std::copy(zq->app_xLoBnds, zq->app_xLoBnds + zq->app_n, zq->app_xLoPresolve);
  std::copy(zq->app_xUpBnds, zq->app_xUpBnds + zq->app_n, zq->app_xUpPresolve);
  std::copy(zq->con_lo_bnds, zq->con_lo_bnds + zq->app_m, zq->daCLoBnd);
  std::copy(zq->con_up_bnds, zq->con_up_bnds + zq->app_m, zq->daCUpBnd);
}

// Sets up the presolved problem as an unreduced image of the host's and prepares the removal
// arrays. presolveSetStructure later overwrites this image with the compressed one, inside the
// same worst-case allocations.
void presolveInitialize(ZQ_context* zq, int) {
  const int n = zq->app_n;
  const int m = zq->app_m;
  // The release must come before allocPresolved, as it drops the arrays that are about to be sized
  // anew.
  presolveReleaseArrays(zq);
  allocPresolved(zq);
  zq->pre_n = n;
  std::copy(zq->app_x, zq->app_x + n, zq->pre_x);
  zq->pre_num_cont = zq->pre_num_int = zq->pre_num_bin = 0;
  for (int j = 0; j < n; ++j) {
    const int t = zq->var_types ? zq->var_types[j] : 0;
    zq->pre_var_types[j] = t;
    zq->pre_num_int += t == 1;
    zq->pre_num_bin += t == 2;
    // Type 1 is counted as integer and type 2 as binary. Every other value counts as continuous,
    // as does a problem without var_types.
    zq->pre_num_cont += t != 1 && t != 2;
    zq->pre_xLoBnds[j] = zq->app_xLoBnds[j];
    zq->pre_xUpBnds[j] = zq->app_xUpBnds[j];
    zq->pre_obj_grad[j] = zq->obj_grad ? zq->obj_grad[j] : 0.0;
  }
  int ranges = 0;
  for (int i = 0; i < m; ++i) {
    zq->con_range_flags[i] = presolveHostConType(zq, i) == 3 ? 1 : 0;
    ranges += zq->con_range_flags[i];
  }
  // The second halves of range rows are only counted here. Their bounds, types and links are
  // filled in by presolveSetStructure, and until then pre_twin is -1 throughout.
  zq->pre_m = m + ranges;
  zq->pre_kept_m = m;
  for (int i = 0; i < m; ++i) {
    zq->pre_con_types[i] = zq->con_types ? zq->con_types[i] : 0;
    zq->pre_con_lo_bnds[i] = zq->con_lo_bnds[i];
    zq->pre_con_up_bnds[i] = zq->con_up_bnds[i];
  }
  std::fill(zq->pre_twin, zq->pre_twin + std::max(zq->pre_m, 1), -1);
  zq->pre_nnzJ = zq->app_nnzJ + rangeEntries(zq);
  zq->pre_kept_nnzJ = zq->app_nnzJ;
  for (int64_t k = 0; k < zq->app_nnzJ; ++k) {
    zq->pre_jac_index_vars[k] = zq->jac_index_vars[k];
    zq->pre_jac_index_cons[k] = zq->jac_index_cons[k];
  }
  std::fill(zq->pre_to_app_jac, zq->pre_to_app_jac + std::max<int64_t>(zq->pre_nnzJ, 1), int64_t(-1));
  if (zq->lambda) {
    std::copy(zq->lambda, zq->lambda + m, zq->pre_lambda);
    std::copy(zq->lambda + m, zq->lambda + m + n, zq->pre_lambda + m);
  }
  zq->pre_num_compcons = zq->num_compcons;
  // The partner map is symmetric, and -1 means that the variable belongs to no pair.
  std::fill(zq->pre_cc_partner, zq->pre_cc_partner + std::max(n, 1), -1);
  for (int p = 0; p < zq->num_compcons; ++p) {
    zq->pre_cc_list1[p] = zq->ccidx_list1[p];
    zq->pre_cc_list2[p] = zq->ccidx_list2[p];
    zq->pre_cc_partner[zq->ccidx_list1[p]] = zq->ccidx_list2[p];
    zq->pre_cc_partner[zq->ccidx_list2[p]] = zq->ccidx_list1[p];
  }
  for (int j = 0; j < n; ++j) {
    // Normalised to 0 or 1: only the host value 1 counts as linear.
    zq->pre_linear_vars[j] = zq->linear_vars ? (zq->linear_vars[j] == 1) : 0;
  }
  zqAlloc(zq, &zq->var_max_func_type, std::max(n, 1));
  zqAlloc(zq, &zq->var_linear_only, std::max(n, 1));
  variableFacts(zq);
  // Removal arrays.
  zqFree(&zq->var_removed);
  zqAlloc(zq, &zq->var_removed, std::max(n, 1));
  zqAlloc(zq, &zq->con_removed, std::max(m, 1));
  zqAlloc(zq, &zq->var_remove_reason, std::max(n, 1));
  zqAlloc(zq, &zq->con_remove_reason, std::max(m, 1));
  zqAlloc(zq, &zq->cc_pair_removed, std::max(zq->num_compcons, 1));
  zqAlloc(zq, &zq->cc_pair_resolved, std::max(zq->num_compcons, 1));
  zqAlloc(zq, &zq->cLoImplied, std::max(m, 1));
  zqAlloc(zq, &zq->cUpImplied, std::max(m, 1));
  // The implied row bounds start at the host's bounds, so a row about which nothing is deduced
  // reads as unchanged.
  std::copy(zq->con_lo_bnds, zq->con_lo_bnds + m, zq->cLoImplied);
  std::copy(zq->con_up_bnds, zq->con_up_bnds + m, zq->cUpImplied);
  for (int j = 0; j < n; ++j) zq->app_to_pre_var[j] = zq->pre_to_app_var[j] = j;
  for (int i = 0; i < m; ++i) zq->app_to_pre_con[i] = zq->pre_to_app_con[i] = i;
  for (int64_t k = 0; k < zq->app_nnzJ; ++k) zq->app_to_pre_jac[k] = k;
}

// Packs the kept variables to the front in host order and returns how many there are. With
// variable 1 of 4 removed, app_to_pre_var becomes 0, -1, 1, 2 and pre_to_app_var starts 0, 2, 3.
// pre_m must already be final, because the bound multipliers are stored behind the rows.
int presolveUpdateVarInfo(ZQ_context* zq) {
  zq->pre_num_cont = zq->pre_num_int = zq->pre_num_bin = 0;
  zq->drv.num_tightened = 0;
  // The presolve's bounds are used when the presolve option is 1, or when the problem has both
  // complementarity pairs and linear rows, and in either case only if the arrays exist.
  const bool usePresolveBounds =
      (zq->opt.presolve == 1 || (zq->num_compcons > 0 && zq->num_linear_cons > 0)) && zq->app_xLoPresolve;
  int i = 0;
  for (int j = 0; j < zq->app_n; ++j) {
    if (zq->var_removed[j]) {
      zq->app_to_pre_var[j] = -1;
      continue;
    }
    zq->app_to_pre_var[j] = i;
    zq->pre_to_app_var[i] = j;
    zq->pre_x[i] = zq->app_x[j];
    const int t = zq->var_types ? zq->var_types[j] : 0;
    zq->pre_var_types[i] = t;
    zq->pre_num_int += t == 1;
    zq->pre_num_bin += t == 2;
    zq->pre_num_cont += t != 1 && t != 2;
    double lo = usePresolveBounds ? zq->app_xLoPresolve[j] : zq->app_xLoBnds[j];
    double up = usePresolveBounds ? zq->app_xUpPresolve[j] : zq->app_xUpBnds[j];
    // For integer and binary variables the bounds may shrink but never reach outside the host's.
    if (t == 1 || t == 2) {
      lo = std::max(lo, zq->app_xLoBnds[j]);
      up = std::min(up, zq->app_xUpBnds[j]);
    }
    zq->pre_xLoBnds[i] = lo;
    zq->pre_xUpBnds[i] = up;
    // Counts variables, not bounds: one whose lower and upper bound both moved inwards adds 1.
    if (lo > zq->app_xLoBnds[j] || up < zq->app_xUpBnds[j]) ++zq->drv.num_tightened;
    zq->pre_linear_vars[i] = presolveVarIsLinear(zq, j);
    zq->pre_lambda[zq->pre_m + i] = zq->lambda ? zq->lambda[zq->app_m + j] : 0.0;
    ++i;
  }
  return i;
}

// Turns the removal flags into the compressed problem. The order matters: rows are numbered first,
// which fixes pre_m, then variables, then the Jacobian, which needs both maps, and last the pairs.
void presolveSetStructure(ZQ_context* zq, int* varShift, int* conShift, const double* cLo, const double* cUp) {
  const double inf = zq->opt.bndrange;
  const int m = zq->app_m;
  int kept = 0;
  for (int i = 0; i < m; ++i) kept += zq->con_removed[i] ? 0 : 1;
  zq->pre_kept_m = kept;
  // Twins are numbered behind all kept rows, so the total of kept rows has to be known before the
  // loop. With host row 1 of 4 removed and row 2 a range, rows 0, 2 and 3 become 0, 1 and 2, the
  // twin of row 2 becomes 3, and pre_m is 4.
  int nextTwin = kept;
  int k = 0;
  // Cleared over the full worst-case length, so no link from an earlier numbering survives beyond
  // the rows used now.
  std::fill(zq->pre_twin, zq->pre_twin + std::max(m + numRanges(zq), 1), -1);
  for (int i = 0; i < m; ++i) {
    zq->app_to_pre_con2[i] = -1;
    if (zq->con_removed[i]) {
      zq->app_to_pre_con[i] = -1;
      continue;
    }
    zq->app_to_pre_con[i] = k;
    zq->pre_to_app_con[k] = i;
    zq->pre_con_types[k] = zq->con_types ? zq->con_types[i] : 0;
    zq->pre_con_lo_bnds[k] = cLo[i];
    zq->pre_con_up_bnds[k] = cUp[i];
    zq->pre_lambda[k] = zq->lambda ? zq->lambda[i] : 0.0;
    if (zq->con_range_flags[i] && presolveHostConType(zq, i) == 3) {
      // The host row is a range, but it is split only if both working bounds are still finite. If
      // the presolve dropped a side, the row stays single and its flag is cleared.
      if (cLo[i] > -inf && cUp[i] < inf) {
        const int t = nextTwin++;
        // The kept row takes the lower side and the twin the upper side: 1 <= c <= 5 becomes [1,
        // DBL_MAX] in row k and [-DBL_MAX, 5] in row t. Both map back to host row i.
        zq->pre_con_lo_bnds[t] = -DBL_MAX;
        zq->pre_con_up_bnds[t] = cUp[i];
        zq->pre_con_types[t] = zq->pre_con_types[k];
        zq->pre_con_up_bnds[k] = DBL_MAX;
        zq->pre_to_app_con[t] = i;
        zq->pre_twin[k] = t;
        zq->pre_twin[t] = k;
        zq->app_to_pre_con2[i] = t;
      } else {
        zq->con_range_flags[i] = 0;
      }
    } else {
      zq->con_range_flags[i] = 0;
    }
    ++k;
  }
  // Must be set before presolveUpdateVarInfo, which writes the bound multipliers from position
  // pre_m on.
  zq->pre_m = nextTwin;

  zq->pre_n = presolveUpdateVarInfo(zq);
  if (zq->pre_n == 0 && zq->app_n > 0) {
    // Keep one variable: the first removed one comes back.
    const int j = 0;
    // Every variable was removed at this point, so the first one is host variable 0. Its flag is
    // cleared before the shifts and the Jacobian are built, so that they count it as kept.
    zq->var_removed[j] = 0;
    zq->app_to_pre_var[j] = 0;
    zq->pre_to_app_var[0] = j;
    zq->pre_x[0] = zq->app_x[j];
    zq->pre_var_types[0] = zq->var_types ? zq->var_types[j] : 0;
    zq->pre_xLoBnds[0] = zq->app_xLoPresolve ? zq->app_xLoPresolve[j] : zq->app_xLoBnds[j];
    zq->pre_xUpBnds[0] = zq->app_xUpPresolve ? zq->app_xUpPresolve[j] : zq->app_xUpBnds[j];
    zq->pre_linear_vars[0] = presolveVarIsLinear(zq, j);
    zq->pre_lambda[zq->pre_m] = zq->lambda ? zq->lambda[m + j] : 0.0;
    zq->pre_n = 1;
  }

  for (int j = 0; j < zq->app_n; ++j) {
    // Running count of removed variables up to and including j; a kept variable j has presolved
    // index j - varShift[j]. With 1 and 3 of 5 removed the shifts are 0, 1, 1, 2, 2, and variable
    // 4 maps to 2. conShift does the same for rows.
    varShift[j] = (j > 0 ? varShift[j - 1] : 0) + (zq->var_removed[j] ? 1 : 0);
  }
  for (int i = 0; i < m; ++i) conShift[i] = (i > 0 ? conShift[i - 1] : 0) + (zq->con_removed[i] ? 1 : 0);

  // While the row store exists it holds the coefficients as the reductions left them, so it takes
  // precedence over the host's Jacobian.
  if (zq->presolve && zq->presolve->rowStore) {
    initPreJacFromPresolvingJac(zq, varShift, conShift);
  } else {
    initPreJacFromAppJac(zq, varShift, conShift);
  }

  // Complementarity pairs of kept variables.
  int pairs = 0;
  std::fill(zq->pre_cc_partner, zq->pre_cc_partner + std::max(zq->app_n, 1), -1);
  for (int p = 0; p < zq->num_compcons; ++p) {
    const int a = zq->ccidx_list1[p];
    const int b = zq->ccidx_list2[p];
    // A pair needs both its variables, so losing one drops the pair from the lists; the flag
    // records this under the host's pair index.
    if (zq->var_removed[a] || zq->var_removed[b]) {
      zq->cc_pair_removed[p] = 1;
      continue;
    }
    zq->pre_cc_list1[pairs] = zq->app_to_pre_var[a];
    zq->pre_cc_list2[pairs] = zq->app_to_pre_var[b];
    zq->pre_cc_partner[zq->app_to_pre_var[a]] = zq->app_to_pre_var[b];
    zq->pre_cc_partner[zq->app_to_pre_var[b]] = zq->app_to_pre_var[a];
    ++pairs;
  }
  const ZqPresolve* rec = zq->presolve;
  if (rec && rec->impliedComps && rec->num_implied_compcons > 0) {
    for (int q = 0; q < rec->num_implied_compcons; ++q) {
      // Implied pairs are stored with host indices and need the map; a negative result means that
      // the variable has since left the problem.
      const int a = zq->app_to_pre_var[rec->impliedComps[q].firstVar];
      const int b = zq->app_to_pre_var[rec->impliedComps[q].secondVar];
      if (a < 0 || b < 0) continue;
      zq->pre_cc_list1[pairs] = a;
      zq->pre_cc_list2[pairs] = b;
      // There is one partner slot per variable, so for a variable in several pairs the last one
      // written stays. The two lists still hold all the pairs.
      zq->pre_cc_partner[a] = b;
      zq->pre_cc_partner[b] = a;
      ++pairs;
    }
    zq->pclass.is_mpec = 1;
  }
  zq->pre_num_compcons = pairs;

  // The bound multipliers were written behind the kept rows while pre_m
  // already counted the twins: pre_lambda holds them behind all rows, and
  // the twin rows start with 0.
  for (int t = kept; t < zq->pre_m; ++t) zq->pre_lambda[t] = 0.0;
}

// Creates a fresh map from kept entry to twin entry, with -1 for entries whose row is not split.
void initPreJacRangeIndexMapping(ZQ_context* zq, int64_t count) {
  zqFree(&zq->pre_twin_jac);
  zqAlloc(zq, &zq->pre_twin_jac, std::max<int64_t>(count, 1));
  std::fill(zq->pre_twin_jac, zq->pre_twin_jac + std::max<int64_t>(count, 1), int64_t(-1));
}

// Keeps the host's entry order and links each surviving entry in both directions. Both index maps
// must be current, as they supply the new variable and row numbers.
void initPreJacFromAppJac(ZQ_context* zq, int*, int*) {
  int64_t at = 0;
  for (int64_t k = 0; k < zq->app_nnzJ; ++k) {
    const int j = zq->jac_index_vars[k];
    const int i = zq->jac_index_cons[k];
    if (zq->var_removed[j] || zq->con_removed[i]) {
      zq->app_to_pre_jac[k] = -1;
      continue;
    }
    zq->app_to_pre_jac[k] = at;
    // Before the host Jacobian exists the values are 0, but the pattern and the links are already
    // complete.
    at = copyJacEntry(zq, k, at, zq->jac ? zq->jac[k] : 0.0, zq->app_to_pre_var[j], zq->app_to_pre_con[i]);
  }
  appendTwinEntries(zq, at);
}

// Builds the Jacobian row by row from the row store, so entries come out ordered by presolved row
// and not in host order.
void initPreJacFromPresolvingJac(ZQ_context* zq, int*, int*) {
  const SparseStorage* rs = zq->presolve->rowStore;
  // Host entries are linked only where the row store still holds the same
  // value; a coefficient changed by the presolve has no host counterpart.
  std::fill(zq->app_to_pre_jac, zq->app_to_pre_jac + std::max<int64_t>(zq->app_nnzJ, 1), int64_t(-1));
  ZqWork<double> hostValues(zq, zq->app_nnzJ);
  presolveHostJacValues(zq, hostValues.get());
  HostJacLookup lookup(zq);
  int64_t at = 0;
  for (int i = 0; i < zq->app_m; ++i) {
    if (zq->con_removed[i]) continue;
    const int row = zq->app_to_pre_con[i];
    // The lookup works on one host row at a time, so it has to be opened on row i before find is
    // asked for that row's variables.
    lookup.open(i);
    for (int64_t p = rs->rows[i].start; p < rs->rows[i].end; ++p) {
      const int j = rs->cols[p];
      if (zq->var_removed[j]) continue;
      const int64_t host = lookup.find(j);
      // The comparison is exact on purpose. An entry created by a substitution has no host
      // position, and a coefficient of 1.5 that was 2.0 in the host no longer matches; both are
      // stored with host position -1 and keep the row store's value.
      const bool same = host >= 0 && hostValues[host] == rs->values[p];
      if (same) zq->app_to_pre_jac[host] = at;
      at = copyJacEntry(zq, same ? host : -1, at, rs->values[p], zq->app_to_pre_var[j], row);
    }
  }
  appendTwinEntries(zq, at);
}

// Counts the stored entries whose row and variable are both kept. For the row store this is the
// number initPreJacFromPresolvingJac writes before the twin copies are added.
int64_t countNbJacobianNNZ(ZQ_context* zq, const SparseStorage* s) {
  int64_t count = 0;
  for (int i = 0; i < s->nRows; ++i) {
    if (zq->con_removed[i]) continue;
    for (int64_t p = s->rows[i].start; p < s->rows[i].end; ++p) count += zq->var_removed[s->cols[p]] ? 0 : 1;
  }
  return count;
}

// Builds the pattern of the presolved Hessian by rows, after app_to_pre_var and pre_n are final.
// The row starts are allocated for every Hessian option, so they can be read even when there are
// no entries.
void presolveHess(ZQ_context* zq) {
  const int n = zq->pre_n;
  zqFree(&zq->pre_hess_row_starts);
  zqFree(&zq->pre_hess_cols64);
  zqFree(&zq->pre_hess);
  zqFree(&zq->pre_hess_index_rows);
  zqFree(&zq->pre_hess_index_cols);
  zqAlloc(zq, &zq->pre_hess_row_starts, int64_t(n) + 1);
  std::fill(zq->pre_hess_row_starts, zq->pre_hess_row_starts + n + 1, int64_t(0));
  const int hessopt = zq->eff.hessopt;
  if (hessopt == optWord("hessopt", "exact") || hessopt == optWord("hessopt", "gauss_newton")) {
    int64_t count = 0;
    for (int64_t k = 0; k < zq->app_nnzH; ++k) {
      const int a = zq->app_to_pre_var[zq->hess_index_rows[k]];
      const int b = zq->app_to_pre_var[zq->hess_index_cols[k]];
      if (a < 0 || b < 0) continue;
      // Counting into slot a + 1 lets the running sum below turn counts into starts in place: row
      // counts 2, 0 and 3 give starts 0, 2, 2 and 5.
      ++zq->pre_hess_row_starts[a + 1];
      ++count;
    }
    for (int r = 0; r < n; ++r) zq->pre_hess_row_starts[r + 1] += zq->pre_hess_row_starts[r];
    zq->pre_nnzH = count;
    const int64_t size = std::max<int64_t>(count, 1);
    zqAlloc(zq, &zq->pre_hess, size);
    zqAlloc(zq, &zq->pre_hess_index_rows, size);
    zqAlloc(zq, &zq->pre_hess_index_cols, size);
    zqAlloc(zq, &zq->pre_hess_cols64, size);
    ZqWork<int64_t> fill(zq, n);
    for (int64_t k = 0; k < zq->app_nnzH; ++k) {
      const int a = zq->app_to_pre_var[zq->hess_index_rows[k]];
      const int b = zq->app_to_pre_var[zq->hess_index_cols[k]];
      if (a < 0 || b < 0) continue;
      // The second pass places entries by row start plus the number already placed in that row, so
      // entries of a row keep their host order. Kept variables are numbered in host order too, so
      // an entry stays on the same side of the diagonal.
      const int64_t at = zq->pre_hess_row_starts[a] + fill[a]++;
      zq->pre_hess_index_rows[at] = a;
      zq->pre_hess_index_cols[at] = b;
      zq->pre_hess_cols64[at] = b;
    }
  } else if (hessopt == optWord("hessopt", "bfgs") || hessopt == optWord("hessopt", "sr1")) {
    // The dense upper triangle, counted in 64 bits.
    const int64_t nn = n;
    // For n = 4 this is 6 entries above the diagonal plus 4 on it, 10 in total. Widening n first
    // keeps the product from overflowing an int.
    zq->pre_nnzH = nn * (nn - 1) / 2 + nn;
    const int64_t size = std::max<int64_t>(zq->pre_nnzH, 1);
    zqAlloc(zq, &zq->pre_hess, size);
    zqAlloc(zq, &zq->pre_hess_index_rows, size);
    zqAlloc(zq, &zq->pre_hess_index_cols, size);
    zqAlloc(zq, &zq->pre_hess_cols64, size);
    int64_t at = 0;
    // For n = 3 the rows hold 3, 2 and 1 entries, so the row starts are 0, 3, 5 and 6.
    for (int r = 0; r < n; ++r) {
      zq->pre_hess_row_starts[r] = at;
      for (int c = r; c < n; ++c, ++at) {
        zq->pre_hess_index_rows[at] = r;
        zq->pre_hess_index_cols[at] = c;
        zq->pre_hess_cols64[at] = c;
      }
    }
    zq->pre_hess_row_starts[n] = at;
  } else {
    // Any other option has no stored Hessian: the index and value arrays stay released and the row
    // starts remain all 0.
    zq->pre_nnzH = 0;
  }
}

// Drops the removed variables' columns from the least-squares Jacobian. It reads app_to_pre_var,
// so it must run after presolveSetStructure.
void presolveLSQ(ZQ_context* zq) {
  if (!zq->lsq) return;
  zqFree(&zq->pre_lsq_jac);
  zqFree(&zq->pre_lsq_row_starts);
  zqFree(&zq->pre_lsq_cols);
  // Without a row-wise pattern there is nothing to filter, so the host's count is taken over and
  // the three arrays stay released.
  if (!zq->lsq_csr_ptr || !zq->lsq_csr_col) {
    zq->pre_lsq_nnzJ = zq->lsq_nnzJ;
    return;
  }
  const int r = zq->lsq_r;
  zqAlloc(zq, &zq->pre_lsq_row_starts, int64_t(r) + 1);
  int64_t count = 0;
  for (int q = 0; q < r; ++q) {
    // Residual rows are all kept, even those that lose every entry; such a row just has equal
    // start and end.
    zq->pre_lsq_row_starts[q] = count;
    for (int64_t p = zq->lsq_csr_ptr[q]; p < zq->lsq_csr_ptr[q + 1]; ++p) {
      count += zq->app_to_pre_var[zq->lsq_csr_col[p]] >= 0 ? 1 : 0;
    }
  }
  zq->pre_lsq_row_starts[r] = count;
  zq->pre_lsq_nnzJ = count;
  zqAlloc(zq, &zq->pre_lsq_jac, std::max<int64_t>(count, 1));
  zqAlloc(zq, &zq->pre_lsq_cols, std::max<int64_t>(count, 1));
  int64_t at = 0;
  for (int q = 0; q < r; ++q) {
    // This pass applies the same test as the counting pass, so it fills exactly the counted
    // entries and the row starts match. Missing host values are stored as 0.
    for (int64_t p = zq->lsq_csr_ptr[q]; p < zq->lsq_csr_ptr[q + 1]; ++p) {
      const int j = zq->app_to_pre_var[zq->lsq_csr_col[p]];
      if (j < 0) continue;
      zq->pre_lsq_cols[at] = j;
      zq->pre_lsq_jac[at] = zq->lsq_csr_val ? zq->lsq_csr_val[p] : 0.0;
      ++at;
    }
  }
}
