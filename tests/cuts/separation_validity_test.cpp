// Validity of everything separation derives: on random small models
// (binary and small integer variables, mixed signs, equalities and ranges,
// fixed variables, constants in the constraint bodies of both signs, one
// continuous variable) every root row and every cut of a node pass at random
// points holds at every feasible point, found by enumeration (the
// continuous variable on a grid).
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <random>
#include <vector>

#include "cuts/cut_model.h"
#include "cuts/cut_pool.h"
#include "cuts/miplc.h"
#include "cuts/separation.h"
#include "runtime/alloc.h"

namespace {

using cut_test::Con;
using cut_test::CutModel;
using cut_test::kBig;
using cut_test::Var;

// Holds lb <= sum of coefficient * variable <= ub, with terms as (variable index, coefficient)
// pairs. Unlike Con it has no constant, so a constraint's body constant must already be moved into
// the sides.
struct Row {
  std::vector<std::pair<int, double>> terms;
  double lb, ub;
};

struct Model {
  std::vector<Var> vars;
  std::vector<Con> cons;
};

// The values each variable takes in the enumeration.
std::vector<std::vector<double>> valueSets(const Model& md) {
  std::vector<std::vector<double>> sets;
  for (const Var& v : md.vars) {
    std::vector<double> s;
    // A continuous variable on 0..1 takes 0, 0.25, 0.5, 0.75 and 1, so a cut that fails only
    // between grid points goes unnoticed. The anchor value 0.5 of randomModel lies on this grid,
    // and another step must keep it there.
    const double step = v.type == 0 ? 0.25 : 1.0;
    for (double a = v.lo; a <= v.up + 1e-12; a += step) s.push_back(a);
    sets.push_back(s);
  }
  return sets;
}

// Walks the product of the value sets like an odometer with variable 0 fastest. Each set needs at
// least one value, since index 0 is read before any check; a fixed variable supplies exactly one.
std::vector<std::vector<double>> feasiblePoints(const Model& md) {
  const auto sets = valueSets(md);
  const size_t n = md.vars.size();
  std::vector<size_t> idx(n, 0);
  std::vector<std::vector<double>> out;
  std::vector<double> x(n);
  for (;;) {
    for (size_t j = 0; j < n; ++j) x[j] = sets[j][idx[j]];
    bool ok = true;
    for (const Con& c : md.cons) {
      double s = c.constant;
      for (const auto& [v, a] : c.terms) s += a * x[size_t(v)];
      if (s < c.lo - 1e-9 || s > c.up + 1e-9) ok = false;
    }
    if (ok) out.push_back(x);
    // With set sizes 2 and 3 the indices run (0,0), (1,0), (0,1), (1,1), (0,2), (1,2); the next
    // step wraps both, j reaches n and the walk ends.
    size_t j = 0;
    while (j < n && ++idx[j] == sets[j].size()) idx[j++] = 0;
    if (j == n) break;
  }
  return out;
}

Model randomModel(std::mt19937& rng) {
  Model md;
  std::uniform_int_distribution<int> nvar(3, 9), ncon(1, 4), coef(-6, 6), pick(0, 99);
  const int n = nvar(rng);
  for (int j = 0; j < n; ++j) {
    const int p = pick(rng);
    if (j == n - 1 && p < 60) md.vars.push_back({0, 0.0, 1.0});  // continuous on a grid
    else if (p < 65) md.vars.push_back({2, 0, 1});
    else if (p < 80) md.vars.push_back({1, double(pick(rng) % 3 - 1), 2});
    else if (p < 90) md.vars.push_back({2, double(p % 2), double(p % 2)});  // fixed binary
    else md.vars.push_back({1, 2, 2});                                      // fixed integer
  }
  // a random integer point that every row keeps feasible
  std::vector<double> anchor(static_cast<size_t>(n));
  for (int j = 0; j < n; ++j) {
    const Var& v = md.vars[size_t(j)];
    // An integer in -1..2 has 2 + 1 + 1 = 4 values, so its offset is 0 to 3; a fixed variable has
    // one value and offset 0.
    anchor[size_t(j)] = v.type == 0 ? 0.5 : v.lo + double(pick(rng) % int(v.up - v.lo + 1));
  }
  const int m = ncon(rng);
  for (int i = 0; i < m; ++i) {
    Con c;
    for (int j = 0; j < n; ++j) {
      if (pick(rng) < 70) {
        int a = coef(rng);
        if (a == 0) a = 1;
        c.terms.push_back({j, double(a) * (pick(rng) < 15 ? 0.5 : 1.0)});
      }
    }
    if (c.terms.empty()) c.terms.push_back({0, 3.0});
    c.constant = double(pick(rng) % 7 - 3);
    double body = c.constant;
    for (const auto& [v, a] : c.terms) body += a * anchor[size_t(v)];
    // Kinds 0 and 4 keep only the upper side, 1 only the lower, 3 both, and 2 is an equality. With
    // body 2.5, slackUp 1 and slackLo 3, kind 3 gives -0.5 <= body <= 3.5. The anchor satisfies
    // each kind, so there is a feasible point to test against.
    const int kind = pick(rng) % 5;
    const double slackUp = double(pick(rng) % 4), slackLo = double(pick(rng) % 4);
    c.up = kind == 1 ? kBig : body + slackUp;
    c.lo = kind == 0 || kind == 4 ? -kBig : body - slackLo;
    if (kind == 2) c.lo = c.up = body;
    md.cons.push_back(c);
  }
  return md;
}

// Returns at the first point cut off, so a bad row reports one failure rather than one for each
// point.
void expectValid(const Row& r, const std::vector<std::vector<double>>& feasible, const char* what, int trial) {
  for (const auto& x : feasible) {
    double s = 0.0;
    for (const auto& [v, a] : r.terms) s += a * x[size_t(v)];
    const bool ok = s <= r.ub + 1e-7 && s >= r.lb - 1e-7;
    EXPECT_TRUE(ok) << what << " of trial " << trial << " cuts off a feasible point: " << r.lb << " <= " << s
                    << " <= " << r.ub;
    if (!ok) return;
  }
}

TEST(SeparationValidity, RootRowsAndNodeCutsHoldAtEveryFeasiblePoint) {
  // The standard fixes the engine's sequence but not how the distributions map it, so another
  // standard library may draw other models from this seed.
  std::mt19937 rng(20261218);
  int rootRows = 0, nodeCuts = 0;
  for (int trial = 0; trial < 300; ++trial) {
    const Model md = randomModel(rng);
    const auto feasible = feasiblePoints(md);
    CutModel m(md.vars, md.cons);
    ZQ_context* zq = m.zq;
    for (const char* name : {"mip_clique", "mip_mir", "mip_gomory", "mip_liftproject"}) {
      EXPECT_EQ(ZQ_set_int_param_by_name(zq, name, 0), 0);
    }
    EXPECT_EQ(ZQ_set_int_param_by_name(zq, "mip_method", 4), 0);
    EXPECT_EQ(ZQ_set_int_param_by_name(zq, "mip_knapsack", 2), 0);
    EXPECT_EQ(ZQ_set_int_param_by_name(zq, "mip_zerohalf", 2), 0);
    initializeSeparationData(zq);

    MipLc* lc = MIPLCconstruct(zq->app_n, zq->app_m, zq);
    int keep = 0;
    minlpCallRootCutSeparation(zq->app_n, zq->app_m, zq, zq->jac, lc, 0, nullptr, &keep);
    m.take();
    // The entries are triplets of row, variable and value, regrouped here by row. The copy must be
    // complete before MIPLCdestruct, because the checks run after it.
    std::vector<Row> rows(size_t(lc->m));
    for (int i = 0; i < lc->m; ++i) rows[size_t(i)] = Row{{}, lc->lbs[i], lc->ubs[i]};
    for (int64_t e = 0; e < lc->nnz; ++e) rows[size_t(lc->rows[e])].terms.push_back({lc->vars[e], lc->vals[e]});
    MIPLCdestruct(lc);
    for (const Row& r : rows) expectValid(r, feasible, "a root row", trial);
    rootRows += int(rows.size());

    std::uniform_real_distribution<double> u(0.0, 1.0);
    // Odd points lie between feasible points and even ones anywhere in the box. The flag point % 3
    // == 0 holds for points 0 and 3, so it meets both sorts.
    for (int point = 0; point < 6; ++point) {
      std::vector<double> x(md.vars.size());
      if (point % 2 == 1 && feasible.size() >= 2) {
        // between two feasible points, where covers are often violated
        const auto& a = feasible[size_t(rng() % feasible.size())];
        const auto& b = feasible[size_t(rng() % feasible.size())];
        const double t = u(rng);
        // The mix still satisfies the linear constraints but may be fractional, which is what a
        // cut can separate.
        for (size_t j = 0; j < x.size(); ++j) x[j] = (1 - t) * a[j] + t * b[j];
      } else {
        for (size_t j = 0; j < x.size(); ++j) {
          x[j] = md.vars[j].lo + u(rng) * (md.vars[j].up - md.vars[j].lo);
        }
      }
      // A new pool for each point, so the loop from slot 0 sees just the cuts of this call.
      ZqCutPool* pool = poolInit(zq, nullptr, 2, 10);
      minlpCallCutSeparation(zq, zq, point % 3 == 0, pool, x.data(), nullptr, nullptr, 1);
      const int* ptrs = poolGetCutPtrs(pool);
      for (int c = 0; c < poolGetNumCuts(pool); ++c) {
        Row r{{}, poolGetCutLb(pool, c), poolGetCutUb(pool, c)};
        for (int t = ptrs[c]; t < ptrs[c + 1]; ++t) r.terms.push_back({pool->vars[t], pool->vals[t]});
        expectValid(r, feasible, "a node cut", trial);
        ++nodeCuts;
      }
      poolFree(pool);
      void* q = pool;
      zql_free(&q);
    }
  }
  // the models exercise both derivations
  EXPECT_GT(rootRows, 50);
  EXPECT_GT(nodeCuts, 50);
}

}  // namespace
