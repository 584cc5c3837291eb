// Current-interface contexts: completion of a context with its model record,
// creation of sub-problem contexts and the checks shared by every
// model-definition call.
#pragma once

#include "core/context.h"

// Attaches the model record and sets the current interface's starting state.
// 0, or -1 when the model record could not be made.
int zq_init(ZQ_context* zq);

// A sub-problem context for the current interface whose root is the parent's
// root; `puts_fn` (with `puts_user`) becomes its output routine and `user`
// the older interface's user pointer. NULL on failure.
ZQ_context* zq_new_puts_subproblem(ZQ_context* parent, ZQL_puts puts_fn, void* puts_user, void* user,
                                   int kind);

// 0 when the call may proceed; 1 after recording -515 with its message. The
// needs name the parts of the model the call requires.
int zq_api_check(ZQ_context* zq, int need_vars, int need_cons, int need_obj, int need_rsds,
                 const char* fn);
// 0 when no solve has been performed; 1 after recording -515.
int zq_restart_check(ZQ_context* zq, const char* fn);
// 0 when a solve has been performed; 1 after recording -515.
int zq_restart_only(ZQ_context* zq, const char* fn);
