// Cut statistics and cutting-plane rounds of a node. A round gathers the
// search's global cuts, the separators' cuts, the Cgl generators' cuts on
// the node's linear relaxation and the host's user cuts, admits those
// violated at the node's point, selects non-parallel ones by decreasing
// normalised violation and, when it selected any, continues the node in a
// task of the next round whose sub-problem holds them.
#include "treesearch/node/cuts/rounds.h"

#include <coin/CglClique.hpp>
#include <coin/CglFlowCover.hpp>
#include <coin/CglKnapsackCover.hpp>
#include <coin/CglMixedIntegerRounding2.hpp>
#include <coin/CglProbing.hpp>
#include <coin/CglTreeInfo.hpp>
#include <coin/CglTwomir.hpp>
#include <coin/CglZeroHalf.hpp>
#include <coin/OsiCuts.hpp>
#include <coin/OsiRowCut.hpp>
#include <coin/OsiSolverInterface.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <limits>
#include <stdexcept>
#include <string>

#include "core/context.h"
#include "cuts/cut_pool.h"
#include "cuts/separation.h"
#include "runtime/alloc.h"
#include "treesearch/framework/decimal.h"
#include "treesearch/node/cuts/cut_pool.h"
#include "treesearch/node/node_heuristics.h"
#include "treesearch/node/node_task.h"
#include "treesearch/search/node.h"
#include "treesearch/search/solution.h"
#include "zoquel.h"

