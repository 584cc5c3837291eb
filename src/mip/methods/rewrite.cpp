/*
 * Solves a host model after replacing chosen integer variables, and writes the result back to the
 * host context. Marked variables become continuous in a second context, and those with mark 2 also
 * gain a partner variable, a linear equality and a complementarity pair. MODELconstruct, MODELinit
 * and MODELsolve run in that order, then MODELfree and last MODELdestruct. Host variables and
 * constraints keep their indices and the additions follow them, so results return by copying
 * leading parts of arrays.
 */
#include "mip/methods/rewrite.h"

#include <algorithm>
#include <vector>

#include "core/context.h"
#include "core/output.h"
#include "options/option_copy.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

// Marks each host variable by its effective strategy; counts relaxed and
// transformed variables.
void markVariables(ZQ_context* zq, int* marks, int* relaxed, int* transformed) {
  *relaxed = 0;
  *transformed = 0;
  for (int j = 0; j < zq->app_n; ++j) {
    const int own = zq->mip.intvar_strategies ? zq->mip.intvar_strategies[j] : -1;
    // A negative strategy of the variable's own means that the option for the whole model decides.
    const int strategy = own >= 0 ? own : zq->opt.mip_intvar_strategy;
    const int type = zq->var_types ? zq->var_types[j] : 0;
    marks[j] = 0;
    if ((type == 1 || type == 2) && strategy == 1) marks[j] = 1;
    // Only type 2 can be transformed. A type 1 variable under strategy 2 keeps mark 0, and so its
    // integer type.
    if (type == 2 && strategy == 2) marks[j] = 2;
    if (marks[j] == 1) ++*relaxed;
    if (marks[j] == 2) ++*transformed;
  }
}

void report(ZQ_context* zq, int relaxed, int transformed) {
  if (relaxed + transformed == 0) return;
  zql_printf(zq, "\nModel with integer variables has been modified.\n");
  // The option is named only when it is itself set. Marks that come from single variables'
  // strategies show up in the counts alone.
  if (zq->opt.mip_intvar_strategy == optWord("mip_intvar_strategy", "relax"))
    zql_printf(zq, "Option 'mip_intvar_strategy' is set to 'relax'.\n");
  if (zq->opt.mip_intvar_strategy == optWord("mip_intvar_strategy", "mpec"))
    zql_printf(zq, "Option 'mip_intvar_strategy' is set to 'mpec'.\n");
  if (relaxed == 1) zql_printf(zq, "Relaxing %d integer variable.\n", relaxed);
  if (relaxed > 1) zql_printf(zq, "Relaxing %d integer variables.\n", relaxed);
  if (transformed == 1) zql_printf(zq, "Transforming %d binary variable to a complementarity constraint.\n", transformed);
  if (transformed > 1) {
    zql_printf(zq, "Transforming %d binary variables to complementarity constraints.\n", transformed);
  }
}

