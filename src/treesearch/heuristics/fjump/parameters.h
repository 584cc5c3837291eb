// Settings of one local-search run, read by the jump model and its engine.
#pragma once

#include <string>
#include <vector>

struct ZQ_context;

namespace zoquel {

struct LocalSearchParameters {
  std::string name;
  double violationTolerance = 1e-5;
  double equalityTolerance = 4.440892098500626e-16;
  bool splitEqualities = false;
  bool relaxContinuous = false;
  int maxIterations = 2147483647;
  // Carried into the engine unchanged; the engine does not read it.
  long long reservedValue = 0;
  // Start value of each variable; when empty the start follows startType.
  std::vector<double> startPoint;
  int seed = 0;
  int startSeed = 53;
  int verbosity = 0;
  double weightUpdateDecay = 1.0;
  double cutoffGap = 0.02;
  // 0 at the lower bound, 1 at the upper bound, 2 random.
  int startType = 0;
  long long callbackEffortInterval = 500000;
  long long callbackEffortLimit = 9223372036854775807LL;
  int totalEffortFactor = 100;
  double randomGoodProbability = 0.001;
  double randomViolatedProbability = 0.01;
  long long goodSampleSize = 25;
};

// The four sets the search starts with: "lb", "ub", "random1", "random2".
// The context is not read.
std::vector<LocalSearchParameters> get_local_search_parameters_all(ZQ_context* context);

}  // namespace zoquel
