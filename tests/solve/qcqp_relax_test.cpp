// The start point of non-convex quadratic models from their convex
// relaxation: the relaxation built for each strategy, and the start point it
// gives a solve and the passes of multistart.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "common/test_model_fixture.h"
#include "core/context.h"
#include "model/conic.h"
#include "model/linear_structure.h"
#include "model/model.h"
#include "solve/qcqp_relax.h"
#include "zoquel.h"

namespace {

constexpr double kInf = 1e30;
const char* kLine = "Zoquel set start point with the strategy specified by ncvx_qcqp_init.";

// A model by structure: bounds, objective and constraint terms.
struct QuadModel : TestModel {
  QuadModel(std::vector<double> lo, std::vector<double> up, int m = 0) : TestModel(int(lo.size()), m) {
    EXPECT_EQ(ZQ_set_var_lobnds_all(zq, lo.data()), 0);
    EXPECT_EQ(ZQ_set_var_upbnds_all(zq, up.data()), 0);
    ZQ_set_int_param_by_name(zq, "outlev", 0);
  }
  void objQuad(int i, int j, double c) { EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, i, j, c), 0); }
  void objLin(int j, double c) { EXPECT_EQ(ZQ_add_obj_linear_term(zq, j, c), 0); }
  void conQuad(int k, int i, int j, double c) { EXPECT_EQ(ZQ_add_con_quadratic_term(zq, k, i, j, c), 0); }
  void conLin(int k, int j, double c) { EXPECT_EQ(ZQ_add_con_linear_term(zq, k, j, c), 0); }
  void setInt(const char* name, int v) { EXPECT_EQ(ZQ_set_int_param_by_name(zq, name, v), 0) << name; }
  // Loads the model (the relaxation is built from the loaded record).
  void load() {
    ZQ_set_int_param_by_name(zq, "maxit", 3);
    ZQ_solve(zq);
  }
};

// What a built relaxation holds, read back from its sub-context.
struct Relaxed {
  ZqQcqpRelaxation r{};
  int built = 0;
  int n = 0, m = 0;
  std::map<std::pair<int, int>, double> objQuad;  // model coefficients of x_i*x_j, i <= j
  std::map<int, double> objLin;
  Relaxed(ZQ_context* zq, int strategy) {
    built = ncvxqpBuildRelaxation(zq, strategy, &r);
    if (!built) return;
    ZQ_get_number_vars(r.sub, &n);
    ZQ_get_number_cons(r.sub, &m);
    const ZqModel* model = r.sub->model;
    for (int64_t k = 0; k < model->hess.total; ++k) {
      if (model->hess.owners[k] != -1) continue;
      const int i = model->hess.rows[k], j = model->hess.cols[k];
      objQuad[{i, j}] += i == j ? 0.5 * model->hess.vals[k] : model->hess.vals[k];
    }
    for (int64_t k = 0; k < model->lin->obj_nnz; ++k) objLin[model->lin->obj_vars[k]] += model->lin->obj_coefs[k];
  }
  ~Relaxed() { ncvxqpFreeRelaxation(&r); }
  double varUp(int j) const {
    double v = 0;
    ZQ_get_var_upbnds(r.sub, 1, &j, &v);
    return v;
  }
  double varLo(int j) const {
    double v = 0;
    ZQ_get_var_lobnds(r.sub, 1, &j, &v);
    return v;
  }
};

// Q1: min -x^2 + 0.4x over [-1, 1], from 0.5.
struct Q1 : QuadModel {
  Q1() : QuadModel({-1.0}, {1.0}) {
    objQuad(0, 0, -1.0);
    objLin(0, 0.4);
    const double x0 = 0.5;
    EXPECT_EQ(ZQ_set_var_primal_init_values_all(zq, &x0), 0);
    setInt("outlev", 1);
  }
};

