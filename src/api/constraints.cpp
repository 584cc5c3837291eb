// Constraints of the current interface: creation (which grows every
// per-constraint array of the context and of the structure records),
// bounds, convexity properties, and the getters of bounds and structure
// types.
#include <climits>
#include <cmath>

#include "core/entry_checks.h"
#include "api/item_bounds.h"
#include "model/model.h"
#include "api/variables.h"
#include "api/model_context.h"
#include "zoquel.h"

namespace {

// Tells the shared bound and index helpers that the items are constraints, so the functions below
// hand it on instead of repeating those checks.
const ZqBoundItems& kCon = kZqConBounds;

// The structure-type getters check the context and the call order only:
// they also answer on a context in error.
int typeGetterEntry(ZQ_context* zq, const char* fn) {
  // The magic check has to come first, because the context's fields mean nothing until it has
  // passed. A return of 0 lets the caller go on.
  if (zql_magic_check(zq, 0, fn)) return ZQ_RC_BAD_CONTEXT;
  if (zq_api_check(zq, 0, 1, 0, 0, fn)) return ZQ_RC_ILLEGAL_CALL;
  return 0;
}

// Shared by the list getter and the singular getter, so both give the same code and text when the
// count exceeds app_m.
int reportTooMany(ZQ_context* zq, const char* fn) {
  return zqReportGetterError(zq, ZQ_RC_BAD_SIZE,
                             "ERROR: The number of constraints passed to %s() must not exceed %d.\n", fn,
                             zq->app_m);
}

// Expects typeGetterEntry to have passed already. Indices are checked one at a time while copying,
// so a bad one ends the call with the earlier entries written: with app_m 3 and indexCons {0, 9,
// 1}, cTypes[0] is filled and the other two are not.
int getTypes(ZQ_context* zq, const char* fn, int nC, const int* indexCons, int* cTypes) {
  // Tested before the pointers, so an empty request succeeds with null arrays. The all form on a
  // problem without constraints ends here too.
  if (nC == 0) return 0;
  if (nC < 0) {
    return zqReportGetterError(zq, ZQ_RC_BAD_SIZE,
                               "ERROR: The number of constraints passed to %s() must be non-negative.\n", fn);
  }
  if (nC > zq->app_m) return reportTooMany(zq, fn);
  if (!indexCons) {
    return zqReportGetterError(zq, ZQ_RC_NULL_POINTER, "ERROR: Parameter indexCons passed to %s() is NULL.\n",
                               fn);
  }
  if (!cTypes) {
    return zqReportGetterError(zq, ZQ_RC_NULL_POINTER, "ERROR: Parameter cTypes passed to %s() is NULL.\n", fn);
  }
  // Without a type array the call succeeds, but cTypes keeps what the caller had in it and the
  // indices are not looked at.
  if (!zq->con_types) return 0;
  for (int k = 0; k < nC; ++k) {
    const int i = indexCons[k];
    if (zqBadItemIndex(zq, kCon, i)) return zqReportItemIndexError(zq, kCon, i);
    // A constraint fresh from ZQ_add_cons reads as -1, the fill value given there.
    cTypes[k] = zq->con_types[i];
  }
  return 0;
}

}  // namespace

// ---- Creation ---------------------------------------------------------------

