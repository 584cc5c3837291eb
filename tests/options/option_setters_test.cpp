// Setting and reading options by identifier.
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cfloat>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "option_test_util.h"
#include "core/output.h"

namespace {

using Setters = OptionsTest;

// The start value is a sentinel: a getter that returned 0 without writing would hand back -12345,
// which no case here expects. A failed get marks the test as failed but does not stop it, so
// callers still receive whatever v holds.
int getInt(ZQ_context_ptr zq, int id) {
  int v = -12345;
  EXPECT_EQ(ZQL_get_int_param(zq, id, &v), 0) << id;
  return v;
}

// Works like getInt for double options. Callers compare the result exactly, which holds because a
// stored double comes back bit for bit, with no arithmetic on the way.
double getDouble(ZQ_context_ptr zq, int id) {
  double v = -12345;
  EXPECT_EQ(ZQL_get_double_param(zq, id, &v), 0) << id;
  return v;
}

TEST_F(Setters, OutlevAndOutmodeAreClamped) {
  const struct {
    // Order matters: the 1015 rows end with INT32_MIN, stored as 0, so the output level is 0 by
    // the time the 1016 rows select modes 1 and 2. With a positive level those modes would open a
    // log file. Values outside the range go to the nearer end, so 10 becomes 6 for 1015 and 7
    // becomes 2 for 1016.
    int id, value, stored;
  } cases[] = {
      {1015, 10, 6}, {1015, 3, 3}, {1015, -4, 0}, {1015, 6, 6}, {1015, 0, 0}, {1015, INT32_MIN, 0},
      {1016, 7, 2},  {1016, -1, 0}, {1016, 1, 1}, {1016, 2, 2}, {1016, INT32_MAX, 2},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ZQL_set_int_param(zq, c.id, c.value), 0);
    EXPECT_EQ(getInt(zq, c.id), c.stored) << c.id << " set to " << c.value;
    ZQL_set_int_param(zq, 1016, 0);  // keep the log on the screen
  }
}

TEST_F(Setters, OtherValuesAreStoredAsGiven) {
  // Ranges are enforced before a solve, not here.
  EXPECT_EQ(ZQL_set_int_param(zq, 1003, 99), 0);
  EXPECT_EQ(getInt(zq, 1003), 99);
  EXPECT_EQ(ZQL_set_int_param(zq, 1038, -3), 0);
  EXPECT_EQ(getInt(zq, 1038), -3);
  EXPECT_EQ(ZQL_set_double_param(zq, 1022, 1e-8), 0);
  EXPECT_EQ(getDouble(zq, 1022), 1e-8);
  EXPECT_EQ(ZQL_set_double_param(zq, 1154, -1.0), 0);
  EXPECT_EQ(getDouble(zq, 1154), -1.0);
  // The lowest finite double; it would not survive a detour through float.
  EXPECT_EQ(ZQL_set_double_param(zq, 2044, -DBL_MAX), 0);
  EXPECT_EQ(getDouble(zq, 2044), -DBL_MAX);
}

// Writes through one identifier and reads through the other, in both directions. The values 4 and
// 7 differ, so the second write cannot pass on the strength of the first.
TEST_F(Setters, ThreadAliasesShareTheirOptionsSlot) {
  const struct {
    int alias, option;
  } pairs[] = {{3001, 1133}, {3002, 1134}, {3003, 1135}, {3004, 1136}, {3005, 1137}, {3006, 1138}};
  for (const auto& p : pairs) {
    EXPECT_EQ(getInt(zq, p.alias), getInt(zq, p.option));
    EXPECT_EQ(ZQL_set_int_param(zq, p.alias, 4), 0);
    EXPECT_EQ(getInt(zq, p.option), 4) << p.alias;
    EXPECT_EQ(ZQL_set_int_param(zq, p.option, 7), 0);
    EXPECT_EQ(getInt(zq, p.alias), 7) << p.alias;
  }
  // The loop ends with 7 written to every pair, so the fields can be read directly without going
  // through an identifier.
  EXPECT_EQ(zq->opt.numthreads, 7);
  EXPECT_EQ(zq->opt.conic_numthreads, 7);
}

