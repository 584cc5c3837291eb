// Divers: the scoring objects of the diving rules. For each fractional
// candidate a diver names the integer the dive rounds it to (`value`) and a
// ranking key for that rounding (`score`, smaller first).
#pragma once

#include <vector>

#include "treesearch/search/decision.h"

struct ZQ_context;

namespace zoquel {

class NodeNLPBB;

class AbstractDiver {
 public:
  explicit AbstractDiver(ZQ_context const* context) : context(context) {}
  virtual double value(long long j) const = 0;
  virtual double score(long long j, double target) const = 0;
  virtual ~AbstractDiver() = default;

  ZQ_context const* context;  // the node's solved context, not owned
};

// Toward a reference point: the nearer of floor and ceil (ceil on a tie),
// scored by the distance to the reference.
class GuidedDiver : public AbstractDiver {
 public:
  GuidedDiver(ZQ_context const* context, double const* reference_point);
  double value(long long j) const override;
  double score(long long j, double target) const override;

  double const* reference_point;  // n values, not owned
};

// Against the objective gradient, scored by the objective change per
// constraint the variable enters.
class VectorlengthDiver : public AbstractDiver {
 public:
  explicit VectorlengthDiver(ZQ_context const* context);
  double value(long long j) const override;
  double score(long long j, double target) const override;

  std::vector<long long> nonzero_counts;
  std::vector<double> gradient;
};

// Toward the direction with fewer (row-normalised) locks.
class CoefficientDiver : public AbstractDiver {
 public:
  explicit CoefficientDiver(ZQ_context const* context);
  double value(long long j) const override;
  double score(long long j, double target) const override;

  std::vector<double> up_lock_weights;
  std::vector<double> down_lock_weights;
};

// Along the line from a reference point through the relaxation point.
class LineSearchDiver : public AbstractDiver {
 public:
  LineSearchDiver(ZQ_context const* context, double const* reference_point);
  double value(long long j) const override;
  double score(long long j, double target) const override;

  double const* reference_point;  // n values, not owned
};

// First reference point of a context (the diving heuristics store one on the
// context of their nested search), or null.
double const* first_reference_point(ZQ_context const* context);

// The diving branching rule, branching_diving, is with the diving
// heuristics (treesearch/heuristics/diving_rule.h).

}  // namespace zoquel
