// Every member of the BLAS layer gives the same result, to rounding, on the
// built-in loops, the linked CBLAS and a library loaded at run time, over a
// table of shapes, strides (negative included), codes and empty sizes.
#include <dlfcn.h>

#include <functional>
#include <string>
#include <vector>

#include "linalg/blas.h"
#include "linalg/linalg_test_util.h"

namespace {

using Run = std::function<std::vector<double>(ZQ_context*)>;
// One call of one BLAS routine with fixed arguments. Running the case builds its inputs from a
// fixed seed, makes the call on the context it is given and returns what the routine wrote, so the
// same case can be repeated on several backends and the results compared entry by entry.
struct BlasCase {
  std::string name;
  Run run;
};

// Vector of n elements with stride inc: storage of 1 + (n-1)|inc| entries.
size_t span(int n, int inc) { return n <= 0 ? 1 : 1 + size_t(n - 1) * size_t(std::abs(inc)); }

// A triangular or banded matrix with a dominant diagonal, so that the
// solves stay well conditioned.
std::vector<double> dominant(std::mt19937& rng, int rows, int cols, int ld) {
  // The whole ld by cols block is filled, padding rows and the opposite triangle included, so a
  // routine that reads outside its triangle picks up nonzero values. At least one column is
  // allocated, so the buffer is not empty when cols is 0.
  std::vector<double> a = randomVector(rng, size_t(ld) * std::max(cols, 1), -0.3, 0.3);
  // The diagonal runs 2.0, 2.1, 2.2 and so on. For n = 5 the off-diagonal entries of a row add up
  // to at most 4 * 0.3 = 1.2, which stays below the smallest diagonal entry. No diagonal entry is
  // 1, so treating a stored diagonal as a unit one changes the result.
  for (int j = 0; j < cols && j < rows; ++j) a[j + size_t(j) * ld] = 2.0 + 0.1 * j;
  return a;
}

// The lambdas capture by value because they run long after the loop variables are gone.
std::vector<BlasCase> level1Cases() {
  std::vector<BlasCase> cases;
  const int sizes[] = {0, 1, 7};
  // Negative strides walk the vector from its far end but need the same storage: 7 elements at
  // stride -2 take 1 + 6 * 2 = 13 entries. The zero stride reads one x element again and again,
  // and span then gives a single entry.
  const std::pair<int, int> incs[] = {{1, 1}, {2, -1}, {-2, 3}, {0, 1}};
  for (int n : sizes)
    for (auto [ix, iy] : incs) {
      const std::string tag = " n=" + std::to_string(n) + " incx=" + std::to_string(ix) +
                              " incy=" + std::to_string(iy);
      cases.push_back({"axpy" + tag, [=](ZQ_context* zq) {
                         // The generator is created inside the lambda, so each run draws the same
                         // numbers. One shared by the cases would hand every backend different
                         // inputs. x is drawn before y, and that order is part of the data.
                         std::mt19937 rng(1);
                         auto x = randomVector(rng, span(n, ix)), y = randomVector(rng, span(n, iy));
                         cdaxpy(zq, n, 0.75, x.data(), ix, y.data(), iy);
                         // All of the storage is returned, including the gaps between strided
                         // elements, so a write into a gap shows up in the comparison too.
                         return y;
                       }});
      cases.push_back({"copy" + tag, [=](ZQ_context* zq) {
                         std::mt19937 rng(2);
                         auto x = randomVector(rng, span(n, ix)), y = randomVector(rng, span(n, iy));
                         cdcopy(zq, n, x.data(), ix, y.data(), iy);
                         return y;
                       }});
      cases.push_back({"dot" + tag, [=](ZQ_context* zq) {
                         std::mt19937 rng(3);
                         auto x = randomVector(rng, span(n, ix)), y = randomVector(rng, span(n, iy));
                         return std::vector<double>{cddot(zq, n, x.data(), ix, y.data(), iy)};
                       }});
      // The other three routines only read x, but swap writes it. With stride 0 every step would
      // exchange the same x element, and the result would depend on the order in which a backend
      // visits the elements.
      if (ix != 0)
        cases.push_back({"swap" + tag, [=](ZQ_context* zq) {
                           std::mt19937 rng(4);
                           auto x = randomVector(rng, span(n, ix)), y = randomVector(rng, span(n, iy));
                           cdswap(zq, n, x.data(), ix, y.data(), iy);
                           // Both vectors are outputs of a swap, so y is appended and the two are
                           // compared as one.
                           x.insert(x.end(), y.begin(), y.end());
                           return x;
                         }});
    }
  // Only positive strides are used here, since the reference asum and scal return without doing
  // any work for a stride of zero or less.
  for (int n : sizes)
    for (int inc : {1, 3}) {
      const std::string tag = " n=" + std::to_string(n) + " inc=" + std::to_string(inc);
      cases.push_back({"asum" + tag, [=](ZQ_context* zq) {
                         std::mt19937 rng(5);
                         auto x = randomVector(rng, span(n, inc));
                         return std::vector<double>{cdasum(zq, n, x.data(), inc)};
                       }});
      cases.push_back({"nrm2" + tag, [=](ZQ_context* zq) {
                         std::mt19937 rng(6);
                         auto x = randomVector(rng, span(n, inc), -1e3, 1e3);
                         return std::vector<double>{cdnrm2(zq, n, x.data(), inc)};
                       }});
      cases.push_back({"scal" + tag, [=](ZQ_context* zq) {
                         std::mt19937 rng(7);
                         auto x = randomVector(rng, span(n, inc));
                         cdscal(zq, n, -1.5, x.data(), inc);
                         return x;
                       }});
      cases.push_back({"scal_nnzint" + tag, [=](ZQ_context* zq) {
                         std::mt19937 rng(8);
                         auto x = randomVector(rng, span(n, inc));
                         cdscal_nnzint(zq, n, 2.5, x.data(), inc);
                         return x;
                       }});
    }
  return cases;
}

std::vector<BlasCase> level2Cases() {
  std::vector<BlasCase> cases;
  // Two empty shapes, one with no rows and one with no columns, then a tall, a wide and a
  // single-entry matrix.
  const std::pair<int, int> shapes[] = {{0, 3}, {3, 0}, {4, 3}, {3, 5}, {1, 1}};
  // The pairs cover beta 0, where y is overwritten instead of scaled, a general pair, alpha 0,
  // where only the scaling of y remains, and beta 1, where y is added to unscaled.
  const std::pair<double, double> scalars[] = {{1.5, 0.0}, {0.7, -1.2}, {0.0, 2.0}, {-1.0, 1.0}};
  for (auto [m, n] : shapes)
    for (int trans : {1, 2})
      for (auto [ix, iy] : {std::pair{1, 1}, std::pair{-2, 1}, std::pair{1, -3}})
        for (auto [alpha, beta] : scalars) {
          const std::string tag = " m=" + std::to_string(m) + " n=" + std::to_string(n) +
                                  " trans=" + std::to_string(trans) + " incx=" + std::to_string(ix) +
                                  " incy=" + std::to_string(iy) + " alpha=" + std::to_string(alpha) +
                                  " beta=" + std::to_string(beta);
          // Code 1 applies the matrix as it is and code 2 its transpose, so the vector lengths
          // change places. For the 4 by 3 shape, x has 3 and y has 4 elements with code 1, and 4
          // and 3 with code 2.
          const int lenx = trans == 1 ? n : m, leny = trans == 1 ? m : n;
          cases.push_back({"gemv" + tag, [=](ZQ_context* zq) {
                             std::mt19937 rng(11);
                             // Two padding rows make the leading dimension differ from m, and keep
                             // it positive when m is 0, as BLAS requires.
                             const int lda = m + 2;
                             auto a = randomVector(rng, size_t(lda) * std::max(n, 1));
                             auto x = randomVector(rng, span(lenx, ix)), y = randomVector(rng, span(leny, iy));
                             cdgemv(zq, &trans, &m, &n, &alpha, a.data(), &lda, x.data(), &ix, &beta,
                                    y.data(), &iy);
                             return y;
                           }});
          cases.push_back({"gemv_rowwise" + tag, [=](ZQ_context* zq) {
                             std::mt19937 rng(12);
                             // Here the leading dimension is the distance between rows, so it
                             // follows n, and the storage holds m rows of n + 1 entries.
                             const int lda = n + 1;
                             auto a = randomVector(rng, size_t(lda) * std::max(m, 1));
                             auto x = randomVector(rng, span(lenx, ix)), y = randomVector(rng, span(leny, iy));
                             cdgemv_rowwise(zq, trans, m, n, alpha, a.data(), std::max(1, m), lda,
                                            x.data(), ix, beta, y.data(), iy);
                             return y;
                           }});
          // ger takes neither a transpose code nor beta, so it is added for one combination of
          // them only. Just the first scalar pair has beta 0, which means ger runs with alpha 1.5
          // alone, once for each shape and stride pair.
          if (trans == 1 && beta == 0.0)
            cases.push_back({"ger" + tag, [=](ZQ_context* zq) {
                               std::mt19937 rng(13);
                               const int lda = m + 1;
                               auto a = randomVector(rng, size_t(lda) * std::max(n, 1));
                               // The lengths are m and n directly, not lenx and leny, because the
                               // update x y' has the shape of the matrix.
                               auto x = randomVector(rng, span(m, ix)), y = randomVector(rng, span(n, iy));
                               cdger(zq, &m, &n, &alpha, x.data(), &ix, y.data(), &iy, a.data(), &lda);
                               return a;
                             }});
        }
  for (int n : {0, 1, 5})
    for (int uplo : {1, 2})
      for (int inc : {1, -2}) {
        for (int trans : {1, 2})
          for (int diag : {1, 2}) {
            const std::string tag = " n=" + std::to_string(n) + " uplo=" + std::to_string(uplo) +
                                    " trans=" + std::to_string(trans) + " diag=" +
                                    std::to_string(diag) + " inc=" + std::to_string(inc);
            cases.push_back({"tpsv" + tag, [=](ZQ_context* zq) {
                               std::mt19937 rng(14);
                               auto full = dominant(rng, n, n, std::max(n, 1));
                               // Packed storage puts the columns of the triangle one after
                               // another: rows 0 to j for uplo 1, rows j to n - 1 for uplo 2. With
                               // n = 5 that is 15 entries; entry (1,2) of the upper triangle lands
                               // at index 4 and entry (2,1) of the lower one at index 6.
                               std::vector<double> ap;  // pack the triangle
                               for (int j = 0; j < n; ++j)
                                 for (int i = uplo == 1 ? 0 : j; i <= (uplo == 1 ? j : n - 1); ++i)
                                   ap.push_back(full[i + size_t(j) * n]);
                               // The extra entry lies outside the triangle and keeps the buffer
                               // from being empty when n is 0.
                               ap.push_back(0.0);
                               auto x = randomVector(rng, span(n, inc));
                               cdtpsv(zq, &uplo, &trans, &diag, &n, ap.data(), x.data(), &inc);
                               return x;
                             }});
            cases.push_back({"trmv" + tag, [=](ZQ_context* zq) {
                               std::mt19937 rng(15);
                               const int lda = n + 1;
                               auto a = dominant(rng, n, n, lda);
                               auto x = randomVector(rng, span(n, inc));
                               cdtrmv(zq, &uplo, &trans, &diag, &n, a.data(), &lda, x.data(), &inc);
                               return x;
                             }});
          }
        for (auto [alpha, beta] : scalars) {
          const std::string tag = " n=" + std::to_string(n) + " uplo=" + std::to_string(uplo) +
                                  " inc=" + std::to_string(inc) + " alpha=" + std::to_string(alpha) +
                                  " beta=" + std::to_string(beta);
          cases.push_back({"spmv" + tag, [=](ZQ_context* zq) {
                             std::mt19937 rng(16);
                             // The packed triangle has n(n+1)/2 entries and one spare, so 16 for n
                             // = 5 and 1 for n = 0. Plain random values will do, as nothing is
                             // solved here.
                             auto ap = randomVector(rng, size_t(n) * (n + 1) / 2 + 1);
                             auto x = randomVector(rng, span(n, inc)), y = randomVector(rng, span(n, -inc));
                             // y steps against x: stride 1 is paired with -1, and -2 with 2.
                             const int iy = -inc;
                             cdspmv(zq, &uplo, &n, &alpha, ap.data(), x.data(), &inc, &beta, y.data(), &iy);
                             return y;
                           }});
          for (int k : {0, 1, 3})
            cases.push_back({"sbmv" + tag + " k=" + std::to_string(k), [=](ZQ_context* zq) {
                               std::mt19937 rng(17);
                               // A band of k off-diagonals takes k + 1 rows, and one more is
                               // padding. With k = 3 and n = 1 the band is wider than the matrix
                               // itself.
                               const int lda = k + 2;
                               auto a = randomVector(rng, size_t(lda) * std::max(n, 1));
                               auto x = randomVector(rng, span(n, inc)), y = randomVector(rng, span(n, 1));
                               const int iy = 1;
                               cdsbmv(zq, &uplo, &n, &k, &alpha, a.data(), &lda, x.data(), &inc, &beta,
                                      y.data(), &iy);
                               return y;
                             }});
        }
      }
  return cases;
}

std::vector<BlasCase> level3Cases() {
  std::vector<BlasCase> cases;
  // The first shape has an empty result. The second has inner dimension 0, so the product vanishes
  // and only the scaling of c by beta is left.
  const int mnk[][3] = {{0, 3, 2}, {3, 4, 0}, {4, 3, 5}, {1, 1, 1}, {6, 2, 3}};
  const std::pair<double, double> scalars[] = {{1.5, 0.0}, {0.7, -1.2}, {0.0, 2.0}, {1.0, 1.0}};
  for (auto& s : mnk)
    for (int ta : {1, 2})
      for (int tb : {1, 2})
        for (auto [alpha, beta] : scalars) {
          const int m = s[0], n = s[1], k = s[2];
          cases.push_back(
              {"gemm m=" + std::to_string(m) + " n=" + std::to_string(n) + " k=" + std::to_string(k) +
                   " ta=" + std::to_string(ta) + " tb=" + std::to_string(tb) + " alpha=" +
                   std::to_string(alpha) + " beta=" + std::to_string(beta),
               [=](ZQ_context* zq) {
                 std::mt19937 rng(21);
                 // Each leading dimension follows the matrix as stored, before any transpose. For
                 // m = 4, n = 3, k = 5 with ta = 2, a is stored 5 by 4, so lda is 6 and a takes 24
                 // entries; with tb = 2, b is stored 3 by 5, so ldb is 5 and b takes 25.
                 const int lda = (ta == 1 ? m : k) + 1, ldb = (tb == 1 ? k : n) + 2, ldc = m + 1;
                 auto a = randomVector(rng, size_t(lda) * std::max(ta == 1 ? k : m, 1));
                 auto b = randomVector(rng, size_t(ldb) * std::max(tb == 1 ? n : k, 1));
                 auto c = randomVector(rng, size_t(ldc) * std::max(n, 1));
                 cdgemm(zq, &ta, &tb, &m, &n, &k, &alpha, a.data(), &lda, b.data(), &ldb, &beta,
                        c.data(), &ldc);
                 return c;
               }});
        }
  for (auto [m, n] : {std::pair{3, 4}, std::pair{0, 2}, std::pair{5, 1}})
    for (int side : {1, 2})
      for (int uplo : {1, 2})
        for (int trans : {1, 2})
          for (int diag : {1, 2})
            for (double alpha : {1.0, -0.5, 0.0}) {
              const std::string tag = " m=" + std::to_string(m) + " n=" + std::to_string(n) +
                                      " side=" + std::to_string(side) + " uplo=" + std::to_string(uplo) +
                                      " trans=" + std::to_string(trans) + " diag=" + std::to_string(diag) +
                                      " alpha=" + std::to_string(alpha);
              // The triangle multiplies b from the left for side 1 and from the right for side 2,
              // so its order is m or n. For the 3 by 4 shape that is 3 or 4.
              const int na = side == 1 ? m : n;
              // The solve and the product take the same argument list and the same seeded inputs,
              // so one lambda serves both and the flag picks the routine. Both overwrite b, which
              // is why b is what the case returns.
              for (bool solve : {false, true})
                cases.push_back({(solve ? "trsm" : "trmm") + tag, [=](ZQ_context* zq) {
                                   std::mt19937 rng(22);
                                   const int lda = na + 1, ldb = m + 2;
                                   auto a = dominant(rng, na, na, lda);
                                   auto b = randomVector(rng, size_t(ldb) * std::max(n, 1));
                                   (solve ? cdtrsm : cdtrmm)(zq, &side, &uplo, &trans, &diag, &m, &n,
                                                             &alpha, a.data(), &lda, b.data(), &ldb);
                                   return b;
                                 }});
            }
  for (auto [n, k] : {std::pair{4, 3}, std::pair{3, 0}, std::pair{0, 2}, std::pair{1, 5}})
    for (int uplo : {1, 2})
      for (int trans : {1, 2})
        for (auto [alpha, beta] : scalars)
          cases.push_back({"syrk n=" + std::to_string(n) + " k=" + std::to_string(k) + " uplo=" +
                               std::to_string(uplo) + " trans=" + std::to_string(trans) + " alpha=" +
                               std::to_string(alpha) + " beta=" + std::to_string(beta),
                           [=](ZQ_context* zq) {
                             std::mt19937 rng(23);
                             // a is n by k for code 1 and k by n for code 2. With n = 4 and k = 3,
                             // code 2 gives lda 4 and 4 columns.
                             const int lda = (trans == 1 ? n : k) + 1, ldc = n + 1;
                             auto a = randomVector(rng, size_t(lda) * std::max(trans == 1 ? k : n, 1));
                             // The full square is random and returned whole, so the triangle that
                             // uplo does not select is compared as well and has to come back
                             // unchanged.
                             auto c = randomVector(rng, size_t(ldc) * std::max(n, 1));
                             cdsyrk(zq, &uplo, &trans, &n, &k, &alpha, a.data(), &lda, &beta, c.data(), &ldc);
                             return c;
                           }});
  return cases;
}

// Runs each case on three contexts that live for the whole list and takes the built-in loops as
// the reference for the other two. The assertions come first, so that nothing is compared unless a
// library handle is present. They leave only this function, which is enough because the calling
// tests do nothing afterwards.
void compareBackends(const std::vector<BlasCase>& cases) {
  TestContext builtin(Backend::Builtin), linked(Backend::Linked), loaded(Backend::Loaded);
  ASSERT_NE(loaded->blas_table, nullptr);
  ASSERT_NE(loaded->blas_table->handle, nullptr);
  for (const BlasCase& c : cases) {
    // Failures inside expectNear are reported with the case name, which carries the sizes, strides
    // and codes.
    SCOPED_TRACE(c.name);
    const std::vector<double> want = c.run(builtin);
    expectNear(c.run(linked), want);
    expectNear(c.run(loaded), want);
  }
}

}  // namespace

