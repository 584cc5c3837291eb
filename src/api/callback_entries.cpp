// Registration of the host's evaluation callbacks: creation of callbacks for
// the objective and constraints or for residuals, their derivative patterns
// (each pattern element becomes an entry of the model's Jacobian, Hessian or
// residual-Jacobian list, and the callback keeps the entry's index), user
// parameters, gradient options, relative finite-difference steps, and the
// getters of a callback's counts.
#include <cstdint>
#include <optional>

#include "model/callback.h"
#include "core/context.h"
#include "api/definition_util.h"
#include "core/entry_checks.h"
#include "model/model.h"
#include "api/model_context.h"
#include "core/output.h"
#include "zoquel.h"

namespace {

// Shared by the gradient, Hessian and residual-Jacobian pattern setters. Its single %s takes the
// name of the refused call.
constexpr const char* kAlreadyCalled =
    "ERROR: %s() has already been called for this callback structure,\n"
    "       and should only be called once.\n";

// Entry checks of this family: context, sticky error flag, variables (and
// residuals) added and, for the calls that shape the model, no solve yet.
// The routines a call concerns, and when it may be made.
enum class Family { kFunctions, kResiduals };
// kBeforeSolve adds the restart check to the other checks. The calls that create callbacks or set
// patterns use it, while user parameters, gradient option and step sizes use kAnyTime and can
// change between solves.
enum class When { kAnyTime, kBeforeSolve };

// Returns 0 when the call may go on, otherwise the code to hand back to the host. The context is
// examined first because the later checks read it. A zqCheckEntry code passes through unchanged,
// while a refusal by either of the other two becomes ZQ_RC_ILLEGAL_CALL. No lock is held here;
// callers take it afterwards.
int entryChecks(ZQ_context* zq, const char* fn, Family family, When when) {
  if (int rc = zqCheckEntry(zq, fn)) return rc;
  if (zq_api_check(zq, 1, 0, 0, family == Family::kResiduals ? 1 : 0, fn)) return ZQ_RC_ILLEGAL_CALL;
  if (when == When::kBeforeSolve && zq_restart_check(zq, fn)) return ZQ_RC_ILLEGAL_CALL;
  return 0;
}

// A NULL handle given to a pattern call; `creator` is the call that makes
// handles of the kind the pattern call expects.
int nullCallbackWithHint(ZQ_context* zq, const char* fn, const char* creator) {
  return zqRecordErrorf(zq, ZQ_RC_NULL_POINTER,
                        "ERROR: Callback structure cb passed to %s() is NULL.\n"
                        "       First call %s() to define a callback structure.\n",
                        fn, creator);
}

// The form without a hint, for setters whose message names no creating call: user parameters,
// gradient option and step sizes.
int nullCallback(ZQ_context* zq, const char* fn) {
  return zqRecordErrorf(zq, ZQ_RC_NULL_POINTER, "ERROR: Callback structure cb passed to %s() is NULL.\n", fn);
}

// ---- Creation ----------------------------------------------------------------

// What differs between a function callback (objective and constraints) and
// a least-squares callback (residuals).
struct CallbackKind {
  const char* fn;  // list form
  bool lsq;
  const char* count_name;  // name of the count argument
  const char* array_name;  // name of the index array
  const char* item;        // "Constraint" or "Residual"
  const char* routine;     // name of the routine argument
  int index_code;          // code of an index error
};

// The fields are filled by position, so their order must follow CallbackKind. The texts end up in
// messages to the host and must match the parameter names of the public call.
constexpr CallbackKind kFunctionKind = {"ZQ_add_eval_callback", false, "nC", "indexCons", "Constraint", "funcCallback",
                                        ZQ_RC_BAD_CON_INDEX};
constexpr CallbackKind kLsqKind = {"ZQ_add_lsq_eval_callback", true, "nR", "indexRsds", "Residual", "rsdCallback",
                                   ZQ_RC_BAD_RSD_INDEX};

// Creates the record (it stays in the model whatever follows), then checks
// and stores the constraint or residual list and the routine.
int addCallback(ZQ_context* zq, const CallbackKind& kind, int evalObj, int count, const int* list,
                ZQ_eval_callback routine, ZQ_cb** handle) {
  const char* fn = kind.fn;
  if (int rc = entryChecks(zq, fn, kind.lsq ? Family::kResiduals : Family::kFunctions, When::kBeforeSolve)) return rc;
  // The lock is taken inside the guarded lambda and released on each return path, including the
  // error returns in the middle of the list loop.
  return zqGuard(zq, fn, [&] {
    ZqLock lock(zq);
    ZqModel* model = zq->model;
    ZQ_cb* cb = ZQMODaddCallback(zq, model);
    // The handle is handed out before the list and the routine are checked, so the host holds it
    // even when the call then returns an error. A host that passes NULL still gets its callback
    // registered, but has no handle for the later setters.
    if (handle) *handle = cb;

    // The two kinds differ here in the range of valid indices and in the type array to be marked;
    // the list code below then serves both.
    int bound;
    int* types;
    if (kind.lsq) {
      bound = zq->lsq_r;
      types = zq->lsq_rsd_types;
    } else {
      // Stored as exactly 0 or 1, since setObjGradPattern compares with 1. An evalObj of 7, for
      // example, is kept as 1.
      cb->evalObj = evalObj != 0 ? 1 : 0;
      // Changed only when this callback covers the objective; a callback for constraints alone
      // leaves the objective type as it was.
      if (cb->evalObj) zq->obj_type = 0;
      cb->func_callback = 1;
      bound = zq->app_m;
      types = zq->con_types;
    }

    // A count of 0 skips the whole block, so the list may be NULL and the list flag is not set
    // here. ZQ_add_eval_callback_one relies on this to register a callback for the objective
    // alone.
    if (count != 0) {
      if (count < 0)
        return zqRecordErrorf(zq, ZQ_RC_BAD_SIZE,
                              "ERROR: The number of elements %s passed to %s() must be non-negative.\n",
                              kind.count_name, fn);
      // Because repeated indices are refused, a valid list can never be longer than the number of
      // rows. Testing this first rejects an oversized count before the host's array is read.
      if (count > bound)
        return zqRecordErrorf(zq, ZQ_RC_BAD_SIZE,
                              "ERROR: The number of elements %s passed to %s() cannot be greater than %d.\n",
                              kind.count_name, fn, bound);
      if (!list)
        return zqRecordErrorf(zq, ZQ_RC_NULL_POINTER, "ERROR: Parameter %s passed to %s() is NULL.\n", kind.array_name,
                              fn);
      // A reference to the pointer member, so that the allocation on the next line lands in the
      // field of the right kind.
      int*& stored = kind.lsq ? cb->indexRsds : cb->indexCons;
      zql_malloc_int(zq, &stored, count);
      // One mark per possible index. The duplicate test needs the marks to start at zero: with the
      // list {2, 0, 2}, the third element finds the mark of 2 already at 1 and is refused.
      ZqWork<int> seen(zq, bound);
      for (int i = 0; i < count; ++i) {
        const int idx = list[i];
        // The range test has to come before idx is used as a subscript of seen and types.
        if (idx < 0 || idx >= bound)
          return zqRecordErrorf(zq, kind.index_code, "ERROR: %s index %d outside of range.\n" ZQ_RANGE_LINE, kind.item,
                                idx, bound);
        if (seen[idx]++)
          return zqRecordErrorf(zq, kind.index_code,
                                "ERROR: %s index %d is specified more than once\n"
                                "       in the array %s passed to %s().\n",
                                kind.item, idx, kind.array_name, fn);
        // Type and index are written while the loop is still checking, so elements ahead of a bad
        // one keep their changes. The count and the list flag follow only after the whole list has
        // passed.
        types[idx] = 0;
        stored[i] = idx;
      }
      // Set last, so that a count written here vouches for a complete list of distinct indices in
      // range. setPairPattern depends on that when it uses the indices as subscripts without
      // testing them again.
      if (kind.lsq) {
        cb->nR = count;
        cb->rsds_set = 1;
      } else {
        cb->nC = count;
        cb->cons_set = 1;
      }
    }

    // Tested after the list is stored, so a NULL routine returns an error but leaves the row list
    // and its count in the record.
    if (!routine)
      return zqRecordErrorf(zq, ZQ_RC_NULL_POINTER, "ERROR: Function callback pointer %s passed to %s() is NULL.\n",
                            kind.routine, fn);
    (kind.lsq ? cb->rsdCallback : cb->funcCallback) = routine;
    return 0;
  });
}

// The _all forms: the list 0 ... count-1 handed to the list form.
template <class Call>
int withFullList(ZQ_context* zq, const char* fn, int count, Call&& call) {
  // The list is temporary and gone once the call returns, so the list form must copy what it
  // needs, as addCallback and ZQ_set_cb_relstepsizes do. No lock is taken here because those list
  // forms take it themselves. A count of 0 still makes the call, with an empty list.
  return zqGuard(zq, fn, [&] {
    ZqWork<int> list(zq, count);
    for (int i = 0; i < count; ++i) list[i] = i;
    return call(list.get());
  });
}

// ---- Derivative patterns -------------------------------------------------------

// A pattern of (row, variable) pairs: either the host's arrays or a dense
// pattern generated into temporary arrays.
class PairPattern {
 public:
  // Keeps the pointers without copying, so the host's arrays must stay valid while the pattern is
  // in use. The count is taken as it comes and may still be negative, either as a dense code or as
  // bad input.
  PairPattern(int64_t count, const int* rows, const int* vars) : rows_(rows), vars_(vars), count_(count) {}
  // Dense over the rows `list` (in list order) and the variables 0 ... n-1:
  // by rows (every variable of the first row, then of the next) or by
  // variables (every row for variable 0, then for variable 1 ...).
  void makeDense(ZQ_context* zq, const int* list, int nList, int n, bool byRows) {
    // Widened before multiplying, since the product can exceed an int: 100000 rows by 100000
    // variables give 10000000000 elements.
    count_ = int64_t(nList) * n;
    // The arrays are placed in members, not locals, because rows_ and vars_ go on pointing into
    // them after this method returns.
    int* rows = dense_rows_.emplace(zq, count_).get();
    int* vars = dense_vars_.emplace(zq, count_).get();
    int64_t k = 0;
    // With list {4, 7} and n = 2, by rows gives (4,0), (4,1), (7,0), (7,1) and by variables gives
    // (4,0), (7,0), (4,1), (7,1). This order fixes which pattern element each position stands for.
    if (byRows) {
      for (int r = 0; r < nList; ++r)
        for (int v = 0; v < n; ++v, ++k) rows[k] = list[r], vars[k] = v;
    } else {
      for (int v = 0; v < n; ++v)
        for (int r = 0; r < nList; ++r, ++k) rows[k] = list[r], vars[k] = v;
    }
    // From here on the accessors return the generated pairs, and any arrays given to the
    // constructor are ignored.
    rows_ = rows;
    vars_ = vars;
  }

