// Fuzz target of the tuner-file reader: each input is written to a file
// and read into a fresh context.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "zoquel.h"

// Output goes to a routine that drops it, so that no input opens a log file.
static int dropText(const char*, void*) { return 0; }

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = "/tmp/zq_tuner_file_fuzz_" + std::to_string(getpid()) + ".tun";
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  ZQ_context_ptr zq = nullptr;
  if (ZQ_new(&zq) != 0) return 0;
  ZQ_set_puts_callback(zq, dropText, nullptr);
  const int rc = ZQ_load_tuner_file(zq, path.c_str());
  if (rc != 0 && rc != ZQ_RC_BAD_PARAM_INPUT && rc != ZQ_RC_OPEN_FILE_ERR) std::abort();
  ZQ_free(&zq);
  return 0;
}
