// The cut derivations from barrier solutions are not part of this build
// yet: both report that nothing was derived.
#include "cuts/postprocess.h"

int postprocess_LiftProjectF(ZQ_context*) { return 0; }