  int64_t count() const { return count_; }
  const int* rows() const { return rows_; }
  const int* vars() const { return vars_; }

 private:
  const int* rows_;
  const int* vars_;
  int64_t count_;
  // Empty unless makeDense has run, so a pattern over the host's arrays allocates nothing.
  std::optional<ZqWork<int>> dense_rows_, dense_vars_;
};

// Objective-gradient pattern of ZQ_set_cb_grad (caller holds the mutex).
int setObjGradPattern(ZQ_context* zq, ZQ_cb* cb, int nV, const int* vars) {
  const char* fn = "ZQ_set_cb_grad";
  const int n = zq->app_n;
  // Without the objective, the gradient pattern is ignored whatever nV is: a positive count brings
  // a warning, while zero and negative ones, -1 included, pass silently. Returning 0 lets
  // ZQ_set_cb_grad go on to the Jacobian.
  if (cb->evalObj != 1) {
    if (nV > 0)
      zql_printf(zq,
                 "WARNING: The objective function is not part of the callback in %s() (evalObj is FALSE),\n"
                 "         however nV is positive.  The objective gradient sparsity pattern will be ignored.\n",
                 fn);
    return 0;
  }
  // An nV of -1 asks for all n variables in ascending order; objGradIndexVars is then not read and
  // may be NULL.
  const bool dense = nV == -1;
  // The work array exists in both cases and has a token length of 1 when the host supplies its own
  // list.
  ZqWork<int> denseList(zq, dense ? n : 1);
  int count = nV;
  const int* list = vars;
  if (dense) {
    for (int i = 0; i < n; ++i) denseList[i] = i;
    count = n;
    list = denseList.get();
  }
  // An empty pattern is accepted before the NULL test, so a callback with no gradient entries
  // needs no array.
  if (count == 0) return 0;
  // The code -1 has been replaced by n at this point, so the negative counts caught here are -2
  // and below.
  if (count < 0)
    return zqRecordErrorf(zq, ZQ_RC_BAD_SIZE, "ERROR: The number of elements nV passed to %s() must be non-negative.\n",
                          fn);
  if (count > n)
    return zqRecordErrorf(zq, ZQ_RC_BAD_SIZE,
                          "ERROR: The number of elements nV passed to %s() cannot be greater than %d.\n", fn, n);
  if (!list)
    return zqRecordErrorf(zq, ZQ_RC_NULL_POINTER, "ERROR: Parameter objGradIndexVars passed to %s() is NULL.\n", fn);
  // grad_set is raised only at the end of ZQ_set_cb_grad, so this test and the one for the
  // Jacobian part both see the state left by earlier calls.
  if (cb->grad_set) return zqRecordErrorf(zq, ZQ_RC_ILLEGAL_CALL, kAlreadyCalled, fn);

  // The list is checked completely before anything is allocated or stored, so a refused list
  // leaves objGradIndexVars and nV as they were. The copy is needed because a dense list is
  // temporary.
  ZqWork<int> seen(zq, n);
  for (int i = 0; i < count; ++i) {
    const int v = list[i];
    if (v < 0 || v >= n)
      return zqRecordErrorf(zq, ZQ_RC_BAD_VAR_INDEX, "ERROR: Variable index %d outside of range.\n" ZQ_RANGE_LINE, v,
                            n);
    if (seen[v]++)
      return zqRecordErrorf(zq, ZQ_RC_BAD_VAR_INDEX,
                            "ERROR: Variable index %d is specified more than once\n"
                            "       in the array objGradIndexVars passed to %s().\n",
                            v, fn);
  }
  zql_malloc_int(zq, &cb->objGradIndexVars, count);
  for (int i = 0; i < count; ++i) cb->objGradIndexVars[i] = list[i];
  cb->nV = count;
  return 0;
}

// What differs between the Jacobian pattern of a function callback and the
// residual-Jacobian pattern of a least-squares callback.
struct JacPatternKind {
  // Also the name that fills the %s of the messages below.
  const char* fn;
  const char* rows_word;      // "constraints" or "residuals" (warning)
  const char* list_count;     // "nC" or "nR" (warning)
  const char* count_message;  // negative count; %s the function
  const char* rows_null;      // NULL row array; %s the function
  const char* vars_null;      // NULL variable array; %s the function
  const char* item;           // "Constraint" or "Residual"
  int index_code;             // code of a bad row index
  const char* list_name;      // the creator's row-list parameter
  const char* creator;        // the call that sets the callback's rows
};

// Filled by position in the order of JacPatternKind. The three complete messages serve as format
// strings with the function name as their only argument, so each must keep exactly one %s.
constexpr JacPatternKind kJacKind = {
    "ZQ_set_cb_grad",
    "constraints",
    "nC",
    "ERROR: The number of nonzero elements nnzJ passed to %s() must be non-negative.\n",
    "ERROR: Parameter jacIndexCons passed to %s() is NULL, but nnzJ is positive\n",
    "ERROR: Parameter jacIndexVars passed to %s() is NULL, but nnzJ is positive\n",
    "Constraint",
    ZQ_RC_BAD_CON_INDEX,
    "indexCons",
    "ZQ_add_eval_callback"};

constexpr JacPatternKind kRsdJacKind = {
    "ZQ_set_cb_rsd_jac",
    "residuals",
    "nR",
    "ERROR: The number of nonzero Jacobian elements passed to %s() must be non-negative.\n",
    "ERROR: Parameter jacIndexRsds passed to %s() is NULL, but nnzJ is positive.\n",
    "ERROR: Parameter jacIndexVars passed to %s() is NULL, but nnzJ is positive.\n",
    "Residual",
    ZQ_RC_BAD_RSD_INDEX,
    "indexRsds",
    "ZQ_add_lsq_eval_callback"};

// The (row, variable) pattern of a Jacobian over the callback's rows
// `list` (nList of them, each below `bound`): the warning when the callback
// has no rows, the dense forms (-2 by rows, -3 by variables), the count and
// NULL checks, the refusal of a second call (alreadySet), then per element
// the variable, row range and row membership checks. reserve(count) makes
// room for the elements and store(k, row, var) keeps element k after its
// checks. *stored is the number of elements kept when the call succeeds.
template <class Reserve, class Store>
int setPairPattern(ZQ_context* zq, const JacPatternKind& kind, const int* list, int nList, int bound,
                   bool alreadySet, int64_t nnz, const int* rows, const int* vars, int64_t* stored,
                   Reserve&& reserve, Store&& store) {
  const char* fn = kind.fn;
  // Variables are always bounded by app_n, whichever kind of rows the pattern has; only the row
  // bound comes from the caller.
  const int n = zq->app_n;
  *stored = 0;
  // Without rows even the dense codes -2 and -3 describe nothing, so they return 0 silently and
  // only a positive count is worth a warning. *stored is already 0, which keeps the caller's
  // totals unchanged.
  if (nList <= 0) {
    if (nnz > 0)
      zql_printf(zq,
                 "WARNING: The %s are not part of the callback in %s() (%s <= 0),\n"
                 "         however nnzJ is positive.  The Jacobian sparsity pattern will be ignored.\n",
                 kind.rows_word, fn, kind.list_count);
    return 0;
  }
  PairPattern pattern(nnz, rows, vars);
  // The generated pairs go through the same checks and the same store step as the host's. A
  // callback with 2 rows in a model with 5 variables gets 10 elements from either code.
  if (nnz == -2 || nnz == -3) pattern.makeDense(zq, list, nList, n, nnz == -2);
  const int64_t count = pattern.count();
  // Accepted before the NULL tests, so both arrays may be NULL when nnz is 0.
  if (count == 0) return 0;
  // With -2 and -3 already expanded, this catches -1 and everything below -3.
  if (count < 0) return zqRecordErrorf(zq, ZQ_RC_BAD_SIZE, kind.count_message, fn);
  if (!pattern.rows()) return zqRecordErrorf(zq, ZQ_RC_NULL_POINTER, kind.rows_null, fn);
  if (!pattern.vars()) return zqRecordErrorf(zq, ZQ_RC_NULL_POINTER, kind.vars_null, fn);
  // Refused before reserve runs, so a repeated call adds no room to the model and does not replace
  // the arrays of the first pattern.
  if (alreadySet) return zqRecordErrorf(zq, ZQ_RC_ILLEGAL_CALL, kAlreadyCalled, fn);

  // Room is made before the elements are examined. If one is refused, *stored stays 0 and the
  // callers do not advance their counts, although elements ahead of it have been written.
  reserve(count);
  // One flag per row turns the membership test into a single lookup for each element. The list
  // entries serve as subscripts untested because addCallback accepted only indices below this
  // bound.
  ZqWork<int> member(zq, bound);
  for (int i = 0; i < nList; ++i) member[list[i]] = 1;
  for (int64_t k = 0; k < count; ++k) {
    const int r = pattern.rows()[k], v = pattern.vars()[k];
    if (v < 0 || v >= n)
      return zqRecordErrorf(
          zq, ZQ_RC_BAD_VAR_INDEX,
          "ERROR: Variable index %d for sparse Jacobian element %lld outside of range.\n" ZQ_RANGE_LINE, v,
          (long long)k, n);
    // Must precede the member lookup below, which uses r as a subscript.
    if (r < 0 || r >= bound)
      return zqRecordErrorf(
          zq, kind.index_code,
          "ERROR: %s index %d for sparse Jacobian element %lld outside of range.\n" ZQ_RANGE_LINE, kind.item, r,
          (long long)k, bound);
    // A row can exist in the model and still be refused. If the callback was created with rows {1,
    // 4} out of 6, an element in row 4 passes, while one in row 2 stops here.
    if (!member[r])
      return zqRecordErrorf(zq, kind.index_code,
                            "ERROR: %s index %d for sparse Jacobian element %lld was not set\n"
                            "       as part of the callback through parameter %s passed to %s().\n",
                            kind.item, r, (long long)k, kind.list_name, kind.creator);
    // Repeated (row, variable) pairs are not looked for; each element gets its own entry.
    store(k, r, v);
  }
  *stored = count;
  return 0;
}

// Jacobian pattern of ZQ_set_cb_grad (caller holds the mutex).
int setJacPattern(ZQ_context* zq, ZQ_cb* cb, int64_t nnzJ, const int* cons, const int* vars) {
  ZqModel* model = zq->model;
  // Shared with the two lambdas by reference: reserve sets at, and store then uses it for each
  // element.
  int64_t at = 0, count = 0;
  const int rc = setPairPattern(
      zq, kJacKind, cb->indexCons, cb->nC, zq->app_m, cb->grad_set != 0, nnzJ, cons, vars, &count,
      [&](int64_t size) {
        // at is the index of the first reserved entry, and element k of the pattern goes to at +
        // k. If at is 10 and size is 3, the callback owns entries 10, 11 and 12.
        at = ZQMODreserveJac(zq, model, size);
        ZQMODpointViews(model);
        // Both index arrays get one place per pattern element, but only jac_list_idx is filled in
        // this function.
        zql_malloc_nnzint(zq, &cb->jac_list_idx, size);
        zql_malloc_nnzint(zq, &cb->jac_pos, size);
      },
      [&](int64_t k, int c, int v) {
        // The value goes in as 0.0, because the pattern supplies only the coordinates.
        ZQMODsetJacEntry(model, at + k, c, v, 0.0, kEntryCallback);
        cb->jac_list_idx[k] = at + k;
      });
  // Needs no test of rc: count is 0 after an error, an ignored pattern or an empty one, so the
  // callback's count and the model's total move only for a fully accepted pattern.
  cb->nnzJ += count;
  model->jac.total += count;
  return rc;
}

// Hessian pattern of ZQ_set_cb_hess (caller holds the mutex).
int setHessPattern(ZQ_context* zq, ZQ_cb* cb, int64_t nnzH, const int* vars1, const int* vars2) {
  const char* fn = "ZQ_set_cb_hess";
  const int n = zq->app_n;
  // As for the Jacobian, -2 asks for a dense pattern by rows and -3 for one by columns.
  const bool dense = nnzH == -2 || nnzH == -3;
  // The dense form covers one triangle with its diagonal, n(n+1)/2 elements: 6 for n = 3. The
  // arithmetic is done in 64 bits because n = 100000 already gives 5000050000.
  const int64_t denseCount = dense ? int64_t(n) * (int64_t(n) + 1) / 2 : 1;
  ZqWork<int> rows(zq, denseCount), cols(zq, denseCount);
  int64_t count = nnzH;
  if (dense) {
    int64_t k = 0;
    // For n = 3, by rows gives (0,0), (0,1), (0,2), (1,1), (1,2), (2,2) and by columns gives
    // (0,0), (0,1), (1,1), (0,2), (1,2), (2,2). In both, the first index never exceeds the second.
    if (nnzH == -2) {
      for (int r = 0; r < n; ++r)
        for (int c = r; c < n; ++c, ++k) rows[k] = r, cols[k] = c;
    } else {
      for (int c = 0; c < n; ++c)
        for (int r = 0; r <= c; ++r, ++k) rows[k] = r, cols[k] = c;
    }
    count = denseCount;
    // The generated arrays take the place of the host's, which may be NULL for a dense request.
    vars1 = rows.get();
    vars2 = cols.get();
  }
  if (count == 0) return 0;
  if (count < 0)
    return zqRecordErrorf(zq, ZQ_RC_BAD_SIZE,
                          "ERROR: The number of nonzero elements nnzH passed to %s() must be non-negative.\n", fn);
  if (!vars1)
    return zqRecordErrorf(zq, ZQ_RC_NULL_POINTER,
                          "ERROR: Parameter hessIndexVars1 passed to %s() is NULL, but nnzH is positive.\n", fn);
  if (!vars2)
    return zqRecordErrorf(zq, ZQ_RC_NULL_POINTER,
                          "ERROR: Parameter hessIndexVars2 passed to %s() is NULL, but nnzH is positive.\n", fn);
  // Tested before the reservation, so a refused repeat leaves the first pattern and the model's
  // Hessian list alone.
  if (cb->hess_set) return zqRecordErrorf(zq, ZQ_RC_ILLEGAL_CALL, kAlreadyCalled, fn);

  ZqModel* model = zq->model;
  // The room is reserved before the indices are checked. A bad index returns ahead of the two
  // count updates at the end.
  const int64_t at = ZQMODreserveHess(zq, model, count);
  ZQMODpointViews(model);
  zql_malloc_nnzint(zq, &cb->hess_pos, count);
  for (int64_t j = 0; j < count; ++j) {
    // Either order of the two variables is accepted and passed on as given; neither the triangle
    // nor repeated pairs are checked.
    const int v1 = vars1[j], v2 = vars2[j];
    if (v1 < 0 || v1 >= n)
      return zqRecordErrorf(zq, ZQ_RC_BAD_VAR_INDEX,
                            "ERROR: Variable index %d in hessIndexVars1[%lld] outside of range.\n" ZQ_RANGE_LINE, v1,
                            (long long)j, n);
    if (v2 < 0 || v2 >= n)
      return zqRecordErrorf(zq, ZQ_RC_BAD_VAR_INDEX,
                            "ERROR: Variable index %d in hessIndexVars2[%lld] outside of range.\n" ZQ_RANGE_LINE, v2,
                            (long long)j, n);
    // The owner of a callback element is set when the model is loaded; until
    // then it carries the constraint count, as the loader gives it.
    ZQMODsetHessEntry(model, at + j, zq->app_m, v1, v2, 0.0, kEntryCallback);
    // Keeps the way back from pattern element j to its entry in the model's Hessian list.
    cb->hess_pos[j] = at + j;
  }
  // Reached only once all elements have passed; the error returns above skip both updates.
  cb->nnzH += count;
  model->hess.total += count;
  return 0;
}

// Residual-Jacobian pattern of ZQ_set_cb_rsd_jac (caller holds the mutex).
int setRsdJacPattern(ZQ_context* zq, ZQ_cb* cb, int64_t nnzJ, const int* rsds, const int* vars) {
  ZqModel* model = zq->model;
  int64_t at = 0, count = 0;
  // Same path as the Jacobian of a function callback, but with the residual list as rows, lsq_r as
  // their bound and rsd_jac_set as the guard against a second call. A single array, rsd_jac_pos,
  // keeps the entry indices.
  const int rc = setPairPattern(
      zq, kRsdJacKind, cb->indexRsds, cb->nR, zq->lsq_r, cb->rsd_jac_set != 0, nnzJ, rsds, vars, &count,
      [&](int64_t size) {
        at = ZQMODreserveRsdJac(zq, model, size);
        ZQMODpointViews(model);
        zql_malloc_nnzint(zq, &cb->rsd_jac_pos, size);
      },
      [&](int64_t k, int r, int v) {
        ZQMODsetRsdJacEntry(model, at + k, r, v, 0.0, kEntryCallback);
        cb->rsd_jac_pos[k] = at + k;
      });
  // Adds 0 unless the complete pattern was accepted.
  cb->nnz_rsd_jac += count;
  model->rjac.total += count;
  return rc;
}

// ---- Getters -------------------------------------------------------------------

// Context check only; a NULL handle costs the message and -517, nothing
// else (no return code, no sticky flag, no mutex).
template <class T, class Read>
int cbGetter(ZQ_context* zq, const ZQ_cb* cb, T* out, const char* fn, Read&& read) {
  // A getter must not change the context, so it does without entryChecks and also works after a
  // solve.
  if (zql_magic_check(zq, 0, fn)) return ZQ_RC_BAD_CONTEXT;
  if (!cb) {
    zql_printf(zq, "ERROR: Callback structure cb passed to %s() is NULL.\n", fn);
    return ZQ_RC_NULL_POINTER;
  }
  // A NULL output pointer yields the code alone, without a message.
  if (!out) return ZQ_RC_NULL_POINTER;
  *out = read(*cb);
  return 0;
}

}  // namespace

