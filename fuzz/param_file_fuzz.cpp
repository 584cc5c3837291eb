// Fuzz target of the options-file reader: each input is read as an options
// file into a fresh context.
#include "file_input_util.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  return zqFuzzFileInput(data, size, ".opt", ZQ_load_param_file);
}