// These identifiers take the same path as the others: set, return 0, read back. The struct fields
// are then checked too, to show that the value landed in the options and not merely somewhere the
// getter can find it.
TEST_F(Setters, HiddenAndUnmappedOptionsAreReachedById) {
  for (int id : {1053, 1083, 4001, 4004, 4005, 1152}) {
    EXPECT_EQ(ZQL_set_int_param(zq, id, 2), 0) << id;
    EXPECT_EQ(getInt(zq, id), 2) << id;
  }
  for (int id : {1084, 1148, 1150, 1151}) {
    EXPECT_EQ(ZQL_set_double_param(zq, id, 0.25), 0) << id;
    EXPECT_EQ(getDouble(zq, id), 0.25) << id;
  }
  EXPECT_EQ(zq->opt.presolve_dbg, 2);
  EXPECT_EQ(zq->opt.presolveop_varbnd_abs_max_val, 0.25);
}

// An identifier of the wrong type is refused just like one that does not exist: 1022 holds a
// double, so the int entries call it unknown, and 1015 is refused by the double setter. Identifier
// 999 is unknown to the int getter and the double setter, although the int setter takes it.
TEST_F(Setters, UnknownIdentifiersAreRefusedWithAMessage) {
  const struct {
    int kind;  // 0 set int, 1 set double, 2 get int, 3 get double
    int id;
    const char* message;
  } cases[] = {
      {0, 1022, "ZQL_set_int_param() Unknown parameter 1022\n"},
      {0, 2025, "ZQL_set_int_param() Unknown parameter 2025\n"},
      {0, 1047, "ZQL_set_int_param() Unknown parameter 1047\n"},
      {0, 3007, "ZQL_set_int_param() Unknown parameter 3007\n"},
      {0, -1, "ZQL_set_int_param() Unknown parameter -1\n"},
      {1, 2024, "ZQL_set_double_param() Unknown parameter 2024\n"},
      {1, 1015, "ZQL_set_double_param() Unknown parameter 1015\n"},
      {1, 1018, "ZQL_set_double_param() Unknown parameter 1018\n"},
      {1, 999, "ZQL_set_double_param() Unknown parameter 999\n"},
      {2, 999, "ZQL_get_int_param() Unknown parameter 999\n"},
      {2, 2024, "ZQL_get_int_param() Unknown parameter 2024\n"},
      {2, 1022, "ZQL_get_int_param() Unknown parameter 1022\n"},
      {2, 4010, "ZQL_get_int_param() Unknown parameter 4010\n"},
      {3, 2025, "ZQL_get_double_param() Unknown parameter 2025\n"},
      {3, 1071, "ZQL_get_double_param() Unknown parameter 1071\n"},
      {3, 5000, "ZQL_get_double_param() Unknown parameter 5000\n"},
  };
  for (const auto& c : cases) {
    // Both outputs start at 77 so that the checks after the call can show that a refused get
    // leaves the caller's variable alone. The retired identifier 1018 behaves differently and
    // writes -1.
    int iv = 77;
    double dv = 77.0;
    // The whole output is compared, not searched, so a second message or stray text fails the row
    // as well.
    const std::string out = stdoutOf([&] {
      switch (c.kind) {
        case 0: EXPECT_EQ(ZQL_set_int_param(zq, c.id, 1), -521); break;
        case 1: EXPECT_EQ(ZQL_set_double_param(zq, c.id, 1.0), -521); break;
        case 2: EXPECT_EQ(ZQL_get_int_param(zq, c.id, &iv), -521); break;
        case 3: EXPECT_EQ(ZQL_get_double_param(zq, c.id, &dv), -521); break;
      }
    });
    EXPECT_EQ(out, c.message);
    EXPECT_EQ(iv, 77);
    EXPECT_EQ(dv, 77.0);
  }
  // Failures are only returned, never recorded.
  EXPECT_EQ(zq->sticky_error, 0);
  EXPECT_EQ(zq->return_code, 0);
  // With outlev 0 the same refusals are silent.
  ASSERT_EQ(ZQL_set_int_param(zq, 1015, 0), 0);
  EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(ZQL_set_int_param(zq, 1022, 1), -521); }), "");
}

