// The solver context record shared by both interfaces. Its life cycle
// (creation of host and sub-problem contexts, the per-solve reset, the
// honour-bounds resolution and the release) lives in api/context_lifecycle.h;
// the services of higher rooms that lower rooms need are reached through the
// routine table (ZqRoutines), which the owning rooms fill at creation.
//
// The record is plain data: it is allocated zero-filled on the heap, every
// array field is owned by the context and goes through the typed allocators
// of runtime/alloc.h, and the release frees all of it.
#pragma once

#include <pthread.h>

#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "linalg/kernel_profile.h"
#include "options/options.h"
#include "runtime/profile.h"
#include "zoquel.h"

// First word of every live context.
inline constexpr uint32_t kZqMagic = 0x4aec329a;

// Sub-problem kinds given when a sub-context is created.
inline constexpr int kZqKindTraining = -1;    // multistart clustering training problem
inline constexpr int kZqKindMipNode = 1;      // MIP node or task sub-problem
inline constexpr int kZqKindMultistart = 2;   // multistart local solve
inline constexpr int kZqKindMultiAlg = 3;     // multi-algorithm solve
inline constexpr int kZqKindTuner = 4;        // tuner solve
inline constexpr int kZqKindSqpQp = 5;        // QP sub-problem of the SQP step
inline constexpr int kZqKindMipCopy = 6;      // copy of a MIP model
inline constexpr int kZqKindQcqpRelax = 7;    // relaxation of a non-convex QCQP
inline constexpr int kZqKindFeasPump = 8;     // MIP node with the feasibility-pump objective
inline constexpr int kZqKindElastic = 9;      // MIP node with the elastic-variable objective

// Positions of the role flags in ZQ_context::role.
inline constexpr int kZqRoleMipSub = 0;       // kinds 1, 8, 9
inline constexpr int kZqRoleMipCopy = 1;      // kind 6
inline constexpr int kZqRoleTreeTask = 2;     // set by the tree search, not by creation
inline constexpr int kZqRoleMultistart = 3;   // kind 2
inline constexpr int kZqRoleMultiAlg = 4;     // kind 3
inline constexpr int kZqRoleTuner = 5;        // kind 4
inline constexpr int kZqRoleSqpQp = 6;        // kind 5
inline constexpr int kZqRoleQcqpRelax = 7;    // kind 7
inline constexpr int kZqNumRoles = 8;

// Records owned by other parts of the library; the context holds pointers.
struct ZqModel;          // model record of the current interface
struct ZqPresolve;       // presolve record with its operation stack
struct ZqMultiStart;     // multistart record
struct ZqBarrier;        // interior-point work block
struct ZqActiveSet;      // active-set / SQP work block
struct ZqQuasiNewton;    // quasi-Newton storage
struct ZqLinSysWork;     // sparse linear-solver workspace of one system kind
struct ZqBlasTable;      // BLAS routines of a library loaded at run time
struct ZqCpuRecord;      // CPU record (runtime/cpu_record.h)
struct ZqDebugFiles;     // debug-file record of an algorithm family
struct ZqMipRecord;      // MIP record owning a sub-context
struct ZqTunerTable;     // tuner option table (options/tuner_table.h)
struct MinlpGubType;     // GUB record (treesearch/search/gub.h)
struct ZqMinlp;          // MINLP record of a mixed-integer solve (mip/minlp.h)
struct ZqRewrite;        // integer-rewriting record (mip/methods/rewrite.h)

// Routine types of the current interface. Each receives the user pointer
// that was registered with it.
typedef int (*ZqNewptFn)(ZQ_context* zq, const double* x, const double* lambda, void* user);
typedef int (*ZqMsInitptFn)(ZQ_context* zq, int point_no, double* x, const double* lambda,
                            void* user);
typedef ZQ_linsolver_callback ZqLinsolverFn;  // the host's linear solver (zoquel.h)

// Problem-class flags, set by the presolve's problem analysis before the
// algorithms run; all zero until then.
struct ZqProblemClass {
  int is_lp;                // constant or linear objective, linear constraints
  int is_qp;                // quadratic objective, linear constraints
  int is_qcqp;              // quadratic constraints present
  int is_mpec;              // complementarity constraints present
  int is_bound_constrained; // only variable bounds
  int is_unconstrained;
  int is_linear_lsq;        // linear least squares
  int is_lin_constrained;   // every constraint linear
  int isConvex;             // 1 known convex, -1 not convex, 0 unknown
  int isSOCP;               // pure second-order cone programme
  int pre_obj_type;         // presolved objective type, -1 constant
  int pre_num_eq;           // presolved equality constraints
  int pre_num_ineq;         // presolved inequality constraints
  int analysis_done;        // the presolve analysis of this solve completed
  int pre_num_fixed;        // presolved fixed variables
  int pre_num_finite_bnds;  // finite presolved variable bounds (two-sided count twice)
  int pre_more_eq_than_vars;  // pre_n < equalities + fixed variables
};

