// The separation row set: rows as a'x <= ub (equalities doubled, >= rows
// negated), variables fixed at the node and continuous variables folded into
// the bounds (every row of the set, at any position), constants taken off,
// pool cuts after the rows, the time limit; the row filter and the real gcd.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

#include "cuts/cut_model.h"
#include "cuts/cut_pool.h"
#include "cuts/row_set.h"
#include "runtime/alloc.h"

namespace {

using cut_test::Con;
using cut_test::CutModel;
using cut_test::kBig;
using cut_test::Var;

struct RowSet {
  ZqSepRowSet rows;
  RowSet() { initConstraintsMatrixPointers(&rows); }
  ~RowSet() { freeConstraintsMatrixPointers(&rows); }
  std::vector<double> row(int r) const {  // coefficients by position
    return std::vector<double>(rows.vals[r], rows.vals[r] + rows.lens[r]);
  }
};

constexpr double kInf = 1e20;

TEST(SepRowSet, RowsAsUpperBoundedForms) {
  // 2x + 3y = 6; x + y >= 1; x fixed at 2 (z) with 3z + x in [1, 10]
  CutModel m({{1, 0, 5}, {1, 0, 5}, {1, 2, 2}},
             {{{{0, 2.0}, {1, 3.0}}, 6, 6}, {{{0, 1.0}, {1, 1.0}}, 1, kBig}, {{{2, 3.0}, {0, 1.0}}, 1, 10}});
  RowSet s;
  const double x[] = {0.5, 0.5, 2.0};
  ASSERT_EQ(getConstraintsAndCuts(m.zq, m.zq, &s.rows, nullptr, x, kZqRowsLinear), 0);
  // two rows each for the equality and the ranged row, one for x + y >= 1
  ASSERT_EQ(s.rows.num_rows, 5);
  bool seen_eq = false, seen_ge = false, seen_fixed = false;
  for (int r = 0; r < 5; ++r) {
    const std::vector<double> a = s.row(r);
    if (a.size() == 2 && a[0] == 2.0) {  // the equality, then its negation
      seen_eq = true;
      EXPECT_EQ(s.rows.lbs[r], 6.0);
      EXPECT_EQ(s.rows.ubs[r], 6.0);
      ASSERT_LT(r + 1, 5);
      EXPECT_EQ(s.row(r + 1), (std::vector<double>{-2.0, -3.0}));
      EXPECT_EQ(s.rows.ubs[r + 1], -6.0);
      EXPECT_EQ(s.rows.lbs[r + 1], -kInf);
    }
    if (a.size() == 2 && a[0] == -1.0) {
      seen_ge = true;
      EXPECT_EQ(s.rows.ubs[r], -1.0);
      EXPECT_EQ(s.rows.lbs[r], -kInf);
    }
    if (a.size() == 1 && a[0] == 1.0) {  // the fixed variable left the row
      seen_fixed = true;
      EXPECT_EQ(s.rows.vars[r][0], 0);
      EXPECT_EQ(s.rows.lbs[r], -5.0);
      EXPECT_EQ(s.rows.ubs[r], 4.0);
      EXPECT_EQ(s.row(r + 1), (std::vector<double>{-1.0}));
      EXPECT_EQ(s.rows.ubs[r + 1], 5.0);
    }
  }
  EXPECT_TRUE(seen_eq && seen_ge && seen_fixed);
}

TEST(SepRowSet, CapOnModelRows) {
  CutModel m({{1, 0, 5}, {1, 0, 5}},
             {{{{0, 1.0}}, 1, 1}, {{{1, 1.0}}, 2, 2}, {{{0, 1.0}, {1, 1.0}}, 3, 3}});
  const double x[] = {0.0, 0.0};
  for (auto [cap, rows] : {std::pair{1, 2}, std::pair{3, 4}, std::pair{10, 6}}) {
    SCOPED_TRACE(cap);
    m.zq->opt.mip_maxsepcons = cap;
    RowSet s;
    ASSERT_EQ(getConstraintsAndCuts(m.zq, m.zq, &s.rows, nullptr, x, kZqRowsLinear), 0);
    EXPECT_EQ(s.rows.num_rows, rows);
  }
}

TEST(SepRowSet, ConstantsLeaveTheSides) {
  // 3x1 + 3x2 + 3x3 + 3x4 - 2 <= 7 is 3 sum <= 9
  CutModel m({{2, 0, 1}, {2, 0, 1}, {2, 0, 1}, {2, 0, 1}},
             {{{{0, 3.0}, {1, 3.0}, {2, 3.0}, {3, 3.0}}, -kBig, 7, -2.0}});
  RowSet s;
  const double x[] = {1, 1, 1.0 / 3, 0};
  ASSERT_EQ(getConstraintsAndCuts(m.zq, m.zq, &s.rows, nullptr, x, kZqRowsLinear), 0);
  ASSERT_EQ(s.rows.num_rows, 1);
  EXPECT_EQ(s.rows.ubs[0], 9.0);
  int len = 0;
  double vals[4], lb, ub;
  int vars[4];
  getConstraint(m.zq, 0, &len, vals, vars, &lb, &ub);
  EXPECT_EQ(len, 4);
  EXPECT_EQ(ub, 9.0);
}

TEST(SepRowSet, ContinuousVariablesFoldIntoTheBounds) {
  struct Case {
    const char* name;
    double yup;
    double want_ub;
  };
  // 2x - y <= 4, y continuous in [0, yup]
  for (const Case c : {Case{"y in [0, 3]", 3.0, 7.0}, Case{"y unbounded", kBig, kInf}}) {
    SCOPED_TRACE(c.name);
    CutModel m({{1, 0, 5}, {0, 0, c.yup}}, {{{{0, 2.0}, {1, -1.0}}, -kBig, 4}});
    RowSet s;
    const double x[] = {1.0, 1.0};
    ASSERT_EQ(getConstraintsAndCuts(m.zq, m.zq, &s.rows, nullptr, x, kZqRowsLinear), 0);
    ASSERT_EQ(fixContinuousVariablesToBounds(m.zq, m.zq, &s.rows, x, kZqRowsLinear), 0);
    EXPECT_EQ(s.rows.ubs[0], c.want_ub);
    EXPECT_EQ(s.row(0), (std::vector<double>{2.0, 0.0}));
  }
  // At the root, 2x + y = 3 with continuous y in [0, 1]: both rows of the
  // equality lose y, the negated copy at position 1 (>= the one constraint)
  // as well: 2 <= 2x <= 3 and -2x <= -2.
  CutModel m({{1, 0, 5}, {0, 0, 1}}, {{{{0, 2.0}, {1, 1.0}}, 3, 3}});
  RowSet s;
  const double x[] = {1.0, 1.0};
  ASSERT_EQ(getConstraintsAndCuts(m.zq, m.zq, &s.rows, nullptr, x, kZqRowsLinear), 0);
  ASSERT_EQ(s.rows.num_rows, 2);
  ASSERT_EQ(fixContinuousVariablesToBounds(m.zq, m.zq, &s.rows, x, kZqRowsLinear), 0);
  EXPECT_EQ(s.row(0), (std::vector<double>{2.0, 0.0}));
  EXPECT_EQ(s.rows.lbs[0], 2.0);
  EXPECT_EQ(s.rows.ubs[0], 3.0);
  EXPECT_EQ(s.row(1), (std::vector<double>{-2.0, 0.0}));
  EXPECT_EQ(s.rows.ubs[1], -2.0);
  EXPECT_EQ(s.rows.lbs[1], -kInf);
}

TEST(SepRowSet, IntegerFixedAtThePointFolds) {
  CutModel m({{1, 2, 2}, {1, 0, 5}}, {{{{0, 1.0}, {1, 1.0}}, -kBig, 6}});
  // the builder already folds node-fixed variables; a pool cut keeps them
  ZqCutPool* pool = poolInit(m.zq, nullptr, 2, 10);
  int k = 0;
  poolAddCutOne(pool, &k);
  poolSetCutScope(pool, k, 1);
  const int cv[] = {0, 1};
  const double ca[] = {3.0, 1.0};
  poolAddCutLinStructOne(pool, 2, k, cv, ca, -DBL_MAX, 8.0);
  RowSet s;
  const double x[] = {2.0, 1.5};
  ASSERT_EQ(getConstraintsAndCuts(m.zq, m.zq, &s.rows, pool, x, kZqRowsLinearAndCuts), 0);
  ASSERT_EQ(s.rows.num_rows, 2);
  EXPECT_EQ(s.rows.ubs[0], 4.0);
  EXPECT_EQ(s.rows.ubs[1], 8.0);
  ASSERT_EQ(fixContinuousVariablesToBounds(m.zq, m.zq, &s.rows, x, kZqRowsLinearAndCuts), 0);
  EXPECT_EQ(s.row(1), (std::vector<double>{0.0, 1.0}));
  EXPECT_EQ(s.rows.ubs[1], 2.0);
  EXPECT_EQ(s.rows.lbs[1], -DBL_MAX);
  poolFree(pool);
  void* p = pool;
  zql_free(&p);
}

TEST(SepRowSet, TimeLimitStopsTheBuilder) {
  CutModel m({{1, 0, 5}}, {{{{0, 1.0}}, 1, 1}});
  m.zq->opt.mip_maxtimecpu = 0.0;
  RowSet s;
  const double x[] = {0.0};
  EXPECT_EQ(getConstraintsAndCuts(m.zq, m.zq, &s.rows, nullptr, x, kZqRowsLinear), -1);
}

TEST(SepRowSet, FilterAcceptsRowsThePointSatisfies) {
  CutModel m({{1, 0, 5}, {1, 0, 0}}, {});
  RowSet s;
  s.rows.num_rows = 3;
  zql_malloc_int(m.zq, &s.rows.lens, 3);
  void* pv = nullptr;
  void* pa = nullptr;
  zql_malloc(m.zq, &pv, 3 * sizeof(int*));
  zql_malloc(m.zq, &pa, 3 * sizeof(double*));
  s.rows.vars = static_cast<int**>(pv);
  s.rows.vals = static_cast<double**>(pa);
  zql_malloc_double(m.zq, &s.rows.lbs, 3);
  zql_malloc_double(m.zq, &s.rows.ubs, 3);
  const double vals[3] = {1.0, 0.0, 0.0};
  const int vars[3] = {0, 0, 1};
  for (int r = 0; r < 3; ++r) {
    s.rows.lens[r] = 1;
    zql_malloc_int(m.zq, &s.rows.vars[r], 1);
    zql_malloc_double(m.zq, &s.rows.vals[r], 1);
    s.rows.vars[r][0] = vars[r];
    s.rows.vals[r][0] = vals[r];
    s.rows.lbs[r] = 0.0;
    s.rows.ubs[r] = 1.0;
  }
  const double eps = std::ldexp(1.0, -52);
  const double at_two[] = {2.0, 0.0};
  const double just_over[] = {1.0 + eps, 0.0};
  EXPECT_EQ(filterConstraints(m.zq, &s.rows, at_two, 0), 0);
  EXPECT_EQ(filterConstraints(m.zq, &s.rows, just_over, 0), 1);
  EXPECT_EQ(filterConstraints(m.zq, &s.rows, just_over, 1), 0);  // all zero
}

TEST(SepRowSet, GcdOfReals) {
  const double a[] = {0.5, 1.5, 0.0};
  const double b[] = {3.0};
  const double c[] = {1e-17};
  const double d[] = {6.0, -4.0};
  const double e[] = {0.75, 1.25, 2.5};
  EXPECT_EQ(findGCD(a, 3), 0.5);
  EXPECT_EQ(findGCD(b, 1), 3.0);
  EXPECT_EQ(findGCD(nullptr, 0), 1.0);
  EXPECT_EQ(findGCD(c, 1), 1.0);
  EXPECT_EQ(findGCD(d, 2), 2.0);
  EXPECT_EQ(findGCD(e, 3), 0.25);
  EXPECT_EQ(gcdPair(0.0, 0.0), 1.0);
  EXPECT_EQ(gcdPair(0.0, 4.0), 4.0);
}

}  // namespace
