// State of the barrier pass kept by the direct step and the step lengths, beyond the
// shared fields of the barrier block. A member of ZqBarrier.
#pragma once

#include <cstdint>

struct ZqBarDirectFields {
};
