// Setting and reading single options by name. The integer and string
// setters hand a line of two words to the option-line parser, so they take
// every name it knows; the double setter, the generic setter and the getters
// look the name up among the parser's rows of their type.
#include <cmath>
#include <climits>
#include <cstdio>

#include "core/context.h"
#include "core/entry_checks.h"
#include "options/option_entry.h"
#include "options/option_rows.h"
#include "options/option_table.h"
#include "options/param_parser.h"
#include "options/tuner_file.h"
#include "core/output.h"

namespace {

// Integer options that the generic setter and the integer getter do not
// know by name (besides the alias lpsolver); the generic setter does not
// know presolveop_varbnd_drop_redundant either.
inline constexpr int kIntNotByName[] = {optRowOf("linsolver_inexact"), optRowOf("mip_maxsepcons"),
                                        optRowOf("mip_skipfactor")};
inline constexpr int kIntNotGeneric = optRowOf("presolveop_varbnd_drop_redundant");
inline constexpr const char* kAliasNotByName = "lpsolver";
// Double options that the generic setter does not know.
inline constexpr int kDoubleNotGeneric[] = {optRowOf("presolveop_substitution_zero_tol"),
                                            optRowOf("presolveop_varbnd_rel_min_change"),
                                            optRowOf("presolveop_varbnd_abs_max_val")};
// A heuristic name that the generic setter passes on, though no row knows it.
inline constexpr const char* kPassedUnknown = "mip_heuristic_rins";

template <std::size_t N>
bool among(const int (&rows)[N], int row) {
  for (int r : rows)
    if (r == row) return true;
  return false;
}

// The integer row that the generic setter and the integer getter know by
// this name, or NULL.
const ZqParseRow* intRowByName(const char* name) {
  const ZqParseRow* r = zqParseRowByName(name);
  if (!r || r->type != kOptInt || among(kIntNotByName, r->row) || zqNameEqualNoCase(r->name, kAliasNotByName))
    return nullptr;
  return r;
}

const ZqParseRow* doubleRowByName(const char* name) {
  const ZqParseRow* r = zqParseRowByName(name);
  return (r && r->type == kOptDouble) ? r : nullptr;
}

// The checks of the setters: sticky error flag (silent), then a solve in
// progress (warning naming the setter).
int setterChecks(ZQ_context* zq, const char* fn) {
  if (zq->sticky_error) return ZQ_RC_ILLEGAL_CALL;
  if (zqOptRefusedWhileSolving(zq, "WARNING: ", fn)) return ZQ_RC_ILLEGAL_CALL;
  return 0;
}

// The common part of the string and integer setters after their checks.
int setByParser(ZQ_context* zq, const char* name, const char* value) {
  const ZqParseRow* r = zqParseRowByName(name);
  if (r && r->row == optRowOf("tuner_optionsfile")) return zqLoadTunerFileChecked(zq, value);
  char* words[2] = {const_cast<char*>(name), const_cast<char*>(value)};
  int kind = 0;
  ZqLock lock(zq);
  return zqParseLine(zq, -1, 2, words, kParseNormal, &kind) == kParseHandled ? 0 : 1;
}

int setIntByName(ZQ_context* zq, const char* name, int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  return setByParser(zq, name, text);
}

int setDoubleByName(ZQ_context* zq, const char* name, double value) {
  const ZqParseRow* r = doubleRowByName(name);
  if (!r) return ZQ_RC_BAD_CONTEXT;
  if (r->flags & kRowWarn) zqParsePrintDeprecation(zq, *r);
  if (zqParseRefuseNaN(zq, name, value, -1)) return 1;
  ZqLock lock(zq);
  *zqOptDoubleSlot(zq->opt, zqParseRowOption(*r)) = value;
  return 0;
}

// A double truncated toward zero to an int; NaN gives 0 and values beyond
// the int range its nearer end.
int truncateToInt(double v) {
  if (std::isnan(v)) return 0;
  if (v >= double(INT_MAX)) return INT_MAX;
  if (v <= double(INT_MIN)) return INT_MIN;
  return int(v);
}

}  // namespace

unsigned zqByNameGaps(const char* name) {
  const ZqParseRow* r = zqParseRowByName(name);
  if (!r) return 0;
  unsigned gaps = 0;
  if (r->type == kOptInt) {
    if (!intRowByName(name)) gaps |= kByNameNotGeneric | kByNameNotGetter;
    else if (r->row == kIntNotGeneric) gaps |= kByNameNotGeneric;
  } else if (r->type == kOptDouble && among(kDoubleNotGeneric, r->row)) {
    gaps |= kByNameNotGeneric;
  }
  return gaps;
}

int ZQL_set_char_param_by_name(ZQ_context_ptr zq, const char* name, const char* value) {
  constexpr const char* fn = "ZQL_set_char_param_by_name";
  if (zql_magic_check(zq, 0, fn)) return ZQ_RC_BAD_CONTEXT;
  return zqGuard(zq, __func__, [&] {
    if (int rc = setterChecks(zq, fn)) return rc;
    if (!name || !value) return ZQ_RC_NULL_POINTER;
    return setByParser(zq, name, value);
  });
}