// Builds the rewritten model on the sub-context: 0 or the failure code.
int buildSubModel(ZQ_context* zq, ZqRewrite* rec, int b) {
  ZQ_context* sub = rec->sub;
  const int n = zq->app_n;
  const int m = zq->app_m;
  if (zq->routines.copy_problem(zq, sub, 1, 0) != 0) return ZQ_RC_INTERNAL_ERROR;
  // The copy carries no integer strategies: it is solved as it stands.
  zqFree(&sub->mip.intvar_strategies);
  sub->mip.num_relax_intvars = 0;
  sub->mip.num_mpec_intvars = 0;
  copyNondefaultOptions(zq, sub);
  // The rewritten model is searched as the host asked: its node, solve and
  // gap limits too (a search without them may branch without end).
  copyNondefaultMipOptions(zq, sub);
  copyNondefaultParallelOptions(zq, sub);
  ZqOptions& so = sub->opt;
  // These assignments must follow the option copies, which could overwrite them. The tighter limit
  // wins: 100 against a MIP limit of 60 gives 60.
  so.maxtimecpu = std::min(zq->opt.maxtimecpu, zq->opt.mip_maxtimecpu);
  so.maxtime_real = std::min(zq->opt.maxtime_real, zq->opt.mip_maxtimereal);
  so.ms_maxtime_cpu = std::min(zq->opt.ms_maxtime_cpu, zq->opt.mip_maxtimecpu);
  so.ms_maxtime_real = std::min(zq->opt.ms_maxtime_real, zq->opt.mip_maxtimereal);
  // With strategy 0 and no strategies of single variables, the markVariables rule marks nothing,
  // so the rewritten model is not rewritten again.
  so.mip_intvar_strategy = 0;
  so.datacheck = 0;

  // Entry k ties a binary to added variable n + k and added constraint m + k. With n = 5, m = 3
  // and marks 0 2 1 2 0, the entries are 1 and 3, the partners are variables 5 and 6, and the
  // constraints are 3 and 4.
  std::vector<int> pairVar;  // transformed binaries in increasing order
  for (int j = 0; j < n; ++j) {
    if (rec->marks[j] == 2) pairVar.push_back(j);
  }
  if (b > 0 && ZQ_add_vars(sub, b, nullptr) != 0) return ZQ_RC_INTERNAL_ERROR;
  std::vector<double> lo(zq->app_xLoBnds, zq->app_xLoBnds + n), up(zq->app_xUpBnds, zq->app_xUpBnds + n);
  // Resizing keeps the host's bounds and gives each partner the range 0 to 1.
  lo.resize(n + b, 0.0);
  up.resize(n + b, 1.0);
  std::vector<int> types(n + b, 0);
  // A marked variable turns continuous here whether relaxed or transformed. Partners keep type 0
  // as well.
  for (int j = 0; j < n; ++j) types[j] = rec->marks[j] != 0 ? 0 : (zq->var_types ? zq->var_types[j] : 0);
  if (ZQ_set_var_lobnds_all(sub, lo.data()) != 0 || ZQ_set_var_upbnds_all(sub, up.data()) != 0 ||
      ZQ_set_var_types_all(sub, types.data()) != 0) {
    return ZQ_RC_INTERNAL_ERROR;
  }
  // Each added constraint is the equality binary + partner = 1, with both coefficients and both
  // bounds equal to 1.
  if (b > 0) {
    std::vector<int> cons(b), rows, cols;
    std::vector<double> ones(b, 1.0), coefs(2 * b, 1.0);
    if (ZQ_add_cons(sub, b, cons.data()) != 0) return ZQ_RC_INTERNAL_ERROR;
    for (int k = 0; k < b; ++k) {
      rows.push_back(m + k);
      cols.push_back(pairVar[k]);
      rows.push_back(m + k);
      cols.push_back(n + k);
    }
    if (ZQ_set_con_lobnds(sub, b, cons.data(), ones.data()) != 0 ||
        ZQ_set_con_upbnds(sub, b, cons.data(), ones.data()) != 0 ||
        ZQ_add_con_linear_struct(sub, 2 * b, rows.data(), cols.data(), coefs.data()) != 0) {
      return ZQ_RC_INTERNAL_ERROR;
    }
  }
  if (!zq->no_initpt) {
    std::vector<double> x0(zq->app_x, zq->app_x + n);
    // The partner starts where its equality already holds: a binary starting at 0.3 gets 0.7.
    for (int k = 0; k < b; ++k) x0.push_back(1.0 - zq->app_x[pairVar[k]]);
    if (ZQ_set_var_primal_init_values_all(sub, x0.data()) != 0) return ZQ_RC_INTERNAL_ERROR;
  }
  if (!zq->no_initlambda && zq->lambda) {
    // Multipliers are stored with constraints first and variables after them, so each part is
    // padded with zeros separately.
    std::vector<double> conPart(zq->lambda, zq->lambda + m), varPart(zq->lambda + m, zq->lambda + m + n);
    conPart.resize(m + b, 0.0);
    varPart.resize(n + b, 0.0);
    if (ZQ_set_con_dual_init_values_all(sub, conPart.data()) != 0 ||
        ZQ_set_var_dual_init_values_all(sub, varPart.data()) != 0) {
      return ZQ_RC_INTERNAL_ERROR;
    }
  }
  // Complementarity makes one of the two nonnegative variables zero. As they sum to 1, the binary
  // can then only be 0 or 1, although it is continuous.
  if (zq->num_compcons + b > 0 && b > 0) {
    std::vector<int> first, second;
    for (int k = 0; k < b; ++k) {
      first.push_back(pairVar[k]);
      second.push_back(n + k);
    }
    const int r = ZQL_addcompcons(sub, b, first.data(), second.data());
    // Out of memory keeps its own code, while other failures become an internal error.
    if (r != 0) return r == ZQ_RC_OUT_OF_MEMORY ? ZQ_RC_OUT_OF_MEMORY : ZQ_RC_INTERNAL_ERROR;
  }
  if (zq->linearvars_given && zq->linear_vars) {
    std::vector<int> flags(zq->linear_vars, zq->linear_vars + n);
    // Partners are flagged linear because the rows added for them are linear.
    flags.resize(n + b, 1);
    if (ZQL_set_linearvars(sub, flags.data()) != 0) return ZQ_RC_INTERNAL_ERROR;
  }
  for (int k = 0; k < b; ++k) ZQL_set_mpecslackvar(sub, n + k, 1);
  return 0;
}

}  // namespace

