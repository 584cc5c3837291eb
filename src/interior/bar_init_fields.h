// State of the barrier pass kept by the initialisation and the slacks, beyond the
// shared fields of the barrier block. A member of ZqBarrier.
#pragma once

#include <cstdint>

struct ZqBarInitFields {
};
