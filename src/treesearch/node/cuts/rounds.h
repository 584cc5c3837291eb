// Pieces of a node's cutting-plane round, shared by NodeTask's round
// entries and their tests.
#pragma once

#include <atomic>
#include <memory>
#include <vector>

#include "treesearch/search/cut.h"

struct ZQ_context;
struct ZqCutPool;
struct ZqOptions;

class OsiSolverInterface;

namespace zoquel {

// Family of a cut of the hashed cut pool of the separators; `kept` false for
// the families that the Cgl generators supply instead. Raises
// std::runtime_error "Unknown cut family: '<code>'" for any other code.
CutType pool_family_type(int code, bool* kept);

// Chooses from `candidates` (sorted by decreasing normalised violation at
// x), appending to `list`: a candidate whose cosine with a cut already in
// the list is above 0.9 is skipped; the selection stops once the terms
// selected exceed `nnz_limit`. Returns the cuts selected.
std::vector<std::shared_ptr<Cut const>> select_cuts(std::vector<std::shared_ptr<Cut const>> candidates,
                                                    double const* x, long long nnz_limit,
                                                    std::vector<std::shared_ptr<Cut const>>& list);

// Test seam (tests only): the separators' pass of a round (the hashed pool,
// the host's context, the node's context); a test replaces it. Atomic: a
// swap never tears a read of a solve in another thread.
using SeparationRoutine = int (*)(ZQ_context* host, ZQ_context* node, int is_root, ZqCutPool* pool, double const* x,
                                  double const* lambda);
std::atomic<SeparationRoutine>& separation_routine_seam();

// The Cgl generators of a round, in the order they run.
enum class CglGenerator { Clique, KnapsackCover, MixedIntegerRounding, TwoStepMir, ZeroHalf, FlowCover, Probing };
// Those that the family options allow at a node (0 off, 1 the root only, 2
// every node, anything else off); the two-step MIR only on a relaxation
// that carries the simplex basis of the node's own LP solve.
std::vector<CglGenerator> node_generators(ZqOptions const& options, bool root, bool has_basis);

// Finite bounds of integer columns beyond this magnitude are not kept
// integral by the problem definition (1e9), and the Cgl generators are not
// run on such a relaxation.
inline constexpr double kCglIntegerBoundLimit = 1e9;
// No integer column of the relaxation has a finite bound beyond the limit.
bool integer_bounds_in_range(OsiSolverInterface const& solver);

// A Cgl row cut marking an infeasible node: sense 'R', right-hand side 0,
// range -DBL_MAX.
bool is_infeasibility_mark(char sense, double rhs, double range);

}  // namespace zoquel
