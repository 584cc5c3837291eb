/*
 * Checks the text dumps of sparse matrices and vectors by writing a file and comparing its whole
 * content. The same matrix is passed with 0-based and 1-based indices and must give identical,
 * 0-based text. The final test captures standard output instead, since displayVec prints through
 * the context's output settings.
 */
#include "runtime/matrix_dump.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <sstream>
#include <string>

#include "core/context.h"
#include "zoquel.h"

namespace {

std::string tempPath(const char* name) { return testing::TempDir() + "zq_dump_" + name; }

std::string slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

struct DumpTest : ::testing::Test {
  void TearDown() override { ZQL_free(&zq); }
  ZQ_context_ptr zq = ZQL_new();
};

TEST_F(DumpTest, CoordinateEntriesForEachBase) {
  const double vals[] = {1.5, -2.0};
  const int rows0[] = {0, 2}, cols0[] = {1, 0};
  const int rows1[] = {1, 3}, cols1[] = {2, 1};
  const std::string expected = "0 ; 1 ; 1.500000000000\n2 ; 0 ; -2.000000000000\n";
  const std::string path = tempPath("coo.csv");
  ASSERT_EQ(exportCOOmatrixToCsv(zq, 2, vals, rows0, cols0, path.c_str(), 0), 0);
  EXPECT_EQ(slurp(path), expected);
  ASSERT_EQ(exportCOOmatrixToCsv(zq, 2, vals, rows1, cols1, path.c_str(), 1), 0);
  EXPECT_EQ(slurp(path), expected);
  // A base other than 0 or 1 still returns 0 but writes no entries. The path holds text from the
  // call before, so an empty result also shows that the file was truncated.
  ASSERT_EQ(exportCOOmatrixToCsv(zq, 2, vals, rows1, cols1, path.c_str(), 2), 0);
  EXPECT_EQ(slurp(path), "");
}

TEST_F(DumpTest, CompressedRowsAndColumns) {
  // Row 0 holds two entries, row 1 none, row 2 one.
  const double vals[] = {1.0, 2.0, 3.0};
  // Entries of row i run from start[i] up to but not including start[i + 1], so three rows need
  // four starts. The equal pair 2, 2 makes row 1 empty.
  const int64_t start0[] = {0, 2, 2, 3};
  const int idx0[] = {0, 2, 1};
  const int64_t start1[] = {1, 3, 3, 4};
  const int idx1[] = {1, 3, 2};
  // The header shows the row number and its 0-based range. An entry followed by another has a
  // leading space, while the last one has none and ends the line.
  const std::string rowsText =
      "Row 0, (0, 2), \n"
      " (0, 1.000000000000) ; (2, 2.000000000000)\n"
      "Row 1, (2, 2), \n"
      "Row 2, (2, 3), \n"
      "(1, 3.000000000000)\n";
  std::string colsText = rowsText;
  // The loop ends because "Column" does not contain "Row".
  for (size_t p; (p = colsText.find("Row")) != std::string::npos;) colsText.replace(p, 3, "Column");
  const std::string path = tempPath("compressed.csv");
  for (int base : {0, 1}) {
    SCOPED_TRACE(base);
    const int64_t* start = base ? start1 : start0;
    const int* idx = base ? idx1 : idx0;
    ASSERT_EQ(exportCSRmatrixToCsv(zq, 3, vals, start, idx, path.c_str(), base), 0);
    EXPECT_EQ(slurp(path), rowsText);
    // The column version takes the indices before the starts, the reverse of the row version.
    ASSERT_EQ(exportCCSmatrixToCsv(zq, 3, vals, idx, start, path.c_str(), base), 0);
    EXPECT_EQ(slurp(path), colsText);
  }
  ASSERT_EQ(exportCSRmatrixToCsv(zq, 3, vals, start0, idx0, path.c_str(), -1), 0);
  EXPECT_EQ(slurp(path), "");
}

TEST_F(DumpTest, VectorAndOpenFailure) {
  const double v[] = {1.5, -0.25};
  const std::string path = tempPath("vec.csv");
  ASSERT_EQ(exportDblVectorToCsv(zq, 2, v, path.c_str()), 0);
  EXPECT_EQ(slurp(path), "0 ; 1.500000000000\n1 ; -0.250000000000\n");

  // The parent directory does not exist, so the open fails; the caller gets the error code and
  // standard error gets the path.
  const std::string bad = testing::TempDir() + "no_such_dir_zq/vec.csv";
  testing::internal::CaptureStderr();
  EXPECT_EQ(exportDblVectorToCsv(zq, 2, v, bad.c_str()), ZQ_RC_OPEN_FILE_ERR);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Error opening " + bad + ".\n");
}

TEST_F(DumpTest, DisplayVecPrintsThroughTheOutputRoutine) {
  zq->opt.outlev = 1;
  zq->opt.outmode = 0;
  const double v[] = {1.5, -0.25};
  testing::internal::CaptureStdout();
  displayVec(zq, v, 2);
  // Values appear here with six decimals, not the twelve used in the files.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "v=\n1.500000\n-0.250000\n");
  zq->opt.outlev = 0;  // silent
  testing::internal::CaptureStdout();
  displayVec(zq, v, 2);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
