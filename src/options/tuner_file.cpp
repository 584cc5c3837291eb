// Reading a tuner options file into the tuner option table, and the option
// snapshot.
#include "options/tuner_file.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/context.h"
#include "core/entry_checks.h"
#include "runtime/file_path.h"
#include "options/option_entry.h"
#include "options/option_rows.h"
#include "options/param_file.h"
#include "options/param_parser.h"
#include "options/tuner_table.h"
#include "runtime/alloc.h"
#include "core/output.h"

namespace {

// The options the tuner may vary. A range of -1..-1 means that the values
// must be listed; otherwise a line with the name alone stands for every
// integer of the range.
struct TuningOption {
  const char* name;
  // Both ends are inclusive, so lmsize with 1 to 100 stands for 100 values, exactly the
  // kTunerMaxValues an entry can hold. isValidTunerOption tells the two kinds apart by low < 0
  // alone.
  int low, high;
};

inline constexpr TuningOption kTuningOptions[] = {
    // values must be listed
    {"findiff_numthreads", -1, -1}, {"findiff_relstepsize", -1, -1}, {"bar_initshifttol", -1, -1},
    {"bar_directinterval", -1, -1}, {"bar_feasmodetol", -1, -1}, {"bar_initmu", -1, -1},
    {"linesearch_maxtrials", -1, -1}, {"bar_maxcorrectors", -1, -1}, {"bar_maxcrossit", -1, -1},
    {"bar_maxrefactor", -1, -1}, {"delta", -1, -1}, {"feastol", -1, -1}, {"feastol_abs", -1, -1},
    {"linsolver_nodeamalg", -1, -1}, {"linsolver_maxitref", -1, -1}, {"restarts", -1, -1},
    {"restarts_maxit", -1, -1}, {"cg_maxit", -1, -1}, {"cg_pmem", -1, -1}, {"cg_stoptol", -1, -1},
    {"objrange", -1, -1}, {"bndrange", -1, -1}, {"opttol", -1, -1}, {"opttol_abs", -1, -1},
    {"par_blasnumthreads", -1, -1}, {"par_lsnumthreads", -1, -1}, {"par_conicnumthreads", -1, -1},
    {"par_concurrent_evals", -1, -1}, {"par_numthreads", -1, -1}, {"blas_numthreads", -1, -1},
    {"linsolver_numthreads", -1, -1}, {"conic_numthreads", -1, -1}, {"concurrent_evals", -1, -1},
    {"numthreads", -1, -1}, {"mip_numthreads", -1, -1}, {"linsolver_pivottol", -1, -1},
    {"presolve_passes", -1, -1}, {"presolve_tol", -1, -1}, {"xtol", -1, -1}, {"mip_cutfactor", -1, -1},
    {"mip_cutoff", -1, -1}, {"mip_heuristic_maxit", -1, -1}, {"mip_integer_tol", -1, -1},
    {"mip_maxnodes", -1, -1}, {"mip_maxsolves", -1, -1}, {"bar_maxmu", -1, -1},
    // 0 to 1
    {"findiff_terminate", 0, 1}, {"bar_mpec_heuristic", 0, 1}, {"bar_refinement", 0, 1},
    {"act_lppresolve", 0, 1}, {"act_qppenalty", 0, 1}, {"bar_conic_enable", 0, 1}, {"convex", 0, 1},
    {"linsolver_inexact", 0, 1}, {"cg_precond", 0, 1}, {"presolve", 0, 1}, {"scale", 0, 1},
    {"mip_multistart", 0, 1}, {"mip_restart", 0, 1}, {"mip_liftproject", 0, 1}, {"mip_cutting_plane", 0, 1},
    {"mip_gub_branch", 0, 1}, {"mip_heuristic_feaspump", 0, 1}, {"mip_heuristic_mpec", 0, 1},
    {"mip_heuristic_misqp", 0, 1}, {"mip_heuristic_diving", 0, 1}, {"mip_heuristic_localsearch", 0, 1},
    {"mip_implications", 0, 1}, {"mip_selectdir", 0, 1}, {"scale_vars", 0, 1},
    // 0 to 2
    {"findiff_estnoise", 0, 2}, {"bar_switchobj", 0, 2}, {"act_parametric", 0, 2}, {"honorbnds", 0, 2},
    {"linsolver_ooc", 0, 2}, {"linsolver_scaling", 0, 2}, {"presolve_initpt", 0, 2}, {"soc", 0, 2},
    {"mip_clique", 0, 2}, {"mip_gomory", 0, 2}, {"mip_cut_probing", 0, 2}, {"mip_cut_flowcover", 0, 2},
    {"mip_knapsack", 0, 2}, {"mip_mir", 0, 2}, {"mip_zerohalf", 0, 2}, {"presolveop_redundant", 0, 2},
    {"mip_cut_strategy", 0, 2}, {"bar_globalize", 0, 2},
    // 0 to 3
    {"bar_feasible", 0, 3}, {"bar_relaxcons", 0, 3}, {"act_lpalg", 0, 3}, {"linesearch", 0, 3},
    {"mip_heuristic_strategy", 0, 3}, {"mip_heuristic_lns", 0, 3}, {"presolveop_tighten", 0, 3},
    // 0 to 4
    {"blasoption", 0, 4}, {"mip_heuristic", 0, 4}, {"mip_rounding", 0, 4}, {"ncvx_qcqp_init", 0, 4},
    // 1 to 2
    {"bar_penaltyrule", 1, 2}, {"linsolver_ordering", 1, 2}, {"presolve_level", 1, 2},
    {"mip_heuristic_terminate", 1, 2}, {"mip_method", 1, 2}, {"mip_pseudoinit", 1, 2},
    {"bar_linsys_storage", 1, 2}, {"bfgs_scaling", 1, 2},
    // 1 to 3
    {"bar_initpt", 1, 3}, {"bar_penaltycons", 1, 3}, {"bar_switchrule", 1, 3}, {"act_lppenalty", 1, 3},
    {"act_lpsolver", 1, 3}, {"lpsolver", 1, 3}, {"act_qpalg", 1, 3}, {"mip_branchrule", 1, 3},
    {"mip_lpalg", 1, 3}, {"mip_selectrule", 1, 3}, {"bar_linsys", 1, 3},
    // wider ranges
    {"algorithm", 1, 4}, {"mip_rootalg", 1, 4}, {"cpuplatform", 1, 5}, {"mip_nodealg", 1, 5},
    {"hessopt", 1, 6}, {"bar_murule", 1, 6}, {"lmsize", 1, 100}, {"linsolver", 2, 8},
};

// Evaluated at compile time over the option table and the list of further names. Rows with an
// empty name and entries with a null name are passed over, since neither can match a tuning
// option.
constexpr bool knownName(const char* name) {
  for (const auto& d : kOptTable)
    if (*d.name && zqNameEqualNoCase(d.name, name)) return true;
  for (const auto& n : kOptNames)
    if (n.name && zqNameEqualNoCase(n.name, name)) return true;
  return false;
}

// The -1..-1 marker counts as a width of 1 and so passes the range test. A new option with a
// misspelled name or more than kTunerMaxValues integers stops the build.
constexpr bool tuningOptionsKnown() {
  for (const auto& t : kTuningOptions)
    if (!knownName(t.name) || t.high - t.low + 1 > kTunerMaxValues) return false;
  return true;
}
static_assert(tuningOptionsKnown(), "every tuning option is an option, with a range the table can hold");

// Must not exceed the length of ZqTunerReading::algorithms, into which zqTunerCollectLine copies
// up to this many values.
constexpr int kMaxAlgorithmValues = 5;

// Appends an entry (the table has room: its names are distinct tuning
// options, fewer than kTunerMaxEntries).
void addEntry(ZqTunerTable* t, const char* name, int kind, const double* values, int count) {
  // An entry without values would turn the combination product into 0, and with it the stride of
  // the next entry, by which combination numbers are divided.
  if (t->num_entries >= kTunerMaxEntries || count <= 0) return;
  ZqTunerEntry& e = t->entries[t->num_entries++];
  // Clears the value slots beyond count and the tuner's work fields too, because the table is
  // reused and the slot may hold an entry of an earlier file.
  std::memset(&e, 0, sizeof e);
  std::snprintf(e.name, sizeof e.name, "%s", name);
  e.kind = kind;
  e.num_values = count;
  // Has to be taken before the product grows below. Entries with 3 and then 2 values get strides 1
  // and 3 and make 6 combinations; number 4 picks index (4 / 1) % 3 = 1 and (4 / 3) % 2 = 1.
  e.stride = t->num_combinations;
  for (int k = 0; k < count; ++k) e.values[k].value = values[k];
  // Overflow is sticky: once the flag is set the multiplication is skipped, and the product stays
  // at INT64_MAX for each later entry. The assignment below is also needed the first time, as the
  // builtin has by then stored the wrapped product.
  if (t->combinations_overflow || __builtin_mul_overflow(t->num_combinations, int64_t(count), &t->num_combinations)) {
    t->combinations_overflow = 1;
    t->num_combinations = INT64_MAX;
  }
  if (count > t->max_values) t->max_values = count;
}

bool inTable(const ZqTunerTable* t, const char* name) {
  for (int k = 0; k < t->num_entries; ++k)
    if (zqNameEqualNoCase(t->entries[k].name, name)) return true;
  return false;
}

// The values of a line: the words after the name read as decimal numbers
// (a word that does not begin with a number reads as 0).
int listedValues(int count, char** words, double* values) {
  // Starts at word 1, as word 0 is the option name. Words beyond kTunerMaxValues are dropped
  // without a message, which keeps the caller's array in bounds.
  int n = 0;
  for (int k = 1; k < count && n < kTunerMaxValues; ++k) values[n++] = std::strtod(words[k], nullptr);
  return n;
}

int rangeValues(int low, int high, double* values) {
  int n = 0;
  for (int v = low; v <= high && n < kTunerMaxValues; ++v) values[n++] = v;
  return n;
}

// Restores the options and frees the snapshot on every way out, including
// the unwinding of an allocation failure.
class SnapshotScope {
 public:
  // If the allocation unwinds, the destructor does not run, as the object was never completed; the
  // options have not been touched at that point.
  explicit SnapshotScope(ZQ_context* zq) : zq_(zq) {
    zql_malloc(zq, reinterpret_cast<void**>(&snap_), sizeof(ZqOptionSnapshot));
    storeOptions(zq, snap_);
  }
  // The options must be copied back before the snapshot is freed. String options come back as the
  // pointers saved earlier, so their texts have to stay allocated while the scope lives.
  ~SnapshotScope() {
    copyOptions(zq_, snap_);
    zql_free(reinterpret_cast<void**>(&snap_));
  }
  // A copy would restore the options twice and free the same snapshot twice.
  SnapshotScope(const SnapshotScope&) = delete;
  SnapshotScope& operator=(const SnapshotScope&) = delete;

