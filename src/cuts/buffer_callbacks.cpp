// Gomory mixed-integer and lift-and-project cuts that a node's own solve
// left in its context's buffers. This build moves none into the pool.
#include "cuts/separators.h"

int ZQ_cuts_callback_GGMI(ZQ_context* /*opts*/, ZQ_context* /*node*/, ZqCutPool* /*pool*/) { return 0; }

int ZQ_cuts_callback_LiftProjectF(ZQ_context* /*opts*/, ZQ_context* /*node*/, ZqCutPool* /*pool*/) { return 0; }