int ZQ_add_cons(ZQ_context_ptr zq, int nC, int* indexCons) {
  // Appends nC constraints behind the existing ones. The arrays are grown first, then committed,
  // and the counts are raised last, so an index below app_m has storage behind it.
  if (int rc = zqCheckEntry(zq, "ZQ_add_cons")) return rc;
  if (zq_api_check(zq, 0, 0, 0, 0, "ZQ_add_cons")) return ZQ_RC_ILLEGAL_CALL;
  ZqModel* model = zq->model;
  // An empty call still counts as having added constraints, but leaves the counts, the arrays and
  // indexCons alone.
  if (nC == 0) {
    model->cons_added = 1;
    return 0;
  }
  // The new count, and m + n of the multipliers, must stay 32-bit indices.
  if (nC < 0 || int64_t(model->m) + nC + zq->app_n > INT_MAX) {
    // The cast makes the sum 64-bit, so it cannot wrap before the comparison: m = 2000000000 with
    // nC = 200000000 gives 2200000000, which is above INT_MAX and refused.
    return zqRecordErrorf(zq, ZQ_RC_BAD_SIZE, "ERROR: ZQ_add_cons given a bad problem size.\n");
  }
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    model->cons_added = 1;
    const int m_old = zq->app_m;
    const int m_new = m_old + nC;
    // Held in 64 bits so that the multiplier lengths below are too. With m_old 2, n 3 and nC 2 the
    // multipliers grow from 5 to 7 entries, and those of the variables move from positions 2 to 4
    // to positions 4 to 6.
    const int64_t n = zq->app_n;

    // Every per-constraint array grows in one step: when memory runs out,
    // the counts and the context's arrays stay as they were.
    ZqArrayGrowth grow(zq);
    // The fill values describe a constraint nobody has set up yet: free on both sides, type -1,
    // marked neither convex (1) nor concave (-1), and with a constant of 0.
    grow.add(&zq->con_lo_bnds, m_old, m_new, -kZqInfBound);
    grow.add(&zq->con_up_bnds, m_old, m_new, kZqInfBound);
    grow.add(&zq->con_types, m_old, m_new, -1);
    grow.add(&zq->con_func_types, m_old, m_new, 0);
    grow.add(&zq->con_constants, m_old, m_new, 0.0);
    grow.add(&zq->con_values, m_old, m_new, 0.0);
    grow.add(&zq->con_range_flags, m_old, m_new, 0);
    // The new constraint multipliers go behind the old ones; the variables'
    // multipliers move behind them.
    grow.addSpliced(&zq->lambda, m_old + n, m_new + n, m_old, 0.0);
    // The optional arrays grow only once some call has made them.
    if (zq->con_feastols) grow.add(&zq->con_feastols, m_old, m_new, 0.0);
    // The fill is the same 1.0 that ZQ_set_con_scalings uses when it makes the array, so a new
    // constraint looks like an old one that was never given a factor. The other optional arrays
    // follow the same rule.
    if (zq->con_scale_factors) grow.add(&zq->con_scale_factors, m_old, m_new, 1.0);
    // The element type is spelled out because nullptr has its own type, from which char* cannot be
    // deduced.
    if (zq->con_names) grow.add<char*>(&zq->con_names, m_old, m_new, nullptr);
    if (zq->con_honorbnds) grow.add(&zq->con_honorbnds, m_old, m_new, 0);
    // Arrays a solve made for the constraints it saw; rebuilt by the next
    // solve, and until then the new constraints read as free, with no status.
    if (zq->con_bnd_types) grow.add(&zq->con_bnd_types, m_old, m_new, 0);
    if (zq->con_status) grow.add(&zq->con_status, m_old, m_new, 0);
    // Per-constraint arrays of the structure records and the pending
    // constant changes (it reads the old count from the context).
    ZQMODgrowCons(zq, model, nC);
    grow.commit();

    // The two counts must move together, and not before this point: ZQMODgrowCons still needed the
    // old app_m, and a failure before the commit must leave counts that match the old arrays.
    model->m += nC;
    zq->app_m = m_new;
    // The caller may pass null if it does not want the indices. They are consecutive: with 5
    // constraints present and nC 3 it receives 5, 6 and 7.
    if (indexCons) {
      for (int k = 0; k < nC; ++k) indexCons[k] = m_old + k;
    }
    return 0;
  });
}

int ZQ_add_con(ZQ_context_ptr zq, int* indexCon) { return ZQ_add_cons(zq, 1, indexCon); }

// Needs no more than a valid context, and a null nC is answered by the return code alone, without
// a message from here.
int ZQ_get_number_cons(ZQ_context_ptr zq, int* nC) {
  if (zql_magic_check(zq, 0, "ZQ_get_number_cons")) return ZQ_RC_BAD_CONTEXT;
  if (!nC) return ZQ_RC_NULL_POINTER;
  *nC = zq->app_m;
  return 0;
}

// ---- Bounds -----------------------------------------------------------------

int ZQ_set_con_lobnds(ZQ_context_ptr zq, int nC, const int* indexCons, const double* cLoBnds) {
  // The bound setters differ in the side and the names they pass; the checking and storing are
  // left to the shared routine.
  return zqSetBounds(zq, kCon, "ZQ_set_con_lobnds", ZqBound::kLower, nC, indexCons, cLoBnds, "cLoBnds");
}
int ZQ_set_con_lobnds_all(ZQ_context_ptr zq, const double* cLoBnds) {
  return zqSetBoundsAll(zq, kCon, "ZQ_set_con_lobnds_all", "ZQ_set_con_lobnds", ZqBound::kLower, cLoBnds, "cLoBnds");
}
int ZQ_set_con_lobnd(ZQ_context_ptr zq, int indexCon, double cLoBnd) {
  // Goes in under the list form's names as a list of one, using the addresses of the by-value
  // parameters, which live until the call returns.
  return zqSetBounds(zq, kCon, "ZQ_set_con_lobnds", ZqBound::kLower, 1, &indexCon, &cLoBnd, "cLoBnds");
}

