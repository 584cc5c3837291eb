// Steps shared by the attribute calls of variables, constraints and
// complementarity pairs: the checks of a list form before the mutex, the
// index check with its two lines, the `_all` form over every item, the
// creation of per-item arrays on first use, and the storing and reading of
// names.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <utility>

#include "core/context.h"
#include "core/entry_checks.h"
#include "model/model_arrays.h"
#include "api/model_context.h"

// The items a family indexes and the texts of its count and index errors.
struct ZqItemKind {
  int need_vars;               // what zq_api_check asks for
  int need_cons;
  int ZQ_context::*count;      // number of items: app_n, app_m or num_compcons
  const char* count_message;   // negative count; %s the function
  const char* index_message;   // index outside the range; %d the index
  int index_code;
};

extern const ZqItemKind kZqVarItems;   // variables, -528
extern const ZqItemKind kZqConItems;   // constraints, -510
extern const ZqItemKind kZqCompItems;  // complementarity pairs, -510

// Call-state check that a family makes after zq_api_check.
enum class ZqRestart { kNone, kCheck, kOnly };

// A value array of a list form with the parameter name its NULL error names.
using ZqNamedArray = std::pair<const void*, const char*>;

// What the checks before the mutex answer when the call may go on.
inline constexpr int kZqProceed = 1;

// The checks of a list-form setter before the mutex, in order: context
// (-516), sticky flag (-515), zq_api_check with the kind's needs and the
// restart check (-515), the count (0 answers 0; negative records -526), the
// index list and then each value array (-517). Returns kZqProceed, or the
// value the call returns.
int zqListSetterChecks(ZQ_context* zq, const ZqItemKind& kind, ZqRestart restart, const char* fn,
                       int count, const int* index, std::initializer_list<ZqNamedArray> arrays);

// True when 0 <= j < bound; otherwise records the kind's index error with
// the range line and returns false. Getter errors (recorded = false) only
// store the code and print.
bool zqIndexInRange(ZQ_context* zq, const ZqItemKind& kind, int j, int bound, bool recorded = true);

// The `_all` form: context, sticky flag, zq_api_check and the restart check
// under the `_all` name, then the index list 0 ... count-1 inside the
// recovery point, handed to list(count, index); returns its result.
template <class ListCall>
int zqAllForm(ZQ_context* zq, const ZqItemKind& kind, ZqRestart restart, const char* fn, ListCall&& list) {
  if (int rc = zqCheckEntry(zq, fn)) return rc;
  if (zq_api_check(zq, kind.need_vars, kind.need_cons, 0, 0, fn)) return ZQ_RC_ILLEGAL_CALL;
  if (restart == ZqRestart::kCheck && zq_restart_check(zq, fn)) return ZQ_RC_ILLEGAL_CALL;
  if (restart == ZqRestart::kOnly && zq_restart_only(zq, fn)) return ZQ_RC_ILLEGAL_CALL;
  return zqGuard(zq, fn, [&] {
    const int count = zq->*kind.count;
    ZqWork<int> index(zq, count);
    for (int i = 0; i < count; ++i) index[i] = i;
    return list(count, index.get());
  });
}

// Creates *p with `count` entries set to fill when it is absent; an
// existing array is left as it is.
template <class T>
void zqEnsureArray(ZQ_context* zq, T** p, int64_t count, T fill) {
  if (!*p) zqModelGrow(zq, p, 0, count, fill);
}

// A value the solve can use: not NaN and not infinite.
inline bool zqFinite(double v) { return std::isfinite(v); }

// True when none of the count strings is NULL (the name setters refuse a
// NULL name before they take the mutex).
inline bool zqNamesPresent(const char* const* given, int count) {
  for (int k = 0; k < count; ++k)
    if (!given[k]) return false;
  return true;
}

// Name storing under the mutex: creates the name array (all absent) of
// `items` entries when it is absent, then gives every named item a buffer of
// the longest given length + 1 holding a copy of its name. Stops at the
// first bad index (its code, earlier names stay stored); 0 otherwise.
int zqStoreNames(ZQ_context* zq, const ZqItemKind& kind, char*** names, int count, const int* index,
                 const char* const* given);

// Texts of the name getters of one kind.
struct ZqNameGetter {
  const ZqItemKind* kind;
  char** ZQ_context::*names;   // the kind's name array
  const char* count_message;   // negative count
  const char* exceed_message;  // count above the number of items; %d that number
  const char* buffers_name;    // name of the buffer array parameter
  const char* length_message;  // name too long; %s the name, %d the buffer size
};

// The name getter's list form (no mutex; its argument errors leave the
// context usable): context (-516), sticky flag (-515) and zq_api_check
// (-515, recorded) under fn; count 0 answers 0; negative or above the item count
// -526; NULL index list or buffer array (or a NULL buffer in it) -517; with
// no names stored nothing is written; else per position the index check and
// the copy of the name, an absent name read as the empty name. A name needs
// bufferSize >= its length + 1, else -526 and nothing more is written.
int zqReadNames(ZQ_context* zq, const ZqNameGetter& g, const char* fn, int count, const int* index,
                int bufferSize, char** buffers);