// ---- Creation ------------------------------------------------------------------

int ZQ_add_eval_callback(ZQ_context_ptr zq, int evalObj, int nC, const int* indexCons, ZQ_eval_callback funcCallback,
                         ZQ_cb** cb) {
  return addCallback(zq, kFunctionKind, evalObj, nC, indexCons, funcCallback, cb);
}

int ZQ_add_eval_callback_all(ZQ_context_ptr zq, ZQ_eval_callback funcCallback, ZQ_cb** cb) {
  // Checked here under this call's own name and before app_m is read from the context. The list
  // form repeats the checks, and its messages carry the name of the list form.
  if (int rc = entryChecks(zq, "ZQ_add_eval_callback_all", Family::kFunctions, When::kBeforeSolve)) return rc;
  const int m = zq->app_m;
  // The 1 includes the objective. In a model without constraints m is 0, and the result is a
  // callback for the objective alone.
  return withFullList(zq, "ZQ_add_eval_callback_all", m, [&](const int* list) { return ZQ_add_eval_callback(zq, 1, m, list, funcCallback, cb); });
}

int ZQ_add_eval_callback_one(ZQ_context_ptr zq, int index, ZQ_eval_callback funcCallback, ZQ_cb** cb) {
  const char* fn = "ZQ_add_eval_callback_one";
  if (int rc = entryChecks(zq, fn, Family::kFunctions, When::kBeforeSolve)) return rc;
  const int m = zq->app_m;
  // The value -1 stands for the objective, so with m = 3 the valid indices are -1 to 2, and with m
  // = 0 only -1 is left.
  if (index < -1 || index >= m)
    return zqRecordErrorf(zq, ZQ_RC_BAD_CON_INDEX,
                          "ERROR: Index %d passed to %s() outside of range.\n"
                          "       The index should be less than %d and greater than or equal to -1.\n",
                          index, fn, m);
  if (index == -1) return ZQ_add_eval_callback(zq, 1, 0, nullptr, funcCallback, cb);
  // The address of the parameter serves as a list of one, which is enough because addCallback
  // copies the index before returning. The objective is left out.
  return ZQ_add_eval_callback(zq, 0, 1, &index, funcCallback, cb);
}

