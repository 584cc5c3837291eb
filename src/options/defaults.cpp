// Option defaults and the reset of a context's options.
#include "core/context.h"
#include "core/entry_checks.h"
#include "options/option_table.h"
#include "runtime/alloc.h"

// One pass over the option table writes each slot from its row. Aliases are skipped, as are the
// rows flagged to survive a reset.
void zqSetDefaultOptions(ZQ_context* zq) {
  // Contexts created as MIP sub-problems have tighter defaults (feastolabs).
  const bool mipsub = zq->role[0] != 0;
  for (const ZqOptDesc& d : kOptTable) {
    if (!zqOptHasSlot(d) || (d.flags & (kOptAlias | kOptNoReset))) continue;
    const double def = mipsub ? d.def_mipsub : d.def;
    switch (d.type) {
      case kOptInt: *zqOptIntSlot(zq->opt, d) = int(def); break;
      case kOptDouble: *zqOptDoubleSlot(zq->opt, d) = def; break;
      // A string option has no default text: its slot is released.
      case kOptString: zql_free_char(zqOptStringSlot(zq->opt, d)); break;
    }
  }
  // Set outside the table loop, to the same value for both kinds of context.
  zq->opt.presolve_subst_fill_limit = 10;
}

void zqFreeStringOptions(ZQ_context* zq) {
  for (const ZqOptDesc& d : kOptTable)
    if (d.type == kOptString && zqOptHasSlot(d)) zql_free_char(zqOptStringSlot(zq->opt, d));
}

// The context is checked before the lock is taken, because the lock already uses it.
int ZQL_reset_params_to_defaults(ZQ_context_ptr zq) {
  if (zql_magic_check(zq, 0, "ZQL_reset_params_to_defaults")) return ZQ_RC_BAD_CONTEXT;
  return zqGuard(zq, __func__, [&] {
    ZqLock lock(zq);
    zqSetDefaultOptions(zq);
    return 0;
  });
}

int ZQ_reset_params_to_defaults(ZQ_context_ptr zq) { return ZQL_reset_params_to_defaults(zq); }
