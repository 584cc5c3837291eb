// State of the barrier pass kept by the initialisation and the slacks, beyond the
// shared fields of the barrier block. A member of ZqBarrier.
#pragma once

#include <cstdint>

struct ZqBarInitFields {
  int restartPass;        // this pass is a restart (the restart flag was set on entry)
  double feaserrStart;    // feasibility error of the start point (also the feasibility phase's start value)
};
