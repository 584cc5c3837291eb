// SIGINT handling for framework runs.
#include "treesearch/framework/sigint.h"

#include <signal.h>
#include <unistd.h>

#include <mutex>

namespace treesearch {

// Counts active scopes so that the outermost one installs the handler and the last one restores
// the host's.
static_assert(std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free flag");

std::atomic<int> sigint_flag{0};

namespace {

std::mutex install_mutex;
int active_scopes = 0;
struct sigaction host_action;

}  // namespace

void sigint_handler(int) {
  if (sigint_flag.exchange(1, std::memory_order_relaxed) == 1) {
    ssize_t written = write(STDOUT_FILENO, "\n", 1);
    (void)written;
    _exit(1);
  }
}

SigintScope::SigintScope() {
  std::lock_guard<std::mutex> lock(install_mutex);
  // A nested scope returns before the flag is cleared, so an interrupt already received is kept.
  if (active_scopes++ > 0) return;
  sigint_flag.store(0, std::memory_order_relaxed);
  struct sigaction action = {};
  action.sa_handler = sigint_handler;
  sigemptyset(&action.sa_mask);
  // Blocking system calls interrupted by the signal are restarted where possible instead of
  // failing with EINTR.
  action.sa_flags = SA_RESTART;
  sigaction(SIGINT, &action, &host_action);
}

SigintScope::~SigintScope() {
  std::lock_guard<std::mutex> lock(install_mutex);
  if (--active_scopes > 0) return;
  sigaction(SIGINT, &host_action, nullptr);
}

}  // namespace treesearch
