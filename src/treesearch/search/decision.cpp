/*
 * A fractional relaxation value is turned into two child decisions, and each decision later
 * replays itself on a context by setting variable bounds. The split only computes numbers; the
 * checks against the context's bounds happen in apply, when the decision meets the context it
 * changes. Decisions on a node's path are therefore expected to tighten what is already there, and
 * one that loosens a bound or changes nothing raises an exception. The GUB form skips these checks
 * and sets upper bounds directly.
 */
#include "treesearch/search/decision.h"

#include <cmath>
#include <sstream>
#include <stdexcept>

#include "core/context.h"
#include "treesearch/framework/decimal.h"
#include "treesearch/search/helpers.h"
#include "zoquel.h"

namespace zoquel {

namespace {

// The text has six fixed decimals, so a bound that misses an integer by less than that can look
// integral in a message.
std::string num(double v) { return std::to_string(v); }

}  // namespace

BranchingDecisionVariable::BranchingDecisionVariable(long long variable_index, double relaxation_value,
                                                     double new_lower_bound, double new_upper_bound, double preference)
    : variable_index(variable_index),
      relaxation_value(relaxation_value),
      new_lower_bound(new_lower_bound),
      new_upper_bound(new_upper_bound) {
  // The field belongs to the base class, which has no constructor for it, so it cannot go in the
  // initialiser list.
  this->preference = preference;
}

// All checks come before the first change, so a decision refused by a check leaves the context's
// bounds as they were.
void BranchingDecisionVariable::apply(ZQ_context* context) const {
  long long const n = context->app_n;
  double const tol = context->opt.mip_integer_tol;
  // Written only into a failure's message.
  auto const index = [this] { return treesearch::decimal(variable_index); };
  // This has to come first, because the index is used below to read the bound arrays.
  if (variable_index < 0 || variable_index >= n)
    throw std::out_of_range("Variable index '" + index() + "' out of range [0" + treesearch::decimal(n) + "].");
  // The tolerance only decides acceptance: a bound slightly off an integer is passed on as it is,
  // not rounded.
  if (std::fabs(new_lower_bound - zq_round(new_lower_bound)) > tol)
    throw std::logic_error("New lower bound '" + num(new_lower_bound) + "' of variable '" + index() +
                           "' is not an integer.");
  if (std::fabs(new_upper_bound - zq_round(new_upper_bound)) > tol)
    throw std::logic_error("New upper bound '" + num(new_upper_bound) + "' of variable '" + index() +
                           "' is not an integer.");
  std::size_t const j = std::size_t(variable_index);
  double const lo = context->app_xLoBnds[j];
  double const up = context->app_xUpBnds[j];
  // Either array may be null, in which case only the plain bounds are compared.
  double const* loTight = context->app_xLoTight;
  double const* upTight = context->app_xUpTight;
  if (new_lower_bound < lo)
    throw std::logic_error("New lower bound '" + num(new_lower_bound) + "' of variable '" + index() +
                           "' is strictly lesser than current xLoBnd " + num(lo) + ".");
  if (loTight && new_lower_bound < loTight[j])
    throw std::logic_error("New lower bound '" + num(new_lower_bound) + "' of variable '" + index() +
                           "' is strictly lesser than current xLoTight " + num(loTight[j]) + ".");
  if (new_upper_bound > up)
    throw std::logic_error("New upper bound '" + num(new_upper_bound) + "' of variable '" + index() +
                           "' is strictly greater than current xUpBnd " + num(up) + ".");
  if (upTight && new_upper_bound > upTight[j])
    throw std::logic_error("New upper bound '" + num(new_upper_bound) + "' of variable '" + index() +
                           "' is strictly greater than current xUpTight " + num(upTight[j]) + ".");
  // A side counts as unchanged only if it equals both the plain and the tightened bound. With
  // upper bound 1, tightened to 0, a new upper bound of 0 still differs from the plain one, so the
  // decision is accepted.
  bool const sameLower = new_lower_bound == lo && (!loTight || new_lower_bound == loTight[j]);
  bool const sameUpper = new_upper_bound == up && (!upTight || new_upper_bound == upTight[j]);
  if (sameLower && sameUpper) {
    std::string text = "Useless branching decision on variable '" + index() + "'. Bnds '[" + num(lo) + ", " + num(up);
    if (loTight) text += "]'. Tight '[" + num(loTight[j]) + ", " + (upTight ? num(upTight[j]) : num(up));
    text += "]'. New bounds '[" + num(new_lower_bound) + ", " + num(new_upper_bound) + "]'.";
    throw std::logic_error(text);
  }
  if (ZQ_set_var_lobnd(context, int(variable_index), new_lower_bound) != 0)
    throw std::runtime_error("Failed to apply variable branching decision (ZQ_set_var_lobnd)");
  if (ZQ_set_var_upbnd(context, int(variable_index), new_upper_bound) != 0)
    throw std::runtime_error("Failed to apply variable branching decision (ZQ_set_var_upbnd)");
}

std::string BranchingDecisionVariable::to_string() const {
  std::ostringstream out;
  out << '(' << variable_index << ',' << new_lower_bound << ',' << new_upper_bound << ')';
  return out.str();
}

BranchingDecisionVariables::BranchingDecisionVariables(std::vector<BranchingDecisionVariable> decisions,
                                                       double preference)
    : decisions(std::move(decisions)) {
  this->preference = preference;
}

void BranchingDecisionVariables::apply(ZQ_context* context) const {
  // Each decision is checked only when its turn comes, so if a later one raises, the earlier ones
  // remain applied.
  for (BranchingDecisionVariable const& d : decisions) d.apply(context);
}

std::string BranchingDecisionVariables::to_string() const {
  std::string text = "(";
  for (BranchingDecisionVariable const& d : decisions) text += d.to_string();
  return text + ")";
}

BranchingDecisionGub::BranchingDecisionGub(std::vector<long long> variables, double preference)
    : variables(std::move(variables)) {
  this->preference = preference;
}

// Lower bounds are not touched, and a failure partway leaves the variables before it already
// changed.
void BranchingDecisionGub::apply(ZQ_context* context) const {
  for (long long j : variables)
    if (ZQ_set_var_upbnd(context, int(j), 0.0) != 0)
      throw std::runtime_error("Failed to apply GUB branching decision (ZQ_set_var_upbnd)");
}

BranchingDecisions branch_variable_domain(long long index, double lo, double up, double x) {
  BranchingDecisions result;
  auto make = [&](double l, double u, double preference) {
    result.push_back(std::make_unique<BranchingDecisionVariable>(index, x, l, u, preference));
  };
  // The value lies below the domain: for [2, 6] and 1.4 the children are [2, 2] with preference 0
  // and [3, 6] with preference 1.
  if (lo > x) {
    make(lo, lo, 0.0);
    make(lo + 1.0, up, 1.0);
  } else if (x > up) {
    // The mirror case: for [0, 5] and 5.2 the children are [0, 4] with preference 1 and [5, 5]
    // with preference 0. The fixing child comes second in the list here, so the preference, not
    // the position, marks it.
    make(lo, up - 1.0, 1.0);
    make(up, up, 0.0);
  } else {
    // For [0, 5] and 2.3 this gives [3, 5] and [0, 2]. The value must be fractional for the
    // children to be disjoint: at exactly 3 they would be [3, 5] and [0, 3], sharing 3.
    make(std::ceil(x), up, 0.0);
    make(lo, std::floor(x), 1.0);
  }
  return result;
}

// The index is used unchecked, so it must lie in [0, app_n), and app_x must already hold the
// relaxation's point.
BranchingDecisions branch_variable_domain(ZQ_context* context, long long index) {
  std::size_t const j = std::size_t(index);
  return branch_variable_domain(index, context->app_xLoBnds[j], context->app_xUpBnds[j], context->app_x[j]);
}

}  // namespace zoquel
