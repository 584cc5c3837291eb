// CPU record and thread-count queries.
#include "runtime/cpu_info.h"

#include <cpuid.h>
#include <omp.h>

#include <cstring>

#include "core/output.h"
#include "runtime/cpu_record.h"

namespace {

// Leaf 0 returns twelve characters of vendor text in three registers, and out needs a thirteenth
// byte for the terminator.
void vendorOf(char out[13]) {
  uint32_t a = 0, b = 0, c = 0, d = 0;
  __cpuid_count(0, 0, a, b, c, d);
  // The text runs through EBX, EDX, ECX, so b, d, c are copied in that order; alphabetical order
  // would scramble it.
  std::memcpy(out, &b, 4);
  std::memcpy(out + 4, &d, 4);
  std::memcpy(out + 8, &c, 4);
  out[12] = '\0';
}

// Compares from character 8 to the terminator, so tail must be exactly the last four characters:
// "GenuineIntel" matches "ntel" and "AuthenticAMD" matches "cAMD".
bool vendorEndsWith(const char* tail) {
  char v[13];
  vendorOf(v);
  return std::strcmp(v + 8, tail) == 0;
}

int bit(uint32_t word, int k) { return int((word >> k) & 1u); }

}  // namespace

int cpuGetID(ZQ_context* /*zq*/, uint32_t leaf, uint32_t subleaf, uint32_t* eax, uint32_t* ebx, uint32_t* ecx,
             uint32_t* edx) {
  uint32_t a = 0, b = 0, c = 0, d = 0;
  __cpuid_count(leaf, subleaf, a, b, c, d);
  *eax = a;
  *ebx = b;
  *ecx = c;
  *edx = d;
  return 0;
}

namespace {

// The processor's identification and features, read by cpuid.
void readCpu(ZQ_context* zq, ZqCpuRecord* r) {
  uint32_t a, b, c, d;
  cpuGetID(zq, 0, 0, &a, &b, &c, &d);
  // Leaf 0 also reports the highest basic leaf in EAX. Feature leaves above it are not queried,
  // and their flags keep the zeros the caller initialised.
  const uint32_t maxLeaf = a;
  std::memcpy(r->vendor, &b, 4);
  std::memcpy(r->vendor + 4, &d, 4);
  std::memcpy(r->vendor + 8, &c, 4);
  r->vendor[12] = '\0';
  r->is_intel = std::strcmp(r->vendor + 8, "ntel") == 0;
  r->is_amd = std::strcmp(r->vendor + 8, "cAMD") == 0;
  if (maxLeaf >= 1) {
    cpuGetID(zq, 1, 0, &a, &b, &c, &d);
    r->hyper_threaded = bit(d, 28);
    r->sse = bit(d, 25);
    r->sse2 = bit(d, 26);
    r->sse3 = bit(c, 0);
    r->sse41 = bit(c, 19);
    r->sse42 = bit(c, 20);
    r->avx = bit(c, 28);
  }
  if (maxLeaf >= 7) {
    cpuGetID(zq, 7, 0, &a, &b, &c, &d);
    r->avx2 = bit(b, 5);
  }
  // Extended leaves have a maximum of their own. The brand string needs 0x80000002 to 0x80000004;
  // without them model stays empty.
  cpuGetID(zq, 0x80000000u, 0, &a, &b, &c, &d);
  if (a >= 0x80000004u) {
    for (uint32_t k = 0; k < 3; ++k) {
      cpuGetID(zq, 0x80000002u + k, 0, &a, &b, &c, &d);
      const uint32_t words[4] = {a, b, c, d};
      // Each leaf yields 16 characters: k = 2 fills bytes 32 to 47, which puts the terminator at
      // 48.
      std::memcpy(r->model + 16 * k, words, 16);
    }
    r->model[48] = '\0';
  }
}

}  // namespace

int cpuStoreInfo(ZQ_context* zq, ZqCpuRecord* r) {
  // The identification cannot change while the process runs, and cpuid is
  // slow under a hypervisor (every call leaves the guest): it is read once.
  static const ZqCpuRecord facts = [zq] {
    // Zeroed first because readCpu skips fields whose leaves are not available.
    ZqCpuRecord f{};
    readCpu(zq, &f);
    return f;
  }();
  // The struct assignment below overwrites every field, so the caller's branch is saved here and
  // put back afterwards.
  const int branch = r->branch;
  *r = facts;
  r->branch = branch;
  // Asked anew on each call rather than kept in the static record.
  r->processors = zqNumProcessors();
  r->reserved = 0;
  return r->processors;
}

void cpuPrintInfo(ZQ_context* zq) {
  // Must be initialised: cpuStoreInfo reads branch from the record before it fills the rest.
  ZqCpuRecord r{};
  cpuStoreInfo(zq, &r);
  zql_printf(zq, "---------------------------------------\n");
  zql_printf(zq, "CPU Information\n");
  zql_printf(zq, "vendor: %s\n", r.vendor);
  zql_printf(zq, "model:  %s\n", r.model);
  zql_printf(zq, "Number of processors = %d\n", r.processors);
  zql_printf(zq, "Hyper threaded: %d\n", r.hyper_threaded);
  zql_printf(zq, "SSE:    %d\n", r.sse);
  zql_printf(zq, "SSE2:   %d\n", r.sse2);
  zql_printf(zq, "SSE3:   %d\n", r.sse3);
  zql_printf(zq, "SSE41:  %d\n", r.sse41);
  zql_printf(zq, "SSE42:  %d\n", r.sse42);
  zql_printf(zq, "AVX:    %d\n", r.avx);
  zql_printf(zq, "AVX2:   %d\n", r.avx2);
  zql_printf(zq, "---------------------------------------\n");
}

int cpuIsIntel() { return vendorEndsWith("ntel") ? 1 : 0; }
int cpuIsAMD() { return vendorEndsWith("cAMD") ? 1 : 0; }

// Outside a parallel region omp_get_num_threads returns 1, so a real region is opened to ask. Only
// the master thread writes n, and the region's closing barrier makes the value ready for the
// return.
int getNumThreads() {
  int n = 1;
#pragma omp parallel
  {
#pragma omp master
    n = omp_get_num_threads();
  }
  return n < 1 ? 1 : n;
}

int zqNumProcessors() {
  const int p = omp_get_num_procs();
  return p < 1 ? 1 : p;
}
