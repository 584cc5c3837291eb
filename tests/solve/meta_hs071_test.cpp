// The multi-algorithm mode and the tuner on HS071 (callbacks, exact
// Hessian, start (1, 5, 5, 1)): every algorithm solves it.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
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

// Status and objective columns of a progress row ("number status objective ...").
void expectOptimalRow(const std::string& row) {
  std::istringstream cols(row);
  int number = 0, rc = 1;
  std::string f;
  cols >> number >> rc >> f;
  EXPECT_EQ(rc, 0) << row;
  EXPECT_EQ(f, "1.701402e+01") << row;
}

TEST(MetaHs071, FourAlgorithmsAllReachTheOptimum) {
  MetaHs071 hs;
  hs.setInt("algorithm", 5);
  hs.setInt("ma_terminate", 0);
  hs.solve();
  const std::string out = hs.take();
  const auto rows = meta_test::tableRows(out, "--------  ---------");
  ASSERT_EQ(rows.size(), 4u) << out;
  for (size_t k = 0; k < rows.size(); ++k) {
    EXPECT_EQ(std::stoi(rows[k].substr(0, 8)), int(k) + 1) << rows[k];
    expectOptimalRow(rows[k]);
  }
  EXPECT_NE(out.find("Multiple algorithms stopping, all solves have completed."), std::string::npos);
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
  EXPECT_EQ(rows.size(), 72u) << out;
  for (const std::string& row : rows) expectOptimalRow(row);

  // The summary CSV: title, blank line, heading, then one row per sub-solve.
  const auto csv = meta_test::linesOf(meta_test::readFile(hs.dir / "zoquel_tuner_summary.csv"));
  ASSERT_GT(csv.size(), 3u);
  const std::string heading = "Solve,Status,Objective,FeasError,OptError,#FuncEvals,Real Time,";
  ASSERT_EQ(csv[2].rfind(heading, 0), 0u) << csv[2];
  EXPECT_EQ(csv[2].substr(heading.size()), "bar_directinterval,bar_murule,linsolver,algorithm,");
  // Algorithms 1 and 2 run every combination of the barrier options;
  // 3 and 4 apply only linsolver, so they run once per linsolver value.
  std::map<int, int> perAlgorithm;
  size_t csvRows = 0;
  for (size_t k = 3; k < csv.size() && !csv[k].empty(); ++k, ++csvRows) {
    const std::string& row = csv[k];
    EXPECT_EQ(row.substr(row.find(',') + 1, 2), "0,") << row;
    const std::string cut = row.substr(0, row.size() - 1);  // the trailing comma
    ++perAlgorithm[std::stoi(cut.substr(cut.rfind(',') + 1))];
  }
  EXPECT_EQ(csvRows, 72u);
  EXPECT_EQ(perAlgorithm, (std::map<int, int>{{1, 32}, {2, 32}, {3, 4}, {4, 4}}));
  EXPECT_NE(out.find("Tuner stopping, all solves have completed."), std::string::npos);
  EXPECT_NE(out.find("The fastest locally optimal solution was found by Solve "), std::string::npos);
  EXPECT_EQ(hs.rc, 0);
  EXPECT_NEAR(hs.obj, 17.014017, 17.014017 * 1e-6);
}

}  // namespace
