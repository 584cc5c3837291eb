// Gomory mixed-integer and lift-and-project cuts that a node's own solve
// left in its context's buffers. This build moves none into the pool.
#include "cuts/separators.h"

void ZQ_cuts_callback_GGMI(ZQ_context* /*opts*/, ZQ_context* /*node*/, ZqCutPool* /*pool*/) {}

void ZQ_cuts_callback_LiftProjectF(ZQ_context* /*opts*/, ZQ_context* /*node*/, ZqCutPool* /*pool*/) {}
