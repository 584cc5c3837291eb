// Debug aids of the search: the known solutions named by the debug options
// (the MIPLIB and the product's file forms, both options at once, a missing
// file, no option) and the debug log (opened, unwritable, nested search).
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <stdexcept>
#include <sstream>
#include <string>
#include <vector>

#include "common/own_dir_fixture.h"
#include "core/context.h"
#include "solve/json_stats.h"
#include "treesearch/search/known_solution.h"
#include "treesearch/search/mip_fixture_util.h"
#include "treesearch/search/solution.h"
#include "zoquel.h"

namespace {

using mipfix::Host;
using mipfix::Machine;

// Writes small solution and option files, lets the search state read them, and checks the
// resulting point, objective, messages and debug log. Solution files are either given to the
// readers directly or named in a JSON options file, which has to be in place before a Machine is
// constructed, because the constructor reads the solutions and opens the log. Errors are checked
// at two levels: as exceptions from the readers and the constructor, and as a return code with
// printed text from a whole solve. The helpers reuse fixed file names, so a later write replaces
// an earlier file.
std::string tmpPath(std::string const& name) {
  char const* tmp = std::getenv("ZQ_TEST_TMP");
  return std::string(tmp ? tmp : "/tmp") + "/" + name;
}

// The temporary stream closes at the end of its statement, so the text is on disk before the path
// is returned.
std::string write(std::string const& name, std::string const& text) {
  std::string const path = tmpPath(name);
  std::ofstream(path) << text;
  return path;
}

// Debug options with the given MIP keys (empty values are left out).
void setDebugOptions(ZQ_context* zq, std::string const& miplib, std::string const& own) {
  // The comma is written only when both paths are given; with neither, the text is {"MIP": {}},
  // still valid JSON.
  std::string json = "{\"MIP\": {";
  if (!miplib.empty()) json += "\"SolutionPathMiplib\": \"" + miplib + "\"";
  if (!own.empty()) json += std::string(miplib.empty() ? "" : ", ") + "\"SolutionPathZoquel\": \"" + own + "\"";
  json += "}}";
  std::string const path = write("known_solution_options.json", json);
  ASSERT_EQ(ZQ_set_char_param_by_name(zq, "debugoptionsname", path.c_str()), 0);
  // Loaded by hand because these tests construct a Machine without calling ZQ_solve. Callers
  // release the options with zqFreeDebugOptions.
  zqLoadDebugOptions(zq);
}

TEST(KnownSolution, MiplibFormByNamesAndProductFormByIndex) {
  Host host(Host::Kind::Milp);
  // The MIPLIB form is matched by variable name, so the model needs names before the file is read.
  char const* names[2] = {"x1", "x2"};
  ASSERT_EQ(ZQ_set_var_names_all(host.zq, names), 0);
  Machine machine(host.zq, 1);

  // The stated "=obj= 5" is not used: the objective is computed from the point, -1 at (1, 0). The
  // blank line and the unknown name y are skipped, and x2, which is not listed, becomes 0.
  auto const miplib = zoquel::read_miplib_solution(machine, write("known.sol", "=obj= 5\n\nx1 1\ny 3\n"));
  EXPECT_EQ(miplib->x, (std::vector<double>{1.0, 0.0}));
  EXPECT_EQ(miplib->tag, "DBG");
  EXPECT_DOUBLE_EQ(miplib->objective, -1.0);

  // The first line is a heading. After it come name and value pairs, several to a line, taken by
  // position: v0 and v1 are not names of this model, yet 2 and 1 land in x1 and x2. The objective
  // -x1 - 2*x2 gives -4.
  auto const own = zoquel::read_zoquel_solution(machine, write("known.zsol", "Solution of model\nv0 2 v1 1\n"));
  EXPECT_EQ(own->x, (std::vector<double>{2.0, 1.0}));
  EXPECT_DOUBLE_EQ(own->objective, -4.0);
  EXPECT_TRUE(own->feasible);

  std::string const missing = tmpPath("no_such_known_solution.sol");
  try {
    zoquel::read_miplib_solution(machine, missing);
    ADD_FAILURE() << "no exception";
  } catch (std::runtime_error const& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to open file \"" + missing + "\".");
  }
}

