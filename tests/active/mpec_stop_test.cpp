// Complementarity pairs under the active-set algorithm and SQP: the pairs
// are no rows of the host's form, so the stop test must measure them
// itself. A point where both partners of a pair are away from zero is
// infeasible and may never be reported as optimal; a point where every pair
// holds converges with the pairs' multipliers in the gradient of the
// Lagrangian.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "zoquel.h"

namespace {

// max p'x over binaries x relaxed to [0, 1], w'x <= cap, with a slack
// s_j = 1 - x_j per binary (row x_j + s_j = 1) and the pair x_j _|_ s_j,
// which leaves x_j the values 0 and 1 only.
struct Knapsack {
  std::vector<double> w, p;
  double cap;
};

class MpecModel {
 public:
  MpecModel(const Knapsack& k, int algorithm, double xStart, double sStart) : nb_(int(k.w.size())) {
    EXPECT_EQ(ZQ_new(&zq_), 0);
    EXPECT_EQ(ZQ_set_int_param_by_name(zq_, "outlev", 0), 0);
    EXPECT_EQ(ZQ_set_int_param_by_name(zq_, "algorithm", algorithm), 0);
    const int n = 2 * nb_;
    EXPECT_EQ(ZQ_add_vars(zq_, n, nullptr), 0);
    const std::vector<double> lo(n, 0.0), up(n, 1.0);
    EXPECT_EQ(ZQ_set_var_lobnds_all(zq_, lo.data()), 0);
    EXPECT_EQ(ZQ_set_var_upbnds_all(zq_, up.data()), 0);
    EXPECT_EQ(ZQ_add_cons(zq_, 1 + nb_, nullptr), 0);
    std::vector<int> cons, vars, first, second, rows, types(nb_, ZQ_CCTYPE_VAR);
    std::vector<double> coefs, ones(nb_, 1.0);
    for (int j = 0; j < nb_; ++j) {
      cons.push_back(0), vars.push_back(j), coefs.push_back(k.w[j]);
      cons.push_back(1 + j), vars.push_back(j), coefs.push_back(1.0);
      cons.push_back(1 + j), vars.push_back(nb_ + j), coefs.push_back(1.0);
      first.push_back(j), second.push_back(nb_ + j), rows.push_back(1 + j);
    }
    EXPECT_EQ(ZQ_add_con_linear_struct(zq_, int64_t(cons.size()), cons.data(), vars.data(), coefs.data()), 0);
    EXPECT_EQ(ZQ_set_con_upbnd(zq_, 0, k.cap), 0);
    EXPECT_EQ(ZQ_set_con_eqbnds(zq_, nb_, rows.data(), ones.data()), 0);
    EXPECT_EQ(ZQ_add_obj_linear_struct(zq_, nb_, first.data(), k.p.data()), 0);
    EXPECT_EQ(ZQ_set_obj_goal(zq_, ZQL_OBJGOAL_MAXIMIZE), 0);
    EXPECT_EQ(ZQ_set_compcons(zq_, nb_, types.data(), first.data(), second.data()), 0);
    std::vector<double> x0(n, xStart);
    std::fill(x0.begin() + nb_, x0.end(), sStart);
    EXPECT_EQ(ZQ_set_var_primal_init_values_all(zq_, x0.data()), 0);
  }
  ~MpecModel() { ZQ_free(&zq_); }
  MpecModel(const MpecModel&) = delete;
  MpecModel& operator=(const MpecModel&) = delete;

  ZQ_context* zq() const { return zq_; }
  // Largest min(x_j, s_j) over the pairs at the reported point.
  double pairError(const std::vector<double>& x) const {
    double e = 0.0;
    for (int j = 0; j < nb_; ++j) e = std::max(e, std::min(x[j], x[nb_ + j]));
    return e;
  }

 private:
  ZQ_context* zq_ = nullptr;
  int nb_;
};

// The relaxation's optimum breaks a pair in each of these cases (the LP
// and EQP steps stop at a fractional x_j beside s_j = 1 - x_j), which the
// host's rows do not show: the solve must not call that point optimal.
TEST(ActiveSetMpec, BrokenPairIsNeverReportedOptimal) {
  const Knapsack two{{1, 1}, {1, 1}, 1.5};
  const Knapsack four{{5, 7, 4, 3}, {8, 11, 6, 4}, 14};
  struct Case {
    const Knapsack* model;
    double xStart, sStart;
  };
  const Case cases[] = {{&two, 0.0, 0.0}, {&two, 0.5, 0.5}, {&two, 0.5, 0.0},
                        {&four, 0.0, 0.0}, {&four, 0.5, 0.5}};
  for (int algorithm : {3, 4}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "algorithm " << algorithm << ", binaries " << c.model->w.size()
                                      << ", start " << c.xStart << "/" << c.sStart);
      MpecModel m(*c.model, algorithm, c.xStart, c.sStart);
      const int rc = ZQ_solve(m.zq());
      std::vector<double> x(2 * c.model->w.size());
      int status = 1;
      double f = 0.0;
      ASSERT_EQ(ZQ_get_solution(m.zq(), &status, &f, x.data(), nullptr), 0);
      EXPECT_EQ(status, rc);
      double feasErr = -1.0;
      EXPECT_EQ(ZQ_get_abs_feas_error(m.zq(), &feasErr), 0);
      const double err = m.pairError(x);
      if (rc == 0) {
        // Within the default feasibility tolerance.
        EXPECT_LE(err, 1e-6) << "optimal at a broken pair";
      } else {
        EXPECT_TRUE(rc <= -200 && rc > -300) << rc;
        // The feasibility error reported holds the broken pair.
        EXPECT_GE(feasErr, err * (1 - 1e-12));
      }
      // From these starts the method does stop at the broken pair.
      EXPECT_GT(err, 0.1);
    }
  }
}

// A point where every pair holds and no move along the pairs improves the
// objective (x = (1, 0, 1, 1) in the four-binary knapsack, value 18):
// the pairs' multipliers take up the objective's pull on the zero
// partners, and the solve converges there.
TEST(ActiveSetMpec, PointThatKeepsThePairsConverges) {
  const Knapsack four{{5, 7, 4, 3}, {8, 11, 6, 4}, 14};
  for (int algorithm : {3, 4}) {
    SCOPED_TRACE(testing::Message() << "algorithm " << algorithm);
    MpecModel m(four, algorithm, 0.5, 0.0);
    EXPECT_EQ(ZQ_solve(m.zq()), 0);
    std::vector<double> x(8);
    int status = 1;
    double f = 0.0;
    ASSERT_EQ(ZQ_get_solution(m.zq(), &status, &f, x.data(), nullptr), 0);
    EXPECT_LE(m.pairError(x), 1e-6);
    EXPECT_NEAR(f, 18.0, 1e-6);
    const double expect[] = {1, 0, 1, 1};
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(x[j], expect[j], 1e-6) << j;
  }
}

}  // namespace
