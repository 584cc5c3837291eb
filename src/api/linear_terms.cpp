// Linear terms of the constraints, the objective and the residuals: adding
// them, and, after a solve, deleting and changing constraint and objective
// terms for the next solve.
//
// Every call here is all-or-nothing: all indices and coefficients are
// checked before the model changes, so a failing call stores no term and
// records no deletion.
//
// Pending changes between two solves. A deletion is a (constraint, variable)
// pair, or an objective variable, appended to the linear-structure record's
// deletion lists; the next load removes the matching terms that existed at
// the previous solve (entries 0 ... con_nnz_at_solve-1 of the Jacobian list,
// terms 0 ... obj_nnz_at_solve-1 of the objective). Terms added since that
// solve sit behind those (Jacobian entries from jac.total_at_solve on,
// objective terms from obj_nnz_at_solve on) and are kept by a deletion. A
// change deletes the pair's old terms, also removes from that tail every
// term of the pair added since the previous solve (so that a second change
// replaces the first one's value), then adds the new term: after the next
// solve the pair carries exactly the coefficients of the last change.
#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/entry_checks.h"
#include "model/linear_structure.h"
#include "model/model.h"
#include "model/quadratic_structure.h"
#include "api/variables.h"
#include "api/model_context.h"
#include "zoquel.h"

namespace {

// Sort key of a (row, variable) pair; both were checked non-negative.
int64_t pairKey(int row, int var) { return int64_t((uint64_t(uint32_t(row)) << 32) | uint64_t(uint32_t(var))); }

// Sorted keys of a list of pairs, through the typed allocators.
class PairSet {
 public:
  PairSet(ZQ_context* zq, int64_t count, const int* rows, const int* vars) : count_(count) {
    if (count <= 0) return;
    zql_malloc_long(zq, &keys_, count);
    for (int64_t k = 0; k < count; ++k) keys_[k] = pairKey(rows ? rows[k] : 0, vars[k]);
    std::sort(keys_, keys_ + count);
  }
  ~PairSet() { zql_free_long(&keys_); }
  PairSet(const PairSet&) = delete;
  PairSet& operator=(const PairSet&) = delete;
  bool contains(int row, int var) const {
    return keys_ && std::binary_search(keys_, keys_ + count_, pairKey(row, var));
  }

 private:
  int64_t* keys_ = nullptr;
  int64_t count_;
};

// A temporary list of `count` copies of one index (the `_one` forms).
class RepeatedIndex {
 public:
  RepeatedIndex(ZQ_context* zq, int64_t count, int value) {
    zql_malloc_int(zq, &idx_, count);
    std::fill(idx_, idx_ + count, value);
  }
  ~RepeatedIndex() { zql_free_int(&idx_); }
  RepeatedIndex(const RepeatedIndex&) = delete;
  RepeatedIndex& operator=(const RepeatedIndex&) = delete;
  const int* data() const { return idx_; }

