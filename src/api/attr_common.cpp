// Steps shared by the attribute calls of variables, constraints and
// complementarity pairs.
#include "api/attr_common.h"

#include <cstring>

#include "core/output.h"

namespace {

// Follows the kind's own index error, so a bound of 5 tells the user to stay below 5.
constexpr const char* kRangeLine = "       The index should be less than %d and non-negative.\n";

}  // namespace

// The count is a pointer to a member, so shared code reads the current number of items from
// whichever context it is handed. The two need flags also choose the index parameter's name in the
// NULL messages.
const ZqItemKind kZqVarItems = {
    1, 0, &ZQ_context::app_n, "ERROR: The number of variables passed to %s() must be non-negative.\n",
    "ERROR: Variable index %d outside of range.\n", ZQ_RC_BAD_VAR_INDEX};

const ZqItemKind kZqConItems = {
    0, 1, &ZQ_context::app_m, "ERROR: The number of constraints passed to %s() must be non-negative.\n",
    "ERROR: Constraint index %d outside of range.\n", ZQ_RC_BAD_CON_INDEX};

// With both need flags 0, the setter checks fall through to the name indexCompCons.
const ZqItemKind kZqCompItems = {
    0, 0, &ZQ_context::num_compcons,
    "ERROR: The number of complementarity constraints passed to %s() must be non-negative.\n",
    "ERROR: Complementarity constraint index %d outside of range.\n", ZQ_RC_BAD_CON_INDEX};

int zqListSetterChecks(ZQ_context* zq, const ZqItemKind& kind, ZqRestart restart, const char* fn,
                       int count, const int* index, std::initializer_list<ZqNamedArray> arrays) {
  if (int rc = zqCheckEntry(zq, fn)) return rc;
  if (zq_api_check(zq, kind.need_vars, kind.need_cons, 0, 0, fn)) return ZQ_RC_ILLEGAL_CALL;
  if (restart == ZqRestart::kCheck && zq_restart_check(zq, fn)) return ZQ_RC_ILLEGAL_CALL;
  if (restart == ZqRestart::kOnly && zq_restart_only(zq, fn)) return ZQ_RC_ILLEGAL_CALL;
  // An empty list ends the call before any pointer is looked at, so NULL arrays are accepted with
  // a count of 0.
  if (count == 0) return 0;
  if (count < 0) return zqRecordErrorf(zq, ZQ_RC_BAD_SIZE, kind.count_message, fn);
  const char* index_name = kind.need_vars ? "indexVars" : kind.need_cons ? "indexCons" : "indexCompCons";
  if (!index)
    return zqRecordErrorf(zq, ZQ_RC_NULL_POINTER, "ERROR: Parameter %s passed to %s() is NULL.\n", index_name, fn);
  for (const ZqNamedArray& a : arrays) {
    if (!a.first)
      return zqRecordErrorf(zq, ZQ_RC_NULL_POINTER, "ERROR: Parameter %s passed to %s() is NULL.\n", a.second, fn);
  }
  // The index values themselves are still unchecked here. Since 0 means the call is already
  // complete, a caller has to compare with kZqProceed rather than test for an error.
  return kZqProceed;
}

bool zqIndexInRange(ZQ_context* zq, const ZqItemKind& kind, int j, int bound, bool recorded) {
  if (j >= 0 && j < bound) return true;
  if (recorded) {
    zqRecordErrorf(zq, kind.index_code, kind.index_message, j);
  } else {
    zqReportGetterError(zq, kind.index_code, kind.index_message, j);
  }
  zql_printf(zq, kRangeLine, bound);
  return false;
}

int zqStoreNames(ZQ_context* zq, const ZqItemKind& kind, char*** names, int count, const int* index,
                 const char* const* given) {
  const int items = zq->*kind.count;
  // At least one slot is requested, even for a model with no items.
  if (!*names) zql_malloc_charptr(zq, names, std::max(items, 1));
  size_t longest = 0;
  // strlen needs every given string to be non-NULL, which zqNamesPresent can establish beforehand.
  for (int k = 0; k < count; ++k) longest = std::max(longest, std::strlen(given[k]));
  for (int k = 0; k < count; ++k) {
    const int j = index[k];
    if (!zqIndexInRange(zq, kind, j, items)) return kind.index_code;
    char** slot = &(*names)[j];
    // The old name is released before its slot is refilled. If an index occurs twice in the list,
    // the later name replaces the earlier one.
    zql_free_char(slot);
    zql_malloc_char(zq, slot, int64_t(longest) + 1);
    std::memcpy(*slot, given[k], std::strlen(given[k]) + 1);
  }
  return 0;
}

int zqReadNames(ZQ_context* zq, const ZqNameGetter& g, const char* fn, int count, const int* index,
                int bufferSize, char** buffers) {
  const ZqItemKind& kind = *g.kind;
  if (int rc = zqCheckEntry(zq, fn)) return rc;
  if (zq_api_check(zq, kind.need_vars, kind.need_cons, 0, 0, fn)) return ZQ_RC_ILLEGAL_CALL;
  const int items = zq->*kind.count;
  if (count == 0) return 0;
  if (count < 0) return zqReportGetterError(zq, ZQ_RC_BAD_SIZE, g.count_message, fn);
  if (count > items) return zqReportGetterError(zq, ZQ_RC_BAD_SIZE, g.exceed_message, fn, items);
  const char* index_name = kind.need_vars ? "indexVars" : "indexCons";
  if (!index)
    return zqReportGetterError(zq, ZQ_RC_NULL_POINTER, "ERROR: Parameter %s passed to %s() is NULL.\n",
                               index_name, fn);
  // A NULL buffer anywhere in the array is refused before anything is
  // written: the copy below would write through it.
  bool buffer_missing = !buffers;
  // The loop condition keeps a NULL buffers array from being dereferenced and stops at the first
  // NULL entry.
  for (int k = 0; !buffer_missing && k < count; ++k) buffer_missing = !buffers[k];
  if (buffer_missing)
    return zqReportGetterError(zq, ZQ_RC_NULL_POINTER, "ERROR: Parameter %s passed to %s() is NULL.\n",
                               g.buffers_name, fn);
  char** names = zq->*g.names;
  // Without stored names the call succeeds with the buffers untouched and the index values
  // unchecked.
  if (!zq->names_given || !names) return 0;
  for (int k = 0; k < count; ++k) {
    const int j = index[k];
    // A bad index ends the call here, but names already copied to earlier buffers stay there.
    if (!zqIndexInRange(zq, kind, j, items, false)) return kind.index_code;
    const char* name = names[j] ? names[j] : "";
    const size_t length = std::strlen(name);
    // The sign is tested first because a negative size cast to size_t would become huge and pass
    // the length test. A name of 3 characters needs a size of 4, for its terminator.
    if (bufferSize <= 0 || length >= size_t(bufferSize))
      return zqReportGetterError(zq, ZQ_RC_BAD_SIZE, g.length_message, name, bufferSize);
    std::memcpy(buffers[k], name, length + 1);
  }
  return 0;
}