// Identifier 1018 returns the same -521 as an unknown one but prints the deprecation warning
// instead. Its getters also write -1 to the output, where other refused identifiers leave it as it
// was. The double setter is the exception: it reports 1018 as plainly unknown.
TEST_F(Setters, RetiredShiftinitIdentifier) {
  const std::string warning = "WARNING:  Option 'shiftinit' deprecated, please use 'honorbnds'.\n";
  EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(ZQL_set_int_param(zq, 1018, 1), -521); }), warning);
  EXPECT_EQ(getInt(zq, 1002), -1);  // honorbnds is untouched
  int v = 5;
  EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(ZQL_get_int_param(zq, 1018, &v), -521); }), warning);
  EXPECT_EQ(v, -1);
  double d = 5;
  EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(ZQL_get_double_param(zq, 1018, &d), -521); }), warning);
  EXPECT_EQ(d, -1.0);
}

TEST_F(Setters, DeprecatedMipHeuristicWarnsAndStores) {
  // Unlike the retired 1018, this deprecated option still works: the call warns, returns 0 and
  // stores the 3.
  EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(ZQL_set_int_param(zq, 2022, 3), 0); }),
            "WARNING:  Option 'mip_heuristic' deprecated, please use 'mip_heuristic_strategy'.\n");
  EXPECT_EQ(getInt(zq, 2022), 3);
  EXPECT_EQ(getInt(zq, 2039), -1);  // the replacement is not changed
  // Reading it or setting its neighbours prints nothing.
  EXPECT_EQ(stdoutOf([&] { getInt(zq, 2022); ZQL_set_double_param(zq, 2004, 1e-5); }), "");
}

// The int setter accepts 999 but the int getter refuses it and leaves v at 3, so the stored value
// has to be read from the field.
TEST_F(Setters, UnnamedOption999CanOnlyBeSet) {
  EXPECT_EQ(ZQL_set_int_param(zq, 999, 1), 0);
  EXPECT_EQ(zq->opt.unnamed_999, 1);
  int v = 3;
  EXPECT_EQ(ZQL_get_int_param(zq, 999, &v), -521);
  EXPECT_EQ(v, 3);
}

TEST_F(Setters, StringOptions) {
  EXPECT_EQ(ZQL_set_char_param(zq, 1047, ""), -1);
  EXPECT_EQ(ZQL_set_char_param(zq, 1047, nullptr), -1);
  EXPECT_EQ(zq->opt.outdir, nullptr);
  // The string setter answers identifiers that are not string options with -2 and prints nothing,
  // whereas the numeric setters return -521 with a message. Numeric options such as 1015 and 1022
  // fall under the same answer.
  for (int id : {1015, 1022, 2024, 999, 3001, 9999, -5}) {
    EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(ZQL_set_char_param(zq, id, "x"), -2) << id; }), "");
  }
  // Each string option keeps its own copy; a second setting replaces the first.
  const struct {
    int id;
    // A pointer to member lets one loop check a different field of ZqOptions for each identifier.
    char* ZqOptions::*field;
  } strings[] = {
      {1045, &ZqOptions::blasoptionlib}, {1048, &ZqOptions::cplexlibname},  {1069, &ZqOptions::dravixlibname},
      {1105, &ZqOptions::outname},       {1106, &ZqOptions::out_csvname},   {4009, &ZqOptions::out_jsonname},
      {4011, &ZqOptions::debugoptionsname},
  };
  for (const auto& s : strings) {
    std::string first = "first-" + std::to_string(s.id);
    EXPECT_EQ(ZQL_set_char_param(zq, s.id, first.c_str()), 0);
    first[0] = 'F';  // the option holds a copy
    ASSERT_NE(zq->opt.*s.field, nullptr);
    // Member access binds tighter than the pointer-to-member operator, so this picks the field
    // named by s.field out of zq->opt. The expected text is rebuilt from the identifier because
    // first was altered above.
    EXPECT_STREQ(zq->opt.*s.field, ("first-" + std::to_string(s.id)).c_str());
    // The new text is shorter than the old one (6 characters against 10 for first-1045), so
    // leftovers of the first value would show in the comparison.
    EXPECT_EQ(ZQL_set_char_param(zq, s.id, "second"), 0);
    EXPECT_STREQ(zq->opt.*s.field, "second");
  }
}

