// Set-up and release of the run-time BLAS back end: messages, the working
// choice it leaves, partial loads and reloading.
#include <dlfcn.h>

#include <string>

#include "linalg/blas.h"
#include "linalg/linalg_test_util.h"

namespace {

// Holds what one set-up printed and the back-end choice it left, which can differ from the choice
// requested.
struct SetupResult {
  std::string out;
  int choice;
};

// Runs the set-up as a solve would; `fresh` clears the ready flag first, as
// a new context or an option setter leaves it.
SetupResult setup(ZQ_context* zq, int choice, const char* lib, bool fresh = true) {
  if (fresh) zq->blas_initialized = 0;
  SetupResult r{};
  // `choice` is this function's own copy, passed by address so that the set-up can replace it, for
  // example 2 by 0 when a library fails to load.
  r.out = captureOutput([&] { initBlasLapack(zq, &choice, lib, &zq->blas_initialized, &zq->blas_table); });
  r.choice = choice;
  // The context receives the choice the set-up left, not the requested one, so later BLAS calls do
  // not run with a back end that was turned down.
  zq->eff.blasoption = choice;
  return r;
}

// Reads a call counter that the loaded fixture library exports, so the context must have a table.
// A library without the counter array gives -1, which keeps "no counter" apart from "never
// called".
long fixtureCalls(ZQ_context* zq, int entry) {
  auto* calls = static_cast<long*>(dlsym(zq->blas_table->handle, "ZQ_fixture_calls"));
  return calls ? calls[entry] : -1;
}

// Positions in the fixture's counter array; they have to match the order the fixture library uses.
constexpr int kDgemm = 13, kDsyrk = 16, kDdot = 3;

// Makes one syrk and one dot call and checks their values, so the same results are required
// whichever side serves them; the counters then show which side did. With A = (1, 2), the upper
// entry c[2] is 1 * 2 = 2 and the dot product is 1 + 4 = 5.
void runSyrkAndDot(ZQ_context* zq) {
  const int up = 1, tr = 1, n = 2, k = 1, lda = 2;
  const double one = 1.0, zero = 0.0, a[] = {1, 2};
  double c[4] = {};
  cdsyrk(zq, &up, &tr, &n, &k, &one, a, &lda, &zero, c, &lda);
  EXPECT_EQ(c[2], 2.0);
  EXPECT_EQ(cddot(zq, 2, a, 1, a, 1), 5.0);
}

}  // namespace

