// The solve bridge of the current interface: ZQ_solve checks the model,
// fixes options the model makes impossible, loads the model into the
// solver's arrays and hands it to the continuous solve or, when a variable
// is integer or binary, to the mixed-integer solve; ZQ_update runs the same
// bridge without solving. The entry points are declared in zoquel.h.
#pragma once

struct ZQ_context;

// The gradient mode a callback is given at a solve (1 exact, 2 forward, 3
// central, 4/5 the host's differences), from its own gradopt, the options
// gradopt and eval_fcga, its routines and whether the model is a
// least-squares model. -1 when exact gradients were asked for (gradopt 1, 4
// or 5) but the routine that gives them is missing.
struct ZQ_cb;
int zqResolveCallbackGradopt(const ZQ_context* zq, const ZQ_cb* cb, int leastSquares);
