// Sparse conversions against dense references on random matrices with empty
// rows and columns and duplicate entries.
#include <algorithm>
#include <map>
#include <numeric>
#include <vector>

#include "linalg/linalg_test_util.h"
#include "linalg/sparse_convert.h"

namespace {

// Coordinate form: entry k holds vals[k] at (rows[k], cols[k]), zero-based. A position may occur
// more than once, and its values then add up.
struct Coo {
  int nrows, ncols;
  std::vector<int64_t> rows, cols;
  std::vector<double> vals;
};

// Random entries in random order; row 1 and column 2 stay empty; a few
// entries repeat an earlier position.
Coo randomCoo(unsigned seed, int nrows, int ncols, int count) {
  std::mt19937 rng(seed);
  Coo c{nrows, ncols, {}, {}, {}};
  std::uniform_int_distribution<int> r(0, nrows - 1), col(0, ncols - 1);
  for (int k = 0; k < count; ++k) {
    int i = r(rng), j = col(rng);
    // Moving row 1 to row 0 and column 2 to column 3 is what keeps both empty, so a caller needs
    // at least four columns.
    if (i == 1) i = 0;
    if (j == 2) j = 3;
    c.rows.push_back(i);
    c.cols.push_back(j);
  }
  for (int k = 0; k < count / 4; ++k) {  // duplicates
    // The source index is fixed before the row is appended, so that row and column come from the
    // same entry. With count = 25 the six copies repeat entries 0, 3, 6, 9, 12 and 15.
    const size_t src = size_t(k * 3) % c.rows.size();
    c.rows.push_back(c.rows[src]);
    c.cols.push_back(c.cols[src]);
  }
  // Values are drawn after the repeats are added, so a repeat has a value of its own and a lost
  // one shows up in the dense sum.
  c.vals = randomVector(rng, c.rows.size());
  return c;
}

// Row-major dense reference. The sum, rather than an assignment, gives repeated positions the same
// meaning as in the conversions, which keep both entries.
std::vector<double> dense(const Coo& c) {
  std::vector<double> d(size_t(c.nrows) * c.ncols, 0.0);
  for (size_t k = 0; k < c.rows.size(); ++k) d[c.rows[k] * c.ncols + c.cols[k]] += c.vals[k];
  return d;
}

}  // namespace

