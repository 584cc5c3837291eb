// The tuner: the model solved under many combinations of option values,
// each on a sub-context of its own, the best result kept, and a report of
// how each value fared.
#pragma once

#include <cstdint>
#include <cstdio>

#include "options/options.h"
#include "options/tuner_table.h"
#include "solve/meta_frame.h"

// How the runs with one candidate value fared.
struct ZqTunerStats {
  double time_sum;   // real seconds of the counted runs
  double eval_sum;   // FC evaluations of the optimal runs (continuous)
  double iter_sum;   // iterations of the optimal runs (continuous)
  double optimal;    // runs whose result was optimal
  double feasible;   // MIP mode: runs whose result was feasible
  double gap_sum;    // MIP mode: relative gaps of the feasible runs
  int runs;          // completed sub-solves in which the value was applied
  int node_sum;      // MIP mode: nodes of the feasible runs
};

struct ZqTuner {
  int state = 1;  // 1 running, 2 after the loop
  int64_t total = 1;
  int64_t solves = 0;
  int optimal_flag = 0;
  int feasible_flag = 0;
  int mip_mode = 0;  // integer variables, not solved by mixed-integer SQP
  int misqp = 0;     // integer variables solved by mixed-integer SQP
  ZqMetaBest best;
  double cpu_time = -1;
  double real_time = -1;
  int64_t solve_no = 0;
  ZqOptions* snapshot = nullptr;  // options of the best sub-solve; owns its strings
  ZqMetaCounts counts;
  float eval_time = 0;
  double mip_relax_bound = 0, mip_abs_gap = 0, mip_rel_gap = 0;
  int mip_nodes = 0, mip_solves = 0;
  double* initial_x = nullptr;  // [n] start point of every sub-solve
  const ZqTunerTable* table = nullptr;
  ZqTunerStats* stats = nullptr;  // per value, entry i from offset[i]
  int64_t offset[kTunerMaxEntries] = {};
};

// The result of one sub-solve, as the classification reads it.
struct ZqTunerResult {
  int64_t combination = 0;  // F
  int algorithm = 0;        // the statistics' algorithm of F
  int rc = 0;
  double obj = 0;
  ZqMetaErrors errors;
  double cpu_time = 0, real_time = 0;
  int fc_evals = 0, iters = 0;
  double mip_relax_bound = 0, mip_abs_gap = 0, mip_rel_gap = 0;
  int mip_nodes = 0, mip_solves = 0;
  const double* x = nullptr;
  const double* lambda = nullptr;
  const double* c = nullptr;
};

// Makes the record, builds the default set when no tuner options file was
// read, and checks the number of combinations: 0, or -1 after the message
// with the return code -525 (the record is then freed).
int initTunerMemory(ZQ_context* zq, ZqTuner* tuner);
void freeTunerMemory(ZqTuner* tuner);

// Value index of entry i in combination f.
int64_t tunerValueIndex(const ZqTunerEntry& e, int64_t f);
// The algorithm of combination f, or 0 when the table has none of its own.
int tunerCombinationAlgorithm(const ZqTunerTable* t, int64_t f);
// Whether entry i is applied in combination f under algorithm g; allRules
// false applies only the rule on `linsolver` 1.
bool tunerOptionApplied(const ZqTunerTable* t, int i, int64_t f, int g, bool allRules);

// Options of the sub-context for combination f; *algorithm receives the
// statistics' algorithm. 1 when f is skipped as a duplicate of f - 1.
int tunerSetSubproblemOptions(ZQ_context* zq, ZQ_context* sub, ZqTuner* tuner, int64_t f, int* algorithm);

// Classifies one result, keeps it when it is the new best and updates the
// per-value statistics (the caller holds the classification lock). sub may
// be NULL for a result that no sub-context made.
void storeLocalOptimum(ZQ_context* zq, ZQ_context* sub, const ZqTunerResult& r, ZqTuner* tuner);

// 1 when the run is finished: the best result is then in the context and
// the report printed.
int tunerComplete(ZQ_context* zq, ZqTuner* tuner, FILE* log, FILE* csv);
// Report and statistics of MIP mode.
int dumpMILPsolution(ZQ_context* zq, ZqTuner* tuner, FILE* csv);
// Formatted write; nothing when file is NULL.
int printCSVLine(FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The summary files' headings and one row of each (exposed for the tests).
void tunerSummaryHeadings(ZQ_context* zq, const ZqTuner* tuner, FILE* log, FILE* csv);
void tunerSummaryRows(ZQ_context* zq, const ZqTuner* tuner, const ZqTunerResult& r, FILE* log, FILE* csv);
