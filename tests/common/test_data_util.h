// Where tests find model files. The few small files that single tests solve
// live with the tests (tests/data); the benchmark data set, which a clone of
// the project does not have, is the folder named by ZOQUEL_BENCH_DATA, else
// ../shared/bench-data beside the source tree. Tests that sweep it carry
// "BenchData" in their names (ctest label `dataset`) and are skipped, saying
// where they looked, when it is missing.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

namespace test_data {

// A file under tests/data, e.g. file("qp/HS76.QPS").
inline std::string file(const std::string& rel) { return std::string(ZQ_SOURCE_DIR "/tests/data/") + rel; }

// The benchmark data set's folder, whether or not it exists.
inline std::string benchDir() {
  const char* env = std::getenv("ZOQUEL_BENCH_DATA");
  return env && *env ? env : ZQ_BENCH_DATA_DIR;
}

inline bool benchPresent() { return std::filesystem::is_directory(benchDir()); }

inline std::string benchMissing() {
  return "no benchmark data set at " + benchDir() + " (set ZOQUEL_BENCH_DATA to its folder)";
}

}  // namespace test_data

// Skips the running test when the benchmark data set is missing.
#define ZQ_SKIP_WITHOUT_BENCH_DATA() \
  if (!test_data::benchPresent()) GTEST_SKIP() << test_data::benchMissing()
