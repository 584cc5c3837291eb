// Solver codes, storage forms and the KKT structure of the barrier systems.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <utility>

#include "core/failure.h"
#include "solve/auto_options.h"
#include "bench/barrier_fixture.h"
#include "interior/linsys/kkt_assembly.h"
#include "linalg/linsys_work.h"
#include "options/option_rows.h"

namespace {

// Used in the failure messages of SolverCodes. n is widened before the addition, so the sum is
// formed in 64 bits.
int64_t sizeOf(int n, int m) { return int64_t(n) + m; }

}  // namespace

// With linsolver 2 the AUG code changes from 4 to 5 between 9000 + 999 = 9999 and 9000 + 1000 =
// 10000, while the KKT code stays 5.
TEST(KktChoice, SolverCodes) {
  struct Case {
    int linsolver, n, m;
    bool host;
    int aug, kkt;
  } cases[] = {
      {2, 9000, 999, false, 4, 5},  {2, 9000, 1000, false, 5, 5}, {5, 10, 10, false, 5, 5},
      {6, 10, 10, false, 6, 6},     {4, 10, 10, false, 4, 4},     {5, 10, 10, true, -1, -1},
      {2, 10, 10, true, -1, -1},
  };
  for (const Case& c : cases) {
    BarrierHost h;
    h.zq->eff.linsolver = c.linsolver;
    h.zq->pre_n = c.n;
    h.zq->pre_m = c.m;
    // The routine is installed but does nothing. Its presence alone must turn both codes into -1,
    // whichever linsolver is set.
    if (c.host)
      h.zq->zq_linsolver_fn = [](ZQ_context*, const ZQ_linsolver_request*, ZQ_linsolver_result*,
                                 void*) { return 0; };
    barrierChooseSolvers(h.zq);
    EXPECT_EQ(h.zq->tail.linsys_solver[0], c.aug) << c.linsolver << " " << sizeOf(c.n, c.m);
    EXPECT_EQ(h.zq->tail.linsys_solver[1], c.kkt) << c.linsolver << " " << sizeOf(c.n, c.m);
  }
}

// From linsolver auto through the solve driver's resolution to the codes:
// hybrid below 5000 variables plus constraints (MA27 for the AUG system),
// MA57 from 5000, MA27 for small MIP sub-problems.
TEST(KktChoice, AutomaticLinsolverToCodes) {
  // The last two cases sit on either side of the sub-problem boundary: 1000 + 999 = 1999 resolves
  // to 4, and 1000 + 1000 = 2000 already to 2.
  struct Case {
    int n, m;
    bool mipSub;
    int resolved, aug, kkt;
  } cases[] = {{4000, 999, false, 2, 4, 5},
               {4000, 1000, false, 5, 5, 5},
               {1000, 999, true, 4, 4, 4},
               {1000, 1000, true, 2, 4, 5}};
  for (const Case& c : cases) {
    BarrierHost h;
    h.zq->pre_n = c.n;
    h.zq->pre_m = c.m;
    h.zq->role[kZqRoleMipSub] = c.mipSub;
    // determineAutoOptions works through pointers to these locals. linsolver starts at 0, which
    // stands for auto, and is the one result checked here.
    int alg = 1, murule = 1, initpt = 1, penrule = 1, pencons = 0, maxit = 100, linsolver = 0,
        switchrule = 0, qpalg = 1, linesearch = 1, xtol = 1, maxcorr = 0, directint = 10;
    double initmu = 0.1, slackpush = 0.1;
    determineAutoOptions(h.zq, 0, &alg, &murule, &initpt, &penrule, &pencons, &maxit, &linsolver,
                         &switchrule, &qpalg, &linesearch, &xtol, &initmu, &maxcorr, &directint,
                         &slackpush);
    EXPECT_EQ(linsolver, c.resolved) << c.n + c.m;
    // The resolved value comes back in the local, so it is handed on through eff.linsolver before
    // the codes are chosen.
    h.zq->eff.linsolver = linsolver;
    barrierChooseSolvers(h.zq);
    EXPECT_EQ(h.zq->tail.linsys_solver[0], c.aug) << c.n + c.m;
    EXPECT_EQ(h.zq->tail.linsys_solver[1], c.kkt) << c.n + c.m;
  }
}

