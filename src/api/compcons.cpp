// Complementarity constraints of the current interface: the one call that
// declares every pair of complementary variables, the pair count, and the
// per-pair feasibility tolerances, scale factors and names (each family in
// list, `_all` and singular forms).
#include "eval/complementarity.h"

#include "api/attr_common.h"
#include "core/output.h"

namespace {

// Describes pairs to the shared setter helpers; its index_code is what the tolerance and scaling
// setters return for a pair index out of range.
const ZqItemKind& kComp = kZqCompItems;

// The checks that the per-pair families make after those of a list form:
// pairs must exist and the count may not exceed them. kZqProceed, or the
// recorded code.
int pairChecks(ZQ_context* zq, int nCC, const char* fn) {
  // Tested first, so that a host which has not yet declared its pairs is told to do so, instead of
  // hearing that its count is too large.
  if (zq->num_compcons == 0)
    return zqRecordErrorf(zq, ZQ_RC_BAD_SIZE,
                          "ERROR: There are currently no complementarity constraints in the model.\n"
                          "       First call ZQ_set_compcons() before calling %s().\n",
                          fn);
  // Limits only the length of the list. Repeated pair indices are not refused here, and in the
  // tolerance and scaling loops the last value given for a pair wins.
  if (nCC > zq->num_compcons)
    return zqRecordErrorf(zq, ZQ_RC_BAD_SIZE,
                          "ERROR: The number of complementarity constraints passed to %s()\n"
                          "       exceeds the number of complementarity constraints in the model.\n",
                          fn);
  return kZqProceed;
}

// Prints the message of a variable index outside 0 ... n-1 at position k of
// indexComps<which>; true when the index is bad.
bool badVariable(ZQ_context* zq, const char* fn, int which, int k, int j, int n, bool negative) {
  // The flag picks one of two tests, so the caller can look for negative indices in both arrays
  // before it looks for oversized ones. With the flag set, an index that is too large returns
  // false, and the reverse holds without it.
  if (negative && j < 0) {
    zql_printf(zq,
               "ERROR: A negative variable index was passed to %s().\n"
               "       indexComps%d[%d]=%d.\n",
               fn, which, k, j);
    return true;
  }
  if (!negative && j >= n) {
    zql_printf(zq,
               "ERROR: Variable index passed to %s() is out of bounds.\n"
               "       indexComps%d[%d]=%d (must be less than %d).\n",
               fn, which, k, j, n);
    return true;
  }
  return false;
}

}  // namespace

// ---- Declaration of the pairs ------------------------------------------------------

int ZQ_set_compcons(ZQ_context_ptr zq, int nCC, const int* ccTypes, const int* indexComps1,
                    const int* indexComps2) {
  constexpr const char* fn = "ZQ_set_compcons";
  if (int rc = zqCheckEntry(zq, fn)) return rc;
  if (zq_api_check(zq, 1, 0, 0, 0, fn)) return ZQ_RC_ILLEGAL_CALL;
  if (zq_restart_check(zq, fn)) return ZQ_RC_ILLEGAL_CALL;
  // An empty call does not use up the single declaration, because num_compcons stays 0. It also
  // returns before the arrays are tested, so they may be NULL.
  if (nCC == 0) return 0;
  if (nCC < 0)
    return zqRecordErrorf(zq, ZQ_RC_BAD_SIZE,
                          "ERROR: The number of complementarity constraints passed to %s() must be non-negative.\n",
                          fn);
  // Listed in parameter order, so when several arrays are NULL the first one is reported.
  const std::pair<const int*, const char*> arrays[] = {
      {ccTypes, "ccTypes"}, {indexComps1, "indexComps1"}, {indexComps2, "indexComps2"}};
  for (const auto& a : arrays) {
    if (!a.first)
      return zqRecordErrorf(zq, ZQ_RC_NULL_POINTER, "ERROR: Parameter %s passed to %s() is NULL.\n", a.second, fn);
  }
  // From here on the refusals are only returned: the host may call again.
  if (zq->num_compcons > 0) {
    zql_printf(zq, "ERROR: Can only call ZQ_set_compcons once to set all complementarities.\n");
    return ZQ_RC_ILLEGAL_CALL;
  }
  const int n = zq->app_n;
  // Every pair is checked before any is added, so a bad one late in the list leaves the model
  // without pairs, and the host can correct the list and call again.
  for (int k = 0; k < nCC; ++k) {
    if (ccTypes[k] != ZQ_CCTYPE_VAR) {
      zql_printf(zq,
                 "ERROR: The current version of Zoquel only supports complementarity constraints\n"
                 "       of type ZQ_CCTYPE_VAR (two non-negative variables). ccTypes[%d] is\n"
                 "       marked as an invalid type.\n",
                 k);
      return ZQ_RC_ILLEGAL_CALL;
    }
    // Both sign tests come before both upper-bound tests, and the first hit ends the chain, so one
    // message is printed. With n = 5, indexComps1[0] = 9 and indexComps2[0] = -1, the message is
    // about the -1.
    if (badVariable(zq, fn, 1, k, indexComps1[k], n, true) || badVariable(zq, fn, 2, k, indexComps2[k], n, true) ||
        badVariable(zq, fn, 1, k, indexComps1[k], n, false) || badVariable(zq, fn, 2, k, indexComps2[k], n, false))
      return ZQ_RC_BAD_CON_INDEX;
  }
  // The types are not passed on, since the loop has let only ZQ_CCTYPE_VAR through.
  return ZQL_addcompcons(zq, nCC, indexComps1, indexComps2);
}

