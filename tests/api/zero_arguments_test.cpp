// Every interface entry, called on a live context with zero counts and NULL
// arrays (on an empty model and on a small defined one), answers with a
// return code and never crashes or touches memory it does not own.
#include <gtest/gtest.h>

#include <string>

#include "common/entry_table_util.h"
#include "common/test_model_fixture.h"
#include "zoquel.h"

TEST(ZeroArguments, NoEntryCrashesOnAnEmptyOrASmallModel) {
  ZqZeroArgs args;
  for (size_t k = 0; k < kZqNumEntries; ++k) {
    const ZqEntry& e = kZqEntries[k];
    SCOPED_TRACE(e.name);
    for (int size : {-1, 2}) {
      TestModel model(size, size, -1);
      testing::internal::CaptureStdout();
      testing::internal::CaptureStderr();
      const double rc = e.call(model.zq, args);
      testing::internal::GetCapturedStderr();
      testing::internal::GetCapturedStdout();
      EXPECT_LE(rc, 1.0);
    }
  }
}
