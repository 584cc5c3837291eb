// The MINLP record and the operations on it that the methods, the final
// report and the entry share.
#include "mip/record/minlp.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>

#include <cjson/cJSON.h>

#include "core/context.h"
#include "core/output.h"
#include "eval/dispatch.h"
#include "eval/measures.h"
#include "model/int_vars.h"
#include "model/linear_structure.h"
#include "model/model.h"
#include "options/mip_values.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"
#include "runtime/numeric.h"
#include "treesearch/search/gub.h"
#include "zoquel.h"

namespace {

// The bound that carries no information: the largest double of the wrong
// side for the objective goal.
double noInfoBound(const ZQ_context* zq) { return zq->obj_goal == 1 ? DBL_MAX : -DBL_MAX; }
// The counterpart of noInfoBound: the worst objective for the goal. When minimizing, the pair
// starts as bound -DBL_MAX and objective DBL_MAX.
double noIncumbentObj(const ZQ_context* zq) { return zq->obj_goal == 1 ? -DBL_MAX : DBL_MAX; }

// addHistoryEntry uses json_root without testing it, so its callers must check this first.
bool jsonOn(const ZQ_context* zq) {
  return zq->opt.out_jsoninfo == optWord("out_jsoninfo", "yes") && zq->drv.json_root != nullptr;
}

// Adds {"Value": value, "Time": wall-clock seconds of the solve} under key.
void addHistoryEntry(ZQ_context* zq, const char* key, double value) {
  // If the object cannot be created, the history lacks one entry and the solve carries on.
  cJSON* entry = cJSON_CreateObject();
  if (!entry) return;
  cJSON_AddItemToObject(entry, "Value", cJSON_CreateNumber(value));
  cJSON_AddItemToObject(entry, "Time", cJSON_CreateNumber(double(getElapsedTime(zq->profile, kZqWallSolve))));
  // The root takes ownership of the entry here, so it is released together with the document.
  cJSON_AddItemToObject(static_cast<cJSON*>(zq->drv.json_root), key, entry);
}

// A null array counts as free of NaN, since the loop stops at once; the incumbent update relies on
// this when it gets no x.
bool hasNan(const double* v, int n) {
  for (int j = 0; v && j < n; ++j) {
    if (std::isnan(v[j])) return true;
  }
  return false;
}

// Flushing after each text keeps the log current should the solve end abruptly.
void writeDebug(ZqMinlp* rec, const char* text) {
  if (rec->debug_level > 0 && rec->debug_file) {
    std::fputs(text, rec->debug_file);
    std::fflush(rec->debug_file);
  }
}

}  // namespace

// Builds the record and attaches it to the context. The counters, have_inc and root_set are not
// initialized here, so the code relies on zql_malloc handing back zeroed memory. The application's
// bounds must be loaded already, because they are copied below.
ZqMinlp* MINLPconstruct(ZQ_context* zq, int linear, int convex) {
  ZqMinlp* rec = nullptr;
  zql_malloc(zq, reinterpret_cast<void**>(&rec), sizeof(ZqMinlp));
  zq->mip.minlp = rec;  // held by the context at once: a failure below releases it with the solve
  rec->zq = zq;
  zq->eval_valid = 1;
  for (int j = 0; zq->var_types && j < zq->app_n; ++j) {
    if (zq->var_types[j] == 1) rec->num_int += 1;
    if (zq->var_types[j] == 2) rec->num_bin += 1;
  }
  rec->linear = linear;
  rec->convex = convex;
  const ZqOptions& o = zq->opt;
  // All of these conditions must hold at once: a linear model, the active-set LP algorithm, one of
  // two methods, and the listed cut options within their limits. A single option above its limit
  // turns warm starts off.
  rec->warm_starts = linear && o.mip_lpalg == optWord("mip_lpalg", "active") &&
                     (o.mip_method == optWord("mip_method", "BB") || o.mip_method == kZqMethodSeqBnb) &&
                     o.mip_knapsack <= 1 && o.mip_zerohalf <= 1 && o.mip_mir <= 0 && o.mip_clique <= 1 &&
                     o.mip_liftproject == optWord("mip_liftproject", "none");
  // These starting values mean "nothing known yet": the first acceptable point replaces the
  // objective, and the bound is not relied on until root_set is nonzero.
  rec->inc_obj = noIncumbentObj(zq);
  rec->root_bound = noInfoBound(zq);
  // Sizes are at least 1, so the arrays exist even for a model without variables or constraints.
  const int n = std::max(zq->app_n, 1);
  const int m = std::max(zq->app_m, 1);
  zqAlloc(zq, &rec->inc_x, n);
  // The sum is formed in 64 bits, because app_n + app_m could overflow an int on a very large
  // model.
  zqAlloc(zq, &rec->inc_lambda, int64_t(zq->app_n) + zq->app_m + 1);
  zqAlloc(zq, &rec->inc_c, m);
  zqAlloc(zq, &rec->root_x, n);
  zqAlloc(zq, &rec->lo, n);
  zqAlloc(zq, &rec->up, n);
  // Working copies: MINLPBupdateVarLoBnd and MINLPBupdateVarUpBnd tighten these while the
  // application's own bounds stay as given.
  std::copy_n(zq->app_xLoBnds, zq->app_n, rec->lo);
  std::copy_n(zq->app_xUpBnds, zq->app_n, rec->up);
  rec->debug_level = o.mip_debug;
  if (o.mip_debug > 0) {
    rec->debug_file = openOutputFile(zq, "zdbg_mip.log", 1, 0);
    if (!rec->debug_file) {
      zql_printf(zq, "*** Could not open 'zdbg_mip.log' for output.\n");
      // A log that cannot be opened does not stop the solve. Resetting the level keeps later code
      // from trying to write to it.
      rec->debug_level = 0;
    }
  }
  return rec;
}

