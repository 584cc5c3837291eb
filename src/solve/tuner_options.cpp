// The tuner's option combinations: the default set, the record, the
// numbering of the combinations and their application to a sub-context.
#include <algorithm>
#include <cfloat>
#include <cstdio>
#include <initializer_list>
#include <cstring>
#include <strings.h>

#include "core/output.h"
#include "options/option_rows.h"
#include "options/tuner_file.h"
#include "runtime/alloc.h"
#include "runtime/numeric.h"
#include "runtime/profile.h"
#include "solve/tuner.h"
#include "zoquel.h"

namespace {

// Builds the table of option values to try and turns a combination number into settings of a
// sub-context. The table works as a mixed-radix counter: an entry's stride is the product of the
// value counts before it, so the first entry changes fastest. initTunerMemory has to run first,
// since it readies the table and lays out the statistics by entry and value.
// tunerSetSubproblemOptions then takes a number f, finds its algorithm and sets the values that
// tunerOptionApplied lets through. freeTunerMemory releases the record but not the table, which
// stays with the context.
void append(ZqTunerTable* t, const char* name, int kind, std::initializer_list<double> values) {
  ZqTunerEntry& e = t->entries[t->num_entries++];
  std::memset(&e, 0, sizeof e);
  std::snprintf(e.name, sizeof e.name, "%s", name);
  e.kind = kind;
  e.num_values = int64_t(values.size());
  e.stride = t->num_combinations;
  int k = 0;
  for (double v : values) e.values[k++].value = v;
  t->num_combinations *= e.num_values;
  t->max_values = std::max(t->max_values, int32_t(values.size()));
}

void clearTable(ZqTunerTable* t) {
  t->num_entries = 0;
  t->max_values = 0;
  t->algorithm_last = 0;
  // The product starts at 1 because append uses it as the stride of the first entry.
  t->num_combinations = 1;
  t->combinations_overflow = 0;
}

// True only for forward or central differences with the relative step still at zero, so a step
// size the user chose is not tuned over.
bool finiteDifferences(const ZqOptions& o) {
  return (o.gradopt == optWord("gradopt", "forward") || o.gradopt == optWord("gradopt", "central")) &&
         equalFloats(o.findiff_relstepsize, 0.0, 0x1p-52);
}

// An option joins the set only while it holds the value tested here, so an explicit choice by the
// user stays fixed in every combination.
void buildContinuousSet(const ZQ_context* zq, ZqTunerTable* t) {
  const ZqOptions& o = zq->opt;
  const int alg = o.algorithm;
  const bool autoDirectMulti = alg == optWord("algorithm", "auto") || alg == optWord("algorithm", "direct") ||
                               alg == optWord("algorithm", "multi");
  const bool barrier = alg == optWord("algorithm", "direct") || alg == optWord("algorithm", "cg");
  constexpr int kInt = 1, kDouble = 2;
  // An automatic direct-step interval resolves to 10 on a model that is not
  // an LP: try it against never falling back to direct steps.
  if (o.bar_directinterval == -1 && !zq->pclass.is_lp && autoDirectMulti) append(t, "bar_directinterval", kInt, {0, 10});
  if (o.bar_murule == optWord("bar_murule", "auto")) {
    if (autoDirectMulti) append(t, "bar_murule", kInt, {1, 4, 5, 6});
    if (alg == optWord("algorithm", "cg")) append(t, "bar_murule", kInt, {1, 2});
  }
  if (o.bar_feasible == optWord("bar_feasible", "no") && barrier) append(t, "bar_feasible", kInt, {0, 1, 2});
  if (barrier && o.bar_penaltycons == optWord("bar_penaltycons", "auto")) append(t, "bar_penaltycons", kInt, {0, 2});
  if (barrier && o.bar_switchrule == optWord("bar_switchrule", "auto")) append(t, "bar_switchrule", kInt, {0, 2});
  if (o.linsolver == optWord("linsolver", "auto") || o.linsolver == optWord("linsolver", "internal")) {
    append(t, "linsolver", kInt, {2, 4, 5, 6});
  }
  if (o.honorbnds == optWord("honorbnds", "initpt") && barrier) append(t, "honorbnds", kInt, {0, 1, 2});
  if (finiteDifferences(o)) append(t, "findiff_relstepsize", kDouble, {0, 0.001});
  if (alg == optWord("algorithm", "auto") || alg == optWord("algorithm", "multi")) {
    append(t, "algorithm", kInt, {1, 2, 3, 4});
  } else {
    // A fixed algorithm still gets an entry, with one value, so that tunerCombinationAlgorithm
    // finds it and the rules per algorithm apply. It leaves the number of combinations unchanged.
    append(t, "algorithm", kInt, {double(alg >= 1 && alg <= 4 ? alg : 1)});
  }
  // Holds only while the algorithm entry is the last one appended, because
  // tunerCombinationAlgorithm reads the last entry.
  t->algorithm_last = 1;
}

// No algorithm entry is made, so algorithm_last stays 0 and only the linsolver rule applies. With
// all five automatic settings on a model that is not an LP, there are 2 * 2 * 2 * 2 * 2 = 32
// combinations; an LP drops mip_nodealg and has 16.
void buildMipSet(const ZQ_context* zq, ZqTunerTable* t) {
  const ZqOptions& o = zq->opt;
  constexpr int kInt = 1, kDouble = 2;
  if (o.mip_clique == optWord("mip_clique", "auto")) append(t, "mip_clique", kInt, {0, 1});
  if (o.mip_heuristic_strategy == optWord("mip_heuristic_strategy", "auto")) {
    append(t, "mip_heuristic_strategy", kInt, {1, 2});
  }
  if (o.mip_mir == optWord("mip_mir", "auto")) append(t, "mip_mir", kInt, {0, 1});
  if (!zq->pclass.is_lp && o.mip_nodealg == optWord("mip_nodealg", "auto")) append(t, "mip_nodealg", kInt, {1, 3});
  if (o.mip_rootalg == optWord("mip_rootalg", "auto")) append(t, "mip_rootalg", kInt, {1, 3});
  if (o.mip_method == optWord("mip_method", "MISQP") && finiteDifferences(o)) {
    append(t, "findiff_relstepsize", kDouble, {0, 0.001});
  }
}

// The product of the value counts, or -1 when it exceeds the largest 64-bit
// integer (whatever a wrapped product would read).
int64_t combinationCount(const ZqTunerTable* t) {
  int64_t n = 1;
  for (int i = 0; i < t->num_entries; ++i) {
    // An entry without values also gives -1; it would make the modulo in tunerValueIndex divide by
    // zero.
    if (t->entries[i].num_values <= 0 || __builtin_mul_overflow(n, t->entries[i].num_values, &n)) return -1;
  }
  return n;
}

// A snapshot of the options that owns copies of their strings.
void takeSnapshot(ZQ_context* zq, const ZqOptions& from, ZqOptions** place) {
  ZqOptions* snap = *place;
  if (!snap) {
    zql_malloc(zq, reinterpret_cast<void**>(&snap), sizeof(ZqOptions));
    // Zeroed so that the release of the old strings below meets null pointers on first use.
    std::memset(snap, 0, sizeof(ZqOptions));
    *place = snap;
  }
#define ZQ_STR(id, name, ...) zqFree(&snap->name);
#include "options/option_list.def"
  *snap = from;
// The assignment copied the string pointers of the source. They are cleared before the
// duplication, so the snapshot never frees strings it does not own.
#define ZQ_STR(id, name, ...) snap->name = nullptr;
#include "options/option_list.def"
#define ZQ_STR(id, name, ...) \
  if (from.name) snap->name = zql_strdup(zq, from.name);
#include "options/option_list.def"
}

void freeSnapshot(ZqOptions** place) {
  ZqOptions* snap = *place;
  if (!snap) return;
#define ZQ_STR(id, name, ...) zqFree(&snap->name);
#include "options/option_list.def"
  zql_free(reinterpret_cast<void**>(place));
}

// Compares exactly four characters, which is the length of both prefixes used here, "bar_" and
// "act_".
bool startsWith(const char* name, const char* prefix) { return std::strncmp(name, prefix, 4) == 0; }

}  // namespace

