// The MINLP record: the state of one mixed-integer solve, run as a state
// machine from the start point to the chosen method (mip/minlp_run.h), and
// the operations on it that the methods, the final report and the entry
// share (counters, the node log, the incumbent, the working bounds, the
// sub-problem solve limit and the search history of the statistics
// document).
#pragma once

#include <cstdio>

#include "runtime/profile.h"

struct ZQ_context;
struct SeqSearch;
namespace zoquel {
struct SearchTotals;
}

// Timer slots of the phases of the MIP methods.
inline constexpr int kZqMipSlotNodes = kZqWallMipPhaseFirst;          // all node sub-solves
inline constexpr int kZqMipSlotRoot = kZqWallMipPhaseFirst + 1;       // the root relaxation
inline constexpr int kZqMipSlotRelaxed = kZqWallMipPhaseFirst + 2;    // relaxed sub-problems
inline constexpr int kZqMipSlotFixedInt = kZqWallMipPhaseFirst + 3;   // fixed-integer sub-problems
inline constexpr int kZqMipSlotHqgMaster = kZqWallMipPhaseFirst + 4;  // master problems of the hybrid method
inline constexpr int kZqMipSlotHqgFeas = kZqWallMipPhaseFirst + 5;    // its feasibility problems
inline constexpr int kZqMipSlotHeuristic = kZqWallMipPhaseFirst + 6;  // initial heuristic
inline constexpr int kZqMipSlotRounding = kZqWallMipPhaseFirst + 7;   // rounding heuristic
inline constexpr int kZqMipSlotStrong = kZqWallMipPhaseFirst + 8;     // strong branching
static_assert(kZqMipSlotStrong == kZqWallMipPhaseLast, "one slot per phase");

// States of the machine (10 finished, 11 failed; both refuse a further run).
inline constexpr int kZqMinlpFinished = 10;
inline constexpr int kZqMinlpFailed = 11;

struct ZqMinlp {
  ZQ_context* zq;
  int state;
  SeqSearch* tree;           // the running search of the methods that build a node tree; NULL otherwise
  int root_set;              // the root node exists and root_bound holds its bound
  double root_bound;         // relaxation bound of the root node
  int nodes_processed;
  int num_bin;  // variables of type 2
  int num_int;  // variables of type 1
  int linear;   // the model is linear (MILP)
  int convex;
  int warm_starts;  // node sub-contexts are kept and warm-started
  int have_inc;
  double inc_obj;        // the no-information bound until an incumbent exists
  double* inc_x;         // [n]
  double* inc_lambda;    // [n + m]
  double* inc_c;         // [m]
  double* root_x;        // [n] last root relaxation point
  double* lo;            // [n] working bounds, only ever tightened
  double* up;            // [n]
  int debug_level;       // mip_debug, 0 when the debug file could not be opened
  FILE* debug_file;      // "zdbg_mip.log"
  int num_solves;        // sub-problem solves started
  int num_iters;         // iterations of the sub-problem solves
  int node_cut_pools;    // nodes keep cut pools
  int bound_entries;     // "Bound%d" entries written
  int solution_entries;  // "Solution%d" entries written
  zoquel::SearchTotals* search_totals;  // the entry's, filled by the tree search for the report; NULL: not kept
};

// Builds the record and keeps it in zq->mip.minlp; out of memory leaves
// through the recovery point with the record already held by the context.
ZqMinlp* MINLPconstruct(ZQ_context* zq, int linear, int convex);
// Writes the MIP result fields (when a tree exists), releases everything the
// record holds (the GUB record too) and the record; NULL does nothing.
void MINLPdestruct(ZqMinlp* rec);

// ---- Counters, gap and node log --------------------------------------------

