// Shared body of the fuzz targets that read a file into a fresh context.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <unistd.h>

#include "zoquel.h"

// Output goes to a routine that drops it, so that no input opens a log file.
inline int zqFuzzDropText(const char*, void*) { return 0; }

// Writes the input to a file of this process and hands its path to `load`
// on a fresh context; any result but 0, -505 or -521 is a finding.
inline int zqFuzzFileInput(const uint8_t* data, size_t size, const char* suffix,
                           int (*load)(ZQ_context_ptr, const char*)) {
  static const std::string path = "/tmp/zq_fuzz_" + std::to_string(getpid()) + suffix;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return 0;
  std::fwrite(data, 1, size, f);
  std::fclose(f);
  ZQ_context_ptr zq = nullptr;
  if (ZQ_new(&zq) != 0) return 0;
  ZQ_set_puts_callback(zq, zqFuzzDropText, nullptr);
  const int rc = load(zq, path.c_str());
  if (rc != 0 && rc != ZQ_RC_BAD_PARAM_INPUT && rc != ZQ_RC_OPEN_FILE_ERR) std::abort();
  ZQ_free(&zq);
  return 0;
}
