// Debug-file families of the algorithms.
#include "runtime/debug_files.h"

#include <cstdlib>

#include "core/context.h"
#include "core/output.h"
#include "options/option_rows.h"
#include "runtime/profile.h"
#include "runtime/solve_log.h"

namespace {

// Position in the table is the stream number, so the order must agree with kBarrierDirectStream
// and with zqDebugProfileStream, which expects the profile file last.
constexpr const char* kBarrierNames[] = {"zdbg_summIP.log",   "zdbg_stepIP.log",   "zdbg_barrierIP.log",
                                         "zdbg_normalIP.log", "zdbg_tangIP.log",   "zdbg_directIP.log",
                                         "zdbg_profileIP.log"};
constexpr const char* kActiveNames[] = {"zdbg_summAS.log",   "zdbg_stepAS.log",     "zdbg_lpAS.log",
                                        "zdbg_eqpAS.log",    "zdbg_actsetAS.log",   "zdbg_profileAS.log"};
constexpr int kBarrierDirectStream = 5;

// Shared gate of openDebugFiles and closeDebugFiles. Both options must still hold at closing time,
// or the close does nothing.
bool active(const ZQ_context* zq) {
  return zq->opt.debug == optWord("debug", "problem") && zq->opt.outlev >= 1;
}

// The barrier's direct-step stream exists only for the direct algorithm.
bool streamUsed(const ZQ_context* zq, int family, int k) {
  return !(family == kDebugBarrier && k == kBarrierDirectStream &&
           zq->eff.algorithm != optWord("algorithm", "direct"));
}

}  // namespace

int zqDebugStreamCount(int family) { return family == kDebugBarrier ? 7 : 6; }

// k is not checked: it must lie in 0 to zqDebugStreamCount(family) - 1, which is 5 for the active
// set although the record has 7 slots.
const char* zqDebugFileName(int family, int k) {
  return family == kDebugBarrier ? kBarrierNames[k] : kActiveNames[k];
}

int zqDebugProfileStream(int family) { return family == kDebugBarrier ? 6 : 5; }

int openDebugFiles(ZQ_context* zq, ZqDebugFiles** slot, int family) {
  if (!active(zq)) return 1;
  // calloc leaves every stream null, and the later code relies on null meaning "not open", both
  // for skipped streams and for those after a failed open.
  auto* rec = static_cast<ZqDebugFiles*>(std::calloc(1, sizeof(ZqDebugFiles)));
  if (!rec) {
    std::fprintf(stderr, "Error allocating space for fpdebug struct.\n");
    zq->return_code = ZQ_RC_OUT_OF_MEMORY;
    return 0;
  }
  *slot = rec;
  // The record is already in *slot here, so after a failure part-way the caller can still release
  // the opened streams through closeDebugFiles.
  for (int k = 0; k < zqDebugStreamCount(family); ++k) {
    if (!streamUsed(zq, family, k)) continue;
    // openOutputFile writes the error line and, when appending, the
    // separator line.
    rec->stream[k] = openOutputFile(zq, zqDebugFileName(family, k), 1, 0);
    if (!rec->stream[k]) {
      zq->return_code = ZQ_RC_OPEN_FILE_ERR;
      return 0;
    }
  }
  // Non-null at this point: the loop has returned on any failed open, and the one stream it may
  // skip is barrier stream 5, while the barrier's profile is stream 6.
  printBuildInfo(rec->stream[zqDebugProfileStream(family)]);
  return 1;
}

// Does not test the options itself; a null record or a null profile stream is what makes it do
// nothing.
void writeDebugRunHead(ZQ_context* zq, const ZqDebugFiles* files, int family) {
  if (!files) return;
  FILE* f = files->stream[zqDebugProfileStream(family)];
  if (!f) return;
  char rel[16];
  zqReleaseText(rel);
  std::fprintf(f, family == kDebugBarrier ? "%s (Barrier Algorithm)\n\n" : "%s (Active-Set Algorithm)\n\n", rel);
  printProfileCPUinfo(zq, zq->cpu, f);
  std::fprintf(f, "Timing information\n");
  std::fprintf(f, "---------------------------------------\n");
  printProfileCommonTimes(zq, f);
  // Flushed so that the head reaches the file even if the run ends before closeDebugFiles.
  std::fflush(f);
}

void closeDebugFiles(ZQ_context* zq, ZqDebugFiles** slot, int family) {
  if (!active(zq) || !*slot) return;
  ZqDebugFiles* rec = *slot;
  for (int k = 0; k < zqDebugStreamCount(family); ++k) {
    // fclose must not be given null, and streams that were skipped or failed to open are null.
    if (rec->stream[k]) std::fclose(rec->stream[k]);
    rec->stream[k] = nullptr;
  }
  std::free(rec);
  *slot = nullptr;
}

void printBuildInfo(FILE* stream) {
  if (!stream) return;
  // __DATE__ is the day this source was compiled, not the day of the run.
  std::fprintf(stream, "Built %s", __DATE__);
  std::fprintf(stream, " for Linux (x86 64-bit)");
  std::fprintf(stream, ", gcc %d.%d", __GNUC__, __GNUC_MINOR__);
  std::fprintf(stream, "\n");
  std::fflush(stream);
}
