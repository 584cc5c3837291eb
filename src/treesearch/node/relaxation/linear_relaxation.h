// The linear relaxation of a solved node sub-problem as a Clp model, and the
// reduced-cost fixings of an LP node. NodeTask::build_osi_solver and
// NodeTask::reduced_costs_fixing_lp are the node task's entries; the pieces
// below are what they are made of.
#pragma once

#include <cstdint>
#include <utility>
#include <vector>

struct ZQ_context;
class ClpSimplex;
class OsiSolverInterface;

namespace zoquel {

// A presolved constraint enters the linear relaxation: the problem is
// declared convex, or the constraint is linear.
bool is_constraint_convex(ZQ_context const* ctx, int64_t i);

// A value as Clp reads it: the library's infinite bound is Clp's infinity
// too, so every value passes unchanged.
double double_zq2clp(double v);

// Assembles into `model` (an empty ClpSimplex) the linearisation of the
// presolved sub-problem at its presolved point: one column per presolved
// variable, one row per constraint taken that has Jacobian elements, and,
// when the objective is taken, an objective column t with the row
// g'x - t <= g'x̄ - f(x̄).
void zc2clp(ZQ_context* ctx, ClpSimplex& model);

// Marks integer the columns whose kept variable of `ctx` is integer or
// binary in `host` (columns count the variables the presolve kept).
void mark_integer_columns(ZQ_context const* host, ZQ_context const* ctx, OsiSolverInterface& solver);

// The fixings (variable, value) that the reduced costs at the solution of
// `ctx` justify against `cutoff`. A reduced cost of the wrong sign beyond
// the tolerance skips its variable; with mip_debug 1 in `log` (the host's
// context) it is reported there.
std::vector<std::pair<long long, double>> reduced_cost_fixings(ZQ_context* ctx, double cutoff,
                                                               ZQ_context* log = nullptr);

}  // namespace zoquel