 private:
  int* idx_ = nullptr;
};

void markChanged(ZQ_context* zq) {
  if (zq->solve_state == -1) zq->solve_state = 1;
}

// ---- Messages ----

int varIndexError(ZQ_context* zq, int j) {
  return zqRecordErrorf(zq, ZQ_RC_BAD_VAR_INDEX,
                        "ERROR: Variable index %d outside of range.\n"
                        "       The index should be less than %d and non-negative.\n",
                        j, zq->app_n);
}

int conIndexError(ZQ_context* zq, int i) {
  return zqRecordErrorf(zq, ZQ_RC_BAD_CON_INDEX,
                        "ERROR: Constraint index %d outside of range.\n"
                        "       The index should be less than %d and non-negative.\n",
                        i, zq->app_m);
}

int rsdIndexError(ZQ_context* zq, int r) {
  return zqRecordErrorf(zq, ZQ_RC_BAD_RSD_INDEX,
                        "ERROR: Residual index %d outside of range.\n"
                        "       The index should be less than %d and non-negative.\n",
                        r, zq->lsq_r);
}

int nnzError(ZQ_context* zq, const char* fn) {
  return zqRecordErrorf(zq, ZQ_RC_BAD_SIZE,
                        "ERROR: The number of nonzero elements passed to %s() must be non-negative.\n", fn);
}

int nullError(ZQ_context* zq, const char* what, const char* fn) {
  return zqRecordErrorf(zq, ZQ_RC_NULL_POINTER, "ERROR: Parameter %s passed to %s() is NULL.\n", what, fn);
}

// ---- Entry checks ----

enum class When { kAnyTime, kAfterSolve, kBeforeSolve };
// Whose linear terms a call defines: what the model must have first.
enum class Owner { kConstraints, kObjective, kResiduals };

// Context, sticky flag, call order and solve state. 0 to go on.
int entryChecks(ZQ_context* zq, const char* fn, Owner owner, When when) {
  if (int rc = zqCheckEntry(zq, fn)) return rc;
  const int needCons = owner == Owner::kConstraints ? 1 : 0, needRsds = owner == Owner::kResiduals ? 1 : 0;
  if (zq_api_check(zq, 1, needCons, 0, needRsds, fn)) return ZQ_RC_ILLEGAL_CALL;
  if (when == When::kAfterSolve && zq_restart_only(zq, fn)) return ZQ_RC_ILLEGAL_CALL;
  if (when == When::kBeforeSolve && zq_restart_check(zq, fn)) return ZQ_RC_ILLEGAL_CALL;
  return 0;
}

// Entry checks and the count; *done is set when the call ends here (with
// the returned code, 0 for an empty list).
int entryAndCount(ZQ_context* zq, const char* fn, Owner owner, When when, int64_t nnz,
                  bool* done) {
  *done = true;
  if (int rc = entryChecks(zq, fn, owner, when)) return rc;
  if (nnz == 0) return 0;
  if (nnz < 0) return nnzError(zq, fn);
  *done = false;
  return 0;
}

// ---- Checks under the mutex ----

// Variable, then constraint index of each pair. 0 or the recorded code.
int checkConPairs(ZQ_context* zq, int64_t nnz, const int* cons, const int* vars) {
  for (int64_t k = 0; k < nnz; ++k) {
    if (vars[k] < 0 || vars[k] >= zq->app_n) return varIndexError(zq, vars[k]);
    if (cons[k] < 0 || cons[k] >= zq->app_m) return conIndexError(zq, cons[k]);
  }
  return 0;
}

int conCoefError(ZQ_context* zq, int64_t k, int con, int var) {
  return zqRecordErrorf(zq, ZQ_RC_BAD_CONSTRAINT,
                        "ERROR: Coefficient %lld corresponding to constraint %d and variable %d.\n"
                        "       is undefined.\n",
                        static_cast<long long>(k), con, var);
}

// Indices and coefficients, position by position. 0 or the recorded code.
int checkConTerms(ZQ_context* zq, int64_t nnz, const int* cons, const int* vars, const double* coefs) {
  for (int64_t k = 0; k < nnz; ++k) {
    if (vars[k] < 0 || vars[k] >= zq->app_n) return varIndexError(zq, vars[k]);
    if (cons[k] < 0 || cons[k] >= zq->app_m) return conIndexError(zq, cons[k]);
    if (!std::isfinite(coefs[k])) return conCoefError(zq, k, cons[k], vars[k]);
  }
  return 0;
}

int checkObjVars(ZQ_context* zq, int64_t nnz, const int* vars) {
  for (int64_t k = 0; k < nnz; ++k) {
    if (vars[k] < 0 || vars[k] >= zq->app_n) return varIndexError(zq, vars[k]);
  }
  return 0;
}

int objCoefError(ZQ_context* zq, int64_t k, int var) {
  return zqRecordErrorf(zq, ZQ_RC_BAD_OBJECTIVE,
                        "ERROR: Objective coefficient %lld corresponding to variable %d.\n"
                        "       is undefined.\n",
                        static_cast<long long>(k), var);
}

int checkObjTerms(ZQ_context* zq, int64_t nnz, const int* vars, const double* coefs) {
  for (int64_t k = 0; k < nnz; ++k) {
    if (vars[k] < 0 || vars[k] >= zq->app_n) return varIndexError(zq, vars[k]);
    if (!std::isfinite(coefs[k])) return objCoefError(zq, k, vars[k]);
  }
  return 0;
}

// ---- Changes of the model (mutex held, arguments checked) ----

// After the Jacobian list was reallocated: the linear views start at the
// list; quadratic Jacobian entries, which exist after a load, still sit
// behind the linear entries of that load.
void repointJacViews(ZqModel* model) {
  ZqLinear* lin = model->lin;
  ZQLINpointViews(lin);
  ZqQuad* quad = model->quad;
  const ZqJacList& J = model->jac;
  if (quad && J.cons) {
    const int64_t L = lin->con_nnz_at_solve;
    quad->jac_cons = J.cons + L;
    quad->jac_vars = J.vars + L;
    quad->jac_pos = J.pos + L;
  }
}

// Appends the constraint terms whose coefficient is not 0.0.
void appendConTerms(ZQ_context* zq, int64_t nnz, const int* cons, const int* vars, const double* coefs) {
  int64_t stored = 0;
  for (int64_t k = 0; k < nnz; ++k) stored += coefs[k] != 0.0 ? 1 : 0;
  if (stored == 0) return;
  ZqModel* model = zq->model;
  ZqLinear* lin = model->lin;
  int64_t at = ZQMODreserveJac(zq, model, stored);
  repointJacViews(model);
  for (int64_t k = 0; k < nnz; ++k) {
    if (coefs[k] == 0.0) continue;
    const int i = cons[k];
    ZQMODsetJacEntry(model, at++, i, vars[k], coefs[k], kEntryLinear);
    lin->con_flags[i] = 1;
    if (zq->con_types[i] == -1) zq->con_types[i] = 1;
  }
  model->jac.total += stored;
  lin->con_nnz += stored;
  model->con_linear_added = 1;
  markChanged(zq);
}

// Appends pairs to the pending constraint-term deletions.
void recordConDeletions(ZQ_context* zq, int64_t nnz, const int* cons, const int* vars) {
  ZqLinear* lin = zq->model->lin;
  const int64_t old = lin->con_del_count;
  ZqArrayGrowth grow(zq);
  grow.add(&lin->con_del_cons, old, old + nnz, 0);
  grow.add(&lin->con_del_vars, old, old + nnz, 0);
  grow.commit();
  std::copy(cons, cons + nnz, lin->con_del_cons + old);
  std::copy(vars, vars + nnz, lin->con_del_vars + old);
  lin->con_del_count = old + nnz;
  markChanged(zq);
}

// Removes from the entries added since the last solve every linear term of
// a listed pair. Only a list laid out by a load qualifies: when the tail
// holds anything but linear terms, nothing is removed.
void dropConTail(ZQ_context* zq, const PairSet& pairs) {
  ZqModel* model = zq->model;
  ZqJacList& J = model->jac;
  const int64_t from = J.total_at_solve;
  if (from >= J.total || !J.kinds) return;
  for (int64_t k = from; k < J.total; ++k) {
    if (J.kinds[k] != kEntryLinear) return;
  }
  int64_t to = from;
  for (int64_t k = from; k < J.total; ++k) {
    if (pairs.contains(J.cons[k], J.vars[k])) continue;
    J.cons[to] = J.cons[k];
    J.vars[to] = J.vars[k];
    J.vals[to] = J.vals[k];
    J.pos[to] = J.pos[k];
    J.kinds[to] = J.kinds[k];
    ++to;
  }
  const int64_t removed = J.total - to;
  J.total = to;
  model->lin->con_nnz -= removed;
}

void appendObjTerms(ZQ_context* zq, int64_t nnz, const int* vars, const double* coefs) {
  ZqModel* model = zq->model;
  ZqLinear* lin = model->lin;
  const int64_t old = lin->obj_nnz;
  ZqArrayGrowth grow(zq);
  grow.add(&lin->obj_rows, old, old + nnz, 0);
  grow.add(&lin->obj_vars, old, old + nnz, 0);
  grow.add(&lin->obj_coefs, old, old + nnz, 0.0);
  grow.commit();
  std::copy(vars, vars + nnz, lin->obj_vars + old);
  std::copy(coefs, coefs + nnz, lin->obj_coefs + old);
  lin->obj_nnz = old + nnz;
  model->obj_linear_added = 1;
  if (zq->obj_type == -1) zq->obj_type = 1;
  markChanged(zq);
}

void recordObjDeletions(ZQ_context* zq, int64_t nnz, const int* vars) {
  ZqLinear* lin = zq->model->lin;
  const int64_t old = lin->obj_del_count;
  ZqArrayGrowth grow(zq);
  grow.add(&lin->obj_del_rows, old, old + nnz, 0);
  grow.add(&lin->obj_del_vars, old, old + nnz, 0);
  grow.commit();
  std::copy(vars, vars + nnz, lin->obj_del_vars + old);
  lin->obj_del_count = old + nnz;
  markChanged(zq);
}

// Removes the objective terms added since the last solve on listed variables.
void dropObjTail(ZQ_context* zq, const PairSet& vars) {
  ZqLinear* lin = zq->model->lin;
  const int64_t from = std::max<int64_t>(lin->obj_nnz_at_solve, 0);
  int64_t to = from;
  for (int64_t k = from; k < lin->obj_nnz; ++k) {
    if (vars.contains(0, lin->obj_vars[k])) continue;
    lin->obj_rows[to] = lin->obj_rows[k];
    lin->obj_vars[to] = lin->obj_vars[k];
    lin->obj_coefs[to] = lin->obj_coefs[k];
    ++to;
  }
  if (to < lin->obj_nnz) lin->obj_nnz = to;
}

// ---- List forms ----

int addConLinear(ZQ_context* zq, const char* fn, int64_t nnz, const int* indexCons, const int* indexVars,
                 const double* coefs) {
  bool done = false;
  const int rc = entryAndCount(zq, fn, Owner::kConstraints, When::kAnyTime, nnz, &done);
  if (done) return rc;
  if (!indexCons) return nullError(zq, "indexCons", fn);
  if (!indexVars) return nullError(zq, "indexVars", fn);
  if (!coefs) return nullError(zq, "coefs", fn);
  return zqGuard(zq, fn, [&] {
    ZqLock lock(zq);
    // A list of zero coefficients is neither checked nor stored; otherwise
    // the indices of the zero ones are checked too.
    const bool anyNonzero = std::any_of(coefs, coefs + nnz, [](double c) { return c != 0.0; });
    if (!anyNonzero) return 0;
    if (int err = checkConTerms(zq, nnz, indexCons, indexVars, coefs)) return err;
    appendConTerms(zq, nnz, indexCons, indexVars, coefs);
    return 0;
  });
}

int delConLinear(ZQ_context* zq, const char* fn, int64_t nnz, const int* indexCons, const int* indexVars) {
  bool done = false;
  const int rc = entryAndCount(zq, fn, Owner::kConstraints, When::kAfterSolve, nnz, &done);
  if (done) return rc;
  if (!indexCons) return nullError(zq, "indexCons", fn);
  if (!indexVars) return nullError(zq, "indexVars", fn);
  return zqGuard(zq, fn, [&] {
    ZqLock lock(zq);
    if (int err = checkConPairs(zq, nnz, indexCons, indexVars)) return err;
    recordConDeletions(zq, nnz, indexCons, indexVars);
    return 0;
  });
}

int chgConLinear(ZQ_context* zq, const char* fn, int64_t nnz, const int* indexCons, const int* indexVars,
                 const double* coefs) {
  bool done = false;
  const int rc = entryAndCount(zq, fn, Owner::kConstraints, When::kAfterSolve, nnz, &done);
  if (done) return rc;
  if (!indexCons) return nullError(zq, "indexCons", fn);
  if (!indexVars) return nullError(zq, "indexVars", fn);
  if (!coefs) return nullError(zq, "coefs", fn);
  return zqGuard(zq, fn, [&] {
    ZqLock lock(zq);
    // The deletion checks every pair, then the addition every coefficient.
    if (int err = checkConPairs(zq, nnz, indexCons, indexVars)) return err;
    for (int64_t k = 0; k < nnz; ++k) {
      if (!std::isfinite(coefs[k])) return conCoefError(zq, k, indexCons[k], indexVars[k]);
    }
    PairSet pairs(zq, nnz, indexCons, indexVars);
    recordConDeletions(zq, nnz, indexCons, indexVars);
    dropConTail(zq, pairs);
    appendConTerms(zq, nnz, indexCons, indexVars, coefs);
    return 0;
  });
}

int addObjLinear(ZQ_context* zq, const char* fn, int nnz, const int* indexVars, const double* coefs) {
  bool done = false;
  const int rc = entryAndCount(zq, fn, Owner::kObjective, When::kAnyTime, nnz, &done);
  if (done) return rc;
  if (!indexVars) return nullError(zq, "indexVars", fn);
  if (!coefs) return nullError(zq, "coefs", fn);
  return zqGuard(zq, fn, [&] {
    ZqLock lock(zq);
    if (int err = checkObjTerms(zq, nnz, indexVars, coefs)) return err;
    appendObjTerms(zq, nnz, indexVars, coefs);
    return 0;
  });
}

int delObjLinear(ZQ_context* zq, const char* fn, int nnz, const int* indexVars) {
  bool done = false;
  const int rc = entryAndCount(zq, fn, Owner::kObjective, When::kAfterSolve, nnz, &done);
  if (done) return rc;
  if (!indexVars) return nullError(zq, "indexVars", fn);
  return zqGuard(zq, fn, [&] {
    ZqLock lock(zq);
    if (int err = checkObjVars(zq, nnz, indexVars)) return err;
    recordObjDeletions(zq, nnz, indexVars);
    return 0;
  });
}

int chgObjLinear(ZQ_context* zq, const char* fn, int nnz, const int* indexVars, const double* coefs) {
  bool done = false;
  const int rc = entryAndCount(zq, fn, Owner::kObjective, When::kAfterSolve, nnz, &done);
  if (done) return rc;
  if (!indexVars) return nullError(zq, "indexVars", fn);
  if (!coefs) return nullError(zq, "coefs", fn);
  return zqGuard(zq, fn, [&] {
    ZqLock lock(zq);
    if (int err = checkObjVars(zq, nnz, indexVars)) return err;
    for (int k = 0; k < nnz; ++k) {
      if (!std::isfinite(coefs[k])) return objCoefError(zq, k, indexVars[k]);
    }
    PairSet vars(zq, nnz, nullptr, indexVars);
    recordObjDeletions(zq, nnz, indexVars);
    dropObjTail(zq, vars);
    appendObjTerms(zq, nnz, indexVars, coefs);
    return 0;
  });
}

int addRsdLinear(ZQ_context* zq, const char* fn, int64_t nnz, const int* indexRsds, const int* indexVars,
                 const double* coefs) {
  bool done = false;
  const int rc = entryAndCount(zq, fn, Owner::kResiduals, When::kBeforeSolve, nnz, &done);
  if (done) return rc;
  if (!indexRsds) return nullError(zq, "indexRsds", fn);
  if (!indexVars) return nullError(zq, "indexVars", fn);
  if (!coefs) return nullError(zq, "coefs", fn);
  return zqGuard(zq, fn, [&] {
    ZqLock lock(zq);
    for (int64_t k = 0; k < nnz; ++k) {
      const int r = indexRsds[k], j = indexVars[k];
      if (j < 0 || j >= zq->app_n) return varIndexError(zq, j);
      if (r < 0 || r >= zq->lsq_r) return rsdIndexError(zq, r);
      if (!std::isfinite(coefs[k])) {
        return zqRecordErrorf(zq, ZQ_RC_BAD_RESIDUAL,
                              "ERROR: Coefficient %lld corresponding to residual %d and variable %d.\n"
                              "       is undefined.\n",
                              static_cast<long long>(k), r, j);
      }
    }
    ZqModel* model = zq->model;
    int64_t at = ZQMODreserveRsdJac(zq, model, nnz);
    ZQLINpointViews(model->lin);
    for (int64_t k = 0; k < nnz; ++k) {
      const int r = indexRsds[k];
      ZQMODsetRsdJacEntry(model, at++, r, indexVars[k], coefs[k], kEntryLinear);
      if (zq->lsq_rsd_types && zq->lsq_rsd_types[r] == -1) zq->lsq_rsd_types[r] = 1;
    }
    model->rjac.total += nnz;
    model->lin->rsd_nnz += nnz;
    return 0;
  });
}

// The `_one` forms: the count is checked under their own name, then the
// list form runs with the one index repeated.
template <class ListForm>
int oneForm(ZQ_context* zq, const char* fn, Owner owner, When when, int64_t nnz, int index,
            ListForm&& list) {
  bool done = false;
  const int rc = entryAndCount(zq, fn, owner, when, nnz, &done);
  if (done) return rc;
  return zqGuard(zq, fn, [&] {
    RepeatedIndex rows(zq, nnz, index);
    return list(rows.data());
  });
}

}  // namespace