TEST(KnownSolution, DebugOptionsAtTheConstructionOfTheSearchState) {
  // The two files hold different points, (3, 0) with objective -3 and (1, 0) with objective -1, so
  // the checks can tell which one was kept.
  std::string const miplib = write("known_both.sol", "x1 3\n");
  std::string const own = write("known_both.zsol", "a b c\nx1 1 x2 0\n");
  {
    Host host(Host::Kind::Milp);
    char const* names[2] = {"x1", "x2"};
    ASSERT_EQ(ZQ_set_var_names_all(host.zq, names), 0);
    setDebugOptions(host.zq, miplib, own);
    ZQ_set_int_param(host.zq, ZQ_PARAM_OUTLEV, 1);
    // Drops the text printed so far, so that only the constructor's output is searched.
    host.out.clear();
    Machine machine(host.zq, 1);
    ASSERT_TRUE(machine.debug_solution);
    // Both files are read and reported, the MIPLIB one first, and the point of the product's own
    // form is the one that stays.
    EXPECT_EQ(machine.debug_solution->x, (std::vector<double>{1.0, 0.0}));
    EXPECT_NE(host.out.find("\nRead MIPLIB solution file...\nObjective value: -3.000000e+00.\n"), std::string::npos)
        << host.out;
    EXPECT_NE(host.out.find("\nRead Zoquel solution file...\nObjective value: -1.000000e+00.\nFeasibility error: "),
              std::string::npos)
        << host.out;
    zqFreeDebugOptions(host.zq);
  }
  {
    Host host(Host::Kind::Milp);
    ZQ_set_int_param(host.zq, ZQ_PARAM_OUTLEV, 1);
    host.out.clear();
    Machine machine(host.zq, 1);
    EXPECT_FALSE(machine.debug_solution);
    // Without the options nothing is printed, even with output switched on.
    EXPECT_EQ(host.out, "");
  }
  {
    Host host(Host::Kind::Milp);
    std::string const missing = tmpPath("no_such_known_solution.sol");
    setDebugOptions(host.zq, missing, "");
    // The exception leaves the constructor, so no Machine exists afterwards; the options belong to
    // the context and still have to be freed.
    EXPECT_THROW(Machine(host.zq, 1), std::runtime_error);
    zqFreeDebugOptions(host.zq);
  }
}

TEST(KnownSolution, AMissingFileEndsTheSolve) {
  Host host(Host::Kind::Milp);
  std::string const missing = tmpPath("no_such_known_solution.sol");
  std::string const options =
      write("known_solution_solve.json", "{\"MIP\": {\"SolutionPathMiplib\": \"" + missing + "\"}}");
  ASSERT_EQ(ZQ_set_char_param_by_name(host.zq, "debugoptionsname", options.c_str()), 0);
  ZQ_set_int_param(host.zq, ZQ_PARAM_OUTLEV, 1);
  // Here the solve loads the options itself. The reader's exception does not escape through the C
  // interface but becomes a return code and an ERROR line with the same text.
  EXPECT_EQ(ZQ_solve(host.zq), ZQ_RC_INTERNAL_ERROR);
  EXPECT_NE(host.out.find("ERROR: Unable to open file \"" + missing + "\"."), std::string::npos) << host.out;
}

// The debug log goes to the working directory: each test works in a folder
// of its own.
class InDebugDir : public test_dir::InOwnDir {
 protected:
  InDebugDir() : InOwnDir("debug_log_") {}
  void SetUp() override {
    InOwnDir::SetUp();
    // The name may be held by a file or by an empty folder, as the unwritable-log test makes one.
    // Results are ignored, since usually there is nothing to remove.
    std::remove("zdbg_mip.log");
    rmdir("zdbg_mip.log");
  }
};

