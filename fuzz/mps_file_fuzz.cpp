// Fuzz target of the MPS reader: each input is written to a temporary file
// and read into a fresh context; a model that loads is written back out.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "zoquel.h"

namespace {

int quiet(const char*, void*) { return 0; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  char path[] = "/tmp/zq_mps_fuzz_XXXXXX";
  const int fd = mkstemp(path);
  if (fd < 0) return 0;
  size_t done = 0;
  while (done < size) {
    const ssize_t w = write(fd, data + done, size - done);
    if (w <= 0) break;
    done += size_t(w);
  }
  close(fd);
  ZQ_context* zq = nullptr;
  if (ZQ_new(&zq) == 0) {
    ZQ_set_puts_callback(zq, quiet, nullptr);
    if (ZQ_load_mps_file(zq, path) == ZQ_MPS_OK) ZQ_write_mps_file(zq, "/dev/null");
    ZQ_free(&zq);
  }
  unlink(path);
  return 0;
}
