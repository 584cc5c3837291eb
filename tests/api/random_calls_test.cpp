// Random sequences of interface calls on live contexts (empty, with
// variables and constraints, with residuals, with an evaluation callback),
// interleaved with solves and updates: every call answers with a code and
// none reads or writes memory it does not own (the sanitizer build checks
// that). The sticky error flag is cleared after each call so that a sequence
// goes on past its first refused call; this reaches states a host cannot
// reach, so read a failure before changing the library for it.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/entry_table_util.h"
#include "core/context.h"
#include "zoquel.h"

namespace {

int evalRoutine(ZQ_context*, ZQ_cb*, const ZQ_eval_request*, ZQ_eval_result*, void*) { return 0; }

// Random arguments: small counts and indices (some out of range), special
// doubles, arrays that are NULL one time in five, buffers large enough for
// every count the sequences can reach.

struct Fz : ZqArgs {
  std::mt19937 rng;
  int ibuf[4096]; int64_t lbuf[4096]; double dbuf[4096]; char cbuf[16]; const char* sbuf[4096]; ZQ_cb* cbv = nullptr; ZQ_cb* cbh = nullptr;
  int pick(int k) { return int(rng() % k); }
  int i() override { const int v[] = {-1, 0, 1, 2, 3, 7}; return v[pick(6)]; }
  size_t sz() override { const size_t v[] = {0, 1, 4, 16}; return v[pick(4)]; }
  double d() override { const double v[] = {0.0, 1.5, -2.0, 1e30, -1e30, NAN, INFINITY, 1.7976931348623157e308}; return v[pick(8)]; }
  int* ip() override { if (pick(5) == 0) return nullptr; for (int& x : ibuf) x = pick(4) - (pick(6) == 0 ? 3 : 0); return ibuf; }
  int64_t* lp() override { if (pick(5) == 0) return nullptr; for (auto& x : lbuf) x = pick(4); return lbuf; }
  double* dp() override { if (pick(5) == 0) return nullptr; for (double& x : dbuf) x = pick(8) == 0 ? NAN : (pick(3) - 1) * 1.5; return dbuf; }
  char* cp() override { if (pick(5) == 0) return nullptr; snprintf(cbuf, sizeof cbuf, "%s", pick(2) ? "abc" : ""); return cbuf; }
  const char** sp() override { if (pick(5) == 0) return nullptr; for (auto& s : sbuf) s = pick(6) == 0 ? nullptr : "nm"; return sbuf; }
  char bufs[4096][64]; char* bptr[4096];
  int len() override { const int v[] = {0, 1, 2, 4, 64}; return v[pick(5)]; }
  char** bp() override { if (pick(5) == 0) return nullptr; for (int k = 0; k < 4096; ++k) bptr[k] = pick(8) ? bufs[k] : nullptr; return bptr; }
  ZQ_cb* cb() override { return pick(2) ? cbh : nullptr; }
  ZQ_cb** cbp() override { return pick(4) ? &cbv : nullptr; }
  ZQ_eval_callback routine() override { return pick(3) ? evalRoutine : nullptr; }
};

int quiet(const char*, void*) { return 0; }

}  // namespace

TEST(RandomCalls, SequencesOfCallsNeverCrash) {
  constexpr int kRounds = 300;
  constexpr int kCallsPerRound = 120;
  // Every entry of the table but the output-routine setters, which would
  // undo the quiet routine of the sequence.
  std::vector<const ZqEntry*> cases;
  for (size_t k = 0; k < kZqNumEntries; ++k)
    if (std::string(kZqEntries[k].name).find("set_puts_callback") == std::string::npos)
      cases.push_back(&kZqEntries[k]);
  for (int r = 0; r < kRounds; ++r) {
    SCOPED_TRACE(r);
    auto F = std::make_unique<Fz>();
    F->rng.seed(r);
    ZQ_context* zq = nullptr;
    ASSERT_EQ(ZQ_new(&zq), 0);
    ZQ_set_puts_callback(zq, quiet, nullptr);
    if (r % 3 != 0) {
      ZQ_add_vars(zq, 3, nullptr);
      if (r % 5 == 4) ZQ_add_rsds(zq, 2, nullptr); else ZQ_add_cons(zq, 3, nullptr);
    }
    if (r % 7 == 3) {
      ZQ_add_vars(zq, 2, nullptr);
      ZQ_add_rsds(zq, 3, nullptr);
    }
    if (r % 3 == 1) {
      int cons[] = {0, 1};
      ZQ_add_eval_callback(zq, 1, 2, cons, evalRoutine, &F->cbh);
    }
    for (int k = 0; k < kCallsPerRound; ++k) {
      // A tree search on a random model may branch without end (a free
      // integer variable and relaxations that never end valid): every MIP
      // solve of the sequence stops after a few nodes.
      ZQ_set_int_param(zq, ZQ_PARAM_MIP_MAXNODES, 16);
      const ZqEntry* entry = cases[F->rng() % cases.size()];
      const double rc = entry->call(zq, *F);
      // The older interface's counters return their count, its error getters
      // the errors of the last solve.
      const std::string name = entry->name;
      // So do its MIP getters with the values of the last MIP solve; a
      // second ZQL_mip_solve after a finished one answers 5.
      const bool value = name.rfind("ZQL_get_number_", 0) == 0 || name.rfind("ZQL_get_abs_", 0) == 0 ||
                         name.rfind("ZQL_get_rel_", 0) == 0 || name.rfind("ZQL_get_mip_", 0) == 0 ||
                         (name == "ZQL_mip_solve" && rc == 5);
      if (!value) {
        EXPECT_LE(rc, 1.0) << entry->name;
      }
      zq->sticky_error = 0;
      ZQ_set_int_param(zq, ZQ_PARAM_MIP_MAXNODES, 16);
      if (F->pick(10) == 0) ZQ_solve(zq);
      if (F->pick(20) == 0) ZQ_update(zq);
      zq->sticky_error = 0;
    }
    EXPECT_EQ(ZQ_free(&zq), 0);
  }
}