// State of the interior-point iteration and its KKT storage that the
// evaluation layer reads or writes (complementarity penalty, quasi-Newton
// resets, Woodbury solves). Filled by the barrier; all zero outside it.
struct ZqBarrierEval {
  // Complementarity penalty.
  double pi;                 // penalty parameter
  int stall;                 // stall counter
  double opt_level;          // optimality level at the last increase (1e300 at the start)
  double opt_floor;          // its floor (1e-7)
  double prev_cc;            // previous complementarity product
  double cur_cc;             // current complementarity product
  int unit_penalty;          // step computation uses 1 for the pair term
  int iter;                  // iteration count
  double sub_tol;            // barrier subproblem tolerance
  double feas_tol;           // feasibility tolerance in force
  double feas_error;         // iterate's feasibility error
  double cc_feas_error;      // the pairs' feasibility error of the iterate
  int conv_penalty;          // convergence test's penalty flag
  double opt_measure;        // and its optimality measure
  double feas_scale;         // feasibility reference scale
  int64_t* cc_hess_pos;      // [pairs] position of each pair's Hessian term
  int* hess_pair;            // [pre_nnzH] pair held by each Hessian entry, -1 none
  int64_t cc_extra;          // Hessian entries appended for the pairs
  int64_t hess_extra;        // extra Hessian entries kept by the barrier initialisation
  // The KKT storage is the barrier's KKT system (zq->bar->kkt); solves with
  // its factorisation go through routines.kkt_solve.
  int hess_block_theta;      // the KKT Hessian block is exactly theta*I (no other terms)
  // Quasi-Newton inputs.
  int penalty_form;          // penalty formulation: objective gradient times obj_weight
  double obj_weight;
  int restoration;           // feasibility restoration: objective gradient left out
  int mode;                  // 2 main phase after a restart, 3 feasibility phase
  int main_iters;            // iterations made in the main phase
  int feas_iters;            // and in the feasibility phase
};

// Per-solve state that is cleared before every solve (together with the
// return and request codes of the context, see zql_zero_all_but_params).
struct ZqSolveTail {
  double abs_feas_error;     // final feasibility error
  double feas_error_scale;   // and its scale
  double abs_opt_error;      // final optimality error
  double opt_error_scale;    // and its scale
  // Barrier linear-system state.
  ZqLinSysWork* linsys[4];   // 0 barrier AUG, 1 barrier KKT, 2 active-set AUG, 3 active-set KKT
  int linsys_solver[2];      // solver codes of the AUG and KKT systems
  // LP-solver state of the active-set algorithm.
  // The first model serves the LP subproblem of each iteration, the second
  // the multiplier and projection LPs; both are owned by the active-set
  // method's LP layer (active/clp_layer.h, active/lp_library.h).
  void* clp_model;           // COIN-OR Clp model (ZqClpModel)
  void* clp_model2;
  void* cplex_env;           // outside LP solvers: environment and problem handles
  void* cplex_prob;
  void* cplex_env2;
  void* cplex_prob2;
  void* dravix_prob;
  void* dravix_prob2;
  // Entry points of the outside LP libraries, filled by their loaders; the
  // libraries stay loaded, so clearing a table only makes the next use bind
  // again.
  void* cplex_fns[19];
  void* dravix_fns[25];
  // Per-solve arrays of the meta-solvers.
  double* ms_best_x;
  double* ms_best_lambda;
  int* ms_solve_status;
};

// State of the continuous solve driver (solve/) and of the reports it
// prints: measures of the current point, the start-point bookkeeping of the
// entry, the pass loop's flags, the thread set-up, the problem-header
// counters and the statistics documents of a solve.
struct ZqDriverState {
  // Measures of the current point.
  double feas_error;         // feasibility error
  double feas_divisor;       // max(1, feasibility error at the start point)
  double feas_tol;           // feasibility tolerance in use
  double opt_error;          // optimality error
  double opt_divisor;        // its divisor
  double opt_error2;         // second error measure of the algorithms
  int converged;
  int fstop_reached;         // the solve stopped because fstopval was reached
  // Start point.
  int eval_state;            // 0 nothing, 1 function values, 3 values and first derivatives
  int first_eval_code;
  int second_eval_code;
  double x0_obj;             // objective at the start point
  double x0_feas_error;      // feasibility error at the start point
  int num_tightened;         // variables whose bounds the presolve tightened
  int tight_n;               // variables the tightened bounds were made for
  int start_seed;            // seed handed to the start-point generator
  // Effective presolve settings.
  int presolve_level;
  int presolveop_tighten;
  int presolveop_substitution;
  int presolve_initpt;
  // Pass loop.
  int restart;               // the barrier asks for a new pass
  int crossover;             // the active-set algorithm runs as crossover
  int saved_bar_rc;          // return code of the barrier pass before the crossover
  int cross_iters;           // accepted iterations of the crossover pass
  double bar_max_step;       // largest magnitude of the barrier's last primal step
  int bar_num_cons;          // constraints of the barrier's formulation
  int bar_outer_iters;       // the barrier's two iteration counters
  int bar_inner_iters;
  int presolve_eval_failed;  // the presolve's evaluation ended with an error
  int alg_init_done;         // the algorithm's initialisation completed (final statistics)
  // Initialisation.
  int qn_flag;               // effective hessopt is a quasi-Newton choice
  int qn_dims[2];            // quasi-Newton storage dimensions
  double* qn_vecs[4];        // three [pre_n] vectors and one [pre_nnzJ]
  double* qn_lm[3];          // limited-memory blocks
  int nonconvex_quad;        // QP or QCQP not known to be convex
  int ichol_mem;             // incomplete-Cholesky memory (cg_pmem)
  int* pre_honorbnds;        // [pre_n] honour-bounds values of the presolved variables
  int* pre_con_honorbnds;    // [pre_m] and of the presolved constraints
  int num_cones;             // cone constraints identified by the presolve
  // Threads.
  int thread_setup;          // 1 once the thread set-up ran for this problem
  // Problem-header counters (printHead), in the order of the header.
  int head_counts[18];
  // Statistics documents of a solve (cJSON trees).
  void* json_root;
  void* debug_options;
  // Debug files of the barrier and of the active-set algorithm.
  ZqDebugFiles* dbg_bar;
  ZqDebugFiles* dbg_act;
};