int ZQ_set_con_upbnds(ZQ_context_ptr zq, int nC, const int* indexCons, const double* cUpBnds) {
  return zqSetBounds(zq, kCon, "ZQ_set_con_upbnds", ZqBound::kUpper, nC, indexCons, cUpBnds, "cUpBnds");
}
int ZQ_set_con_upbnds_all(ZQ_context_ptr zq, const double* cUpBnds) {
  return zqSetBoundsAll(zq, kCon, "ZQ_set_con_upbnds_all", "ZQ_set_con_upbnds", ZqBound::kUpper, cUpBnds, "cUpBnds");
}
int ZQ_set_con_upbnd(ZQ_context_ptr zq, int indexCon, double cUpBnd) {
  return zqSetBounds(zq, kCon, "ZQ_set_con_upbnds", ZqBound::kUpper, 1, &indexCon, &cUpBnd, "cUpBnds");
}

int ZQ_set_con_eqbnds(ZQ_context_ptr zq, int nC, const int* indexCons, const double* cEqBnds) {
  // An equality is a constraint whose two bounds coincide, hence kBoth rather than two separate
  // calls.
  return zqSetBounds(zq, kCon, "ZQ_set_con_eqbnds", ZqBound::kBoth, nC, indexCons, cEqBnds, "cEqBnds");
}
int ZQ_set_con_eqbnds_all(ZQ_context_ptr zq, const double* cEqBnds) {
  return zqSetBoundsAll(zq, kCon, "ZQ_set_con_eqbnds_all", "ZQ_set_con_eqbnds", ZqBound::kBoth, cEqBnds, "cEqBnds");
}
int ZQ_set_con_eqbnd(ZQ_context_ptr zq, int indexCon, double cEqBnd) {
  return zqSetBounds(zq, kCon, "ZQ_set_con_eqbnds", ZqBound::kBoth, 1, &indexCon, &cEqBnd, "cEqBnds");
}

int ZQ_get_con_lobnds(ZQ_context_ptr zq, int nC, const int* indexCons, double* cLoBnds) {
  return zqGetBounds(zq, kCon, "ZQ_get_con_lobnds", ZqBound::kLower, nC, indexCons, cLoBnds, "cLoBnds");
}
int ZQ_get_con_lobnds_all(ZQ_context_ptr zq, double* cLoBnds) {
  return zqGetBoundsAll(zq, kCon, "ZQ_get_con_lobnds_all", "ZQ_get_con_lobnds", ZqBound::kLower, cLoBnds, "cLoBnds");
}
int ZQ_get_con_lobnd(ZQ_context_ptr zq, int indexCon, double* cLoBnd) {
  // The single getters have a helper of their own, which takes the index by value and the caller's
  // output pointer as it is.
  return zqGetBound(zq, kCon, "ZQ_get_con_lobnds", ZqBound::kLower, indexCon, cLoBnd, "cLoBnds");
}

int ZQ_get_con_upbnds(ZQ_context_ptr zq, int nC, const int* indexCons, double* cUpBnds) {
  return zqGetBounds(zq, kCon, "ZQ_get_con_upbnds", ZqBound::kUpper, nC, indexCons, cUpBnds, "cUpBnds");
}
int ZQ_get_con_upbnds_all(ZQ_context_ptr zq, double* cUpBnds) {
  return zqGetBoundsAll(zq, kCon, "ZQ_get_con_upbnds_all", "ZQ_get_con_upbnds", ZqBound::kUpper, cUpBnds, "cUpBnds");
}
int ZQ_get_con_upbnd(ZQ_context_ptr zq, int indexCon, double* cUpBnd) {
  return zqGetBound(zq, kCon, "ZQ_get_con_upbnds", ZqBound::kUpper, indexCon, cUpBnd, "cUpBnds");
}

int ZQ_get_con_eqbnds(ZQ_context_ptr zq, int nC, const int* indexCons, double* cEqBnds) {
  return zqGetBounds(zq, kCon, "ZQ_get_con_eqbnds", ZqBound::kBoth, nC, indexCons, cEqBnds, "cEqBnds");
}
int ZQ_get_con_eqbnds_all(ZQ_context_ptr zq, double* cEqBnds) {
  return zqGetBoundsAll(zq, kCon, "ZQ_get_con_eqbnds_all", "ZQ_get_con_eqbnds", ZqBound::kBoth, cEqBnds, "cEqBnds");
}
int ZQ_get_con_eqbnd(ZQ_context_ptr zq, int indexCon, double* cEqBnd) {
  return zqGetBound(zq, kCon, "ZQ_get_con_eqbnds", ZqBound::kBoth, indexCon, cEqBnd, "cEqBnds");
}

