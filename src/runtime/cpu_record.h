// What the processor offers, as detected once per context by the thread
// set-up and printed by the profile report.
#pragma once

struct ZqCpuRecord {
  char vendor[100];    // 12-character vendor identification, NUL-terminated
  char model[100];     // 48-character brand string, NUL-terminated
  int branch;          // reproducibility code branch detected for automatic mode
  int processors;      // number of processors
  int is_intel;
  int is_amd;
  int hyper_threaded;
  int sse;
  int sse2;
  int sse3;
  int sse41;
  int sse42;
  int avx;
  int avx2;
  int reserved;
};
