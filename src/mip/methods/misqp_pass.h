// The continuous pass of mixed-integer SQP on the host's context: the MIP
// flag set, the incumbent cleared, and one continuous solve in which the
// active-set loop runs with the MISQP hooks.
#pragma once

struct ZQ_context;

// Runs the pass on a context whose model is loaded (ZQ_update), with
// `algorithm` in place of the option for this solve only. The solve status;
// the incumbent fields of the context hold the best point found.
int zqMisqpPass(ZQ_context* zq, int algorithm);

// The inner continuous solve of the pass and of the mixed-integer SQP method,
// from x, lambda and *obj (results written there). lockHeld 0: the solve
// takes the context's lock itself; 1: the caller (the mixed-integer solve)
// holds it for the whole inner solve, which then enters the driver below
// the lock with its progress cleared and request code 0, as a repeat solve
// (none of its option, problem-class or informative lines are printed), and
// the solving flag stays set on return.
int zqMisqpInnerSolve(ZQ_context* zq, double* x, double* lambda, double* obj, int lockHeld);