 private:
  ZQ_context* zq_;
  ZqOptionSnapshot* snap_ = nullptr;
};

// Accepts a null handle, so that it can wrap the result of opening before that result is tested.
struct FileCloser {
  FILE* f;
  ~FileCloser() {
    if (f) std::fclose(f);
  }
};

}  // namespace

// A plain struct copy: numbers are duplicated, while string options share their text with the
// context.
void storeOptions(ZQ_context* zq, ZqOptionSnapshot* snapshot) { *snapshot = zq->opt; }

void copyOptions(ZQ_context* zq, const ZqOptionSnapshot* snapshot) { zq->opt = *snapshot; }

int isValidTunerOption(ZQ_context*, const char* name, int* low, int* high) {
  *low = *high = -1;
  for (const TuningOption& t : kTuningOptions) {
    if (!zqNameEqualNoCase(t.name, name)) continue;
    // Returns before the outputs are written, so they keep the -1 set on entry. "delta" gives 1
    // with -1..-1, "presolve_level" gives 2 with 1..2.
    if (t.low < 0) return 1;
    *low = t.low;
    *high = t.high;
    return 2;
  }
  return 0;
}

// The tests run from the most general refusal to the most specific, and each refusal prints its
// reason and leaves the table as it was. Only a line that passes them all is stored, so a name
// refused once may still be accepted later: "delta" alone is ignored, and a following "delta 1 2"
// becomes an entry.
void zqTunerCollectLine(ZQ_context* zq, ZqTunerReading* reading, int count, char** words, int kind) {
  const char* name = words[0];
  if (kind == kParseKindString) {
    zql_printf(zq, "Character type option '%s' defined in Tuner options file will be ignored.\n", name);
    return;
  }
  ZqTunerTable* t = zq->tuner_table;
  int low = -1, high = -1;
  const int verdict = isValidTunerOption(zq, name, &low, &high);
  if (verdict && inTable(t, name)) {
    zql_printf(zq, "Tuning option '%s' has been set multiple times in the Tuner options file.\n", name);
    zql_printf(zq, "Only the first setting will be used.\n");
    return;
  }
  if (!verdict) {
    zql_printf(zq, "Zoquel Tuner ignoring option '%s', which is not a valid tuning option.\n", name);
    return;
  }
  if (count == 1 && verdict == 1) {
    zql_printf(zq, "Zoquel Tuner ignoring option '%s', which has no tuning value settings.\n", name);
    return;
  }
  // The two special options are recognised by their option table row instead of by spelling, which
  // holds for whatever name the parser maps to that row.
  const int lmsize = optRowOf("lmsize"), algorithm = optRowOf("algorithm");
  const ZqParseRow* row = zqParseRowByName(name);
  // Compares with the value saved when the reading began, because a hessopt line earlier in the
  // same file may already have changed the current option until the snapshot is restored.
  if (row && row->row == lmsize && reading->hessopt_at_start != optWord("hessopt", "lbfgs")) {
    zql_printf(zq, "Zoquel Tuner ignoring option '%s', which is only valid for the LBFGS Hessian option.\n",
               name);
    return;
  }
  double values[kTunerMaxValues];
  // With the name alone, only options with a range get this far, so low and high are valid here.
  // "presolve_level" alone gives 1 and 2; "presolve_level 2" gives just 2.
  const int n = count == 1 ? rangeValues(low, high, values) : listedValues(count, words, values);
  if (row && row->row == algorithm) {
    // Held aside: the tuner expects `algorithm` as the last entry. Values
    // beyond the fifth are dropped.
    reading->num_algorithms = n < kMaxAlgorithmValues ? n : kMaxAlgorithmValues;
    std::memcpy(reading->algorithms, values, sizeof(double) * std::size_t(reading->num_algorithms));
    return;
  }
  addEntry(t, name, kind == kParseKindDouble ? 2 : 1, values, n);
}

