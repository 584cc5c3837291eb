// RENS and RINS: which variables each fixes, the options and cutoff of
// their nested search, whole runs, and the queue slot a newer RENS takes.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "core/context.h"
#include "treesearch/heuristics/heuristics_fixture.h"
#include "treesearch/heuristics/nested_mip.h"
#include "treesearch/heuristics/rens_rins_tasks.h"
#include "treesearch/search/mip_fixture_util.h"
#include "treesearch/search/solution.h"

namespace {

using heurfix::Model;
using heurfix::Row;
using mipfix::FunctionTask;
using mipfix::Machine;
using Point = std::vector<double>;

constexpr double kInf = 1e30;

// Writes the relaxation point the tasks copy from a node context.
void setPoint(ZQ_context* zq, Point const& x) {
  ASSERT_NE(zq->app_x, nullptr);
  std::copy(x.begin(), x.end(), zq->app_x);
}

struct Bounds {
  double lo, up;
  bool operator==(Bounds const& o) const { return lo == o.lo && up == o.up; }
};
std::ostream& operator<<(std::ostream& s, Bounds const& b) { return s << "[" << b.lo << ", " << b.up << "]"; }

TEST(Rens, FixesNearIntegersAndOnlyTightens) {
  // Integers (the fourth one in [3, 5]) and one continuous variable near an
  // integer.
  Point const lo = {0, 0, 0, 3, 0}, up = {5, 5, 5, 5, 5};
  std::vector<int> const types = {1, 1, 1, 1, 0};
  Model host(lo, up, types);
  Model sub(lo, up, types);
  Machine m(host.zq, 1);
  FunctionTask creator(m, {});
  setPoint(host.zq, {2.005, 1.995, 2.3, 2.0, 3.0});
  zoquel::RensTask rens(creator, nullptr, 0, host.zq);
  rens.fix(sub.zq);
  std::vector<Bounds> got;
  for (int j = 0; j < 5; ++j) got.push_back({sub.zq->app_xLoBnds[j], sub.zq->app_xUpBnds[j]});
  // 2 against [3, 5] gives the empty intersection [3, 2]: RENS never
  // widens a bound.
  EXPECT_EQ(got, (std::vector<Bounds>{{2, 2}, {2, 2}, {0, 5}, {3, 2}, {0, 5}}));
}

TEST(Rins, FixesWhereRelaxationAndReferenceAgree) {
  struct Case {
    double relaxation, reference;
    Bounds expected;
  };
  std::vector<Case> const cases = {
      {2.6, 3, {0, 5}},       // same nearest integer, but 0.4 away
      {2.004, 3.2, {0, 5}},   // near 2, the reference rounds to 3
      {2.996, 3.2, {3, 3}},   // near 3 and the reference rounds to 3
      {2.5, 2, {0, 5}},       // ties go to the even 2, but 0.5 away
      {4.0, 4.5, {4, 4}},     // the reference's tie goes to the even 4
  };
  Point lo, up, relaxation, reference;
  std::vector<int> types;
  for (Case const& c : cases) {
    lo.push_back(0);
    up.push_back(5);
    types.push_back(1);
    relaxation.push_back(c.relaxation);
    reference.push_back(c.reference);
  }
  Model host(lo, up, types);
  Model sub(lo, up, types);
  Machine m(host.zq, 1);
  FunctionTask creator(m, {});
  setPoint(host.zq, relaxation);
  zoquel::RinsTask rins(creator, nullptr, 0, host.zq, reference.data());
  rins.fix(sub.zq);
  for (std::size_t j = 0; j < cases.size(); ++j)
    EXPECT_EQ((Bounds{sub.zq->app_xLoBnds[j], sub.zq->app_xUpBnds[j]}), cases[j].expected) << j;
}

struct Probed {
  std::string tag;
  int branchrule, restart, feaspump, misqp, maxnodes, terminate, rootalg, clique, lns;
  double cutoff;
};
std::vector<Probed>* probed = nullptr;
void probe(ZQ_context* sub, char const* tag) {
  probed->push_back({tag, sub->opt.mip_branchrule, sub->opt.mip_restart, sub->opt.mip_heuristic_feaspump,
                     sub->opt.mip_heuristic_misqp, int(sub->opt.mip_maxnodes), sub->opt.mip_terminate,
                     sub->opt.mip_rootalg, sub->opt.mip_clique, sub->opt.mip_heuristic_lns, sub->opt.mip_cutoff});
}

struct Outcome {
  long long rens = 0, rins = 0;
  std::vector<std::string> tags;
  std::vector<Probed> probes;
};

// min -x0 - 2 x1, x0 integer in [0, 10], x1 binary, x0 + x1 <= 3.5; the
// relaxation point (2.003, 1) and the reference (2, 1): both tasks fix both
// variables and their nested search finds (2, 1) at its root.
template <class Add>
Outcome run(Add add) {
  mipfix::Host host(mipfix::Host::Kind::Milp);
  ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_METHOD, 1);
  ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_NODEALG, 1);
  ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_HEURISTIC_LNS, 3);
  ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_CLIQUE, 1);
  setPoint(host.zq, {2.003, 1});
  Outcome o;
  probed = &o.probes;
  zoquel::nested_solve_probe_seam().store(probe);
  Machine m(host.zq, 1);
  Point const reference = {2, 1};
  m.add_task(nullptr, std::make_unique<FunctionTask>(m, [&](FunctionTask& t, mipfix::DynamicData&) {
    add(t, host.zq, reference.data());
  }));
  m.run();
  zoquel::nested_solve_probe_seam().store(nullptr);
  auto const& record = m.get_current_time_stamp_data();
  o.rens = record.heuristic_infos[zoquel::kHeuristicRens].number_of_calls;
  o.rins = record.heuristic_infos[zoquel::kHeuristicRins].number_of_calls;
  for (auto const& s : record.solution_pool->solutions)
    o.tags.push_back(static_cast<zoquel::Solution const&>(*s).tag);
  return o;
}

