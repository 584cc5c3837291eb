// Shared pieces of the result getters: the messages of the three kinds of
// index, the reporting of a getter's argument errors, and the engine of the
// indexed value getters with their list, `_all` and singular forms.
//
// Getters only read the context, never take its mutex and never set the
// sticky error flag: an argument error stores its code as the return code
// and prints its message, and the next call proceeds normally.
#pragma once

#include "core/context.h"
#include "eval/feastol.h"
#include "presolve/presolve.h"

// Counts, NULL-list and range messages of one kind of index.
struct ZqIndexKind {
  const char* negative_msg;  // "%s": function
  const char* exceed_msg;    // "%s": function, "%d": the family's length
  const char* null_list_msg; // "%s": function
  const char* range_msg;     // "%d": the index
  int range_code;            // -528, -510 or -532
};

extern const ZqIndexKind kZqVarIndex;
extern const ZqIndexKind kZqConIndex;
extern const ZqIndexKind kZqRsdIndex;

// Reports -526 for a negative count.
int zqGetterNegativeCount(ZQ_context* zq, const ZqIndexKind& kind, const char* fn);
// Reports -526 for a count above the family's length n.
int zqGetterCountTooLarge(ZQ_context* zq, const ZqIndexKind& kind, const char* fn, int n);
// Reports -517 for the NULL index list of a list form.
int zqGetterNullList(ZQ_context* zq, const ZqIndexKind& kind, const char* fn);
// Reports -517 for the NULL array `param`.
int zqGetterNullParam(ZQ_context* zq, const char* param, const char* fn);
// Reports the kind's index error with its range line (bound n).
int zqGetterBadIndex(ZQ_context* zq, const ZqIndexKind& kind, int index, int n);

// The parts of the model an indexed getter needs (zq_api_check).
struct ZqGetterNeeds {
  int vars;
  int cons;
  int rsds;
};

// One family of indexed values: entry j of the source array, j in 0 ... N-1.
struct ZqValueFamily {
  const char* list_name;      // names the list and singular forms in every message
  const char* all_name;       // names the `_all` form's own checks
  const ZqIndexKind* kind;
  const char* out_param;      // name of the output array in the NULL message
  ZqGetterNeeds list_needs;   // list and singular forms
  ZqGetterNeeds all_needs;    // `_all` form
  int (*length)(const ZQ_context* zq);
  const double* (*source)(const ZQ_context* zq);  // NULL while the array does not exist
};

int zqGetValuesList(const ZqValueFamily& fam, ZQ_context* zq, int count, const int* index,
                    double* out);
int zqGetValueOne(const ZqValueFamily& fam, ZQ_context* zq, int index, double* out);
int zqGetValuesAll(const ZqValueFamily& fam, ZQ_context* zq, double* out);
