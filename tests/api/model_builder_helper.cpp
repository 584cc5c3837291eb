// Model builder of the definition-call tests.
#include "model_builder_helper.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "api/model.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

// The largest finite double, used as the bound value for "no bound".
constexpr double kInf = 1.7976931348623157e308;

// Output routine: user must point to a std::string that outlives its registration.
int collect(const char* text, void* user) {
  static_cast<std::string*>(user)->append(text);
  return 0;
}

// Grows *p from old_count to new_count entries, new ones set to fill.
template <class T, class Alloc>
void grow(ZQ_context* zq, T** p, int old_count, int new_count, T fill, Alloc alloc) {
  // At least one entry is requested, so a count of 0 still asks for storage. Only the new entries
  // are filled below, which relies on alloc keeping the old ones.
  alloc(zq, p, std::max(new_count, 1));
  std::fill(*p + old_count, *p + new_count, fill);
}

void growD(ZQ_context* zq, double** p, int o, int n, double fill) { grow(zq, p, o, n, fill, zql_malloc_double); }
void growI(ZQ_context* zq, int** p, int o, int n, int fill) { grow(zq, p, o, n, fill, zql_malloc_int); }

}  // namespace

ModelBuilder::ModelBuilder(int n, int m) {
  EXPECT_EQ(ZQ_new(&zq), 0);
  // The context keeps the address of out, which is why a builder must not be copied. EXPECT is
  // used because ASSERT cannot return from a constructor.
  EXPECT_EQ(ZQ_set_puts_callback(zq, collect, &out), 0);
  if (n > 0) addVars(n);
  if (m > 0) addCons(m);
}

// The body runs before out is destroyed, so messages printed during the release still have a valid
// target.
ModelBuilder::~ModelBuilder() { ZQ_free(&zq); }

void ModelBuilder::addVars(int count) {
  ZqModel* md = model();
  // The old sizes are read first and app_n is raised last, after each array has grown.
  const int n_old = zq->app_n, n_new = n_old + count, m = zq->app_m;
  ZQMODgrowVars(zq, md, n_old, n_new);
  growD(zq, &zq->app_x, n_old, n_new, 0.0);
  growI(zq, &zq->var_types, n_old, n_new, 0);
  growI(zq, &zq->x_init_given, n_old, n_new, 0);
  growD(zq, &zq->app_xLoBnds, n_old, n_new, -kInf);
  growD(zq, &zq->app_xUpBnds, n_old, n_new, kInf);
  // Multipliers: the constraints' first, then one per variable.
  growD(zq, &zq->lambda, m + n_old, m + n_new, 0.0);
  md->n = n_new;
  md->vars_added = 1;
  zq->app_n = n_new;
}

void ModelBuilder::addCons(int count) {
  ZqModel* md = model();
  const int m_old = zq->app_m, m_new = m_old + count, n = zq->app_n;
  ZQMODgrowCons(zq, md, count);
  growD(zq, &zq->con_lo_bnds, m_old, m_new, -kInf);
  growD(zq, &zq->con_up_bnds, m_old, m_new, kInf);
  growI(zq, &zq->con_types, m_old, m_new, -1);
  growI(zq, &zq->con_func_types, m_old, m_new, 0);
  growD(zq, &zq->con_constants, m_old, m_new, 0.0);
  growD(zq, &zq->con_values, m_old, m_new, 0.0);
  // The variables' multipliers move behind the new constraints'.
  growD(zq, &zq->lambda, m_old + n, m_new + n, 0.0);
  // The ranges may overlap, so the copy runs from the end. With m_old 1, n 2 and count 1, [c, v0,
  // v1, 0] becomes [c, v0, v0, v1], and the fill then gives [c, 0, v0, v1].
  std::copy_backward(zq->lambda + m_old, zq->lambda + m_old + n, zq->lambda + m_new + n);
  std::fill(zq->lambda + m_old, zq->lambda + m_new, 0.0);
  md->m = m_new;
  md->cons_added = 1;
  zq->app_m = m_new;
}

// Sets only the state; no solve runs and no solution values are written.
void ModelBuilder::markSolved() { zq->solve_state = -1; }

std::string ModelBuilder::take() {
  std::string s;
  // The swap leaves out empty, so the next call returns only newer messages.
  s.swap(out);
  return s;
}