// Records of the cutting planes and of the sequential branch-and-bound that
// the routine table names.
struct ZqCutPool;        // cut pool (cuts/)
struct ZqBbNode;         // branch-and-bound node (mip/)

// Services of higher rooms that lower rooms call. Every slot is set when a
// context is made, host and sub-context alike, by the registration routine of
// the room that owns the service (api/context_lifecycle.cpp calls them all);
// a slot whose owner does not register it yet stays NULL, and its callers
// test for that. Only routine pointers belong here (tests/api reads the
// record as an array of them).
struct ZqRoutines {
  // interior/ (zqInteriorRegisterRoutines): solves with the barrier's current
  // KKT factorisation, in place; used by the limited-memory correction.
  int (*kkt_solve)(ZQ_context* zq, double* rhs);
  // interior/ (zqInteriorRegisterRoutines): positive semidefiniteness of a
  // shifted matrix (0-based row pointers, columns, values of one triangle) on
  // the outside sparse solver: 1 yes, 0 no or failure.
  int (*psd_outside)(ZQ_context* zq, int n, const int64_t* rowPtr, const int* cols, const double* vals);
  // presolve/ (zqPresolveRegisterRoutines): maps the host Hessian onto the
  // presolved variables.
  void (*hess_app_to_pre)(ZQ_context* zq);
  // presolve/ (zqPresolveRegisterRoutines): multipliers of the constraints
  // removed with a singleton variable, for the convexity test.
  void (*sing_var_get_lambda)(ZQ_context* zq, int evalType, double* lambda);
  // cuts/ (set by zqApiRegisterRoutines): Gomory cuts from the simplex
  // tableau after a Clp solve that kept its factorisation; fills the Gomory
  // cut buffer and returns the Gomory status.
  int (*simplex_ggmi)(ZQ_context* zq);
  // treesearch/ (zqTreeSearchRegisterRoutines): called before every Clp
  // solve of the active-set method with the context, 0, 0 and
  // mip.lp_setup_user, to attach the tree search's event handler on its node
  // contexts; its result is ignored.
  int (*lp_setup_hook)(ZQ_context* zq, int a, int b, void* user);
  // mip/ (zqMipRegisterRoutines): a branch-and-bound node's pool of
  // inherited cuts and its pool of generated cuts, for the cut pool's add
  // operations.
  ZqCutPool* (*node_get_cut_pool)(ZqBbNode* node);
  ZqCutPool* (*node_get_gen_cut_pool)(ZqBbNode* node);
  // api/ (zqApiRegisterRoutines): a sub-context for the current interface
  // (zq_new_puts_subproblem), for the meta-solvers and the nested models.
  ZQ_context* (*new_subproblem)(ZQ_context* parent, ZQL_puts puts_fn, void* puts_user, void* user, int kind);
  // api/ (zqApiRegisterRoutines): copies the problem into a sub-context
  // (zq_copy_problem).
  int (*copy_problem)(ZQ_context* source, ZQ_context* target, int copy_integrality, int copy_solve_state);
  // api/ (zqApiRegisterRoutines): clears the per-solve tail, the return code
  // and the request code (zql_zero_all_but_params).
  void (*zero_all_but_params)(ZQ_context* zq);
  // api/ (zqApiRegisterRoutines): resolves the honour-bounds mode of a solve
  // (setHonorBnds).
  void (*honor_bounds)(ZQ_context* zq);
};

// Separation statistics record of one cut family (cuts/): cuts derived at the
// root, cuts added to node pools, separator calls that did work, calls
// skipped since the last one that did, and the number of calls to skip
// after one that did work. Concurrent node passes change the fields with
// atomic operations.
struct ZqSepStats {
  int root_cuts;
  int tree_cuts;
  int calls;
  int skipped;
  int interval;
};
inline constexpr int kZqSepKnapsack = 0;
inline constexpr int kZqSepZeroHalf = 1;
inline constexpr int kZqSepClique = 2;
inline constexpr int kZqSepMir = 3;
inline constexpr int kZqSepLiftProject = 4;
inline constexpr int kZqSepGomory = 5;
inline constexpr int kZqNumSepStats = 6;
struct KnapsackItem;     // item of the 0-1 knapsack solver (cuts/)

// Cuts q.x <= rhs over the application variables that a post-solve
// generator of a node context left for the node's next separation pass
// (cuts/). Cut k holds slot k (k < count) and its coefficients
// coefs[k * n .. k * n + n - 1]; released with the context.
struct ZqCutBuffer {
  int count;                 // cuts held, in slots 0 .. count - 1
  int capacity;              // slots allocated
  int n;                     // coefficients per cut (app_n at the last resize)
  double* rhs;               // [capacity]
  double* coefs;             // [capacity * n]
};

