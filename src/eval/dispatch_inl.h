// Template part of the dispatch: the host call inside the section `evals`.
#pragma once

#include <mutex>

// The named sections of the evaluation layer: `evals` (host routines),
// `counts_and_timer` (counters and timers) and `best` (the best point of
// finite differences). Each is one mutex of the library.
std::mutex& zqEvalsSection();
std::mutex& zqCountsSection();
std::mutex& zqBestSection();

template <class F>
int zqHostCall(const ZQ_context* zq, F&& f) {
  if (!zqSerialiseHost(zq)) return f();
  std::lock_guard<std::mutex> section(zqEvalsSection());
  return f();
}
