// Sparse products, J^T J, symmetric sums and triangle extraction against
// dense references.
#include <algorithm>
#include <map>
#include <set>
#include <vector>

#include "linalg/linalg_test_util.h"
#include "linalg/sparse_handle.h"
#include "linalg/sparse_products.h"

namespace {

// Compressed rows with the column indices in both widths, since the products come in 32-bit and
// 64-bit versions. Row i occupies ptr[i] to ptr[i + 1] - 1, less the base of the indices; col and
// col64 must stay equal.
struct Csr {
  int rows, cols;
  std::vector<int64_t> ptr, col64;
  std::vector<int> col;
  std::vector<double> val;
  std::vector<double> dense;  // row-major
};

// Random CSR with sorted rows; row 1 and column 0 stay empty.
Csr randomCsr(unsigned seed, int rows, int cols, double density) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> u(0, 1), v(-1, 1);
  Csr a{rows, cols, {0}, {}, {}, {}, std::vector<double>(size_t(rows) * cols, 0.0)};
  for (int i = 0; i < rows; ++i) {
    // Starting at 1 keeps column 0 empty. The row test comes first in the condition, so row 1
    // draws no random numbers at all.
    for (int j = 1; j < cols; ++j)
      if (i != 1 && u(rng) < density) {
        const double x = v(rng);
        a.col.push_back(j);
        a.col64.push_back(j);
        a.val.push_back(x);
        a.dense[size_t(i) * cols + j] = x;
      }
    // Appended for the empty row too, which repeats the previous value; this keeps the length at
    // rows + 1.
    a.ptr.push_back(int64_t(a.val.size()));
  }
  return a;
}

// Computes A x, or A^T x when trans is set. In the transposed case x has one value per row and the
// result one per column, so the two lengths change places.
std::vector<double> denseAv(const Csr& a, const std::vector<double>& x, bool trans) {
  std::vector<double> y(trans ? a.cols : a.rows, 0.0);
  for (int i = 0; i < a.rows; ++i)
    for (int j = 0; j < a.cols; ++j) {
      if (trans) y[j] += a.dense[size_t(i) * a.cols + j] * x[i];
      else y[i] += a.dense[size_t(i) * a.cols + j] * x[j];
    }
  return y;
}

// Upper triangle of A^T diag(d) A as a map (row, col) -> value.
std::map<std::pair<int, int>, double> denseATA(const Csr& a, const double* d) {
  std::map<std::pair<int, int>, double> m;
  for (int j = 0; j < a.cols; ++j)
    for (int k = j; k < a.cols; ++k) {
      double s = 0;
      // Tells a structural entry from a zero value: a column pair that shares a row belongs to the
      // pattern even if its sum cancels. An empty column shares no row with itself, so it gets no
      // diagonal entry either.
      bool hit = false;
      for (int r = 0; r < a.rows; ++r) {
        const double x = a.dense[size_t(r) * a.cols + j], y = a.dense[size_t(r) * a.cols + k];
        if (x != 0 && y != 0) {
          hit = true;
          s += x * (d ? d[r] : 1.0) * y;
        }
      }
      if (hit) m[{j, k}] = s;
    }
  return m;
}

// One-based copy of a CSR matrix.
Csr oneBased(const Csr& a) {
  // Only the pointers and indices move. The dense copy stays zero-based, so reference results
  // computed from the original also serve for the shifted matrix.
  Csr b = a;
  for (auto& p : b.ptr) ++p;
  for (auto& c : b.col) ++c;
  for (auto& c : b.col64) ++c;
  return b;
}

}  // namespace