int ZQL_set_int_param_by_name(ZQ_context_ptr zq, const char* name, int value) {
  constexpr const char* fn = "ZQL_set_int_param_by_name";
  if (zql_magic_check(zq, 0, fn)) return ZQ_RC_BAD_CONTEXT;
  return zqGuard(zq, __func__, [&] {
    if (int rc = setterChecks(zq, fn)) return rc;
    if (!name) return ZQ_RC_NULL_POINTER;
    return setIntByName(zq, name, value);
  });
}

int ZQL_set_double_param_by_name(ZQ_context_ptr zq, const char* name, double value) {
  constexpr const char* fn = "ZQL_set_double_param_by_name";
  if (zql_magic_check(zq, 0, fn)) return ZQ_RC_BAD_CONTEXT;
  return zqGuard(zq, __func__, [&] {
    if (int rc = setterChecks(zq, fn)) return rc;
    if (!name) return ZQ_RC_NULL_POINTER;
    return setDoubleByName(zq, name, value);
  });
}

int ZQL_set_param_by_name(ZQ_context_ptr zq, const char* name, double value) {
  if (zql_magic_check(zq, 0, "ZQL_set_param_by_name")) return ZQ_RC_BAD_CONTEXT;
  return zqGuard(zq, __func__, [&] {
    if (zq->sticky_error) return ZQ_RC_ILLEGAL_CALL;
    if (!name) return ZQ_RC_NULL_POINTER;
    if (const ZqParseRow* r = intRowByName(name); r && r->row != kIntNotGeneric) {
      const ZqParseRow& main = *zqParseMainRow(r->row);
      if (r->flags & kRowSlotAlias) zqParsePrintDeprecation(zq, *r);
      if (const ZqOptName* dep = zqOptRowDeprecation(zqParseRowOption(main).id)) zqOptPrintDeprecation(zq, *dep);
      if (int rc = setterChecks(zq, "ZQL_set_int_param_by_name")) return rc;
      return setIntByName(zq, main.name, truncateToInt(value));
    }
    if (zqNameEqualNoCase(name, kPassedUnknown)) {
      if (int rc = setterChecks(zq, "ZQL_set_int_param_by_name")) return rc;
      return setIntByName(zq, name, truncateToInt(value));
    }
    if (const ZqParseRow* r = doubleRowByName(name); r && !among(kDoubleNotGeneric, r->row)) {
      if (r->flags & kRowWarn) zqParsePrintDeprecation(zq, *r);
      if (int rc = setterChecks(zq, "ZQL_set_double_param_by_name")) return rc;
      return setDoubleByName(zq, zqParseMainRow(r->row)->name, value);
    }
    if (const ZqOptName* retired = zqParseRetiredName(name)) {
      zqOptPrintDeprecation(zq, *retired);
      return ZQ_RC_BAD_CONTEXT;
    }
    return ZQ_RC_BAD_PARAM_INPUT;
  });
}

int ZQL_get_int_param_by_name(ZQ_context_ptr zq, const char* name, int* value) {
  if (zql_magic_check(zq, 0, "ZQL_get_int_param_by_name")) return ZQ_RC_BAD_CONTEXT;
  return zqGuard(zq, __func__, [&] {
    if (!name || !value) return ZQ_RC_NULL_POINTER;
    *value = 0;
    if (const ZqParseRow* r = intRowByName(name)) {
      if (r->flags & kRowSlotAlias) zqParsePrintDeprecation(zq, *r);
      *value = *zqOptIntSlot(zq->opt, zqParseRowOption(*r));
      return 0;
    }
    if (const ZqOptName* retired = zqParseRetiredName(name)) {
      zqOptPrintDeprecation(zq, *retired);
      return ZQ_RC_BAD_CONTEXT;
    }
    return ZQ_RC_BAD_PARAM_INPUT;
  });
}

int ZQL_get_double_param_by_name(ZQ_context_ptr zq, const char* name, double* value) {
  if (zql_magic_check(zq, 0, "ZQL_get_double_param_by_name")) return ZQ_RC_BAD_CONTEXT;
  return zqGuard(zq, __func__, [&] {
    if (!name || !value) return ZQ_RC_NULL_POINTER;
    *value = 0.0;
    const ZqParseRow* r = doubleRowByName(name);
    if (!r) return ZQ_RC_BAD_CONTEXT;
    if (r->flags & kRowWarn) zqParsePrintDeprecation(zq, *r);
    *value = *zqOptDoubleSlot(zq->opt, zqParseRowOption(*r));
    return 0;
  });
}

int ZQ_set_char_param_by_name(ZQ_context_ptr zq, const char* name, const char* value) {
  return ZQL_set_char_param_by_name(zq, name, value);
}
int ZQ_set_int_param_by_name(ZQ_context_ptr zq, const char* name, int value) {
  return ZQL_set_int_param_by_name(zq, name, value);
}
int ZQ_set_double_param_by_name(ZQ_context_ptr zq, const char* name, double value) {
  return ZQL_set_double_param_by_name(zq, name, value);
}
int ZQ_set_param_by_name(ZQ_context_ptr zq, const char* name, double value) {
  return ZQL_set_param_by_name(zq, name, value);
}
int ZQ_get_int_param_by_name(ZQ_context_ptr zq, const char* name, int* value) {
  return ZQL_get_int_param_by_name(zq, name, value);
}
int ZQ_get_double_param_by_name(ZQ_context_ptr zq, const char* name, double* value) {
  return ZQL_get_double_param_by_name(zq, name, value);
}