void zqTunerTakeSnapshot(ZQ_context* zq, const ZqOptions& from, ZqOptions** place) { takeSnapshot(zq, from, place); }

int initTunerMemory(ZQ_context* zq, ZqTuner* tuner) {
  if (!zq->tuner_table) {
    ZqTunerTable* t = nullptr;
    zql_malloc(zq, reinterpret_cast<void**>(&t), sizeof(ZqTunerTable));
    clearTable(t);
    zq->tuner_table = t;
  }
  ZqTunerTable* t = zq->tuner_table;
  tuner->table = t;
  const bool integers = zqMetaHasIntegers(zq);
  tuner->misqp = integers && zq->opt.mip_method == optWord("mip_method", "MISQP");
  // Integer models solved by MISQP count as continuous in the reports, yet still get their default
  // set from buildMipSet, which depends on integers alone.
  tuner->mip_mode = integers && !tuner->misqp;
  zqMetaBestInit(zq, &tuner->best);
  tuner->mip_relax_bound = tuner->mip_abs_gap = tuner->mip_rel_gap = DBL_MAX;
  const int n = tuner->best.size.n;
  zqAlloc(zq, &tuner->initial_x, std::max(n, 1));
  if (zq->app_x) std::copy(zq->app_x, zq->app_x + n, tuner->initial_x);
  takeSnapshot(zq, zq->opt, &tuner->snapshot);
  // A table read from a tuner options file is kept as it stands; otherwise the default set is
  // rebuilt from the current options on every call.
  if (!zq->tuner_file_read) {
    clearTable(t);
    if (integers) {
      buildMipSet(zq, t);
    } else {
      buildContinuousSet(zq, t);
    }
  }
  const int64_t count = combinationCount(t);
  tuner->total = std::max<int64_t>(1, count);
  if (count <= 0) {
    zql_printf(zq, "\nERROR: The number of tuner option combinations exceeds LONG_MAX=%lld.\n",
               static_cast<long long>(INT64_MAX));
    zql_printf(zq, "       Please decrease the number of options for tuning.\n\n");
    zq->return_code = ZQ_RC_TUNER_TOO_MANY_COMBINATIONS;
    return -1;
  }
  // Offsets are running sums of the value counts. Entries with 2, 4 and 4 values start at 0, 2 and
  // 6, and the statistics array has 10 elements.
  int64_t values = 0;
  for (int i = 0; i < t->num_entries; ++i) {
    tuner->offset[i] = values;
    values += t->entries[i].num_values;
  }
  zql_malloc(zq, reinterpret_cast<void**>(&tuner->stats), int64_t(sizeof(ZqTunerStats)) * std::max<int64_t>(values, 1));
  std::memset(tuner->stats, 0, sizeof(ZqTunerStats) * size_t(std::max<int64_t>(values, 1)));
  return 0;
}

