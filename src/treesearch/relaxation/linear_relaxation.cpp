// Linear relaxation of a node and reduced-cost fixing. This build assembles
// no linear relaxation: the record it gives has no columns, so no cut round
// runs on it, and no variable is fixed by reduced costs.
#include <coin/ClpSimplex.hpp>
#include <coin/OsiClpSolverInterface.hpp>

#include "treesearch/node/node_task.h"

namespace zoquel {

NodeTask::OsiSolver::OsiSolver() = default;
NodeTask::OsiSolver::OsiSolver(OsiSolver&& other) noexcept = default;
NodeTask::OsiSolver& NodeTask::OsiSolver::operator=(OsiSolver&& other) noexcept = default;

NodeTask::OsiSolver::~OsiSolver() {
  solver_interface.reset();
  clp_model.reset();
}

NodeTask::OsiSolver NodeTask::build_osi_solver(ZQ_context* /*ctx*/) {
  OsiSolver record;
  record.solver_interface.reset(new OsiClpSolverInterface());
  return record;
}

void NodeTask::reduced_costs_fixing_lp(ZQ_context* /*ctx*/, double /*cutoff*/) {}

}  // namespace zoquel
