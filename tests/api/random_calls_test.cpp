#include <algorithm>
// Random sequences of interface calls on live contexts (empty, with
// variables and constraints, with residuals, with an evaluation callback),
// interleaved with solves and updates: every call answers with a code and
// none reads or writes memory it does not own (the sanitizer build checks
// that). The sticky error flag is cleared after each call so that a sequence
// goes on past its first refused call; this reaches states a host cannot
// reach, so read a failure before changing the library for it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

#include "api/context.h"
#include "zoquel.h"

namespace {

// Random arguments: small counts and indices (some out of range), special
// doubles, arrays that are NULL one time in five, buffers large enough for
// every count the sequences can reach.
struct Fz {
  std::mt19937 rng;
  int ibuf[4096]; int64_t lbuf[4096]; double dbuf[4096]; char cbuf[16]; const char* sbuf[4096]; ZQ_cb* cbv = nullptr; ZQ_cb* cbh = nullptr;
  int pick(int k) { return int(rng() % k); }
  int i() { const int v[] = {-1, 0, 1, 2, 3, 7}; return v[pick(6)]; }
  size_t sz() { const size_t v[] = {0, 1, 4, 16}; return v[pick(4)]; }
  double d() { const double v[] = {0.0, 1.5, -2.0, 1e30, -1e30, NAN, INFINITY, 1.7976931348623157e308}; return v[pick(8)]; }
  int* ip() { if (pick(5) == 0) return nullptr; for (int& x : ibuf) x = pick(4) - (pick(6) == 0 ? 3 : 0); return ibuf; }
  int64_t* lp() { if (pick(5) == 0) return nullptr; for (auto& x : lbuf) x = pick(4); return lbuf; }
  double* dp() { if (pick(5) == 0) return nullptr; for (double& x : dbuf) x = pick(8) == 0 ? NAN : (pick(3) - 1) * 1.5; return dbuf; }
  char* cp() { if (pick(5) == 0) return nullptr; snprintf(cbuf, sizeof cbuf, "%s", pick(2) ? "abc" : ""); return cbuf; }
  const char** sp() { if (pick(5) == 0) return nullptr; for (auto& s : sbuf) s = pick(6) == 0 ? nullptr : "nm"; return sbuf; }
  char bufs[4096][64]; char* bptr[4096];
  int len() { const int v[] = {0, 1, 2, 4, 64}; return v[pick(5)]; }
  char** bp() { if (pick(5) == 0) return nullptr; for (int k = 0; k < 4096; ++k) bptr[k] = pick(8) ? bufs[k] : nullptr; return bptr; }
  ZQ_cb* cb() { return pick(2) ? cbh : nullptr; }
  ZQ_cb** cbp() { return pick(4) ? &cbv : nullptr; }
};

int evalRoutine(ZQ_context*, ZQ_cb*, const ZQ_eval_request*, ZQ_eval_result*, void*) { return 0; }
ZQ_eval_callback pickRoutine(Fz& F) { return F.pick(3) ? evalRoutine : nullptr; }
int quiet(const char*, void*) { return 0; }

using Case = double (*)(ZQ_context*, Fz&);
// clang-format off
const Case kCases[] = {
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_init_problem(zq, F.i(), F.i(), F.i(), F.dp(), F.dp(), F.i(), F.ip(), F.dp(), F.dp(), F.i(), F.ip(), F.ip(), F.i(), F.ip(), F.ip(), F.dp(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_init_problem64(zq, F.i(), F.i(), F.i(), F.dp(), F.dp(), F.i(), F.ip(), F.dp(), F.dp(), F.i(), F.ip(), F.ip(), F.i(), F.ip(), F.ip(), F.dp(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_lsq_init_problem(zq, F.i(), F.dp(), F.dp(), F.i(), {}, F.i(), F.ip(), F.ip(), F.dp(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_lsq_init_problem64(zq, F.i(), F.dp(), F.dp(), F.i(), {}, F.i(), F.lp(), F.lp(), F.dp(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_set_func_callback(zq, nullptr)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_set_func_callback64(zq, nullptr)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_set_grad_callback(zq, nullptr)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_set_grad_callback64(zq, nullptr)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_set_hess_callback(zq, nullptr)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_set_hess_callback64(zq, nullptr)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_lsq_set_res_callback(zq, nullptr)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_lsq_set_res_callback64(zq, nullptr)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_lsq_set_jac_callback(zq, nullptr)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_lsq_set_jac_callback64(zq, nullptr)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_lsq_set_res_callback_nvec(zq, nullptr)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_lsq_set_jac_callback_nvec(zq, nullptr)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_set_newpt_callback(zq, nullptr)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_set_newpt_callback64(zq, nullptr)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_set_newpoint_callback(zq, nullptr)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_set_ms_process_callback(zq, nullptr)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_set_ms_process_callback64(zq, nullptr)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_set_ms_initpt_callback(zq, nullptr)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_set_mip_node_callback(zq, nullptr)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_set_mip_node_callback64(zq, nullptr)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_set_feastols(zq, F.dp(), F.dp(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_set_var_scalings(zq, F.dp(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_set_con_scalings(zq, F.dp(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_set_obj_scaling(zq, F.d())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_set_names(zq, F.cp(), F.sp(), F.sp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_set_linearvars(zq, F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_set_honorbnds(zq, F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_chgvarbnds(zq, F.dp(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_set_compcons(zq, F.i(), F.ip(), F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_addcompcons(zq, F.i(), F.ip(), F.ip())); },
  // 2 (evaluate the derivatives) is a request of the check like 1.
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(std::min(1, ZQL_check_first_ders(zq, F.dp(), F.i(), 1e-6, 1e-6, F.i() == 0 ? 0 : 1, 0.0, F.dp(), F.dp(), F.dp(), {}))); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_set_findiff_relstepsizes(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_setWarmStart(zq, F.i())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_setFinDiffBnds(zq, F.dp(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_set_mpecslackvar(zq, F.i(), F.i())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_getConStatus(zq, F.i())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_getVarStatus(zq, F.i())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_setConStatus(zq, F.i(), F.i())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_setVarStatus(zq, F.i(), F.i())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_get_number_FC_evals(zq)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_get_number_GA_evals(zq)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_get_number_H_evals(zq)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_get_number_HV_evals(zq)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_get_number_iters(zq)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_get_number_major_iters(zq)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_get_number_minor_iters(zq)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_get_number_cg_iters(zq)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_get_solution(zq, F.ip(), F.dp(), F.dp(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_get_constraint_values(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_get_objgrad_values(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_get_jacobian_values(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_lsq_get_jacobian_values(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_get_hessian_values(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_get_rel_opt_error(zq)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_get_abs_opt_error(zq)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_get_rel_feas_error(zq)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_get_abs_feas_error(zq)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_set_int_param(zq, F.i(), F.i())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_set_double_param(zq, F.i(), F.d())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_set_char_param(zq, F.i(), F.cp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_get_int_param(zq, F.i(), F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_get_double_param(zq, F.i(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_get_param_name(zq, F.i(), F.cp(), F.sz())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_get_param_doc(zq, F.i(), F.cp(), F.sz())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_get_param_type(zq, F.i(), F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_get_num_param_values(zq, F.i(), F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_get_param_value_doc(zq, F.i(), F.i(), F.cp(), F.sz())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_get_param_id(zq, F.cp(), F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_reset_params_to_defaults(zq)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_int_param(zq, F.i(), F.i())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_double_param(zq, F.i(), F.d())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_char_param(zq, F.i(), F.cp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_int_param(zq, F.i(), F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_double_param(zq, F.i(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_param_name(zq, F.i(), F.cp(), F.sz())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_param_doc(zq, F.i(), F.cp(), F.sz())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_param_type(zq, F.i(), F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_num_param_values(zq, F.i(), F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_param_value_doc(zq, F.i(), F.i(), F.cp(), F.sz())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_param_id(zq, F.cp(), F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_reset_params_to_defaults(zq)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_add_vars(zq, F.i(), F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_add_var(zq, F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_number_vars(zq, F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_var_lobnds(zq, F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_var_lobnds_all(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_var_lobnd(zq, F.i(), F.d())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_var_upbnds(zq, F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_var_upbnds_all(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_var_upbnd(zq, F.i(), F.d())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_var_fxbnds(zq, F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_var_fxbnds_all(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_var_fxbnd(zq, F.i(), F.d())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_var_types(zq, F.i(), F.ip(), F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_var_types_all(zq, F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_var_type(zq, F.i(), F.i())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_var_lobnds(zq, F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_var_lobnds_all(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_var_lobnd(zq, F.i(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_var_upbnds(zq, F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_var_upbnds_all(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_var_upbnd(zq, F.i(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_var_fxbnds(zq, F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_var_fxbnds_all(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_var_fxbnd(zq, F.i(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_var_types(zq, F.i(), F.ip(), F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_var_types_all(zq, F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_var_type(zq, F.i(), F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_var_properties_all(zq, F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_var_properties(zq, F.i(), F.ip(), F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_var_property(zq, F.i(), F.i())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_var_feastols_all(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_var_feastols(zq, F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_var_feastol(zq, F.i(), F.d())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_var_scalings_all(zq, F.dp(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_var_scalings(zq, F.i(), F.ip(), F.dp(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_var_scaling(zq, F.i(), F.d(), F.d())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_var_names_all(zq, F.sp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_var_names(zq, F.i(), F.ip(), F.sp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_var_name(zq, F.i(), F.cp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_var_names_all(zq, F.len(), F.bp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_var_names(zq, F.i(), F.ip(), F.len(), F.bp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_var_name(zq, F.i(), F.i(), F.cp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_var_honorbnds_all(zq, F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_var_honorbnds(zq, F.i(), F.ip(), F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_var_honorbnd(zq, F.i(), F.i())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_var_primal_init_values_all(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_var_primal_init_values(zq, F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_var_primal_init_value(zq, F.i(), F.d())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_var_dual_init_values_all(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_var_dual_init_values(zq, F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_var_dual_init_value(zq, F.i(), F.d())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_mip_branching_priorities_all(zq, F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_mip_branching_priorities(zq, F.i(), F.ip(), F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_mip_branching_priority(zq, F.i(), F.i())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_mip_intvar_strategies_all(zq, F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_mip_intvar_strategies(zq, F.i(), F.ip(), F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_mip_intvar_strategy(zq, F.i(), F.i())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_mip_var_primal_init_values_all(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_mip_var_primal_init_values(zq, F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_mip_var_primal_init_value(zq, F.i(), F.d())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_add_cons(zq, F.i(), F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_add_con(zq, F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_number_cons(zq, F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_con_lobnds(zq, F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_con_lobnds_all(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_con_lobnd(zq, F.i(), F.d())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_con_upbnds(zq, F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_con_upbnds_all(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_con_upbnd(zq, F.i(), F.d())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_con_eqbnds(zq, F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_con_eqbnds_all(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_con_eqbnd(zq, F.i(), F.d())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_con_properties(zq, F.i(), F.ip(), F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_con_properties_all(zq, F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_con_property(zq, F.i(), F.i())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_con_lobnds(zq, F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_con_lobnds_all(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_con_lobnd(zq, F.i(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_con_upbnds(zq, F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_con_upbnds_all(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_con_upbnd(zq, F.i(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_con_eqbnds(zq, F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_con_eqbnds_all(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_con_eqbnd(zq, F.i(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_con_types(zq, F.i(), F.ip(), F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_con_types_all(zq, F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_con_type(zq, F.i(), F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_add_con_constants_all(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_add_con_constants(zq, F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_add_con_constant(zq, F.i(), F.d())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_del_con_constants_all(zq)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_del_con_constants(zq, F.i(), F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_del_con_constant(zq, F.i())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_chg_con_constants_all(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_chg_con_constants(zq, F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_chg_con_constant(zq, F.i(), F.d())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_con_feastols_all(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_con_feastols(zq, F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_con_feastol(zq, F.i(), F.d())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_con_scalings_all(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_con_scalings(zq, F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_con_scaling(zq, F.i(), F.d())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_con_names_all(zq, F.sp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_con_names(zq, F.i(), F.ip(), F.sp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_con_name(zq, F.i(), F.cp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_con_names_all(zq, F.len(), F.bp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_con_names(zq, F.i(), F.ip(), F.len(), F.bp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_con_name(zq, F.i(), F.i(), F.cp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_con_honorbnds_all(zq, F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_con_honorbnds(zq, F.i(), F.ip(), F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_con_honorbnd(zq, F.i(), F.i())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_con_dual_init_values_all(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_con_dual_init_values(zq, F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_con_dual_init_value(zq, F.i(), F.d())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_compcons(zq, F.i(), F.ip(), F.ip(), F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_number_compcons(zq, F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_compcon_feastols_all(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_compcon_feastols(zq, F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_compcon_feastol(zq, F.i(), F.d())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_compcon_scalings_all(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_compcon_scalings(zq, F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_compcon_scaling(zq, F.i(), F.d())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_compcon_names_all(zq, F.sp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_compcon_names(zq, F.i(), F.ip(), F.sp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_compcon_name(zq, F.i(), F.cp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_add_con_linear_struct(zq, F.i(), F.ip(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_add_con_linear_struct_one(zq, F.i(), F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_add_con_linear_term(zq, F.i(), F.i(), F.d())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_del_con_linear_struct(zq, F.i(), F.ip(), F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_del_con_linear_struct_one(zq, F.i(), F.i(), F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_del_con_linear_term(zq, F.i(), F.i())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_chg_con_linear_struct(zq, F.i(), F.ip(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_chg_con_linear_struct_one(zq, F.i(), F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_chg_con_linear_term(zq, F.i(), F.i(), F.d())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_add_obj_linear_struct(zq, F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_add_obj_linear_term(zq, F.i(), F.d())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_del_obj_linear_struct(zq, F.i(), F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_del_obj_linear_term(zq, F.i())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_chg_obj_linear_struct(zq, F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_chg_obj_linear_term(zq, F.i(), F.d())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_add_rsd_linear_struct(zq, F.i(), F.ip(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_add_rsd_linear_struct_one(zq, F.i(), F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_add_rsd_linear_term(zq, F.i(), F.i(), F.d())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_add_con_quadratic_struct(zq, F.i(), F.ip(), F.ip(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_add_con_quadratic_struct_one(zq, F.i(), F.i(), F.ip(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_add_con_quadratic_term(zq, F.i(), F.i(), F.i(), F.d())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_add_obj_quadratic_struct(zq, F.i(), F.ip(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_add_obj_quadratic_term(zq, F.i(), F.i(), F.d())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_add_con_L2norm(zq, F.i(), F.i(), F.i(), F.ip(), F.ip(), F.dp(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_obj_goal(zq, F.i())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_obj_property(zq, F.i())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_add_obj_constant(zq, F.d())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_del_obj_constant(zq)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_chg_obj_constant(zq, F.d())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_obj_scaling(zq, F.d())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_obj_name(zq, F.cp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_add_rsds(zq, F.i(), F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_add_rsd(zq, F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_add_rsd_constants(zq, F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_add_rsd_constants_all(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_add_rsd_constant(zq, F.i(), F.d())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_add_eval_callback(zq, F.i(), F.i(), F.ip(), pickRoutine(F), F.cbp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_add_eval_callback_all(zq, pickRoutine(F), F.cbp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_add_eval_callback_one(zq, F.i(), pickRoutine(F), F.cbp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_add_lsq_eval_callback(zq, F.i(), F.ip(), pickRoutine(F), F.cbp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_add_lsq_eval_callback_all(zq, pickRoutine(F), F.cbp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_add_lsq_eval_callback_one(zq, F.i(), pickRoutine(F), F.cbp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_cb_grad(zq, F.cb(), F.i(), F.ip(), F.i(), F.ip(), F.ip(), nullptr)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_cb_hess(zq, F.cb(), F.i(), F.ip(), F.ip(), nullptr)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_cb_rsd_jac(zq, F.cb(), F.i(), F.ip(), F.ip(), nullptr)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_cb_user_params(zq, F.cb(), nullptr)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_cb_gradopt(zq, F.cb(), F.i())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_cb_relstepsizes(zq, F.cb(), F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_cb_relstepsizes_all(zq, F.cb(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_set_cb_relstepsize(zq, F.cb(), F.i(), F.d())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_cb_number_cons(zq, F.cb(), F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_cb_number_rsds(zq, F.cb(), F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_cb_objgrad_nnz(zq, F.cb(), F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_cb_jacobian_nnz(zq, F.cb(), F.lp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_cb_rsd_jacobian_nnz(zq, F.cb(), F.lp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_cb_hessian_nnz(zq, F.cb(), F.lp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_solve(zq)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_update(zq)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_solve(zq, F.dp(), F.dp(), F.i(), F.dp(), F.dp(), F.dp(), F.dp(), F.dp(), F.dp(), nullptr)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_mip_solve(zq, F.dp(), F.dp(), F.i(), F.dp(), F.dp(), F.dp(), F.dp(), F.dp(), F.dp(), nullptr)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_restart(zq, F.dp(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_solution(zq, F.ip(), F.dp(), F.dp(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_obj_value(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_obj_type(zq, F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_var_primal_values_all(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_var_primal_values(zq, F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_var_primal_value(zq, F.i(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_var_dual_values_all(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_var_dual_values(zq, F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_var_dual_value(zq, F.i(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_con_dual_values_all(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_con_dual_values(zq, F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_con_dual_value(zq, F.i(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_con_values_all(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_con_values(zq, F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_con_value(zq, F.i(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_rsd_values_all(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_rsd_values(zq, F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_rsd_value(zq, F.i(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_var_viols_all(zq, F.ip(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_var_viols(zq, F.i(), F.ip(), F.ip(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_var_viol(zq, F.i(), F.ip(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_con_viols_all(zq, F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_con_viols(zq, F.i(), F.ip(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_con_viol(zq, F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_objgrad_nnz(zq, F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_objgrad_values(zq, F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_objgrad_values_all(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_jacobian_nnz(zq, F.lp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_jacobian_values(zq, F.ip(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_jacobian_nnz_one(zq, F.i(), F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_jacobian_values_one(zq, F.i(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_rsd_jacobian_nnz(zq, F.lp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_rsd_jacobian_values(zq, F.ip(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_hessian_nnz(zq, F.lp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_hessian_values(zq, F.ip(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_number_rsds(zq, F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_number_FC_evals(zq, F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_number_GA_evals(zq, F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_number_H_evals(zq, F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_number_HV_evals(zq, F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_number_iters(zq, F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_number_cg_iters(zq, F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_solve_time_cpu(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_solve_time_real(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_abs_feas_error(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_rel_feas_error(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_abs_opt_error(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_rel_opt_error(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_mip_number_nodes(zq, F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_mip_number_solves(zq, F.ip())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_mip_abs_gap(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_mip_rel_gap(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_mip_incumbent_obj(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_mip_relaxation_bnd(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_mip_lastnode_obj(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_mip_incumbent_x(zq, F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQ_get_presolve_error(zq, F.ip(), F.ip(), F.ip(), F.dp())); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_get_mip_num_nodes(zq)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_get_mip_num_solves(zq)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_get_mip_abs_gap(zq)); },
  [](ZQ_context* zq, [[maybe_unused]] Fz& F) { return double(ZQL_get_mip_rel_gap(zq)); },
};
// clang-format on

}  // namespace

TEST(RandomCalls, SequencesOfCallsNeverCrash) {
  constexpr int kRounds = 300;
  constexpr int kCallsPerRound = 120;
  constexpr size_t kNumCases = sizeof kCases / sizeof kCases[0];
  for (int r = 0; r < kRounds; ++r) {
    SCOPED_TRACE(r);
    auto F = std::make_unique<Fz>();
    F->rng.seed(r);
    ZQ_context* zq = nullptr;
    ASSERT_EQ(ZQ_new(&zq), 0);
    ZQ_set_puts_callback(zq, quiet, nullptr);
    if (r % 3 != 0) {
      ZQ_add_vars(zq, 3, nullptr);
      if (r % 5 == 4) ZQ_add_rsds(zq, 2, nullptr); else ZQ_add_cons(zq, 3, nullptr);
    }
    if (r % 7 == 3) {
      ZQ_add_vars(zq, 2, nullptr);
      ZQ_add_rsds(zq, 3, nullptr);
    }
    if (r % 3 == 1) {
      int cons[] = {0, 1};
      ZQ_add_eval_callback(zq, 1, 2, cons, evalRoutine, &F->cbh);
    }
    for (int k = 0; k < kCallsPerRound; ++k) {
      const double rc = kCases[F->rng() % kNumCases](zq, *F);
      EXPECT_LE(rc, 1.0);
      zq->sticky_error = 0;
      if (F->pick(10) == 0) ZQ_solve(zq);
      if (F->pick(20) == 0) ZQ_update(zq);
      zq->sticky_error = 0;
    }
    EXPECT_EQ(ZQ_free(&zq), 0);
  }
}
