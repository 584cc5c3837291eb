// Fuzz target of the tuner-file reader: each input is read as a tuner
// options file into a fresh context.
#include "file_input_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return zqFuzzFileInput(data, size, ".tun", ZQ_load_tuner_file);
}