TEST(SparseProducts, CoordinateProductsSkipRowsOutOfRange) {
  TestContext zq;
  // J is 3 x 4; the entries with rows -1 and 3 contribute nothing.
  const std::vector<int> rows = {0, 2, 1, -1, 3, 2}, cols = {1, 3, 0, 2, 2, 1};
  const std::vector<double> vals = {2, -1, 3, 100, 100, 0.5};
  const std::vector<double> x4 = {1, 2, 3, 4}, x3 = {1, -1, 2};
  std::vector<double> y(3, 9), yt(4, 9);
  // The sizes are passed as columns, then rows, then entries: 4, 3, 6.
  multiplyAv(zq, 0, 4, 3, 6, vals.data(), rows.data(), cols.data(), x4.data(), y.data());
  // Row 0 is 2 * 2 = 4, row 1 is 3 * 1 = 3, and row 2 adds two entries, -1 * 4 + 0.5 * 2 = -3. The
  // values of 100 would stand out if a stray row were used.
  EXPECT_EQ(y, (std::vector<double>{4, 3, -4 + 1}));
  multiplyATv(zq, 0, 4, 3, 6, vals.data(), rows.data(), cols.data(), x3.data(), yt.data());
  // For the transposed product the row selects the element of x, so a stray row would read outside
  // x3. Column 2 has only stray entries and must become 0, not keep the 9 it was filled with.
  EXPECT_EQ(yt, (std::vector<double>{-3, 2 + 1, 0, -2}));
  // One-based indices: row 0 and row 4 are the out-of-range ones.
  std::vector<int> r1(rows), c1(cols);
  for (auto& r : r1) ++r;
  for (auto& c : c1) ++c;
  std::vector<double> y1(3), yt1(4);
  multiplyAv(zq, 1, 4, 3, 6, vals.data(), r1.data(), c1.data(), x4.data(), y1.data());
  multiplyATv(zq, 1, 4, 3, 6, vals.data(), r1.data(), c1.data(), x3.data(), yt1.data());
  EXPECT_EQ(y1, y);
  EXPECT_EQ(yt1, yt);
  std::vector<int64_t> r64(rows.begin(), rows.end()), c64(cols.begin(), cols.end());
  std::vector<double> yt64(4);
  multiplyATv64(zq, 0, 4, 3, 6, vals.data(), r64.data(), c64.data(), x3.data(), yt64.data());
  EXPECT_EQ(yt64, yt);
}

TEST(SparseProducts, SymmetricCoordinateProducts) {
  TestContext zq;
  // Upper triangle of [[2, 1, 0], [1, 3, -1], [0, -1, 4]].
  const std::vector<int> rows = {0, 0, 1, 1, 2}, cols = {0, 1, 1, 2, 2};
  const std::vector<double> vals = {2, 1, 3, -1, 4}, x = {1, 2, 3};
  std::vector<double> y(3, 7);
  multiplyHv(zq, 0, 3, 5, vals.data(), rows.data(), cols.data(), x.data(), y.data());
  // An entry off the diagonal counts twice, once for each side. The middle row gets 1 * 1 from the
  // mirrored (0,1), 3 * 2 from the diagonal and -1 * 3 from (1,2), which gives 4.
  EXPECT_EQ(y, (std::vector<double>{4, 4, 10}));
  std::vector<double> acc = {1, 1, 1};
  multiplyHvAdd(zq, 0, 3, 5, vals.data(), rows.data(), cols.data(), x.data(), acc.data());
  // The adding version keeps what the vector held, so each result is one higher than above.
  EXPECT_EQ(acc, (std::vector<double>{5, 5, 11}));
  // CSR form of the same triangle, 0-based and 1-based.
  const std::vector<int64_t> ptr = {0, 2, 4, 5}, col64 = {0, 1, 1, 2, 2};
  const std::vector<int> col = {0, 1, 1, 2, 2};
  std::vector<double> yc(3), y64(3);
  multiplyHv_csr(zq, 0, 3, vals.data(), ptr.data(), col.data(), x.data(), yc.data());
  multiplyHv_csr64(zq, 0, 1, 3, nullptr, vals.data(), ptr.data(), col64.data(), x.data(), y64.data());
  EXPECT_EQ(yc, y);
  EXPECT_EQ(y64, y);
}