TEST(KktChoice, StorageForms) {
  // The two rows with fixed variables differ by one bound row: 10000 still gives form 1, 10001
  // gives form 2.
  struct Case {
    const char* name;
    int barLinsys, bndRows, fixed, ineq;
    bool host;
    int form;
  } cases[] = {
      {"full gives slacks", 0, 4, 0, 3, false, 1},
      {"bounds without bounds", 2, 0, 0, 3, false, 1},
      {"bounds with bounds", 2, 4, 0, 3, false, 2},
      {"ineqs", 3, 4, 0, 3, false, 3},
      {"ineqs with fixed variables", 3, 10000, 2, 3, false, 1},
      {"ineqs with fixed variables, many bounds", 3, 10001, 2, 3, false, 2},
      {"ineqs without inequalities", 3, 4, 0, 0, false, 2},
      {"ineqs with a host routine", 3, 4, 0, 3, true, 1},
      {"auto", -1, 4, 0, 3, false, 1},
  };
  for (const Case& c : cases) {
    BarrierHost h;
    h.zq->opt.bar_linsys = c.barLinsys;
    h.b().numBndRows = c.bndRows;
    // The codes are set directly, without barrierChooseSolvers; -1 is what that function chooses
    // when a host routine is installed.
    const int code = c.host ? -1 : 5;
    h.zq->tail.linsys_solver[0] = h.zq->tail.linsys_solver[1] = code;
    ZqLinsysFacts f{};
    f.fixedVars = c.fixed;
    f.ineqRows = c.ineq;
    // The chosen form is returned and also stored in the barrier record and the effective options,
    // and the three must agree.
    EXPECT_EQ(barrierChooseForm(h.zq, f), c.form) << c.name;
    EXPECT_EQ(h.b().linsysFormAUG, c.form) << c.name;
    EXPECT_EQ(h.zq->eff.bar_linsys, c.form) << c.name;
  }
  // Bound-constrained models with auto behave as bounds.
  BarrierHost h;
  // The "auto" row above has the same four bound rows and gives form 1; here the flag is set and
  // there are no inequality rows, so the answer is 2.
  h.zq->opt.bar_linsys = -1;
  h.b().numBndRows = 4;
  ZqLinsysFacts f{};
  f.boundConstrainedOnly = 1;
  EXPECT_EQ(barrierChooseForm(h.zq, f), 2);
}

