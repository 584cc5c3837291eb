/*
 * Makes solutions from ready values, from a solved sub-problem context or by evaluating a bare
 * point on the host's model. Each constructor sizes its vectors from the host, fills in values and
 * errors, and calls compute_feasibility last, since that reads all of them. Feasibility is judged
 * by the host's variable types, bounds and tolerances, not those of the sub-problem. The
 * comparison orders solutions by objective and point, and store writes one back into a context.
 */
#include "treesearch/search/solution.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <stdexcept>

#include "core/context.h"
#include "eval/dispatch.h"
#include "eval/measures.h"
#include "runtime/alloc.h"
#include "treesearch/search/helpers.h"
#include "treesearch/search/machine_data.h"
#include "zoquel.h"

namespace zoquel {

// The entries must follow the field order of ContextReaders: many share a signature, so a swapped
// pair would still compile and read the wrong quantity.
ContextReaders const& default_context_readers() {
  static ContextReaders const readers = {
      ZQ_get_obj_value,       ZQ_get_var_primal_values_all, ZQ_get_number_cons,     ZQ_get_con_values_all,
      ZQ_get_abs_feas_error,  ZQ_get_abs_opt_error,         ZQ_get_solve_time_real, ZQ_get_number_iters,
      ZQ_get_number_FC_evals, ZQ_get_number_GA_evals,       ZQ_get_number_H_evals,  ZQ_get_number_HV_evals,
  };
  return readers;
}

// Returns the atomic itself, so a caller can load the current table or store another one.
std::atomic<ContextReaders const*>& context_readers_seam() {
  static std::atomic<ContextReaders const*> readers{&default_context_readers()};
  return readers;
}

namespace {

void sizeFromHost(MachineGlobalData& machine, std::vector<double>& x, std::vector<double>& c) {
  ZQ_context const* host = machine.context;
  // A negative count is clamped first, as its conversion to size_t would ask for a huge vector.
  // Entries that the caller does not fill stay 0.
  x.assign(std::size_t(std::max(host->app_n, 0)), 0.0);
  c.assign(std::size_t(std::max(host->app_m, 0)), 0.0);
}

// A getter refuses a context whose solve ran out of memory (its sticky
// error): that is the search running out of memory, not a fault.
void checkRead(int rc, char const* getter, std::string const& tag, ZQ_context const* solved) {
  if (rc == 0) return;
  if (solved->return_code == ZQ_RC_OUT_OF_MEMORY) throw std::bad_alloc();
  throw std::runtime_error(std::string("Failed to construct solution (") + getter + ") (" + tag + ")");
}

}  // namespace

// The point must hold app_n values and the constraint array app_m; with no constraints the array
// is not read.
Solution::Solution(MachineGlobalData& machine, double const* x, double const* constraint_values, double objective,
                   double feasibility_error, double optimality_error, std::string const& tag)
    : machine(machine), tag(tag) {
  sizeFromHost(machine, this->x, this->constraint_values);
  std::copy(x, x + this->x.size(), this->x.begin());
  if (!this->constraint_values.empty())
    std::copy(constraint_values, constraint_values + this->constraint_values.size(), this->constraint_values.begin());
  this->objective = objective;
  this->feasibility_error = feasibility_error;
  this->optimality_error = optimality_error;
  compute_feasibility();
}

Solution::Solution(MachineGlobalData& machine, ZQ_context* solved, std::string const& tag)
    : machine(machine), tag(tag) {
  sizeFromHost(machine, x, constraint_values);
  // Loaded once, so all reads of this solution use the same table even if the pointer is swapped
  // meanwhile.
  ContextReaders const& read = *context_readers_seam().load();
  checkRead(read.get_obj_value(solved, &objective), "ZQ_get_obj_value", tag, solved);
  // The sub-context's point has the host's variables.
  checkRead(read.get_var_primal_values_all(solved, x.data()), "ZQ_get_var_primal_values_all", tag, solved);
  int m = 0;
  checkRead(read.get_number_cons(solved, &m), "ZQ_get_number_cons", tag, solved);
  if (m > 0) {
    // The sub-context may hold applied cuts after the host's constraints.
    std::vector<double> all(std::size_t(m), 0.0);
    checkRead(read.get_con_values_all(solved, all.data()), "ZQ_get_con_values_all", tag, solved);
    // With 5 host constraints and 7 rows in the sub-context, the first 5 values are kept and the
    // two cut rows dropped. Were there fewer rows than host constraints, the rest would stay 0.
    std::size_t const keep = std::min(all.size(), constraint_values.size());
    std::copy(all.begin(), all.begin() + std::ptrdiff_t(keep), constraint_values.begin());
  }
  checkRead(read.get_abs_feas_error(solved, &feasibility_error), "ZQ_get_abs_feas_error", tag, solved);
  checkRead(read.get_abs_opt_error(solved, &optimality_error), "ZQ_get_abs_opt_error", tag, solved);
  compute_feasibility();
}

// No solve stands behind this point, so optimality_error keeps its initial 0.
Solution::Solution(MachineGlobalData& machine, double const* x, std::string const& tag)
    : machine(machine), tag(tag) {
  sizeFromHost(machine, this->x, constraint_values);
  std::copy(x, x + this->x.size(), this->x.begin());
  ZQ_context* host = machine.context;
  // The evaluation gets buffers for the derivatives, but the solution keeps none of them. The
  // extra entry keeps a buffer from being empty when its count is 0.
  std::vector<double> gradient(std::size_t(std::max(host->app_n, 0)) + 1, 0.0);
  std::vector<double> jacobian(std::size_t(std::max<int64_t>(host->app_nnzJ, 0)) + 1, 0.0);
  // A least-squares host evaluates its residuals in place of the constraint
  // values; the objective is half their sum of squares.
  std::vector<double> residuals(host->lsq ? std::size_t(std::max(host->lsq_r, 0)) + 1 : 0, 0.0);
  {
    // The evaluation writes the host's evaluation state and counters.
    std::lock_guard<std::mutex> lock(machine.evaluation_mutex);
    callbackForFC(host, 1, this->x.data(), nullptr, &objective, host->lsq ? residuals.data() : constraint_values.data(),
                  gradient.data(), jacobian.data(), nullptr, nullptr, host->user_params);
    if (host->lsq) {
      // Replaces the objective written by the call: residuals 3 and 4 give 4.5 + 8 = 12.5.
      objective = 0.0;
      for (int i = 0; i < host->lsq_r; ++i) objective += 0.5 * residuals[std::size_t(i)] * residuals[std::size_t(i)];
    }
    // Needed before compute_feasibility, which scales its tolerance by this error.
    feasibility_error = getFeaserr(host, host->app_n, std::max(host->app_m, 0), this->x.data(), host->app_xLoBnds,
                                   host->app_xUpBnds, constraint_values.data(), host->con_lo_bnds,
                                   host->con_up_bnds, nullptr, nullptr);
  }
  compute_feasibility();
}

// The other solution must also be a Solution, as the cast is unchecked. Objectives are compared
// exactly, without a tolerance. When maximising, 7 sorts before 5; the points are compared only
// when the objectives are equal.
bool Solution::operator<(treesearch::AbstractSolution const& other) const {
  Solution const& o = static_cast<Solution const&>(other);
  if (objective != o.objective) {
    if (machine.is_maximising()) return o.objective < objective;
    return objective < o.objective;
  }
  return std::lexicographical_compare(x.begin(), x.end(), o.x.begin(), o.x.end());
}

void Solution::compute_feasibility() {
  ZQ_context* host = machine.context;
  int const n = std::max(host->app_n, 0);
  double const tol = host->opt.mip_integer_tol;
  for (int i = 0; i < n; ++i) {
    // Without a type array every variable counts as continuous and the integrality test is
    // skipped.
    int const type = host->var_types ? host->var_types[i] : 0;
    if (type != 1 && type != 2) continue;
    // The same exemption as in branching_variable: otherwise a fixed LP variable slightly off an
    // integer would make the point infeasible while offering nothing to branch on.
    if (host->pclass.is_lp && host->app_xLoBnds[i] == host->app_xUpBnds[i]) continue;
    if (std::fabs(x[std::size_t(i)] - zq_round(x[std::size_t(i)])) > tol) {
      feasible = false;
      return;
    }
  }
  // The relative tolerance grows with the error but is capped by the absolute one. With feastol
  // 1e-6 and feastolabs 1e-3, an error of 0.5 gives 1e-6, 100 gives 1e-4, and 10000 would give
  // 1e-2 but is cut to 1e-3.
  double const t = std::min(std::max(1.0, feasibility_error) * host->opt.feastol, host->opt.feastolabs);
  feasible = isFeasible(host, n, std::max(host->app_m, 0), x.data(), host->app_xLoBnds, host->app_xUpBnds,
                        feasibility_error, t, constraint_values.data(), host->con_lo_bnds, host->con_up_bnds) != 0;
}

bool Solution::is_poolable() const {
  // In operator< a NaN objective ties with every other one, which allows no consistent order among
  // solutions.
  if (!feasible || std::isnan(objective)) return false;
  return std::none_of(x.begin(), x.end(), [](double v) { return std::isnan(v); });
}

void Solution::store(ZQ_context* context, bool as_final) const {
  std::size_t const n = x.size();
  context->mip.inc_found = 1;
  context->mip.inc_obj = objective;
  // Allocated on the first store and reused by later ones, so the number of variables must not
  // grow between stores to one context.
  if (!context->mip.inc_x) zqAlloc(context, &context->mip.inc_x, std::max<int64_t>(int64_t(n), 1));
  std::copy(x.begin(), x.end(), context->mip.inc_x);
  // An interim incumbent stops here and leaves the context's result fields untouched.
  if (!as_final) return;
  context->obj_value = objective;
  // The point and constraint arrays are filled only where the context has them; the objective and
  // errors are written regardless.
  if (context->app_x) std::copy(x.begin(), x.begin() + std::ptrdiff_t(n), context->app_x);
  if (context->con_values)
    std::copy(constraint_values.begin(), constraint_values.end(), context->con_values);
  context->tail.abs_feas_error = feasibility_error;
  context->tail.abs_opt_error = optimality_error;
}

}  // namespace zoquel
