// A current-interface context whose variables and constraints are created
// the way ZQ_add_vars and ZQ_add_cons create them, with its messages
// collected, for the tests of the attribute calls. Everything that stands
// in for those two calls is in addVars and addCons.
#pragma once

#include <string>

#include "api/context.h"
#include "api/model.h"
#include "zoquel.h"

struct AttrsHost {
  ZQ_context* zq = nullptr;
  std::string out;  // messages since the last take()

  // A context with n variables and m constraints; a negative count adds
  // none of that kind (the definition flag stays 0).
  AttrsHost(int n, int m);
  ~AttrsHost();
  AttrsHost(const AttrsHost&) = delete;
  AttrsHost& operator=(const AttrsHost&) = delete;

  ZqModel* model() const { return zq->model; }

  // ZQ_add_vars(zq, count, NULL): every per-variable array grows, the
  // multipliers keep the constraint part first.
  void addVars(int count);
  // ZQ_add_cons(zq, count, NULL): the variables' multipliers move behind
  // the new constraints.
  void addCons(int count);
  // What the loading of the next solve does with the pending constant
  // changes: deletions first, then the pending increments; both discarded.
  void applyPendingConstants();

  // The messages printed since the last call, and clears them.
  std::string take();
};
