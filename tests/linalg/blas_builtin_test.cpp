// Rules of the built-in path of the BLAS layer: argument warnings, quick
// returns, transposition code 3, the NaN and infinity rules, cidamax, and the
// profile timing under `debug` 1.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "linalg/blas.h"
#include "linalg/linalg_test_util.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

}  // namespace

// Expected norms follow the element count. With two or more entries, a NaN or a second infinity
// gives 1e100, while a lone infinity gives infinity. A single entry skips those rules and returns
// its magnitude, so {-kInf} gives infinity.
TEST(BlasBuiltin, NormRules) {
  TestContext zq;
  struct Case {
    const char* name;
    std::vector<double> x;
    double want;
  };
  // The 3e200, 4e200 row needs scaling inside the routine: 3e200 squared is 9e400, above the
  // double limit of about 1.8e308, so a plain sum of squares would return infinity instead of
  // 5e200.
  const Case cases[] = {
      {"3-4-5", {3, 4}, 5},
      {"one element", {-7}, 7},
      {"one infinite element", {-kInf}, kInf},
      {"NaN among entries", {1, kNaN, 2}, 1e100},
      {"NaN first", {kNaN, 1}, 1e100},
      {"two infinities", {kInf, 1, -kInf}, 1e100},
      {"one infinity", {1, kInf}, kInf},
      {"zeros skipped", {0, 0, 2, 0}, 2},
      {"no overflow", {3e200, 4e200}, 5e200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_DOUBLE_EQ(cdnrm2(zq, int(c.x.size()), c.x.data(), 1), c.want);
  }
  // This case stays out of the table because EXPECT_DOUBLE_EQ fails whenever either side is NaN;
  // isnan is the only way to assert it.
  const double nan1[] = {kNaN};
  EXPECT_TRUE(std::isnan(cdnrm2(zq, 1, nan1, 1)));  // one element: its magnitude
  const double x[] = {3, 4};
  // An empty count and a non-positive increment both give 0. The data is 3, 4, so a routine that
  // took the absolute value of the increment would return 5 here and fail.
  EXPECT_EQ(cdnrm2(zq, 0, x, 1), 0.0);
  EXPECT_EQ(cdnrm2(zq, 2, x, -1), 0.0);
  EXPECT_EQ(cdasum(zq, 2, x, 0), 0.0);
}

TEST(BlasBuiltin, IdamaxRules) {
  TestContext zq(Backend::Linked);  // always the built-in loop, whatever the back end
  struct Case {
    std::vector<double> x;
    int inc;
    int want;
  };
  // The wanted index is zero-based and counts visited elements, not array slots. In {1, 8, 2, -9}
  // with increment 2 the loop sees 1 and 2, so the answer is 1 although the value 2 sits in slot
  // 2.
  const Case cases[] = {
      {{1, -3, 3}, 1, 1},       // ties keep the first
      {{5}, 1, 0},              // one element
      {{kNaN, 9, 2}, 1, 0},     // NaN first: result 0
      {{1, kNaN, 2}, 1, 2},     // a NaN is never chosen
      {{1, 8, 2, -9}, 2, 1},    // strided: elements 1, 2
      {{1, 8, 2}, 0, 0},        // incx <= 0
      {{1, 8, 2}, -1, 0},
  };
  for (const Case& c : cases) {
    // The count is the size divided by the increment, rounded up: 4 entries at increment 2 give (4
    // + 2 - 1) / 2 = 2. For increments of 0 or below the full size is used, which avoids dividing
    // by zero and keeps n positive, so the 0 result must come from the increment and not from an
    // empty vector.
    const int n = c.inc > 0 ? int((c.x.size() + c.inc - 1) / c.inc) : int(c.x.size());
    EXPECT_EQ(cidamax(zq, n, c.x.data(), c.inc), c.want);
  }
  // With n = 0 the pointer must not be read, as it is null. The result 0 equals that of a maximum
  // in the first element, so callers have to test n themselves.
  EXPECT_EQ(cidamax(zq, 0, nullptr, 1), 0);
}

TEST(BlasBuiltin, Level1Edges) {
  TestContext zq;
  // alpha = 0 leaves y untouched even when x holds NaN.
  double x[] = {kNaN, kInf}, y[] = {1, 2};
  // Both 0 * NaN and 0 * infinity are NaN, so y survives only if the routine leaves before the
  // multiply-add loop.
  cdaxpy(zq, 2, 0.0, x, 1, y, 1);
  EXPECT_EQ(y[0], 1.0);
  EXPECT_EQ(y[1], 2.0);
  // incx = -1 pairs x in reverse order with y.
  const double a[] = {1, 2, 3}, b[] = {10, 20, 30};
  // The reversed pairing gives 30 + 40 + 30 = 100. Walking x forwards would give 10 + 40 + 90 =
  // 140, so the two orders cannot be confused.
  EXPECT_EQ(cddot(zq, 3, a, -1, b, 1), 3 * 10 + 2 * 20 + 1 * 30);
  // A zero increment repeats the single element.
  double z[3] = {};
  const double five = 5;
  cdcopy(zq, 3, &five, 0, z, 1);
  EXPECT_EQ(z[2], 5.0);
  // Long counts of the 64-bit scaling routine stay on the loop (no narrowing).
  double v[4] = {1, 2, 3, 4};
  // Two elements at increment 2 touch slots 0 and 2 only: 1 * 3 = 3 and 3 * 3 = 9, while slot 1
  // keeps its 2.
  cdscal_nnzint(zq, 2, 3.0, v, 2);
  EXPECT_EQ(v[0], 3.0);
  EXPECT_EQ(v[2], 9.0);
  EXPECT_EQ(v[1], 2.0);
}

// The first bad argument of each level-2 and level-3 member on the built-in
// path: its warning, and outputs left as they were.
TEST(BlasBuiltin, BadParameterWarnings) {
  TestContext zq;
  std::vector<double> a(64, 1.0), b(64, 1.0), c(64, 1.0), x(16, 1.0), y(16, 1.0);
  // These copies are the reference for the comparison after each call. The arrays hold only 1.0
  // and no NaN, so vector equality is a valid test for "unchanged".
  const std::vector<double> a0 = a, b0 = b, c0 = c, y0 = y, x0 = x;
  // A beta of 0.5 makes the order of steps visible: if a member scaled y or C before checking its
  // arguments, the ones would become 0.5 and the comparison with the copies would fail.
  const double one = 1.0, half = 0.5;
  struct Case {
    const char* name;
    // The lambdas capture by reference and run later, in the loop below, so the arrays and
    // integers they use must stay alive and unchanged until then.
    std::function<void()> call;
    const char* message;
  };
  // The members take their arguments by address, so each good or bad value needs a named variable.
  // `small` is too short a leading dimension for 3 rows, and `k` doubles as one: 2 is below the k
  // + 1 = 3 that sbmv needs and below the 3 that syrk needs with transposition 2 and k = 3.
  int m = 3, n = 3, k = 2, lda = 3, inc = 1, zero = 0, neg = -1, small = 1, three = 3, bad = 9;
  int t1 = 1, t2 = 2, t3 = 3;
  // The number in a message is the one-based position of the bad argument, with the context left
  // out: in dgemm, ldc comes 13th, after transa, transb, m, n, k, alpha, a, lda, b, ldb, beta and
  // c. Code 3 is valid for cdgemv, as "gemv incy" passes it and is still reported for argument 11,
  // but cdgemm and cdgemv_rowwise reject it as argument 1.
  const Case cases[] = {
      {"gemv trans", [&] { cdgemv(zq, &bad, &m, &n, &one, a.data(), &lda, x.data(), &inc, &half, y.data(), &inc); },
       "WARNING:  Bad parameter for dgemv: 1\n"},
      {"gemv m<0", [&] { cdgemv(zq, &t1, &neg, &n, &one, a.data(), &lda, x.data(), &inc, &half, y.data(), &inc); },
       "WARNING:  Bad parameter for dgemv: 2\n"},
      {"gemv n<0", [&] { cdgemv(zq, &t1, &m, &neg, &one, a.data(), &lda, x.data(), &inc, &half, y.data(), &inc); },
       "WARNING:  Bad parameter for dgemv: 3\n"},
      {"gemv lda<m", [&] { cdgemv(zq, &t1, &m, &n, &one, a.data(), &small, x.data(), &inc, &half, y.data(), &inc); },
       "WARNING:  Bad parameter for dgemv: 6\n"},
      {"gemv incx", [&] { cdgemv(zq, &t2, &m, &n, &one, a.data(), &lda, x.data(), &zero, &half, y.data(), &inc); },
       "WARNING:  Bad parameter for dgemv: 8\n"},
      {"gemv incy", [&] { cdgemv(zq, &t3, &m, &n, &one, a.data(), &lda, x.data(), &inc, &half, y.data(), &zero); },
       "WARNING:  Bad parameter for dgemv: 11\n"},
      {"rowwise trans 3", [&] { cdgemv_rowwise(zq, 3, 3, 3, 1.0, a.data(), 3, 3, x.data(), 1, 0.5, y.data(), 1); },
       "WARNING:  Bad parameter for dgemv: 1\n"},
      {"rowwise row bound", [&] { cdgemv_rowwise(zq, 1, 3, 3, 1.0, a.data(), 2, 3, x.data(), 1, 0.5, y.data(), 1); },
       "WARNING:  Bad parameter for dgemv: 6\n"},
      {"tpsv uplo", [&] { cdtpsv(zq, &bad, &t1, &t1, &n, a.data(), x.data(), &inc); },
       "WARNING:  Bad parameter for dtpsv: 1\n"},
      {"tpsv diag", [&] { cdtpsv(zq, &t1, &t1, &three, &n, a.data(), x.data(), &inc); },
       "WARNING:  Bad parameter for dtpsv: 3\n"},
      {"tpsv incx", [&] { cdtpsv(zq, &t1, &t1, &t1, &n, a.data(), x.data(), &zero); },
       "WARNING:  Bad parameter for dtpsv: 7\n"},
      {"trmv trans", [&] { cdtrmv(zq, &t1, &bad, &t1, &n, a.data(), &lda, x.data(), &inc); },
       "WARNING:  Bad parameter for dtrmv: 2\n"},
      {"trmv n<0", [&] { cdtrmv(zq, &t1, &t1, &t1, &neg, a.data(), &lda, x.data(), &inc); },
       "WARNING:  Bad parameter for dtrmv: 4\n"},
      {"trmv lda", [&] { cdtrmv(zq, &t1, &t1, &t1, &n, a.data(), &small, x.data(), &inc); },
       "WARNING:  Bad parameter for dtrmv: 6\n"},
      {"ger m<0", [&] { cdger(zq, &neg, &n, &one, x.data(), &inc, y.data(), &inc, c.data(), &lda); },
       "WARNING:  Bad parameter for dger: 1\n"},
      {"ger incy", [&] { cdger(zq, &m, &n, &one, x.data(), &inc, y.data(), &zero, c.data(), &lda); },
       "WARNING:  Bad parameter for dger: 7\n"},
      {"ger lda", [&] { cdger(zq, &m, &n, &one, x.data(), &inc, y.data(), &inc, c.data(), &small); },
       "WARNING:  Bad parameter for dger: 9\n"},
      {"spmv uplo", [&] { cdspmv(zq, &three, &n, &one, a.data(), x.data(), &inc, &half, y.data(), &inc); },
       "WARNING:  Bad parameter for dspmv: 1\n"},
      {"spmv incy", [&] { cdspmv(zq, &t2, &n, &one, a.data(), x.data(), &inc, &half, y.data(), &zero); },
       "WARNING:  Bad parameter for dspmv: 9\n"},
      {"sbmv k<0", [&] { cdsbmv(zq, &t1, &n, &neg, &one, a.data(), &lda, x.data(), &inc, &half, y.data(), &inc); },
       "WARNING:  Bad parameter for dsbmv: 3\n"},
      {"sbmv lda<k+1", [&] { cdsbmv(zq, &t1, &n, &k, &one, a.data(), &k, x.data(), &inc, &half, y.data(), &inc); },
       "WARNING:  Bad parameter for dsbmv: 6\n"},
      {"gemm transa 3", [&] { cdgemm(zq, &t3, &t1, &m, &n, &k, &one, a.data(), &lda, b.data(), &lda, &half, c.data(), &lda); },
       "WARNING:  Bad parameter for dgemm: 1\n"},
      {"gemm transb", [&] { cdgemm(zq, &t1, &bad, &m, &n, &k, &one, a.data(), &lda, b.data(), &lda, &half, c.data(), &lda); },
       "WARNING:  Bad parameter for dgemm: 2\n"},
      {"gemm k<0", [&] { cdgemm(zq, &t1, &t1, &m, &n, &neg, &one, a.data(), &lda, b.data(), &lda, &half, c.data(), &lda); },
       "WARNING:  Bad parameter for dgemm: 5\n"},
      {"gemm ldb", [&] { cdgemm(zq, &t1, &t1, &m, &n, &k, &one, a.data(), &lda, b.data(), &small, &half, c.data(), &lda); },
       "WARNING:  Bad parameter for dgemm: 10\n"},
      {"gemm ldc", [&] { cdgemm(zq, &t1, &t1, &m, &n, &k, &one, a.data(), &lda, b.data(), &lda, &half, c.data(), &small); },
       "WARNING:  Bad parameter for dgemm: 13\n"},
      {"trmm side", [&] { cdtrmm(zq, &three, &t1, &t1, &t1, &m, &n, &one, a.data(), &lda, b.data(), &lda); },
       "WARNING:  Bad parameter for dtrmm: 1\n"},
      {"trmm lda", [&] { cdtrmm(zq, &t2, &t1, &t1, &t1, &m, &n, &one, a.data(), &small, b.data(), &lda); },
       "WARNING:  Bad parameter for dtrmm: 9\n"},
      {"trsm diag", [&] { cdtrsm(zq, &t1, &t1, &t1, &bad, &m, &n, &one, a.data(), &lda, b.data(), &lda); },
       "WARNING:  Bad parameter for dtrsm: 4\n"},
      {"trsm n<0", [&] { cdtrsm(zq, &t1, &t1, &t1, &t1, &m, &neg, &one, a.data(), &lda, b.data(), &lda); },
       "WARNING:  Bad parameter for dtrsm: 6\n"},
      {"trsm ldb", [&] { cdtrsm(zq, &t1, &t1, &t1, &t1, &m, &n, &one, a.data(), &lda, b.data(), &small); },
       "WARNING:  Bad parameter for dtrsm: 11\n"},
      {"syrk uplo", [&] { cdsyrk(zq, &bad, &t1, &n, &k, &one, a.data(), &lda, &half, c.data(), &lda); },
       "WARNING:  Bad parameter for dsyrk: 1\n"},
      {"syrk lda (trans 2 needs k)", [&] { cdsyrk(zq, &t2, &t2, &n, &three, &one, a.data(), &k, &half, c.data(), &lda); },
       "WARNING:  Bad parameter for dsyrk: 7\n"},
      {"syrk ldc", [&] { cdsyrk(zq, &t1, &t1, &n, &k, &one, a.data(), &lda, &half, c.data(), &small); },
       "WARNING:  Bad parameter for dsyrk: 10\n"},
  };
  for (const Case& cs : cases) {
    SCOPED_TRACE(cs.name);
    // The whole captured text is compared, so a second warning from the same call would fail the
    // case as well.
    EXPECT_EQ(captureOutput(cs.call), cs.message);
    // Inputs are checked along with outputs because all cases share these arrays; a stray write
    // would otherwise carry over into the cases that follow.
    EXPECT_EQ(a, a0);
    EXPECT_EQ(b, b0);
    EXPECT_EQ(c, c0);
    EXPECT_EQ(x, x0);
    EXPECT_EQ(y, y0);
  }
}

TEST(BlasBuiltin, QuickReturnsComeBeforeChecks) {
  TestContext zq;
  double c[4] = {1, 2, 3, 4};
  // Code 9 is invalid in every call below, so any check that ran before a quick return would add a
  // warning to `out`.
  const int bad = 9, zero = 0, two = 2, one_i = 1;
  const double one = 1.0;
  // m = 0, n = 0, or k = 0 with beta = 1: no check, no change.
  const std::string out = captureOutput([&] {
    cdgemm(zq, &bad, &bad, &zero, &two, &two, &one, c, &one_i, c, &one_i, &one, c, &one_i);
    cdgemm(zq, &bad, &bad, &two, &zero, &two, &one, c, &one_i, c, &one_i, &one, c, &one_i);
    cdgemm(zq, &bad, &bad, &two, &two, &zero, &one, c, &one_i, c, &one_i, &one, c, &one_i);
    // Here the transposition code, the leading dimension and both increments are all bad, yet only
    // the lowest position, 1, is reported: checking stops at the first failure.
    cdgemv(zq, &bad, &two, &two, &one, c, &one_i, c, &zero, &one, c, &zero);
  });
  // The last call is not a quick return (alpha = 1): it reports its first bad code.
  EXPECT_EQ(out, "WARNING:  Bad parameter for dgemv: 1\n");
  EXPECT_EQ(c[0], 1.0);
  EXPECT_EQ(c[3], 4.0);
}

TEST(BlasBuiltin, BetaZeroClearsAndZeroMultipliersSkip) {
  TestContext zq;
  const int t1 = 1, t3 = 3, m = 2, n = 2, lda = 2, inc = 1;
  const double zero = 0.0, one = 1.0;
  // alpha = 0 and beta = 0: y := 0, even over NaN.
  double a[] = {1, 2, 3, 4}, x[] = {1, 1}, y[] = {kNaN, 5};
  // Beta = 0 has to assign zero instead of multiplying, since 0 * NaN would leave NaN in y[0].
  cdgemv(zq, &t1, &m, &n, &zero, a, &lda, x, &inc, &zero, y, &inc);
  EXPECT_EQ(y[0], 0.0);
  EXPECT_EQ(y[1], 0.0);
  // A column met by a zero multiplier does not reach the result.
  double an[] = {1, 2, kInf, kNaN}, x0[] = {1, 0}, r[] = {0, 0};
  // Storage is by columns, so the second column is (infinity, NaN) and its multiplier is x0[1] =
  // 0. Computing 0 * infinity would turn r into NaN; the column has to be skipped.
  cdgemv(zq, &t1, &m, &n, &one, an, &lda, x0, &inc, &zero, r, &inc);
  EXPECT_EQ(r[0], 1.0);
  EXPECT_EQ(r[1], 2.0);
  double b[] = {1, 0, 0, 1}, c[] = {9, 9, 9, 9};
  // B is the identity, so C should equal A. c[0] stays 1 only if the infinity times b[1] = 0 is
  // skipped, whereas c[2] multiplies that infinity by 1 and must keep it. The nines must vanish
  // because beta is 0.
  cdgemm(zq, &t1, &t1, &m, &n, &m, &one, an, &lda, b, &lda, &zero, c, &lda);
  EXPECT_EQ(c[0], 1.0);
  EXPECT_TRUE(std::isinf(c[2]));
  // Transposition code 3 works as 2 where the built-in path accepts it.
  double g2[2], g3[2];
  const int t2 = 2;
  // g2 and g3 are uninitialised, so beta = 0 must keep their old contents out of the result. Both
  // calls should give 1 + 2 = 3 and 3 + 4 = 7.
  cdgemv(zq, &t2, &m, &n, &one, a, &lda, x, &inc, &zero, g2, &inc);
  cdgemv(zq, &t3, &m, &n, &one, a, &lda, x, &inc, &zero, g3, &inc);
  EXPECT_EQ(g2[0], g3[0]);
  EXPECT_EQ(g2[1], g3[1]);
}

TEST(BlasBuiltin, BandPackedAndRowwiseForms) {
  TestContext zq;
  // sbmv with k = 0 and lda = 1 scales by the diagonal.
  const int up = 1, n = 3, k0 = 0, lda1 = 1, inc = 1;
  const double d[] = {2, -1, 0.5}, x[] = {1, 2, 3}, alpha = 2.0, beta = 1.0;
  double y[] = {1, 1, 1};
  // Each entry is alpha * d * x + y: 2 * 2 * 1 + 1 = 5, 2 * (-1) * 2 + 1 = -3 and 2 * 0.5 * 3 + 1
  // = 4.
  cdsbmv(zq, &up, &n, &k0, &alpha, d, &lda1, x, &inc, &beta, y, &inc);
  EXPECT_EQ(y[0], 5.0);
  EXPECT_EQ(y[1], -3.0);
  EXPECT_EQ(y[2], 4.0);
  // tpsv with a unit diagonal never reads the stored diagonal.
  const int lower = 2, notrans = 1, unit = 1;
  const double ap[] = {kNaN, 2, 3, kNaN, 4, kNaN};  // lower packed, 3 x 3
  double b[] = {1, 1, 1};
  // The packed columns are (NaN, 2, 3), (NaN, 4) and (NaN), with a NaN in each diagonal slot, so a
  // single division by the diagonal would spoil b. Forward substitution gives b[1] = 1 - 2 * 1 =
  // -1, which the last row then uses.
  cdtpsv(zq, &lower, &notrans, &unit, &n, ap, b, &inc);
  EXPECT_EQ(b[0], 1.0);
  EXPECT_EQ(b[1], -1.0);
  EXPECT_EQ(b[2], 2.0);  // 1 - 3*1 - 4*(-1)
  // rowwise, trans 2, m = 3, n = 2, lda = 2: y = alpha A^T x + beta y.
  const double rows[] = {1, 2, 3, 4, 5, 6}, xr[] = {1, -1, 2};
  double yr[] = {10, 20};
  // The 3 and 2 after `rows` are the row bound and the leading dimension, here the length of one
  // stored row. Column one gives 1 - 3 + 10 = 8, so the result is 0.5 * 8 + 2 * 10 = 24; column
  // two gives 10, so 0.5 * 10 + 2 * 20 = 45.
  cdgemv_rowwise(zq, 2, 3, 2, 0.5, rows, 3, 2, xr, 1, 2.0, yr, 1);
  EXPECT_EQ(yr[0], 0.5 * (1 - 3 + 10) + 20);
  EXPECT_EQ(yr[1], 0.5 * (2 - 4 + 12) + 40);
}

TEST(BlasBuiltin, DebugProfileStopsOnWarning) {
  TestContext zq;
  zq->opt.debug = 1;
  zq->opt.outlev = 0;
  const int bad = 9, m = 2, lda = 2;
  const double one = 1.0;
  double a[4] = {}, c[4] = {};
  // The transposition codes are bad, so this call ends in a warning without computing anything,
  // yet it must still be counted once in slot 8.
  cdgemm(zq, &bad, &bad, &m, &m, &m, &one, a, &lda, a, &lda, &one, c, &lda);
  EXPECT_EQ(zq->kernel_prof.calls[8], 1);
  // Only the sign is checked, because so short a call may measure as exactly zero.
  EXPECT_GE(zq->profile->wall_total[8], 0.0f);
  // Quick returns are not timed.
  const int zero = 0;
  // Debug is still 1 here, so the unchanged count comes from m = 0 returning before the profile
  // starts.
  cdgemm(zq, &bad, &bad, &zero, &m, &m, &one, a, &lda, a, &lda, &one, c, &lda);
  EXPECT_EQ(zq->kernel_prof.calls[8], 1);
  zq->opt.debug = 0;
  cdscal(zq, 2, 2.0, c, 1);
  EXPECT_EQ(zq->kernel_prof.calls[8], 1);
}
