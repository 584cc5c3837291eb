// A second arithmetic for the test programs: with the environment variable
// ZQ_TEST_BLASOPTION set to a value of the option blasoption (0: the
// library's built-in loops), every context a test makes starts with that
// BLAS back end instead of the linked OpenBLAS, so that the solver tests can
// run once more with other rounding. The test programs are linked with
// --wrap for the routine that gives a new context its option defaults
// (tests/CMakeLists.txt), which sends its calls here.
#include <cstdlib>

#include "core/context.h"

extern "C" {
void __real__Z19zqSetDefaultOptionsP10ZQ_context(ZQ_context* zq);

void __wrap__Z19zqSetDefaultOptionsP10ZQ_context(ZQ_context* zq) {
  __real__Z19zqSetDefaultOptionsP10ZQ_context(zq);
  static const char* const choice = std::getenv("ZQ_TEST_BLASOPTION");
  if (choice && *choice) zq->opt.blasoption = std::atoi(choice);
}
}
