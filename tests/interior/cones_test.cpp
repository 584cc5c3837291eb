// Identification of second-order cones in the presolved problem, the cone
// block data, the rewriting as quadratics and the release.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "interior/barrier.h"
#include "interior/cones.h"
#include "model/model_fixture.h"
#include "options/option_rows.h"
#include "presolve/presolve.h"

namespace {

// Appends each piece of output to the std::string behind user. ConeHost installs it as puts_fn,
// which lets the tests compare printed messages exactly, including the case where nothing may be
// printed.
int collect(const char* s, void* user) {
  static_cast<std::string*>(user)->append(s);
  return 0;
}

// A model with a barrier block and an identity presolve whose arrays the
// test fills: every constraint "<= up" unless set otherwise.
struct ConeHost : ModelHost {
  std::string out;
  explicit ConeHost(int n, int m) {
    zq->puts_fn = collect;
    zq->puts_user = &out;
    addVars(n);
    addCons(m);
    void* p = nullptr;
    zql_malloc(zq, &p, sizeof(ZqBarrier));
    zq->bar = static_cast<ZqBarrier*>(p);
    zq->pre_n = n;
    zq->pre_m = m;
    zql_malloc_double(zq, &zq->pre_xLoBnds, n);
    zql_malloc_double(zq, &zq->pre_xUpBnds, n);
    zql_malloc_double(zq, &zq->app_xLoTight, n);
    zql_malloc_double(zq, &zq->app_x, n);
    zql_malloc_int(zq, &zq->var_removed, n);
    for (int i = 0; i < n; ++i) {
      // Bounds of 1e30 in size stand for no bound. A tight lower bound of -1e30 also means no
      // variable is known to be non-negative, so a test that wants a quadratic cone must first
      // raise app_xLoTight of the head to 0.
      zq->pre_xLoBnds[i] = zq->app_xLoTight[i] = -1e30;
      zq->pre_xUpBnds[i] = 1e30;
    }
    zql_malloc_double(zq, &zq->pre_con_lo_bnds, m);
    zql_malloc_double(zq, &zq->pre_con_up_bnds, m);
    zql_malloc_int(zq, &zq->pre_con_types, m);
    zql_malloc_int(zq, &zq->conType, m);
    zql_malloc_double(zq, &zq->con_constants, m);
    for (int j = 0; j < m; ++j) {
      zq->pre_con_lo_bnds[j] = -1e30;
      // An upper bound of 0 is the form the quadratic cones need, such as x0^2 + x1^2 - x2^2 <= 0,
      // so those tests set no bound on the constraint. The norm tests put their own value here.
      zq->pre_con_up_bnds[j] = 0.0;
      zq->conType[j] = 2;
    }
    PresolveConstruct(zq);
    zql_malloc_int(zq, &zq->varBndType, n);
    zq->opt.bar_conic_enable = 1;
  }
  ~ConeHost() {
    // The order matters: releasing the cones writes saved bounds and types back into the arrays
    // freed below, and both cone records live inside zq->bar. A test may already have called
    // either release itself, so both must accept a second call.
    freeSOConeConsStuff(zq);
    freeConicAsQuadratic(zq);
    PresolveDestruct(zq, &zq->presolve);
    for (double** a : {&zq->pre_xLoBnds, &zq->pre_xUpBnds, &zq->app_xLoTight, &zq->app_x,
                       &zq->pre_con_lo_bnds, &zq->pre_con_up_bnds, &zq->con_constants})
      zql_free_double(a);
    for (int** a : {&zq->var_removed, &zq->pre_con_types, &zq->conType, &zq->varBndType}) zql_free_int(a);
    void* p = zq->bar;
    zql_free(&p);
    // zql_free only got the local copy p, so the context's own pointer has to be cleared by hand
    // before the base class takes over.
    zq->bar = nullptr;
  }
  ZqConeData& cone() const { return zq->bar->cone; }
  // Quadratic constraint: structure type 2 in the presolved problem.
  void quadCon(int con) { zq->pre_con_types[con] = 2; }
  // ||(x0, x1)|| of constraint con.
  void normCon(int con) {
    // Two rows with a single entry 1.0 each: row 0 picks x0 and row 1 picks x1, with no constants
    // added.
    addConic(con, 2, {0, 1}, {0, 1}, {1.0, 1.0}, {});
    zq->pre_con_types[con] = 3;
  }
};

}  // namespace