// ---- Properties -------------------------------------------------------------

int ZQ_set_con_properties(ZQ_context_ptr zq, int nC, const int* indexCons, const int* cProperties) {
  constexpr const char* fn = "ZQ_set_con_properties";
  bool done = false;
  // It is done, not rc, that decides whether to stop, so a call that the checks have already
  // settled can also return 0.
  const int rc = zqItemSetterChecks(zq, kCon, fn, true, nC, indexCons, cProperties, "cProperties", &done);
  if (done) return rc;
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    for (int k = 0; k < nC; ++k) {
      const int i = indexCons[k];
      // Entries are stored as the loop reaches them, so those before a bad index or value keep
      // their new marks after the error.
      if (zqBadItemIndex(zq, kCon, i)) return zqRecordItemIndexError(zq, kCon, i);
      const int p = cProperties[k];
      if (p > 127) {
        return zqRecordErrorf(zq, ZQ_RC_BAD_CONSTRAINT,
                              "ERROR: Bad value for parameter cProperties passed to %s().\n"
                              "       The value of cProperties[%d] should be less than 127 and non-negative.\n",
                              fn, k);
      }
      // Bit 1 states convexity, otherwise bit 2 concavity; a value with
      // neither leaves the mark as it is, and the other bits are ignored.
      if (p & 1) {
        // For example, 3 has both bits and is stored as convex, 2 gives -1, and 4 changes nothing.
        // No value writes 0 back, so a mark can be switched here but not cleared.
        zq->con_func_types[i] = 1;
      } else if (p & 2) {
        zq->con_func_types[i] = -1;
      }
    }
    return 0;
  });
}
int ZQ_set_con_properties_all(ZQ_context_ptr zq, const int* cProperties) {
  if (int rc = zqItemAllFormChecks(zq, kCon, "ZQ_set_con_properties_all", true)) return rc;
  return zqGuard(zq, __func__, [&] {
    // Builds the index list 0 to app_m - 1 for the list form. No ZqLock is taken here, since the
    // list form takes its own.
    ZqIndexRange all(zq, zq->app_m);
    return ZQ_set_con_properties(zq, zq->app_m, all.data(), cProperties);
  });
}
int ZQ_set_con_property(ZQ_context_ptr zq, int indexCon, int cProperty) {
  return ZQ_set_con_properties(zq, 1, &indexCon, &cProperty);
}

// ---- Structure types --------------------------------------------------------

int ZQ_get_con_types(ZQ_context_ptr zq, int nC, const int* indexCons, int* cTypes) {
  constexpr const char* fn = "ZQ_get_con_types";
  if (int rc = typeGetterEntry(zq, fn)) return rc;
  return getTypes(zq, fn, nC, indexCons, cTypes);
}
int ZQ_get_con_types_all(ZQ_context_ptr zq, int* cTypes) {
  if (int rc = typeGetterEntry(zq, "ZQ_get_con_types_all")) return rc;
  return zqGuard(zq, __func__, [&] {
    ZqIndexRange all(zq, zq->app_m);
    // Errors found from here on carry the list form's name, while the entry check above used this
    // function's own.
    return getTypes(zq, "ZQ_get_con_types", zq->app_m, all.data(), cTypes);
  });
}
int ZQ_get_con_type(ZQ_context_ptr zq, int indexCon, int* cType) {
  constexpr const char* fn = "ZQ_get_con_types";
  if (int rc = typeGetterEntry(zq, fn)) return rc;
  // One constraint is requested, so this is the list form's count test with nC = 1. The checks
  // keep the order of getTypes: count, pointer, type array, index.
  if (zq->app_m <= 0) return reportTooMany(zq, fn);
  if (!cType) {
    return zqReportGetterError(zq, ZQ_RC_NULL_POINTER, "ERROR: Parameter cTypes passed to %s() is NULL.\n", fn);
  }
  // As in getTypes, success here leaves the caller's value unchanged.
  if (!zq->con_types) return 0;
  if (zqBadItemIndex(zq, kCon, indexCon)) return zqReportItemIndexError(zq, kCon, indexCon);
  *cType = zq->con_types[indexCon];
  return 0;
}
