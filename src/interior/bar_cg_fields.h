// State of the barrier pass kept by the conjugate-gradient steps (projected
// CG, normal and tangential steps, trust region) and the feasibility phase,
// beyond the shared fields of the barrier block. A member of ZqBarrier.
#pragma once

#include <cstdint>

struct ZqBarCgFields {
};
