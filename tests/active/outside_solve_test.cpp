// A nonlinear model solved by the active-set algorithm with its LP
// subproblems on an outside library (the stand-in): the optimum, one full
// load and then in-place changes, never a quadratic load, and the penalty
// columns of satisfied linear rows deleted from the library's problem.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "active/lp_model_util.h"
#include "interior/solve_models_fixture.h"

namespace {

using ip_test::Hs071;
using lp_test::CallLog;

// The first two words of every line of the call log.
std::vector<std::string> callHeads(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string l; std::getline(in, l);) {
    std::istringstream w(l);
    std::string a, b;
    w >> a >> b;
    out.push_back(a + " " + b);
  }
  return out;
}

bool containsRun(const std::vector<std::string>& all, const std::vector<std::string>& run) {
  for (size_t k = 0; k + run.size() <= all.size(); ++k)
    if (std::equal(run.begin(), run.end(), all.begin() + long(k))) return true;
  return false;
}

TEST(OutsideSolve, Hs071ThroughBothLibraries) {
  struct Case {
    int solver;
    const char* libOption;
    const char* load;
    std::vector<std::string> changes;  // one new iterate, in this order
    const char* bounds;                // the bound changes over the 4 step columns
    const char* deleted;
  } cases[] = {
      {2, "cplexlibname", "CPXLcopylp cplexlp",
       {"CPXLchgobj cplexlp", "CPXLchgcoeflist cplexlp", "CPXLchgrhs cplexlp", "CPXLchgbds cplexlp",
        "CPXLchgbds cplexlp"},
       "CPXLchgbds cplexlp 4 L\nCPXLchgbds cplexlp 4 U\n", "CPXLdelsetcols cplexlp"},
      {3, "dravixlibname", "DRVXloadlp64 #1",
       {"DRVXchgobj #1", "DRVXchgmcoef64 #1", "DRVXchgrhs #1", "DRVXchgbounds #1", "DRVXchgbounds #1"},
       "DRVXchgbounds #1 4 L\nDRVXchgbounds #1 4 U\n", "DRVXdelcols #1"},
  };
  for (const Case& c : cases) {
    for (bool extraRow : {false, true}) {
      SCOPED_TRACE(testing::Message() << "solver " << c.solver << (extraRow ? ", extra row" : ""));
      CallLog calls;
      Hs071 m;
      if (extraRow) {
        // x0 + x1 + x2 + x3 <= 11.5: violated at the start, inactive at the
        // optimum.
        int con = -1;
        ASSERT_EQ(ZQ_add_con(m.zq, &con), 0);
        for (int j = 0; j < 4; ++j) ASSERT_EQ(ZQ_add_con_linear_term(m.zq, con, j, 1.0), 0);
        ASSERT_EQ(ZQ_set_con_upbnd(m.zq, con, 11.5), 0);
        m.setInt("act_lppenalty", 3);
      }
      m.setString("algorithm", "active");
      m.setInt("act_lpsolver", c.solver);
      m.setString(c.libOption, ZQ_LP_FIXTURE_FULL);
      ASSERT_EQ(m.solve(), 0) << m.out;
      EXPECT_NEAR(m.obj, 17.014017, 17.014017 * 1e-6);
      const std::string log = calls.text();
      const std::vector<std::string> heads = callHeads(log);
      EXPECT_EQ(std::count(heads.begin(), heads.end(), c.load), 1) << log;
      EXPECT_TRUE(containsRun(heads, c.changes)) << log;
      EXPECT_NE(log.find(c.bounds), std::string::npos) << log;
      EXPECT_EQ(log.find("DRVXloadqp64"), std::string::npos) << log;
      EXPECT_EQ(log.find(c.deleted) != std::string::npos, extraRow) << log;
    }
  }
}

// SQP through both libraries: the LP subproblems of the iterations still go
// to the outside library as LPs (never as QPs), and the optimum is the same.
TEST(OutsideSolve, Hs071UnderSqpThroughBothLibraries) {
  const std::pair<int, const char*> cases[] = {{2, "cplexlibname"}, {3, "dravixlibname"}};
  for (const auto& [solver, libOption] : cases) {
    SCOPED_TRACE(testing::Message() << "solver " << solver);
    CallLog calls;
    Hs071 m;
    m.setString("algorithm", "sqp");
    m.setInt("act_lpsolver", solver);
    m.setString(libOption, ZQ_LP_FIXTURE_FULL);
    ASSERT_EQ(m.solve(), 0) << m.out;
    EXPECT_NEAR(m.obj, 17.014017, 17.014017 * 1e-6);
    EXPECT_EQ(calls.text().find("DRVXloadqp64"), std::string::npos);
  }
}

}  // namespace