// Runs every CSR product, plain and transposed, 32-bit and 64-bit, with both values of blasoption
// and both index bases, against the same dense results. After that come a handle prepared by the
// caller and the empty sizes.
TEST(SparseProducts, CsrProductsOnEveryPath) {
  for (unsigned seed : {1u, 2u}) {
    const Csr a = randomCsr(seed, 9, 7, 0.4), a1 = oneBased(a);
    std::mt19937 rng(seed);
    const auto x = randomVector(rng, a.cols), xt = randomVector(rng, a.rows);
    const auto want = denseAv(a, x, false), wantT = denseAv(a, xt, true);
    const int64_t nnz = a.ptr.back();
    for (int option : {0, 1}) {
      SCOPED_TRACE("blasoption " + std::to_string(option));
      TestContext zq;
      zq->eff.blasoption = option;
      for (const Csr* m : {&a, &a1}) {
        // The pointer tells which matrix is in use, and the base must agree with it.
        const int base = m == &a ? 0 : 1;
        std::vector<double> y(a.rows, 5), yt(a.cols, 5);
        multiplyAv_csr(zq, base, a.cols, a.rows, nnz, m->val.data(), m->ptr.data(), m->col.data(), x.data(), y.data());
        expectNear(y, want);
        multiplyATv_csr(zq, base, a.cols, a.rows, nnz, m->val.data(), m->ptr.data(), m->col.data(), xt.data(), yt.data());
        expectNear(yt, wantT);
        // Overwrites the 32-bit results, since otherwise a 64-bit product that wrote nothing would
        // pass on the old values.
        std::fill(y.begin(), y.end(), 5);
        std::fill(yt.begin(), yt.end(), 5);
        multiplyAv_csr64(zq, base, 1, a.cols, a.rows, nnz, nullptr, m->val.data(), m->ptr.data(), m->col64.data(), x.data(), y.data());
        expectNear(y, want);
        multiplyATv_csr64(zq, base, 1, a.cols, a.rows, nnz, nullptr, m->val.data(), m->ptr.data(), m->col64.data(), xt.data(), yt.data());
        expectNear(yt, wantT);
      }
      // A prepared handle (hinted for the transposed product) owned by the caller.
      ZqSparseMatrix* h = nullptr;
      // Row starts and row ends are passed as two arrays; for gapless rows the ends are the same
      // pointer array shifted by one.
      ASSERT_EQ(zqSparseCreateCsr(&h, 0, a.rows, a.cols, a.ptr.data(), a.ptr.data() + 1, a.col64.data(), a.val.data()), 0);
      // The hint has to come before the optimise call, which uses it to prepare the handle. It
      // names the transposed product because that is the one called below.
      ASSERT_EQ(zqSparseSetMvHint(h, kZqSparseOpTrans, {kZqSparseGeneral, kZqSparseUpper, kZqSparseNonUnit}, 10), 0);
      ASSERT_EQ(zqSparseOptimize(h), 0);
      std::vector<double> yt(a.cols);
      // The flag after the base is 0 and the handle's address is passed, where the calls above
      // pass 1 and a null pointer.
      multiplyATv_csr64(zq, 0, 0, a.cols, a.rows, nnz, &h, a.val.data(), a.ptr.data(), a.col64.data(), xt.data(), yt.data());
      expectNear(yt, wantT);
      // The product must leave the caller's handle alive, as it is released here; releasing it
      // inside the product too would free it twice.
      zqSparseDestroy(h);
    }
  }
  // Empty sizes: y = 0 without any product.
  TestContext zq;
  zq->eff.blasoption = 1;
  std::vector<double> y(3, 4);
  const std::vector<int64_t> ptr(4, 0);
  // Three rows, two columns and no entries. Values, columns and x are null, so the call may only
  // write y, which must change from 4 to 0.
  multiplyAv_csr64(zq, 0, 1, 2, 3, 0, nullptr, nullptr, ptr.data(), nullptr, nullptr, y.data());
  EXPECT_EQ(y, (std::vector<double>(3, 0.0)));
}

// A failing back-end product (no prepared handle) falls back to the loop
// with its debug line.
TEST(SparseProducts, BackendFailureFallsBack) {
  TestContext zq;
  zq->eff.blasoption = 1;
  // The expected message is a debug line, so the test depends on this setting.
  zq->opt.debug = 1;
  const Csr a = randomCsr(4, 5, 4, 0.5);
  const std::vector<double> x(a.cols, 1.0);
  std::vector<double> y(a.rows);
  const std::string out = captureOutput([&] {
    multiplyAv_csr64(zq, 0, 0, a.cols, a.rows, a.ptr.back(), nullptr, a.val.data(), a.ptr.data(), a.col64.data(), x.data(), y.data());
  });
  EXPECT_EQ(out, " ERROR: mkl_sparse_d_mv (Av)\n");
  // The failure must not reach the caller: y still holds the right product.
  expectNear(y, denseAv(a, x, false));
}

