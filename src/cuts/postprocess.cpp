// The lift-and-project derivation from barrier solutions is not part of
// this build yet: it reports that nothing was derived. (The Gomory
// derivation, barrierPostprocess_GGMI, lives in cuts/gomory_barrier.cpp.)
#include "cuts/postprocess.h"

int postprocess_LiftProjectF(ZQ_context*) { return 0; }