void freeTunerMemory(ZqTuner* tuner) {
  zqMetaBestFree(&tuner->best);
  zqFree(&tuner->initial_x);
  freeSnapshot(&tuner->snapshot);
  zql_free(reinterpret_cast<void**>(&tuner->stats));
}

// With entries of 2 and 4 values the strides are 1 and 2, so f = 5 gives index 5 / 1 % 2 = 1 in
// the first and 5 / 2 % 4 = 2 in the second.
int64_t tunerValueIndex(const ZqTunerEntry& e, int64_t f) { return (f / e.stride) % e.num_values; }

int tunerCombinationAlgorithm(const ZqTunerTable* t, int64_t f) {
  if (!t->algorithm_last || t->num_entries == 0) return 0;
  const ZqTunerEntry& e = t->entries[t->num_entries - 1];
  return static_cast<int>(e.values[tunerValueIndex(e, f)].value);
}

bool tunerOptionApplied(const ZqTunerTable* t, int i, int64_t f, int g, bool allRules) {
  const ZqTunerEntry& e = t->entries[i];
  if (e.kind != 1 && e.kind != 2) return false;
  const double v = e.values[tunerValueIndex(e, f)].value;
  // linsolver 1 is not a solver of its own.
  if (strcasecmp(e.name, "linsolver") == 0 && v == 1) return false;
  if (!allRules) return true;
  if ((g == 3 || g == 4) && startsWith(e.name, "bar_")) return false;
  if ((g == 1 || g == 2) && startsWith(e.name, "act_")) return false;
  // The product Hessians (4, 5) serve neither the direct-step barrier nor SQP.
  if (strcasecmp(e.name, "hessopt") == 0 && (g == 1 || g == 4) && (v == 4 || v == 5)) return false;
  return true;
}

int tunerSetSubproblemOptions(ZQ_context* zq, ZQ_context* sub, ZqTuner* tuner, int64_t f, int* algorithm) {
  const ZqTunerTable* t = tuner->table;
  zqMetaPrepareOptions(zq, sub, {kZqCpuTuner, kZqWallTuner, zq->opt.tuner_maxtime_cpu, zq->opt.tuner_maxtime_real});
  // Switched off after the options are prepared, so that the sub-context solves the model and does
  // not start a tuner of its own.
  sub->opt.tuner = 0;
  sub->opt.tuner_outsub = 0;
  sub->solving = 0;
  const int g = tunerCombinationAlgorithm(t, f);
  *algorithm = g != 0 ? g : sub->opt.algorithm;
  int changed = 0;
  for (int i = 0; i < t->num_entries; ++i) {
    // Without an algorithm from the table g is 0, and the rules that depend on the algorithm are
    // left out.
    if (!tunerOptionApplied(t, i, f, g, g != 0)) continue;
    const ZqTunerEntry& e = t->entries[i];
    const double v = e.values[tunerValueIndex(e, f)].value;
    if (e.kind == 1) {
      ZQL_set_int_param_by_name(sub, e.name, static_cast<int>(v));
    } else if (e.kind == 2) {
      ZQL_set_double_param_by_name(sub, e.name, v);
    }
    // Only applied values count as a change. Under algorithm 3 a step that moves nothing but
    // bar_directinterval from 0 to 10 leaves the count at 0, and f is reported as a duplicate.
    if (f > 0 && tunerValueIndex(e, f) != tunerValueIndex(e, f - 1)) ++changed;
  }
  return f > 0 && changed == 0 ? 1 : 0;
}