ZqRewrite* MODELconstruct(ZQ_context* zq) {
  ZqRewrite* rec = nullptr;
  zql_malloc(zq, reinterpret_cast<void**>(&rec), sizeof(ZqRewrite));
  rec->zq = zq;
  return rec;
}

// On failure the code is returned with the record still owning what was allocated, for MODELfree
// to release.
int MODELinit(ZQ_context* zq, ZqRewrite* rec) {
  zqAlloc(zq, &rec->marks, std::max(zq->app_n, 1));
  zql_malloc(zq, reinterpret_cast<void**>(&rec->info), sizeof(ZqRewriteInfo));
  int relaxed = 0, b = 0;
  markVariables(zq, rec->marks, &relaxed, &b);
  report(zq, relaxed, b);
  ZqRewriteInfo* info = rec->info;
  info->n = zq->app_n;
  info->m = zq->app_m;
  info->nnzJ = zq->app_nnzJ;
  info->nnzH = zq->app_nnzH;
  info->sub_n = zq->app_n + b;
  info->sub_m = zq->app_m + b;
  // Each added equality has two Jacobian entries.
  info->sub_nnzJ = zq->app_nnzJ + 2LL * b;
  info->host = zq;
  info->marks = rec->marks;
  if (!zq->routines.new_subproblem) return ZQ_RC_INTERNAL_ERROR;
  // The info record is filled first because modelPuts prints through its host field.
  rec->sub = zq->routines.new_subproblem(zq, modelPuts, info, info, kZqKindMipCopy);
  if (!rec->sub) return ZQ_RC_INTERNAL_ERROR;
  info->sub = rec->sub;
  return buildSubModel(zq, rec, b);
}