// A norm is at least 0, so ||(x0, x1)|| <= -1 has no solution. Besides the return code, the error
// must be recorded in the context, and no partly built cone may remain (K and N stay 0).
TEST(Cones, NormWithNegativeBoundIsInfeasible) {
  ConeHost h(3, 1);
  h.normCon(0);
  h.zq->pre_con_up_bnds[0] = -1.0;
  EXPECT_EQ(identifySOConeCons(h.zq), ZQ_RC_INFEAS_CON_BOUNDS);
  EXPECT_EQ(h.out,
            "\nERROR: Constraint c[0] contains an L2 norm term with\n"
            "       a negative induced upper bound.\n");
  EXPECT_EQ(h.zq->return_code, ZQ_RC_INFEAS_CON_BOUNDS);
  EXPECT_EQ(h.zq->request_code, 5);
  EXPECT_EQ(h.zq->sticky_error, 1);
  EXPECT_EQ(h.cone().K, 0);
  EXPECT_EQ(h.cone().N, 0);
}

// The bound is -1 as in the infeasible case, but y is free and may be negative enough. Moving it
// over gives ||x|| <= -1 - y: the head row has the constant -1 and the entry -1 at variable 2, and
// with the two norm rows the dimension is 3.
TEST(Cones, NormWithLinearTermIsAConeWithHeadEntries) {
  ConeHost h(3, 1);
  h.normCon(0);
  h.addConLinear(0, 2, 1.0);  // ||x|| + y <= -1
  h.zq->pre_con_up_bnds[0] = -1.0;
  ASSERT_EQ(identifySOConeCons(h.zq), 0);
  ASSERT_EQ(h.cone().K, 1);
  EXPECT_EQ(h.cone().kinds[0], kConeL2);
  EXPECT_EQ(h.cone().dims[0], 3);
  EXPECT_EQ(h.cone().constants[0], -1.0);  // u - constant
  EXPECT_EQ(h.cone().matCols[0], 2);       // head -y
  EXPECT_EQ(h.cone().matVals[0], -1.0);
  EXPECT_EQ(h.zq->conType[0], kConTypeCone);
}

// A norm held only from below, ||x|| >= 1, describes a non-convex set, which no second-order cone
// can express. Unlike the negative upper bound, this is rejected without a message.
TEST(Cones, NormBoundedOnlyBelowIsABadConstraint) {
  ConeHost h(3, 1);
  h.normCon(0);
  h.zq->pre_con_lo_bnds[0] = 1.0;
  h.zq->pre_con_up_bnds[0] = 1e30;
  EXPECT_EQ(identifySOConeCons(h.zq), ZQ_RC_BAD_CONSTRAINT);
  EXPECT_EQ(h.out, "");
  EXPECT_EQ(h.zq->sticky_error, 1);
  EXPECT_EQ(h.cone().K, 0);
}

TEST(Cones, RotatedCone) {
  ConeHost h(4, 1);  // 2 x1^2 - x2 x3 <= 0
  h.quadCon(0);
  h.addQuadTerm(0, 1, 1, 2.0);
  h.addQuadTerm(0, 2, 3, -1.0);
  // Both factors must be known non-negative, since x2 x3 >= 0 also holds when both are negative.
  // The cone found then implies these bounds by itself, because x2 + x3 >= |x2 - x3|, and that is
  // why they can be relaxed.
  h.zq->app_xLoTight[2] = h.zq->app_xLoTight[3] = 0.0;
  h.zq->pre_xLoBnds[2] = h.zq->pre_xLoBnds[3] = 0.0;
  ASSERT_EQ(identifySOConeCons(h.zq), 0);
  const ZqConeData& c = h.cone();
  ASSERT_EQ(c.K, 1);
  EXPECT_EQ(c.kinds[0], kConeRotated);
  EXPECT_EQ(c.dims[0], 3);
  // Uses x2 x3 = ((x2 + x3)/2)^2 - ((x2 - x3)/2)^2: the head is row 0, the half difference row 1,
  // and sqrt(2) x1 row 2. With x2 = 4, x3 = 2 and x1 = 2 this gives 3^2 = 1^2 + 8, a point on the
  // boundary. Row 2 precedes row 1 because the square is the first term added.
  struct Triple {
    int row, col;
    double val;
  } want[] = {{0, 2, 0.5}, {0, 3, 0.5}, {2, 1, std::sqrt(2.0)}, {1, 2, 0.5}, {1, 3, -0.5}};
  ASSERT_EQ(c.matNnz, 5);
  for (int k = 0; k < 5; ++k) {
    EXPECT_EQ(c.matRows[k], want[k].row) << k;
    EXPECT_EQ(c.matCols[k], want[k].col) << k;
    EXPECT_DOUBLE_EQ(c.matVals[k], want[k].val) << k;
  }
  // Triples in the record's order: head, then the tail in term order.
  // Both heads had their lower bound 0 relaxed.
  EXPECT_LT(h.zq->pre_xLoBnds[2], -1e300);
  EXPECT_LT(h.zq->pre_xLoBnds[3], -1e300);
}