int ZQ_add_lsq_eval_callback(ZQ_context_ptr zq, int nR, const int* indexRsds, ZQ_eval_callback rsdCallback,
                             ZQ_cb** cb) {
  // The 0 for evalObj has no effect, since addCallback reads it only for function callbacks.
  return addCallback(zq, kLsqKind, 0, nR, indexRsds, rsdCallback, cb);
}

int ZQ_add_lsq_eval_callback_all(ZQ_context_ptr zq, ZQ_eval_callback rsdCallback, ZQ_cb** cb) {
  if (int rc = entryChecks(zq, "ZQ_add_lsq_eval_callback_all", Family::kResiduals, When::kBeforeSolve)) return rc;
  const int nR = zq->lsq_r;
  return withFullList(zq, "ZQ_add_lsq_eval_callback_all", nR, [&](const int* list) { return ZQ_add_lsq_eval_callback(zq, nR, list, rsdCallback, cb); });
}

int ZQ_add_lsq_eval_callback_one(ZQ_context_ptr zq, int index, ZQ_eval_callback rsdCallback, ZQ_cb** cb) {
  const char* fn = "ZQ_add_lsq_eval_callback_one";
  if (int rc = entryChecks(zq, fn, Family::kResiduals, When::kBeforeSolve)) return rc;
  const int nR = zq->lsq_r;
  // There is no -1 form here, because a residual callback has no objective part.
  if (index < 0 || index >= nR)
    return zqRecordErrorf(zq, ZQ_RC_BAD_RSD_INDEX, "ERROR: Index %d passed to %s() outside of range.\n" ZQ_RANGE_LINE,
                          index, fn, nR);
  return ZQ_add_lsq_eval_callback(zq, 1, &index, rsdCallback, cb);
}

