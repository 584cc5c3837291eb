// The recovery point of an interface entry: failures deep inside a call
// (out of memory, a fatal linear-solver failure) throw ZqFailure, and the
// entry's guard stores the code, releases the context mutex it holds and
// returns the code to the host.
#pragma once

#include <exception>

struct ZQ_context;

struct ZqFailure : std::exception {
  int code;
  explicit ZqFailure(int c) : code(c) {}
  const char* what() const noexcept override { return "zoquel failure"; }
};

// Stores the code as the context's return code, sets the request code to 5
// and unwinds to the recovery point of the entry in progress.
[[noreturn]] void zqlFail(ZQ_context* zq, int code);