namespace zoquel {

namespace {

constexpr double kParallelCosine = 0.9;
constexpr double kActiveMultiplier = 0.01;
constexpr int kRootOnly = 1;
constexpr int kEveryNode = 2;

int default_separation(ZQ_context* host, ZQ_context* node, int is_root, ZqCutPool* pool, double const* x,
                       double const* lambda) {
  return minlpCallCutSeparation(host, node, is_root, pool, x, lambda, nullptr, 1);
}

// Frees the separators' pool on every way out of a round.
struct SeparatorPool {
  ZqCutPool* pool;
  ~SeparatorPool() {
    if (!pool) return;
    poolFree(pool);
    void* p = pool;
    zql_free(&p);
  }
};

bool family_runs(int option, bool root) { return option == kEveryNode || (option == kRootOnly && root); }

double con_multiplier(ZQ_context* ctx, long long index) {
  double v = 0.0;
  int const code = ZQ_get_con_dual_value(ctx, int(index), &v);
  if (code != 0)
    throw std::runtime_error("Failed in 'process' (ZQ_get_con_dual_value); zoquel_return_code: '" +
                             treesearch::decimal(code) + "'.'");
  return v;
}

int kept_variable_count(ZQ_context const* ctx) {
  int count = 0;
  for (int j = 0; j < ctx->app_n; ++j)
    if (!ctx->var_removed || ctx->var_removed[j] == 0) ++count;
  return count;
}

}  // namespace

std::vector<CglGenerator> node_generators(ZqOptions const& o, bool root, bool has_basis) {
  std::vector<CglGenerator> list;
  if (family_runs(o.mip_clique, root)) list.push_back(CglGenerator::Clique);
  if (family_runs(o.mip_knapsack, root)) list.push_back(CglGenerator::KnapsackCover);
  if (family_runs(o.mip_mir, root)) list.push_back(CglGenerator::MixedIntegerRounding);
  if (family_runs(o.mip_mir, root) && has_basis) list.push_back(CglGenerator::TwoStepMir);
  if (family_runs(o.mip_zerohalf, root)) list.push_back(CglGenerator::ZeroHalf);
  if (family_runs(o.mip_cut_flowcover, root)) list.push_back(CglGenerator::FlowCover);
  if (family_runs(o.mip_cut_probing, root)) list.push_back(CglGenerator::Probing);
  return list;
}

std::atomic<SeparationRoutine>& separation_routine_seam() {
  static std::atomic<SeparationRoutine> routine{default_separation};
  return routine;
}

bool is_infeasibility_mark(char sense, double rhs, double range) {
  return sense == 'R' && rhs == 0.0 && range == -DBL_MAX;
}

CutType pool_family_type(int code, bool* kept) {
  switch (code) {
    case kZqCutKnapsack: *kept = false; return CutType::Knapsack;
    case kZqCutZeroHalf: *kept = false; return CutType::ZeroHalf;
    case kZqCutGomory: *kept = true; return CutType::Gomory;
    case kZqCutClique: *kept = false; return CutType::Clique;
    case kZqCutMir: *kept = false; return CutType::MixedIntegerRounding;
    case kZqCutLiftProject: *kept = true; return CutType::LiftAndProject;
    default: throw std::runtime_error("Unknown cut family: '" + treesearch::decimal(code) + "'");
  }
}

std::vector<std::shared_ptr<Cut const>> select_cuts(std::vector<std::shared_ptr<Cut const>> candidates,
                                                    double const* x, long long nnz_limit,
                                                    std::vector<std::shared_ptr<Cut const>>& list) {
  std::vector<std::pair<double, std::shared_ptr<Cut const>>> scored;
  scored.reserve(candidates.size());
  for (auto& cut : candidates) scored.emplace_back(cut->compute_violation(x), std::move(cut));
  std::stable_sort(scored.begin(), scored.end(), [](auto const& a, auto const& b) { return a.first > b.first; });
  std::vector<std::shared_ptr<Cut const>> selected;
  long long total = 0;
  for (auto& [violation, cut] : scored) {
    bool parallel = false;
    for (auto const& kept : list)
      if (kept && cut->compute_angle(*kept) > kParallelCosine) {
        parallel = true;
        break;
      }
    if (parallel) continue;
    if (total > nnz_limit) break;
    total += (long long)cut->variable_indices.size();
    list.push_back(cut);
    selected.push_back(cut);
  }
  return selected;
}

void NodeTask::count_cuts(NodeTaskDynamicData& data, ZQ_context* ctx, RoundCutList& cuts) {
  bool const root = is_root();
  data.number_of_counted_tree_nodes += 1;
  if (root) data.number_of_counted_root_rounds += 1;
  long long const n = (long long)cuts.size();
  long long const m = ctx->app_m;
  for (long long i = 0; i < n; ++i) {
    Cut const* cut = cuts[std::size_t(i)].get();
    if (!cut) continue;
    CutInfo& info = data.cut_infos[int(cut->type)];
    info.tree_in += 1;
    if (root) info.root_in += 1;
    if (std::fabs(con_multiplier(ctx, m - n + i)) > kActiveMultiplier) {
      info.tree_active += 1;
      if (root) info.root_active += 1;
    }
  }
}

void NodeTask::remove_inactive_cuts(ZQ_context* ctx, RoundCutList& cuts) {
  long long const n = (long long)cuts.size();
  long long const m = ctx->app_m;
  for (long long i = 0; i < n; ++i) {
    if (!cuts[std::size_t(i)]) continue;
    // A NaN multiplier fails the test too.
    if (!(std::fabs(con_multiplier(ctx, m - n + i)) > kActiveMultiplier)) cuts[std::size_t(i)].reset();
  }
  cuts.erase(std::remove(cuts.begin(), cuts.end(), nullptr), cuts.end());
}

bool integer_bounds_in_range(OsiSolverInterface const& solver) {
  double const infinity = solver.getInfinity();
  double const* lo = solver.getColLower();
  double const* up = solver.getColUpper();
  for (int j = 0; j < solver.getNumCols(); ++j) {
    if (!solver.isInteger(j)) continue;
    for (double b : {lo[j], up[j]})
      if (std::fabs(b) < infinity && std::fabs(b) > kCglIntegerBoundLimit) return false;
  }
  return true;
}

bool NodeTask::run_cutting_planes(NodeTaskDynamicData& data, ZQ_context* ctx, OsiSolverInterface* solver,
                                  bool has_basis, RoundCutList& cuts, std::shared_ptr<Solution>& best) {
  MachineGlobalData& machine = get_machine();
  ZQ_context* const H = machine.context;
  bool const root = is_root();
  Solution const* known = machine.debug_solution.get();
  double const* x = ctx->app_x;

  auto generated = [&](CutType type) {
    CutInfo& info = data.cut_infos[int(type)];
    if (root) info.root_generated += 1;
    info.tree_generated += 1;
  };

  CutPool pool(ctx);

  // The search's global cuts.
  for (std::shared_ptr<Cut const> const& cut : data.start_data().cuts) {
    check_cut(known, *cut);
    pool.add(cut);
  }

  // The separators' cuts: only their Gomory and lift-and-project cuts are
  // kept, the other families come from the Cgl generators.
  {
    SeparatorPool separated{poolInit(ctx, nullptr, 2, 1024)};
    separation_routine_seam().load()(H, ctx, root ? 1 : 0, separated.pool, x, ctx->lambda);
    int const count = poolGetNumCuts(separated.pool);
    int const* ptrs = poolGetCutPtrs(separated.pool);
    int const* vars = poolGetCutVars(separated.pool);
    double const* vals = poolGetCutValues(separated.pool);
    for (int c = 0; c < count; ++c) {
      int const begin = ptrs[c], end = ptrs[c + 1];
      if (end <= begin) continue;
      double const lo = poolGetCutLb(separated.pool, c), up = poolGetCutUb(separated.pool, c);
      std::vector<int> indices(vars + begin, vars + end);
      std::vector<double> values(vals + begin, vals + end);
      bool kept = false;
      CutType const type = pool_family_type(poolGetCutFamily(separated.pool, c), &kept);
      if (!kept) continue;
      generated(type);
      std::shared_ptr<Cut const> const cut(new Cut(type, lo, up, indices, values));
      pool.add(cut);
      if (root) data.cuts.push_back(cut);
    }
  }

  // The Cgl generators on the linear relaxation, which must not see an
  // integer column with a finite bound beyond the range where integrality
  // is kept (their rounding of such bounds breaks their own checks).
  // Probing's proof of infeasibility closes the node only on the node's own
  // solved LP. A relaxation assembled from the sub-problem's values at its
  // point shifts each linear row by the error of those values, and a row
  // a x - M y <= 0 with x >= 0 moved to a small negative right-hand side
  // forbids y = 0: there the mark is no proof, and probing's cuts of that
  // call, found by the same propagation, are dropped with it.
  if (solver && integer_bounds_in_range(*solver)) {
    int const keptColumns = kept_variable_count(ctx);
    auto run = [&](CglCutGenerator& generator, CutType type) -> bool {
      OsiCuts found;
      CglTreeInfo info;
      generator.generateCuts(*solver, found, info);
      if (type == CutType::Probing) {
        bool marked = false;
        for (int k = 0; k < found.sizeRowCuts() && !marked; ++k) {
          OsiRowCut const& row = found.rowCut(k);
          marked = is_infeasibility_mark(row.sense(), row.rhs(), row.range());
        }
        if (marked) {
          if (!has_basis) return false;
          get_node()->bound = machine.is_maximising() ? -std::numeric_limits<double>::infinity()
                                                      : std::numeric_limits<double>::infinity();
          return true;
        }
      }
      for (int k = 0; k < found.sizeRowCuts(); ++k) {
        OsiRowCut& row = found.rowCut(k);
        // A row cut on a column without a variable (the objective column)
        // says nothing about the host's variables.
        CoinPackedVector const& terms = row.row();
        bool mapped = terms.getNumElements() > 0;
        for (int e = 0; e < terms.getNumElements() && mapped; ++e)
          if (terms.getIndices()[e] >= keptColumns) mapped = false;
        if (!mapped) continue;
        std::shared_ptr<Cut const> const cut(new Cut(ctx, row, type));
        generated(type);
        pool.add(cut);
        if (root) {
          check_cut(known, *cut);
          data.cuts.push_back(cut);
        }
      }
      return false;
    };
    for (CglGenerator const which : node_generators(H->opt, root, has_basis)) {
      bool closed = false;
      switch (which) {
        case CglGenerator::Clique: {
          CglClique generator(false, false);
          // Its reports go to standard output, which is the host's.
          generator.setStarCliqueReport(false);
          generator.setRowCliqueReport(false);
          closed = run(generator, CutType::Clique);
          break;
        }
        case CglGenerator::KnapsackCover: {
          CglKnapsackCover generator;
          closed = run(generator, CutType::Knapsack);
          break;
        }
        case CglGenerator::MixedIntegerRounding: {
          CglMixedIntegerRounding2 generator;
          closed = run(generator, CutType::MixedIntegerRounding);
          break;
        }
        case CglGenerator::TwoStepMir: {
          CglTwomir generator;
          closed = run(generator, CutType::MixedIntegerRounding);
          break;
        }
        case CglGenerator::ZeroHalf: {
          CglZeroHalf generator;
          closed = run(generator, CutType::ZeroHalf);
          break;
        }
        case CglGenerator::FlowCover: {
          CglFlowCover generator;
          closed = run(generator, CutType::FlowCover);
          break;
        }
        case CglGenerator::Probing: {
          CglProbing generator;
          closed = run(generator, CutType::Probing);
          break;
        }
      }
      if (closed) return true;
    }
  }

  // The host's user cuts: constraints the routine adds to the node's context.
  if (H->zq_usercuts_fn) {
    int const m0 = ctx->app_m;
    H->zq_usercuts_fn(ctx, x, ctx->lambda, H->zq_usercuts_user);
    if (int const code = ZQ_update(ctx); code != 0)
      throw std::runtime_error("Failed in 'run_cutting_planes' (ZQ_update); zoquel_return_code: '" +
                               treesearch::decimal(code) + "'.");
    for (int i = m0; i < ctx->app_m; ++i) {
      std::shared_ptr<Cut const> const cut(new Cut(ctx, i, CutType::User));
      generated(CutType::User);
      check_cut(known, *cut);
      pool.add(cut);
      if (root) data.cuts.push_back(cut);
    }
  }

  std::vector<std::shared_ptr<Cut const>> const selected = select_cuts(pool.get_cuts(), x, H->app_nnzJ, cuts);
  for (std::shared_ptr<Cut const> const& cut : selected) {
    CutInfo& info = data.cut_infos[int(cut->type)];
    if (root) info.root_added += 1;
    info.tree_added += 1;
  }
  if (root) data.number_of_root_cut_rounds += 1;
  if (selected.empty()) return false;

  run_heuristics(*this, data, ctx, best, false);
  {
    std::lock_guard<std::mutex> cuts_lock(get_machine().node_cuts_mutex);
    get_node()->cuts.push_back(cuts);
  }
  data.node_finished = false;
  add_task(std::make_unique<NodeTask>(*this, this->node, cutting_plane_round + 1, x));
  return true;
}

}  // namespace zoquel