TEST_F(Setters, BlasLibraryNameForcesANewBlasSetUp) {
  // The flag is set by hand, so the test needs no real BLAS set-up. Setting the log name must
  // leave it at 1; naming a BLAS library must clear it.
  zq->blas_initialized = 1;
  EXPECT_EQ(ZQL_set_char_param(zq, 1105, "log"), 0);
  EXPECT_EQ(zq->blas_initialized, 1);
  EXPECT_EQ(ZQL_set_char_param(zq, 1045, "libblas.so"), 0);
  EXPECT_EQ(zq->blas_initialized, 0);
}

TEST_F(Setters, TunerOptionsFileIsReadWhenSet) {
  // Setting this option opens the file at once, so a missing file shows up as the setter's own
  // result, -505, and the name is not kept.
  EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(ZQL_set_char_param(zq, 1071, "/nonexistent/tuner.opt"), -505); }),
            "WARNING: Zoquel could not open file '/nonexistent/tuner.opt' for input.\n");
  EXPECT_EQ(zq->opt.tuner_optionsfile, nullptr);
  EXPECT_EQ(ZQL_set_char_param(zq, 1071, ""), -1);
}

TEST_F(Setters, SolvingHostContextRefusesNumbersButTakesStrings) {
  // Marks the context as solving without running a solve. The fixture's TearDown clears the flag
  // again before it frees the context.
  zq->solving = 1;
  EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(ZQL_set_int_param(zq, 1014, 5), -515); }),
            "WARNING: Cannot call ZQL_set_int_param while solving.\n");
  EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(ZQL_set_double_param(zq, 1022, 1e-3), -515); }),
            "WARNING: Cannot call ZQL_set_double_param while solving.\n");
  EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(ZQ_set_int_param(zq, 1014, 5), -515); }),
            "WARNING: Cannot call ZQL_set_int_param while solving.\n");
  // The getters still answer while solving, which lets the test see that the refused 5 and 1e-3
  // were not stored.
  EXPECT_EQ(getInt(zq, 1014), 0);
  EXPECT_EQ(getDouble(zq, 1022), 1e-6);
  EXPECT_EQ(ZQL_set_char_param(zq, 1105, "during.log"), 0);
  EXPECT_STREQ(zq->opt.outname, "during.log");
  EXPECT_EQ(zq->sticky_error, 0);

  // Sub-contexts of multistart, the multi-algorithm mode and the tuner can be
  // configured while they are marked as solving.
  for (int role : {3, 4, 5}) {
    // One role is raised at a time and lowered at the end of the round. The values depend on the
    // role (role 3 writes 3 and 0.003), so a value left by an earlier round cannot pass for a new
    // one.
    zq->role[role] = 1;
    EXPECT_EQ(ZQL_set_int_param(zq, 1014, role), 0);
    EXPECT_EQ(ZQL_set_double_param(zq, 1022, role * 1e-3), 0);
    EXPECT_EQ(getInt(zq, 1014), role);
    zq->role[role] = 0;
  }
  // Any other role does not lift the refusal.
  zq->role[0] = 1;
  EXPECT_EQ(ZQL_set_int_param(zq, 1014, 9), -515);
}

