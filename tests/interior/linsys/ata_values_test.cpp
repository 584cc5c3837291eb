// A'A on a fixed pattern: the plan's values are the sparse product's, to the
// last bit, and a pattern made by the union routine is sorted and complete.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <utility>
#include <vector>

#include "interior/linsys/ata_values.h"
#include "interior/linsys/triangle_pattern.h"
#include "linalg/sparse_products.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

// Compressed rows: the entries of row i are those from start[i] up to, but not including, start[i
// + 1], and col and val run in parallel. start therefore has m + 1 elements.
struct Csr {
  int m, n;
  std::vector<int64_t> start, col;
  std::vector<double> val;
};

// Rows given as (column, value) lists.
Csr csr(int n, const std::vector<std::vector<std::pair<int, double>>>& rows) {
  Csr a{int(rows.size()), n, {0}, {}, {}};
  for (const auto& r : rows) {
    for (const auto& [c, v] : r) {
      a.col.push_back(c);
      a.val.push_back(v);
    }
    // Pushed for empty rows too, otherwise later rows would shift. The first test matrix, with
    // rows of 5, 0, 2 and 1 entries, gets start = 0, 5, 5, 7, 8.
    a.start.push_back(int64_t(a.col.size()));
  }
  return a;
}

}  // namespace

TEST(AtaPlan, ValuesEqualTheSparseProduct) {
  struct Case {
    const char* name;
    Csr a;
  };
  // At most two rows contribute to any entry. In the last matrix, columns 0 and 2 meet in two
  // rows, and their entry is 1/3 * 0.1 + 0.2 * 3e8, about 0.033 + 6e7, so the sum has to round and
  // a differently rounded calculation could show.
  const Case cases[] = {
      {"dense row, empty row and column",
       csr(6, {{{0, 1.5}, {1, -2.0}, {2, 0.3}, {3, 7.0}, {5, -1.1}}, {}, {{1, 0.7}, {3, 2.5}}, {{5, 4.0}}})},
      {"one entry", csr(3, {{{2, -3.0}}})},
      {"rows sharing columns", csr(4, {{{0, 1.0 / 3.0}, {2, 0.1}}, {{0, 0.2}, {1, 1e-8}, {2, 3e8}}, {{1, -0.5}, {3, 1.0}}})},
  };
  ZQ_context* zq = ZQL_new();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Csr& a = c.a;
    const int64_t nnz = int64_t(a.col.size());
    int64_t count = 0;
    ASSERT_EQ(getNnzATA_CSR(zq, a.m, a.n, nnz, a.start.data(), nullptr, a.col.data(), &count), 0);
    std::vector<int> rows(size_t(count) + 1), cols(size_t(count) + 1);
    // The -99 fill exposes any entry that ataPlanValues fails to write.
    std::vector<double> want(size_t(count) + 1), got(size_t(count) + 1, -99.0);
    ASSERT_EQ(multiplyATA_CSR(zq, 0, a.m, a.n, nnz, a.val.data(), a.start.data(), nullptr, a.col.data(), nullptr,
                              count, rows.data(), cols.data(), want.data()),
              0);
    // The plan is built from the row starts and columns alone, without values, so one plan can
    // serve every matrix of the same pattern. The rows and cols passed to ataPlanValues come from
    // the product above, which must run first.
    ZqAtaPlan plan{};
    ataPlanBuild(zq, &plan, a.m, a.n, a.start.data(), a.col.data());
    ataPlanValues(plan, a.m, nnz, a.start.data(), a.col.data(), a.val.data(), count, rows.data(), cols.data(),
                  got.data());
    for (int64_t e = 0; e < count; ++e) EXPECT_EQ(got[size_t(e)], want[size_t(e)]) << rows[size_t(e)] << "," << cols[size_t(e)];
    // A second product with other values on the same plan: the accumulator
    // starts clean.
    std::vector<double> v2 = a.val;
    // Changes every value but not the pattern, for example 1.5 to -2.75, so the plan is reused
    // without rebuilding.
    for (double& x : v2) x = -2.0 * x + 0.25;
    ASSERT_EQ(multiplyATA_CSR(zq, 1, a.m, a.n, nnz, v2.data(), a.start.data(), nullptr, a.col.data(), nullptr, count,
                              rows.data(), cols.data(), want.data()),
              0);
    ataPlanValues(plan, a.m, nnz, a.start.data(), a.col.data(), v2.data(), count, rows.data(), cols.data(),
                  got.data());
    for (int64_t e = 0; e < count; ++e) EXPECT_EQ(got[size_t(e)], want[size_t(e)]);
    ataPlanFree(&plan);
  }
  ZQL_free(&zq);
}

TEST(LowerUnionPattern, SortedByColumnThenRowWithoutDuplicates) {
  ZQ_context* zq = ZQL_new();
  // Both triangles, repeats within and across the lists.
  const int ar[] = {0, 2, 1, 3, 2}, ac[] = {0, 1, 2, 3, 1};
  // The upper pair (1, 2) is folded onto (2, 1), which then occurs three times in the first list
  // and once in the second. With (0, 0) in both lists, the nine input pairs leave five.
  const int br[] = {1, 3, 0, 4}, bc[] = {2, 0, 0, 4};
  int *row = nullptr, *col = nullptr;
  const int64_t q = lowerUnionPattern(zq, 5, 5, ar, ac, 4, br, bc, &row, &col);
  // Column is the leading key, so (3, 0) comes before (2, 1) despite its larger row.
  const std::vector<std::pair<int, int>> want = {{0, 0}, {3, 0}, {2, 1}, {3, 3}, {4, 4}};  // (row, col)
  ASSERT_EQ(q, int64_t(want.size()));
  for (int64_t e = 0; e < q; ++e) {
    EXPECT_EQ(row[e], want[size_t(e)].first) << e;
    EXPECT_EQ(col[e], want[size_t(e)].second) << e;
  }
  // lowerUnionPattern hands over both arrays through the pointers, and the caller has to free
  // them.
  zqFree(&row);
  zqFree(&col);
  ZQL_free(&zq);
}
