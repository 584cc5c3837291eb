// Post-processing of a successful direct barrier pass of a MIP node
// sub-problem: Gomory mixed-integer cuts and lift-and-project cuts derived
// from the barrier solution.
#pragma once

struct ZQ_context;

// Each returns the status that the pass loop stores.
int barrierPostprocess_GGMI(ZQ_context* zq);
int postprocess_LiftProjectF(ZQ_context* zq);
