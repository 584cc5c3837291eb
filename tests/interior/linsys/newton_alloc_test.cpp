// The barrier's Newton systems allocate nothing per factorisation once their
// structure is set up: over the iterates of a small LP and QP (the first one
// settles the structure's lazily made arrays, pivoting and regularisation),
// assembly, factorisation and solve of the KKT and AUG systems make neither
// a typed allocation (the allocation-failure seam is armed at the next one)
// nor any operator new (counted by this program's replacement).
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>
#include <vector>

#include "core/failure.h"
#include "bench/barrier_fixture.h"
#include "interior/linsys/aug_system.h"
#include "interior/linsys/kkt_assembly.h"
#include "interior/linsys/kkt_newton.h"
#include "interior/linsys/newton_cases_util.h"

namespace {

std::atomic<bool> gCounting{false};
std::atomic<long> gNewCalls{0};

void* countedMalloc(std::size_t n) {
  if (gCounting.load(std::memory_order_relaxed)) gNewCalls.fetch_add(1, std::memory_order_relaxed);
  return std::malloc(n ? n : 1);
}

}  // namespace

void* operator new(std::size_t n) {
  if (void* p = countedMalloc(n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) {
  if (void* p = countedMalloc(n)) return p;
  throw std::bad_alloc();
}
void* operator new(std::size_t n, const std::nothrow_t&) noexcept { return countedMalloc(n); }
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept { return countedMalloc(n); }
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
#pragma GCC diagnostic pop

using namespace newton;

namespace {

// Allocations of one piece of work: operator new calls, and whether a typed
// allocation was attempted (the seam armed at the first one makes it fail
// and unwind).
struct AllocCount {
  long news = 0;
  bool typed = false;
};

template <class Work>
AllocCount countAllocations(Work&& work) {
  AllocCount c;
  gNewCalls.store(0);
  zqAllocFailAt(1);
  gCounting.store(true);
  try {
    work();
  } catch (const ZqFailure& f) {
    gCounting.store(false);
    zqAllocFailAt(0);
    if (f.code != ZQ_RC_OUT_OF_MEMORY) throw;
    c.typed = true;
  }
  gCounting.store(false);
  zqAllocFailAt(0);
  c.news = gNewCalls.load();
  return c;
}

struct Buffers {
  std::vector<double> v, x, lam, q, b, w, w3;
  explicit Buffers(const ZqBarrier& B) {
    const size_t big = size_t(B.numPrimal + B.numCons) + size_t(std::max(B.kkt.n, B.aug.n)) + 1;
    v.assign(big, 0.0);
    x.assign(big, 0.0);
    lam.assign(big, 0.0);
    q.assign(big, 0.0);
    b.assign(big, 0.0);
    w.assign(big, 0.0);
    w3.assign(big, 0.0);
  }
};

void kktSolve(ZQ_context* zq, Buffers& s, const std::vector<double>& rhs) {
  std::copy(rhs.begin(), rhs.end(), s.v.begin());
  barrierKKTsolve(zq, nullptr, s.x.data(), s.lam.data(), s.v.data(), s.q.data(), s.b.data(), s.w.data(), 1, 0);
}

void augSolve(ZQ_context* zq, Buffers& s, const std::vector<double>& rhs) {
  const int np = zq->bar->numPrimal;
  barrierAUGsolve(zq, s.x.data(), s.lam.data(), rhs.data(), rhs.data() + np, s.v.data(), s.q.data(), s.b.data(),
                  s.w3.data(), 2);
}

}  // namespace

TEST(NewtonAllocations, NonePerFactorisationAfterTheFirstIterate) {
  const double mus[] = {1.0, 1e-2, 1e-4};
  const int codes[] = {kSolverMa27, kSolverMa57, kSolverPardiso, kSolverMa97, kSolverMa86};
  for (const bool linear : {true, false}) {
    for (const int form : {kFormSlacks, kFormBounds, kFormIneqs}) {
      for (const int code : codes) {
        if (form == kFormIneqs && (code == kSolverMa97 || code == kSolverMa86)) continue;  // not chosen
        const std::string name = std::string(linear ? "LP" : "QP") + " form " + std::to_string(form) + " code " +
                                 std::to_string(code);
        SCOPED_TRACE(name);
        BarrierHost h;
        Build bld;
        const Qp p = smallQp(linear);
        bld.fill(h.zq, p, mus[0]);
        setupKkt(h.zq, code, form);
        barrierAUGalloc(h.zq);
        barrierAUGinit(h.zq);
        ZqBarrier& B = *h.zq->bar;
        Buffers s(B);
        for (const double mu : mus) {
          bld.moveTo(h.zq, p, mu);
          const std::vector<double> rhs = testRhs(h.zq);
          // The direct step's pieces, each counted on its own; the first
          // iterate makes what the structure makes lazily.
          const int expected = barrierKKTexpectedNeg(h.zq);
          if (mu == mus[0]) {
            barrierKKTform(h.zq, 1);
            barrierKKTfactor(h.zq, expected);
            kktSolve(h.zq, s, rhs);
            barrierAUGform(h.zq, 1);
            barrierAUGfactor(h.zq);
            augSolve(h.zq, s, rhs);
            continue;
          }
          const AllocCount pieces[] = {
              countAllocations([&] { barrierKKTform(h.zq, 1); }),
              countAllocations([&] { barrierKKTfactor(h.zq, expected); }),
              countAllocations([&] { kktSolve(h.zq, s, rhs); }),
              countAllocations([&] { barrierAUGform(h.zq, 1); }),
              countAllocations([&] { barrierAUGfactor(h.zq); }),
              countAllocations([&] { augSolve(h.zq, s, rhs); }),
          };
          const char* what[] = {"KKT assembly", "KKT factorisation", "KKT solve",
                                "AUG assembly", "AUG factorisation", "AUG solve"};
          for (int k = 0; k < 6; ++k) {
            EXPECT_FALSE(pieces[k].typed) << what[k] << ", mu " << mu;
            EXPECT_EQ(pieces[k].news, 0) << what[k] << ", mu " << mu;
          }
          EXPECT_EQ(B.negPivots, expected) << "mu " << mu;
          EXPECT_EQ(B.kktx.replaced, 0) << "mu " << mu;
        }
      }
    }
  }
}

// The seam and the counter see what they are meant to see: a work vector the
// record does not hold yet is a typed allocation, a std::vector an operator
// new.
TEST(NewtonAllocations, CountersSeeBothKindsOfAllocation) {
  BarrierHost h;
  const AllocCount typed = countAllocations([&] {
    double* p = nullptr;
    int64_t len = 0;
    barrierNewtonWork(h.zq, &p, &len, 8);
  });
  EXPECT_TRUE(typed.typed);
  size_t made = 0;
  const AllocCount news = countAllocations([&made] {
    std::vector<double> v(8, 1.0);
    made = v.size();
  });
  EXPECT_EQ(made, 8u);
  EXPECT_FALSE(news.typed);
  EXPECT_EQ(news.news, 1);
}

// Running out of memory at any allocation of the set-up and the first
// iterate (structures, the Newton record's arrays, the solver workspace)
// unwinds with -503 and leaves records the clean-up releases without a leak;
// after the last allocation the same run completes.
TEST(NewtonAllocations, OutOfMemoryAnywhereInSetUpAndFirstIterate) {
  struct Case {
    int code, form;
  } cases[] = {{kSolverMa57, kFormSlacks}, {kSolverPardiso, kFormBounds}, {kSolverMa27, kFormIneqs}};
  for (const Case& c : cases) {
    SCOPED_TRACE("code " + std::to_string(c.code) + " form " + std::to_string(c.form));
    bool completed = false;
    for (int k = 1; k <= 2000 && !completed; ++k) {
      BarrierHost h;
      Build bld;
      const Qp p = smallQp();
      bld.fill(h.zq, p, 0.1);
      const std::vector<double> rhs = testRhs(h.zq);
      int code = 0;
      zqAllocFailAt(k);
      try {
        setupKkt(h.zq, c.code, c.form);
        barrierAUGalloc(h.zq);
        barrierAUGinit(h.zq);
        Buffers s(*h.zq->bar);
        barrierKKTform(h.zq, 1);
        barrierKKTfactor(h.zq, barrierKKTexpectedNeg(h.zq));
        kktSolve(h.zq, s, rhs);
        barrierAUGform(h.zq, 1);
        barrierAUGfactor(h.zq);
        augSolve(h.zq, s, rhs);
        completed = true;
      } catch (const ZqFailure& f) {
        code = f.code;
      }
      zqAllocFailAt(0);
      if (!completed) {
        ASSERT_EQ(code, ZQ_RC_OUT_OF_MEMORY) << "allocation " << k;
        EXPECT_EQ(h.zq->return_code, ZQ_RC_OUT_OF_MEMORY) << "allocation " << k;
      }
    }
    EXPECT_TRUE(completed);
  }
}