TEST(SparseProducts, LargeSymmetricProductUsesParallelPath) {
  // A banded upper triangle with one million stored entries.
  const int n = 200000, band = 5;
  std::vector<int64_t> ptr = {0}, col;
  std::vector<double> val;
  for (int i = 0; i < n; ++i) {
    for (int j = i; j < std::min(n, i + band); ++j) {
      col.push_back(j);
      val.push_back(1.0 / (1 + i + j));
    }
    ptr.push_back(int64_t(col.size()));
  }
  // Each row stores five entries except the last four, which store 4, 3, 2 and 1. That makes 5 *
  // 200000 - 10 = 999990.
  ASSERT_GE(ptr.back(), 999990);
  std::mt19937 rng(1);
  const auto x = randomVector(rng, n);
  std::vector<int> col32(col.begin(), col.end());
  TestContext zq;
  std::vector<double> want(n), got(n);
  // The 32-bit product serves as the reference, since a dense matrix of this order would need 4e10
  // values.
  multiplyHv_csr(zq, 0, n, val.data(), ptr.data(), col32.data(), x.data(), want.data());
  zq->eff.blasoption = 1;
  multiplyHv_csr64(zq, 0, 1, n, nullptr, val.data(), ptr.data(), col.data(), x.data(), got.data());
  // Compared with a tolerance because a parallel sum may add the terms in another order and round
  // differently.
  expectNear(got, want, 1e-12);
}

// The product is formed in steps: the count sizes the arrays, a call with first flag 0 fills only
// the pattern, and a call with flag 1 fills only the values. The value pass sees no pattern, so
// both passes have to use the same entry order.
TEST(SparseProducts, TransposeTimesMatrixCsr) {
  TestContext zq;
  const Csr a = randomCsr(11, 12, 8, 0.35);
  const int64_t nnz = a.ptr.back();
  std::mt19937 rng(3);
  const auto d = randomVector(rng, a.rows, 0.5, 2.0);
  const std::vector<double> ones(a.rows, 1.0);
  int64_t count = -1;
  ASSERT_EQ(getNnzATA_CSR(zq, a.rows, a.cols, nnz, a.ptr.data(), a.col.data(), a.col64.data(), &count), 0);
  // No weights, random weights and unit weights. The count is taken once, before the loop, because
  // the pattern does not depend on the weights.
  for (const double* dd : {static_cast<const double*>(nullptr), d.data(), ones.data()}) {
    const auto want = denseATA(a, dd);
    ASSERT_EQ(count, int64_t(want.size()));
    std::vector<int> r(count), c(count);
    std::vector<double> v(count, 0.0), v1(count, 0.0);
    ASSERT_EQ(multiplyATA_CSR(zq, 0, a.rows, a.cols, nnz, a.val.data(), a.ptr.data(), a.col.data(),
                              a.col64.data(), dd, count, r.data(), c.data(), nullptr), 0);
    ASSERT_EQ(multiplyATA_CSR(zq, 1, a.rows, a.cols, nnz, a.val.data(), a.ptr.data(), a.col.data(),
                              a.col64.data(), dd, count, nullptr, nullptr, v1.data()), 0);
    for (int64_t q = 0; q < count; ++q) {
      ASSERT_TRUE(want.count({r[q], c[q]}));
      EXPECT_NEAR(v1[q], want.at({r[q], c[q]}), 1e-13);
      if (q > 0) {
        // Strictly rising by row and then column, so no pair occurs twice. With the equal count
        // and the lookup above, this proves the pattern complete.
        EXPECT_TRUE(r[q - 1] < r[q] || (r[q - 1] == r[q] && c[q - 1] < c[q]));
      }
    }
    // Unit weights must give the same values as the call without weights. The comparison of
    // pointers picks out this round of the loop.
    if (dd == ones.data()) {
      std::vector<double> plain(count);
      multiplyATA_CSR(zq, 1, a.rows, a.cols, nnz, a.val.data(), a.ptr.data(), a.col.data(),
                      a.col64.data(), nullptr, count, nullptr, nullptr, plain.data());
      expectNear(v1, plain, 1e-15);
    }
  }
  // Empty sizes: count 0 and nothing written.
  int64_t zero = 5;
  // No rows here and no columns in the next call; both succeed although most or all of the arrays
  // are null.
  EXPECT_EQ(getNnzATA_CSR(zq, 0, 3, 0, a.ptr.data(), nullptr, nullptr, &zero), 0);
  EXPECT_EQ(zero, 0);
  EXPECT_EQ(multiplyATA_CSR(zq, 1, 3, 0, 0, nullptr, nullptr, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr), 0);
}

