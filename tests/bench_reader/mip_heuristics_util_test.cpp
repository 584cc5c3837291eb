// The heuristics bench's readers and figures: the incumbent history of the
// statistics document, the tag of a point in the search log, the primal gap
// and the means of its summary.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bench/mip_heuristics_util.h"

namespace {

TEST(MipHeuristicsBenchReader, HistoryTakesNumberedSolutionsInNumberOrder) {
  // Entries out of order, a two-digit number, the final entry, a bound
  // history and an entry without an incumbent value.
  const std::string doc = R"({
    "Bound1": {"Value": 1.0, "Time": 0.01},
    "Solution2": {"Value": 3095, "Time": 0.026},
    "Solution10": {"Value": 3089, "Time": 0.9},
    "Solution1": {"Value": 3550, "Time": 0.012},
    "SolutionX": {"Value": 1, "Time": 0.5},
    "Solution3": {"Value": "+inf", "Time": 0.03},
    "Solution": {"Value": 3089, "Time": 1.2}
  })";
  const std::vector<bench::HistoryPoint> h = bench::readSolutionHistory(doc);
  ASSERT_EQ(h.size(), 3u);
  EXPECT_EQ(h[0].value, 3550);
  EXPECT_DOUBLE_EQ(h[0].time, 0.012);
  EXPECT_EQ(h[1].value, 3095);
  EXPECT_EQ(h[2].value, 3089);
  EXPECT_DOUBLE_EQ(h[2].time, 0.9);

  EXPECT_TRUE(bench::readSolutionHistory("").empty());
  EXPECT_TRUE(bench::readSolutionHistory("{\"Solution1\": ").empty());
  EXPECT_TRUE(bench::readSolutionHistory(R"({"Solution": {"Value": "+inf", "Time": 10}})").empty());
}

TEST(MipHeuristicsBenchReader, TagOfThePointFromRootRoundAndTreeLines) {
  const std::string log =
      " Iter     Cuts      Best solution   Best bound      Gap       Time \n"
      " ----     ----      -------------   ----------      ---      ------\n"
      "    9       19                         3009.66                0.024\n"
      "   10       18       3095.00 FCRD      3024.31      2.28%     0.026\n"
      "   11       20       3095.00           3046.39      1.57%     0.028\n"
      "   Expl  |  Unexpl      value         value                  (secs)\n"
      "      1       2      3095.00           3068.20      0.87%     0.034\n"
      "      9       6  -3.08900e+07 RFP  -3.09000e+07      0.23%     0.052\n"
      "     12       3      3089.00 LEAF      3084.73      0.14%\n"
      "# of restarts                       =  0\n";
  const std::vector<bench::TaggedLine> lines = bench::taggedLogLines(log);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[0].tag, "FCRD");
  EXPECT_EQ(lines[1].tag, "RFP");
  EXPECT_EQ(lines[2].tag, "LEAF");
  EXPECT_EQ(lines[1].value, -3.089e7);

  // Matched to the six digits the log prints.
  EXPECT_EQ(bench::tagOfPoint(lines, 3095.0), "FCRD");
  EXPECT_EQ(bench::tagOfPoint(lines, 3089.0004), "LEAF");
  EXPECT_EQ(bench::tagOfPoint(lines, -30890012.5), "RFP");
  // A point found before the log shows lines (no line of its value).
  EXPECT_EQ(bench::tagOfPoint(lines, 3550.0), "");
  EXPECT_EQ(bench::tagOfPoint(lines, 3089.5), "");
}

TEST(MipHeuristicsBenchReader, HeuristicCountsOfTheFinalStatistics) {
  const std::string log =
      "Final objective value               =  3.08900000000000e+03\n"
      "Rounding heuristic                  =  28 / 2 / 0.012s\n"
      "MPEC heuristic                      =  0 / 0 / 0.000s\n"
      "Fractional diving heuristic         =  2 / 1 / 0.030s\n"
      "Zoquel running diving heuristic\n"
      "Local search heuristic              =  6 / 0 / 0.001s\n";
  EXPECT_EQ(bench::heuristicCounts(log), "Rounding:28/2,Fractionaldiving:2/1,Localsearch:6/0");
  EXPECT_EQ(bench::heuristicCounts("EXIT: Optimal solution found.\n"), "");
}

TEST(MipHeuristicsBenchReader, PrimalGap) {
  struct Case {
    bool found;
    double z, zStar, gap;
  };
  const Case cases[] = {
      {true, 3095, 3089, 6.0 / 3095},  // over the larger magnitude
      {true, -90, -100, 10.0 / 100},
      {true, 0, 0, 0},
      {true, 5, 0, 1},                 // a zero optimum: the whole gap
      {true, -1, 2, 1},                // opposite signs
      {false, 3089, 3089, 1},          // no point
      {true, 3089, 3089, 0},
  };
  for (const Case& c : cases)
    EXPECT_NEAR(bench::primalGap(c.found, c.z, c.zStar), c.gap, 1e-15) << c.z << " against " << c.zStar;
}

TEST(MipHeuristicsBenchReader, IncumbentAtATimeAndTheSummaryMeans) {
  const std::vector<bench::HistoryPoint> h{{0.2, 10}, {1.0, 8}, {3.5, 7}};
  double z = NAN;
  EXPECT_FALSE(bench::incumbentAt(h, 0.1, &z));
  ASSERT_TRUE(bench::incumbentAt(h, 1.0, &z));
  EXPECT_EQ(z, 8);  // a point at exactly the time counts
  ASSERT_TRUE(bench::incumbentAt(h, 10.0, &z));
  EXPECT_EQ(z, 7);

  // exp(mean log(t + 0.1)) - 0.1 over {0.9, 9.9}: sqrt(1 * 10) - 0.1.
  EXPECT_NEAR(bench::shiftedGeometricMean({0.9, 9.9}, 0.1), std::sqrt(10.0) - 0.1, 1e-12);
  EXPECT_NEAR(bench::shiftedGeometricMean({0.0, 0.0}, 0.1), 0.0, 1e-15);
  EXPECT_TRUE(std::isnan(bench::shiftedGeometricMean({}, 0.1)));
  EXPECT_EQ(bench::median({3, 1, 2}), 2);
  EXPECT_EQ(bench::median({4, 1, 3, 2}), 2.5);
  EXPECT_EQ(bench::mean({1, 2, 6}), 3);
}

}  // namespace