// ---- Derivative patterns -------------------------------------------------------

int ZQ_set_cb_grad(ZQ_context_ptr zq, ZQ_cb* cb, int nV, const int* objGradIndexVars, int64_t nnzJ,
                   const int* jacIndexCons, const int* jacIndexVars, ZQ_eval_callback gradCallback) {
  const char* fn = "ZQ_set_cb_grad";
  if (int rc = entryChecks(zq, fn, Family::kFunctions, When::kBeforeSolve)) return rc;
  if (!cb) return nullCallbackWithHint(zq, fn, "ZQ_add_eval_callback");
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    // The objective gradient goes first and the Jacobian only if that succeeded. When the Jacobian
    // then fails, the stored gradient pattern stays, but gradCallback is not taken over.
    int rc = setObjGradPattern(zq, cb, nV, objGradIndexVars);
    if (rc == 0) rc = setJacPattern(zq, cb, nnzJ, jacIndexCons, jacIndexVars);
    if (rc == 0) cb->gradCallback = gradCallback;
    // Set also after a failed pattern: a callback gets one attempt.
    cb->grad_set = 1;
    return rc;
  });
}

int ZQ_set_cb_hess(ZQ_context_ptr zq, ZQ_cb* cb, int64_t nnzH, const int* hessIndexVars1, const int* hessIndexVars2,
                   ZQ_eval_callback hess_callback) {
  const char* fn = "ZQ_set_cb_hess";
  if (int rc = entryChecks(zq, fn, Family::kFunctions, When::kBeforeSolve)) return rc;
  if (!cb) return nullCallbackWithHint(zq, fn, "ZQ_add_eval_callback");
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    // The routine is stored only with an accepted pattern, and a NULL routine is stored without a
    // message.
    const int rc = setHessPattern(zq, cb, nnzH, hessIndexVars1, hessIndexVars2);
    if (rc == 0) cb->hess_callback = hess_callback;
    // Raised whatever the outcome, so after a refused pattern a second nonempty one is turned down
    // too.
    cb->hess_set = 1;
    return rc;
  });
}