// Accepts NULL. The caller's own pointer is not cleared, so it must not be used after this call.
void MINLPdestruct(ZqMinlp* rec) {
  if (!rec) return;
  ZQ_context* zq = rec->zq;
  // Must come before the arrays are freed, since it copies the incumbent from inc_x into the
  // context. Without a tree or root bound the context's result fields are left as they are.
  if (MINLPhasTree(rec)) MINLPwriteResultFields(rec);
  zqFree(&rec->inc_x);
  zqFree(&rec->inc_lambda);
  zqFree(&rec->inc_c);
  zqFree(&rec->root_x);
  zqFree(&rec->lo);
  zqFree(&rec->up);
  // The GUB data hangs on the context, not on the record, yet it is released here; clearing the
  // pointer prevents a second release.
  GUBdestruct(zq->mip.gub);
  zq->mip.gub = nullptr;
  if (rec->debug_file) std::fclose(rec->debug_file);
  // The context may by now hold a different record, which must stay attached.
  if (zq->mip.minlp == rec) zq->mip.minlp = nullptr;
  zql_free(reinterpret_cast<void**>(&rec));
}

// ---- Counters, gap and node log --------------------------------------------

void MINLPincrementNumberNodesProcessed(ZqMinlp* rec) {
  if (rec) rec->nodes_processed += 1;
}
int MINLPgetNumberNodesProcessed(const ZqMinlp* rec) { return rec ? rec->nodes_processed : 0; }
int MINLPgetNumberZoquels(const ZqMinlp* rec) { return rec ? rec->num_solves : 0; }
int MINLPgetNumberLPiters(const ZqMinlp* rec) { return rec ? rec->num_iters : 0; }
// This getter and the next read through rec directly, so the caller must have a record, unlike
// with the counters above.
int MINLPisProblemMILP(const ZqMinlp* rec) { return rec->linear; }
int MINLPuseWarmStarts(const ZqMinlp* rec) { return rec->warm_starts; }
FILE* MINLPBgetDebugFilePtr(const ZqMinlp* rec) { return rec ? rec->debug_file : nullptr; }
// A root bound alone is enough; rec->tree may still be NULL.
int MINLPhasTree(const ZqMinlp* rec) { return rec && (rec->tree || rec->root_set) ? 1 : 0; }

// An absolute difference: incumbent 10 and bound 8 give 2, and so do 8 and 10. The sign is lost
// here, which is why MINLPcheckNegativeGap compares the two values itself. Before the root bound
// is set, the result is of the order of DBL_MAX.
double MINLPgetOptimalityGap(const ZqMinlp* rec) {
  if (!rec || !rec->have_inc) return DBL_MAX;
  return std::fabs(rec->inc_obj - MINLPBgetIncumbentBound(rec));
}

