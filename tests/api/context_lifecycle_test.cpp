// Creation, release and sub-contexts of the older interface, the per-solve
// reset, the honour-bounds resolution and the exported interface.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "active/clp_layer.h"
#include "api/context_lifecycle.h"
#include "core/context.h"
#include "core/entry_checks.h"
#include "runtime/alloc.h"
#include "core/output.h"
#include "solve/release.h"
#include "zoquel.h"

// Checks how a context is created, set up, reset and released, looking straight into its fields.
// Most tests hold the context in a ContextPtr, which calls ZQL_free at the end of the scope; the
// tests of the release itself use a raw handle. Output is followed on two routes, the collect
// routine and the captured standard streams, so a message on the wrong one is noticed. This
// function has C linkage and comes from a C source, so linking and calling it shows that the
// header is accepted by a C compiler.
extern "C" int zq_header_compiles_as_c(void);

namespace {

using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Collects the texts handed to an output routine.
struct Collected {
  std::vector<std::string> texts;
};
// The return value 7 is arbitrary but recognisable, so a test can tell that zql_printf passes the
// routine's result on. The user pointer has to be a Collected whenever a text is really sent.
int collect(const char* s, void* user) {
  static_cast<Collected*>(user)->texts.emplace_back(s);
  return 7;
}

struct ContextDeleter {
  // ZQL_free wants the address of the handle because it clears it. Here it clears the deleter's
  // own parameter, which is enough as unique_ptr gives up its pointer itself.
  void operator()(ZQ_context* zq) const { ZQL_free(&zq); }
};
using ContextPtr = std::unique_ptr<ZQ_context, ContextDeleter>;

TEST(Context, NewAndFreeClearTheHandle) {
  ZQ_context_ptr zq = ZQL_new();
  ASSERT_NE(zq, nullptr);
  CaptureStdout();
  CaptureStderr();
  EXPECT_EQ(ZQL_free(&zq), 0);
  EXPECT_EQ(zq, nullptr);
  // A freed handle reads NULL: a second release fails silently.
  EXPECT_EQ(ZQL_free(&zq), ZQ_RC_BAD_CONTEXT);
  EXPECT_EQ(GetCapturedStdout(), "");
  EXPECT_EQ(GetCapturedStderr(), "");
}

// A null pointer to the handle and a handle that is null return the same code, but only the former
// prints a warning, and on standard output instead of standard error.
TEST(Context, FreeOfNullHandleWarnsOnStdout) {
  CaptureStdout();
  CaptureStderr();
  EXPECT_EQ(ZQL_free(nullptr), ZQ_RC_BAD_CONTEXT);
  EXPECT_EQ(GetCapturedStdout(), "WARNING: ZQ_free()/ZQL_free() was passed a NULL handle (pointer to pointer).\n");
  EXPECT_EQ(GetCapturedStderr(), "");
}

TEST(Context, FreeOfNonContextReportsBadMagic) {
  // Zero-filled and as large as a real context, so reading the magic number stays inside the
  // buffer. The handle must come back unchanged, since the memory belongs to the vector and may
  // not be freed by the call.
  std::vector<unsigned char> buffer(sizeof(ZQ_context), 0);
  auto* fake = reinterpret_cast<ZQ_context*>(buffer.data());
  CaptureStderr();
  EXPECT_EQ(ZQL_free(&fake), ZQ_RC_BAD_CONTEXT);
  EXPECT_EQ(GetCapturedStderr(), "Fatal: ZQL_free() passed zoquel context pointer with bad magic number.\n");
  EXPECT_EQ(fake, reinterpret_cast<ZQ_context*>(buffer.data()));
}

TEST(Context, FreshContextState) {
  ContextPtr zq(ZQL_new());
  ASSERT_TRUE(zq);
  EXPECT_EQ(zq->magic, kZqMagic);
  // A context made by the host is its own root, in contrast to a sub-context, whose root starts
  // out null.
  EXPECT_EQ(zq->root, zq.get());
  EXPECT_EQ(zq->host_created, 1);
  EXPECT_EQ(zq->sub_kind, 0);
  for (int r : zq->role) EXPECT_EQ(r, 0);
  EXPECT_EQ(zq->app_n, 0);
  EXPECT_EQ(zq->app_m, 0);
  EXPECT_EQ(zq->return_code, 0);
  EXPECT_EQ(zq->request_code, 0);
  EXPECT_EQ(zq->sticky_error, 0);
  EXPECT_EQ(zq->problem_defined, 0);
  EXPECT_NE(zq->profile, nullptr);
  EXPECT_EQ(zq->puts_fn, nullptr);
  EXPECT_EQ(zq->user_params, nullptr);
  EXPECT_EQ(zq->opt.outlev, 2);
  // Effective copies at their automatic values.
  EXPECT_EQ(zq->eff.algorithm, 0);
  EXPECT_EQ(zq->eff.bar_murule, 0);
  EXPECT_EQ(zq->eff.bar_initpt, 0);
  EXPECT_EQ(zq->eff.initpenalty, 10.0);
  // The mutex is initialised and free.
  ASSERT_EQ(pthread_mutex_trylock(&zq->mutex), 0);
  // Gives back the lock that the successful trylock took, before ContextPtr releases the context;
  // a mutex still held must not be destroyed.
  pthread_mutex_unlock(&zq->mutex);
}

// The user pointer given at creation goes to user_params, while puts_user stays null. An int
// serves as user data here because nothing is printed through collect.
TEST(Context, BasicCreationKeepsRoutineAndUserPointer) {
  Collected out;
  int user = 0;
  int status = -1;
  ContextPtr zq(zql_new_basic(collect, &user, &status));
  ASSERT_TRUE(zq);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(zq->puts_fn, &collect);
  EXPECT_EQ(zq->puts_user, nullptr);
  EXPECT_EQ(zq->user_params, &user);
  EXPECT_EQ(zq->host_created, 1);
  EXPECT_EQ(zq->root, zq.get());
}

// Out of memory while allocating the record itself.
TEST(Context, CreationOutOfMemory) {
  {
    SCOPED_TRACE("ZQL_new: message on standard output");
    // Makes the next allocation fail, which is the one for the record. It is armed anew in each
    // block, directly before the creation under test.
    zqAllocFailAt(1);
    CaptureStdout();
    EXPECT_EQ(ZQL_new(), nullptr);
    EXPECT_EQ(GetCapturedStdout(), "Out of memory -- cannot create Zoquel solver instance.\n");
  }
  {
    SCOPED_TRACE("zql_new_basic: message through the routine, status -503");
    Collected out;
    int status = 0;
    zqAllocFailAt(1);
    // Captured only to prove that nothing is printed there once a routine has been supplied.
    CaptureStdout();
    EXPECT_EQ(zql_new_basic(collect, &out, &status), nullptr);
    EXPECT_EQ(GetCapturedStdout(), "");
    EXPECT_EQ(status, ZQ_RC_OUT_OF_MEMORY);
    ASSERT_EQ(out.texts.size(), 1u);
    EXPECT_EQ(out.texts[0], "Out of memory -- cannot create Zoquel solver instance.\n");
  }
  {
    SCOPED_TRACE("ZQL_new_puts_subproblem: message through the routine");
    Collected out;
    zqAllocFailAt(1);
    EXPECT_EQ(ZQL_new_puts_subproblem(collect, &out, 2), nullptr);
    ASSERT_EQ(out.texts.size(), 1u);
    EXPECT_EQ(out.texts[0], "Out of memory -- cannot create Zoquel solver instance.\n");
  }
  // Turns the failure off again, so that neither this creation nor later tests run out of memory;
  // the final creation shows that the failed ones had no lasting effect.
  zqAllocFailAt(0);
  ContextPtr zq(ZQL_new());
  EXPECT_TRUE(zq);
}

// Kinds 1, 8 and 9 share a role and 2 to 7 have one each. Kinds outside 1..9, such as 0 or 10, are
// not refused: the context is created, keeps the number in sub_kind and has no role flag.
TEST(Context, SubContextRoleFlagsByKind) {
  struct Case {
    int kind;
    int role;  // -1: no role flag
  };
  const Case cases[] = {
      {1, kZqRoleMipSub},     {2, kZqRoleMultistart}, {3, kZqRoleMultiAlg},
      {4, kZqRoleTuner},      {5, kZqRoleSqpQp},      {6, kZqRoleMipCopy},
      {7, kZqRoleQcqpRelax},  {8, kZqRoleMipSub},     {9, kZqRoleMipSub},
      {-1, -1},               {0, -1},                {10, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("kind " + std::to_string(c.kind));
    Collected out;
    int data = 0;
    ContextPtr sub(ZQL_new_puts_subproblem(collect, &data, c.kind));
    ASSERT_TRUE(sub);
    EXPECT_EQ(sub->sub_kind, c.kind);
    // Looks at all the flags, so a second one set by mistake is caught too. A role of -1 equals no
    // r and therefore demands zeros throughout.
    for (int r = 0; r < kZqNumRoles; ++r) EXPECT_EQ(sub->role[r], r == c.role ? 1 : 0) << "role " << r;
    EXPECT_EQ(sub->host_created, 0);
    EXPECT_EQ(sub->root, nullptr);  // set by the creator
    EXPECT_EQ(sub->puts_fn, &collect);
    EXPECT_EQ(sub->user_params, &data);
    EXPECT_EQ(sub->request_code, 0);
    EXPECT_EQ(sub->opt.outlev, 2);
    EXPECT_EQ(sub->eff.initpenalty, 10.0);
  }
}

TEST(Context, SetPutsCallbackRoutesOutputAndKeepsUserPointer) {
  ContextPtr zq(ZQL_new());
  Collected out;
  // Written directly, because the setter takes a routine but no user pointer. It must survive both
  // changes of the routine, or collect would be called without its Collected.
  zq->puts_user = &out;
  EXPECT_EQ(ZQL_set_puts_callback(zq.get(), collect), 0);
  EXPECT_EQ(zq->puts_fn, &collect);
  EXPECT_EQ(zq->puts_user, &out);
  CaptureStdout();
  EXPECT_EQ(zql_printf(zq.get(), "value %d\n", 3), 7);
  // A null routine sends the output back to the screen. The single text in out at the end proves
  // that the second message did not reach collect as well.
  EXPECT_EQ(ZQL_set_puts_callback(zq.get(), nullptr), 0);
  EXPECT_EQ(zq->puts_fn, nullptr);
  EXPECT_EQ(zq->puts_user, &out);
  zql_printf(zq.get(), "to the screen\n");
  EXPECT_EQ(GetCapturedStdout(), "to the screen\n");
  ASSERT_EQ(out.texts.size(), 1u);
  EXPECT_EQ(out.texts[0], "value 3\n");
  // The setter works on a context in the error state.
  zqRecordError(zq.get(), ZQ_RC_BAD_SIZE);
  EXPECT_EQ(ZQL_set_puts_callback(zq.get(), collect), 0);
}

struct HonorCase {
  const char* name;
  int option;
  std::vector<int> given;  // empty: no per-variable values
  int expected_mode;
};

TEST(Context, SetHonorBndsResolvesTheMode) {
  // The option is the starting mode and the per-variable values can change it. A 1 is final and
  // ends the scan, and a 2 replaces 0 but not 1. From -1 with {-1, 0, 2} the mode becomes 0 and
  // then 2; from 0 with {0, 2, 1} it becomes 2 and then 1. An option such as 7 counts as 0 from
  // the start.
  const HonorCase cases[] = {
      {"option 2, a variable marked 1 wins", 2, {2, 1, 0}, 1},
      {"option 0, scan takes 2 then 1", 0, {0, 2, 1}, 1},
      {"option 0, scan takes 2", 0, {0, 2, 0}, 2},
      {"option -1 takes the first value in 0..2, then 2", -1, {-1, 0, 2}, 2},
      {"option 1 stops the scan", 1, {0, 2, 0}, 1},
      {"option 2 ignores 0", 2, {0, 0, 0}, 2},
      {"option out of range becomes 0", 7, {0, 0, 0}, 0},
  };
  for (const HonorCase& c : cases) {
    SCOPED_TRACE(c.name);
    ContextPtr zq(ZQL_new());
    // Has to be set before the array is allocated and scanned, since it gives the length of both.
    zq->app_n = int(c.given.size());
    zq->opt.honorbnds = c.option;
    zq->honorbnds_given = 1;
    zql_malloc_int(zq.get(), &zq->var_honorbnds, zq->app_n);
    std::copy(c.given.begin(), c.given.end(), zq->var_honorbnds);
    setHonorBnds(zq.get());
    EXPECT_EQ(zq->eff.honorbnds, c.expected_mode);
    // The host's values stay as given.
    EXPECT_TRUE(std::equal(c.given.begin(), c.given.end(), zq->var_honorbnds));
  }
}

// With no array present, setHonorBnds allocates one of app_n entries and fills it with the
// resolved mode. Option 3 is out of range and gives 0, while -1 is kept, both as the mode and in
// each entry.
TEST(Context, SetHonorBndsFillsValuesWhenNoneGiven) {
  struct Case {
    int option;
    int flag;  // flag set without values must not be read
    int mode;
  };
  for (const Case& c : {Case{2, 0, 2}, Case{-1, 0, -1}, Case{3, 0, 0}, Case{1, 1, 1}}) {
    SCOPED_TRACE("option " + std::to_string(c.option));
    ContextPtr zq(ZQL_new());
    zq->app_n = 4;
    zq->opt.honorbnds = c.option;
    zq->honorbnds_given = c.flag;
    setHonorBnds(zq.get());
    EXPECT_EQ(zq->eff.honorbnds, c.mode);
    ASSERT_NE(zq->var_honorbnds, nullptr);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(zq->var_honorbnds[i], c.mode);
  }
}

// The reset clears the two codes and the tail, drops the solver model held there, and leaves
// options, problem size, iteration count and magic number alone. Non-zero values are planted on
// both sides of that border, so clearing too little or too much shows up.
TEST(Context, ZeroAllButParamsClearsOnlyThePerSolveTail) {
  ContextPtr zq(ZQL_new());
  zq->opt.outlev = 4;
  zq->app_n = 3;
  zq->num_iters = 12;
  zq->sticky_error = 0;
  zq->return_code = -503;
  zq->request_code = 5;
  zq->tail.abs_feas_error = 1.5;
  zq->tail.opt_error_scale = 2.0;
  zq->tail.linsys_solver[1] = 6;
  zq->tail.clp_model = zqClpNew();  // released by the reset
  zql_zero_all_but_params(zq.get());
  EXPECT_EQ(zq->return_code, 0);
  EXPECT_EQ(zq->request_code, 0);
  EXPECT_EQ(zq->tail.abs_feas_error, 0.0);
  EXPECT_EQ(zq->tail.opt_error_scale, 0.0);
  EXPECT_EQ(zq->tail.linsys_solver[1], 0);
  EXPECT_EQ(zq->tail.clp_model, nullptr);
  EXPECT_EQ(zq->opt.outlev, 4);
  EXPECT_EQ(zq->app_n, 3);
  EXPECT_EQ(zq->num_iters, 12);
  EXPECT_EQ(zq->magic, kZqMagic);
}

// With warm_start set, both files stay open and their pointers are kept. The second call with the
// flag at 0 closes them and nulls the pointers, so the test itself must not close them again.
TEST(Context, TempworkKeepsTheLogOpenInWarmStartMode) {
  ContextPtr zq(ZQL_new());
  FILE* log = std::tmpfile();
  FILE* csv = std::tmpfile();
  ASSERT_TRUE(log && csv);
  zq->log_file = log;
  zq->csv_file = csv;
  zq->warm_start = 1;
  zql_free_tempwork_locked(zq.get());
  EXPECT_EQ(zq->log_file, log);
  EXPECT_EQ(zq->csv_file, csv);
  zq->warm_start = 0;
  zql_free_tempwork_locked(zq.get());
  EXPECT_EQ(zq->log_file, nullptr);
  EXPECT_EQ(zq->csv_file, nullptr);
}

// Fills every kind of owned field; the release must free all of it (the
// sanitizer build reports any leak) and close the open files.
TEST(Context, FreeReleasesEverythingItOwns) {
  // A raw handle, because the explicit ZQL_free at the end is what is being tested.
  ZQ_context_ptr zq = ZQL_new();
  ASSERT_NE(zq, nullptr);
  const int n = 3, m = 2;
  // The counts are set to match the arrays below. The name arrays have no end mark, so the number
  // of strings to free has to come from such a count.
  zq->app_n = n;
  zq->app_m = m;
  zq->num_compcons = 1;
  // Copies made by the library's allocator, as the release frees these strings and a literal could
  // not be freed.
  zq->opt.out_jsonname = zql_strdup(zq, "stats.json");
  zq->opt.debugoptionsname = zql_strdup(zq, "debug.json");
  zq->opt.outdir = zql_strdup(zq, "somewhere/");
  zq->opt.outname = zql_strdup(zq, "x.log");
  zq->opt.cplexlibname = zql_strdup(zq, "libcp.so");
  zq->opt.blasoptionlib = zql_strdup(zq, "libb.so");
  zql_malloc_double(zq, &zq->app_x, n);
  zql_malloc_double(zq, &zq->lambda, n + m);
  zql_malloc_int(zq, &zq->jac_index_vars, 4);
  zql_malloc_double(zq, &zq->pre_xLoBnds, n);
  zql_malloc_long(zq, &zq->lsq_jac_index_rsds, 2);
  zql_malloc_double(zq, &zq->mip.inc_x, n);
  zql_malloc_double(zq, &zq->best_jac, 5);
  zql_malloc_int(zq, &zq->tail.ms_solve_status, 2);
  zq->obj_name = zql_strdup(zq, "cost");
  // Two levels of ownership: the pointer array and each string in it are separate allocations, and
  // freeing only the array would leak the strings. The same holds for compcon_names and point_vecs
  // below.
  zql_malloc_charptr(zq, &zq->var_names, n);
  for (int i = 0; i < n; ++i) zq->var_names[i] = zql_strdup(zq, "x");
  zql_malloc_charptr(zq, &zq->compcon_names, 1);
  zq->compcon_names[0] = zql_strdup(zq, "cc");
  zql_malloc_doubleptr(zq, &zq->point_vecs, 2);
  zq->num_point_vecs = 2;
  zql_malloc_double(zq, &zq->point_vecs[0], n);
  zq->log_file = std::tmpfile();
  zq->csv_file = std::tmpfile();
  zq->warm_start = 1;  // files are closed by the release all the same
  EXPECT_EQ(ZQL_free(&zq), 0);
  EXPECT_EQ(zq, nullptr);
}

TEST(Context, HeaderIsValidC) { EXPECT_EQ(zq_header_compiles_as_c(), 1); }

// The shared library exports the interface and nothing of its own besides;
// weak instances of standard-library templates are tolerated.
TEST(Context, SharedLibraryExportsOnlyTheInterface) {
  const std::string lib = std::string(ZQ_TEST_BINARY_DIR) + "/../libzoquel.so";
  // Opening the file first gives a clear message when the library was not built; the nm command
  // discards its own error output.
  FILE* f = std::fopen(lib.c_str(), "rb");
  ASSERT_NE(f, nullptr) << "no shared library at " << lib;
  std::fclose(f);
  const std::string cmd = "nm -D --defined-only '" + lib + "' 2>/dev/null";
  FILE* p = popen(cmd.c_str(), "r");
  ASSERT_NE(p, nullptr);
  char line[4096];
  std::vector<std::string> interface, strays;
  while (std::fgets(line, sizeof line, p)) {
    char addr[64], type[8], name[3000];
    // A line must yield address, type and name, otherwise it is skipped. The widths are one less
    // than the buffers, leaving room for the terminating null.
    if (std::sscanf(line, "%63s %7s %2999s", addr, type, name) != 3) continue;
    const std::string s = name;
    const bool weak = type[0] == 'W' || type[0] == 'V' || type[0] == 'u';
    // A rfind from position 0 that returns 0 is a test for a prefix. Anything else is tolerated
    // only if it is weak and also has a standard-library prefix, so an ordinary symbol in
    // namespace std still counts as a stray.
    if (s.rfind("ZQ_", 0) == 0 || s.rfind("ZQL_", 0) == 0)
      interface.push_back(s);
    else if (!(weak && (s.rfind("_ZNSt", 0) == 0 || s.rfind("_ZNKSt", 0) == 0 || s.rfind("_ZSt", 0) == 0 ||
                        s.rfind("_ZTISt", 0) == 0 || s.rfind("_ZTSSt", 0) == 0 || s.rfind("_ZTVSt", 0) == 0 || s.rfind("_ZN9__gnu_cxx", 0) == 0)))
      strays.push_back(s);
  }
  // pclose returns the exit status of the command, so a missing or failing nm is not mistaken for
  // a library without strays.
  ASSERT_EQ(pclose(p), 0) << "nm failed";
  // gtest evaluates the streamed text only when the check fails, so front() is not called on an
  // empty vector.
  EXPECT_TRUE(strays.empty()) << "first stray export: " << strays.front();
  // Also guards the check above, which an empty symbol list would pass.
  for (const char* fn : {"ZQL_new", "ZQL_free", "ZQL_new_puts_subproblem", "ZQL_set_puts_callback"})
    EXPECT_NE(std::find(interface.begin(), interface.end(), fn), interface.end()) << fn;
}

}  // namespace
