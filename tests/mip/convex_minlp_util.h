// The convex MINLP of examples/convex_minlp.c, given by callbacks, for the
// MIP tests that watch its routines (stops, failures, running out of memory):
//   min 3x + 2z + y  s.t.  exp(2.2 - x - 0.5 z) - y <= 0,  x + z >= 1,
//   x, z integer in [0, 5], y in [0, 100];
// optimum 3 + e^1.2 at x = 1, z = 0, y = e^1.2.
#pragma once

#include "mip/mip_models.h"
#include "zoquel.h"

namespace mip_test {

inline constexpr double kConvexOptimum = 6.320116922736547;  // 3 + e^1.2

// The routines of the exponential row (constraint 0): values, gradient, and
// the Hessian of lambda_0 * c_0 (its products under ZQ_EVALHV and
// ZQ_EVALHV_NO_F). Each answers 0; a test's routine may compute through
// them and then answer what it wants.
int convexValues(ZQ_context* zq, ZQ_cb* cb, const ZQ_eval_request* req, ZQ_eval_result* res, void* user);
int convexGradient(ZQ_context* zq, ZQ_cb* cb, const ZQ_eval_request* req, ZQ_eval_result* res, void* user);
int convexHessian(ZQ_context* zq, ZQ_cb* cb, const ZQ_eval_request* req, ZQ_eval_result* res, void* user);

struct ConvexRoutines {
  ZQ_eval_callback values = convexValues;
  ZQ_eval_callback gradient = convexGradient;
  ZQ_eval_callback hessian = convexHessian;  // nullptr: no Hessian routine
  void* user = nullptr;                      // the callback's user pointer
};

// Its variables alone: x, z integer in [0, 5], y in [0, 100].
void addConvexMinlpVariables(MipModel& t);

// The model on t, its exponential row by one callback with these routines;
// returns the callback.
ZQ_cb* buildConvexMinlp(MipModel& t, const ConvexRoutines& routines = {});

}  // namespace mip_test
