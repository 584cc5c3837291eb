// The pieces of multistart on their own: start-point generation, the
// repository and its file, the clustering record (sizes, cluster ids, the
// radius rules, the stop rule, the logistic models and their training) and
// the automatic number of solves.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "api/model_context.h"
#include "common/test_model_fixture.h"
#include "core/context.h"
#include "solve/ms_cluster.h"
#include "solve/ms_record.h"
#include "solve/ms_repository.h"
#include "solve/multistart_fixture.h"
#include "zoquel.h"

namespace {

// Tests the building blocks of multistart by calling the solver's internal functions on small
// contexts and comparing the results with values worked out by hand. Most tests follow one path: a
// BoundsModel supplies the context, a repository or clustering record is constructed on it, points
// are stored in turn, and the record's fields are checked before it is destructed. Parameters have
// to be set before the constructor runs, because sizes such as period and capacity are derived
// from them. The last test instead runs whole solves and reads back a parameter.
constexpr double kInf = 1e30;
// The first numbers of the generator from state 0.
const double kDraws[] = {1e-8, 0.31415822, 0.40519863, 0.62952524, 0.25482205, 0.90965306};

// A context with the given variable bounds (no constraints, no objective).
struct BoundsModel : TestModel {
  explicit BoundsModel(const std::vector<double>& lo, const std::vector<double>& up) : TestModel(int(lo.size()), 0) {
    EXPECT_EQ(ZQ_set_var_lobnds_all(zq, lo.data()), 0);
    EXPECT_EQ(ZQ_set_var_upbnds_all(zq, up.data()), 0);
  }
  void setInt(const char* name, int v) { EXPECT_EQ(ZQ_set_int_param_by_name(zq, name, v), 0) << name; }
  void setDouble(const char* name, double v) { EXPECT_EQ(ZQ_set_double_param_by_name(zq, name, v), 0) << name; }
};

// Points drawn one after the other from state 0 around the initial point x0.
std::vector<std::vector<double>> draw(BoundsModel& m, const std::vector<double>& x0, int count) {
  ZqMultiStart* ms = nullptr;
  initMultiStartMemory(m.zq, &ms);
  std::copy(x0.begin(), x0.end(), ms->initial_x);
  // The state is carried from call to call, so each point continues the sequence where the one
  // before left off; set inside the loop, it would yield the first draw again and again.
  int state = 0;
  std::vector<std::vector<double>> points;
  for (int k = 0; k < count; ++k) {
    std::vector<double> x(x0.size());
    generateNewStartPoint(m.zq, ms, 0, &state, k + 2, x.data());
    points.push_back(x);
  }
  freeMultiStartMemory(m.zq, &ms);
  return points;
}

// Each case draws six points for one variable and compares them with a closed form of kDraws. For
// the draw 0.31415822, bounds [0, 10] give 3.1415822, and a free variable at 3 gives 3 - 500 +
// 314.15822 = -182.84178.
TEST(MultistartParts, StartPointsPerKindOfVariable) {
  struct Case {
    const char* name;
    double lo, up, x0, startptrange;
    std::vector<double> expected;  // one per draw of kDraws
  };
  auto along = [](double a, double b) {  // a + r * b for each draw
    std::vector<double> v;
    for (double r : kDraws) v.push_back(a + r * b);
    return v;
  };
  std::vector<double> halfOpen;
  // The draw 0.5 divides the two sides of x0: 0.31415822 gives 1 - 0.18584178 * 2 = 0.62831644,
  // between the bound 0 and x0, while 0.62952524 gives 1 + 0.12952524 * 1000 = 130.52524.
  for (double r : kDraws) halfOpen.push_back(r < 0.5 ? 1 + (r - 0.5) * 2 : 1 + (r - 0.5) * 1000);
  std::vector<double> narrow;
  for (double r : kDraws) narrow.push_back(5 + (r - 0.5) * 5);
  const Case cases[] = {
      {"bounded: uniform in the bounds", 0, 10, 0, 1e20, along(0, 10)},
      {"free: window of 1000 around x0", -kInf, kInf, 3, 1e20, along(3 - 500, 1000)},
      {"[0, inf) from 1: below x0 within [0, 1), above within [1, 501)", 0, kInf, 1, 1e20, halfOpen},
      {"ms_startptrange 5: +-2.5 around x0", 0, 10, 5, 5, narrow},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoundsModel m({c.lo}, {c.up});
    m.setDouble("ms_startptrange", c.startptrange);
    const auto points = draw(m, {c.x0}, 6);
    for (size_t k = 0; k < points.size(); ++k) EXPECT_NEAR(points[k][0], c.expected[k], 1e-9) << k;
  }
  {
    SCOPED_TRACE("a fixed variable takes its value and draws nothing");
    // Both models have a variable in [0, 10], but the second puts a fixed one before it. If the
    // fixed variable used up a number, the other would get the second draw, 3.14, in the first
    // point instead of 1e-7, and the exact comparison below would fail.
    BoundsModel plain({0}, {10}), fixed({2, 0}, {2, 10});
    const auto a = draw(plain, {0}, 4), b = draw(fixed, {2, 0}, 4);
    for (size_t k = 0; k < a.size(); ++k) {
      EXPECT_EQ(b[k][0], 2.0);
      EXPECT_EQ(b[k][1], a[k][0]);
    }
  }
}

// Repository: duplicates, capacity, order and the file.
TEST(MultistartParts, RepositoryKeepsTheBestDistinctPoints) {
  struct Point {
    double obj, x;
  };
  struct Case {
    const char* name;
    int capacity, goal;
    double tol;
    std::vector<Point> points;
    std::vector<double> listed;  // objectives in file order
  };
  // With two slots, 5 and 3 fill the repository and 4 then takes the place of 5, which leaves 3
  // and 4; a later 6 is worse than both and changes nothing. Points merge when objective and x
  // both agree within the tolerance, so x = 2 and x = -2 with equal objectives stay apart.
  const Case cases[] = {
      {"minimise, two slots", 2, 0, 1e-6, {{5, 5}, {3, 3}, {4, 4}}, {3, 4}},
      {"a worse point is not stored", 2, 0, 1e-6, {{5, 5}, {3, 3}, {4, 4}, {6, 6}}, {3, 4}},
      {"maximise lists the largest first", 3, 1, 1e-6, {{5, 5}, {3, 3}, {4, 4}}, {5, 4, 3}},
      {"the same point twice: one entry", 3, 0, 1e-6, {{1, 2}, {1 + 1e-9, 2 + 1e-9}}, {1}},
      {"ms_savetol 0: only exact repeats", 3, 0, 0.0, {{1, 2}, {1 + 1e-9, 2 + 1e-9}, {1, 2}}, {1, 1 + 1e-9}},
      {"same objective, other x: two entries", 3, 0, 1e-6, {{1, 2}, {1, -2}}, {1, 1}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::filesystem::path dir =
        std::filesystem::temp_directory_path() / ("zq_ms_rep_parts_" + std::to_string(::getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    BoundsModel m({-10}, {10});
    ASSERT_EQ(ZQ_set_char_param_by_name(m.zq, "outdir", dir.c_str()), 0);
    ASSERT_EQ(ZQ_set_var_name(m.zq, 0, "speed"), 0);
    ZqMsRepository* rep = MSREPconstruct(m.zq, c.capacity, 1, c.goal, 1, 0, c.tol);
    ASSERT_NE(rep, nullptr);
    int solve = 0;
    for (const Point& p : c.points) {
      const double lambda = 0.0;
      MSREPaddPoint(rep, m.zq, &p.x, &lambda, 0, ++solve, p.obj, 0, 0, 0, 0);
      // The file is rewritten after each point, and the checks read its last state. If the writes
      // were appended, the first case would show 1 + 2 + 2 = 5 objectives instead of 2.
      writeToFile(rep, m.zq);
    }
    EXPECT_EQ(rep->count, int(c.listed.size()));
    std::ifstream in(dir / "zoquel_mspoints.log");
    std::string line;
    std::vector<double> objs;
    int named = 0;
    while (std::getline(in, line)) {
      double v = 0;
      if (std::sscanf(line.c_str(), "obj = %lf", &v) == 1) objs.push_back(v);
      if (line.rfind("          speed = ", 0) == 0) ++named;
    }
    ASSERT_EQ(objs.size(), c.listed.size());
    for (size_t k = 0; k < objs.size(); ++k) EXPECT_DOUBLE_EQ(objs[k], c.listed[k]) << k;
    EXPECT_EQ(named, int(c.listed.size()));
    MSREPdestruct(&rep);
    std::filesystem::remove_all(dir);
  }
}

TEST(MultistartParts, ClusteringRecordSizes) {
  struct Case {
    int maxsolves, period, capacity, modelLimit;
  };
  // In these cases the capacity equals ms_maxsolves and the model limit is the smaller of
  // ms_maxsolves and 50, so 20 solves give 20 and 200 give 50. The period is 10 for 100 and 200
  // solves and 3 for 20.
  for (const Case c : {Case{200, 10, 200, 50}, Case{20, 3, 20, 20}, Case{100, 10, 100, 50}}) {
    SCOPED_TRACE(c.maxsolves);
    BoundsModel m({-1}, {1});
    m.setInt("ms_maxsolves", c.maxsolves);
    m.setInt("ms_initpt_cluster", 2);
    ZqMsCluster* r = MSCluster_construct(m.zq, nullptr);
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->period, c.period);
    EXPECT_EQ(r->capacity, c.capacity);
    EXPECT_EQ(r->model_limit, c.modelLimit);
    MSCluster_destruct(&r);
  }
}

// Final objectives stored in turn: cluster ids, weights, singletons and the
// rule-based stop test.
TEST(MultistartParts, ClusterIdsAndTheStopRule) {
  struct Case {
    const char* name;
    std::vector<double> finals;
    int distinct, singletons;
    bool stop;
  };
  std::vector<double> tenSame(10, -2.0);
  std::vector<double> eightTwoOnes(8, -2.0);
  eightTwoOnes.push_back(1.0);
  eightTwoOnes.push_back(3.0);
  // The quotients in the names add singletons, distinct solutions and a third term, 0 here, and
  // divide by the completed solves: 1 / 10 = 0.1 stops the run, 5 / 10 = 0.5 lets it go on.
  const Case cases[] = {
      {"one solution ten times: (0 + 1 + 0) / 10", tenSame, 1, 0, true},
      {"three solutions, two of them once: (2 + 3 + 0) / 10", eightTwoOnes, 3, 2, false},
      {"nearly equal objectives share an id", {5.0, 5.0 * (1 + 5e-5), 7.0}, 2, 1, false},
      {"one completed solve never stops", {-2.0}, 1, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoundsModel m({-10}, {10});
    m.setInt("ms_terminate", 4);
    m.setInt("ms_maxsolves", 20);
    ZqMsCluster* r = MSCluster_construct(m.zq, nullptr);
    ASSERT_NE(r, nullptr);
    for (double f : c.finals) {
      const double x = 0.0;
      // The start and end points are x = 0 in each solve, so the final objective alone decides the
      // cluster. The slot returned here ties the final result to its start, which fixes the order
      // of the two calls.
      const int slot = MSCluster_storeStartingPointInfo(m.zq, r, &x, nullptr, 0.0);
      MSCluster_storeFinalPointInfo(m.zq, r, slot, &x, f, 0.0);
    }
    EXPECT_EQ(r->distinct, c.distinct);
    EXPECT_EQ(r->singletons, c.singletons);
    EXPECT_EQ(MSCluster_checkTerminationRule(m.zq, r, int(c.finals.size()), 0.2), c.stop);
    // Only the case of nearly equal objectives has three solves. 5 and 5.00025 share an id, and
    // both carry the weight 2, the size of their cluster; 7 gets an id of its own.
    if (c.finals.size() == 3) {
      EXPECT_EQ(r->cluster_id[0], r->cluster_id[1]);
      EXPECT_EQ(r->weight[0], 2.0);
      EXPECT_EQ(r->weight[1], 2.0);
      EXPECT_NE(r->cluster_id[2], r->cluster_id[0]);
    }
    MSCluster_destruct(&r);
  }
}

// The critical radius over a scripted sequence of tests (P = 10, one saved
// point at distance 5 from the context's x).
TEST(MultistartParts, RadiusRules) {
  BoundsModel m({-100, -100}, {100, 100});
  m.setInt("ms_maxsolves", 100);
  m.setInt("ms_initpt_cluster", 1);
  const double x0[2] = {0, 0};
  ASSERT_EQ(ZQ_set_var_primal_init_values_all(m.zq, x0), 0);
  ZqMsRepository* rep = MSREPconstruct(m.zq, 5, 0, 0, 2, 0, 1e-6);
  ZqMsCluster* r = MSCluster_construct(m.zq, rep);
  ASSERT_NE(r, nullptr);
  ASSERT_EQ(r->period, 10);
  {
    SCOPED_TRACE("no saved point: accepted");
    const double x[2] = {3, 4};
    EXPECT_EQ(MSCluster_isPointClustered(m.zq, r, x, nullptr, 1.0), 0);
    // The accepted point above was counted as a test; the count goes back to 0 so that the
    // script's test numbers match the record's own.
    r->tests = 0;
  }
  const double s0[2] = {3, 4}, lambda[2] = {0, 0};
  MSREPaddPoint(rep, m.zq, s0, lambda, 0, 1, 0.0, 0, 0, 0, 0);
  const double base = m.zq->app_x ? std::hypot(3 - m.zq->app_x[0], 4 - m.zq->app_x[1]) : 0.0;
  // The first radius is the distance from the saved point to the context's x, but at least 0.1 *
  // sqrt(2), about 0.141; with the distance 5 it is 5.
  const double first = std::max(base, 0.1 * std::sqrt(2.0));
  struct Step {
    int test;
    double offset;  // distance of the candidate from the saved point
    int rejected;
    double radius;  // after the test
  };
  // Without constraint values a candidate within the radius is rejected.
  const Step steps[] = {
      {1, 0.0, 1, first},                  // first test with one saved point sets the radius
      {2, 1e6, 0, first},                  //
      {10, 1e6, 0, first * 0.9},           // 1 rejection in the window: x 0.9
      {11, 0.0, 1, first * 0.9},           //
      {12, 0.0, 1, first * 0.9},           //
      {13, 0.0, 1, first * 0.9},           //
      {20, 1e6, 0, first * 0.45},          // 3 > 2.5 rejections: halved
      {21, first * 0.45 + 0.01, 0, first * 0.45},  // just outside
      {30, 1e6, 0, first * 0.9},           // none: doubled
      {31, first * 0.45 + 0.01, 1, first * 0.9},   // now inside
  };
  int test = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE("test " + std::to_string(s.test));
    int rejected = 0;
    // The tests between two steps use a candidate 1e6 away, which is accepted and adds no
    // rejection to the window; just the step's own test uses its offset, and its answer is the one
    // left in rejected.
    while (test < s.test) {
      ++test;
      const double x[2] = {3 + (test == s.test ? s.offset : 1e6), 4};
      rejected = MSCluster_isPointClustered(m.zq, r, x, nullptr, 1.0);
    }
    EXPECT_EQ(rejected, s.rejected);
    EXPECT_NEAR(r->radius, s.radius, 1e-12);
  }
  {
    SCOPED_TRACE("an evaluation that failed is rejected near a saved point, with constraint values or not");
    const double x[2] = {3, 4}, c = 0.0;
    EXPECT_EQ(MSCluster_isPointClustered(m.zq, r, x, &c, DBL_MAX), 1);
  }
  // The record was constructed with a pointer to the repository, so it is destructed first.
  MSCluster_destruct(&r);
  MSREPdestruct(&rep);
}

// Features of a point as the models see them: x, x^2, e, f, scaled.
double memberProbability(const ZqMsCluster* r, int model, double x, double e, double f) {
  const double raw[4] = {x, x * x, e, f};
  double s = 0.0;
  // The scales are those of model 0 whichever model is asked, so the weights of all models refer
  // to one scaling. There is no constant term: x = 0 with e = f = 0 gives s = 0 and the
  // probability 0.5.
  for (int j = 0; j < 4; ++j) s += r->model[model].w[j] * raw[j] / r->model[0].scale[j];
  return 1.0 / (1.0 + std::exp(-s));
}

TEST(MultistartParts, TrainedModelsRecogniseTheirClusters) {
  // Start points left of -2 end at -8/3, right of 1 at -5/12; nine more
  // near 0 end at a third value, too few for a model of their own.
  struct Group {
    double from, step, final;
    int count;
  };
  const Group left{-2.9, 0.1, -8.0 / 3.0, 10}, right{1.2, 0.2, -5.0 / 12.0, 10}, nine{-0.4, 0.1, 1.0, 9};
  struct Case {
    const char* name;
    std::vector<Group> groups;
    int models;
  };
  const Case cases[] = {{"two separable groups of ten", {left, right}, 2},
                        {"a group of nine gets no model", {left, right, nine}, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BoundsModel m({-3}, {3});
    m.setInt("ms_maxsolves", 40);
    m.setInt("ms_initpt_cluster", 2);
    m.setInt("outlev", 0);
    ZqMsCluster* r = MSCluster_construct(m.zq, nullptr);
    ASSERT_NE(r, nullptr);
    std::vector<std::pair<int, double>> members;  // (group, x)
    for (size_t g = 0; g < c.groups.size(); ++g) {
      for (int k = 0; k < c.groups[g].count; ++k) {
        const double x = c.groups[g].from + k * c.groups[g].step;
        const int slot = MSCluster_storeStartingPointInfo(m.zq, r, &x, nullptr, ms_test::quartic(x));
        MSCluster_storeFinalPointInfo(m.zq, r, slot, &x, c.groups[g].final, 0.0);
        members.push_back({int(g), x});
      }
    }
    // The group of nine still gets a cluster id, so distinct is 3 in the second case while models
    // stays at 2.
    ASSERT_EQ(r->distinct, int(c.groups.size()));
    MSCluster_updateRegressionModels(m.zq, r);
    ASSERT_EQ(r->models, c.models);
    // Labels follow the order in which the groups were stored, which is why model k can be
    // compared with group k below.
    EXPECT_EQ(r->model[0].label, 1);
    EXPECT_EQ(r->model[1].label, 2);
    if (c.groups.size() == 2) {
      for (const auto& [g, x] : members) {
        for (int k = 0; k < 2; ++k) {
          const double q = memberProbability(r, k, x, 0.0, ms_test::quartic(x));
          if (g == k) {
            EXPECT_GT(q, 0.8) << "model " << k << " at " << x;
          } else {
            EXPECT_LT(q, 0.5) << "model " << k << " at " << x;
          }
        }
      }
    }
    MSCluster_destruct(&r);
  }
}

TEST(MultistartParts, TrainingGradientMatchesDifferencesOfTheObjective) {
  const int dim = 3, samples = 5;
  const double features[samples * dim] = {1, 0.5, -2, 0.3, -1, 1, -0.7, 2, 0.1, 1.5, 1.5, -0.5, -1, -0.2, 0.8};
  const double labels[samples] = {1, 0, 1, 0, 1};
  double prob[samples];
  // prob is still unfilled when callbackEvalG first runs, because the gradient is asked for before
  // a value, so the gradient cannot lean on an earlier call of callbackEvalF here.
  ZqMsTrainingData data{dim, samples, 0.7, features, labels, prob};
  auto value = [&](const double* w) {
    double f = 0;
    ZQ_eval_request req{};
    req.x = w;
    ZQ_eval_result res{};
    res.obj = &f;
    EXPECT_EQ(callbackEvalF(nullptr, nullptr, &req, &res, &data), 0);
    return f;
  };
  for (const std::vector<double>& w : {std::vector<double>{0, 0, 0}, std::vector<double>{0.4, -1.2, 2.0}}) {
    double g[dim];
    ZQ_eval_request req{};
    req.x = w.data();
    ZQ_eval_result res{};
    res.objGrad = g;
    ASSERT_EQ(callbackEvalG(nullptr, nullptr, &req, &res, &data), 0);
    for (int j = 0; j < dim; ++j) {
      std::vector<double> up = w, down = w;
      const double h = 1e-6;
      up[size_t(j)] += h;
      down[size_t(j)] -= h;
      EXPECT_NEAR(g[j], (value(up.data()) - value(down.data())) / (2 * h), 1e-6) << j;
    }
  }
}

TEST(MultistartParts, AutomaticNumberOfSolves) {
  {
    SCOPED_TRACE("20 variables: 100");
    ms_test::QuarticModel m(20);
    m.setInt("ms_enable", 1);
    m.setInt("outlev", 0);
    m.solve();
    int v = 0;
    // ms_maxsolves was not set before the solve; reading it back afterwards shows the number the
    // solver chose.
    ZQ_get_int_param_by_name(m.zq, "ms_maxsolves", &v);
    EXPECT_EQ(v, 100);
  }
  {
    SCOPED_TRACE("inside a MIP sub-problem context: 8");
    TestModel parent;
    // The sub-context is made from parent, so parent is declared first and sub is freed before
    // parent goes out of scope.
    ZQ_context* sub = zq_new_puts_subproblem(parent.zq, nullptr, nullptr, nullptr, 1);
    ASSERT_NE(sub, nullptr);
    ms_test::Behaviour b;
    ASSERT_EQ(ZQ_add_vars(sub, 1, nullptr), 0);
    ASSERT_EQ(ZQ_set_var_lobnd(sub, 0, -3), 0);
    ASSERT_EQ(ZQ_set_var_upbnd(sub, 0, 3), 0);
    ZQ_cb* cb = nullptr;
    ASSERT_EQ(ZQ_add_eval_callback(sub, 1, 0, nullptr, ms_test::funcRoutine, &cb), 0);
    ASSERT_EQ(ZQ_set_cb_user_params(sub, cb, &b), 0);
    const int diag = 0;
    ASSERT_EQ(ZQ_set_cb_grad(sub, cb, 1, &diag, 0, nullptr, nullptr, ms_test::gradRoutine), 0);
    ZQ_set_int_param_by_name(sub, "ms_enable", 1);
    ZQ_set_int_param_by_name(sub, "outlev", 0);
    ZQ_solve(sub);
    int v = 0;
    ZQ_get_int_param_by_name(sub, "ms_maxsolves", &v);
    EXPECT_EQ(v, 8);
    ZQ_free(&sub);
  }
}

}  // namespace