int ZQ_get_number_compcons(ZQ_context_ptr zq, int* nCC) {
  // Checks only the context, so the count can be read at any stage; it is 0 before the pairs are
  // declared. A NULL output pointer returns its code without a message.
  if (zql_magic_check(zq, 0, "ZQ_get_number_compcons")) return ZQ_RC_BAD_CONTEXT;
  if (!nCC) return ZQ_RC_NULL_POINTER;
  *nCC = zq->num_compcons;
  return 0;
}

// ---- Feasibility tolerances -------------------------------------------------------------

int ZQ_set_compcon_feastols(ZQ_context_ptr zq, int nCC, const int* indexCompCons, const double* ccFeasTols) {
  constexpr const char* fn = "ZQ_set_compcon_feastols";
  int rc = zqListSetterChecks(zq, kComp, ZqRestart::kNone, fn, nCC, indexCompCons, {{ccFeasTols, "ccFeasTols"}});
  // Runs only when the shared checks gave kZqProceed. Any other value of rc ends the call and goes
  // back to the host unchanged.
  if (rc == kZqProceed) rc = pairChecks(zq, nCC, fn);
  if (rc != kZqProceed) return rc;
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    const int ncc = zq->num_compcons;
    // Raised before the indices are checked, so it stays set even if one of them is refused.
    zq->feastols_given = 1;
    // The fill value 0.0 falls in the range that selects the common tolerance, so pairs the host
    // never lists keep using that one.
    zqEnsureArray(zq, &zq->cc_feastols, ncc, 0.0);
    for (int k = 0; k < nCC; ++k) {
      const int p = indexCompCons[k];
      // Checked element by element while storing: tolerances ahead of a bad index remain in place.
      if (!zqIndexInRange(zq, kComp, p, ncc)) return kComp.index_code;
      // Stored as given: a value of 0 or below selects the common tolerance.
      zq->cc_feastols[p] = ccFeasTols[k];
    }
    return 0;
  });
}

int ZQ_set_compcon_feastols_all(ZQ_context_ptr zq, const double* ccFeasTols) {
  // The helper supplies the number of pairs and the matching index list, so the host's array must
  // hold one value per pair, in pair order.
  return zqAllForm(zq, kComp, ZqRestart::kNone, "ZQ_set_compcon_feastols_all",
                   [&](int ncc, const int* index) { return ZQ_set_compcon_feastols(zq, ncc, index, ccFeasTols); });
}

int ZQ_set_compcon_feastol(ZQ_context_ptr zq, int indexCompCon, double ccFeasTol) {
  return ZQ_set_compcon_feastols(zq, 1, &indexCompCon, &ccFeasTol);
}

// ---- Scale factors -------------------------------------------------------------------------