TEST(QcqpRelaxation, StartPointOfEachStrategyOnQ1) {
  struct Case {
    int strategy;
    int blas;  // -1: leave blasoption alone
    double x;
  };
  const Case cases[] = {{0, -1, 1.0}, {1, -1, -1.0}, {2, -1, -1.0}, {3, -1, -1.0}, {4, 0, -1.0}};
  for (const Case& c : cases) {
    SCOPED_TRACE("strategy " + std::to_string(c.strategy));
    Q1 q;
    q.setInt("ncvx_qcqp_init", c.strategy);
    if (c.blas >= 0) q.setInt("blasoption", c.blas);
    EXPECT_EQ(ZQ_solve(q.zq), 0);
    int rc = 0;
    double obj = 0, x = 0;
    ZQ_get_solution(q.zq, &rc, &obj, &x, nullptr);
    const std::string log = q.take();
    EXPECT_NEAR(x, c.x, 1e-6) << log;
    EXPECT_NEAR(obj, -c.x * c.x + 0.4 * c.x, 1e-6);
    EXPECT_EQ(log.find(kLine) != std::string::npos, c.strategy != 0) << log;
  }
}

// A relaxation that does not solve (here: no time left) leaves the start
// point as it was.
TEST(QcqpRelaxation, UnsolvedRelaxationKeepsTheStartPoint) {
  // x^2 >= 4 over [-1, 1]: the relaxation is infeasible as the model is.
  QuadModel q({-1.0}, {1.0}, 1);
  q.objQuad(0, 0, -1.0);
  q.objLin(0, 0.4);
  q.conQuad(0, 0, 0, 1.0);
  EXPECT_EQ(ZQ_set_con_lobnd(q.zq, 0, 4.0), 0);
  const double x0 = 0.5;
  EXPECT_EQ(ZQ_set_var_primal_init_values_all(q.zq, &x0), 0);
  q.setInt("outlev", 1);
  q.setInt("ncvx_qcqp_init", 1);
  ZQ_solve(q.zq);
  const std::string log = q.take();
  EXPECT_EQ(log.find(kLine), std::string::npos) << log;
}

// The spectral relaxation: one eigenvalue variable and one cone row, solved
// to the start point x = -1.
TEST(QcqpRelaxation, SpectralStartPointOnQ1) {
  Q1 q;
  q.load();
  q.zq->eff.blasoption = 1;
  {
    Relaxed rel(q.zq, 4);
    ASSERT_TRUE(rel.built);
    EXPECT_EQ(rel.r.eigenVars, 1);
    EXPECT_EQ(rel.r.coneRows, 1);
    const int rc = ZQ_solve(rel.r.sub);
    ASSERT_EQ(rc, 0);
    double x[2];
    ZQ_get_var_primal_values_all(rel.r.sub, x);
    EXPECT_NEAR(x[0], -1.0, 1e-5);
  }
  Q1 fresh;
  fresh.setInt("ncvx_qcqp_init", 4);
  fresh.setInt("blasoption", 1);
  EXPECT_EQ(ZQ_solve(fresh.zq), 0);
  double x = 0;
  ZQ_get_solution(fresh.zq, nullptr, nullptr, &x, nullptr);
  EXPECT_NEAR(x, -1.0, 1e-6);
  EXPECT_NE(fresh.take().find(kLine), std::string::npos);
}