void MINLPincrementNumberNodesProcessed(ZqMinlp* rec);
int MINLPgetNumberNodesProcessed(const ZqMinlp* rec);
int MINLPgetNumberZoquels(const ZqMinlp* rec);
int MINLPgetNumberLPiters(const ZqMinlp* rec);
// |incumbent - root bound| with an incumbent, else the largest double.
double MINLPgetOptimalityGap(const ZqMinlp* rec);
int MINLPisProblemMILP(const ZqMinlp* rec);
int MINLPuseWarmStarts(const ZqMinlp* rec);
FILE* MINLPBgetDebugFilePtr(const ZqMinlp* rec);
// The record has a tree (so a root and its bound).
int MINLPhasTree(const ZqMinlp* rec);
// Writes the MIP result fields of the context from the record.
void MINLPwriteResultFields(ZqMinlp* rec);
// The result fields after a node, then the host's MIP node callback for
// it (node given and a routine registered); a negative callback result is
// returned. 0 without a tree.
int MINLPupdateSolutionInfo(ZqMinlp* rec, const void* node);
// Sum over the guide points of |value - p[column]|, or the distance to the
// root relaxation point when there are none.
double MINLPgetDiscrepancy(const ZqMinlp* rec, int unused, int column, double value);
void printNodeIterHeading(ZQ_context* zq, int level);
void printNodeFirstIter(ZqMinlp* rec, int level, int iinf, double objective);
// Prints text; with a debug level it also goes to the debug file, framed.
void MINLPBprintfM(ZqMinlp* rec, const char* text);
// The warning line when the signed gap is below -max(mip_opt_gap_abs, 0).
void MINLPcheckNegativeGap(ZqMinlp* rec, double incumbent, double bound);

// ---- Integrality, incumbent and working bounds -----------------------------

// Integer values of the integer and binary variables of x (-999999999 for a
// fractional one, 0 for a continuous variable).
void MINLPBgetIntegerValues(ZQ_context* zq, const double* x, int* values);
// 1 when x is integral and feasible within 1e-8 (the outputs then hold its
// measures), else 0 with the outputs untouched.
int isInitPtFeasible(ZqMinlp* rec, const double* x, const double* unused, const double* c, double* feaserr,
                     double* feasscale, double* opterr, double* optscale);
int MINLPBhaveIncumbent(const ZqMinlp* rec);
double MINLPBgetIncumbentObj(const ZqMinlp* rec);
// Copies the incumbent into the given arrays (NULL skipped); 1, or 0 without
// an incumbent.
int MINLPBgetIncumbent(const ZqMinlp* rec, double* obj, double* x, double* lambda, double* c);
double MINLPBgetIncumbentBound(const ZqMinlp* rec);
// 1 when f would replace the incumbent. A NaN objective never does.
int MINLPBisBetterThanIncumbent(const ZqMinlp* rec, double f);
// Makes the point the incumbent when it is better (a point with a NaN
// entry never is); 1 when it did.
int MINLPBupdateIncumbentAndTree(ZqMinlp* rec, const double* x, const double* lambda, const double* c, double f,
                                 double feaserr, double feasscale, double opterr, double optscale);
void MINLPBupdateSolutionJSON(ZqMinlp* rec);
void MINLPBupdateBoundJSON(ZqMinlp* rec);
double* MINLPBgetVarLoBnds(ZqMinlp* rec);
double* MINLPBgetVarUpBnds(ZqMinlp* rec);
void MINLPBupdateVarLoBnd(int index, ZqMinlp* rec, double value);
void MINLPBupdateVarUpBnd(int index, ZqMinlp* rec, double value);
// 0 and one more solve counted, or -405 / -415 at the mip_maxsolves limit.
int MINLPBcheckBeforeNewZoquel(ZqMinlp* rec, const char* label);
// Writes the final figures of a sub-context's last solve to the file:
// feasibility and optimality errors, iterations and evaluation counts.
void NODEprintZoquelResults(ZQ_context* sub, FILE* file);
// Counts a finished sub-problem solve: iterations, evaluation time and the
// last node objective; with a debug level the debug file gets the solve's
// code, objective and the final figures of the sub-context (NULL: none).
void MINLPBupdateZoquelInfo(int rc, ZqMinlp* rec, ZQ_context* sub, int iterations, double objective, double time);