// N and NZ per form against a hand count of the small problem, and the
// structure's invariants: lower triangle, 1-based starts, diagonals found.
TEST(KktStructure, SizesPerFormAndCodes) {
  // The size depends on the form and not on the code: form 1 has 8 columns and 16 entries under
  // codes 5, 6 and 7.
  struct Case {
    int form, code, n;
    int64_t nz;
  } cases[] = {
      {1, 5, 8, 16}, {2, 5, 6, 12}, {3, 5, 4, 8}, {1, 6, 8, 16}, {2, 4, 6, 12}, {1, 7, 8, 16},
  };
  for (const Case& c : cases) {
    BarrierHost h;
    h.smallProblemWith(c.code, c.form);
    // Form 3 needs its AgTAg structure before the KKT storage is allocated, so a failure here ends
    // the test at once.
    if (c.form == 3) {
      ASSERT_EQ(barrierAgTAgInit(h.zq), 0);
    }
    barrierKKTalloc(h.zq);
    barrierKKTinit(h.zq);
    const ZqKktSystem& k = h.b().kkt;
    EXPECT_EQ(k.n, c.n) << c.form << "/" << c.code;
    EXPECT_EQ(k.nz, c.nz) << c.form << "/" << c.code;
    EXPECT_EQ(k.colStart[0], 1);
    EXPECT_EQ(k.colStart[k.n], k.nz + 1);
    // Holds each coordinate met so far, as a 1-based row and a 0-based column. insert reports
    // false for one already present.
    std::set<std::pair<int64_t, int>> seen;
    for (int j = 0; j < k.n; ++j)
      for (int64_t q = k.colStart[j] - 1; q < k.colStart[j + 1] - 1; ++q) {
        // Code 6 keeps its row indices in the 64-bit array, the other codes in the 32-bit one.
        const int64_t row = c.code == 6 ? k.rowIdx64[q] : k.rowIdx[q];
        EXPECT_GE(row, j + 1);
        EXPECT_TRUE(seen.insert({row, j}).second) << "repeated entry";
        // Codes 4 and 5 take coordinates, so their structure also carries a column index for each
        // entry.
        if (c.code == 4 || c.code == 5) {
          EXPECT_EQ(k.colIdx[q], j + 1);
        }
      }
    // diagPos counts from 0 and indexes the arrays directly, while the row found there is 1-based.
    // For variable 0 it leads to an entry with row 1.
    for (int j = 0; j < 3; ++j) {
      const int64_t d = k.diagPos[j];
      EXPECT_EQ(c.code == 6 ? k.rowIdx64[d] : k.rowIdx[d], j + 1);
    }
    EXPECT_EQ(k.analysisNeeded, 1);
  }
}

TEST(KktStructure, SortedColumnsAndPermutationForCode6) {
  BarrierHost h;
  h.smallProblemWith(6, 1);
  barrierKKTalloc(h.zq);
  barrierKKTinit(h.zq);
  const ZqKktSystem& k = h.b().kkt;
  // Column 0 was placed as rows 2, 1, 4, 6, 7 (off-diagonal Hessian entry
  // first): sorted now, and each placed entry knows where it went.
  const std::vector<int64_t> col0(k.rowIdx64, k.rowIdx64 + (k.colStart[1] - 1));
  EXPECT_EQ(col0, (std::vector<int64_t>{1, 2, 4, 6, 7}));
  // perm is indexed by the order of placing. Entry 0 was row 2 and moved to place 1; entry 1 was
  // row 1 and moved to place 0.
  EXPECT_EQ(k.perm[0], 1);
  EXPECT_EQ(k.perm[1], 0);
  for (int j = 0; j < k.n; ++j) {
    const int64_t s = k.colStart[j] - 1, e = k.colStart[j + 1] - 1;
    EXPECT_TRUE(std::is_sorted(k.rowIdx64 + s, k.rowIdx64 + e));
    // Places in perm count from the start of the column, not of the matrix: a lone entry at s = 15
    // holds 0, not 15.
    if (e - s == 1) {
      EXPECT_EQ(k.perm[s], 0);
    }
  }
}

TEST(KktStructure, SwitchFormRebuildsAndFreeReleases) {
  BarrierHost h;
  h.smallProblemWith(5, 2);
  barrierKKTalloc(h.zq);
  barrierKKTinit(h.zq);
  // The pointer is taken once and read again after the switch and the free, so both must leave the
  // workspace record itself in place.
  ZqLinSysWork* w = h.zq->tail.linsys[1];
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(w->icntl[5], 2);
  EXPECT_EQ(w->la, 100000);
  // Raised by hand so that the check below can see the switch clear it. Going from form 2 to form
  // 1 takes n from 6 to 8.
  h.b().formSwitchRequest = 1;
  barrierKKTswitchForm(h.zq, 1);
  EXPECT_EQ(h.b().kkt.n, 8);
  EXPECT_EQ(w->icntl[6], 1);
  EXPECT_EQ(h.b().formSwitchRequest, 0);
  EXPECT_EQ(h.b().kkt.analysisNeeded, 1);
  barrierKKTfree(h.zq);
  EXPECT_EQ(h.b().kkt.values, nullptr);
  EXPECT_EQ(w->iw, nullptr);
}

