// Linear, quadratic and L2-norm structure records: values and derivatives
// at a point against hand-computed ones, the quadratic Jacobian entries, the
// growth with new constraints and the re-load that applies deletions.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "model/model_fixture.h"

namespace {

// Linear parts: 2 x0 - x2 + 0.5 x0 in the objective; c0 = x0 + 3 x1;
// c1 = 4 x2 + x2 (the same pair twice, one solver position).
TEST(LinearStructure, ValuesAndDerivativesAddIntoTheCallersArrays) {
  ModelHost h;
  h.addVars(3);
  h.addCons(2);
  h.addObjLinear(0, 2.0);
  h.addObjLinear(2, -1.0);
  h.addObjLinear(0, 0.5);
  h.addConLinear(0, 0, 1.0);
  h.addConLinear(0, 1, 3.0);
  h.addConLinear(1, 2, 4.0);
  h.addConLinear(1, 2, 1.0);
  // The argument gives the solver position of each constraint entry in the order added. Both (1,2)
  // entries map to position 2, so four list entries share a jac array of three elements.
  h.load({0, 1, 2, 2});

  const double x[3] = {1.0, 2.0, 3.0};
  // The arrays start at nonzero values so that a pass which assigned instead of adding would fail.
  double obj = 10.0;
  double c[2] = {1.0, 1.0};
  ZQLINevalFC(h.lin(), x, &obj, c);
  EXPECT_DOUBLE_EQ(obj, 10.0 + 2.0 - 3.0 + 0.5);
  EXPECT_DOUBLE_EQ(c[0], 1.0 + 1.0 + 6.0);
  EXPECT_DOUBLE_EQ(c[1], 1.0 + 12.0 + 3.0);

  double g[3] = {1.0, 1.0, 1.0};
  double jac[3] = {0.5, 0.0, 0.0};
  ZQLINevalGA(h.lin(), x, g, jac);
  // g[0] collects both objective terms of x0, 1 + 2 + 0.5, and g[2] ends at 1 - 1 = 0.
  EXPECT_DOUBLE_EQ(g[0], 3.5);
  EXPECT_DOUBLE_EQ(g[1], 1.0);
  EXPECT_DOUBLE_EQ(g[2], 0.0);
  EXPECT_DOUBLE_EQ(jac[0], 1.5);
  EXPECT_DOUBLE_EQ(jac[1], 3.0);
  // The repeated pair sums into its shared position: 0 + 4 + 1.
  EXPECT_DOUBLE_EQ(jac[2], 5.0);

  // Row pointers of the loaded list.
  ASSERT_NE(h.lin()->row_ptr, nullptr);
  // The row pointers count list entries, not solver positions, so row 1 spans entries 2 to 4
  // although both belong to one pair.
  EXPECT_EQ(h.lin()->row_ptr[0], 0);
  EXPECT_EQ(h.lin()->row_ptr[1], 2);
  EXPECT_EQ(h.lin()->row_ptr[2], 4);
}

TEST(LinearStructure, NoTermsLeaveTheArraysUnchanged) {
  ModelHost h;
  h.addVars(2);
  h.addCons(1);
  h.load();
  const double x[2] = {1.0, 2.0};
  double obj = 4.0, c[1] = {5.0}, g[2] = {6.0, 7.0}, jac[1] = {8.0};
  ZQLINevalFC(h.lin(), x, &obj, c);
  ZQLINevalGA(h.lin(), x, g, jac);
  // Exact comparison is right here, because with no terms nothing may be added, not even a rounded
  // zero contribution.
  EXPECT_EQ(obj, 4.0);
  EXPECT_EQ(c[0], 5.0);
  EXPECT_EQ(g[0], 6.0);
  EXPECT_EQ(g[1], 7.0);
  EXPECT_EQ(jac[0], 8.0);
}

TEST(LinearStructure, ResidualValuesAndJacobian) {
  ModelHost h;
  h.zq->lsq = 1;
  h.addVars(3);
  h.addRsdLinear(0, 1, 2.0);
  h.addRsdLinear(1, 0, -1.0);
  h.addRsdLinear(1, 2, 1.0);
  // This test does not call load(), so it points the views itself and then fills the residual
  // Jacobian positions. With the identity map, entry k of the list goes to rj[k].
  ZQMODpointViews(h.model);
  for (int64_t k = 0; k < 3; ++k) h.model->rjac.pos[k] = k;

  const double x[3] = {1.0, 2.0, 3.0};
  double r[2] = {0.25, 0.0};
  ZQLINevalR(h.lin(), x, r);
  EXPECT_DOUBLE_EQ(r[0], 0.25 + 4.0);
  EXPECT_DOUBLE_EQ(r[1], -1.0 + 3.0);
  double rj[3] = {1.0, 1.0, 1.0};
  ZQLINevalRJ(h.lin(), x, rj);
  // Entries in the order added: 1 + 2 for (0,1), 1 - 1 for (1,0) and 1 + 1 for (1,2).
  EXPECT_DOUBLE_EQ(rj[0], 3.0);
  EXPECT_DOUBLE_EQ(rj[1], 0.0);
  EXPECT_DOUBLE_EQ(rj[2], 2.0);
}

// Objective 3 x1^2, constraint 0: 2 x1 x2.
struct QuadExample : ::testing::Test {
  ModelHost h;
  // x0 occurs in neither term, so the gradient and product elements of index 0 have to keep their
  // starting values in the tests below.
  const double x[3] = {0.5, 2.0, -1.5};
  void SetUp() override {
    h.addVars(3);
    h.addCons(1);
    h.addQuadTerm(-1, 1, 1, 3.0);
    // The pair is given as (2,1), below the diagonal, so that the tests see it swapped to row 1,
    // column 2. An owner of -1, as in the line above, means the objective.
    h.addQuadTerm(0, 2, 1, 2.0);
    h.load();
  }
};

TEST_F(QuadExample, StoresUpperTriangleWithDoubledDiagonal) {
  const ZqHessList& H = h.model->hess;
  EXPECT_EQ(H.rows[0], 1);
  EXPECT_EQ(H.cols[0], 1);
  // The list holds second derivatives: 3 x1^2 gives 6 on the diagonal, while 2 x1 x2 keeps its
  // coefficient 2 because the mirrored entry is implied.
  EXPECT_EQ(H.vals[0], 6.0);
  EXPECT_EQ(H.rows[1], 1);
  EXPECT_EQ(H.cols[1], 2);
  EXPECT_EQ(H.vals[1], 2.0);
  EXPECT_EQ(H.owners[1], 0);
  EXPECT_EQ(h.zq->con_types[0], 2);
}

TEST_F(QuadExample, ConstraintGetsOneJacobianEntryPerVariable) {
  const ZqQuad* Q = h.quad();
  // The term 2 x1 x2 depends on two variables, so its single Hessian entry yields two Jacobian
  // entries. They follow the stored row and column, 1 then 2, not the order (2,1) in which the
  // term was given.
  ASSERT_EQ(Q->jac_nnz, 2);
  EXPECT_EQ(h.model->jac.total, 2);
  EXPECT_EQ(Q->jac_cons[0], 0);
  EXPECT_EQ(Q->jac_vars[0], 1);
  EXPECT_EQ(Q->jac_cons[1], 0);
  EXPECT_EQ(Q->jac_vars[1], 2);
  EXPECT_EQ(Q->jac_row_ptr[0], 0);
  EXPECT_EQ(Q->jac_row_ptr[1], 2);
}

TEST_F(QuadExample, ValuesAndFirstDerivatives) {
  double obj = 1.0, c[1] = {2.0};
  ZQQUADevalFC(h.quad(), x, &obj, c);
  // A diagonal entry counts half in the value: 0.5 * 6 * 2^2 = 12, which is the original 3 x1^2.
  EXPECT_DOUBLE_EQ(obj, 1.0 + 3.0 * 4.0);
  EXPECT_DOUBLE_EQ(c[0], 2.0 + 2.0 * 2.0 * -1.5);

  double g[3] = {1.0, 1.0, 1.0};
  double jac[2] = {10.0, 20.0};
  ZQQUADevalGA(h.quad(), x, g, jac);
  EXPECT_DOUBLE_EQ(g[0], 1.0);
  EXPECT_DOUBLE_EQ(g[1], 1.0 + 6.0 * 2.0);
  EXPECT_DOUBLE_EQ(g[2], 1.0);
  EXPECT_DOUBLE_EQ(jac[0], 10.0 + 2.0 * x[2]);  // d/dx1
  EXPECT_DOUBLE_EQ(jac[1], 20.0 + 2.0 * x[1]);  // d/dx2
}

TEST_F(QuadExample, HessianValuesByRequestType) {
  // There is one multiplier for constraint 0, followed by three zeros, as many as there are
  // variables. Just the first one scales a term here.
  const double lambda[4] = {0.75, 0, 0, 0};
  const double one = 1.0, zero = 0.0;
  struct Case {
    int type;
    const double* objFactor;
    double diag, offdiag;
  };
  const Case cases[] = {
      {EVALH, &one, 6.0, 2.0 * 0.75},
      {EVALH_NO_F, &zero, 0.0, 2.0 * 0.75},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type);
    double hess[2] = {1.0, 1.0};
    ZQQUADevalH(h.quad(), k.type, x, lambda, k.objFactor, nullptr, hess, nullptr);
    // hess is indexed like the Hessian list, so element 0 belongs to the objective and element 1
    // to constraint 0, which contributes 2 * 0.75 = 1.5.
    EXPECT_DOUBLE_EQ(hess[0], 1.0 + k.diag);
    EXPECT_DOUBLE_EQ(hess[1], 1.0 + k.offdiag);
  }
}

