// State of the barrier pass kept by the multiplier estimates, the barrier-parameter rules and the penalty formulation, beyond the
// shared fields of the barrier block. A member of ZqBarrier.
#pragma once

#include <cstdint>

struct ZqBarMuFields {
};