// Copies the record's state into the context, where it outlives the record. With an incumbent of
// 50 and a gap of 1 the relative gap is 0.02; the divisor is at least 1.
void MINLPwriteResultFields(ZqMinlp* rec) {
  ZQ_context* zq = rec->zq;
  ZqMipState& s = zq->mip;
  s.num_nodes = rec->nodes_processed;
  s.num_solves = rec->num_solves;
  s.abs_gap = MINLPgetOptimalityGap(rec);
  if (rec->have_inc) {
    s.inc_found = 1;
    s.rel_gap = s.abs_gap / std::max(1.0, std::fabs(rec->inc_obj));
    zqAlloc(zq, &s.inc_x, std::max(zq->app_n, 1));
    std::copy_n(rec->inc_x, zq->app_n, s.inc_x);
  } else {
    s.inc_found = 0;
    s.rel_gap = DBL_MAX;
  }
  // Without an incumbent this is still the starting value from MINLPconstruct, so readers should
  // look at inc_found first.
  s.inc_obj = rec->inc_obj;
  s.inc_bound = MINLPBgetIncumbentBound(rec);
}

// Refreshes the context's result fields if there is a tree or a root bound. The result is 0 either
// way.
int MINLPupdateSolutionInfo(ZqMinlp* rec, const void* /*node*/) {
  if (!MINLPhasTree(rec)) return 0;
  MINLPwriteResultFields(rec);
  // The host's node callback is reached through the node record of the
  // methods that build nodes.
  return 0;
}

// Measures how far a value lies from the guide points, summed over all of them: value 1 against
// guides 0, 1 and 0 gives 2. Without guides the distance to the root solution is used, so root_x
// must be filled in by then.
double MINLPgetDiscrepancy(const ZqMinlp* rec, int /*unused*/, int column, double value) {
  const ZQ_context* zq = rec->zq;
  if (zq->mip.num_guides <= 0 || !zq->mip.guides) return std::fabs(value - rec->root_x[column]);
  double sum = 0.0;
  for (int p = 0; p < zq->mip.num_guides; ++p) sum += std::fabs(value - zq->mip.guides[p][column]);
  return sum;
}

// The columns must stay in step with the rows that printNodeFirstIter writes: level 1 has no time
// column, higher levels do. MISQP has its own layout and adds the time above level 2.
void printNodeIterHeading(ZQ_context* zq, int level) {
  if (level <= 0) return;
  zql_printf(zq, "\n");
  if (zq->opt.mip_method == optWord("mip_method", "MISQP")) {
    if (level <= 2) {
      zql_printf(zq, "                                              Best\n");
      zql_printf(zq, "   Iter    fCount    Objective  FeasError   Incumbent  ||Step||  ||StepI||\n");
      zql_printf(zq, "  ------  --------  ----------  ---------  ----------  --------  ---------\n");
    } else {
      zql_printf(zq, "                                              Best                          Cumulative\n");
      zql_printf(zq, "   Iter    fCount    Objective  FeasError   Incumbent  ||Step||  ||StepI||   Real Time\n");
      zql_printf(zq, "  ------  --------  ----------  ---------  ----------  --------  ---------  ----------\n");
    }
  } else if (level == 1) {
    zql_printf(zq, "   Node    Left    Iinf     Objective         Best Relaxatn  Best Incumbent\n");
    zql_printf(zq, "  ------  ------  ------  --------------     --------------  --------------\n");
  } else {
    zql_printf(zq, "                                            Best        Best     Cumulative\n");
    zql_printf(zq, "   Node    Left    Iinf    Objective     Relaxation   Incumbent   Real Time\n");
    zql_printf(zq, "  ------  ------  ------  ----------     ----------  ----------  ----------\n");
  }
}

// The sign is flipped when maximizing, so a negative gap means the bound has passed the incumbent
// for either goal. Minimizing with incumbent 9.5, bound 10 and tolerance 0.1 gives -0.5, which is
// below -0.1 and warns. A negative tolerance option is treated as 0.
void MINLPcheckNegativeGap(ZqMinlp* rec, double incumbent, double bound) {
  const ZQ_context* zq = rec->zq;
  if (!rec->have_inc) return;
  double gap = incumbent - bound;
  if (zq->obj_goal == 1) gap = -gap;
  if (gap < -std::max(zq->opt.mip_opt_gap_abs, 0.0)) MINLPBprintfM(rec, "  WARNING -- optimality gap is negative\n");
}