// In the low-memory conversions map[p] is the input index of output entry p, so values are read as
// vals[map[p]]. The full-memory versions tested below give the opposite direction. Each seed runs
// with and without the sort, first by rows and then by columns.
TEST(SparseConvert, LowMemoryCsrAndCsc) {
  TestContext zq;
  for (unsigned seed : {1u, 2u, 3u}) {
    const Coo c = randomCoo(seed, 7, 6, 25);
    const int64_t nnz = int64_t(c.rows.size());
    for (int sort : {0, 1}) {
      SCOPED_TRACE("seed " + std::to_string(seed) + " sort " + std::to_string(sort));
      std::vector<int64_t> ptr(c.nrows + 1), map(nnz);
      std::vector<int> col(nnz);
      // Starts at a count no conversion can return, so a call that leaves it unwritten fails the
      // check.
      int64_t outNnz = -1;
      coordinateToCRSLowMem(zq, sort, 0, c.nrows, c.ncols, nnz, c.rows.data(), c.cols.data(), &outNnz,
                            ptr.data(), col.data(), map.data());
      EXPECT_EQ(outNnz, nnz);
      EXPECT_EQ(ptr[2] - ptr[1], 0);  // the empty row
      // The map is a permutation and rebuilds the matrix.
      std::vector<int64_t> seen(map);
      std::sort(seen.begin(), seen.end());
      std::vector<int64_t> iota(nnz);
      std::iota(iota.begin(), iota.end(), 0);
      EXPECT_EQ(seen, iota);
      std::vector<double> rebuilt(size_t(c.nrows) * c.ncols, 0.0);
      for (int i = 0; i < c.nrows; ++i)
        for (int64_t p = ptr[i]; p < ptr[i + 1]; ++p) {
          EXPECT_EQ(c.rows[map[p]], i);
          EXPECT_EQ(c.cols[map[p]], col[p]);
          rebuilt[i * c.ncols + col[p]] += c.vals[map[p]];
          if (p > ptr[i]) {
            // Equal neighbours are allowed because duplicates stay in the output. Without the sort
            // the columns may come in any order, but the input indices must rise within the row.
            if (sort) {
              EXPECT_LE(col[p - 1], col[p]);
            } else {
              EXPECT_LT(map[p - 1], map[p]);  // input order kept
            }
            if (col[p - 1] == col[p]) {
              EXPECT_LT(map[p - 1], map[p]);  // stable
            }
          }
        }
      expectNear(rebuilt, dense(c));
      // Columns: the same with rows and columns exchanged.
      std::vector<int64_t> cptr(c.ncols + 1), cmap(nnz);
      std::vector<int> row(nnz);
      coordinateToCCSLowMem(zq, sort, 0, c.nrows, c.ncols, nnz, c.rows.data(), c.cols.data(), &outNnz,
                            row.data(), cptr.data(), cmap.data());
      EXPECT_EQ(cptr[3] - cptr[2], 0);  // the empty column
      std::vector<double> rebuiltC(size_t(c.nrows) * c.ncols, 0.0);
      for (int j = 0; j < c.ncols; ++j)
        for (int64_t p = cptr[j]; p < cptr[j + 1]; ++p) {
          // The rebuilt matrix is row-major here too, although it is filled column by column, so
          // that the same dense reference serves both directions.
          rebuiltC[row[p] * c.ncols + j] += c.vals[cmap[p]];
          if (sort && p > cptr[j]) {
            EXPECT_LE(row[p - 1], row[p]);
          }
        }
      expectNear(rebuiltC, dense(c));
    }
  }
}

