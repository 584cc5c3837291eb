// Interrupt key during a run of the task framework. The handler is installed
// only while at least one run is in progress and the host's own handler is
// put back when the last run returns, so a host program keeps its handling of
// SIGINT outside the search.
#pragma once

#include <atomic>

namespace treesearch {

// 1 once SIGINT arrived during the current run(s); cleared when a run starts
// while no other run is in progress. Lock-free: written by the handler.
extern std::atomic<int> sigint_flag;

// First signal: sets the flag. Second signal during the same run: writes a
// newline to standard output and ends the process with status 1 (only
// async-signal-safe calls).
void sigint_handler(int);

// Installs the handler for the lifetime of the object (nested and concurrent
// scopes share one installation).
class SigintScope {
 public:
  SigintScope();
  ~SigintScope();
  SigintScope(SigintScope const&) = delete;
  SigintScope& operator=(SigintScope const&) = delete;
};

}  // namespace treesearch