TEST(KktStructure, RefusedSolverFailsWithTheLinearSolverCode) {
  BarrierHost h;
  h.smallProblemWith(9, 1);
  // Allocation stands outside the try block because the refusal is expected from barrierKKTinit.
  barrierKKTalloc(h.zq);
  try {
    barrierKKTinit(h.zq);
    ADD_FAILURE() << "no failure";
  } catch (const ZqFailure& f) {
    EXPECT_EQ(f.code, ZQ_RC_LINEAR_SOLVER_ERR);
  }
}

// Inequality rows averaging 150 entries over 2000 barrier variables: the
// threshold is min(200, 180) = 180.
TEST(EliminatedRows, ThresholdFromTheAverageRow) {
  // The lengths straddle the threshold: 180 equals it and is still eliminated, 181 is not.
  BarrierHost h;
  ZqBarrier& B = h.b();
  B.numBarVars = 2000;
  B.numEqRows = 0;
  const std::vector<int> lengths = {180, 181, 100, 139};  // average 150
  B.numIneqRows = int(lengths.size());
  B.numRows = B.numIneqRows;
  B.numBndRows = 3;
  B.numCons = B.numRows + B.numBndRows;
  for (size_t r = 0; r < lengths.size(); ++r)
    for (int k = 0; k < lengths[r]; ++k) {
      h.jr.push_back(int(r));
      // The largest value is 180 * 7 + 1 = 1261, below 2000, so nothing wraps and the columns
      // within a row stay distinct.
      h.jc.push_back((k * 7 + int(r)) % 2000);
    }
  // Counted before the bound rows are appended, so it covers the 600 inequality entries and not
  // the three bound entries.
  B.ineqJacNnz = int64_t(h.jr.size());
  for (int r = 0; r < 3; ++r) {
    h.jr.push_back(B.numRows + r);
    h.jc.push_back(r);
  }
  h.wire();
  ASSERT_EQ(barrierAgTAgInit(h.zq), 0);
  EXPECT_EQ(std::vector<int>(B.agElimRow, B.agElimRow + B.numCons),
            (std::vector<int>{1, 0, 1, 1, 1, 1, 1}));
  // A running count of eliminated rows, including the row itself. Row 1 is left out and repeats
  // the 1 of row 0; row 2 holds 2, so it is the second compressed row.
  EXPECT_EQ(std::vector<int>(B.agElimPos, B.agElimPos + B.numCons),
            (std::vector<int>{1, 1, 2, 3, 4, 5, 6}));
  EXPECT_EQ(B.agNumRows, 6);
  EXPECT_EQ(B.agNnz, 180 + 100 + 139 + 3);
  // These starts are 0-based: the last one equals the entry count, without the + 1 of
  // kkt.colStart.
  EXPECT_EQ(B.agRowStart[B.agNumRows], B.agNnz);
  EXPECT_GT(B.ataNnz, 0);
  // The product is held as an upper triangle, the opposite of the KKT matrix.
  for (int64_t k = 0; k < B.ataNnz; ++k) EXPECT_LE(B.ataRow[k], B.ataCol[k]);
}

namespace {
// The starting values match no expected phase, id or size, so a routine that was not called cannot
// pass the checks.
struct HostCall {
  int phase = -9, id = -9, n = -1, rc = 0;
};
int hostRoutine(ZQ_context*, const ZQ_linsolver_request* req, ZQ_linsolver_result*, void* user) {
  auto* c = static_cast<HostCall*>(user);
  // The request is recorded before rc is returned, so the failing case can check it too.
  c->phase = req->phase;
  c->id = req->linsysID;
  c->n = req->n;
  return c->rc;
}
}  // namespace

