// Pieces of a cutting-plane round: the selection of non-parallel cuts under
// the non-zero limit, the families taken from the separators, the probing
// mark of an infeasible node and the relaxations it closes a node on, and
// the bookkeeping of a round's cuts by their multipliers.
#include <coin/CglProbing.hpp>
#include <coin/CglTreeInfo.hpp>
#include <coin/CoinPackedMatrix.hpp>
#include <coin/OsiClpSolverInterface.hpp>
#include <coin/OsiCuts.hpp>
#include <gtest/gtest.h>

#include <cfloat>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/context.h"
#include "cuts/cut_pool.h"
#include "options/options.h"
#include "treesearch/node/cuts/rounds.h"
#include "treesearch/node/node_task.h"
#include "treesearch/search/mip_fixture_util.h"
#include "zoquel.h"

namespace {

using zoquel::Cut;
using zoquel::CutType;
using Shared = std::shared_ptr<Cut const>;

Shared cut(CutType type, std::vector<int> const& indices, std::vector<double> const& values, double upper) {
  return std::make_shared<Cut const>(type, -DBL_MAX, upper, indices, values);
}

TEST(CutSelection, ParallelToAKeptCutIsSkippedItsNegationIsNot) {
  std::vector<double> const x = {1, 1};
  Shared const kept = cut(CutType::Gomory, {0, 1}, {1, 1}, 1.0);
  Shared const same = cut(CutType::Gomory, {0, 1}, {1, 1}, 0.5);
  // -x0 - x1 <= -3, the opposite direction.
  Shared const negation = cut(CutType::Gomory, {0, 1}, {-1, -1}, -3.0);
  std::vector<Shared> list = {kept};
  std::vector<Shared> const selected = zoquel::select_cuts({same, negation}, x.data(), 100, list);
  EXPECT_EQ(selected, std::vector<Shared>{negation});
  EXPECT_EQ(list, (std::vector<Shared>{kept, negation}));
}

TEST(CutSelection, NonZeroLimitIsTestedBeforeEachAddition) {
  // Three 8-term cuts on disjoint variables, each violated at x = 1; the
  // limit of 10 terms lets a second one in (8 before it), not a third (16).
  std::vector<double> const x(24, 1.0);
  std::vector<Shared> candidates;
  for (int k = 0; k < 3; ++k) {
    std::vector<int> indices;
    for (int j = 0; j < 8; ++j) indices.push_back(8 * k + j);
    // Decreasing violation: the first candidate is the most violated.
    candidates.push_back(cut(CutType::Knapsack, indices, std::vector<double>(8, 1.0), 4.0 + k));
  }
  std::vector<Shared> list;
  std::vector<Shared> const selected = zoquel::select_cuts({candidates[2], candidates[0], candidates[1]}, x.data(),
                                                           10, list);
  EXPECT_EQ(selected, (std::vector<Shared>{candidates[0], candidates[1]}));
}

TEST(CutSelection, SeparatorFamilies) {
  struct Case {
    int code;
    CutType type;
    bool kept;
  };
  for (Case const& c : {Case{kZqCutKnapsack, CutType::Knapsack, false}, Case{kZqCutZeroHalf, CutType::ZeroHalf, false},
                        Case{kZqCutGomory, CutType::Gomory, true}, Case{kZqCutClique, CutType::Clique, false},
                        Case{kZqCutMir, CutType::MixedIntegerRounding, false},
                        Case{kZqCutLiftProject, CutType::LiftAndProject, true}}) {
    SCOPED_TRACE(c.code);
    bool kept = !c.kept;
    EXPECT_EQ(zoquel::pool_family_type(c.code, &kept), c.type);
    EXPECT_EQ(kept, c.kept);
  }
  bool kept = false;
  try {
    zoquel::pool_family_type(9, &kept);
    ADD_FAILURE() << "no exception";
  } catch (std::runtime_error const& e) {
    EXPECT_STREQ(e.what(), "Unknown cut family: '9'");
  }
}

TEST(CutSelection, CglGeneratorsByFamilyOptionNodeAndBasis) {
  using G = zoquel::CglGenerator;
  using List = std::vector<G>;
  auto options = [](int clique, int knapsack, int mir, int zerohalf, int flowcover, int probing) {
    ZqOptions o{};
    o.mip_clique = clique;
    o.mip_knapsack = knapsack;
    o.mip_mir = mir;
    o.mip_zerohalf = zerohalf;
    o.mip_cut_flowcover = flowcover;
    o.mip_cut_probing = probing;
    return o;
  };
  struct Case {
    char const* name;
    ZqOptions o;
    bool root, basis;
    List expected;
  };
  Case const cases[] = {
      {"every family at every node, with basis", options(2, 2, 2, 2, 2, 2), false, true,
       {G::Clique, G::KnapsackCover, G::MixedIntegerRounding, G::TwoStepMir, G::ZeroHalf, G::FlowCover, G::Probing}},
      {"two-step MIR only with the basis", options(0, 0, 2, 0, 0, 0), true, false, {G::MixedIntegerRounding}},
      {"root-only clique at the root", options(1, 0, 0, 0, 0, 0), true, false, {G::Clique}},
      {"root-only clique below the root", options(1, 0, 0, 0, 0, 0), false, false, {}},
      {"clique at every node below the root", options(2, 0, 0, 0, 0, 0), false, false, {G::Clique}},
      {"automatic and unknown values run nothing", options(-1, 3, -1, 7, 0, 0), true, true, {}},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(zoquel::node_generators(c.o, c.root, c.basis), c.expected);
  }
}

TEST(CutSelection, ProbingMarkOfAnInfeasibleNode) {
  EXPECT_TRUE(zoquel::is_infeasibility_mark('R', 0.0, -DBL_MAX));
  EXPECT_FALSE(zoquel::is_infeasibility_mark('L', 0.0, -DBL_MAX));
  EXPECT_FALSE(zoquel::is_infeasibility_mark('R', 1.0, -DBL_MAX));
  EXPECT_FALSE(zoquel::is_infeasibility_mark('R', 0.0, 0.0));
}

// A solved context of two constraints whose multipliers are then set to
// 0.01 and -0.02, as a node's sub-problem holding two round cuts.
struct SolvedWithTwoCuts {
  ZQ_context* zq = nullptr;
  SolvedWithTwoCuts() {
    EXPECT_EQ(ZQ_new(&zq), 0);
    ZQ_set_int_param(zq, ZQ_PARAM_OUTLEV, 0);
    ZQ_add_vars(zq, 2, nullptr);
    int const v[2] = {0, 1};
    double const lo[2] = {0, 0}, up[2] = {1, 1};
    ZQ_set_var_lobnds(zq, 2, v, lo);
    ZQ_set_var_upbnds(zq, 2, v, up);
    ZQ_add_cons(zq, 2, nullptr);
    int const r[2] = {0, 1};
    double const a[2] = {1, 1};
    ZQ_add_con_linear_struct(zq, 2, r, v, a);
    ZQ_set_con_upbnd(zq, 0, 0.5);
    ZQ_set_con_upbnd(zq, 1, 0.5);
    double const c[2] = {-1, -1};
    ZQ_add_obj_linear_struct(zq, 2, v, c);
    EXPECT_EQ(ZQ_solve(zq), 0);
    EXPECT_NE(zq->lambda, nullptr);
    zq->lambda[0] = 0.01;
    zq->lambda[1] = -0.02;
  }
  ~SolvedWithTwoCuts() { ZQ_free(&zq); }
  SolvedWithTwoCuts(SolvedWithTwoCuts const&) = delete;
  SolvedWithTwoCuts& operator=(SolvedWithTwoCuts const&) = delete;
};

TEST(RoundCuts, InactiveCutsByTheirMultipliers) {
  mipfix::Host host(mipfix::Host::Kind::Milp);
  mipfix::Machine m(host.zq, 1);
  mipfix::OfflineTask offline(m);
  zoquel::NodeTask task(offline.task, m.create_root(0, 0), -1, nullptr);
  zoquel::NodeTaskDynamicData data(&task);
  SolvedWithTwoCuts s;
  Shared const a = cut(CutType::Knapsack, {0}, {1}, 0.5);
  Shared const b = cut(CutType::Clique, {1}, {1}, 0.5);

  zoquel::RoundCutList list = {a, b};
  task.count_cuts(data, s.zq, list);
  EXPECT_EQ(data.number_of_counted_tree_nodes, 1);
  EXPECT_EQ(data.number_of_counted_root_rounds, 1);
  zoquel::CutInfo const& knapsack = data.cut_infos[int(CutType::Knapsack)];
  zoquel::CutInfo const& clique = data.cut_infos[int(CutType::Clique)];
  EXPECT_EQ(knapsack.tree_in, 1);
  EXPECT_EQ(knapsack.root_in, 1);
  EXPECT_EQ(knapsack.tree_active, 0);
  EXPECT_EQ(clique.tree_in, 1);
  EXPECT_EQ(clique.tree_active, 1);
  EXPECT_EQ(clique.root_active, 1);

  // 0.01 is not above 0.01: removed; -0.02 stays.
  task.remove_inactive_cuts(s.zq, list);
  EXPECT_EQ(list, zoquel::RoundCutList{b});

  // Three cuts on two constraints: the first one's multiplier has no index.
  zoquel::RoundCutList tooMany = {a, a, b};
  try {
    task.remove_inactive_cuts(s.zq, tooMany);
    ADD_FAILURE() << "no exception";
  } catch (std::runtime_error const& e) {
    std::string const text = e.what();
    EXPECT_EQ(text.rfind("Failed in 'process' (ZQ_get_con_dual_value); zoquel_return_code: '-", 0), 0u) << text;
    EXPECT_EQ(text.substr(text.size() - 3), "'.'") << text;
  }
}

// Families the stand-in separators put into the round's hashed pool, each
// as the cut x0 <= 1.
std::vector<int> separatedFamilies;

int standInSeparators(ZQ_context*, ZQ_context*, int, ZqCutPool* pool, double const*, double const*) {
  int const vars[1] = {0};
  double const vals[1] = {1.0};
  for (int family : separatedFamilies) {
    int index = -1;
    poolAddCutOne(pool, &index);
    poolSetCutScope(pool, index, kZqCutLocal);
    poolSetCutFamily(pool, index, family);
    poolAddCutLinStructOne(pool, 1, index, vars, vals, -DBL_MAX, 1.0);
  }
  return 0;
}

// A root round without a linear relaxation: the separators' Gomory cut is
// counted and joins the new root cuts although the pool refuses it (x0 is
// 0.5); their zero-half cut is dropped uncounted; an unknown family ends the
// round.
TEST(RoundCuts, SeparatorsCutsAtTheRoot) {
  mipfix::Host host(mipfix::Host::Kind::Milp);
  mipfix::Machine m(host.zq, 1);
  mipfix::OfflineTask offline(m);
  zoquel::NodeTask task(offline.task, m.create_root(0, 0), -1, nullptr);
  zoquel::NodeTaskDynamicData data(&task);
  data.time_stamp_data = &offline.record;
  SolvedWithTwoCuts s;
  zoquel::SeparationRoutine const saved = zoquel::separation_routine_seam().load();
  zoquel::separation_routine_seam().store(standInSeparators);
  std::shared_ptr<zoquel::Solution> best;

  separatedFamilies = {kZqCutZeroHalf, kZqCutGomory};
  zoquel::RoundCutList list;
  EXPECT_FALSE(task.run_cutting_planes(data, s.zq, nullptr, false, list, best));
  EXPECT_TRUE(list.empty());
  zoquel::CutInfo const& gomory = data.cut_infos[int(CutType::Gomory)];
  EXPECT_EQ(gomory.root_generated, 1);
  EXPECT_EQ(gomory.tree_generated, 1);
  EXPECT_EQ(gomory.tree_added, 0);
  EXPECT_EQ(data.cut_infos[int(CutType::ZeroHalf)].tree_generated, 0);
  ASSERT_EQ(data.cuts.size(), 1u);
  EXPECT_EQ(data.cuts[0]->type, CutType::Gomory);
  EXPECT_EQ(data.cuts[0]->upper_bound, 1.0);
  EXPECT_EQ(data.number_of_root_cut_rounds, 1);

  separatedFamilies = {9};
  try {
    task.run_cutting_planes(data, s.zq, nullptr, false, list, best);
    ADD_FAILURE() << "no exception";
  } catch (std::runtime_error const& e) {
    EXPECT_STREQ(e.what(), "Unknown cut family: '9'");
  }
  zoquel::separation_routine_seam().store(saved);
}

int noSeparators(ZQ_context*, ZQ_context*, int, ZqCutPool*, double const*, double const*) { return 0; }

// x - 97 y <= -1e-5 with x >= 0 and y <= 0.5, y integer: probing finds no
// value of y and marks the node infeasible. A relaxation assembled from a
// node's sub-problem gets such a row from x - 97 y <= 0 when the values it is
// assembled from were evaluated at another point than its own.
std::unique_ptr<OsiClpSolverInterface> shiftedBigMRow() {
  auto solver = std::make_unique<OsiClpSolverInterface>();
  double const colLo[2] = {0, 0}, colUp[2] = {10, 1}, cost[2] = {0, 0};
  CoinPackedMatrix matrix(false, 0, 0);
  matrix.setDimensions(0, 2);
  int const both[2] = {0, 1}, yOnly[1] = {1};
  double const bigM[2] = {1, -97}, one[1] = {1};
  matrix.appendRow(2, both, bigM);
  matrix.appendRow(1, yOnly, one);
  double const rowLo[2] = {-DBL_MAX, -DBL_MAX}, rowUp[2] = {-1e-5, 0.5};
  solver->loadProblem(matrix, colLo, colUp, cost, rowLo, rowUp);
  solver->setInteger(1);
  double const start[2] = {0, 0.5};
  solver->setColSolution(start);
  return solver;
}

// Probing's mark closes the node on the node's own solved LP (with its
// basis) and not on an assembled relaxation, where the round goes on
// without probing's cuts.
TEST(RoundCuts, ProbingInfeasibilityClosesOnlyTheNodesOwnLp) {
  {
    // The fixture itself: probing does mark it.
    auto solver = shiftedBigMRow();
    CglProbing probing;
    OsiCuts found;
    probing.generateCuts(*solver, found, CglTreeInfo());
    bool marked = false;
    for (int k = 0; k < found.sizeRowCuts(); ++k)
      marked = marked || zoquel::is_infeasibility_mark(found.rowCut(k).sense(), found.rowCut(k).rhs(),
                                                       found.rowCut(k).range());
    ASSERT_TRUE(marked);
  }
  zoquel::SeparationRoutine const saved = zoquel::separation_routine_seam().load();
  zoquel::separation_routine_seam().store(noSeparators);
  for (bool ownLp : {true, false}) {
    SCOPED_TRACE(ownLp ? "the node's own LP" : "an assembled relaxation");
    mipfix::Host host(mipfix::Host::Kind::Milp);
    for (int family : {ZQ_PARAM_MIP_CLIQUE, ZQ_PARAM_MIP_KNAPSACK, ZQ_PARAM_MIP_MIR, ZQ_PARAM_MIP_ZEROHALF,
                       ZQ_PARAM_MIP_CUT_FLOWCOVER})
      ASSERT_EQ(ZQ_set_int_param(host.zq, family, 0), 0);
    ASSERT_EQ(ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_CUT_PROBING, 1), 0);
    mipfix::Machine m(host.zq, 1);
    mipfix::OfflineTask offline(m);
    std::shared_ptr<zoquel::NodeNLPBB> const root = m.create_root(0, 0);
    double const before = root->bound;
    zoquel::NodeTask task(offline.task, root, -1, nullptr);
    zoquel::NodeTaskDynamicData data(&task);
    data.time_stamp_data = &offline.record;
    SolvedWithTwoCuts s;
    std::shared_ptr<zoquel::Solution> best;
    zoquel::RoundCutList list;
    auto solver = shiftedBigMRow();
    EXPECT_EQ(task.run_cutting_planes(data, s.zq, solver.get(), ownLp, list, best), ownLp);
    if (ownLp) {
      EXPECT_EQ(root->bound, std::numeric_limits<double>::infinity());
    } else {
      EXPECT_EQ(root->bound, before);
      EXPECT_EQ(data.cut_infos[int(CutType::Probing)].tree_generated, 0);
      EXPECT_TRUE(list.empty());
    }
  }
  zoquel::separation_routine_seam().store(saved);
}

}  // namespace
