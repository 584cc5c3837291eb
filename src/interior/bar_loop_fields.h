// State of the barrier pass kept by the main loop, its termination tests and the restart check, beyond the
// shared fields of the barrier block. A member of ZqBarrier.
#pragma once

#include <cstdint>

struct ZqBarLoopFields {
};