TEST(SparseProducts, TransposeTimesMatrixCsc) {
  TestContext zq;
  // Columns of a 4 x 4 matrix; column 2 is empty.
  const std::vector<int64_t> colPtr = {0, 2, 4, 4, 6};
  const std::vector<int> rowIdx = {0, 2, 1, 2, 0, 3};
  const std::vector<double> val = {1, 2, 3, 4, 5, 6};
  int64_t count = 0;
  getNnzATA_CSC(zq, 4, 4, 6, rowIdx.data(), colPtr.data(), &count);
  // Pairs: (0,0) (0,1) (0,3) (1,1) (2,2) (3,3).
  EXPECT_EQ(count, 6);
  std::vector<int> r(count), c(count), r2(count), c2(count);
  int64_t count2 = 0;
  getATAstructure_CSC(zq, 4, 4, 6, rowIdx.data(), colPtr.data(), &count2, r2.data(), c2.data());
  EXPECT_EQ(count2, count);
  // Starts at 9 so that the zero on the diagonal of the empty column has to be written.
  std::vector<double> v(count, 9.0);
  multiplyATA_CSC(zq, 0, 4, 4, 6, val.data(), rowIdx.data(), colPtr.data(), count, r.data(), c.data(), nullptr);
  multiplyATA_CSC(zq, 1, 4, 4, 6, val.data(), rowIdx.data(), colPtr.data(), count, nullptr, nullptr, v.data());
  std::map<std::pair<int, int>, double> got, want = {{{0, 0}, 1 + 4}, {{0, 1}, 2 * 4}, {{0, 3}, 1 * 5},
                                                     {{1, 1}, 9 + 16}, {{2, 2}, 0}, {{3, 3}, 25 + 36}};
  std::set<std::pair<int, int>> structure;
  for (int64_t q = 0; q < count; ++q) {
    got[{r[q], c[q]}] = v[q];
    structure.insert({r2[q], c2[q]});
  }
  // Maps are compared because the order of the entries is not part of this check. The six entries
  // must cover six different positions, or the map would come out smaller. Entry (0,1), for
  // example, comes from shared row 2 as 2 * 4 = 8.
  EXPECT_EQ(got, want);
  EXPECT_EQ(structure.size(), want.size());
  for (auto& [pos, value] : want) EXPECT_TRUE(structure.count(pos));
}

TEST(SparseProducts, SymmetricSums) {
  TestContext zq;
  // A holds (2,5) and a repeated (0,0); B holds (2,5) and (3,3). n = 6.
  const std::vector<int> ra = {0, 0, 2, 2}, ca = {0, 0, 5, 2}, rb = {2, 3}, cb = {5, 3};
  const std::vector<double> va = {1, 2, 3, 4}, vb = {10, 20};
  int64_t count = 0;
  EXPECT_EQ(getNnzAplusBsym(zq, 6, 4, ra.data(), ca.data(), 2, rb.data(), cb.data(), &count), 0);
  // Six stored entries shrink to four positions: (0,0) repeats within A, and (2,5) occurs in both
  // matrices.
  EXPECT_EQ(count, 4);
  std::vector<int> r(count), c(count);
  std::vector<double> v(count, 99);
  // Mode 2 fills pattern and values. Mode 1, used below, fills only the values and accepts null
  // index arrays, but must follow the same entry order.
  addAplusBsym(zq, 2, 6, 4, ra.data(), ca.data(), va.data(), 2, rb.data(), cb.data(), vb.data(), count,
               r.data(), c.data(), v.data());
  EXPECT_EQ(r, (std::vector<int>{0, 2, 2, 3}));
  EXPECT_EQ(c, (std::vector<int>{0, 5, 2, 3}));  // first appearance order within a row
  // Repeats are added within a matrix as well as between the two: 1 + 2 = 3 at (0,0) and 3 + 10 =
  // 13 at (2,5).
  EXPECT_EQ(v, (std::vector<double>{3, 13, 4, 20}));
  std::vector<double> vOnly(count, 99);
  addAplusBsym(zq, 1, 6, 4, ra.data(), ca.data(), va.data(), 2, rb.data(), cb.data(), vb.data(), count,
               nullptr, nullptr, vOnly.data());
  EXPECT_EQ(vOnly, v);
  std::vector<int64_t> ptr(7), col(count);
  std::vector<double> pv(count);
  addAplusBsymPARD(zq, 2, 6, 4, ra.data(), ca.data(), va.data(), 2, rb.data(), cb.data(), vb.data(), count,
                   ptr.data(), col.data(), pv.data());
  // This version returns row pointers instead of row indices. The empty rows 1, 4 and 5 repeat a
  // pointer, and row 2 spans positions 1 and 2.
  EXPECT_EQ(ptr, (std::vector<int64_t>{0, 1, 1, 3, 4, 4, 4}));
  EXPECT_EQ(col, (std::vector<int64_t>{0, 5, 2, 3}));
  EXPECT_EQ(pv, v);
  std::vector<int64_t> emptyPtr(4, 9);
  // With nothing stored in either matrix, all n + 1 pointers must still be set to zero.
  addAplusBsymPARD(zq, 0, 3, 0, nullptr, nullptr, nullptr, 0, nullptr, nullptr, nullptr, 0, emptyPtr.data(),
                   nullptr, nullptr);
  EXPECT_EQ(emptyPtr, (std::vector<int64_t>(4, 0)));
}

