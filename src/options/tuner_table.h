// The tuner option table of a context: which options the tuner varies and
// the values it tries. Filled by a tuner options file (tuner_file.h) or by
// the tuner with its default tuning options. Plain data; the context owns
// one table, allocated the first time it is needed.
#pragma once

#include <cstdint>

inline constexpr int kTunerMaxEntries = 150;
inline constexpr int kTunerMaxValues = 100;
inline constexpr int kTunerNameSize = 50;  // 49 characters and the terminating zero

// One value to try; the tuner owns the other fields and clears them before use.
struct ZqTunerValue {
  double value;
  double work[7];
};

struct ZqTunerEntry {
  int64_t num_values;
  // Product of the value counts of all earlier entries: combination number k
  // gives this entry the value with index (k / stride) % num_values.
  int64_t stride;
  int64_t kind;  // 1 integer option, 2 double option
  char name[kTunerNameSize];  // as written in the file
  ZqTunerValue values[kTunerMaxValues];
};

struct ZqTunerTable {
  int32_t num_entries;
  int32_t max_values;      // largest value count of all entries
  int32_t algorithm_last;  // 1 when the last entry is `algorithm` taken from a file
  // Product of all value counts, 1 for an empty table. When the product does
  // not fit, combinations_overflow is 1 and num_combinations is INT64_MAX.
  int64_t num_combinations;
  int32_t combinations_overflow;
  ZqTunerEntry entries[kTunerMaxEntries];
};