// State of the mixed-integer side: what the problem is, the per-variable MIP
// data, the incumbent, the results of the last MIP solve, the flags the MIP
// code sets on the sub-contexts it builds, and the owning MIP record. (The
// host's MIP routines stay with the other host routines in group 3, where
// the routine setters reach them.) Further state of the MIP methods, the
// tree search and the cutting planes belongs here too.
struct ZqMipState {
  int is_mip;                // integer or binary variables: set by the older MIP definition and the solve bridge
  int state;                 // bookkeeping of the MIP entry, carried by the problem copy
  // -- Per-variable data of the current interface's definition calls.
  int* branch_priorities;    // [n] 0 none, else the branching priority
  int num_branch_priorities; // positive priorities stored so far (never decreases)
  int* intvar_strategies;    // [n] -1 option, 0 none, 1 relax, 2 complementarity
  int num_relax_intvars;     // strategies 1 stored so far (never decreases)
  int num_mpec_intvars;      // strategies 2 stored so far (never decreases)
  double* x_init;            // [n] start point of the mixed-integer search
  int* parent_var_types;     // [n] parent's variable types, MIP relaxation sub-contexts only
  // -- Incumbent.
  int* var_marks;            // [n]
  int inc_found;
  double inc_obj;
  double inc_bound;
  double* inc_x;             // [n]
  // -- Results of the last MIP solve (result getters); the gaps start at the
  // largest double at every MIP solve.
  double abs_gap;
  double rel_gap;
  double lastnode_obj;       // objective of the last node solved
  int num_nodes;             // branch-and-bound nodes
  int num_solves;            // sub-problem solves
  int num_lp_iters;          // simplex iterations of the sub-problem solves
  int warm_handovers;        // nodes handed the kept sub-context (sequential branch-and-bound)
  int warm_reuses;           // node relaxations set up on that context, started from a kept basis
  int num_threads;           // threads of the MIP search
  // -- Set by the MIP code on the sub-contexts it builds.
  int skip_postsolve;        // the solve driver skips the postsolve
  int node_relax;            // the context solves a MIP node relaxation
  int node_relax2;           // second MIP sub-context flag
  int root_node;             // the MIP sub-problem is the root node
  int head_suppress;         // the problem header is not printed
  int ggmi_request;          // post-processing asked for after the solve
  int liftproject_request;
  int ggmi_result;           // and its results
  int liftproject_result;
  ZqCutBuffer ggmi_cuts;     // Gomory cuts of the last generator run
  ZqCutBuffer liftproject_cuts;  // lift-and-project cuts of the last run
  void* lp_setup_user;       // user pointer of routines.lp_setup_hook
  // -- Owning MIP record of a sub-context.
  int owner_set;
  ZqMipRecord* owner;
  // -- The mixed-integer solve in progress (mip/), NULL outside it.
  ZqMinlp* minlp;            // MINLP record, from its construction to its release
  MinlpGubType* gub;         // GUB record (mip_method 2 and 4), released with the MINLP record
  ZqRewrite* rewrite;        // integer-rewriting record while the rewritten model is solved
  double inc_abs_tol;        // incumbent comparison tolerances (opttol_abs, opttol)
  double inc_rel_tol;
  int node_cut_limit;        // cuts appended to a node sub-problem at most (stored, unread)
  int has_int_vars;          // the definition holds an integer or binary variable
  ZqOptions user_opt;        // the host's MIP options before their resolution
  // Reference points of the branching (each [n], owned): the guide points
  // of the sequential search's guided branching and, in the tree search, the
  // point a diving heuristic hands its nested search (the guided and
  // line-search divers read the first). Copied with the problem into every
  // sub-context and released with the context.
  int num_guides;
  double** guides;
  // -- Cutting planes (cuts/). The six separation statistics records, in the
  // order of kZqSep* (zero with the context). The knapsack separator's work
  // arrays: made by the sequential branch-and-bound when mip_knapsack is 2
  // and released with its record; each has app_n entries (ks_iwork[11] has
  // one).
  ZqSepStats sep_stats[kZqNumSepStats];
  int* ks_iwork[14];
  double* ks_dwork[11];
  KnapsackItem* ks_items;
};

struct ZQ_context {
  // ---- 1. Identity and role ------------------------------------------------
  uint32_t magic;
  ZQ_context* root;          // top of the family of a host context and its sub-contexts
  int host_created;          // made by ZQL_new / ZQ_new
  int role[kZqNumRoles];
  int sub_kind;
  // The linear solvers' factor storage (MA27/MA57) stays between the
  // solves of this context, for a context that solves problems of one size
  // again and again; released with the context.
  int keep_factor_storage;
  // The output routine drops every line: nothing is formatted for it.
  int output_discarded;
  int problem_defined;
  int lsq;                   // least-squares problem
  int no_initpt;             // host gave no initial point
  int no_initlambda;         // host gave no initial multipliers
  int solving;
  // A ZQ_solve of this context runs, from its start to its end; the entry
  // releases the mutex between its phases, so this refuses a second one.
  int host_solve_running;
  // Progress flags of the solve driver; cleared with the solving flag when
  // variable bounds change between solves and by ZQL_restart.
  int repeat_solve;          // the next solve repeats one on this context
  int entry_stage;           // stage reached by the solve entry
  int presolve_state;        // the presolve of this problem has run
  int sticky_error;          // set by the first recorded error, never cleared
  int presolve_state2;       // the presolve's analysis is current
  int warm_start;
  int solve_state;           // 0 never solved, -1 solved, 1 solved and modified since
  // -- evaluation state of a solve --
  int eval_valid;            // 0 after a function evaluation that ended with -502
  int feasible;              // the current point is feasible (chooses -402 or -412)