// With the host's routine the set-up ends with its phase 0, under the id
// of the KKT system (0 when the storage is shared); a failure is fatal.
TEST(KktStructure, HostRoutineSetUpPhase) {
  struct Case {
    int shared, rc;
    int expectId;
    bool fails;
  } cases[] = {{0, 0, 1, false}, {1, 0, 0, false}, {0, -1, 1, true}};
  for (const Case& c : cases) {
    BarrierHost h;
    HostCall call;
    call.rc = c.rc;
    h.zq->zq_linsolver_fn = hostRoutine;
    h.zq->zq_linsolver_user = &call;
    h.smallProblemWith(-1, 1);
    // A library solver is set as well; the call must still reach the host, whose code is -1.
    h.zq->eff.linsolver = 5;
    h.b().kkt.shared = c.shared;
    barrierKKTalloc(h.zq);
    bool failed = false;
    try {
      barrierKKTinit(h.zq);
    } catch (const ZqFailure& f) {
      failed = true;
      EXPECT_EQ(f.code, ZQ_RC_LINEAR_SOLVER_ERR);
    }
    EXPECT_EQ(failed, c.fails);
    EXPECT_EQ(call.phase, 0);
    EXPECT_EQ(call.id, c.expectId);
    EXPECT_EQ(call.n, 8);
  }
}

// The complementarity terms land on the Hessian coordinates of their pairs
// and on the extra entry of a pair without one, also in sorted columns.
TEST(KktStructure, ComplementarityTermsFindTheirEntries) {
  for (int code : {5, 6}) {
    BarrierHost h;
    h.smallProblemWith(code, 1);
    h.hr.push_back(2);  // the extra entry of the pair (x1, x2)
    h.hc.push_back(1);
    h.wire();
    barrierKKTalloc(h.zq);
    barrierKKTinit(h.zq);
    ZqKktSystem& k = h.b().kkt;
    // With the values cleared, whatever is nonzero later was put there by mpecUpdateKKT.
    std::fill(k.values, k.values + k.nz, 0.0);
    // pair gives, for each Hessian entry, the complementarity pair it serves, or -1. Entry (1, 0)
    // serves pair 0, which is (x0, x1). Pair 1, (x1, x2), has no Hessian entry and needs the extra
    // one at (2, 1).
    int hessRows[] = {1, 0, 2}, hessCols[] = {0, 0, 2}, pair[] = {0, -1, -1};
    int list1[] = {0, 1}, list2[] = {1, 2};
    h.zq->pclass.is_mpec = 1;
    h.zq->pre_nnzH = 3;
    h.zq->pre_hess_index_rows = hessRows;
    h.zq->pre_hess_index_cols = hessCols;
    h.zq->bev.hess_pair = pair;
    h.zq->bev.unit_penalty = 1;
    h.zq->pre_cc_list1 = list1;
    h.zq->pre_cc_list2 = list2;
    h.zq->pre_num_compcons = 2;
    mpecUpdateKKT(h.zq);
    // Returns -1 for a position outside the structure, which differs from both a cleared entry and
    // a written term.
    auto value = [&](int row, int col) {  // 0-based lower-triangle position
      for (int64_t q = k.colStart[col] - 1; q < k.colStart[col + 1] - 1; ++q)
        if ((code == 6 ? k.rowIdx64[q] : k.rowIdx[q]) == row + 1) return k.values[q];
      return -1.0;
    };
    EXPECT_EQ(value(1, 0), 1.0) << code;
    EXPECT_EQ(value(2, 1), 1.0) << code;
    EXPECT_EQ(value(0, 0), 0.0) << code;
    // Exactly two ones means that neither pair was also written somewhere else.
    EXPECT_EQ(std::count(k.values, k.values + k.nz, 1.0), 2) << code;
    // These arrays are locals of the loop body, so the context must not keep pointers to them when
    // h is cleaned up.
    h.zq->bev.hess_pair = nullptr;
    h.zq->pre_hess_index_rows = h.zq->pre_hess_index_cols = nullptr;
    h.zq->pre_cc_list1 = h.zq->pre_cc_list2 = nullptr;
    h.zq->pre_num_compcons = 0;
    h.zq->pre_nnzH = 0;
  }
}
