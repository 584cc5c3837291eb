// State of the barrier pass kept by the line searches, the watchdog and the merit function, beyond the
// shared fields of the barrier block. A member of ZqBarrier.
#pragma once

#include <cstdint>

struct ZqBarLsFields {
};
