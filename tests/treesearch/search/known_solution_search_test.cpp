// The known solution in a whole search: p0201's optimum, written in MIPLIB
// form by a first solve and named by the debug options, is cut off by no cut
// of any family, with every family on at the nodes of the tree.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/own_dir_fixture.h"
#include "common/test_data_util.h"
#include "treesearch/search/mip_fixture_util.h"
#include "zoquel.h"

namespace {

constexpr double kP0201Optimum = 7615.0;

struct P0201 {
  ZQ_context* zq = nullptr;
  std::string out;
  P0201() {
    EXPECT_EQ(ZQ_new(&zq), 0);
    ZQ_set_puts_callback(zq, mipfix::collect, &out);
    EXPECT_EQ(ZQ_load_mps_file(zq, test_data::file("p0201.mps").c_str()), ZQ_MPS_OK);
  }
  ~P0201() { EXPECT_EQ(ZQ_free(&zq), 0); }
  P0201(P0201 const&) = delete;
  P0201& operator=(P0201 const&) = delete;
};

// The search's files go to the working directory: a folder of its own.
class InKnownSolutionDir : public test_dir::InOwnDir {
 protected:
  InKnownSolutionDir() : InOwnDir("known_solution_") {}
};

// Root and tree "generated" counts of a family's two statistics lines at
// outlev 4; -1 when the family has no line.
struct Generated {
  long long root = -1, tree = -1;
};
Generated generatedOf(std::string const& out, std::string const& family) {
  Generated g;
  std::size_t const at = out.find("\n" + family + " cuts");
  if (at == std::string::npos) return g;
  std::size_t const eq = out.find("=  ", at);
  std::size_t const next = out.find('\n', eq);
  if (eq == std::string::npos || next == std::string::npos) return g;
  g.root = std::atoll(out.c_str() + eq + 3);
  g.tree = std::atoll(out.c_str() + next + 1 + 39);
  return g;
}

TEST_F(InKnownSolutionDir, P0201OptimumSurvivesEveryCutFamilyAtEveryNode) {
  // The first solve writes its optimum in MIPLIB form.
  std::string const solution = dir + "/p0201.sol";
  {
    P0201 first;
    ZQ_set_int_param(first.zq, ZQ_PARAM_MIP_NUMTHREADS, 4);
    ASSERT_EQ(ZQ_solve(first.zq), 0) << first.out;
    double obj = 0.0;
    ASSERT_EQ(ZQ_get_obj_value(first.zq, &obj), 0);
    ASSERT_NEAR(obj, kP0201Optimum, 1e-6 * kP0201Optimum);
    int const n = first.zq->app_n;
    std::vector<double> x(std::size_t(n), 0.0);
    ASSERT_EQ(ZQ_get_var_primal_values_all(first.zq, x.data()), 0);
    std::ofstream file(solution);
    file << "=obj= " << obj << "\n";
    for (int j = 0; j < n; ++j) {
      char name[256] = {0};
      ASSERT_EQ(ZQ_get_var_name(first.zq, j, int(sizeof name), name), 0);
      // Integral values, as a solution file holds them.
      file << name << " " << std::round(x[std::size_t(j)]) << "\n";
    }
  }
  std::string const options = dir + "/debug_options.json";
  std::ofstream(options) << "{\"MIP\": {\"SolutionPathMiplib\": \"" << solution << "\"}}";

  P0201 second;
  int const families[] = {ZQ_PARAM_MIP_KNAPSACK, ZQ_PARAM_MIP_ZEROHALF, ZQ_PARAM_MIP_MIR,
                          ZQ_PARAM_MIP_CLIQUE,   ZQ_PARAM_MIP_GOMORY,   ZQ_PARAM_MIP_CUT_PROBING,
                          ZQ_PARAM_MIP_CUT_FLOWCOVER};
  for (int id : families) ASSERT_EQ(ZQ_set_int_param(second.zq, id, 2), 0) << id;
  ASSERT_EQ(ZQ_set_int_param(second.zq, ZQ_PARAM_MIP_LIFTPROJECT, 1), 0);
  ASSERT_EQ(ZQ_set_int_param(second.zq, ZQ_PARAM_MIP_NUMTHREADS, 4), 0);
  ASSERT_EQ(ZQ_set_int_param(second.zq, ZQ_PARAM_OUTLEV, 4), 0);
  ASSERT_EQ(ZQ_set_char_param_by_name(second.zq, "debugoptionsname", options.c_str()), 0);
  // A cut that removes the known solution ends the solve with its text.
  ASSERT_EQ(ZQ_solve(second.zq), 0) << second.out;
  EXPECT_EQ(second.out.find("Violation: "), std::string::npos) << second.out;
  EXPECT_NE(second.out.find("\nRead MIPLIB solution file...\nObjective value: 7.615000e+03.\nFeasibility error: "),
            std::string::npos)
      << second.out;
  double obj = 0.0;
  ASSERT_EQ(ZQ_get_obj_value(second.zq, &obj), 0);
  EXPECT_NEAR(obj, kP0201Optimum, 1e-6 * kP0201Optimum);

  // Cuts were checked below the root: some family generated cuts at nodes.
  long long below_root = 0;
  for (char const* family : {"Knapsack", "Zero-half", "Mixed-integer rounding", "Clique", "Gomory", "Probing",
                             "Flow-cover", "Lift-and-project"}) {
    Generated const g = generatedOf(second.out, family);
    if (g.root >= 0 && g.tree > g.root) below_root += g.tree - g.root;
  }
  EXPECT_GT(below_root, 0) << second.out;
}

}  // namespace
