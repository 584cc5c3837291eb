// Models of the current interface for the tests of the definition calls: a
// context made by ZQ_new whose variables and constraints are created the way
// the variable and constraint calls create them, with its messages
// collected. The one place to switch to those calls once they are here.
#pragma once

#include <string>

#include "api/context.h"
#include "api/model.h"

struct ModelBuilder {
  ZQ_context* zq = nullptr;
  std::string out;  // every message the context printed

  // A context with n variables and m constraints (none added when 0).
  explicit ModelBuilder(int n = 0, int m = 0);
  ~ModelBuilder();
  ModelBuilder(const ModelBuilder&) = delete;
  ModelBuilder& operator=(const ModelBuilder&) = delete;

  ZqModel* model() const { return zq->model; }

  // As ZQ_add_vars / ZQ_add_cons with `count` new items (count 0 only sets
  // the added flag).
  void addVars(int count);
  void addCons(int count);
  // What a solve leaves behind for the definition calls: a solve state of
  // -1 (solved and unchanged since).
  void markSolved();
  // Returns the collected messages and clears them.
  std::string take();
};