TEST(Cones, UnitConeRelaxesItsHeadWhileItExists) {
  ConeHost h(3, 1);  // x0^2 + x1^2 - x2^2 <= 0, x2 >= 0
  h.quadCon(0);
  h.addQuadTerm(0, 0, 0, 1.0);
  h.addQuadTerm(0, 1, 1, 1.0);
  h.addQuadTerm(0, 2, 2, -1.0);
  h.zq->app_xLoTight[2] = 0.0;
  h.zq->pre_xLoBnds[2] = 0.0;
  ASSERT_EQ(identifySOConeCons(h.zq), 0);
  EXPECT_EQ(h.out, "\nZoquel identified 1 second order cone constraint (after the presolve).\n");
  ASSERT_EQ(h.cone().K, 1);
  EXPECT_EQ(h.cone().kinds[0], kConeQuadUnit);
  EXPECT_EQ(h.cone().dims[0], 3);
  EXPECT_EQ(h.cone().expanded, 0);  // dimension 3: packed
  // The relaxed bound is the most negative finite double, not the fixture's -1e30. Nothing is lost
  // meanwhile, as x2 >= ||(x0, x1)|| already keeps x2 non-negative.
  EXPECT_EQ(h.zq->pre_xLoBnds[2], -1.7976931348623157e308);
  EXPECT_EQ(h.zq->varBndType[2], 0);
  EXPECT_EQ(h.zq->pre_con_types[0], kStructConic);
  // The release must undo every change made to the presolved problem: the head's bound and bound
  // type, and both type entries of the constraint. The destructor releases again afterwards, then
  // with K = 0.
  freeSOConeConsStuff(h.zq);
  EXPECT_EQ(h.zq->pre_xLoBnds[2], 0.0);
  EXPECT_EQ(h.zq->varBndType[2], 1);
  EXPECT_EQ(h.zq->pre_con_types[0], kStructQuadratic);
  EXPECT_EQ(h.zq->conType[0], kConTypeUpper);
  EXPECT_EQ(h.cone().K, 0);
}

// Rejection is not an error: the call returns 0 and the constraint stays an ordinary quadratic. A
// head of either sign gives a double cone, two negative squares give a non-convex set, x0 x1 <= 0
// has no negative term to act as head, and a linear term breaks the pure quadratic form.
TEST(Cones, QuadraticsThatAreNoCones) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::pair<int, int>, double>> terms;
    bool headNonNegative;
    bool linear;
  } cases[] = {
      {"head may be negative", {{{0, 0}, 1.0}, {{1, 1}, 1.0}, {{2, 2}, -1.0}}, false, false},
      {"two heads", {{{0, 0}, 1.0}, {{1, 1}, -1.0}, {{2, 2}, -1.0}}, true, false},
      {"positive cross term", {{{0, 1}, 1.0}}, true, false},
      {"linear term", {{{0, 0}, 1.0}, {{1, 1}, 1.0}, {{2, 2}, -1.0}}, true, true},
  };
  for (const Case& c : cases) {
    ConeHost h(3, 1);
    h.quadCon(0);
    for (const auto& t : c.terms) h.addQuadTerm(0, t.first.first, t.first.second, t.second);
    if (c.linear) h.addConLinear(0, 0, 1.0);
    for (int v = 0; v < 3; ++v) h.zq->app_xLoTight[v] = c.headNonNegative ? 0.0 : -1.0;
    EXPECT_EQ(identifySOConeCons(h.zq), 0) << c.name;
    EXPECT_EQ(h.cone().K, 0) << c.name;
    EXPECT_EQ(h.cone().identified, 0) << c.name;
  }
}