TEST(RensRinsRuns, NestedSearchesFindATaggedPointUnderTheirOptions) {
  for (std::string const tag : {"RENS", "RINS"}) {
    SCOPED_TRACE(tag);
    Outcome const o = run([&](FunctionTask& t, ZQ_context* host, double const* reference) {
      if (tag == "RENS")
        t.add_task(std::make_unique<zoquel::RensTask>(t, nullptr, 0, host));
      else
        t.add_task(std::make_unique<zoquel::RinsTask>(t, nullptr, 0, host, reference));
    });
    EXPECT_EQ(o.rens, tag == "RENS" ? 1 : 0);
    EXPECT_EQ(o.rins, tag == "RINS" ? 1 : 0);
    ASSERT_EQ(o.probes.size(), 1u);
    Probed const& p = o.probes[0];
    EXPECT_EQ(p.tag, tag);
    EXPECT_EQ(p.branchrule, 1);
    EXPECT_EQ(p.restart, 0);
    EXPECT_EQ(p.feaspump, 0);
    EXPECT_EQ(p.misqp, 0);
    EXPECT_EQ(p.maxnodes, 2);
    EXPECT_EQ(p.terminate, 1);
    EXPECT_EQ(p.rootalg, 1);
    // Nothing else is switched off: cuts and neighbourhood searches keep
    // the copy's own settings.
    EXPECT_NE(p.clique, 0);
    EXPECT_NE(p.lns, 0);
    EXPECT_GE(p.cutoff, 1e20);  // an empty pool sets no cutoff
    EXPECT_EQ(o.tags, (std::vector<std::string>{tag}));
  }
}

TEST(RensRinsRuns, SecondRensWaitingInItsSlotReplacesTheFirst) {
  Outcome const o = run([](FunctionTask& t, ZQ_context* host, double const*) {
    auto first = std::make_unique<zoquel::RensTask>(t, nullptr, 0, host);
    first->node_limit = 7;
    t.add_task(std::move(first));
    t.add_task(std::make_unique<zoquel::RensTask>(t, nullptr, 0, host));
  });
  EXPECT_EQ(o.rens, 1);
  ASSERT_EQ(o.probes.size(), 1u);
  EXPECT_EQ(o.probes[0].maxnodes, 2);
}

}  // namespace