int ZQ_set_cb_rsd_jac(ZQ_context_ptr zq, ZQ_cb* cb, int64_t nnzJ, const int* jacIndexRsds, const int* jacIndexVars,
                      ZQ_eval_callback rsdJacCallback) {
  const char* fn = "ZQ_set_cb_rsd_jac";
  if (int rc = entryChecks(zq, fn, Family::kResiduals, When::kBeforeSolve)) return rc;
  if (!cb) return nullCallbackWithHint(zq, fn, "ZQ_add_lsq_eval_callback");
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    // The handle should come from ZQ_add_lsq_eval_callback, since the pattern is checked against
    // the residual list stored there; with no residuals in it the pattern is ignored.
    const int rc = setRsdJacPattern(zq, cb, nnzJ, jacIndexRsds, jacIndexVars);
    if (rc == 0) cb->rsdJacCallback = rsdJacCallback;
    cb->rsd_jac_set = 1;
    return rc;
  });
}

// ---- User parameters, gradient option, step sizes ------------------------------

int ZQ_set_cb_user_params(ZQ_context_ptr zq, ZQ_cb* cb, void* userParams) {
  const char* fn = "ZQ_set_cb_user_params";
  if (int rc = entryChecks(zq, fn, Family::kFunctions, When::kAnyTime)) return rc;
  if (!cb) return nullCallback(zq, fn);
  // Only a warning: NULL is then stored like any other value, which also serves to clear an
  // earlier pointer.
  if (!userParams) zql_printf(zq, "WARNING: userParams structure passed to %s() is NULL.\n", fn);
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    // Only the pointer is kept, so the host must keep the structure alive for as long as the
    // callback may use it.
    cb->userParams = userParams;
    return 0;
  });
}