TEST(BlasBackends, Level1AgreeOnEveryBackend) { compareBackends(level1Cases()); }
TEST(BlasBackends, Level2AgreeOnEveryBackend) { compareBackends(level2Cases()); }
TEST(BlasBackends, Level3AgreeOnEveryBackend) { compareBackends(level3Cases()); }

// The comparisons above are only worth something if the loaded library
// really did the work: each of its routines must have been called.
TEST(BlasBackends, LoadedLibraryServesEveryRoutine) {
  TestContext loaded(Backend::Loaded);
  // The loaded library exports this array of counters. The pointer refers to the library's own
  // memory, so it shows the new counts after the runs without another lookup.
  auto* calls = static_cast<long*>(dlsym(loaded->blas_table->handle, "ZQ_fixture_calls"));
  ASSERT_NE(calls, nullptr);
  // The counts are compared with a snapshot and not with zero, because earlier use of the library
  // in the same process may already have raised them.
  std::vector<long> before(calls, calls + 17);
  // The results are dropped here; only the calls matter.
  for (const auto& cases : {level1Cases(), level2Cases(), level3Cases()})
    for (const BlasCase& c : cases) c.run(loaded);
  // The order has to match the order of the library's counters, or a failure would name the wrong
  // routine. The length 17 is repeated in the snapshot and in the loop below, so a new routine
  // means changing all three. gemv_rowwise and scal_nnzint have cases above but no entry of their
  // own here.
  const char* names[] = {"dasum", "daxpy", "dcopy", "ddot", "dnrm2", "dscal", "dswap", "dgemv", "dtpsv",
                         "dtrmv", "dger",  "dspmv", "dsbmv", "dgemm", "dtrmm", "dtrsm", "dsyrk"};
  for (int i = 0; i < 17; ++i) EXPECT_GT(calls[i], before[i]) << names[i];
}