TEST(BlasRuntime, MessagesAndResultingChoice) {
  struct Case {
    const char* name;
    int choice;
    const char* lib;
    int debug;
    const char* message;
    int want_choice;
    bool table;
  };
  // Kept as a named string because the table stores only its c_str() pointer, which must stay
  // valid through the loop.
  const std::string missing = "/nonexistent/libnothing.so";
  // Every row that asks for choice 2 ends with a table, even where the choice drops to 0, so a
  // non-null table does not prove that a library was loaded. Choice 4 falls back to 1 instead of 0
  // and has no table.
  const Case cases[] = {
      {"no library name", 2, nullptr, 0,
       "WARNING: Option blasoption=2 but blasoptionlib not specified.\n"
       "         Changing blasoption to 0.\n",
       0, true},
      {"empty library name", 2, "", 0,
       "WARNING: Option blasoption=2 but blasoptionlib not specified.\n"
       "         Changing blasoption to 0.\n",
       0, true},
      {"library missing", 2, missing.c_str(), 0,
       "WARNING: Failed to load BLAS library '/nonexistent/libnothing.so'.\n"
       "         Changing blasoption to 0.\n",
       0, true},
      {"apple", 4, nullptr, 0,
       "WARNING: Apple Accelerate not available on this platform (blasoption=4).\n"
       "         Changing blasoption to 1.\n",
       1, false},
      {"blis", 3, nullptr, 0, "", 3, false},
      {"linked", 1, nullptr, 0, "", 1, false},
      {"built-in", 0, nullptr, 0, "", 0, false},
      {"automatic", -1, nullptr, 0, "", -1, false},
      {"full library", 2, ZQ_BLAS_FIXTURE_FULL, 0, "", 2, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestContext zq;
    zq->opt.debug = c.debug;
    const SetupResult r = setup(zq, c.choice, c.lib);
    EXPECT_EQ(r.out, c.message);
    EXPECT_EQ(r.choice, c.want_choice);
    EXPECT_EQ(zq->blas_table != nullptr, c.table);
    // The flag is set after a failed set-up too, so a later solve does not repeat the attempt and
    // its warning.
    EXPECT_EQ(zq->blas_initialized, 1);
    // This follows the resulting choice: the "apple" row asks for 4, ends at 1 and therefore
    // expects 1.
    EXPECT_EQ(zq->blas_mkl_in_use, c.want_choice == 1 ? 1 : 0);
  }
}

TEST(BlasRuntime, DebugTwoShowsLoaderText) {
  TestContext zq;
  zq->opt.debug = 2;
  const SetupResult r = setup(zq, 2, "/nonexistent/libnothing.so");
  // rfind with position 0 returns 0 only when the output starts with this text. The dlerror()
  // wording varies between systems, so the exact comparison stops just before it.
  EXPECT_EQ(r.out.rfind("--- Debug: dynamically loading library '/nonexistent/libnothing.so'\n"
                        "--- Debug: dlerror(): ",
                        0),
            0u);
  EXPECT_NE(r.out.find("WARNING: Failed to load BLAS library"), std::string::npos);
  TestContext ok;
  ok->opt.debug = 2;
  const SetupResult r2 = setup(ok, 2, ZQ_BLAS_FIXTURE_FULL);
  EXPECT_EQ(r2.out, std::string("--- Debug: dynamically loading library '") + ZQ_BLAS_FIXTURE_FULL +
                        "'\n--- Debug: loaded '" + ZQ_BLAS_FIXTURE_FULL + "'\n");
}

TEST(BlasRuntime, LibraryWithoutSyrkServesTheRest) {
  TestContext zq;
  zq->opt.debug = 2;
  const SetupResult r = setup(zq, 2, ZQ_BLAS_FIXTURE_NOSYRK);
  const std::string lib = ZQ_BLAS_FIXTURE_NOSYRK;
  EXPECT_EQ(r.out, "--- Debug: dynamically loading library '" + lib + "'\n--- Debug: loaded '" + lib +
                       "'\n--- Debug: failed to find 'ZQ_dsyrk' in '" + lib +
                       "'\nWARNING: Failed to load all BLAS functions in library '" + lib +
                       "'.\n         Missing BLAS functions will use Zoquel internal BLAS.\n");
  // A partly filled library keeps choice 2. Only the missing routine has a null entry, and the
  // counters below show syrk running built in while dot goes to the library.
  EXPECT_EQ(r.choice, 2);
  EXPECT_EQ(zq->blas_table->dsyrk, nullptr);
  runSyrkAndDot(zq);
  EXPECT_EQ(fixtureCalls(zq, kDsyrk), 0);
  EXPECT_EQ(fixtureCalls(zq, kDdot), 1);
}

TEST(BlasRuntime, LibraryWithNoRoutineRunsBuiltIn) {
  TestContext zq;
  const SetupResult r = setup(zq, 2, ZQ_BLAS_FIXTURE_EMPTY);
  // Debug is not raised to 2 in this test, so the text has no line for each missing routine, just
  // the one warning.
  EXPECT_EQ(r.out, std::string("WARNING: Failed to load all BLAS functions in library '") +
                       ZQ_BLAS_FIXTURE_EMPTY +
                       "'.\n         Missing BLAS functions will use Zoquel internal BLAS.\n");
  // A library that loads but offers no routine keeps choice 2, unlike one that fails to load,
  // which changes it to 0.
  EXPECT_EQ(r.choice, 2);
  runSyrkAndDot(zq);
  EXPECT_EQ(fixtureCalls(zq, kDsyrk), 0);
  EXPECT_EQ(fixtureCalls(zq, kDdot), 0);
}

TEST(BlasRuntime, NullEntryFallsBackPerRoutine) {
  TestContext zq(Backend::Loaded);
  // Clearing one entry imitates a library that lacks this routine, while the other entries stay
  // usable.
  zq->blas_table->dgemm = nullptr;
  const long before = fixtureCalls(zq, kDgemm);
  const int t = 1, n = 2;
  const double one = 1.0, zero = 0.0, a[] = {1, 2, 3, 4};
  double c[4];
  cdgemm(zq, &t, &t, &n, &n, &n, &one, a, &n, a, &n, &zero, c, &n);
  // By columns, A is (1, 2), (3, 4), so c[0] = 1 * 1 + 3 * 2 = 7.
  EXPECT_EQ(c[0], 7.0);
  EXPECT_EQ(fixtureCalls(zq, kDgemm), before);
  runSyrkAndDot(zq);
  EXPECT_EQ(fixtureCalls(zq, kDsyrk), 1);
}

TEST(BlasRuntime, ReadyFlagSkipsSetupAndClearingReloads) {
  TestContext zq;
  setup(zq, 2, ZQ_BLAS_FIXTURE_FULL);
  ZqBlasTable* first = zq->blas_table;
  // A second solve with the flag set: nothing happens, the library stays.
  const SetupResult again = setup(zq, 2, ZQ_BLAS_FIXTURE_NOSYRK, false);
  EXPECT_EQ(again.out, "");
  // The pointer and the non-null dsyrk entry together show that the second library was ignored,
  // since loading it would have left dsyrk null.
  EXPECT_EQ(zq->blas_table, first);
  EXPECT_NE(zq->blas_table->dsyrk, nullptr);
  // The option setters clear the flag: the next set-up replaces the library.
  zq->opt.outlev = 0;
  setup(zq, 2, ZQ_BLAS_FIXTURE_NOSYRK);
  // A null dsyrk beside a present dgemm identifies the replacement library by its contents; a new
  // table could reuse the old address, so comparing pointers would prove little.
  EXPECT_EQ(zq->blas_table->dsyrk, nullptr);
  EXPECT_NE(zq->blas_table->dgemm, nullptr);
  // A new choice without a library releases the old table.
  setup(zq, 1, nullptr);
  EXPECT_EQ(zq->blas_table, nullptr);
}

TEST(BlasRuntime, ReleaseAndLongNames) {
  // Release must accept both a null table and a null address of the table.
  ZqBlasTable* none = nullptr;
  endBlasLapack(&none);  // nothing to release
  endBlasLapack(nullptr);
  TestContext zq;
  // The name is longer than the message can show: 1200 characters go in and 999 are expected back
  // in the warning.
  const std::string longName(1200, 'x');
  const SetupResult r = setup(zq, 2, longName.c_str());
  EXPECT_EQ(r.choice, 0);
  EXPECT_EQ(r.out, "WARNING: Failed to load BLAS library '" + std::string(999, 'x') +
                       "'.\n         Changing blasoption to 0.\n");
}

// The layer reads the ready flag: before any set-up it runs the built-in
// loops whatever the working choice says.
TEST(BlasRuntime, NotReadyMeansBuiltIn) {
  TestContext zq(Backend::Loaded);
  const long before = fixtureCalls(zq, kDdot);
  // Only the flag changes; the table and the choice stay as they were, so the unmoved counter
  // shows that the flag alone decides.
  zq->blas_initialized = 0;
  const double a[] = {1, 2};
  EXPECT_EQ(cddot(zq, 2, a, 1, a, 1), 5.0);
  EXPECT_EQ(fixtureCalls(zq, kDdot), before);
}

TEST(BlasRuntime, ReleaseWithTheReadyFlag) {
  TestContext zq(Backend::Loaded);
  // ASSERT stops the test here, because the null check after the release would mean nothing
  // without a table to begin with.
  ASSERT_NE(zq->blas_table, nullptr);
  // This overload resets the flag along with the table, so the next set-up runs in full instead of
  // being skipped with no table in place.
  endBlasLapack(&zq->blas_initialized, &zq->blas_table);
  EXPECT_EQ(zq->blas_table, nullptr);
  EXPECT_EQ(zq->blas_initialized, 0);
}
