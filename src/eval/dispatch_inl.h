// Template part of the dispatch: the host call inside the section `evals`.
#pragma once

#include <mutex>

// The named sections of the evaluation layer: `evals` (host routines),
// `counts_and_timer` (counters and timers) and `best` (the best point of
// finite differences). Each is one mutex of the library.
std::mutex& zqEvalsSection();
std::mutex& zqCountsSection();
std::mutex& zqBestSection();
// Sets the context's host_stopped flag when rc is ZQ_RC_USER_TERMINATION.
void zqNoteHostResult(const ZQ_context* zq, int rc);

// A stop request of the host is also noted on the context (host_stopped),
// for searches that must tell it from their own stops whatever code the
// sub-solve ends with.
template <class F>
int zqHostCall(const ZQ_context* zq, F&& f) {
  int rc = 0;
  if (!zqSerialiseHost(zq)) {
    rc = f();
  } else {
    std::lock_guard<std::mutex> section(zqEvalsSection());
    rc = f();
  }
  zqNoteHostResult(zq, rc);
  return rc;
}