int ZQ_set_compcon_scalings(ZQ_context_ptr zq, int nCC, const int* indexCompCons, const double* ccScaleFactors) {
  constexpr const char* fn = "ZQ_set_compcon_scalings";
  int rc =
      zqListSetterChecks(zq, kComp, ZqRestart::kNone, fn, nCC, indexCompCons, {{ccScaleFactors, "ccScaleFactors"}});
  if (rc == kZqProceed) rc = pairChecks(zq, nCC, fn);
  if (rc != kZqProceed) return rc;
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    const int ncc = zq->num_compcons;
    zq->con_scaling_given = 1;
    // The fill value 1.0 equals the default used for bad factors below, so unlisted pairs and
    // rejected factors end up scaled alike.
    zqEnsureArray(zq, &zq->cc_scale_factors, ncc, 1.0);
    for (int k = 0; k < nCC; ++k) {
      const int p = indexCompCons[k];
      if (!zqIndexInRange(zq, kComp, p, ncc)) return kComp.index_code;
      double f = ccScaleFactors[k];
      // NaN and infinity are treated like a non-positive factor.
      if (!(f > 0.0) || !zqFinite(f)) {
        // A bad factor is no error: the loop continues and the call can still return 0.
        zql_printf(zq,
                   "WARNING: ccScaleFactors[%d] corresponding to complementarity constraint %d\n"
                   "         is non-positive.  The default scaling will be used.\n",
                   k, p);
        // The default overwrites any factor set earlier for this pair. Factors {2.0, -3.0} for
        // pairs 0 and 1 are stored as 2.0 and 1.0.
        f = 1.0;
      }
      zq->cc_scale_factors[p] = f;
    }
    return 0;
  });
}

int ZQ_set_compcon_scalings_all(ZQ_context_ptr zq, const double* ccScaleFactors) {
  // Bad factors are handled by the list form, so one of them brings a warning and does not stop
  // the remaining pairs.
  return zqAllForm(zq, kComp, ZqRestart::kNone, "ZQ_set_compcon_scalings_all", [&](int ncc, const int* index) {
    return ZQ_set_compcon_scalings(zq, ncc, index, ccScaleFactors);
  });
}

int ZQ_set_compcon_scaling(ZQ_context_ptr zq, int indexCompCon, double ccScaleFactor) {
  return ZQ_set_compcon_scalings(zq, 1, &indexCompCon, &ccScaleFactor);
}

// ---- Names ------------------------------------------------------------------------------------

int ZQ_set_compcon_names(ZQ_context_ptr zq, int nCC, const int* indexCompCons, const char* const* ccNames) {
  constexpr const char* fn = "ZQ_set_compcon_names";
  int rc = zqListSetterChecks(zq, kComp, ZqRestart::kNone, fn, nCC, indexCompCons, {{ccNames, "ccNames"}});
  // Placed before pairChecks, so a missing name is reported even while the model has no pairs. It
  // matters for the singular form, where the array pointer is the address of a parameter and
  // cannot be NULL, though the name itself can.
  if (rc == kZqProceed && !zqNamesPresent(ccNames, nCC))
    rc = zqRecordErrorf(zq, ZQ_RC_NULL_POINTER, "ERROR: Parameter ccNames passed to %s() is NULL.\n", fn);
  if (rc == kZqProceed) rc = pairChecks(zq, nCC, fn);
  if (rc != kZqProceed) return rc;
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    zq->names_given = 1;
    // There is no index loop here as in the other two families: the whole list goes to
    // zqStoreNames, and its result becomes the result of the call.
    return zqStoreNames(zq, kComp, &zq->compcon_names, nCC, indexCompCons, ccNames);
  });
}

int ZQ_set_compcon_names_all(ZQ_context_ptr zq, const char* const* ccNames) {
  return zqAllForm(zq, kComp, ZqRestart::kNone, "ZQ_set_compcon_names_all",
                   [&](int ncc, const int* index) { return ZQ_set_compcon_names(zq, ncc, index, ccNames); });
}

int ZQ_set_compcon_name(ZQ_context_ptr zq, int indexCompCon, const char* ccName) {
  // A list of one pair; the address of the local pointer is valid only until this call returns.
  return ZQ_set_compcon_names(zq, 1, &indexCompCon, &ccName);
}
