// The multistart record: the run's counters, the best result and its
// statistics, the repository and the clustering record. parallelMultiStart
// makes it for one run; the tree search's MIP multistart makes one with
// initMultiStartMemory only to generate start points.
#pragma once

struct ZQ_context;
struct ZqMsRepository;
struct ZqMsCluster;

struct ZqMultiStart {
  int n;                     // variables (least-squares variables for a residual model)
  int m;                     // constraints (residuals for a residual model)
  int started;               // passes that began a local solve
  int completed;             // local solves classified
  int feasible_count;        // local solves classified feasible
  double* initial_x;         // [n] centre of the generated points without a usable range
  int optimum_found;
  int feasible_found;
  int rule_stop;             // the rule-based stop test fired
  double best_obj;
  double* best_x;            // [n]
  double* best_lambda;       // [n + m]
  double* best_c;            // [m]
  double* best_obj_grad;     // [n]
  double best_abs_feas;
  double best_feas_scale;
  double best_abs_opt;
  double best_opt_scale;
  int best_status;
  int best_solve_no;
  int best_integral;         // the best local solve holds an integer feasible point (mixed-integer SQP)
  int consecutive_failures;  // set when the failure limit stopped the run
  int failure_limit;
  int iters, minor_iters, cg_iters;
  int fc_evals, ga_evals, h_evals, hv_evals;
  float startpt_time;        // wall-clock seconds of start-point evaluations
  float solve_time;          // sum of the local solves' evaluation-time accumulators
  ZqMsRepository* rep;
  ZqMsCluster* cluster;
};

// Makes the record (*place) for the context's current sizes and options;
// the initial point is the context's x. Unwinds with -503 when memory runs
// out (the partly made record is freed first).
ZqMultiStart* initMultiStartMemory(ZQ_context* zq, ZqMultiStart** place);
// Frees the record at *place (arrays, repository, clustering record) and
// clears *place. A NULL record does nothing.
void freeMultiStartMemory(ZQ_context* zq, ZqMultiStart** place);

// The start point of the local solve with number solveNo into x [n], drawn
// from *state. failures is the calling thread's count of consecutive failed
// start-point evaluations; it selects the perturbation of the best point.
void generateNewStartPoint(ZQ_context* zq, ZqMultiStart* ms, int failures, int* state, int solveNo,
                           double* x);

// Number of variables of the multistart record of a context.
int zqMsNumVars(const ZQ_context* zq);
int zqMsNumCons(const ZQ_context* zq);