// Returns the code of ZQ_solve, while the status read back with the solution goes to the host's
// return_code.
int MODELsolve(ZqRewrite* rec, double* x, double* lambda, double* obj, void* userParams) {
  ZQ_context* zq = rec->zq;
  ZQ_context* sub = rec->sub;
  ZqRewriteInfo* info = rec->info;
  info->user = userParams;
  // The host's routines of the copied model receive the host's pointer.
  sub->user_params = userParams ? userParams : zq->user_params;
  const int rc = ZQ_solve(sub);

  const int n = zq->app_n;
  const int m = zq->app_m;
  std::vector<double> sx(info->sub_n), sl(info->sub_n + info->sub_m), sc(std::max(info->sub_m, 1));
  int status = 0;
  double sobj = 0.0;
  ZQL_get_solution(sub, &status, &sobj, sx.data(), sl.data());
  zq->return_code = status;
  zq->obj_value = sobj;
  std::copy_n(sx.data(), n, zq->app_x);
  if (zq->lambda) {
    std::copy_n(sl.data(), m, zq->lambda);
    // Variable multipliers begin after all constraints of the rewritten model. With m = 3 and two
    // additions they are read from offset 5 and stored at offset 3, which drops the multipliers of
    // the added equalities.
    std::copy_n(sl.data() + info->sub_m, n, zq->lambda + m);
  }
  if (zq->con_values && m > 0) {
    ZQL_get_constraint_values(sub, sc.data());
    std::copy_n(sc.data(), m, zq->con_values);
  }
  zq->num_fc_evals = ZQL_get_number_FC_evals(sub);
  zq->num_ga_evals = ZQL_get_number_GA_evals(sub);
  zq->num_h_evals = ZQL_get_number_H_evals(sub);
  zq->num_hv_evals = ZQL_get_number_HV_evals(sub);
  zq->num_iters = ZQL_get_number_iters(sub);
  zq->num_cg_iters = ZQL_get_number_cg_iters(sub);
  zq->tail.abs_feas_error = sub->tail.abs_feas_error;
  zq->tail.feas_error_scale = sub->tail.feas_error_scale;
  zq->tail.abs_opt_error = sub->tail.abs_opt_error;
  zq->tail.opt_error_scale = sub->tail.opt_error_scale;
  zq->mip.num_nodes = ZQL_get_mip_num_nodes(sub);
  zq->mip.num_solves = ZQL_get_mip_num_solves(sub);
  zq->mip.abs_gap = ZQL_get_mip_abs_gap(sub);
  zq->mip.rel_gap = ZQL_get_mip_rel_gap(sub);
  zq->mip.inc_obj = ZQL_get_mip_incumbent_obj(sub);
  zq->mip.inc_bound = ZQL_get_mip_relaxation_bnd(sub);
  // The buffer sx is reused here, which is possible because the solution has already been copied
  // to app_x.
  if (ZQL_get_mip_incumbent_x(sub, sx.data()) == 1) {
    zqAlloc(zq, &zq->mip.inc_x, std::max(n, 1));
    std::copy_n(sx.data(), n, zq->mip.inc_x);
    zq->mip.inc_found = 1;
  } else {
    zq->mip.inc_found = 0;
  }
  *obj = zq->obj_value;
  // The caller may pass the context's own arrays, which already hold the result.
  if (x != zq->app_x) std::copy_n(zq->app_x, n, x);
  if (lambda != zq->lambda && zq->lambda) std::copy_n(zq->lambda, n + m, lambda);
  return rc;
}

// Releases what the record owns but not the record. The sub-context goes first, as it was created
// with info as its callback argument.
void MODELfree(ZqRewrite* rec) {
  if (!rec) return;
  if (rec->sub) ZQ_free(&rec->sub);
  zql_free(reinterpret_cast<void**>(&rec->info));
  zqFree(&rec->marks);
}

// Frees the record alone, so MODELfree must come before it or the pointers to the sub-context,
// info and marks are lost.
void MODELdestruct(ZqRewrite* rec) {
  if (!rec) return;
  zql_free(reinterpret_cast<void**>(&rec));
}

// The "%s" format keeps percent signs in the text from being read as conversions. Without an info
// record the text is dropped.
int modelPuts(const char* text, void* info) {
  if (info) zql_printf(static_cast<ZqRewriteInfo*>(info)->host, "%s", text);
  return 0;
}
