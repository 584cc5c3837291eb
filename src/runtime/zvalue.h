// An 8-byte value: a double or a 64-bit integer, as the writer decides.
#pragma once

#include <cstdint>

union ZValue {
  double d;
  int64_t i;
};