// ---- Constraint terms -------------------------------------------------------

int ZQ_add_con_linear_struct(ZQ_context_ptr zq, int64_t nnz, const int* indexCons, const int* indexVars,
                             const double* coefs) {
  return addConLinear(zq, "ZQ_add_con_linear_struct", nnz, indexCons, indexVars, coefs);
}
int ZQ_add_con_linear_struct_one(ZQ_context_ptr zq, int64_t nnz, int indexCon, const int* indexVars,
                                 const double* coefs) {
  return oneForm(zq, "ZQ_add_con_linear_struct_one", Owner::kConstraints, When::kAnyTime, nnz, indexCon,
                 [&](const int* cons) {
                   return addConLinear(zq, "ZQ_add_con_linear_struct", nnz, cons, indexVars, coefs);
                 });
}
int ZQ_add_con_linear_term(ZQ_context_ptr zq, int indexCon, int indexVar, double coef) {
  return addConLinear(zq, "ZQ_add_con_linear_struct", 1, &indexCon, &indexVar, &coef);
}

int ZQ_del_con_linear_struct(ZQ_context_ptr zq, int64_t nnz, const int* indexCons, const int* indexVars) {
  return delConLinear(zq, "ZQ_del_con_linear_struct", nnz, indexCons, indexVars);
}
int ZQ_del_con_linear_struct_one(ZQ_context_ptr zq, int64_t nnz, int indexCon, const int* indexVars) {
  return oneForm(zq, "ZQ_del_con_linear_struct_one", Owner::kConstraints, When::kAfterSolve, nnz, indexCon,
                 [&](const int* cons) {
                   return delConLinear(zq, "ZQ_del_con_linear_struct", nnz, cons, indexVars);
                 });
}
int ZQ_del_con_linear_term(ZQ_context_ptr zq, int indexCon, int indexVar) {
  return delConLinear(zq, "ZQ_del_con_linear_struct", 1, &indexCon, &indexVar);
}