// Small rows worked out by hand: three arrival orders, a duplicate pair, a row longer than the
// number of columns, and no entries at all.
TEST(SparseConvert, RowSortingCasesAndDuplicates) {
  TestContext zq;
  // Row 0 arrives 5, 2, 7; row 1 arrives 2, 7, 5; row 2 arrives 2, 5, 7.
  const std::vector<int64_t> rows = {0, 0, 0, 1, 1, 1, 2, 2, 2};
  const std::vector<int64_t> cols = {5, 2, 7, 2, 7, 5, 2, 5, 7};
  std::vector<int64_t> ptr(4), map(9);
  std::vector<int> col(9);
  int64_t nnz = 0;
  coordinateToCRSLowMem(zq, 1, 1, 3, 8, 9, rows.data(), cols.data(), &nnz, ptr.data(), col.data(), map.data());
  EXPECT_EQ(col, (std::vector<int>{2, 5, 7, 2, 5, 7, 2, 5, 7}));
  // Row 0 arrives as 5, 2, 7 at inputs 0, 1, 2 and is read back as 1, 0, 2. Row 1 arrives as 2, 7,
  // 5 at inputs 3, 4, 5 and gives 3, 5, 4. Row 2 is already in order and keeps 6, 7, 8.
  EXPECT_EQ(map, (std::vector<int64_t>{1, 0, 2, 3, 5, 4, 6, 7, 8}));
  // A duplicate pair: both stay, one message once the sort made them neighbours.
  const std::vector<int64_t> drows = {0, 0, 0}, dcols = {3, 1, 3};
  std::vector<int64_t> dptr(2), dmap(3);
  std::vector<int> dcol(3);
  const std::string out = captureOutput([&] {
    coordinateToCRSLowMem(zq, 1, 1, 1, 4, 3, drows.data(), dcols.data(), &nnz, dptr.data(), dcol.data(), dmap.data());
  });
  EXPECT_EQ(out, "TBD: Handle Duplicate entry!\n");
  EXPECT_EQ(dcol, (std::vector<int>{1, 3, 3}));
  // Column 1 is input 1 and moves to the front; the two entries of column 3 follow in input order,
  // 0 before 2.
  EXPECT_EQ(dmap, (std::vector<int64_t>{1, 0, 2}));
  // A row holding more entries than there are columns (duplicates only)
  // sorts within its own buffer.
  const std::vector<int64_t> lrows(9, 0), lcols = {1, 0, 1, 0, 1, 1, 0, 0, 1};
  std::vector<int64_t> lptr(2), lmap(9);
  std::vector<int> lcol(9);
  coordinateToCRSLowMem(zq, 1, 0, 1, 2, 9, lrows.data(), lcols.data(), &nnz, lptr.data(), lcol.data(), lmap.data());
  EXPECT_EQ(lcol, (std::vector<int>{0, 0, 0, 0, 1, 1, 1, 1, 1}));
  // Column 0 arrives at inputs 1, 3, 6 and 7, column 1 at 0, 2, 4, 5 and 8. A stable sort keeps
  // both lists rising, although nine entries share only two columns.
  EXPECT_EQ(lmap, (std::vector<int64_t>{1, 3, 6, 7, 0, 2, 4, 5, 8}));
  // nnz = 0: zero pointers, no output.
  std::vector<int64_t> zptr(4, 9);
  const std::string none = captureOutput([&] {
    // With no entries the index and map arrays may be null. The pointers start at 9 to show that
    // all four, one more than the number of rows, are set to zero.
    coordinateToCRSLowMem(zq, 1, 1, 3, 3, 0, nullptr, nullptr, &nnz, zptr.data(), nullptr, nullptr);
  });
  EXPECT_EQ(none, "");
  EXPECT_EQ(nnz, 0);
  EXPECT_EQ(zptr, (std::vector<int64_t>{0, 0, 0, 0}));
}

// Here map[k] is the output position of input entry k, the inverse of the low-memory map, so
// values are scattered through it instead of gathered.
TEST(SparseConvert, FullMemoryConversions) {
  TestContext zq;
  const Coo c = randomCoo(7, 6, 5, 20);
  const int64_t nnz = int64_t(c.rows.size());
  // The full-memory conversions take 32-bit input indices, while pointers and map stay 64-bit.
  std::vector<int> r32(c.rows.begin(), c.rows.end()), c32(c.cols.begin(), c.cols.end());
  std::vector<int64_t> ptr(c.nrows + 1), map(nnz);
  std::vector<int> col(nnz);
  int64_t outNnz = 0;
  coordinateToCRS(zq, 0, 0, c.nrows, c.ncols, nnz, r32.data(), c32.data(), &outNnz, ptr.data(), col.data(), map.data());
  std::vector<double> csrVal(nnz);
  for (int64_t k = 0; k < nnz; ++k) csrVal[map[k]] = c.vals[k];
  std::vector<double> rebuilt(size_t(c.nrows) * c.ncols, 0.0);
  for (int i = 0; i < c.nrows; ++i)
    for (int64_t p = ptr[i]; p < ptr[i + 1]; ++p) {
      rebuilt[i * c.ncols + col[p]] += csrVal[p];
      if (p > ptr[i]) {
        EXPECT_LE(col[p - 1], col[p]);
      }
    }
  expectNear(rebuilt, dense(c));
  std::vector<int64_t> cptr(c.ncols + 1), cmap(nnz);
  std::vector<int> row(nnz);
  coordinateToCCS(zq, 0, 0, c.nrows, c.ncols, nnz, r32.data(), c32.data(), &outNnz, cptr.data(), row.data(), cmap.data());
  std::fill(rebuilt.begin(), rebuilt.end(), 0.0);
  for (int64_t k = 0; k < nnz; ++k) {
    const int64_t p = cmap[k];
    EXPECT_EQ(row[p], c.rows[k]);
    // Input entry k must land inside the half-open range of its own column; together with the row
    // check this fixes its place up to the order within the column.
    EXPECT_TRUE(cptr[c.cols[k]] <= p && p < cptr[c.cols[k] + 1]);
  }
  // Duplicates: each pair reported with its positions; both entries stay.
  const std::vector<int> drow = {1, 0, 1}, dcol = {2, 0, 2};
  std::vector<int64_t> dptr(3), dmap(3);
  std::vector<int> dout(3);
  const std::string out = captureOutput([&] {
    coordinateToCRS(zq, 0, 1, 2, 3, 3, drow.data(), dcol.data(), &outNnz, dptr.data(), dout.data(), dmap.data());
  });
  // The message names positions after sorting: the pair is input 0 and 2, but entry (0,0) goes
  // first, which leaves output positions 1 and 2 for it.
  EXPECT_EQ(out, "TBD: Add handling for duplicate entries (1/2)\n");
  EXPECT_EQ(dmap, (std::vector<int64_t>{1, 0, 2}));
}

