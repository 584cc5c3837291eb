/*
 * Cuts from explicit terms, a context's constraint or a solver's row cut are brought to one form:
 * parallel index and coefficient vectors with two bounds, where -DBL_MAX and DBL_MAX stand for a
 * missing side. The measuring methods work on that form alone, and the apply methods write it back
 * into a context as a linear constraint. A constraint must exist before its terms and bounds are
 * set, which is why adding rows and filling them are separate steps. Nonzero return codes become
 * exceptions that name the failing call.
 */
#include "treesearch/search/cut.h"

#include <algorithm>

#include <coin/OsiRowCut.hpp>

#include <cfloat>
#include <cmath>
#include <ostream>
#include <stdexcept>

#include "core/context.h"
#include "treesearch/framework/decimal.h"
#include "zoquel.h"

namespace zoquel {

namespace {

constexpr char const* kConstraintCtor = "Failed in 'Cut::Cut(ZQ_context*, ConstraintId, CutType)'";

void checkConstraintCall(int rc, char const* call) {
  if (rc != 0)
    throw std::runtime_error(std::string(kConstraintCtor) + " (" + call + "); zoquel_return_code: '" +
                             treesearch::decimal(rc) + "'.'");
}

void checkApplyCall(int rc, char const* call) {
  if (rc != 0)
    throw std::runtime_error(std::string("Failed to apply cut; ") + call + "; return code: " + treesearch::decimal(rc) +
                             ".");
}

}  // namespace

std::string to_string(CutType type) {
  switch (type) {
    case CutType::Knapsack: return "Knapsack";
    case CutType::Clique: return "Clique";
    case CutType::MixedIntegerRounding: return "Mixed-integer rounding";
    case CutType::ZeroHalf: return "Zero-half";
    case CutType::Gomory: return "Gomory";
    case CutType::LiftAndProject: return "Lift-and-project";
    case CutType::FlowCover: return "Flow-cover";
    case CutType::Probing: return "Probing";
    case CutType::LazyConstraint: return "Lazy constraint";
    case CutType::User: return "User";
  }
  // Reached only by a value cast from outside the enumeration. Without a default label, a compiler
  // can warn when a new family has no case.
  return "";
}

Cut::Cut(CutType cut_type, double lower_bound, double upper_bound, std::vector<int> const& variable_indices,
         std::vector<double> const& values)
    : type(cut_type),
      lower_bound(lower_bound),
      upper_bound(upper_bound),
      variable_indices(variable_indices),
      values(values) {
  // The methods below walk both vectors with one counter, so a length mismatch would read past the
  // end of the shorter one.
  if (variable_indices.size() != values.size())
    throw std::invalid_argument("In Cut constructor, vector 'variable_indices' is of size " +
                                treesearch::decimal(variable_indices.size()) + " and vector 'values' is of size " +
                                treesearch::decimal(values.size()) + " while they should be of the same size.");
  if (variable_indices.empty()) throw std::invalid_argument("Try to construct an empty cut.");
}

Cut::Cut(ZQ_context* zc, ConstraintId constraint_id, CutType cut_type)
    : type(cut_type), lower_bound(-DBL_MAX), upper_bound(DBL_MAX) {
  int m = 0;
  int const rc = ZQ_get_number_cons(zc, &m);
  // The range is tested on the wide id before it is narrowed to int; 4294967296 would otherwise
  // commonly become 0 and select the first constraint.
  if (rc != 0 || constraint_id < 0 || constraint_id >= m)
    throw std::invalid_argument(std::string(kConstraintCtor) + "; constraint_id: " + treesearch::decimal(constraint_id) +
                                "; number_of_constraints(zc): " + treesearch::decimal(m) + ".");
  int const id = int(constraint_id);
  checkConstraintCall(ZQ_get_con_lobnd(zc, id, &lower_bound), "ZQ_get_con_lobnd");
  checkConstraintCall(ZQ_get_con_upbnd(zc, id, &upper_bound), "ZQ_get_con_upbnd");
  int nnz = 0;
  checkConstraintCall(ZQ_get_jacobian_nnz_one(zc, id, &nnz), "ZQ_get_jacobian_nnz_one");
  // The call below writes through raw pointers, so both vectors need their full length first.
  variable_indices.assign(std::size_t(nnz), -1);
  values.assign(std::size_t(nnz), 0.0);
  checkConstraintCall(ZQ_get_jacobian_values_one(zc, id, variable_indices.data(), values.data()),
                      "ZQ_get_jacobian_values_one");
}

Cut::Cut(ZQ_context* zc, OsiRowCut& osi_cut, CutType cut_type) : type(cut_type) {
  char const sense = osi_cut.sense();
  double const rhs = osi_cut.rhs();
  // A ranged row carries its upper side in rhs: rhs 10 and range 4 give [6, 10]. Any other sense
  // raises, including 'N', a free row that bounds nothing.
  switch (sense) {
    case 'E': lower_bound = upper_bound = rhs; break;
    case 'L': lower_bound = -DBL_MAX; upper_bound = rhs; break;
    case 'G': lower_bound = rhs; upper_bound = DBL_MAX; break;
    case 'R': lower_bound = rhs - osi_cut.range(); upper_bound = rhs; break;
    default: throw std::runtime_error(std::string("Unknown OSI cut sense: ") + sense + ".");
  }
  // A negative range crosses the bounds: rhs 3 and range -2 give a lower bound of 5 above an upper
  // bound of 3.
  if (lower_bound > upper_bound)
    throw std::runtime_error("lower_bound " + std::to_string(lower_bound) + " > upper_bound " +
                             std::to_string(upper_bound) + "; osi_cut.sense(): " + sense +
                             "; cut_type: " + to_string(cut_type) + ".");
  // Position in this list is the relaxation's column, and the entry is the host's variable. With
  // four variables of which number 1 is removed, the list is 0, 2, 3, so column 1 maps to variable
  // 2. Without a removal array the mapping is the identity.
  std::vector<int> columns;
  for (int i = 0; i < zc->app_n; ++i)
    if (!zc->var_removed || zc->var_removed[i] == 0) columns.push_back(i);
  CoinPackedVector const& row = osi_cut.row();
  int const count = row.getNumElements();
  variable_indices.reserve(std::size_t(count));
  values.reserve(std::size_t(count));
  for (int k = 0; k < count; ++k) {
    int const column = row.getIndices()[k];
    // A column without a kept variable (the objective column of a relaxation
    // that carries one) cannot be mapped: the row cut is not a cut on the
    // host's variables.
    if (column < 0 || std::size_t(column) >= columns.size())
      throw std::runtime_error("Row cut on column " + treesearch::decimal(column) + " that has no variable; " +
                               treesearch::decimal(columns.size()) + " variables kept.");
    variable_indices.push_back(columns[std::size_t(column)]);
    values.push_back(row.getElements()[k]);
  }
}

// At most one side can be violated, as the bounds do not cross. Activity 12 against [6, 10] gives
// 2. A missing side never triggers for a finite activity.
double Cut::compute_absolute_violation(double const* x) const {
  double activity = 0.0;
  for (std::size_t k = 0; k < values.size(); ++k) activity += values[k] * x[variable_indices[k]];
  if (activity > upper_bound) return activity - upper_bound;
  if (activity < lower_bound) return lower_bound - activity;
  return 0.0;
}

// Dividing by the norm makes the measure independent of scaling. For 3x + 4y <= 10 at (2, 2) the
// excess is 4 and the norm 5, giving 0.8; doubling the whole cut gives 8 / 10, the same. At least
// one coefficient must be nonzero.
double Cut::compute_violation(double const* x) const { return compute_absolute_violation(x) / compute_norm(); }

double Cut::compute_norm() const {
  double sum = 0.0;
  for (double v : values) sum += v * v;
  return std::sqrt(sum);
}

// Indices present in only one cut add nothing to the dot product. Coefficients 3, 4 on variables
// 0, 2 and 4, 3 on variables 2, 5 meet only at variable 2, so the result is 16 / 5 / 5 = 0.64.
// With unsorted indices the walk can pass over shared variables.
double Cut::compute_angle(Cut const& other) const {
  double dot = 0.0;
  std::size_t a = 0, b = 0;
  while (a < variable_indices.size() && b < other.variable_indices.size()) {
    if (variable_indices[a] == other.variable_indices[b]) {
      dot += values[a] * other.values[b];
      ++a;
      ++b;
    } else if (variable_indices[a] < other.variable_indices[b]) {
      ++a;
    } else {
      ++b;
    }
  }
  return dot / compute_norm() / other.compute_norm();
}

void Cut::apply(ZQ_context* zc) const {
  int index = -1;
  checkApplyCall(ZQ_add_con(zc, &index), "ZQ_add_con");
  apply_at(zc, index);
}

void Cut::apply_at(ZQ_context* zc, int index) const {
  checkApplyCall(ZQ_add_con_linear_struct_one(zc, int64_t(values.size()), index, variable_indices.data(),
                                              values.data()),
                 "ZQ_add_con_linear_struct_one");
  // A missing side is not written, so the constraint keeps whatever bound it had there. This is
  // why the constraint has to be a new one.
  if (lower_bound > -DBL_MAX) checkApplyCall(ZQ_set_con_lobnd(zc, index, lower_bound), "ZQ_set_con_lobnd");
  if (upper_bound < DBL_MAX) checkApplyCall(ZQ_set_con_upbnd(zc, index, upper_bound), "ZQ_set_con_upbnd");
}

// Only the first index is returned, and apply_cuts counts up from it, so the new constraints must
// be numbered consecutively. The list has at least one element so that reading the first is valid
// for a count of 0.
int add_cut_constraints(ZQ_context* zc, int count) {
  std::vector<int> indices(std::size_t(std::max(count, 1)), -1);
  checkApplyCall(ZQ_add_cons(zc, count, indices.data()), "ZQ_add_cons");
  return indices[0];
}

// At the stream's default precision a missing side prints as -1.79769e+308 or 1.79769e+308.
std::ostream& operator<<(std::ostream& out, Cut const& cut) {
  out << "Type: " << to_string(cut.type) << '\n';
  out << "Lower bound " << cut.lower_bound << " Upper bound " << cut.upper_bound << '\n';
  out << "Indices:";
  for (int i : cut.variable_indices) out << ' ' << i;
  out << '\n' << "Values:";
  for (double v : cut.values) out << ' ' << v;
  out << '\n';
  return out;
}

}  // namespace zoquel