TEST(SparseProducts, TrianglesAndDisplay) {
  TestContext zq;
  const std::vector<double> v = {1, 2, 3, 4};
  const std::vector<int64_t> first = {0, 2, 1, 3}, second = {1, 1, 1, 0};
  std::vector<double> ov(4);
  std::vector<int> of(4), os(4);
  int64_t cnt = 0;
  extractUpperTriangleCoo(zq, v.data(), first.data(), second.data(), ov.data(), of.data(), os.data(), 4, &cnt);
  // Kept are (0,1) and the diagonal entry (1,1); (2,1) and (3,0) lie below the diagonal. The
  // survivors move together at the front, so value 3 goes to position 1.
  EXPECT_EQ(cnt, 2);
  EXPECT_EQ(ov[0], 1.0);
  EXPECT_EQ(ov[1], 3.0);
  // One-based CSC of a full 3 x 3 matrix (columns of 3 rows).
  const std::vector<int64_t> cp = {1, 4, 7, 10};
  const std::vector<int> ri = {1, 2, 3, 1, 2, 3, 1, 2, 3};
  const std::vector<double> cv = {11, 21, 31, 12, 22, 32, 13, 23, 33};
  std::vector<double> lv(6);
  extractLowerTriangleCcsValues(zq, 3, 9, cp.data(), ri.data(), cv.data(), lv.data());
  // Each column gives its entries from the diagonal down: three, then two, then one.
  EXPECT_EQ(lv, (std::vector<double>{11, 21, 31, 22, 32, 33}));
  std::vector<int64_t> lp(4);
  std::vector<int> lr(6);
  int64_t lc = 0;
  // The return value and the count are the one-based end pointer, one more than the six entries
  // kept. The pointers rise by the column lengths: 1, 1 + 3 = 4, 4 + 2 = 6, 6 + 1 = 7.
  EXPECT_EQ(extractLowerTriangleCcsPattern(zq, 3, 9, cp.data(), ri.data(), lp.data(), lr.data(), &lc), 7);
  EXPECT_EQ(lc, 7);
  EXPECT_EQ(lp, (std::vector<int64_t>{1, 4, 6, 7}));
  EXPECT_EQ(lr, (std::vector<int>{1, 2, 3, 2, 3, 3}));
  const std::vector<int> rr = {0}, cc = {2};
  const double one[] = {1.5};
  EXPECT_EQ(captureOutput([&] { displayCooMat(zq, 1, one, rr.data(), cc.data()); }),
            "========================================\nrow=0, col=2, val=1.500000\n"
            "========================================\n");
  const double m[] = {1, 2, 3, 4};
  // Four values with a line break after every second one; the blank before each break is part of
  // the expected text.
  EXPECT_EQ(captureOutput([&] { displayCooMatBis(zq, 4, 2, m); }),
            "========================================\n1.000000 2.000000 \n3.000000 4.000000 \n"
            "========================================\n");
}

TEST(SparseProducts, DebugProfileSlots) {
  TestContext zq;
  zq->opt.debug = 1;
  const std::vector<int> rows = {0}, cols = {0};
  const std::vector<double> v = {2}, x = {3};
  std::vector<double> y(1);
  multiplyAv(zq, 0, 1, 1, 1, v.data(), rows.data(), cols.data(), x.data(), y.data());
  multiplyATv(zq, 0, 1, 1, 1, v.data(), rows.data(), cols.data(), x.data(), y.data());
  multiplyHv(zq, 0, 1, 1, v.data(), rows.data(), cols.data(), x.data(), y.data());
  // One call of each of the three products with debugging on must leave exactly one call in each
  // of these slots. The slot numbers are fixed here, so renumbering them in the products breaks
  // the test.
  EXPECT_EQ(zq->kernel_prof.calls[34], 1);
  EXPECT_EQ(zq->kernel_prof.calls[35], 1);
  EXPECT_EQ(zq->kernel_prof.calls[36], 1);
}
