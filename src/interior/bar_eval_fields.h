// State of the barrier pass kept by the barrier-form evaluations, beyond the
// shared fields of the barrier block. A member of ZqBarrier.
#pragma once

#include <cstdint>

struct ZqBarEvalFields {
};
