/*
 * Tests whether threads can exist at the same time by creating them and parking each at one shared
 * gate until the attempts end, so none exits early and frees its place. The gate is on the
 * caller's stack, so all started threads are joined before it goes.
 */
#include "runtime/thread_team.h"

#include <pthread.h>

#include <vector>

namespace {

// The started threads wait here until the caller has tried them all.
struct Gate {
  pthread_mutex_t mutex = PTHREAD_MUTEX_INITIALIZER;
  pthread_cond_t open = PTHREAD_COND_INITIALIZER;
  bool opened = false;
};

void* waitAtGate(void* arg) {
  Gate* gate = static_cast<Gate*>(arg);
  pthread_mutex_lock(&gate->mutex);
  while (!gate->opened) pthread_cond_wait(&gate->open, &gate->mutex);
  pthread_mutex_unlock(&gate->mutex);
  return nullptr;
}

}  // namespace

bool zqThreadTeamCanStart(long long threads) {
  if (threads <= 1) return true;
  Gate gate;
  std::vector<pthread_t> started;
  bool all = true;
  try {
    // Reserving up front keeps push_back from throwing while threads wait at the gate.
    started.reserve(size_t(threads - 1));
  } catch (...) {
    return false;
  }
  for (long long k = 1; k < threads; ++k) {
    pthread_t id;
    if (pthread_create(&id, nullptr, waitAtGate, &gate) != 0) {
      all = false;
      break;
    }
    started.push_back(id);
  }
  pthread_mutex_lock(&gate.mutex);
  gate.opened = true;
  pthread_cond_broadcast(&gate.open);
  pthread_mutex_unlock(&gate.mutex);
  for (pthread_t id : started) pthread_join(id, nullptr);
  return all;
}