TEST(SparseConvert, TriangleToFullAndRowNorms) {
  TestContext zq;
  // Upper triangle {(0,0), (0,2), (1,1), (2,2)} of a 3 x 3 matrix.
  const std::vector<int> counts = {2, 1, 1}, idx = {0, 2, 1, 2};
  const std::vector<int64_t> ptr = {0, 2, 3, 4};
  const std::vector<double> vals = {1, 5, 2, 3};
  std::vector<int> fullCounts(3), fullIdx(6);
  std::vector<int64_t> fullPtr(4);
  triToFullStructure(zq, 3, counts.data(), ptr.data(), idx.data(), fullCounts.data(), fullPtr.data(), fullIdx.data());
  // Four stored entries with one off the diagonal make 4 + 1 = 5 entries: (0,2) is mirrored to
  // (2,0), so row 2 grows from one entry to two.
  EXPECT_EQ(fullPtr, (std::vector<int64_t>{0, 2, 3, 5}));
  EXPECT_EQ(fullCounts, (std::vector<int>{2, 1, 2}));
  EXPECT_EQ(std::vector<int>(fullIdx.begin(), fullIdx.begin() + 5), (std::vector<int>{0, 2, 1, 0, 2}));
  std::vector<double> fullVal(5);
  triToFullValues(zq, 3, ptr.data(), idx.data(), vals.data(), fullPtr.data(), fullVal.data());
  // The value pass gets the full pointers but not the full column indices, so it must place
  // entries in the same order as the structure pass. The value 5 appears in row 0 and again at the
  // start of row 2.
  EXPECT_EQ(fullVal, (std::vector<double>{1, 5, 2, 5, 3}));
  // Row norms, 1-based and 0-based rows; an empty row has norm 0.
  const std::vector<double> v = {3, -4, 2};
  const std::vector<int> rows1 = {1, 1, 3}, rows0 = {0, 0, 2};
  // Filled with 9 so that the zero norm of the empty middle row has to be written by the call.
  std::vector<double> n1(3, 9), n2(3, 9), n2b(3, 9);
  computeMatrixRowNorms1(zq, 3, 3, v.data(), rows1.data(), nullptr, n1.data());
  computeMatrixRowNorms2(zq, 1, 3, 3, v.data(), rows1.data(), nullptr, n2.data());
  computeMatrixRowNorms2(zq, 0, 3, 3, v.data(), rows0.data(), nullptr, n2b.data());
  // The first row holds 3 and -4: the sum of moduli is 7 and the Euclidean norm is 5.
  EXPECT_EQ(n1, (std::vector<double>{7, 0, 2}));
  EXPECT_EQ(n2, (std::vector<double>{5, 0, 2}));
  EXPECT_EQ(n2b, n2);
}