  // ---- 2. Options ----------------------------------------------------------
  ZqOptions opt;
  pthread_mutex_t mutex;     // not recursive
  ZqEffectiveOptions eff;    // effective copies resolved by the solve driver

  // ---- 3. User routines ----------------------------------------------------
  // Older interface (routine types in zoquel.h).
  ZQL_callback func_fn;
  ZQL_callback64 func_fn64;
  ZQL_callback grad_fn;
  ZQL_callback64 grad_fn64;
  ZQL_callback hess_fn;
  ZQL_callback64 hess_fn64;
  ZQL_callback newpoint_fn;  // the alternative new-point routine
  ZQL_callback newpt_fn;
  ZQL_callback64 newpt_fn64;
  ZQL_callback mip_node_fn;
  ZQL_callback64 mip_node_fn64;
  ZQL_callback ms_process_fn;
  ZQL_callback64 ms_process_fn64;
  ZQL_ms_initpt_callback ms_initpt_fn;
  ZQL_lsq_callback_nvec lsq_res_nvec_fn;
  ZQL_lsq_callback_nvec lsq_jac_nvec_fn;
  ZQL_lsq_callback lsq_res_fn;
  ZQL_lsq_callback lsq_jac_fn;
  ZQL_lsq_callback64 lsq_res_fn64;
  ZQL_lsq_callback64 lsq_jac_fn64;
  // Output routine and its user pointer (used by zql_printf).
  ZQL_puts puts_fn;
  void* puts_user;
  // Current interface: routine and user pointer pairs.
  ZqNewptFn zq_newpt_fn;
  void* zq_newpt_user;
  ZqNewptFn zq_mip_node_fn;
  void* zq_mip_node_user;
  ZqNewptFn zq_usercuts_fn;
  void* zq_usercuts_user;
  ZqNewptFn zq_lazycons_fn;
  void* zq_lazycons_user;
  ZqNewptFn zq_ms_process_fn;
  void* zq_ms_process_user;
  ZqMsInitptFn zq_ms_initpt_fn;
  void* zq_ms_initpt_user;
  ZqLinsolverFn zq_linsolver_fn;
  void* zq_linsolver_user;
  void* tree_fn;             // routine of the tree search
  void* tree_user;
  // The older interface's user pointer, handed to its evaluation routines.
  void* user_params;
  // A sub-context that carries the host's older routines hands them the
  // host's pointer instead (older_user_set), not its own user data.
  void* older_user;
  int older_user_set;
  int older_copy;            // holds a copy of an older problem: its model record states only the sizes

  // ---- 4. Recovery point ---------------------------------------------------
  // The recovery point is the guard of the running interface entry
  // (core/entry_checks.h); it keeps no state in the record.

  // ---- 5. Output state -----------------------------------------------------
  FILE* log_file;            // open log file, or NULL
  FILE* csv_file;            // solve-statistics CSV file, or NULL
  int debug_checksum;        // checksum stored after the last solve with debug 2; 0 none

  // ---- 6. Random-number state ----------------------------------------------
  int rand_state;

  // ---- 7. Current-interface state ------------------------------------------
  int zq_initialized;        // a model record is attached
  ZqModel* model;

