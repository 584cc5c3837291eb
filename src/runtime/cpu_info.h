// Detection of what the processor offers and the thread count of a parallel
// region: the CPU record of a context and its diagnostic helpers.
#pragma once

#include <cstdint>

struct ZQ_context;
struct ZqCpuRecord;

// Runs the processor identification instruction for leaf and sub-leaf and
// stores the four result words. Returns 0.
int cpuGetID(ZQ_context* zq, uint32_t leaf, uint32_t subleaf, uint32_t* eax, uint32_t* ebx, uint32_t* ecx,
             uint32_t* edx);
// Fills the record (vendor, brand string, feature bits, processors) and
// returns the processor count. The reproducibility branch is left as it is.
int cpuStoreInfo(ZQ_context* zq, ZqCpuRecord* record);
// Prints the record of a freshly filled CPU record through zql_printf.
void cpuPrintInfo(ZQ_context* zq);
// 1 when the vendor identification ends in "ntel" / "cAMD".
int cpuIsIntel();
int cpuIsAMD();
// Threads of a parallel region opened with the current settings (at least 1).
int getNumThreads();
// The OpenMP processor count, at least 1.
int zqNumProcessors();
