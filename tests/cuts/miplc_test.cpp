// The root-cut store: the unapplied list, row offsets, record growth,
// applying cuts to a sub-problem and the dump.
#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <string>
#include <vector>

#include "common/test_model_fixture.h"
#include "core/context.h"
#include "cuts/miplc.h"
#include "cuts/row_set.h"

namespace {

// Exercises the root-cut store by adding cuts, applying them to structure arrays owned by the
// caller, erasing them again and printing the rows. Store holds one MipLc for the scope of a test,
// and rootCut hands it a cut as variables, coefficients and an upper bound. Stored cuts get ids in
// the order they arrive, and those not yet applied form a list linked by id, newest first. Each
// test declares the model before the store, so the store is destroyed while its context still
// exists.
struct Store {
  MipLc* lc;
  Store(ZQ_context* zq, int n, int m) : lc(MIPLCconstruct(n, m, zq)) {}
  ~Store() { MIPLCdestruct(lc); }
};

void rootCut(ZQ_context* zq, MipLc* lc, std::vector<int> vars, std::vector<double> vals, double ub) {
  // A zero offset for each entry keeps the whole cut in a single row.
  std::vector<int> offsets(vars.size(), 0);
  addCutToRootNode(zq, lc, 2, int(vars.size()), offsets.data(), vars.data(), ub, vals.data());
}

TEST(MipLcStore, UnappliedListAndRows) {
  TestModel m(3);
  Store s(m.zq, 3, 0);
  rootCut(m.zq, s.lc, {0, 1}, {0.0, 0.0}, 1.0);  // all zero: nothing stored
  EXPECT_EQ(MIPLCgetM(s.lc), 0);
  EXPECT_EQ(MINLPLCgetNumCuts(s.lc), 0);
  rootCut(m.zq, s.lc, {0, 1}, {1.0, 1.0}, 1.0);
  rootCut(m.zq, s.lc, {1, 2}, {1.0, -1.0}, 0.0);
  // The rejected all-zero cut used up no id: the head is cut 1, its link names cut 0, and -1 ends
  // the list.
  MinlpCut* head = MINLPLCgetUnappliedCuts(s.lc);
  ASSERT_NE(head, nullptr);
  EXPECT_EQ(MINLPCutIdPool(head), 1);
  EXPECT_EQ(MINLPCutGetIdc(head), 1);
  const MinlpCut* first = MINLPLCgetCutFromId(s.lc, MINLPCutIdNext(head));
  EXPECT_EQ(MINLPCutIdPool(first), 0);
  EXPECT_EQ(MINLPCutGetIdc(first), 0);
  EXPECT_EQ(MINLPCutIdNext(first), -1);
  // Cut 0 has two entries, so those of cut 1 start at position 2.
  EXPECT_EQ(MINLPCutGetStrVarId(head), 2);
  EXPECT_NE(MINLPCutGetHashKey(head), ~uint64_t(0));
  EXPECT_EQ(MINLPLCgetCLoBnds(s.lc)[1], -DBL_MAX);

  // rows appended with offsets (0, 0, 1) on a store of 3 rows
  const double lb[] = {0.0, 1.0}, ub[] = {5.0, 6.0};
  const int off[] = {0, 0, 1}, vars[] = {0, 1, 2};
  const double vals[] = {1.0, 2.0, 3.0};
  Store t(m.zq, 3, 0);
  // Three empty rows come first, so the offsets of the next call count from row 3: 0, 0, 1 become
  // rows 3, 3, 4.
  MIPLCaddConstraints(3, std::vector<double>(3, 0.0).data(), std::vector<double>(3, 1.0).data(), 0,
                      nullptr, nullptr, nullptr, t.lc);
  MIPLCaddConstraints(2, lb, ub, 3, off, vars, vals, t.lc);
  EXPECT_EQ(MIPLCgetM(t.lc), 5);
  EXPECT_EQ(t.lc->rows[0], 3);
  EXPECT_EQ(t.lc->rows[1], 3);
  EXPECT_EQ(t.lc->rows[2], 4);
  std::vector<double> act(5);
  const double x[] = {1.0, 1.0, 2.0};
  // Row 3 evaluates to 1*1 + 2*1 = 3 and row 4 to 3*2 = 6.
  MIPLCevalC(t.lc, x, act.data());
  EXPECT_EQ(act[3], 3.0);
  EXPECT_EQ(act[4], 6.0);
}

TEST(MipLcStore, RecordsGrowAtTheHundredthCut) {
  TestModel m(2);
  Store s(m.zq, 2, 0);
  // The second coefficient changes each round, so no two cuts are equal.
  for (int i = 0; i < 99; ++i) rootCut(m.zq, s.lc, {0, 1}, {1.0, double(i + 1)}, 1.0);
  EXPECT_EQ(s.lc->cut_cap, 100);
  // The records grow when the count reaches the capacity, not when it passes it: 99 cuts leave it
  // at 100, the hundredth makes it 200.
  rootCut(m.zq, s.lc, {0, 1}, {1.0, 100.0}, 1.0);
  EXPECT_EQ(s.lc->cut_cap, 200);
  EXPECT_EQ(MINLPLCgetNumUnAppliedCuts(s.lc), 100);
  // This count starts from the list head, so its agreement with the stored counter shows that the
  // links survived the growth.
  EXPECT_EQ(computeNumUnappliedCuts(s.lc, MINLPLCgetUnappliedCuts(s.lc)), 100);
  EXPECT_EQ(MINLPCutIdPool(MINLPLCgetUnappliedCuts(s.lc)), 99);
  EXPECT_EQ(MINLPCutIdNext(MINLPLCgetUnappliedCuts(s.lc)), 98);
}

TEST(MipLcStore, ApplyingTheHeadMovesTheList) {
  TestModel m(3);
  Store s(m.zq, 3, 0);
  rootCut(m.zq, s.lc, {0, 1}, {1.0, 1.0}, 1.0);
  rootCut(m.zq, s.lc, {1, 2}, {2.0, 3.0}, 4.0);
  int types[4] = {}, rows[4] = {}, vars[4] = {};
  double lo[4] = {}, up[4] = {}, vals[4] = {};
  // Cut 1 becomes row 2 with its entries from position 1, so its second variable and value land at
  // position 2.
  MIPLCappendOneCut(s.lc, 1, 2, 1, types, lo, up, rows, vars);
  MIPLCappendCutJacValues(s.lc, 1, 1, vals);
  EXPECT_EQ(up[2], 4.0);
  EXPECT_EQ(types[2], 1);
  EXPECT_EQ(rows[1], 2);
  EXPECT_EQ(vars[2], 2);
  EXPECT_EQ(vals[2], 3.0);
  EXPECT_EQ(MINLPCutIdPool(MINLPLCgetUnappliedCuts(s.lc)), 0);
  EXPECT_EQ(MINLPCutToApply(MINLPLCgetCutFromId(s.lc, 1)), 1);
  EXPECT_EQ(MINLPLCgetNumAppliedCuts(s.lc), 1);
  EXPECT_EQ(MINLPLCgetNumUnAppliedCuts(s.lc), 1);
  // Applying the last waiting cut leaves a null head, and both applied cuts now count as removed
  // from the list.
  MIPLCappendOneCut(s.lc, 0, 3, 0, types, lo, up, rows, vars);
  EXPECT_EQ(MINLPLCgetUnappliedCuts(s.lc), nullptr);
  EXPECT_EQ(MINLPLCgetNumRemovedCuts(s.lc), 2);
}

// A cut appended between two others is taken out again: its entries,
// values and bounds go behind the rest, the rows after it move up one.
TEST(MipLcStore, ErasingAnAppendedCut) {
  TestModel m(3);
  Store s(m.zq, 3, 0);
  rootCut(m.zq, s.lc, {0, 1}, {1.0, 1.0}, 1.0);
  rootCut(m.zq, s.lc, {1, 2}, {2.0, 3.0}, 4.0);
  rootCut(m.zq, s.lc, {0, 2}, {5.0, 6.0}, 7.0);
  // Structure: one model row (row 0, entry 0), then cuts 0, 1, 2 as rows
  // 1, 2, 3 at entries 1, 3, 5.
  int types[4] = {1}, rows[7] = {0}, vars[7] = {2};
  double lo[4] = {-1.0}, up[4] = {1.0}, vals[7] = {9.0};
  for (int k = 0; k < 3; ++k) {
    MIPLCappendOneCut(s.lc, k, 1 + k, 1 + 2 * k, types, lo, up, rows, vars);
    MIPLCappendCutJacValues(s.lc, k, 1 + 2 * k, vals);
  }
  int numCons = 4;
  int64_t numEntries = 7;
  // MIPLCeraseOneCut lowers both counts, while the calls for values and bounds need the old ones,
  // so it has to come last.
  MIPLCeraseCutJacValues(s.lc, 1, 3, numEntries, vals);
  MIPLCeraseBounds(2, numCons, types, lo, up);
  MIPLCeraseOneCut(s.lc, 1, 2, 3, &numCons, &numEntries, rows, vars);
  EXPECT_EQ(numCons, 3);
  EXPECT_EQ(numEntries, 5);
  // Cut 2 moves from row 3 to row 2 and from entries 5 and 6 to 3 and 4. The erased cut sits
  // behind it and keeps its old row number 2.
  EXPECT_EQ(std::vector<int>(rows, rows + 7), (std::vector<int>{0, 1, 1, 2, 2, 2, 2}));
  EXPECT_EQ(std::vector<int>(vars, vars + 7), (std::vector<int>{2, 0, 1, 0, 2, 1, 2}));
  EXPECT_EQ(std::vector<double>(vals, vals + 7), (std::vector<double>{9, 1, 1, 5, 6, 2, 3}));
  EXPECT_EQ(std::vector<double>(up, up + 4), (std::vector<double>{1, 1, 7, 4}));
  EXPECT_EQ(std::vector<int>(types, types + 4), (std::vector<int>{1, 1, 1, 1}));
  // The last cut: nothing follows it.
  MIPLCeraseBounds(2, numCons, types, lo, up);
  // Cut 2 now lies at row 2, entry 3, where the first erase moved it.
  MIPLCeraseOneCut(s.lc, 2, 2, 3, &numCons, &numEntries, rows, vars);
  EXPECT_EQ(numCons, 2);
  EXPECT_EQ(numEntries, 3);
  EXPECT_EQ(std::vector<int>(rows, rows + 3), (std::vector<int>{0, 1, 1}));
  EXPECT_EQ(up[2], 7.0);
}

TEST(MipLcStore, DumpFormats) {
  TestModel m(2);
  Store s(m.zq, 2, 1);
  const double bnd = m.zq->opt.bndrange;
  // An upper bound equal to bndrange counts as infinite, like a lower bound of -DBL_MAX, so the
  // dump leaves that side out.
  const double lb[] = {-DBL_MAX, 1.0, 1.0}, ub[] = {4.0, bnd, 2.0};
  const int off[] = {0, 1}, vars[] = {1, 0};
  const double vals[] = {2.0, -1.0};
  MIPLCaddConstraints(3, lb, ub, 2, off, vars, vals, s.lc);
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  MIPLCdump(f, s.lc, "root cuts");
  // The buffer and length of a memory stream are valid after a flush or close, so the stream is
  // closed before they are read.
  std::fclose(f);
  const std::string out(buf, len);
  std::free(buf);
  EXPECT_EQ(out,
            "--- BEGIN DUMP of MINLP linear constraints -----------\n"
            "root cuts\n"
            "  Number of variables   = 2\n"
            "  Number of constraints = 3\n"
            "                              c[0] <=   4.0000000000000000e+00\n"
            "    1.0000000000000000e+00 <= c[1]\n"
            "    1.0000000000000000e+00 <= c[2] <=   2.0000000000000000e+00\n"
            "  Number of nonzeroes = 2\n"
            "  jac[   0,   1] =   2.0000000000000000e+00\n"
            "  jac[   1,   0] =  -1.0000000000000000e+00\n"
            "---   END DUMP of MINLP linear constraints -----------\n");
}

}  // namespace
