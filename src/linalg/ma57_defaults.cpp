// Default controls of the sparse LDL^T routines.
#include "linalg/ma57.h"

void zql_ma57id_(double* cntl, int64_t* icntl) {
  cntl[0] = 0.01;   // threshold pivoting tolerance
  cntl[1] = 1e-20;  // zero tolerance
  cntl[2] = 0.5;    // refinement convergence factor
  cntl[3] = 0.0;    // static pivoting: off
  cntl[4] = 0.0;    // static pivoting from the start when on
  static const int64_t kDefaults[kMa57Icntl] = {
      6, 6, 6, -1, 2,  // printing streams and level (not used)
      5,               // ordering: automatic
      1,               // threshold pivoting with 1x1 and 2x2 pivots
      0,               // stop on a space shortage
      10,              // refinement iterations
      0,               // no condition estimates
      16,              // block size of the factorisation
      16,              // node amalgamation
      10,              // solve: dense kernels for blocks wider than this
      100,             // dense-row percentage of ordering 3
      1,               // matching scaling
      0, 0, 0, 0, 0};
  for (int k = 0; k < kMa57Icntl; ++k) icntl[k] = kDefaults[k];
}
