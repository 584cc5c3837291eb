// The continuous pass of mixed-integer SQP on the host's context: the MIP
// flag set, the incumbent cleared, and one continuous solve in which the
// active-set loop runs with the MISQP hooks.
#pragma once

struct ZQ_context;

// Runs the pass on a context whose model is loaded (ZQ_update), with
// `algorithm` in place of the option for this solve only. The solve status;
// the incumbent fields of the context hold the best point found.
int zqMisqpPass(ZQ_context* zq, int algorithm);