int ZQ_set_cb_gradopt(ZQ_context_ptr zq, ZQ_cb* cb, int gradopt) {
  const char* fn = "ZQ_set_cb_gradopt";
  if (int rc = entryChecks(zq, fn, Family::kFunctions, When::kAnyTime)) return rc;
  if (!cb) return nullCallback(zq, fn);
  // The values 0 to 5 are accepted. Anything else is refused before the lock is taken, and the
  // earlier option stays in force.
  if (gradopt < 0 || gradopt > 5)
    return zqRecordErrorf(zq, ZQ_RC_BAD_PARAM_INPUT, "ERROR: Value gradopt=%d passed to %s() is invalid.\n", gradopt,
                          fn);
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    cb->gradopt = gradopt;
    return 0;
  });
}

int ZQ_set_cb_relstepsizes(ZQ_context_ptr zq, ZQ_cb* cb, int nV, const int* indexVars, const double* xRelStepSizes) {
  const char* fn = "ZQ_set_cb_relstepsizes";
  if (int rc = entryChecks(zq, fn, Family::kFunctions, When::kAnyTime)) return rc;
  // Returns before the handle and the arrays are looked at, so an empty list succeeds even with a
  // NULL cb.
  if (nV == 0) return 0;
  const int n = zq->app_n;
  if (nV < 0)
    return zqRecordErrorf(zq, ZQ_RC_BAD_SIZE, "ERROR: The number of elements nV passed to %s() must be non-negative.\n",
                          fn);
  if (nV > n)
    return zqRecordErrorf(zq, ZQ_RC_BAD_SIZE,
                          "ERROR: The number of elements nV passed to %s() cannot be greater than %d.\n", fn, n);
  if (!cb) return nullCallback(zq, fn);
  if (!indexVars)
    return zqRecordErrorf(zq, ZQ_RC_NULL_POINTER, "ERROR: Parameter indexVars passed to %s() is NULL.\n", fn);
  if (!xRelStepSizes)
    return zqRecordErrorf(zq, ZQ_RC_NULL_POINTER, "ERROR: Parameter xRelStepSizes passed to %s() is NULL.\n", fn);
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    // Allocated once with a place for each variable and indexed by variable, not by list position.
    // Later calls reuse it and change only the variables they list, so this setter may be called
    // repeatedly.
    if (!cb->rel_step_sizes) zql_malloc_double(zq, &cb->rel_step_sizes, n);
    ZqWork<int> seen(zq, n);
    for (int i = 0; i < nV; ++i) {
      const int v = indexVars[i];
      if (v < 0 || v >= n)
        return zqRecordErrorf(zq, ZQ_RC_BAD_VAR_INDEX, "ERROR: Variable index %d outside of range.\n" ZQ_RANGE_LINE, v,
                              n);
      // The marks last for one call only: a variable may appear once per list, but a later call
      // may set it again.
      if (seen[v]++)
        return zqRecordErrorf(zq, ZQ_RC_BAD_VAR_INDEX,
                              "ERROR: Variable index %d is specified more than once\n"
                              "       in the array indexVars passed to %s().\n",
                              v, fn);
      // Only undefined values are refused; sign and size are not examined. Steps ahead of a
      // refused element have already been stored and stay in effect.
      if (!zqIsFinite(xRelStepSizes[i]))
        return zqRecordErrorf(zq, ZQ_RC_BAD_PARAM_INPUT,
                              "ERROR: Parameter xRelStepSizes[%d] corresponding to variable %d.\n"
                              "       is undefined.\n",
                              i, v);
      cb->rel_step_sizes[v] = xRelStepSizes[i];
    }
    return 0;
  });
}

