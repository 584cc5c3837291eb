/*
 * Filters cuts by their violation at the context's current point and groups the admitted ones by
 * variable indices. A cutting-plane round fills the pool, then passes its flattened contents to
 * select_cuts. A separate check throws when a cut excludes a known solution.
 */
#include "treesearch/node/cuts/cut_pool.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <stdexcept>

#include "core/context.h"
#include "treesearch/search/solution.h"

namespace zoquel {

std::size_t IndexPatternHash::operator()(std::vector<int> const& pattern) const {
  // Hash-combine in 32-bit two's-complement arithmetic.
  uint32_t seed = uint32_t(int32_t(pattern.size()));
  for (int i : pattern) {
    uint32_t const shifted = uint32_t(int32_t(seed) >> 2);
    seed ^= uint32_t(i) + 0x9e3779b9u + (seed << 6) + shifted;
  }
  return std::size_t(int64_t(int32_t(seed)));
}

CutPool::CutPool(ZQ_context* context) : context_(context) { groups_.max_load_factor(1.0f); }

CutPool::~CutPool() = default;

int CutPool::add(std::shared_ptr<Cut const> const& cut) {
  // The solve keeps its feasibility scale at 1 or more; a context that was
  // never solved holds 0.
  double const scale = std::max(1.0, context_->tail.feas_error_scale);
  // With feastol 1e-6, scale 100 and feastolabs 1e-3, tol is 1e-4.
  double const tol = std::min(context_->opt.feastolabs, context_->opt.feastol * scale);
  double const v = cut->compute_absolute_violation(context_->app_x);
  if (tol >= std::fabs(v)) return -1;
  // Keys compare element by element, so the same indices in another order form another group.
  groups_[cut->variable_indices].push_back(cut);
  return 0;
}

std::vector<std::shared_ptr<Cut const>> CutPool::get_cuts() const {
  std::vector<std::shared_ptr<Cut const>> all;
  // Group order follows the hash, and select_cuts sorts stably, so changing the hash can reorder
  // cuts of equal violation.
  for (auto const& [pattern, cuts] : groups_) all.insert(all.end(), cuts.begin(), cuts.end());
  return all;
}

void check_cut(Solution const* known, Cut const& cut) {
  if (!known) return;
  double const v = cut.compute_absolute_violation(known->x.data());
  if (v > 1e-6) {
    std::ostringstream text;
    text << cut << '\n' << "Violation: " << v << '\n';
    throw std::logic_error(text.str());
  }
}

}  // namespace zoquel
