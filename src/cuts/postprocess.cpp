// The Gomory cut derivation from barrier solutions is not part of this
// build yet: it reports that nothing was derived. Lift-and-project cuts:
// cuts/liftproject.cpp.
#include "cuts/postprocess.h"

int barrierPostprocess_GGMI(ZQ_context*) { return 0; }