  // ---- 8. Problem in the host's form ---------------------------------------
  int app_n;
  int app_m;
  double obj_value;
  int obj_goal;              // 0 minimise, 1 maximise
  int obj_type;              // -1 constant, 0 general, 1 linear, 2 quadratic
  int obj_func_type;         // convexity mark
  // Least-squares block.
  int lsq_n;
  int lsq_r;                 // number of residuals
  int64_t lsq_nnzJ;
  double* lsq_res;           // [lsq_r]
  double* lsq_jac;           // [lsq_nnzJ]
  int64_t* lsq_jac_index_rsds;
  int64_t* lsq_jac_index_vars;
  double* lsq_fd_work;       // finite-difference work
  // Compressed-row copy of the residual Jacobian and the Gauss-Newton
  // product pattern, built per solve (released by LSQfree).
  int64_t* lsq_csr_map;      // [lsq_nnzJ] compressed position -> coordinate entry
  double* lsq_csr_val;       // [lsq_nnzJ]
  int* lsq_csr_col;          // [lsq_nnzJ]
  int64_t* lsq_csr_col64;    // [lsq_nnzJ]
  int64_t* lsq_csr_ptr;      // [lsq_r + 1]
  int lsq_gn_product_only;   // Gauss-Newton Hessian applied only through J and J^T products
  int* lsq_fd_iwork;
  // -- residual definition (current interface) --
  double* lsq_rsd_constants; // [lsq_r] constant of each residual
  int* lsq_rsd_types;        // [lsq_r] -1 none, 0 least-squares callback, 1 linear terms
  // -- end residual definition --
  double* app_x;             // [n] initial point, then the solution
  int* var_types;            // [n] 0 continuous, 1 integer, 2 binary
  int* x_init_given;         // [n] 1 where the host gave an initial value
  double* app_xLoBnds;       // [n]
  double* app_xUpBnds;       // [n]
  double* obj_grad;          // [n]
  double* con_values;        // [m]
  double* con_lo_bnds;       // [m]
  double* con_up_bnds;       // [m]
  int* con_types;            // [m]
  int* con_func_types;       // [m]
  // -- constraint constants (current interface) --
  // -- end constraint constants --
  int64_t app_nnzJ;
  double* jac;               // [nnzJ]
  int* jac_index_vars;       // [nnzJ]
  int* jac_index_cons;       // [nnzJ]
  // -- result getters: start of each constraint's row in the Jacobian, which
  // the load keeps grouped by constraint (row i: start[i] ... start[i+1]-1).
  int64_t* jac_row_starts;   // [m + 1]
  int jac_row_starts_m;      // constraints the row starts cover (those of the last load)
  double* lambda;            // [m + n] constraint multipliers first
  int64_t app_nnzH;
  double* hess;              // [nnzH] upper triangle
  int* hess_index_cols;      // [nnzH]
  int* hess_index_rows;      // [nnzH]
  int num_compcons;
  int* ccidx_list1;          // [num_compcons]
  int* ccidx_list2;          // [num_compcons]
  int* cc_partner;           // [n] the other variable of a variable's pair, -1 when in none
  int* mpec_slack;           // [n]
  int feastols_given;
  double* con_feastols;      // [m]
  double* var_feastols;      // [n]
  double* cc_feastols;       // [num_compcons]
  int* con_bnd_types;        // [m] 0 free, 1 lower, 2 upper, 3 both, 4 equal
  int* var_bnd_types;        // [n]
  int* con_status;           // [m]
  int* var_status;           // [n]
  int num_linear_cons;
  int num_range_cons;
  int64_t nnzJ_range;        // Jacobian non-zeros in range rows
  // -- Solve bridge and model load (current interface) --
  int update_mode;           // 1 while ZQ_update runs: load, do not solve
  int last_solve_n;          // dimensions at the last solve
  int last_solve_m;
  int64_t last_solve_nnzJ;
  int* jac_nnz_per_con;      // [m] solver Jacobian non-zeros of each constraint
  char* jac_kinds;           // [nnzJ] largest entry kind merged into each non-zero
  double* fcga_obj_grad;     // [n] combined-evaluation buffers (eval_fcga)
  double* fcga_jac;          // [nnzJ]
  // -- end of the solve-bridge fields --
  char* obj_name;
  char** var_names;          // [n]
  char** con_names;          // [m]
  char** compcon_names;      // [num_compcons]
  int names_given;
  int linearvars_given;
  int* linear_vars;          // [n]
  int honorbnds_given;
  int* var_honorbnds;        // [n]
  int con_honorbnds_given;
  int* con_honorbnds;        // [m]
  double* fd_lo_bnds;        // [n] limits of finite-difference steps
  double* fd_up_bnds;        // [n]
  int var_scaling_given;
  double* var_scale_factors; // [n]
  double* var_scale_centers; // [n]
  int con_scaling_given;
  double* con_scale_factors; // [m]
  double* cc_scale_factors;  // [num_compcons]
  int obj_scaling_given;
  double obj_scale_factor;
  // -- Per-item data of the current interface's definition calls --
  double* con_constants;        // [m] constant term of each constraint body
  double* saved_bound_lambda;   // [n] bound part of the multipliers kept between solves
  double* hess_vec_work;        // [n] work vector of the Hessian evaluations
  int* con_range_flags;         // [m] 1 for a range constraint, rebuilt by the presolve
  int structure_changed;        // set when complementarity pairs were added