// Prints one row of the node log, marked with a star when no integer variable is infeasible. The
// "Left" column is a fixed 0 here.
void printNodeFirstIter(ZqMinlp* rec, int level, int iinf, double objective) {
  if (level <= 0) return;
  ZQ_context* zq = rec->zq;
  const char marker = iinf == 0 ? '*' : ' ';
  char node[64];
  std::snprintf(node, sizeof node, "%6d  %6d", rec->nodes_processed, 0);
  const double bound = MINLPBgetIncumbentBound(rec);
  char best[96];
  char line[1000];
  if (level == 1) {
    // Without an incumbent its column is filled with blanks, which keeps the row the same width.
    if (rec->have_inc)
      std::snprintf(best, sizeof best, "%14.6e  %14.6e", bound, rec->inc_obj);
    else
      std::snprintf(best, sizeof best, "%14.6e                ", bound);
    std::snprintf(line, sizeof line, "%c %s  %6d  %14.6e %s  %s\n", marker, node, iinf, objective, "  ", best);
  } else {
    // The same padding matters more here, because the time column follows.
    if (rec->have_inc)
      std::snprintf(best, sizeof best, "%10.2e  %10.2e ", bound, rec->inc_obj);
    else
      std::snprintf(best, sizeof best, "%10.2e             ", bound);
    std::snprintf(line, sizeof line, "%c %s  %6d  %10.2e %s  %s %10.3f\n", marker, node, iinf, objective, "  ", best,
                  double(getElapsedTime(zq->profile, kZqWallMip)));
  }
  MINLPBprintfM(rec, line);
  // Run after the row is printed, so that a warning appears directly below the row it refers to.
  MINLPcheckNegativeGap(rec, rec->inc_obj, bound);
}

// Sends text to the normal output and, when debugging, to the log as well, framed by its own
// heading on every call. The text goes through "%s" or fputs, so percent signs are harmless, and
// it must bring its own line end.
void MINLPBprintfM(ZqMinlp* rec, const char* text) {
  zql_printf(rec->zq, "%s", text);
  if (rec->debug_level > 0 && rec->debug_file) {
    FILE* f = rec->debug_file;
    std::fputs("----------------------------------------------------------------------------\n", f);
    std::fputs("   Node    Left    Iinf     Objective         Best relaxatn  Best incumbent\n", f);
    std::fputs("  ------  ------  ------  --------------     --------------  --------------\n", f);
    std::fputs(text, f);
    std::fputs("----------------------------------------------------------------------------\n", f);
    std::fputs("\n", f);
    std::fflush(f);
  }
}

// ---- Integrality, incumbent and working bounds -----------------------------

void MINLPBgetIntegerValues(ZQ_context* zq, const double* x, int* values) {
  for (int j = 0; j < zq->app_n; ++j) {
    const int t = zq->var_types ? zq->var_types[j] : 0;
    int v = 0;
    if (t == 1 || t == 2)
      values[j] = isNumberIntegral(&v, zq->opt.mip_integer_tol, x[j]) ? v : -999999999;
    else
      values[j] = 0;
  }
}

// Tests integrality first and then bounds and constraints. The four outputs are written just when
// the result is 1. Optimality is not measured, so its error and scale are reported as DBL_MAX.
int isInitPtFeasible(ZqMinlp* rec, const double* x, const double* /*unused*/, const double* c, double* feaserr,
                     double* feasscale, double* opterr, double* optscale) {
  ZQ_context* zq = rec->zq;
  if (MINLPBcountIntInfeasVars(zq, x) > 0) return 0;
  const double e = getFeaserr(zq, zq->app_n, zq->app_m, x, zq->app_xLoBnds, zq->app_xUpBnds, c, zq->con_lo_bnds,
                              zq->con_up_bnds, nullptr, nullptr);
  // Written as a negated comparison so that a NaN error is rejected too; e > 1e-8 would let it
  // through.
  if (!(e <= 1e-8)) return 0;
  *feaserr = e;
  *feasscale = 0.0;
  *opterr = DBL_MAX;
  *optscale = DBL_MAX;
  return 1;
}

int MINLPBhaveIncumbent(const ZqMinlp* rec) { return rec->have_inc; }

double MINLPBgetIncumbentObj(const ZqMinlp* rec) { return rec->have_inc ? rec->inc_obj : noIncumbentObj(rec->zq); }

