// The cut derivations from barrier solutions are not part of this build
// yet: both report that nothing was derived.
#include "cuts/postprocess.h"

int barrierPostprocess_GGMI(ZQ_context*) { return 0; }
int postprocess_LiftProjectF(ZQ_context*) { return 0; }