  // ---- 9. Problem in presolved form ----------------------------------------
  int pre_n;
  int pre_m;
  int64_t pre_nnzJ;
  int64_t pre_nnzH;
  int* pre_var_types;
  double* pre_xLoBnds;
  double* pre_xUpBnds;
  int* pre_con_types;
  double* pre_con_lo_bnds;
  double* pre_con_up_bnds;
  double* pre_jac;
  int* pre_jac_index_vars;
  int* pre_jac_index_cons;
  double* pre_hess;
  int* pre_hess_index_cols;
  int* pre_hess_index_rows;
  int* pre_to_app_var;       // presolved variable -> host variable
  int* pre_to_app_con;       // presolved constraint -> host constraint
  int* app_to_pre_con;       // host constraint -> presolved constraint
  int* app_to_pre_con2;      // second presolved row of a split range constraint
  int64_t* pre_to_app_jac;   // [pre_nnzJ] host Jacobian entry, negative for one the presolve made
  int* pre_linear_vars;      // [pre_n] 1 for a variable that enters only linearly
  int* con_removed;          // [m] 1 for a host constraint removed by the presolve
  int pre_num_compcons;      // complementarity pairs of the presolved problem
  int* pre_cc_list1;         // [pre_num_compcons]
  int* pre_cc_list2;
  double* pre_lambda;        // [pre_m + pre_n] current multipliers of the algorithm
  double* pre_obj_grad;      // [pre_n] objective gradient at the current point
  double* pre_obj_grad_prev; // [pre_n] at the previous point
  double* pre_jac_prev;      // [pre_nnzJ] Jacobian at the previous point
  // -- scaling --
  double* scale_factors;     // [pre_m + 1] constraint factors, objective factor last
  double* pre_var_scale_factors;  // [pre_n] or NULL (all 1)
  double* pre_var_scale_centers;  // [pre_n] or NULL (all 0)
  int scaling_done;          // factors of this solve computed, bounds scaled
  int* pre_to_app_con_names; // [pre_m] host constraint of each presolved one (names in reports)
  int* var_removed;          // [n] removed by the presolve
  double* app_xLoTight;      // [n] tightened bounds
  double* app_xUpTight;
  double* app_xLoPresolve;   // [n] bounds deduced by the presolve
  double* app_xUpPresolve;
  int presolve_fill_limit;   // fill-in limit of the substitution reduction
  // -- Presolve framework (presolve/; released by presolveReleaseArrays) --
  double* pre_x;             // [pre_n] presolved point
  double pre_obj;            // presolved objective value
  double* pre_c;             // [pre_m] presolved constraint values
  double* pre_hessVector;    // [pre_n] vector and result of a Hessian-vector request
  double* app_hessVector;    // [app_n] the same in host indices
  int* var_remove_reason;    // [n] why a variable was removed (see presolve/elementary.h)
  int* con_remove_reason;    // [m]
  int* app_to_pre_var;       // [n] presolved index of a kept variable, -1 when removed
  int* app_varShift;         // [n] removed variables with an index up to and including j
  int* app_conShift;         // [m]
  int* pre_twin;             // [pre_m] twin row of a split range row (both ways), else -1
  int pre_kept_m;            // presolved rows before the twin rows
  int64_t* app_to_pre_jac;   // [app_nnzJ] presolved position of a host entry, -1 when none
  int64_t* pre_twin_jac;     // [pre_kept_nnzJ] twin-row copy of an entry, -1 when none
  int64_t pre_kept_nnzJ;     // presolved entries before the twin copies
  int64_t* pre_hess_row_starts;  // [pre_n + 1]
  int64_t* pre_hess_cols64;  // [pre_nnzH]
  int* pre_cc_partner;       // [pre_n] partner of a paired variable, else -1
  int* cc_pair_removed;      // [num_compcons] a member of the host pair was removed
  int* cc_pair_resolved;     // [num_compcons] the pair holds by a fixing
  double* pre_lsq_jac;       // compressed presolved residual Jacobian
  int64_t* pre_lsq_row_starts;  // [lsq_r + 1]
  int64_t* pre_lsq_cols;
  int64_t pre_lsq_nnzJ;
  double* daCLoBnd;          // [m] constraint bounds as used by the presolve
  double* daCUpBnd;
  double* cLoImplied;        // [m] implied constraint bounds
  double* cUpImplied;
  int* var_lo_status;        // [n] -1 bound dropped, 1 relied upon, 0 neither
  int* var_up_status;
  int* var_max_func_type;    // [n] strongest function type of the rows of a variable
  int* var_linear_only;      // [n] the variable appears only linearly
  int quad_obj_lin_cons;     // quadratic objective and every constraint linear
  int pre_num_cont;          // presolved variables by type
  int pre_num_int;
  int pre_num_bin;
  int* varBndType;           // [pre_n] bound codes of the presolved variables
  int* conType;              // [pre_m] bound codes of the presolved constraints
  int pre_num_free;          // free presolved variables
  int pre_num_ranges;
  int pre_all_linear;        // every presolved row linear
  int pre_all_lin_quad;      // every presolved row linear or quadratic
  int64_t pre_eq_nnzJ;       // Jacobian entries of equality rows
  int64_t pre_ineq_nnzJ;
  double* pre_conv_work;     // [pre_m] filled by the convergence tests
  double* savedUserLambda;   // [pre_m + pre_n]
  // -- end of the presolve framework fields --

  // ---- 10. Derivative work -------------------------------------------------
  double* fd_con_work;       // [m]
  int* fd_con_iwork;         // [m]
  double* fd_rsd_work;       // [lsq_r]
  int* fd_rsd_iwork;         // [lsq_r]
  // -- finite-difference state --
  double fd_noise;           // relative noise level of the objective (2^-52 when none estimated)
  double fd_curv;            // curvature factor (1.0 when none estimated)
  int fd_noise_iter;         // iteration of the last noise estimate
  int fd_errest;             // error estimation of the forward differences is on
  int fd_estimates_ready;    // the error bounds were computed
  int fd_small_steps;        // consecutive iterations with a negligible step
  int fd_small_changes;      // consecutive iterations with a negligible objective change
  int fd_msg_printed;        // the thread-count message was printed
  int fd_terminated;         // the solve stopped on the gradient-error test
  double* fd_lag_table;      // [(n + 1) * callbacks] Lagrangian values per callback
  double* fd_step_table;     // [n * callbacks] steps per callback
  double* fd_base_x;         // [n] point of the last gradient evaluation
  double* fd_base_lambda;    // [m] and its multipliers
  double* fd_err_bounds;     // [n] error bound of each forward-difference component
  double* fd_rel_steps;      // [fd_rel_steps_n] relative steps of ZQL_set_findiff_relstepsizes, or NULL
  int fd_rel_steps_n;        // variables they cover (those when they were set)
  // -- derivative checker --
  double* dc_con;            // [m or residuals] constraint values
  double* dc_grad;           // [n] objective gradient
  double* dc_jac;            // [nnzJ] Jacobian values
  int dc_state;              // reverse-communication state of ZQL_check_first_ders (0 ... 3)
  int dc_var;                // variable being perturbed
  int dc_method;             // 1 forward, 2 central
  double dc_saved_x;         // its unperturbed value
  double dc_divisor;
  double dc_obj;             // objective at the first point
  double dc_abs_tol;
  double dc_rel_tol;
  double dc_max_grad_diff;
  double dc_max_jac_diff;
  int dc_failed;             // a discrepancy was reported in this check
  int dc_n;                  // sizes when the check started
  int dc_m;
  int64_t dc_nnzJ;