// The constraint reads x0^2 + x1^2 + x2^2 <= (2 x3)^2. The coefficient -4 makes the kind scaled
// instead of unit, and the head plus three squares give dimension 4, one more than the packed case
// above.
TEST(Cones, DimensionFourUsesTheExpandedForm) {
  ConeHost h(4, 1);
  h.quadCon(0);
  for (int v = 0; v < 3; ++v) h.addQuadTerm(0, v, v, 1.0);
  h.addQuadTerm(0, 3, 3, -4.0);
  h.zq->app_xLoTight[3] = 0.0;
  ASSERT_EQ(identifySOConeCons(h.zq), 0);
  ASSERT_EQ(h.cone().K, 1);
  EXPECT_EQ(h.cone().dims[0], 4);
  EXPECT_EQ(h.cone().kinds[0], kConeQuadScaled);
  EXPECT_EQ(h.cone().expanded, 1);
}

// A tail variable the presolve removed at 0 counts for nothing: the cone
// has the kept squares only and no entry points at variable 0.
TEST(Cones, RemovedTailVariableCountsForNothing) {
  ConeHost h(4, 1);  // x0^2 + x1^2 + x2^2 - x3^2 <= 0 with x0 removed at 0
  h.quadCon(0);
  for (int v = 0; v < 3; ++v) h.addQuadTerm(0, v, v, 1.0);
  h.addQuadTerm(0, 3, 3, -1.0);
  h.zq->var_removed[0] = 1;
  h.zq->app_x[0] = 0.0;
  // With x0 gone the presolved indices shift down by one: x1, x2, x3 become 0, 1, 2. app_xLoTight
  // keeps the original numbering while pre_xLoBnds uses the presolved one, so x3 is entry 3 in the
  // first and entry 2 in the second.
  h.zq->pre_n = 3;
  h.zq->app_xLoTight[3] = 0.0;
  h.zq->pre_xLoBnds[2] = 0.0;  // presolved index of x3
  h.zq->pre_xLoBnds[0] = 0.0;  // presolved x1: must stay
  ASSERT_EQ(identifySOConeCons(h.zq), 0);
  const ZqConeData& c = h.cone();
  ASSERT_EQ(c.K, 1);
  EXPECT_EQ(c.dims[0], 3);
  EXPECT_EQ(c.matNnz, 3);
  EXPECT_EQ(c.matCols[0], 2);  // head x3
  for (int64_t k = 0; k < c.matNnz; ++k) EXPECT_GE(c.matCols[k], 0);
  EXPECT_EQ(h.zq->pre_xLoBnds[0], 0.0);
  EXPECT_LT(h.zq->pre_xLoBnds[2], -1e300);
}

TEST(Cones, WithoutConeBlocksNormsAreRewritten) {
  ConeHost h(3, 2);
  h.zq->opt.bar_conic_enable = 0;
  h.normCon(0);
  h.zq->pre_con_up_bnds[0] = 3.0;
  h.addConLinear(0, 2, 2.0);
  ASSERT_EQ(identifySOConeCons(h.zq), 0);
  // The norm counts as identified although no cone block is made for it, which separates this
  // outcome from a rejected quadratic, where identified stays 0.
  EXPECT_EQ(h.cone().identified, 1);
  EXPECT_EQ(h.cone().K, 0);
  // ||(x0, x1)|| + 2 x2 <= 3 becomes ||(x0, x1)|| <= 3 - 2 x2. Row 0 is the head with constant 3
  // and entry -2 at variable 2, and rows 1 and 2 hold the norm, hence 3 rows and 3 entries.
  const ZqConicQuad& q = h.zq->bar->coneQuad;
  ASSERT_EQ(q.count, 1);
  EXPECT_EQ(h.zq->conType[0], kConTypeConeToQuad);
  EXPECT_EQ(h.zq->pre_con_types[0], kStructQuadratic);
  EXPECT_EQ(q.totalDim, 3);
  EXPECT_EQ(q.nnz, 3);
  EXPECT_EQ(q.constants[0], 3.0);
  EXPECT_EQ(q.entryVars[0], 2);  // the linear term's reserved entry first
  EXPECT_EQ(q.entryVals[0], -2.0);
  EXPECT_EQ(q.entryRows[1], 1);
  freeConicAsQuadratic(h.zq);
  EXPECT_EQ(h.zq->conType[0], kConTypeUpper);
  EXPECT_EQ(h.zq->pre_con_types[0], kStructConic);
}