int ZQ_set_cb_relstepsizes_all(ZQ_context_ptr zq, ZQ_cb* cb, const double* xRelStepSizes) {
  if (int rc = entryChecks(zq, "ZQ_set_cb_relstepsizes_all", Family::kFunctions, When::kAnyTime)) return rc;
  const int n = zq->app_n;
  // The host's array must hold n values, with position i belonging to variable i. The list form
  // reports a NULL handle or array.
  return withFullList(zq, "ZQ_set_cb_relstepsizes_all", n, [&](const int* list) { return ZQ_set_cb_relstepsizes(zq, cb, n, list, xRelStepSizes); });
}

int ZQ_set_cb_relstepsize(ZQ_context_ptr zq, ZQ_cb* cb, int indexVar, double xRelStepSize) {
  // The addresses of the two parameters are valid only during this call, which suffices because
  // the step is copied.
  return ZQ_set_cb_relstepsizes(zq, cb, 1, &indexVar, &xRelStepSize);
}

// ---- Getters -------------------------------------------------------------------

int ZQ_get_cb_number_cons(ZQ_context_ptr zq, const ZQ_cb* cb, int* nC) {
  return cbGetter(zq, cb, nC, "ZQ_get_cb_number_cons", [](const ZQ_cb& c) { return c.nC; });
}

int ZQ_get_cb_number_rsds(ZQ_context_ptr zq, const ZQ_cb* cb, int* nR) {
  return cbGetter(zq, cb, nR, "ZQ_get_cb_number_rsds", [](const ZQ_cb& c) { return c.nR; });
}

int ZQ_get_cb_objgrad_nnz(ZQ_context_ptr zq, const ZQ_cb* cb, int* nV) {
  // The conversion to int loses nothing, since setObjGradPattern accepts at most app_n variables.
  return cbGetter(zq, cb, nV, "ZQ_get_cb_objgrad_nnz", [](const ZQ_cb& c) { return int(c.nV); });
}

int ZQ_get_cb_jacobian_nnz(ZQ_context_ptr zq, const ZQ_cb* cb, int64_t* nnzJ) {
  return cbGetter(zq, cb, nnzJ, "ZQ_get_cb_jacobian_nnz", [](const ZQ_cb& c) { return c.nnzJ; });
}

int ZQ_get_cb_rsd_jacobian_nnz(ZQ_context_ptr zq, const ZQ_cb* cb, int64_t* nnzJ) {
  return cbGetter(zq, cb, nnzJ, "ZQ_get_cb_rsd_jacobian_nnz", [](const ZQ_cb& c) { return c.nnz_rsd_jac; });
}

int ZQ_get_cb_hessian_nnz(ZQ_context_ptr zq, const ZQ_cb* cb, int64_t* nnzH) {
  // Dense requests are reported expanded: after nnzH = -2 with 3 variables the result is 6, not
  // the code.
  return cbGetter(zq, cb, nnzH, "ZQ_get_cb_hessian_nnz", [](const ZQ_cb& c) { return c.nnzH; });
}