  // ---- 11. Mixed-integer state ---------------------------------------------
  ZqMipState mip;

  // ---- 12. Algorithms' blocks ----------------------------------------------
  ZqProblemClass pclass;
  // Sparse LDL^T factorisation (linalg/ma57*).
  // Read by the multifrontal factorisation kernel through the context it is
  // handed. Kept together so that the rest of the record can change freely.
  //   neg_pivot_limit  the number of negative eigenvalues a caller accepts:
  //                    every caller of zql_ma57bd_ stores it before the call,
  //                    and the factorisation stops as soon as its count of
  //                    negative pivots exceeds it (INFO(24) then holds the
  //                    count, INFO(1) is left unchanged).
  //   growth_divisor   4 during every solve: a factor or work array that must
  //                    grow to a need k receives k + k/growth_divisor entries.
  int neg_pivot_limit;
  int growth_divisor;
  ZqBarrier* bar;
  ZqActiveSet* act;
  ZqQuasiNewton* qn;
  ZqPresolve* presolve;      // NULL while no presolve has run
  ZqMultiStart* ms;          // NULL outside multistart
  double* best_x;            // best-solution store of the solve driver
  double* best_lambda;
  double* best_c;
  double* best_obj_grad;
  double* best_jac;
  double best_feas_error;    // the best-solution store's errors and objective
  double best_opt_error;
  double best_obj;
  // -- convexity test --
  int obj_convex;            // -1 not tested, 1 semidefinite in the required sense, 0 not
  int* con_convex;           // [m] the same per quadratic constraint
  // -- meta-solver links (read and written with atomic operations) --
  int meta_stop;             // the running meta-solver stops
  int host_stopped;          // a host evaluation routine answered ZQ_RC_USER_TERMINATION
  int ms_feasible;           // a multistart sub-solve gave a feasible result
  int ma_feasible;           // the same for the multi-algorithm mode
  int tuner_feasible;        // and for the tuner
  // -- barrier state read and written by the evaluation layer --
  ZqBarrierEval bev;
  int* lm_pivots;            // [2 * lmsize] pivots of the limited-memory Woodbury correction
  int lm_kkt_dropped;        // the Woodbury correction was singular and is not applied
  void* lsq_gn_mat[2];       // sparse-matrix handles of the Gauss-Newton products
  int lsq_gn_products;       // the Gauss-Newton Hessian is applied only as products
  double** point_vecs;       // per-point vectors of the meta-solvers, each [n]
  int num_point_vecs;

  // ---- 13. Statistics ------------------------------------------------------
  int num_iters;
  int num_fc_evals;
  int num_ga_evals;
  int num_h_evals;
  int num_hv_evals;
  int num_gn_evals;          // Gauss-Newton Hessians formed
  int num_minor_iters;
  int num_cg_iters;
  // Calls of the vector primitives and the dense kernels: kernel_prof (group 14).

  // ---- 14. Sub-records -----------------------------------------------------
  ZqProfile* profile;
  int blas_initialized;
  ZqBlasTable* blas_table;   // BLAS library loaded at run time, or NULL
  int blas_mkl_in_use;       // 1 when the linked CBLAS serves the BLAS layer
  ZqKernelProfile kernel_prof;  // call counts and times of the kernels (debug 1)
  ZqCpuRecord* cpu;
  int num_threads;           // threads of the solve (root context's value is used; 0 = 1)
  // -- tuner option table --
  ZqTunerTable* tuner_table; // allocated on first use, freed with the context
  int tuner_file_read;       // 1 once a tuner options file was read
  // -- end of the tuner option table --

  // ---- 15. Per-solve tail --------------------------------------------------
  int return_code;
  int request_code;
  ZqSolveTail tail;

  // ---- 16. Continuous solve driver and its reports ---------------------------
  ZqDriverState drv;

  // ---- 17. Services of higher rooms -----------------------------------------
  ZqRoutines routines;
};

static_assert(std::is_standard_layout_v<ZQ_context>, "the context is inspected by offset");
static_assert(std::is_trivially_copyable_v<ZQ_context>, "the context is plain data");

// Clears the solving flag and the solve driver's progress flags, so that the
// next solve starts again from its entry (and prints its problem header).
inline void zqClearSolveProgress(ZQ_context* zq) {
  zq->mip.head_suppress = 0;
  zq->solving = 0;
  zq->repeat_solve = 0;
  zq->entry_stage = 0;
  zq->presolve_state = 0;
  zq->presolve_state2 = 0;
}