constexpr char const* kCannotOpen = "*** Could not open 'zdbg_mip.log' for output.\n";

TEST_F(InDebugDir, DebugLogHoldsTheDebugTextOfItsSearch) {
  {
    Host host(Host::Kind::Milp);
    ZQ_set_int_param(host.zq, ZQ_PARAM_OUTLEV, 1);
    ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_DEBUG, 1);
    // Old content that must be gone at the end; a log opened for appending would keep it.
    std::ofstream("zdbg_mip.log") << "an older log\n";
    Machine machine(host.zq, 1);
    EXPECT_EQ(machine.debug_level, 1);
    EXPECT_TRUE(machine.debug_log.is_open());
    std::stringstream text;
    text << "line of a task\n";
    machine.add_debug(text);
    EXPECT_EQ(host.out.find(kCannotOpen), std::string::npos);
  }
  // Emptied at the start, closed with the search state.
  std::ifstream log("zdbg_mip.log");
  std::stringstream all;
  all << log.rdbuf();
  EXPECT_EQ(all.str(), "line of a task\n");

  // Without mip_debug 1, and in a nested search (its context a MIP
  // sub-problem), nothing is opened.
  for (bool nested : {false, true}) {
    // Each pass tests one reason alone: first the option is 0 in an ordinary search, then it is 1
    // in a nested one.
    SCOPED_TRACE(nested);
    // Removes the log of the earlier block, otherwise the check that no file exists would fail.
    std::remove("zdbg_mip.log");
    Host host(Host::Kind::Milp);
    ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_DEBUG, nested ? 1 : 0);
    host.zq->role[kZqRoleMipSub] = nested ? 1 : 0;
    Machine machine(host.zq, 1);
    EXPECT_FALSE(machine.debug_log.is_open());
    EXPECT_NE(access("zdbg_mip.log", F_OK), 0);
  }
}

// A log that cannot be opened (here a folder holds its name: no user, root
// included, can open it for writing) is reported, and the search runs on
// without it to the optimum, -4 at (2, 1).
TEST_F(InDebugDir, AnUnwritableDebugLogIsReportedAndTheSearchRuns) {
  ASSERT_EQ(mkdir("zdbg_mip.log", 0755), 0);
  {
    Host host(Host::Kind::Milp);
    ZQ_set_int_param(host.zq, ZQ_PARAM_OUTLEV, 1);
    ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_DEBUG, 1);
    Machine machine(host.zq, 1);
    // The level drops to 0 although the option asks for 1, so the state does not claim a log it
    // could not open.
    EXPECT_EQ(machine.debug_level, 0);
    EXPECT_FALSE(machine.debug_log.is_open());
    EXPECT_NE(host.out.find(kCannotOpen), std::string::npos) << host.out;
  }
  // Repeats the check through a whole solve, with one thread and with four.
  for (int threads : {1, 4}) {
    SCOPED_TRACE(threads);
    Host host(Host::Kind::Milp);
    ZQ_set_int_param(host.zq, ZQ_PARAM_OUTLEV, 1);
    ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_DEBUG, 1);
    ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_NUMTHREADS, threads);
    ASSERT_EQ(ZQ_solve(host.zq), 0) << host.out;
    EXPECT_NE(host.out.find(kCannotOpen), std::string::npos) << host.out;
    double obj = 0.0;
    ASSERT_EQ(ZQ_get_obj_value(host.zq, &obj), 0);
    EXPECT_NEAR(obj, -4.0, 1e-7);
    std::vector<double> x(2);
    ASSERT_EQ(ZQ_get_var_primal_values_all(host.zq, x.data()), 0);
    EXPECT_NEAR(x[0], 2.0, 1e-7);
    EXPECT_NEAR(x[1], 1.0, 1e-7);
  }
  // rmdir removes only an empty folder, which this one still is, as no log could be written into
  // it.
  rmdir("zdbg_mip.log");
}

}  // namespace