TEST_F(QuadExample, HessianVectorProductByRequestType) {
  const double lambda[4] = {0.75, 0, 0, 0};
  const double v[3] = {5.0, -1.0, 4.0};
  const double one = 1.0, zero = 0.0;
  // H_obj = [[0,0,0],[0,6,0],[0,0,0]]; H_0 = [[0,0,0],[0,0,2],[0,2,0]].
  struct Case {
    int type;
    const double* objFactor;
    double hv[3];
  };
  // The single stored entry (1,2) has to act twice, on row 1 with v[2] and on row 2 with v[1].
  // With the objective, row 1 is -6 + 6 = 0; without it, 6 remains.
  const Case cases[] = {
      {EVALHV, &one, {0.0, 6.0 * -1.0 + 0.75 * 2.0 * 4.0, 0.75 * 2.0 * -1.0}},
      {EVALHV_NO_F, &zero, {0.0, 0.75 * 2.0 * 4.0, 0.75 * 2.0 * -1.0}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.type);
    double hv[3] = {1.0, 1.0, 1.0};
    ZQQUADevalH(h.quad(), k.type, x, lambda, k.objFactor, v, nullptr, hv);
    for (int j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(hv[j], 1.0 + k.hv[j]) << j;
  }
}

TEST(QuadraticStructure, JacobianEntriesAreDistinctVariablesInTermOrder) {
  ModelHost h;
  h.addVars(4);
  h.addCons(3);
  h.addQuadTerm(-1, 0, 3, 1.0);            // objective only: no Jacobian entry
  h.addQuadTerm(0, 2, 2, 1.0);             // constraint 0: x2 alone ...
  h.addQuadTerm(0, 2, 2, -4.0);            // ... twice
  h.addQuadTerm(2, 3, 0, 1.0);             // constraint 2: x0 x3, x3 x1
  h.addQuadTerm(2, 1, 3, 1.0);
  h.load();
  const ZqQuad* Q = h.quad();
  ASSERT_EQ(Q->jac_nnz, 4);
  // Constraint 2 stores its first term as (0,3), giving x0 and x3; the second, (1,3), adds just x1
  // because x3 already has an entry. The two x2 squares of constraint 0 share one entry.
  const int cons[] = {0, 2, 2, 2}, vars[] = {2, 0, 3, 1};
  for (int e = 0; e < 4; ++e) {
    EXPECT_EQ(Q->jac_cons[e], cons[e]) << e;
    EXPECT_EQ(Q->jac_vars[e], vars[e]) << e;
  }
  // Constraint 1 has no terms, so its start and end coincide at 1.
  const int64_t ptr[] = {0, 1, 1, 4};
  for (int i = 0; i <= 3; ++i) EXPECT_EQ(Q->jac_row_ptr[i], ptr[i]) << i;
}

TEST(QuadraticStructure, ObjectiveOnlyModelHasNoQuadraticJacobian) {
  ModelHost h;
  h.addVars(2);
  h.addCons(1);
  h.addQuadTerm(-1, 0, 1, 1.0);
  h.addConLinear(0, 0, 1.0);
  h.load();
  EXPECT_EQ(h.quad()->jac_nnz, 0);
  // The one Jacobian entry left is the linear one of constraint 0; the objective's product adds
  // none.
  EXPECT_EQ(h.model->jac.total, 1);
}

// Constraints added after the first load have empty rows everywhere, and
// the passes leave their entries alone.
TEST(QuadraticStructure, ConstraintsAddedAfterLoadHaveEmptyRows) {
  ModelHost h;
  h.addVars(2);
  h.addCons(1);
  h.addQuadTerm(0, 0, 1, 2.0);
  h.load();
  h.addCons(2);
  const ZqQuad* Q = h.quad();
  for (int i = 1; i <= 3; ++i) {
    // Each added row starts and ends at the old end: one quadratic term, two Jacobian entries and
    // no linear entries.
    EXPECT_EQ(Q->con_row_ptr[i], 1) << i;
    EXPECT_EQ(Q->jac_row_ptr[i], 2) << i;
    EXPECT_EQ(h.lin()->row_ptr[i], 0) << i;
  }
  EXPECT_EQ(Q->con_flags[1], 0);
  EXPECT_EQ(Q->con_flags[2], 0);
  EXPECT_EQ(h.lin()->con_flags[2], 0);

  const double x[2] = {3.0, 5.0};
  // The 7s would change if a pass touched the new constraints. Constraint 0 gets 2 * 3 * 5 = 30,
  // with derivatives 10 and 6.
  double c[3] = {0.0, 7.0, 7.0};
  ZQQUADevalFC(Q, x, nullptr, c);
  EXPECT_DOUBLE_EQ(c[0], 30.0);
  EXPECT_EQ(c[1], 7.0);
  EXPECT_EQ(c[2], 7.0);
  double jac[2] = {0.0, 0.0};
  ZQQUADevalGA(Q, x, nullptr, jac);
  EXPECT_DOUBLE_EQ(jac[0], 10.0);
  EXPECT_DOUBLE_EQ(jac[1], 6.0);
}

// ---- Re-load with deletions ------------------------------------------------

// After a solve: linear entries (0,0) 1, (0,1) 2, (0,1) 5, (1,2) 3, (2,0) 4;
// two quadratic Jacobian entries of constraint 2; a callback with two
// Jacobian elements of constraint 3; then (1,0) 7 added since the solve.
struct ReloadExample : ::testing::Test {
  ModelHost h;
  ZQ_cb* cb = nullptr;
  void SetUp() override {
    h.addVars(3);
    h.addCons(4);
    h.addConLinear(0, 0, 1.0);
    h.addConLinear(0, 1, 2.0);
    h.addConLinear(0, 1, 5.0);
    h.addConLinear(1, 2, 3.0);
    h.addConLinear(2, 0, 4.0);
    h.addQuadTerm(2, 1, 2, 1.0);
    cb = h.addCallback(0, {3}, {}, {{3, 0}, {3, 2}}, {});
    h.load();
    // The loader's layout of a re-load: callback elements re-created after
    // the quadratic entries, then the entries added since the solve.
    ZqJacList& J = h.model->jac;
    zql_malloc_int(h.zq, &J.kinds, J.total);
    // Positions 0 to 4 hold the linear entries and 5 and 6 the quadratic ones, so the callback
    // elements take 7 and 8.
    const int64_t at = 5 + 2;
    ZQMODsetJacEntry(h.model, at, 3, 0, 0.0, kEntryCallback);
    ZQMODsetJacEntry(h.model, at + 1, 3, 2, 0.0, kEntryCallback);
    // The callback remembers where its elements sit in the list, so removing earlier entries has
    // to move these indices as well.
    cb->jac_list_idx[0] = at;
    cb->jac_list_idx[1] = at + 1;
    ASSERT_EQ(J.total, 9);
    // This entry lands at position 9, behind the callback elements. Its place there is what sets
    // it apart from the linear entries of the last solve.
    h.addConLinear(1, 0, 7.0);
  }
  void requestDeletions(std::vector<std::pair<int, int>> pairs) {
    ZqLinear* L = h.lin();
    // Both arrays grow by one before the pair is written, and the count rises last, so it can
    // serve as the index of the new pair.
    for (auto [con, var] : pairs) {
      zql_malloc_int(h.zq, &L->con_del_cons, L->con_del_count + 1);
      zql_malloc_int(h.zq, &L->con_del_vars, L->con_del_count + 1);
      L->con_del_cons[L->con_del_count] = con;
      L->con_del_vars[L->con_del_count] = var;
      ++L->con_del_count;
    }
  }
  struct Entry {
    int con, var;
    double val;
    int kind;
  };
  void expectList(const std::vector<Entry>& want) {
    const ZqJacList& J = h.model->jac;
    ASSERT_EQ(J.total, int64_t(want.size()));
    for (size_t k = 0; k < want.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(J.cons[k], want[k].con);
      EXPECT_EQ(J.vars[k], want[k].var);
      EXPECT_EQ(J.kinds[k], want[k].kind);
      // Values are compared for linear entries alone; the expected lists carry 0.0 as a filler for
      // the other kinds.
      if (want[k].kind == kEntryLinear) {
        EXPECT_EQ(J.vals[k], want[k].val);
      }
    }
  }
};

TEST_F(ReloadExample, WithoutDeletionsOnlyTagsTheNewEntries) {
  // Clearing the tag first proves that the call writes it. The count below then goes from 5 linear
  // entries to 6.
  h.model->jac.kinds[9] = 0;
  ZQLINprocessJac(h.lin());
  EXPECT_EQ(h.model->jac.total, 10);
  EXPECT_EQ(h.model->jac.kinds[9], kEntryLinear);
  EXPECT_EQ(h.lin()->con_nnz, 6);
}

TEST_F(ReloadExample, DeletionsRemoveEveryMatchingTermOfTheLastSolve) {
  // (0,1) twice in the list: both go; (2,2) matches no linear term; (1,0)
  // was added after the solve and stays; (1,2) was constraint 1's only term
  // at the solve, but the new (1,0) keeps it linear.
  requestDeletions({{1, 2}, {0, 1}, {2, 2}, {1, 0}});
  ZQLINprocessJac(h.lin());
  expectList({{0, 0, 1.0, kEntryLinear},
              {2, 0, 4.0, kEntryLinear},
              {2, 1, 0.0, kEntryQuadratic},
              {2, 2, 0.0, kEntryQuadratic},
              {3, 0, 0.0, kEntryCallback},
              {3, 2, 0.0, kEntryCallback},
              {1, 0, 7.0, kEntryLinear}});
  // Six linear entries less the two (0,1) and the one (1,2) leave three.
  EXPECT_EQ(h.lin()->con_nnz, 3);
  // Three entries in front of the callback elements are gone, so positions 7 and 8 become 4 and 5.
  EXPECT_EQ(cb->jac_list_idx[0], 4);
  EXPECT_EQ(cb->jac_list_idx[1], 5);
  const int flags[] = {1, 1, 1, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(h.lin()->con_flags[i], flags[i]) << i;
  // Constraint 2 stays quadratic (2) and constraint 3 stays with its callback (0), while 0 and 1
  // still have linear terms.
  const int types[] = {1, 1, 2, 0};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(h.zq->con_types[i], types[i]) << i;
}

TEST_F(ReloadExample, DeletingTheOnlyTermsLeavesNoStructure) {
  requestDeletions({{0, 0}, {0, 1}});
  ZQLINprocessJac(h.lin());
  EXPECT_EQ(h.lin()->con_nnz, 3);
  // Three of the ten entries go: (0,0) and both (0,1).
  EXPECT_EQ(h.model->jac.total, 7);
  EXPECT_EQ(h.lin()->con_flags[0], 0);
  // With its last linear term gone and nothing else defined on it, constraint 0 falls back to type
  // -1, while constraint 1 remains linear.
  EXPECT_EQ(h.zq->con_types[0], -1);
  EXPECT_EQ(h.zq->con_types[1], 1);
}

// ---- L2-norm terms ---------------------------------------------------------

TEST(ConicStructure, ValuesOfNormTerms) {
  ModelHost h;
  h.addVars(3);
  h.addCons(3);
  h.addConic(0, 2, {0, 1}, {0, 1}, {1.0, 1.0}, {});           // ||(x0, x1)||, b absent
  h.addConic(1, 2, {0, 1, 0}, {2, 0, 2}, {1.0, 2.0, 1.0}, {1.0, -4.0});  // repeated pair sums
  h.addConic(1, 1, {0}, {1}, {-1.0}, {0.0});                    // a second term on constraint 1
  h.addConic(2, 2, {}, {}, {}, {3.0, 4.0});                     // no matrix: ||b||
  // A term whose definition failed: counts unset, constraint -1.
  ZqConic* failed = ZQMODaddConic(h.zq, h.model, 2, 2);
  (void)failed;

  // With this point the first norm is sqrt(9 + 16) = 5. The second term on constraint 1 is |-x1| =
  // 4 and is added to the first rather than replacing it.
  const double x[3] = {3.0, -4.0, 0.5};
  double obj = 9.0;
  double c[3] = {1.0, 1.0, 1.0};
  ZQCONICevalFC(h.zq, x, &obj, c);
  EXPECT_EQ(obj, 9.0);
  EXPECT_DOUBLE_EQ(c[0], 1.0 + 5.0);
  // Row 0 holds the pair (0,2) twice with coefficient 1, hence 2 x2. Both components come to 2, so
  // the norm is sqrt(8).
  const double w0 = 2.0 * 0.5 + 1.0, w1 = 2.0 * 3.0 - 4.0;  // (2 x2 + 1, 2 x0 - 4)
  EXPECT_DOUBLE_EQ(c[1], 1.0 + std::sqrt(w0 * w0 + w1 * w1) + 4.0);
  EXPECT_DOUBLE_EQ(c[2], 1.0 + 5.0);
}

TEST(ConicStructure, ModelWithoutTermsChangesNothing) {
  ModelHost h;
  h.addVars(1);
  h.addCons(1);
  const double x[1] = {2.0};
  double c[1] = {3.0};
  // No term was added and load() was not called, so the pass has to cope with a model that has no
  // norm terms.
  ZQCONICevalFC(h.zq, x, nullptr, c);
  EXPECT_EQ(c[0], 3.0);
}

}  // namespace
