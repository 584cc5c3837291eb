// The hand-built model of the result-getter tests.
#include "getters_builder.h"

#include <algorithm>

#include "api/model.h"
#include "runtime/alloc.h"

namespace {

// Appends rather than assigns, so messages pile up in log_ until takeLog() collects them.
int collect(const char* text, void* user) {
  static_cast<std::string*>(user)->append(text);
  return 0;
}

}  // namespace

GettersModel::GettersModel(int n, int m, int r) {
  ZQ_new(&zq_);
  // The context keeps calling back with the address of log_, one reason the class cannot be
  // copied.
  ZQ_set_puts_callback(zq_, collect, &log_);
  ZqModel* model = zq_->model;
  if (n >= 0) {
    model->vars_added = 1;
    ZQMODgrowVars(zq_, model, 0, n);
    // A count of 0 still comes through here, so the part counts as added but empty; only a
    // negative count skips it.
    model->n = n;
    zq_->app_n = n;
    zql_malloc_double(zq_, &zq_->app_x, n);
    zql_malloc_int(zq_, &zq_->var_types, n);
    zql_malloc_int(zq_, &zq_->x_init_given, n);
    zql_malloc_double(zq_, &zq_->app_xLoBnds, n);
    zql_malloc_double(zq_, &zq_->app_xUpBnds, n);
    std::fill_n(zq_->app_xLoBnds, n, -kInfBound);
    std::fill_n(zq_->app_xUpBnds, n, kInfBound);
  }
  if (m >= 0) {
    model->cons_added = 1;
    model->m = m;
    ZQMODgrowCons(zq_, model, m);
    zq_->app_m = m;
    zql_malloc_double(zq_, &zq_->con_lo_bnds, m);
    zql_malloc_double(zq_, &zq_->con_up_bnds, m);
    zql_malloc_int(zq_, &zq_->con_types, m);
    zql_malloc_int(zq_, &zq_->con_func_types, m);
    zql_malloc_double(zq_, &zq_->con_values, m);
    std::fill_n(zq_->con_lo_bnds, m, -kInfBound);
    std::fill_n(zq_->con_up_bnds, m, kInfBound);
    std::fill_n(zq_->con_types, m, -1);
  }
  // One multiplier per constraint and per variable: m = 2 and n = 3 give 5. The sum is taken in 64
  // bits so that two large counts cannot overflow an int.
  if (const int64_t mults = int64_t(zq_->app_m) + zq_->app_n; mults > 0)
    zql_malloc_double(zq_, &zq_->lambda, mults);
  if (r >= 0) {
    model->rsds_added = 1;
    model->nR = r;
    zq_->lsq_r = r;
    zql_malloc_double(zq_, &zq_->lsq_res, r);
  }
}

GettersModel::~GettersModel() { ZQ_free(&zq_); }

std::string GettersModel::takeLog() {
  std::string out;
  // Swapping with an empty string also clears log_, so the next take starts afresh.
  out.swap(log_);
  return out;
}

// The index j is not checked; it must be below the n of the constructor.
void GettersModel::setVar(int j, double lo, double up, int type, double x) {
  zq_->app_xLoBnds[j] = lo;
  zq_->app_xUpBnds[j] = up;
  zq_->var_types[j] = type;
  zq_->app_x[j] = x;
  zq_->x_init_given[j] = 1;
  zq_->no_initpt = 0;
}

void GettersModel::setCon(int i, double lo, double up, double value) {
  zq_->con_lo_bnds[i] = lo;
  zq_->con_up_bnds[i] = up;
  zq_->con_values[i] = value;
}