// Returns 0 and leaves every output alone when there is no incumbent. obj must not be NULL, while
// x, lambda and c may be.
int MINLPBgetIncumbent(const ZqMinlp* rec, double* obj, double* x, double* lambda, double* c) {
  if (!rec->have_inc) return 0;
  const ZQ_context* zq = rec->zq;
  *obj = rec->inc_obj;
  // The caller may pass the context's own arrays: copies onto themselves are skipped.
  if (x && x != rec->inc_x) std::copy_n(rec->inc_x, zq->app_n, x);
  if (lambda && lambda != rec->inc_lambda) std::copy_n(rec->inc_lambda, zq->app_n + zq->app_m, lambda);
  if (c && c != rec->inc_c) std::copy_n(rec->inc_c, zq->app_m, c);
  return 1;
}

// Until root_set is nonzero the stored value is ignored in favour of the uninformative bound for
// the goal.
double MINLPBgetIncumbentBound(const ZqMinlp* rec) { return rec->root_set ? rec->root_bound : noInfoBound(rec->zq); }

// The improvement must reach the larger of the absolute and the scaled relative tolerance.
// Minimizing with incumbent 100, relative tolerance 0.01 and absolute tolerance 0, the threshold
// is 1: 99.5 is refused and 98 accepted. If both tolerances are 0, an equal objective counts as
// better. The first point that is not NaN is accepted whatever its value.
int MINLPBisBetterThanIncumbent(const ZqMinlp* rec, double f) {
  if (std::isnan(f)) return 0;
  if (!rec->have_inc) return 1;
  const ZQ_context* zq = rec->zq;
  const double F = rec->inc_obj;
  const double tol = std::max(zq->mip.inc_abs_tol, zq->mip.inc_rel_tol * std::max({1.0, std::fabs(f), std::fabs(F)}));
  if (zq->obj_goal == 0) return f <= F - tol ? 1 : 0;
  if (zq->obj_goal == 1) return f >= F + tol ? 1 : 0;
  return 0;
}

// Returns 1 when the point became the incumbent, else 0. A null x, lambda or c leaves the array of
// the previous incumbent in place.
int MINLPBupdateIncumbentAndTree(ZqMinlp* rec, const double* x, const double* lambda, const double* c, double f,
                                 double feaserr, double feasscale, double opterr, double optscale) {
  ZQ_context* zq = rec->zq;
  const int n = zq->app_n;
  const int m = zq->app_m;
  // Both tests come before any write, so a refused point leaves the record and the context
  // unchanged.
  if (!MINLPBisBetterThanIncumbent(rec, f) || hasNan(x, n)) return 0;
  rec->have_inc = 1;
  rec->inc_obj = f;
  if (x) std::copy_n(x, n, rec->inc_x);
  if (lambda) std::copy_n(lambda, n + m, rec->inc_lambda);
  if (c) std::copy_n(c, m, rec->inc_c);
  // The context's error figures follow the incumbent; printFinalStats prints abs_feas_error under
  // MISQP.
  zq->tail.abs_feas_error = feaserr;
  zq->tail.feas_error_scale = feasscale;
  zq->tail.abs_opt_error = opterr;
  zq->tail.opt_error_scale = optscale;
  if (rec->debug_level == 1) writeDebug(rec, "Making this integer feasible point the new incumbent.\n");
  if (jsonOn(zq)) {
    char key[100];
    // Incremented before use, so the first key is Solution1. MINLPBupdateSolutionJSON shares this
    // counter, which keeps the keys distinct.
    std::snprintf(key, sizeof key, "Solution%d", ++rec->solution_entries);
    addHistoryEntry(zq, key, f);
  }
  return 1;
}

// Adds an entry for the current incumbent without changing it; with no incumbent the value written
// is the worst objective for the goal.
void MINLPBupdateSolutionJSON(ZqMinlp* rec) {
  ZQ_context* zq = rec->zq;
  if (!jsonOn(zq)) return;
  char key[100];
  std::snprintf(key, sizeof key, "Solution%d", ++rec->solution_entries);
  addHistoryEntry(zq, key, MINLPBgetIncumbentObj(rec));
}

void MINLPBupdateBoundJSON(ZqMinlp* rec) {
  ZQ_context* zq = rec->zq;
  // For a nonconvex model a local solution of the relaxation proves no bound, so entries are
  // written for convex models alone.
  if (!jsonOn(zq) || zq->pclass.isConvex != 1) return;
  char key[100];
  std::snprintf(key, sizeof key, "Bound%d", ++rec->bound_entries);
  addHistoryEntry(zq, key, MINLPBgetIncumbentBound(rec));
}