TEST(QcqpRelaxation, SpectralSplitOfAnIndefiniteObjective) {
  // x0^2 - 3 x0 x1 + x1^2 over [-1, 1]^2: eigenvalues 2.5 and -0.5.
  QuadModel q({-1, -1}, {1, 1});
  q.objQuad(0, 0, 1.0);
  q.objQuad(0, 1, -3.0);
  q.objQuad(1, 1, 1.0);
  q.load();
  q.zq->eff.blasoption = 1;
  Relaxed rel(q.zq, 4);
  ASSERT_TRUE(rel.built);
  EXPECT_TRUE(rel.r.objRelaxed);
  EXPECT_EQ(rel.n, 3);
  EXPECT_EQ(rel.m, 1);
  EXPECT_EQ(rel.r.eigenVars, 1);
  EXPECT_EQ(rel.r.termVars, 0);
  // B = 1.25 [[1, -1], [-1, 1]]: 1.25 x0^2 - 2.5 x0 x1 + 1.25 x1^2.
  EXPECT_NEAR((rel.objQuad[{0, 0}]), 1.25, 1e-12);
  EXPECT_NEAR((rel.objQuad[{0, 1}]), -2.5, 1e-12);
  EXPECT_NEAR((rel.objQuad[{1, 1}]), 1.25, 1e-12);
  // -0.5 y with 0 <= y <= R^2 = 2.
  EXPECT_NEAR(rel.objLin[2], -0.5, 1e-12);
  EXPECT_EQ(rel.varLo(2), 0.0);
  EXPECT_NEAR(rel.varUp(2), 2.0, 1e-12);
  // Cone row: ||(1 - y, 2 v^T x)|| - y <= 1 with v = (1, 1)/sqrt(2) up to sign.
  const ZqModel* model = rel.r.sub->model;
  ASSERT_EQ(model->n_conic, 1);
  const ZqConic* cone = model->conics[0];
  EXPECT_EQ(cone->con, 0);
  EXPECT_EQ(cone->n_coords, 2);
  ASSERT_EQ(cone->nnz, 3);
  EXPECT_EQ(cone->vars[0], 2);
  EXPECT_EQ(cone->coefs[0], -1.0);
  EXPECT_EQ(cone->constants[0], 1.0);
  EXPECT_EQ(cone->constants[1], 0.0);
  EXPECT_NEAR(std::fabs(cone->coefs[1]), std::sqrt(2.0), 1e-12);
  EXPECT_NEAR(cone->coefs[1], cone->coefs[2], 1e-12);
  double up = 0;
  int row = 0;
  ZQ_get_con_upbnds(rel.r.sub, 1, &row, &up);
  EXPECT_EQ(up, 1.0);
}

