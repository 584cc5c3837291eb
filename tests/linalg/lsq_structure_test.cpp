// Least-squares Jacobian structure: when it is built, the CSR copy and the
// Gauss-Newton Hessian pattern.
#include <set>
#include <vector>

#include "linalg/linalg_test_util.h"
#include "linalg/lsq_structure.h"
#include "linalg/sparse_products.h"
#include "runtime/alloc.h"

namespace {

// A context holding a least-squares problem with the given Jacobian entries.
class LsqContext : public TestContext {
 public:
  // `rows` and `cols` are 0-based and must have equal length, since entry k of the Jacobian sits
  // at (rows[k], cols[k]). The arrays allocated here belong to the test and are freed in the
  // destructor.
  LsqContext(int nres, int n, const std::vector<int64_t>& rows, const std::vector<int64_t>& cols) {
    ZQ_context* zq = get();
    zq->lsq_r = nres;
    zq->lsq_n = n;
    zq->lsq_nnzJ = int64_t(rows.size());
    zql_malloc_nnzint(zq, &zq->lsq_jac_index_rsds, zq->lsq_nnzJ);
    zql_malloc_nnzint(zq, &zq->lsq_jac_index_vars, zq->lsq_nnzJ);
    zql_malloc_double(zq, &zq->lsq_jac, zq->lsq_nnzJ);
    zql_malloc_double(zq, &zq->lsq_res, nres);
    for (size_t k = 0; k < rows.size(); ++k) {
      zq->lsq_jac_index_rsds[k] = rows[k];
      zq->lsq_jac_index_vars[k] = cols[k];
      // The values 0.5, 1.5, 2.5 and so on are distinct and none is 1, so a reset to 1 shows and a
      // product can be traced to its entries.
      zq->lsq_jac[k] = 0.5 + double(k);
    }
    // With this Hessian choice LSQinitialize builds the structure; a test that wants it skipped
    // overwrites the field.
    zq->eff.hessopt = 7;
  }
  // This body runs before ~TestContext frees the context, so the fields can still be reached
  // through it. The Hessian arrays are released here, separately from what LSQfree drops.
  ~LsqContext() {
    ZQ_context* zq = get();
    LSQfree(zq);
    zql_free_nnzint(&zq->lsq_jac_index_rsds);
    zql_free_nnzint(&zq->lsq_jac_index_vars);
    zql_free_double(&zq->lsq_jac);
    zql_free_double(&zq->lsq_res);
    zql_free_int(&zq->hess_index_rows);
    zql_free_int(&zq->hess_index_cols);
    zql_free_double(&zq->hess);
  }
};

}  // namespace

TEST(LsqStructure, BuildsCsrCopyAndGaussNewtonPattern) {
  // J is 4 x 3, entries in no particular order; residual 2 is empty.
  const std::vector<int64_t> rows = {3, 0, 0, 1, 3, 0}, cols = {2, 2, 0, 1, 0, 1};
  LsqContext zq(4, 3, rows, cols);
  // Starting from -1 proves that the flag is written even when the answer is 0.
  int flag = -1;
  ASSERT_EQ(LSQinitialize(zq, &flag), 0);
  EXPECT_EQ(flag, 0);
  for (int64_t k = 0; k < 6; ++k) EXPECT_EQ(zq->lsq_jac[k], 1.0);  // reset to 1
  // Rows 0 to 3 hold 3, 1, 0 and 2 entries; the empty row 2 shows as the repeated 4.
  EXPECT_EQ(std::vector<int64_t>(zq->lsq_csr_ptr, zq->lsq_csr_ptr + 5), (std::vector<int64_t>{0, 3, 4, 4, 6}));
  EXPECT_EQ(std::vector<int>(zq->lsq_csr_col, zq->lsq_csr_col + 6), (std::vector<int>{0, 1, 2, 1, 0, 2}));
  // The map leads from a CSR position back to the caller's entry. Position 0 is (0, 0), which was
  // given as entry 2; columns ascend within a row, so entries 2, 5, 1 make up row 0.
  EXPECT_EQ(std::vector<int64_t>(zq->lsq_csr_map, zq->lsq_csr_map + 6), (std::vector<int64_t>{2, 5, 1, 3, 4, 0}));
  for (int k = 0; k < 6; ++k) EXPECT_EQ(zq->lsq_csr_col64[k], zq->lsq_csr_col[k]);
  // J^T J: columns 0, 1, 2 meet in row 0; 0 and 2 also in row 3 -> full upper triangle.
  EXPECT_EQ(zq->app_nnzH, 6);
  // The set drops repeats, so 6 distinct pairs out of 6 stored ones mean that (0, 2), which arises
  // from rows 0 and 3, is stored once.
  std::set<std::pair<int, int>> pattern;
  for (int64_t q = 0; q < zq->app_nnzH; ++q) {
    EXPECT_LE(zq->hess_index_rows[q], zq->hess_index_cols[q]);
    pattern.insert({zq->hess_index_rows[q], zq->hess_index_cols[q]});
  }
  EXPECT_EQ(pattern.size(), 6u);
  // A second solve frees and rebuilds.
  ASSERT_EQ(LSQinitialize(zq, &flag), 0);
  EXPECT_EQ(zq->app_nnzH, 6);
  EXPECT_EQ(zq->lsq_csr_map[0], 2);
}

