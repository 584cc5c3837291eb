// Template part of the dispatch: the host call inside the critical section.
#pragma once

#include <exception>

template <class F>
int zqHostCall(const ZQ_context* zq, F&& f) {
  if (!zqSerialiseHost(zq)) return f();
  int rc = 0;
  std::exception_ptr failure;
#pragma omp critical(evals)
  {
    try {
      rc = f();
    } catch (...) {
      failure = std::current_exception();
    }
  }
  if (failure) std::rethrow_exception(failure);
  return rc;
}