// The shape of the relaxation: new variables and rows per strategy and per
// kind of term.
TEST(QcqpRelaxation, TermsReplacedPerStrategy) {
  using Setup = std::function<void(QuadModel&)>;
  struct Case {
    const char* name;
    std::vector<double> lo, up;
    int m;
    Setup setup;
    int strategy, blas;
    int termVars, termRows, eigenVars, coneRows;
  };
  const Setup bilinear = [](QuadModel& q) { q.objQuad(0, 1, 1.0); };
  const Setup minusSquare = [](QuadModel& q) { q.objQuad(0, 0, -1.0); };
  const Setup mixed = [](QuadModel& q) {  // x0^2 - x0 x1: indefinite
    q.objQuad(0, 0, 1.0);
    q.objQuad(0, 1, -1.0);
  };
  const Setup convexObj = [](QuadModel& q) {
    q.objQuad(0, 0, 1.0);
    q.objQuad(1, 1, 1.0);
  };
  const Setup bilinearRow = [](QuadModel& q) {  // x0 x1 <= 1
    q.conQuad(0, 0, 1, 1.0);
    EXPECT_EQ(ZQ_set_con_upbnd(q.zq, 0, 1.0), 0);
    q.objLin(0, 1.0);
  };
  const Setup convexRowUnlessNo = [](QuadModel& q) {  // x0^2 + x0 x1 + x1^2 <= 1, convex
    q.conQuad(0, 0, 0, 1.0);
    q.conQuad(0, 0, 1, 1.0);
    q.conQuad(0, 1, 1, 1.0);
    EXPECT_EQ(ZQ_set_con_upbnd(q.zq, 0, 1.0), 0);
    q.objLin(0, 1.0);
  };
  const Setup convexRowTreatedNot = [&](QuadModel& q) {
    convexRowUnlessNo(q);
    q.setInt("convex", 0);
  };
  const Case cases[] = {
      {"convex row, cvxquad: kept whole", {-1, -1}, {1, 1}, 1, convexRowUnlessNo, 4, 0, 0, 0, 0, 0},
      {"convex row with convex 0: squares kept, product replaced", {-1, -1}, {1, 1}, 1, convexRowTreatedNot, 4, 0, 1,
       4, 0, 0},
      {"bilinear, linear", {-1, -2}, {1, 2}, 0, bilinear, 1, 0, 1, 4, 0, 0},
      {"bilinear, zero lower bounds", {0, 0}, {1, 2}, 0, bilinear, 1, 0, 1, 3, 0, 0},
      {"bilinear, penalty", {-1, -2}, {1, 2}, 0, bilinear, 3, 0, 1, 1, 0, 0},
      {"bilinear, hybrid, bounded", {-1, -2}, {1, 2}, 0, bilinear, 2, 0, 1, 4, 0, 0},
      // min x0 x1 with x0 free: the term could drive the objective down.
      {"unbounded term, linear: dropped", {-kInf, 0}, {kInf, 1}, 0, bilinear, 1, 0, 0, 0, 0, 0},
      {"unbounded term, hybrid: penalty", {-kInf, 0}, {kInf, 1}, 0, bilinear, 2, 0, 1, 1, 0, 0},
      {"unbounded term, cvxquad: dropped", {-kInf, 0}, {kInf, 1}, 0, bilinear, 4, 0, 0, 0, 0, 0},
      {"concave square, linear", {-1}, {1}, 0, minusSquare, 1, 0, 1, 0, 0, 0},
      {"indefinite, linear: both replaced", {-1, -1}, {1, 1}, 0, mixed, 1, 0, 2, 4, 0, 0},
      {"indefinite, hybrid: square kept", {-1, -1}, {1, 1}, 0, mixed, 2, 0, 1, 4, 0, 0},
      {"convex objective, hybrid: kept whole", {-1, -1}, {1, 1}, 0, convexObj, 2, 0, 0, 0, 0, 0},
      {"convex objective, linear: replaced", {-1, -1}, {1, 1}, 0, convexObj, 1, 0, 2, 0, 0, 0},
      {"bilinear row, linear", {-1, -1}, {1, 1}, 1, bilinearRow, 1, 0, 1, 4, 0, 0},
      {"bilinear row, cvxquad spectral", {-1, -1}, {1, 1}, 1, bilinearRow, 4, 1, 0, 0, 1, 1},
      {"bilinear row, cvxquad without BLAS", {-1, -1}, {1, 1}, 1, bilinearRow, 4, 0, 1, 4, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QuadModel q(c.lo, c.up, c.m);
    c.setup(q);
    q.load();
    q.zq->eff.blasoption = c.blas;
    Relaxed rel(q.zq, c.strategy);
    ASSERT_TRUE(rel.built);
    EXPECT_EQ(rel.r.termVars, c.termVars);
    EXPECT_EQ(rel.r.termRows, c.termRows);
    EXPECT_EQ(rel.r.eigenVars, c.eigenVars);
    EXPECT_EQ(rel.r.coneRows, c.coneRows);
    EXPECT_EQ(rel.n, int(c.lo.size()) + c.termVars + c.eigenVars);
    EXPECT_EQ(rel.m, c.m + c.termRows + c.coneRows);
  }
}

// The pieces of the replaced terms: McCormick rows, the bounds of w, the
// penalty row and the objective terms that go with it.
TEST(QcqpRelaxation, McCormickRowsPenaltiesAndBounds) {
  {
    SCOPED_TRACE("McCormick rows of x0 x1 over [-1, 1] x [-2, 2]");
    QuadModel q({-1, -2}, {1, 2});
    q.objQuad(0, 1, 3.0);
    q.load();
    Relaxed rel(q.zq, 1);
    ASSERT_EQ(rel.m, 4);
    EXPECT_NEAR(rel.objLin[2], 3.0, 0);
    // Each row: w - bj xi - bi xj against -bi bj; at every corner of the box
    // with w = x0 x1 all four hold.
    std::vector<double> lo(4), up(4);
    ZQ_get_con_lobnds_all(rel.r.sub, lo.data());
    ZQ_get_con_upbnds_all(rel.r.sub, up.data());
    const ZqJacList& jac = rel.r.sub->model->jac;
    auto rowValues = [&](const double* x) {
      std::vector<double> rows(4, 0.0);
      for (int64_t k = 0; k < jac.total; ++k) rows[size_t(jac.cons[k])] += jac.vals[k] * x[jac.vars[k]];
      return rows;
    };
    for (double x0 : {-1.0, 1.0, 0.3}) {
      for (double x1 : {-2.0, 2.0, -0.7}) {
        const double x[3] = {x0, x1, x0 * x1};
        const std::vector<double> rows = rowValues(x);
        for (int r = 0; r < 4; ++r) {
          EXPECT_GE(rows[size_t(r)], lo[size_t(r)] - 1e-12) << r;
          EXPECT_LE(rows[size_t(r)], up[size_t(r)] + 1e-12) << r;
        }
      }
    }
    // ... and the rows cut off w = 5 at x = (1, 2) (McCormick is exact at corners).
    const double x[3] = {1.0, 2.0, 5.0};
    const std::vector<double> rows = rowValues(x);
    bool cut = false;
    for (int r = 0; r < 4; ++r) cut = cut || rows[size_t(r)] > up[size_t(r)] + 1e-9;
    EXPECT_TRUE(cut);
  }
  {
    SCOPED_TRACE("x0 x1 over [0, 1]^2: w >= 0, w - x0 - x1 >= -1, w - x0 <= 0, w - x1 <= 0");
    QuadModel q({0, 0}, {1, 1});
    q.objQuad(0, 1, 1.0);
    q.load();
    Relaxed rel(q.zq, 1);
    ASSERT_EQ(rel.n, 3);
    ASSERT_EQ(rel.m, 3);
    EXPECT_EQ(rel.objLin[2], 1.0);
    EXPECT_EQ(rel.varLo(2), 0.0);
    std::vector<std::map<int, double>> rows(3);
    const ZqJacList& jac = rel.r.sub->model->jac;
    for (int64_t k = 0; k < jac.total; ++k) rows[size_t(jac.cons[k])][jac.vars[k]] += jac.vals[k];
    std::vector<double> lo(3), up(3);
    ZQ_get_con_lobnds_all(rel.r.sub, lo.data());
    ZQ_get_con_upbnds_all(rel.r.sub, up.data());
    // (Zero coefficients are not stored.)
    const std::map<int, double> first{{0, -1.0}, {1, -1.0}, {2, 1.0}}, second{{0, -1.0}, {2, 1.0}},
        third{{1, -1.0}, {2, 1.0}};
    EXPECT_EQ(rows[0], first);
    EXPECT_EQ(lo[0], -1.0);
    EXPECT_GE(up[0], 1e20);
    EXPECT_EQ(rows[1], second);
    EXPECT_EQ(up[1], 0.0);
    EXPECT_EQ(rows[2], third);
    EXPECT_EQ(up[2], 0.0);
  }
  {
    SCOPED_TRACE("bounds of w for squares");
    struct Sq {
      double lo, up, wLo, wUp;
    };
    for (const Sq s : {Sq{-1, 3, 0, 9}, Sq{2, 3, 4, 9}, Sq{-4, -2, 0, 16}, Sq{1, kInf, 1, kInf}}) {
      QuadModel q({s.lo}, {s.up});
      q.objQuad(0, 0, -1.0);
      q.load();
      Relaxed rel(q.zq, 2);  // hybrid: the term on [1, inf) becomes a penalty, not dropped
      ASSERT_EQ(rel.n, 2);
      EXPECT_EQ(rel.varLo(1), s.wLo);
      if (s.wUp < kInf) {
        EXPECT_EQ(rel.varUp(1), s.wUp);
      } else {
        EXPECT_GE(rel.varUp(1), 1e20);
      }
    }
  }
  {
    SCOPED_TRACE("penalty of -x0^2 when minimising: -x0^2 + w >= 0 and scale*(w - x0^2)");
    QuadModel q({-1}, {1});
    q.objQuad(0, 0, -2.0);
    q.objLin(0, 0.5);
    q.load();
    Relaxed rel(q.zq, 3);
    ASSERT_EQ(rel.n, 2);
    ASSERT_EQ(rel.m, 1);
    // objScale = max(|stored -4|, 0.5) = 4; objective: 0.5 x0 - 2 w + 4 w - 4 x0^2.
    EXPECT_NEAR(rel.objLin[0], 0.5, 0);
    EXPECT_NEAR(rel.objLin[1], 2.0, 1e-12);
    EXPECT_NEAR((rel.objQuad[{0, 0}]), -4.0, 1e-12);
    double lo = 0;
    int row = 0;
    ZQ_get_con_lobnds(rel.r.sub, 1, &row, &lo);
    EXPECT_EQ(lo, 0.0);
  }
  {
    SCOPED_TRACE("objective linear terms that could run away are left out");
    QuadModel q({0, -kInf, -1}, {kInf, 0, 1});
    q.objQuad(2, 2, -1.0);
    q.objLin(0, -1.0);  // decreases as x0 grows without bound: left out
    q.objLin(1, -1.0);  // x1 <= 0: kept
    q.objLin(2, 2.0);   // bounded: kept
    q.load();
    Relaxed rel(q.zq, 1);
    EXPECT_EQ(rel.objLin.count(0), 0u);
    EXPECT_EQ(rel.objLin[1], -1.0);
    EXPECT_EQ(rel.objLin[2], 2.0);
  }
  {
    SCOPED_TRACE("nothing to relax for strategy 0 or an unknown one");
    QuadModel q({-1}, {1});
    q.objQuad(0, 0, -1.0);
    q.load();
    ZqQcqpRelaxation r{};
    EXPECT_EQ(ncvxqpBuildRelaxation(q.zq, 0, &r), 0);
    EXPECT_EQ(ncvxqpBuildRelaxation(q.zq, 5, &r), 0);
    EXPECT_EQ(r.sub, nullptr);
  }
}

// Unbounded variables make R^2 the bound range: y loses its upper bound and
// the objective gets objScale * y to keep it from running away.
TEST(QcqpRelaxation, EigenVariablesOfAnUnboundedModel) {
  QuadModel q({-kInf, -1}, {kInf, 1});
  q.objQuad(0, 1, 1.0);
  q.objQuad(1, 1, -1.0);
  q.load();
  q.zq->eff.blasoption = 1;
  Relaxed rel(q.zq, 4);
  ASSERT_TRUE(rel.built);
  ASSERT_GE(rel.r.eigenVars, 1);
  const int y = 2;
  EXPECT_GE(rel.varUp(y), 1e20);
  // s*lambda + objScale with objScale = max |stored| = 2.
  EXPECT_GT(rel.objLin[y], 0.0);
}

// Multistart on Q1 tries strategy k - 1 for solve k up to 5, then none;
// solve 4 (penalty) is left open.
TEST(QcqpRelaxation, MultistartPassesTryTheStrategies) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("zq_qcqp_ms_logs_" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  Q1 q;
  q.setInt("ms_enable", 1);
  q.setInt("ms_outsub", 1);
  q.setInt("ms_numthreads", 1);
  q.setInt("ms_seed", 0);
  q.setInt("outlev", 2);
  ASSERT_EQ(ZQ_set_char_param_by_name(q.zq, "outdir", dir.c_str()), 0);
  EXPECT_EQ(ZQ_solve(q.zq), 0);
  double x = 0;
  ZQ_get_solution(q.zq, nullptr, nullptr, &x, nullptr);
  EXPECT_NEAR(x, -1.0, 1e-6);
  for (int k = 1; k <= 10; ++k) {
    if (k == 4) continue;
    std::ifstream in(dir / ("zoquel_ms_" + std::to_string(k) + ".log"));
    ASSERT_TRUE(in) << k;
    std::stringstream text;
    text << in.rdbuf();
    const bool expected = k == 2 || k == 3 || k == 5;
    EXPECT_EQ(text.str().find(kLine) != std::string::npos, expected) << "solve " << k << "\n" << text.str();
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
