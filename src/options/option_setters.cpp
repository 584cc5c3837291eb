// Setting and reading single options by identifier. Values are stored as
// given (ranges are enforced before a solve); only outlev and outmode are
// clamped here, and outlev, outmode, outdir and blasoptionlib act at once.
#include <cstring>

#include "core/context.h"
#include "core/entry_checks.h"
#include "options/option_entry.h"
#include "options/option_table.h"
#include "options/param_parser.h"
#include "options/tuner_file.h"
#include "runtime/alloc.h"
#include "core/output.h"

namespace {

constexpr int kMaxOutlev = 6;
constexpr int kMaxOutmode = 2;

int clampInt(int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); }


// The descriptor of an identifier that a setter or getter of `type`
// accepts, or NULL.
const ZqOptDesc* slotOf(int id, int type) {
  const ZqOptDesc* d = zqOptById(id);
  return (d && d->type == type && zqOptHasSlot(*d)) ? d : nullptr;
}

int unknownParameter(ZQ_context* zq, const char* fn, int id) {
  zql_printf(zq, "%s() Unknown parameter %d\n", fn, id);
  return ZQ_RC_BAD_PARAM_INPUT;
}

// Frame shared by the integer and double setters: context, sticky error and
// solving checks, the context mutex, the retired identifier, the lookup and
// the deprecation warning; store(slot descriptor) does the rest.
template <class Store>
int setNumeric(ZQ_context* zq, const char* fn, int id, int type, Store&& store) {
  if (zql_magic_check(zq, 0, fn)) return ZQ_RC_BAD_CONTEXT;
  return zqGuard(zq, fn, [&] {
    if (zq->sticky_error) return ZQ_RC_ILLEGAL_CALL;
    if (zqOptRefusedWhileSolving(zq, "WARNING: ", fn)) return ZQ_RC_ILLEGAL_CALL;
    ZqLock lock(zq);
    if (const ZqOptName* retired = (type == kOptInt) ? zqOptRetiredId(id) : nullptr) {
      zqOptPrintDeprecation(zq, *retired);
      return ZQ_RC_BAD_PARAM_INPUT;
    }
    const ZqOptDesc* d = slotOf(id, type);
    if (!d) return unknownParameter(zq, fn, id);
    if (const ZqOptName* dep = zqOptRowDeprecation(id)) zqOptPrintDeprecation(zq, *dep);
    store(*d);
    return 0;
  });
}

// Frame shared by the getters: context check only (no lock); the retired
// identifier answers -1.
template <class T, class Read>
int getNumeric(ZQ_context* zq, const char* fn, int id, int type, T* value, Read&& read) {
  if (zql_magic_check(zq, 0, fn)) return ZQ_RC_BAD_CONTEXT;
  return zqGuard(zq, fn, [&] {
    if (!value) return ZQ_RC_NULL_POINTER;
    if (const ZqOptName* retired = zqOptRetiredId(id)) {
      zqOptPrintDeprecation(zq, *retired);
      *value = T(-1);
      return ZQ_RC_BAD_PARAM_INPUT;
    }
    const ZqOptDesc* d = slotOf(id, type);
    if (!d || (d->flags & kOptSetOnly)) return unknownParameter(zq, fn, id);
    *value = read(*d);
    return 0;
  });
}

}  // namespace

int ZQL_set_int_param(ZQ_context_ptr zq, int id, int value) {
  return setNumeric(zq, "ZQL_set_int_param", id, kOptInt, [&](const ZqOptDesc& d) {
    int* slot = zqOptIntSlot(zq->opt, d);
    if (slot == &zq->opt.outlev) {
      // Output switched on by this call must reach the log file.
      const int before = zq->opt.outlev;
      zq->opt.outlev = clampInt(value, 0, kMaxOutlev);
      if (before == 0 && zq->opt.outlev > optWord("outlev", "none")) openPrintFile(zq);
    } else if (slot == &zq->opt.outmode) {
      // A new destination takes effect at once.
      zq->opt.outmode = clampInt(value, 0, kMaxOutmode);
      openPrintFile(zq);
    } else {
      *slot = value;
    }
  });
}

int ZQL_set_double_param(ZQ_context_ptr zq, int id, double value) {
  int refused = 0;
  const int rc = setNumeric(zq, "ZQL_set_double_param", id, kOptDouble, [&](const ZqOptDesc& d) {
    if (zqParseRefuseNaN(zq, d.name, value, -1))
      refused = 1;
    else
      *zqOptDoubleSlot(zq->opt, d) = value;
  });
  return rc == 0 && refused ? ZQ_RC_BAD_PARAM_INPUT : rc;
}

int ZQL_set_char_param(ZQ_context_ptr zq, int id, const char* value) {
  if (zql_magic_check(zq, 0, "ZQL_set_char_param")) return ZQ_RC_BAD_CONTEXT;
  return zqGuard(zq, __func__, [&] {
    if (!value || !*value) return -1;
    const ZqOptDesc* d = slotOf(id, kOptString);
    if (!d) return -2;
    char** slot = zqOptStringSlot(zq->opt, *d);
    // Setting the tuner options file reads it at once.
    if (slot == &zq->opt.tuner_optionsfile) return zqLoadTunerFileChecked(zq, value);
    ZqLock lock(zq);
    zql_free_char(slot);
    const std::size_t len = std::strlen(value);
    zql_malloc_char(zq, slot, int64_t(len) + 1);
    std::memcpy(*slot, value, len + 1);
    if (slot == &zq->opt.blasoptionlib) {
      zq->blas_initialized = 0;  // the next solve sets up the BLAS back end again
    } else if (slot == &zq->opt.outdir) {
      validateOutDir(zq);
    }
    return 0;
  });
}

int ZQL_get_int_param(ZQ_context_ptr zq, int id, int* value) {
  return getNumeric(zq, "ZQL_get_int_param", id, kOptInt, value,
                    [&](const ZqOptDesc& d) { return *zqOptIntSlot(zq->opt, d); });
}

int ZQL_get_double_param(ZQ_context_ptr zq, int id, double* value) {
  return getNumeric(zq, "ZQL_get_double_param", id, kOptDouble, value,
                    [&](const ZqOptDesc& d) { return *zqOptDoubleSlot(zq->opt, d); });
}

int ZQ_set_int_param(ZQ_context_ptr zq, int id, int value) { return ZQL_set_int_param(zq, id, value); }
int ZQ_set_double_param(ZQ_context_ptr zq, int id, double value) { return ZQL_set_double_param(zq, id, value); }
int ZQ_set_char_param(ZQ_context_ptr zq, int id, const char* value) { return ZQL_set_char_param(zq, id, value); }
int ZQ_get_int_param(ZQ_context_ptr zq, int id, int* value) { return ZQL_get_int_param(zq, id, value); }
int ZQ_get_double_param(ZQ_context_ptr zq, int id, double* value) { return ZQL_get_double_param(zq, id, value); }

bool zqOptRefusedWhileSolving(ZQ_context* zq, const char* tag, const char* fn) {
  if (zq->solving != 1 || zq->role[kZqRoleMultistart] || zq->role[kZqRoleMultiAlg] || zq->role[kZqRoleTuner])
    return false;
  zql_printf(zq, "%sCannot call %s while solving.\n", tag, fn);
  return true;
}
