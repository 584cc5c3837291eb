// The loaders of the outside LP libraries and the life cycle of their
// handles, against the stand-in library the tests build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "active/lp_library.h"
#include "active/lp_model_util.h"
#include "api/problem_copy.h"
#include "core/entry_checks.h"

namespace {

using lp_test::Solver;

using lp_test::CallLog;

// Position of `what` in `s` after `from`, or npos.
size_t after(const std::string& s, const std::string& what, size_t from) {
  // Passing npos through lets calls be chained: one missing piece makes the final result npos, so
  // a single check at the end covers the whole sequence. The search begins at the start of the
  // previous match, not behind it, so successive patterns must differ.
  return from == std::string::npos ? from : s.find(what, from);
}

TEST(LpLibrary, NoLibraryNamesTheFilesTried) {
  struct Case {
    int solver;
    const char* tried;
    const char* label;
  } cases[] = {
      {2, "       Tried libcplex12100.so, libcplex1290.so, libcplex1280.so\n", "CPLEX"},
      {3, "       Tried libdrvx.so\n", "DRAVIX"},
  };
  // No library name is set here, so the loader has just its default names to try, and the log must
  // list them in that order.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Solver s(lp_test::twoByTwo());
    s.setInt("act_lpsolver", c.solver);
    EXPECT_EQ(s.solve(), ZQ_RC_LP_SOLVER_ERR);
    EXPECT_NE(s.log().find(std::string("\nERROR: Failed to load ") + c.label + " library, error '"),
              std::string::npos)
        << s.log();
    EXPECT_NE(s.log().find(c.tried), std::string::npos);
  }
}

TEST(LpLibrary, NamedFileThatDoesNotOpen) {
  Solver s(lp_test::twoByTwo());
  s.setInt("act_lpsolver", 2);
  s.setChar("cplexlibname", "/nonexistent/libnothing.so");
  // The solve fails only as long as the default names cannot be found either; LpLibraryDefaults
  // covers the case where one of them can.
  EXPECT_EQ(s.solve(), ZQ_RC_LP_SOLVER_ERR);
  EXPECT_NE(s.log().find("ERROR: Failed to load CPLEX library '/nonexistent/libnothing.so', error="),
            std::string::npos)
      << s.log();
}

TEST(LpLibrary, MissingSymbolThenALaterCallBindsAnew) {
  CallLog calls;
  Solver s(lp_test::twoByTwo());
  s.setInt("act_lpsolver", 2);
  s.setChar("cplexlibname", ZQ_LP_FIXTURE_MISSING);
  EXPECT_EQ(s.solve(), ZQ_RC_LP_SOLVER_ERR);
  EXPECT_NE(s.log().find("CPXLgetx"), std::string::npos) << s.log();
  // A library that lacks one symbol must leave no pointer behind from those already looked up, or
  // the table would be half bound when the next solve uses it.
  for (void* p : s.zq()->tail.cplex_fns) EXPECT_EQ(p, nullptr);
  // The same context is kept on purpose: the earlier failure must not stick, and the next solve
  // has to load and bind the newly named file.
  s.setChar("cplexlibname", ZQ_LP_FIXTURE_FULL);
  EXPECT_EQ(s.solve(), 0);
  EXPECT_NE(s.zq()->tail.cplex_fns[kCpxOpen], nullptr);
}

TEST(LpLibrary, CplexHandlesCreatedThenFreedPairByPair) {
  CallLog calls;
  {
    // The inner scope destroys the solver, and with it the context, before the log is read;
    // otherwise the release calls would be missing. The call log is declared outside so that its
    // file is still there afterwards.
    Solver s(lp_test::twoByTwo());
    s.setInt("act_lpsolver", 2);
    s.setChar("cplexlibname", ZQ_LP_FIXTURE_FULL);
    s.solve();
  }
  const std::string log = calls.text();
  // Two environments are opened, each with its own problem, and the first pair is released
  // completely before the second.
  size_t p = log.find("CPXLopenCPLEX\nCPXLcreateprob cplexlp\n");
  p = after(log, "CPXLopenCPLEX\nCPXLcreateprob cplexlp2\n", p);
  p = after(log, "CPXLfreeprob cplexlp\nCPXLcloseCPLEX\n", p);
  p = after(log, "CPXLfreeprob cplexlp2\nCPXLcloseCPLEX\n", p);
  EXPECT_NE(p, std::string::npos) << log;
}

