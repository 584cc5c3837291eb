// Contexts for the tests of both interfaces, with every message the context
// prints collected:
//  - TestModel: a current-interface context made by ZQ_new whose variables,
//    constraints and residuals are created by ZQ_add_vars, ZQ_add_cons and
//    ZQ_add_rsds;
//  - OlderContextTest: a test fixture holding an older-interface context
//    made by ZQL_new, which each test defines through the older calls.
// Header-only, so that every test area can include it as
// "common/test_model_fixture.h".
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/context.h"
#include "model/model.h"
#include "zoquel.h"

namespace zq_test {

// Output routine of the contexts: appends to the std::string at user.
inline int collectText(const char* text, void* user) {
  static_cast<std::string*>(user)->append(text);
  return 0;
}

// A fresh older-interface context whose messages go to *text; the caller
// frees it with ZQL_free.
inline ZQ_context* newOlderContext(std::string* text) {
  ZQ_context* zq = ZQL_new();
  if (!zq) return nullptr;
  ZQL_set_puts_callback(zq, collectText);
  zq->puts_user = text;
  return zq;
}

}  // namespace zq_test

struct TestModel {
  ZQ_context* zq = nullptr;
  std::string out;  // messages since the last take()

  // A context with n variables, m constraints and r residuals, each made by
  // one call; a negative count makes no call for that kind (its part of the
  // model is not added), 0 adds it empty.
  explicit TestModel(int n = -1, int m = -1, int r = -1) {
    EXPECT_EQ(ZQ_new(&zq), 0);
    EXPECT_EQ(ZQ_set_puts_callback(zq, zq_test::collectText, &out), 0);
    if (n >= 0) addVars(n);
    if (m >= 0) addCons(m);
    if (r >= 0) addRsds(r);
  }
  ~TestModel() { EXPECT_EQ(ZQ_free(&zq), 0); }
  TestModel(const TestModel&) = delete;
  TestModel& operator=(const TestModel&) = delete;

  ZqModel* model() const { return zq->model; }

  void addVars(int count) { EXPECT_EQ(ZQ_add_vars(zq, count, nullptr), 0); }
  void addCons(int count) { EXPECT_EQ(ZQ_add_cons(zq, count, nullptr), 0); }
  void addRsds(int count) { EXPECT_EQ(ZQ_add_rsds(zq, count, nullptr), 0); }

  // What a solve leaves behind for the definition calls: a solve state of
  // -1 (solved and unchanged since).
  void markSolved() { zq->solve_state = -1; }

  // The messages printed since the last call, and clears them.
  std::string take() {
    std::string s;
    s.swap(out);
    return s;
  }
};

class OlderContextTest : public ::testing::Test {
 protected:
  void SetUp() override {
    zq = zq_test::newOlderContext(&out);
    ASSERT_NE(zq, nullptr);
  }
  void TearDown() override { ZQL_free(&zq); }
  // The messages printed since the last call, and clears them.
  std::string take() {
    std::string s;
    s.swap(out);
    return s;
  }

  ZQ_context* zq = nullptr;
  std::string out;
};
