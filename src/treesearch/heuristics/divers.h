// The four divers of the diving rule. Each reads the relaxation point of its
// context; what else it reads (guide point, objective gradient, counts) the
// branching code hands over when it makes one.
#pragma once

#include <utility>
#include <vector>

#include "treesearch/heuristics/diving_rule.h"

struct ZQ_context;

namespace zoquel {

// Toward a guide point g: the integer next to x_j nearer to g_j (the upper
// one on a tie); score |g_j - v|.
class GuidedDiver : public AbstractDiver {
 public:
  GuidedDiver(ZQ_context const* context, double const* guide) : context(context), guide(guide) {}
  double value(long long j) const override;
  double score(long long j, double v) const override;

  ZQ_context const* context;
  double const* guide;
};

// Along the objective gradient d (minimising: down when d_j > 0), scored by
// the objective change per Jacobian entry of the variable (counts c_j).
class VectorlengthDiver : public AbstractDiver {
 public:
  VectorlengthDiver(ZQ_context const* context, double const* gradient, std::vector<double> counts)
      : context(context), gradient(gradient), counts(std::move(counts)) {}
  double value(long long j) const override;
  double score(long long j, double v) const override;

  ZQ_context const* context;
  double const* gradient;
  std::vector<double> counts;
};

// By two per-variable counts A and B: up when B_j > A_j; score min(A_j, B_j).
class CoefficientDiver : public AbstractDiver {
 public:
  CoefficientDiver(ZQ_context const* context, std::vector<double> a, std::vector<double> b)
      : context(context), a(std::move(a)), b(std::move(b)) {}
  double value(long long j) const override;
  double score(long long j, double v) const override;

  ZQ_context const* context;
  std::vector<double> a, b;
};

// Away from a reference point g: down when g_j > x_j, up when x_j > g_j,
// to the nearest integer when equal; score |v - x_j| / |g_j - x_j|.
class LineSearchDiver : public AbstractDiver {
 public:
  LineSearchDiver(ZQ_context const* context, double const* reference) : context(context), reference(reference) {}
  double value(long long j) const override;
  double score(long long j, double v) const override;

  ZQ_context const* context;
  double const* reference;
};

}  // namespace zoquel
