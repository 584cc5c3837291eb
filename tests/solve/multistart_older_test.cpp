// The older interface's multistart routines (start point, process, and
// the process routine with wide counts) are called where the current ones
// are, with their own argument lists.
#include <gtest/gtest.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "solve/multistart_fixture.h"
#include "zoquel.h"

namespace {

struct Seen {
  std::mutex lock;
  std::vector<int> starts;  // solve numbers given to the start-point routine
  int processed = 0;
  int stopAt = 0;           // the process routine returns -504 at this call
  int badArgs = 0;
};

// The older routines receive the context's user pointer, which a context
// made by ZQ_new does not have: they record into this.
Seen* seen = nullptr;

int initpt(ZQ_context*, int number, int n, int m, const double* lo, const double* up, double* x, double*, void*) {
  std::lock_guard<std::mutex> hold(seen->lock);
  seen->starts.push_back(number);
  if (n != 1 || m != 1 || lo[0] != -3.0 || up[0] != 3.0 || x[0] < -3.0 || x[0] > 3.0) ++seen->badArgs;
  if (number == 3) x[0] = -2.5;  // the routine may move the point
  return 0;
}

// The process routine is called with the new-point request, as the
// header's ZQL_callback says (a routine that dispatches on the code must
// not take it for an evaluation).
template <typename Count>
int processWith(ZQ_context* sub, int code, int n, int m, Count nnzJ, const double* x, const double* lambda,
                double* obj) {
  if (!sub || code != ZQ_NEWPOINT || n != 1 || m != 1 || nnzJ != 1 || !x || !lambda || !obj ||
      std::abs(*obj - ms_test::quartic(x[0])) > 1e-9)
    ++seen->badArgs;
  return ++seen->processed == seen->stopAt ? ZQ_RC_USER_TERMINATION : 0;
}

int process(ZQ_context* sub, int code, int n, int m, int nnzJ, int, const double* x, const double* lambda,
            double* obj, double*, double*, double*, double*, double*, void*) {
  return processWith(sub, code, n, m, nnzJ, x, lambda, obj);
}

int process64(ZQ_context* sub, int code, int n, int m, int64_t nnzJ, int64_t, const double* x,
              const double* lambda, double* obj, double*, double*, double*, double*, double*, void*) {
  return processWith(sub, code, n, m, nnzJ, x, lambda, obj);
}

TEST(MultistartOlderRoutines, CalledWithTheirArgumentLists) {
  struct Case {
    const char* name;
    int threads;
    bool wide;
    int stopAt;
    size_t rows;
  };
  const Case cases[] = {{"one thread", 1, false, 0, 10},
                        {"three threads", 3, false, 0, 10},
                        {"wide counts", 1, true, 0, 10},
                        {"process routine stops the run", 1, false, 2, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ms_test::QuarticModel m;
    m.setInt("ms_enable", 1);
    m.setInt("ms_numthreads", c.threads);
    Seen record;
    record.stopAt = c.stopAt;
    seen = &record;
    ASSERT_EQ(ZQL_set_ms_initpt_callback(m.zq, initpt), 0);
    if (c.wide) {
      ASSERT_EQ(ZQL_set_ms_process_callback64(m.zq, process64), 0);
    } else {
      ASSERT_EQ(ZQL_set_ms_process_callback(m.zq, process), 0);
    }
    auto r = m.solve();
    seen = nullptr;
    const std::string log = m.take();
    EXPECT_EQ(r.rc, 0) << log;
    EXPECT_NEAR(r.x[0], -2.0, 1e-6) << log;
    EXPECT_EQ(ms_test::rowsOf(log).size(), c.rows) << log;
    EXPECT_EQ(record.processed, int(c.rows));
    EXPECT_EQ(record.badArgs, 0);
    std::sort(record.starts.begin(), record.starts.end());
    ASSERT_GE(record.starts.size(), c.rows);
    for (size_t k = 0; k < c.rows; ++k) EXPECT_EQ(record.starts[k], int(k) + 1);
    if (c.stopAt) {
      EXPECT_NE(log.find("EXIT: User routine for ms_process_callback returned -504."), std::string::npos);
      EXPECT_NE(log.find("Multistart stopping, user callback termination."), std::string::npos);
    }
  }
}

}  // namespace
