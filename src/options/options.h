// Option slots of a context and the effective copies that the solve driver
// resolves from them. Both records are generated from option_list.def: a
// field is named after its option.
#pragma once

struct ZQ_context;

// One slot per option (aliases share the slot of the option they stand
// for). Integer options are ints, double options doubles, string options
// heap copies owned by the context (NULL when unset).
struct ZqOptions {
#define ZQ_INT(id, name, ...) int name;
#define ZQ_DBL(id, name, ...) double name;
#define ZQ_STR(id, name, ...) char* name;
#include "options/option_list.def"

  // Not an option: the presolve's fill-in limit for a variable substitution
  // (new non-zeros a substitution may create). Set together with the options.
  int presolve_subst_fill_limit;
};

// Working copies of the options that may be automatic, filled by the solve
// driver before iterating and read by the algorithms. The option setters and
// the reset never touch them.
struct ZqEffectiveOptions {
#define ZQ_INT_E(id, name, ...) int name;
#define ZQ_DBL_E(id, name, ...) double name;
#include "options/option_list.def"
};

// Sets every option slot to its default (the reset without the context check
// and the lock); string options are released and become unset. The unnamed
// option 999 keeps its value. The caller holds the context mutex or owns a
// context no one else sees yet.
void zqSetDefaultOptions(ZQ_context* zq);
// Releases every string option of the context.
void zqFreeStringOptions(ZQ_context* zq);