TEST(LpLibrary, FailingStartReportsTheLibraryText) {
  struct Case {
    int solver;
    const char* libOption;
    const char* fail;
    const char* message;
  } cases[] = {
      {2, "cplexlibname", "open", "\nCould not open CPLEX environment.\n"},
      {3, "dravixlibname", "init", "\nThe DRAVIX LP library could not be initialized.\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fail);
    CallLog calls;
    // Set this after the CallLog is built, since its constructor clears the knobs. Its destructor
    // clears them again at the end of each pass, so one case's failure does not leak into the
    // next.
    setenv("ZQ_LPFIX_FAIL", c.fail, 1);
    Solver s(lp_test::twoByTwo());
    s.setInt("act_lpsolver", c.solver);
    s.setChar(c.libOption, ZQ_LP_FIXTURE_FULL);
    // Both the solver's message and the library's own text are expected on stderr, not in the
    // collected log, hence the capture around the solve.
    testing::internal::CaptureStderr();
    const int rc = s.solve();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(rc, ZQ_RC_LP_SOLVER_ERR);
    EXPECT_NE(err.find(c.message), std::string::npos) << err;
    EXPECT_NE(err.find("stand-in refuses to start"), std::string::npos) << err;
  }
}

TEST(LpLibrary, DravixReleaseOrderAndCopiedContext) {
  CallLog calls;
  {
    Solver s(lp_test::twoByTwo());
    s.setInt("act_lpsolver", 3);
    s.setChar("dravixlibname", ZQ_LP_FIXTURE_FULL);
    s.solve();
    ZQ_context* copy = nullptr;
    ASSERT_EQ(ZQ_new(&copy), 0);
    // The problem copy passes the library option along with the others.
    ASSERT_EQ(ZQ_set_char_param_by_name(copy, "dravixlibname", ZQ_LP_FIXTURE_FULL), 0);
    {
      // The source context is locked just for the copy; the inner block ends the lock before
      // either context is freed.
      ZqLock lock(s.zq());
      dravixCopyInto(s.zq(), copy);
    }
    EXPECT_NE(copy->tail.dravix_fns[kDrvInit], nullptr);
    EXPECT_NE(copy->tail.dravix_prob, nullptr);
    // The copy is freed while the source is still alive, so its handles must be releasable on
    // their own.
    ZQ_free(&copy);
  }
  const std::string log = calls.text();
  // The source creates two problems after its init. The copy runs its own init, creates a problem
  // and then fills it by copyprob and copycontrols. Later, two problems are destroyed before the
  // library is freed.
  size_t p = log.find("DRVXinit (null)\nDRVXcreateprob\nDRVXcreateprob\n");
  p = after(log, "DRVXinit (null)\nDRVXcreateprob\nDRVXcopyprob \nDRVXcopycontrols\n", p);
  p = after(log, "DRVXdestroyprob\nDRVXdestroyprob\nDRVXfree\n", p);
  EXPECT_NE(p, std::string::npos) << log;
}

}  // namespace

namespace {

// Runs only where the default names can be found (its own ctest entry puts
// their directory on the search path); elsewhere a default name never opens.
TEST(LpLibraryDefaults, NamedFileFallsBackToADefaultName) {
  if (!std::getenv("ZQ_LP_DEFAULTS_DIR")) GTEST_SKIP() << "default library names are not on the search path";
  CallLog calls;
  Solver s(lp_test::twoByTwo());
  s.setInt("act_lpsolver", 2);
  s.setChar("cplexlibname", "/nonexistent/libnothing.so");
  // The library binds under its second default name and solves.
  EXPECT_EQ(s.solve(), 0) << s.log();
  // A named file that does not open is not reported as a load failure once a default name works,
  // in contrast to NamedFileThatDoesNotOpen.
  EXPECT_EQ(s.log().find("Failed to load CPLEX library"), std::string::npos) << s.log();
  EXPECT_NE(s.zq()->tail.cplex_fns[kCpxOpen], nullptr);
}

}  // namespace
