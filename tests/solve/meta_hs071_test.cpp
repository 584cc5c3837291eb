// The multi-algorithm mode and the tuner on HS071 (callbacks, exact
// Hessian, start (1, 5, 5, 1)). Every algorithm must solve it; a run in
// which an algorithm answers -600 (not built yet) is skipped by name.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "interior/solve_models_fixture.h"
#include "solve/meta_modes_fixture.h"

namespace {

struct MetaHs071 : ip_test::Hs071 {
  std::filesystem::path dir;
  MetaHs071() {
    dir = std::filesystem::temp_directory_path() / ("zq_meta_hs071_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    setInt("outlev", 2);
    setInt("numthreads", 1);
    setInt("bar_switchrule", -1);
    setString("outdir", dir.string());
  }
  ~MetaHs071() { std::filesystem::remove_all(dir); }
};

// The algorithms (multi-algorithm rows) whose row answered -600, or for
// the tuner "some", or empty when every row was solved.
std::string missingAlgorithms(const std::vector<std::string>& rows, bool tuner) {
  std::string missing;
  for (const std::string& row : rows) {
    if (row.find(" -600 ") == std::string::npos) continue;
    if (tuner) return "some";
    missing += (missing.empty() ? "" : ", ") + std::to_string(std::stoi(row.substr(0, 8)));
  }
  return missing;
}

TEST(MetaHs071, FourAlgorithmsAllReachTheOptimum) {
  MetaHs071 hs;
  hs.setInt("algorithm", 5);
  hs.setInt("ma_terminate", 0);
  hs.solve();
  const std::string out = hs.take();
  const auto rows = meta_test::tableRows(out, "--------  ---------");
  ASSERT_EQ(rows.size(), 4u) << out;
  const std::string missing = missingAlgorithms(rows, false);
  if (!missing.empty()) GTEST_SKIP() << "algorithm(s) " << missing << " not built yet for nonlinear models";
  for (const std::string& row : rows) {
    std::istringstream cols(row);
    int alg = 0, rc = 1;
    std::string f;
    cols >> alg >> rc >> f;
    EXPECT_EQ(rc, 0) << row;
    EXPECT_EQ(f, "1.701402e+01") << row;
  }
  EXPECT_EQ(hs.rc, 0);
  EXPECT_NEAR(hs.obj, 17.014017, 17.014017 * 1e-6);
}

TEST(MetaHs071, DefaultTuningSet) {
  MetaHs071 hs;
  hs.setInt("tuner", 1);
  hs.setInt("tuner_outsub", 1);
  hs.solve();
  const std::string out = hs.take();
  EXPECT_NE(out.find("Zoquel Tuner will explore up to 128 option combinations."), std::string::npos) << out;
  const auto rows = meta_test::tableRows(out, "--------  ------ --------------");
  EXPECT_EQ(rows.size(), 72u);
  const auto csv = meta_test::linesOf(meta_test::readFile(hs.dir / "zoquel_tuner_summary.csv"));
  size_t csvRows = 0;
  while (3 + csvRows < csv.size() && !csv[3 + csvRows].empty()) ++csvRows;
  EXPECT_EQ(csvRows, 72u);
  if (!missingAlgorithms(rows, true).empty()) {
    GTEST_SKIP() << "a combination answered -600: algorithm 2, or 3 and 4 on nonlinear models, is not built yet";
  }
  EXPECT_EQ(hs.rc, 0);
  EXPECT_NEAR(hs.obj, 17.014017, 17.014017 * 1e-6);
}

}  // namespace
