// The reference MINLP solver on the same parsed bench model: one run in the
// calling process (the bench forks a child for it).
#pragma once

#include <cmath>
#include <string>

#include "minlp_reader.h"

namespace minlp {

struct PeerResult {
  int status = -1;        // 0 optimal, 1 infeasible, 2 feasible, 3 unbounded or infeasible, 4 no solution known
  double obj = NAN;
  long nodes = -1;
  double seconds = 0.0;   // wall seconds of the solve call
};

// algorithm: "B-BB" or "B-Hyb"; defaults otherwise, the time limit in seconds,
// its output off.
PeerResult runPeer(const Model& m, const std::string& algorithm, double seconds);

}  // namespace minlp