int ZQ_chg_con_linear_struct(ZQ_context_ptr zq, int64_t nnz, const int* indexCons, const int* indexVars,
                             const double* coefs) {
  return chgConLinear(zq, "ZQ_chg_con_linear_struct", nnz, indexCons, indexVars, coefs);
}
int ZQ_chg_con_linear_struct_one(ZQ_context_ptr zq, int64_t nnz, int indexCon, const int* indexVars,
                                 const double* coefs) {
  return oneForm(zq, "ZQ_chg_con_linear_struct_one", Owner::kConstraints, When::kAfterSolve, nnz, indexCon,
                 [&](const int* cons) {
                   return chgConLinear(zq, "ZQ_chg_con_linear_struct", nnz, cons, indexVars, coefs);
                 });
}
int ZQ_chg_con_linear_term(ZQ_context_ptr zq, int indexCon, int indexVar, double coef) {
  return chgConLinear(zq, "ZQ_chg_con_linear_struct", 1, &indexCon, &indexVar, &coef);
}

// ---- Objective terms --------------------------------------------------------

int ZQ_add_obj_linear_struct(ZQ_context_ptr zq, int nnz, const int* indexVars, const double* coefs) {
  return addObjLinear(zq, "ZQ_add_obj_linear_struct", nnz, indexVars, coefs);
}
int ZQ_add_obj_linear_term(ZQ_context_ptr zq, int indexVar, double coef) {
  return addObjLinear(zq, "ZQ_add_obj_linear_struct", 1, &indexVar, &coef);
}
int ZQ_del_obj_linear_struct(ZQ_context_ptr zq, int nnz, const int* indexVars) {
  return delObjLinear(zq, "ZQ_del_obj_linear_struct", nnz, indexVars);
}
int ZQ_del_obj_linear_term(ZQ_context_ptr zq, int indexVar) {
  return delObjLinear(zq, "ZQ_del_obj_linear_struct", 1, &indexVar);
}
int ZQ_chg_obj_linear_struct(ZQ_context_ptr zq, int nnz, const int* indexVars, const double* coefs) {
  return chgObjLinear(zq, "ZQ_chg_obj_linear_struct", nnz, indexVars, coefs);
}
int ZQ_chg_obj_linear_term(ZQ_context_ptr zq, int indexVar, double coef) {
  return chgObjLinear(zq, "ZQ_chg_obj_linear_struct", 1, &indexVar, &coef);
}

// ---- Residual terms ---------------------------------------------------------

int ZQ_add_rsd_linear_struct(ZQ_context_ptr zq, int64_t nnz, const int* indexRsds, const int* indexVars,
                             const double* coefs) {
  return addRsdLinear(zq, "ZQ_add_rsd_linear_struct", nnz, indexRsds, indexVars, coefs);
}
int ZQ_add_rsd_linear_struct_one(ZQ_context_ptr zq, int64_t nnz, int indexRsd, const int* indexVars,
                                 const double* coefs) {
  return oneForm(zq, "ZQ_add_rsd_linear_struct_one", Owner::kResiduals, When::kBeforeSolve, nnz, indexRsd,
                 [&](const int* rsds) {
                   return addRsdLinear(zq, "ZQ_add_rsd_linear_struct", nnz, rsds, indexVars, coefs);
                 });
}
int ZQ_add_rsd_linear_term(ZQ_context_ptr zq, int indexRsd, int indexVar, double coef) {
  return addRsdLinear(zq, "ZQ_add_rsd_linear_struct", 1, &indexRsd, &indexVar, &coef);
}