// The result is -515, as during a solve, but here nothing is printed. The unknown 9999 also gets
// -515 and not -521, because the error state is tested first. String options are still taken, and
// their success does not clear the error.
TEST_F(Setters, StickyErrorRefusesNumbersWithoutAMessage) {
  zq->sticky_error = 1;
  EXPECT_EQ(stdoutOf([&] {
              EXPECT_EQ(ZQL_set_double_param(zq, 1022, 5e-3), -515);
              EXPECT_EQ(ZQL_set_int_param(zq, 9999, 1), -515);  // before the identifier is looked at
            }),
            "");
  EXPECT_EQ(getDouble(zq, 1022), 1e-6);
  EXPECT_EQ(ZQL_set_char_param(zq, 1105, "after_error.log"), 0);
  EXPECT_EQ(zq->sticky_error, 1);
}

TEST_F(Setters, StickyErrorIsCheckedBeforeSolving) {
  zq->sticky_error = 1;
  zq->solving = 1;
  // Both states return -515, so the empty output is what tells them apart: the solving check would
  // have printed its warning.
  EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(ZQL_set_int_param(zq, 1014, 5), -515); }), "");
}

TEST_F(Setters, NullOutputPointers) {
  EXPECT_EQ(ZQL_get_int_param(zq, 1015, nullptr), ZQ_RC_NULL_POINTER);
  EXPECT_EQ(ZQL_get_double_param(zq, 1022, nullptr), ZQ_RC_NULL_POINTER);
}

// Uses a plain TEST because no context is needed. The messages for a bad context go to standard
// error, not to standard output like the other refusals.
TEST(SettersContext, BadContextIsRefused) {
  int v;
  double d;
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ZQL_set_int_param(nullptr, 1015, 1), -516);
  EXPECT_EQ(ZQL_set_double_param(nullptr, 1022, 1), -516);
  EXPECT_EQ(ZQL_set_char_param(nullptr, 1105, "x"), -516);
  EXPECT_EQ(ZQL_get_int_param(nullptr, 1015, &v), -516);
  EXPECT_EQ(ZQL_get_double_param(nullptr, 1022, &d), -516);
  EXPECT_EQ(ZQL_reset_params_to_defaults(nullptr), -516);
  EXPECT_EQ(ZQ_set_char_param(nullptr, 1105, "x"), -516);
  const std::string err = ::testing::internal::GetCapturedStderr();
  // Several calls share one capture, so the messages are searched for and not compared as a whole.
  EXPECT_NE(err.find("Fatal: ZQL_set_int_param() passed NULL for zoquel context pointer.\n"), std::string::npos);
  EXPECT_NE(err.find("Fatal: ZQL_set_char_param() passed NULL"), std::string::npos);

  // A zeroed block with the size and alignment of a context gets past the null check, and its
  // magic number field can be read without leaving the buffer.
  alignas(ZQ_context) unsigned char fake[sizeof(ZQ_context)] = {};
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(ZQL_set_int_param(reinterpret_cast<ZQ_context*>(fake), 1015, 1), -516);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Fatal: ZQL_set_int_param() passed zoquel context pointer with bad magic number.\n");
}

TEST_F(Setters, CurrentInterfaceForwards) {
  EXPECT_EQ(ZQ_set_int_param(zq, 1014, 42), 0);
  int v = 0;
  EXPECT_EQ(ZQ_get_int_param(zq, 1014, &v), 0);
  EXPECT_EQ(v, 42);
  EXPECT_EQ(ZQ_set_double_param(zq, 1027, 2e-7), 0);
  double d = 0;
  EXPECT_EQ(ZQ_get_double_param(zq, 1027, &d), 0);
  EXPECT_EQ(d, 2e-7);
  EXPECT_EQ(ZQ_set_char_param(zq, 1106, "stats.csv"), 0);
  EXPECT_STREQ(zq->opt.out_csvname, "stats.csv");
  // Messages keep the older interface's names.
  EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(ZQ_set_int_param(zq, 4321, 1), -521); }),
            "ZQL_set_int_param() Unknown parameter 4321\n");
  EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(ZQ_get_double_param(zq, 4321, &d), -521); }),
            "ZQL_get_double_param() Unknown parameter 4321\n");
}

