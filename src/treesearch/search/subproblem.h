// Private sub-problem contexts of the MIP search's tasks: made from the
// host's context or from the context that the nearest ancestor node keeps,
// with the path's decisions, the lazy constraints, the node's round cuts and
// the reduced-cost fixings applied, a fixed set of sub-solver options, output
// to the task's own log, and per-iteration (or, for Clp, per-event) routines
// that stop the sub-solve when the search ends and move the task's targeted
// time stamp ahead by counted work.
#pragma once

#include <coin/ClpEventHandler.hpp>

#include <memory>
#include <vector>

#include "treesearch/search/node.h"
#include "treesearch/search/task_base.h"

struct ZQ_context;

namespace zoquel {

struct BuildContextOptionalParameters {
  void* user_data = nullptr;  // evaluation user pointer of the new context
  // Receives the round cuts applied, when set.
  std::vector<std::shared_ptr<Cut const>>* applied_cuts = nullptr;
  // The LP of a linear node starts from the node's kept basis (the node's
  // own relaxations and its strong-branching trials only).
  bool node_basis = false;
};

// The start basis for an LP whose round cuts `cuts` take the rows from
// `base` on: `basis` itself when its LP held the same cuts at the same rows,
// else a copy whose cut rows are keyed again by where each cut now stands
// (the rows of cuts no longer held, and rows between the two bases, keep no
// status).
std::shared_ptr<ZqClpBasis const> basis_for_rows(std::shared_ptr<NodeLpBasis const> const& basis,
                                                 std::vector<std::shared_ptr<Cut const>> const& cuts, int base);

// The sub-problem context of `data`'s task. A null context from the
// sub-context constructor raises std::bad_alloc.
ContextPtr build_context(ZoquelTask::DynamicData& data, BuildContextOptionalParameters parameters = {});

// Whether a candidate point x of the host's variables may become an
// incumbent as far as the host's lazy-constraint routine goes: true without
// a routine, else when the routine, called at x on a sub-problem context of
// `data`'s task (lazy constraints known so far applied), adds no row. The
// rows it adds become the task's lazy constraints; a stop it asks for is
// noted on the host (and the point is not taken).
bool point_meets_lazy_constraints(ZoquelTask::DynamicData& data, double const* x);

// Output routine of sub-problem contexts: writes to the task's log when the
// host's mip_outsub is 1.
int mipPuts(char const* text, void* user);

// Per-iteration routine of nonlinear sub-solves (user: the task's dynamic
// data): -504 once the search must end; counts work and moves the task's
// targeted stamp by the start record's work quantum.
int iteration_routine(ZQ_context* ctx, double const* x, double const* lambda, void* user);

// LP set-up routine (the context's lp_setup_hook, user mip.lp_setup_user):
// hands an EventHandler for the task to the context's Clp model. Does nothing
// without a user pointer.
int clp_setup_routine(ZQ_context* ctx, int a, int b, void* user);

class EventHandler : public ClpEventHandler {
 public:
  EventHandler(ZoquelTask::DynamicData* data, double* work);
  EventHandler(EventHandler const& other) = default;

  // 0 stops Clp (the search must end), -1 lets it go on.
  int event(Event e) override;
  ClpEventHandler* clone() const override;

  ZoquelTask::DynamicData* data;
  double* work;
};

}  // namespace zoquel