TEST(LsqStructure, WhenNothingIsBuilt) {
  const std::vector<int64_t> rows = {0, 1}, cols = {0, 1};
  {
    LsqContext zq(2, 2, rows, cols);
    zq->eff.hessopt = 2;  // a quasi-Newton choice
    int flag = -1;
    EXPECT_EQ(LSQinitialize(zq, &flag), 0);
    EXPECT_EQ(flag, 0);
    EXPECT_EQ(zq->lsq_csr_ptr, nullptr);
    // The value is still 0.5: when the build is skipped, the reset to 1 is skipped as well.
    EXPECT_EQ(zq->lsq_jac[0], 0.5);
  }
  for (int algorithm : {2, 3}) {
    LsqContext zq(2, 2, rows, cols);
    zq->opt.algorithm = algorithm;
    // 17 is a marker: under these algorithms the flag becomes 1 and the Hessian count must stay as
    // it was set.
    zq->app_nnzH = 17;
    int flag = -1;
    EXPECT_EQ(LSQinitialize(zq, &flag), 0);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(zq->lsq_csr_ptr, nullptr);
    EXPECT_EQ(zq->app_nnzH, 17);
  }
}

TEST(LsqStructure, DenseAndEmptyJacobians) {
  // Dense 3 x 4 Jacobian (entry k at row k / 4, column k % 4): n(n+1)/2 entries.
  std::vector<int64_t> rows, cols;
  for (int k = 0; k < 12; ++k) {
    rows.push_back(k / 4);
    cols.push_back(k % 4);
  }
  {
    LsqContext zq(3, 4, rows, cols);
    int flag = 0;
    ASSERT_EQ(LSQinitialize(zq, &flag), 0);
    // All four columns meet in each row, so the upper triangle is full: 4 * 5 / 2 = 10.
    EXPECT_EQ(zq->app_nnzH, 10);
  }
  {
    // Residuals without entries, and below no residuals at all, must both succeed with an empty
    // pattern.
    LsqContext zq(3, 4, {}, {});
    int flag = 0;
    ASSERT_EQ(LSQinitialize(zq, &flag), 0);
    EXPECT_EQ(zq->app_nnzH, 0);
  }
  {
    LsqContext zq(0, 4, {}, {});
    int flag = 0;
    ASSERT_EQ(LSQinitialize(zq, &flag), 0);
    EXPECT_EQ(zq->app_nnzH, 0);
  }
}

TEST(LsqStructure, GradientIsJTransposeR) {
  const std::vector<int64_t> rows = {0, 1, 1}, cols = {0, 0, 1};
  // LSQinitialize is not called, so the entries keep 0.5, 1.5 and 2.5 and the gradient must come
  // from the coordinate arrays.
  LsqContext zq(2, 2, rows, cols);
  zq->lsq_res[0] = 2;
  zq->lsq_res[1] = -1;
  // The 9s must be overwritten, not added to: the expected results are -0.5 and -2.5.
  double g[2] = {9, 9};
  computeGradLSQ(zq, g);
  EXPECT_EQ(g[0], 0.5 * 2 + 1.5 * -1);
  EXPECT_EQ(g[1], 2.5 * -1);
}
