// The infeasible models of the method tests, each solved by the methods and
// settings those tests use: every one ends with its own infeasible code and
// the EXIT text of that code. A solve that stops for another reason (a stall
// where infeasibility was proved, or the reverse) fails here.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "active/rings_util.h"
#include "interior/solve_models_fixture.h"

namespace {

using ip_test::kInf;
using ip_test::SolveModel;

// min x0, x0^2 <= -1.
void loadNegativeSquare(SolveModel& s) {
  const double c[1] = {1}, cLo[1] = {-kInf}, cUp[1] = {-1}, hc[1] = {1};
  const int h[1] = {0}, qc[1] = {0};
  ASSERT_EQ(ZQ_load_qcqp(s.zq, 1, c, nullptr, nullptr, 1, cLo, cUp, 0, nullptr, nullptr, nullptr, 0, nullptr,
                         nullptr, nullptr, 1, qc, h, h, hc),
            0);
}

// min x0 + x1, x0 x1 >= 1, x0 + x1 = 0, from (2, -1): the product is
// non-convex, so an infeasible end may restart.
void loadProductAndSum(SolveModel& s) {
  const double c[2] = {1, 1}, cLo[2] = {1, 0}, cUp[2] = {kInf, 0}, jcoef[2] = {1, 1}, x0[2] = {2, -1};
  const int jc[2] = {1, 1}, jv[2] = {0, 1}, qc[1] = {0}, q1[1] = {0}, q2[1] = {1};
  const double qcoef[1] = {1};
  ASSERT_EQ(ZQ_load_qcqp(s.zq, 2, c, nullptr, nullptr, 2, cLo, cUp, 2, jc, jv, jcoef, 0, nullptr, nullptr, nullptr, 1,
                         qc, q1, q2, qcoef),
            0);
  ASSERT_EQ(ZQ_set_var_primal_init_values_all(s.zq, x0), 0);
}

// min x0 + x1, x0^2 + x1^2 <= 1, x0 + x1 >= 3: convex, the line misses the
// disc.
void loadDiscAndCut(SolveModel& s) {
  const double obj[2] = {1, 1}, cLo[2] = {-kInf, 3}, cUp[2] = {1, kInf}, jcoef[2] = {1, 1}, hc[2] = {1, 1};
  const int jc[2] = {1, 1}, jv[2] = {0, 1}, h[2] = {0, 1}, qc[2] = {0, 0};
  ASSERT_EQ(ZQ_load_qcqp(s.zq, 2, obj, nullptr, nullptr, 2, cLo, cUp, 2, jc, jv, jcoef, 0, nullptr, nullptr, nullptr,
                         2, qc, h, h, hc),
            0);
}

// An option set by name: an integer option, or a real one where real is set.
struct Setting {
  const char* name;
  double value;
  bool real = false;
};

struct Case {
  const char* what;
  void (*load)(SolveModel&);  // null: the two rings of the active-set tests
  bool common;                // the shared settings of the interior-point tests
  std::vector<Setting> settings;
  int rc;
  const char* exitText;  // the whole EXIT paragraph
};

// The EXIT paragraph of a log: from "EXIT: " to the end of its last line
// (the next line that is not indented continuation text).
std::string exitParagraph(const std::string& log) {
  const size_t at = log.find("EXIT: ");
  if (at == std::string::npos) return "";
  size_t end = log.find('\n', at);
  while (end != std::string::npos && log.compare(end + 1, 6, "      ") == 0) end = log.find('\n', end + 1);
  return log.substr(at, end == std::string::npos ? std::string::npos : end + 1 - at);
}

TEST(InfeasibleModels, EachEndsWithItsCodeAndExitText) {
  const char* kProvedConvex =
      "EXIT: Convergence to an infeasible point. The problem is determined\n"
      "      to be infeasible.\n";
  const char* kLocallyInfeasible =
      "EXIT: Convergence to an infeasible point. Problem appears to be locally\n"
      "      infeasible. If problem is believed to be feasible, try multistart \n"
      "      to search for feasible points, or decrease infeastol.\n";
  const char* kStalledConvex = "EXIT: Current infeasible solution estimate cannot be improved.\n";
  const char* kStalled =
      "EXIT: Current infeasible solution estimate cannot be improved. Problem may\n"
      "      be locally infeasible. If problem is believed to be feasible, try\n"
      "      multistart to search for feasible points.\n";
  const Setting looseStall[] = {{"infeastol", 0.5, true}, {"infeastol_iters", 1}};
  const Case cases[] = {
      {"square below zero, direct steps", loadNegativeSquare, true, {{"algorithm", 1}}, ZQ_RC_INFEASIBLE,
       kProvedConvex},
      {"square below zero, CG steps", loadNegativeSquare, true, {{"algorithm", 2}}, ZQ_RC_INFEAS_NO_IMPROVE,
       kStalledConvex},
      {"product and sum, loose stall test", loadProductAndSum, true,
       {looseStall[0], looseStall[1], {"restarts", 0}}, ZQ_RC_INFEAS_NO_IMPROVE, kStalled},
      {"product and sum, loose stall test, two restarts", loadProductAndSum, true,
       {looseStall[0], looseStall[1], {"restarts", 2}}, ZQ_RC_INFEAS_NO_IMPROVE, kStalled},
      {"disc and cut, direct steps, aggressive switching", loadDiscAndCut, false,
       {{"outlev", 2}, {"algorithm", 1}, {"bar_switchrule", 3}, {"bar_relaxcons", 2}}, ZQ_RC_INFEASIBLE,
       kProvedConvex},
      {"disc and cut, CG steps, aggressive switching", loadDiscAndCut, false,
       {{"outlev", 2}, {"algorithm", 2}, {"bar_switchrule", 3}, {"bar_relaxcons", 2}}, ZQ_RC_INFEASIBLE,
       kProvedConvex},
      {"two rings, direct steps", nullptr, true, {{"algorithm", 1}}, ZQ_RC_INFEASIBLE, kLocallyInfeasible},
      {"two rings, active set, two restarts", nullptr, true, {{"algorithm", 3}, {"restarts", 2}},
       ZQ_RC_INFEASIBLE, kLocallyInfeasible},
      {"two rings, SQP", nullptr, true, {{"algorithm", 4}}, ZQ_RC_INFEASIBLE, kLocallyInfeasible},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::unique_ptr<SolveModel> s;
    if (c.load) {
      s = std::make_unique<SolveModel>(-1, -1);
      c.load(*s);
      if (c.common) s->common();
    } else {
      s = std::make_unique<active_test::Rings>();  // with the shared settings
    }
    for (const Setting& o : c.settings) {
      if (o.real) {
        s->setDouble(o.name, o.value);
      } else {
        s->setInt(o.name, int(o.value));
      }
    }
    EXPECT_EQ(s->solve(), c.rc) << s->out;
    EXPECT_EQ(exitParagraph(s->out), c.exitText);
  }
}

}  // namespace