// Hands out the record's own arrays, not copies: writes through them change the working bounds,
// and they are gone after MINLPdestruct.
double* MINLPBgetVarLoBnds(ZqMinlp* rec) { return rec->lo; }
double* MINLPBgetVarUpBnds(ZqMinlp* rec) { return rec->up; }
// Bounds can be tightened but not loosened: with a lower bound of 2, a value of 1 changes nothing
// and 3 raises it. Whether the lower bound has passed the upper one is left to the caller.
void MINLPBupdateVarLoBnd(int index, ZqMinlp* rec, double value) { rec->lo[index] = std::max(rec->lo[index], value); }
void MINLPBupdateVarUpBnd(int index, ZqMinlp* rec, double value) { rec->up[index] = std::min(rec->up[index], value); }

// Call this before each subproblem solve, since permission and counting happen together. With a
// limit of 3 the first three calls return 0 and the fourth returns a limit code without counting.
// A limit of 0 or less means no limit.
int MINLPBcheckBeforeNewZoquel(ZqMinlp* rec, const char* label) {
  const int limit = rec->zq->opt.mip_maxsolves;
  if (limit <= 0 || rec->num_solves < limit) {
    rec->num_solves += 1;
    if (rec->debug_level == 1 && rec->debug_file) {
      std::fprintf(rec->debug_file, "\n[%5d] Initializing new Zoquel to solve %s\n", rec->num_solves, label);
    }
    return 0;
  }
  if (rec->debug_level == 1) writeDebug(rec, "Maximum number of NLP solves reached.\n");
  // The code tells whether a feasible point was found before the limit, which selects the matching
  // EXIT line at the end.
  return rec->have_inc ? ZQ_RC_MIP_SOLVE_LIMIT_FEAS : ZQ_RC_MIP_SOLVE_LIMIT_INFEAS;
}

void NODEprintZoquelResults(ZQ_context* s, FILE* file) {
  if (!s || !file) return;
  // Starting from 0 gives every figure a defined value even if a query fails without setting it.
  double feas = 0.0, opt = 0.0;
  int iters = 0, fc = 0, ga = 0, h = 0, hv = 0;
  ZQ_get_abs_feas_error(s, &feas);
  ZQ_get_abs_opt_error(s, &opt);
  ZQ_get_number_iters(s, &iters);
  ZQ_get_number_FC_evals(s, &fc);
  ZQ_get_number_GA_evals(s, &ga);
  ZQ_get_number_H_evals(s, &h);
  ZQ_get_number_HV_evals(s, &hv);
  std::fprintf(file, "  Final abs feas error = %10.5e\n", feas);
  std::fprintf(file, "  Final abs opt error  = %10.5e\n", opt);
  std::fprintf(file, "  # of iterations      = %8d\n", iters);
  std::fprintf(file, "  # of function evals  = %8d\n", fc);
  std::fprintf(file, "  # of gradient evals  = %8d\n", ga);
  std::fprintf(file, "  # of Hessian evals   = %8d\n", h);
  std::fprintf(file, "  # of Hessian-vector  = %8d\n", hv);
}

// Books a finished subproblem: iterations and time are added up, while lastnode_obj is overwritten
// and so holds the latest objective. The solve itself was already counted by
// MINLPBcheckBeforeNewZoquel.
void MINLPBupdateZoquelInfo(int rc, ZqMinlp* rec, ZQ_context* sub, int iterations, double objective,
                            double time) {
  ZQ_context* zq = rec->zq;
  rec->num_iters += iterations;
  // This total is the one printFinalStats shows as time spent in evaluations; without a profile it
  // is not kept.
  if (zq->profile) zq->profile->wall_total[kZqWallEvalTotal] += float(time);
  zq->mip.lastnode_obj = objective;
  if (rec->debug_level > 0 && rec->debug_file) {
    std::fprintf(rec->debug_file, "Zoquel finished with status %d\n", rc);
    std::fprintf(rec->debug_file, "  Final objective = %24.16e\n", objective);
    NODEprintZoquelResults(sub, rec->debug_file);
    std::fprintf(rec->debug_file, "\n");
    std::fflush(rec->debug_file);
  }
}
