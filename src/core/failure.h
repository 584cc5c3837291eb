// The recovery point of an interface entry: failures deep inside a call
// (out of memory, a fatal linear-solver failure) throw ZqFailure, and the
// entry's guard (core/entry_checks.h) stores the code, releases the context mutex it
// holds and returns the code to the host. Nothing is passed back through the
// call chain.
#pragma once

#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>

struct ZQ_context;

struct ZqFailure : std::exception {
  int code;
  explicit ZqFailure(int c) : code(c) {}
  const char* what() const noexcept override { return "zoquel failure"; }
};

// Runs its action only when the scope it guards is left by a failure
// unwinding to the recovery point (not on a normal return): the entries use it
// to end a solve whose way out is the exception road.
template <class Action>
struct ZqOnUnwind {
  Action action;
  int pending = std::uncaught_exceptions();
  ~ZqOnUnwind() {
    if (std::uncaught_exceptions() > pending) action();
  }
};
template <class Action>
ZqOnUnwind(Action) -> ZqOnUnwind<Action>;

// Stores the code as the context's return code, sets the request code to 5
// and unwinds to the recovery point of the entry in progress.
[[noreturn]] void zqFail(ZQ_context* zq, int code);

// The failure path of the allocators, for code that detected an allocation
// failure by other means (a workspace that a solver could not obtain):
// records -503, prints the message and hints, unwinds to the recovery point.
[[noreturn]] void throwAllocError(ZQ_context* zq);

// Records -503 and prints "ERROR: Not enough memory." with the hints whose
// conditions hold (nothing when outlev is 0), without unwinding. The hints
// read the algorithm options in force.
void zqReportOutOfMemory(ZQ_context* zq);

// Test seam: makes the k-th allocation attempt from now on fail (k >= 1);
// 0 switches it off. Counts the typed allocators, the allocation of context
// records and the growth of string options. Thread-safe; off by default.
void zqAllocFailAt(int64_t k);
// True when the seam says this allocation attempt must fail.
bool zqAllocSeamFails();
// Attempts left before the armed seam fails one (0 when off): arming it with
// a large k and reading this afterwards counts the attempts of a call.
int64_t zqAllocSeamLeft();

// Maps a negative error code of the sparse direct solver: 0 or more, -4 and
// -7 do nothing; -2 and -9 (out of memory) fail with -503; any other negative
// code fails with -522. The message is printed first; no memory hints.
void handlePardisoError(ZQ_context* zq, int code);

// Reports a failure of the host's linear-solver routine for system `id` and
// fails with -522.
[[noreturn]] void handleLinSolverCBError(ZQ_context* zq, int id);

// Carries a failure out of an OpenMP parallel region: an exception may not
// leave a region, so each worker runs its piece of work through run(), which
// keeps the first exception and makes the later run() calls skip their work;
// after the region the entry's thread calls rethrow(), which raises that
// first exception there, where the entry's guard catches it.
//
//   ZqParallelFailure pf;
//   #pragma omp parallel for
//   for (int i = 0; i < n; ++i) pf.run([&] { work(i); });
//   pf.rethrow();
class ZqParallelFailure {
 public:
  template <class F>
  void run(F&& f) noexcept {
    if (failed_.load(std::memory_order_acquire)) return;
    try {
      f();
    } catch (...) {
      capture(std::current_exception());
    }
  }
  bool failed() const noexcept { return failed_.load(std::memory_order_acquire); }
  // Raises the first captured exception, if any, on the calling thread.
  void rethrow();

 private:
  void capture(std::exception_ptr e) noexcept;

  std::atomic<bool> failed_{false};
  std::mutex mu_;
  std::exception_ptr first_;
};
