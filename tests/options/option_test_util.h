// Small helpers shared by the option tests.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "core/context.h"
#include "zoquel.h"

// A fresh context for one test, freed at the end.
class OptionsTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(zq = ZQL_new(), nullptr); }
  void TearDown() override {
    if (zq) {
      zq->solving = 0;
      ZQL_free(&zq);
    }
  }
  ZQ_context_ptr zq = nullptr;
};

// Runs f and returns what it printed on standard output.
template <class F>
std::string stdoutOf(F&& f) {
  ::testing::internal::CaptureStdout();
  f();
  return ::testing::internal::GetCapturedStdout();
}