// The log file opens when output is switched on, and only then.
TEST_F(Setters, SwitchingOutputOnOpensTheLogFile) {
  const char* tmp = std::getenv("ZQ_TEST_TMP");
  const std::string dir = tmp ? tmp : ".";
  // The result is ignored because the folder usually exists already; if it cannot be used, the
  // assertions on the log file fail later.
  mkdir(dir.c_str(), 0755);
  ASSERT_EQ(ZQL_set_char_param(zq, 1047, dir.c_str()), 0);
  ASSERT_EQ(ZQL_set_char_param(zq, 1105, "options_setter_test.log"), 0);
  // The level goes to 0 before the mode goes to 1, so the mode change finds output switched off
  // and opens nothing.
  ASSERT_EQ(ZQL_set_int_param(zq, 1015, 0), 0);
  ASSERT_EQ(ZQL_set_int_param(zq, 1016, 1), 0);
  EXPECT_EQ(zq->log_file, nullptr);  // silent: nothing to open
  ASSERT_EQ(ZQL_set_int_param(zq, 1015, 2), 0);
  ASSERT_NE(zq->log_file, nullptr);
  EXPECT_EQ(access((dir + "/options_setter_test.log").c_str(), F_OK), 0);
  // The pointer is remembered to show that neither a higher level nor another mode reopens the
  // file while it is open.
  FILE* opened = zq->log_file;
  ASSERT_EQ(ZQL_set_int_param(zq, 1015, 4), 0);
  EXPECT_EQ(zq->log_file, opened);
  ASSERT_EQ(ZQL_set_int_param(zq, 1016, 7), 0);
  EXPECT_EQ(getInt(zq, 1016), 2);
  EXPECT_EQ(zq->log_file, opened);
  closePrintFile(zq);
}

// Running out of memory while a string is copied returns -503 through the
// entry's recovery point; the context stays usable.
TEST_F(Setters, OutOfMemoryWhileCopyingAString) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "an address-space limit cannot be combined with the sanitizer's shadow memory";
#else
  // 768 MiB, well above the 128 MiB of headroom granted below, so the library's copy cannot fit.
  const std::size_t big = std::size_t(768) << 20;
  std::string text(big, 'a');  // allocated before the limit is lowered
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
  long vmPages = 0;
  // The first number in statm is the total virtual size in pages. It is read after text was
  // allocated, so the limit derived from it already covers those 768 MiB.
  std::ifstream("/proc/self/statm") >> vmPages;
  ASSERT_GT(vmPages, 0);
  rlimit lowered = old;
  lowered.rlim_cur = rlim_t(vmPages) * rlim_t(sysconf(_SC_PAGESIZE)) + (rlim_t(128) << 20);
  // The test must not raise a soft limit that is already lower than the computed one, so it steps
  // aside.
  if (old.rlim_cur != RLIM_INFINITY && old.rlim_cur < lowered.rlim_cur) GTEST_SKIP() << "limit already low";
  ASSERT_EQ(setrlimit(RLIMIT_AS, &lowered), 0);
  const int rc = ZQL_set_char_param(zq, 1105, text.c_str());
  // The old limit comes back before any result is checked, so that the test framework can allocate
  // freely for its messages.
  ASSERT_EQ(setrlimit(RLIMIT_AS, &old), 0);
  EXPECT_EQ(rc, ZQ_RC_OUT_OF_MEMORY);
  // The failed copy leaves the option unset, as in a fresh context, and does not raise the sticky
  // error.
  EXPECT_EQ(zq->opt.outname, nullptr);
  EXPECT_EQ(zq->sticky_error, 0);
  EXPECT_EQ(ZQL_set_char_param(zq, 1105, "fits.log"), 0);
  EXPECT_STREQ(zq->opt.outname, "fits.log");
  EXPECT_EQ(ZQL_set_int_param(zq, 1014, 3), 0);  // the mutex was released on the way out
#endif
}

}  // namespace
