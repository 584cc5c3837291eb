// One linear cut over the host's variables, lower <= sum values[k] *
// x[variable_indices[k]] <= upper, tagged with the family that made it. A cut
// never changes once made and is shared as std::shared_ptr<Cut const> by
// round lists, node lists, the search's cut sets and the contexts it is
// added to.
#pragma once

#include <iosfwd>
#include <iterator>
#include <string>
#include <vector>

struct ZQ_context;
class OsiRowCut;

namespace zoquel {

using ConstraintId = long long;

enum class CutType : int {
  Knapsack = 0,
  Clique = 1,
  MixedIntegerRounding = 2,
  ZeroHalf = 3,
  Gomory = 4,
  LiftAndProject = 5,
  FlowCover = 6,
  Probing = 7,
  LazyConstraint = 8,
  User = 9,
};
inline constexpr int kNumberOfCutTypes = 10;

// The family's name; the empty string for a value outside the ten families.
std::string to_string(CutType type);

class Cut {
 public:
  // Copies both vectors; refuses vectors of different lengths and an empty
  // cut (std::invalid_argument).
  Cut(CutType cut_type, double lower_bound, double upper_bound, std::vector<int> const& variable_indices,
      std::vector<double> const& values);
  // Linear constraint `constraint_id` of the context, terms in stored order.
  Cut(ZQ_context* zc, ConstraintId constraint_id, CutType cut_type);
  // A row cut of a node's linear relaxation, whose columns are the variables
  // of `zc` that its presolve kept, in increasing order.
  Cut(ZQ_context* zc, OsiRowCut& osi_cut, CutType cut_type);

  // Violation at x divided by the norm of the coefficients.
  double compute_violation(double const* x) const;
  // Distance of the activity at x from the bounds (0 inside or on them).
  double compute_absolute_violation(double const* x) const;
  double compute_norm() const;
  // Cosine of the angle between the two coefficient vectors, pairing terms by
  // a merge walk over both index lists (read as ascending).
  double compute_angle(Cut const& other) const;
  // Adds the cut to the context as a new linear constraint.
  void apply(ZQ_context* zc) const;
  // Gives the context's constraint `index`, a new empty one, the cut's terms
  // and bounds.
  void apply_at(ZQ_context* zc, int index) const;

  CutType type;
  double lower_bound;
  double upper_bound;
  std::vector<int> variable_indices;
  std::vector<double> values;
};

std::ostream& operator<<(std::ostream& out, Cut const& cut);

// Appends `count` empty linear constraints to the context and returns the
// index of the first.
int add_cut_constraints(ZQ_context* zc, int count);

// Adds the cuts of the range, in order, as the context's next linear
// constraints: the constraints that applying each cut would add, with the
// context's constraint arrays grown once for all of them.
template <class CutRange>
void apply_cuts(ZQ_context* zc, CutRange const& cuts) {
  auto const count = std::distance(std::begin(cuts), std::end(cuts));
  if (count == 0) return;
  int index = add_cut_constraints(zc, int(count));
  for (auto const& cut : cuts) cut->apply_at(zc, index++);
}

}  // namespace zoquel