// Must run after the last line is collected. As the last entry, algorithm has the product of all
// other counts as its stride, so combinations with the same algorithm are adjacent: after 6 other
// combinations, two algorithms take numbers 0 to 5 and 6 to 11.
void zqTunerFinish(ZQ_context* zq, ZqTunerReading* reading) {
  if (reading->num_algorithms < 0) return;
  ZqTunerTable* t = zq->tuner_table;
  addEntry(t, zqParseMainRow(optRowOf("algorithm"))->name, 1, reading->algorithms, reading->num_algorithms);
  t->algorithm_last = 1;
}

int zqLoadTunerFileChecked(ZQ_context* zq, const char* path) {
  constexpr const char* fn = "ZQL_load_tuner_file";
  // None of these checks changes the context, and the table is reset only once the file is open,
  // so a refused call or a missing file leaves an earlier table usable.
  if (zq->sticky_error) return ZQ_RC_ILLEGAL_CALL;
  if (zqOptRefusedWhileSolving(zq, "WARNING: ", fn)) return ZQ_RC_ILLEGAL_CALL;
  if (!path) return ZQ_RC_NULL_POINTER;
  FileCloser file{zqOpenInputFile(path)};
  if (!file.f) {
    zql_printf(zq, "WARNING: Zoquel could not open file '%s' for input.\n", path);
    return ZQ_RC_OPEN_FILE_ERR;
  }
  // The table is allocated before the lock is taken; the lock covers only the storing of the
  // pointer.
  if (!zq->tuner_table) {
    ZqTunerTable* t = nullptr;
    zql_malloc(zq, reinterpret_cast<void**>(&t), sizeof(ZqTunerTable));
    ZqLock lock(zq);
    zq->tuner_table = t;
  }
  ZqTunerTable* t = zq->tuner_table;
  // Resetting the counters is enough to empty the table, since addEntry clears each slot it takes.
  t->num_entries = 0;
  t->max_values = 0;
  t->algorithm_last = 0;
  // The empty product, which gives the first entry a stride of 1.
  t->num_combinations = 1;
  t->combinations_overflow = 0;
  int rc = 0;
  {
    // This block must end before tuner_optionsfile is set below. Restoring the snapshot afterwards
    // would overwrite the new pointer and lose the copied path.
    SnapshotScope snapshot(zq);
    ZqTunerReading reading{zq->opt.hessopt, -1, {}};
    int unused = 0;
    rc = ZQL_load_param_filep(zq, file.f, kParseTuner, &unused, &reading);
  }
  // Keeps a path that is already set. Otherwise the path is duplicated, so the option does not
  // depend on the caller's string.
  if (!zq->opt.tuner_optionsfile) {
    char* copy = zql_strdup(zq, path);
    ZqLock lock(zq);
    zq->opt.tuner_optionsfile = copy;
  }
  // Set even when the reading reported an error; entries collected up to then stay in the table.
  zq->tuner_file_read = 1;
  return rc == 0 ? 0 : ZQ_RC_BAD_PARAM_INPUT;
}

// The context is checked before the guard, which already works with it. An allocation failure
// inside the lambda unwinds to this guard.
int ZQL_load_tuner_file(ZQ_context_ptr zq, const char* path) {
  if (zql_magic_check(zq, 0, "ZQL_load_tuner_file")) return ZQ_RC_BAD_CONTEXT;
  return zqGuard(zq, __func__, [&] { return zqLoadTunerFileChecked(zq, path); });
}

int ZQ_load_tuner_file(ZQ_context_ptr zq, const char* path) { return ZQL_load_tuner_file(zq, path); }
