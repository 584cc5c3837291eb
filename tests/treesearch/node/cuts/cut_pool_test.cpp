// The round's cut pool (admission by the violation at the node's point,
// groups by index pattern) and the check of cuts against a known solution.
#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/context.h"
#include "treesearch/node/cuts/cut_pool.h"
#include "treesearch/search/mip_fixture_util.h"
#include "treesearch/search/solution.h"
#include "zoquel.h"

namespace {

using zoquel::Cut;
using zoquel::CutPool;
using zoquel::CutType;
using Shared = std::shared_ptr<Cut const>;

Shared cut(std::vector<int> const& indices, std::vector<double> const& values, double upper) {
  return std::make_shared<Cut const>(CutType::Gomory, -DBL_MAX, upper, indices, values);
}

// A context of 5 variables at the point `x`, with feastol 1e-6, feasibility
// scale 1 and feastolabs 1e-3 unless told otherwise.
struct Point {
  ZQ_context* zq = nullptr;
  explicit Point(std::vector<double> const& x) {
    EXPECT_EQ(ZQ_new(&zq), 0);
    EXPECT_EQ(ZQ_add_vars(zq, 5, nullptr), 0);
    EXPECT_EQ(ZQ_update(zq), 0);
    EXPECT_NE(zq->app_x, nullptr);
    for (std::size_t j = 0; j < x.size(); ++j) zq->app_x[j] = x[j];
    zq->opt.feastol = 1e-6;
    zq->opt.feastolabs = 1e-3;
    zq->tail.feas_error_scale = 1.0;
  }
  ~Point() { ZQ_free(&zq); }
  Point(Point const&) = delete;
  Point& operator=(Point const&) = delete;
};

TEST(CutPool, AdmitsOnlyViolationsAboveTheTolerance) {
  Point p({1e-6, 2e-6, 0.5, 0, 0});
  CutPool pool(p.zq);
  // x0 <= 0 is violated by exactly 1e-6: refused; x1 <= 0 by 2e-6: admitted.
  EXPECT_EQ(pool.add(cut({0}, {1.0}, 0.0)), -1);
  Shared const admitted = cut({1}, {1.0}, 0.0);
  EXPECT_EQ(pool.add(admitted), 0);
  // The smaller tolerance counts: feastolabs 1e-7 admits the first.
  p.zq->opt.feastolabs = 1e-7;
  EXPECT_EQ(pool.add(cut({0}, {1.0}, 0.0)), 0);
  // A feasibility scale of 10 makes feastol count 1e-5: 2e-6 is refused.
  p.zq->opt.feastolabs = 1e-3;
  p.zq->tail.feas_error_scale = 10.0;
  EXPECT_EQ(pool.add(cut({1}, {1.0}, 0.0)), -1);
  // A satisfied cut is refused even with both tolerances 0.
  p.zq->opt.feastol = p.zq->opt.feastolabs = 0.0;
  EXPECT_EQ(pool.add(cut({2}, {1.0}, 0.5)), -1);
  EXPECT_EQ(pool.get_cuts().size(), 2u);
}

TEST(CutPool, GroupsByIndexPatternAndKeepsEveryAdmission) {
  Point p({0, 1, 0, 0, 1});
  EXPECT_TRUE(CutPool(p.zq).get_cuts().empty());
  CutPool pool(p.zq);
  Shared const a = cut({1, 4}, {1.0, 1.0}, 1.0);
  Shared const other = cut({4, 1}, {1.0, 2.0}, 1.0);
  Shared const b = cut({1, 4}, {2.0, 1.0}, 1.0);
  for (Shared const& c : {a, other, b, a}) EXPECT_EQ(pool.add(c), 0);
  std::vector<Shared> const all = pool.get_cuts();
  ASSERT_EQ(all.size(), 4u);
  // The pattern (1, 4) holds a, b, a in admission order; (4, 1) is a group
  // of its own.
  std::vector<Shared> same;
  for (Shared const& c : all)
    if (c->variable_indices == std::vector<int>{1, 4}) same.push_back(c);
  EXPECT_EQ(same, (std::vector<Shared>{a, b, a}));
  auto const at = std::find(all.begin(), all.end(), a);
  ASSERT_NE(at, all.end());
  EXPECT_EQ(*(at + 1), b);
  EXPECT_EQ(*(at + 2), a);
}

TEST(CutPool, IndexPatternHashFollowsTheIndicesInOrder) {
  zoquel::IndexPatternHash const hash;
  EXPECT_EQ(hash({1, 4}), hash(std::vector<int>{1, 4}));
  EXPECT_NE(hash({1, 4}), hash({4, 1}));
  // The seed starts at the length: an empty pattern hashes to 0.
  EXPECT_EQ(hash({}), 0u);
}

TEST(CheckCut, RaisesWhenTheKnownSolutionIsCutOffBeyond1e6) {
  mipfix::Host host(mipfix::Host::Kind::Milp);
  mipfix::Machine machine(host.zq, 1);
  Shared const x0AtMostZero = cut({0}, {1.0}, 0.0);
  zoquel::check_cut(nullptr, *x0AtMostZero);
  double const within[2] = {1e-6, 0.0}, beyond[2] = {2e-6, 0.0};
  double const cons[1] = {0.0};
  zoquel::Solution const passes(machine, within, cons, 0.0, 0.0, 0.0, "KNOWN");
  EXPECT_NO_THROW(zoquel::check_cut(&passes, *x0AtMostZero));
  zoquel::Solution const cutOff(machine, beyond, cons, 0.0, 0.0, 0.0, "KNOWN");
  try {
    zoquel::check_cut(&cutOff, *x0AtMostZero);
    ADD_FAILURE() << "no exception";
  } catch (std::logic_error const& e) {
    std::string const text = e.what();
    EXPECT_EQ(text.rfind("Type: Gomory\n", 0), 0u) << text;
    EXPECT_NE(text.find("\nViolation: 2e-06\n"), std::string::npos) << text;
  }
}

}  // namespace
