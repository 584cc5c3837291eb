// Bounds of variables and constraints, and the steps their other list
// calls share: the checks of a list setter and of an `_all` form, the index
// errors, and the three forms of the bound setters and getters. A
// ZqBoundItems record says which items a call works on and names them in the
// messages.
#pragma once

#include "core/context.h"

struct ZqBoundItems {
  int need_vars;             // what zq_api_check asks for
  int need_cons;
  int ZQ_context::*count;    // number of items: app_n or app_m
  double* ZQ_context::*lo;   // lower bounds
  double* ZQ_context::*up;   // upper bounds
  const char* plural;        // "variables": count messages
  const char* index_name;    // "indexVars": the index-list parameter
  const char* title;         // "Variable": index messages
  const char* item;          // "variable": bound messages
  const char* both_word;     // bound word of the calls that set both bounds
  int index_code;            // bad index
  int bound_code;            // undefined bound
  const char* getter_name;   // the name the bound getters' messages use
};

extern const ZqBoundItems kZqVarBounds;
extern const ZqBoundItems kZqConBounds;

// Which bound array(s) a call works on: lower, upper, or both (fixed
// variables, equality constraints).
enum class ZqBound { kLower, kUpper, kBoth };

bool zqBadItemIndex(const ZQ_context* zq, const ZqBoundItems& kind, int j);
// The index error with its range line: recorded (setters) or reported
// (getters).
int zqRecordItemIndexError(ZQ_context* zq, const ZqBoundItems& kind, int j);
int zqReportItemIndexError(ZQ_context* zq, const ZqBoundItems& kind, int j);

// The checks of a list setter before the mutex: context and sticky flag,
// call order, the restart check when `structural`, the count (0 ends the
// call with 0), the index list and the value array. 0 to go on; otherwise
// the code to return (with *done set).
int zqItemSetterChecks(ZQ_context* zq, const ZqBoundItems& kind, const char* fn, bool structural, int count,
                       const int* index, const void* values, const char* valueName, bool* done);
// The checks of an `_all` form before it builds its index list. 0 to go on.
int zqItemAllFormChecks(ZQ_context* zq, const ZqBoundItems& kind, const char* fn, bool structural);

// Bound setters: list form under fn, `_all` form (its checks under allFn,
// then the list form under listFn).
int zqSetBounds(ZQ_context* zq, const ZqBoundItems& kind, const char* fn, ZqBound which, int count,
                const int* index, const double* values, const char* valueName);
int zqSetBoundsAll(ZQ_context* zq, const ZqBoundItems& kind, const char* allFn, const char* listFn, ZqBound which,
                   const double* values, const char* valueName);

// Bound getters: the context check is made under the kind's getter name,
// the call-order check under the call's name, and every argument message
// names the getter name. The upper-bound getters read the upper bounds,
// the others the lower ones.
int zqGetBounds(ZQ_context* zq, const ZqBoundItems& kind, const char* fn, ZqBound which, int count,
                const int* index, double* out, const char* outName);
int zqGetBound(ZQ_context* zq, const ZqBoundItems& kind, const char* fn, ZqBound which, int j, double* out,
               const char* outName);
int zqGetBoundsAll(ZQ_context* zq, const ZqBoundItems& kind, const char* allFn, const char* listFn, ZqBound which,
                   double* out, const char* outName);
