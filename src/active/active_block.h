// The active-set block: the iteration state of the active-set and SQP
// method, its sizes, radii, flags, measures and work arrays. It hangs from
// the context (zq->act), is sized and filled by the initialisation of a
// pass and lives until the algorithms' work memory is released.
#pragma once

#include <cstdint>

#include "interior/projected_cg.h"

struct ZQ_context;
struct ZqWsMatrix;
struct ZqWsQr;
struct ZqNestedQp;

// Outside LP libraries: the entry tables filled by their loaders.
inline constexpr int kCplexEntries = 19;
inline constexpr int kDravixEntries = 25;

struct ZqActiveSet {
  // ---- Sizes of the one-sided row form -------------------------------------
  int n, m;                  // presolved variables and constraints
  int mE, mI;                // equality rows, inequality rows
  int rows;                  // mE + mI (also the LP row count)
  int num_cc;                // complementarity pairs
  int num_ranged;            // two-sided constraints
  int pen_mode;              // LP penalty mode: 0 plain, 1 all rows, 2 nonlinear rows
  int pen_eq, pen_ineq;      // penalised equality and inequality rows
  int lp_cols;               // LP column count
  int64_t nnzJ;              // presolved Jacobian entries
  int64_t nnzJ_two;          // entries in two-sided constraints
  int64_t lp_nnzJ;           // LP Jacobian entries
  int64_t lp_mat_nnz;        // LP constraint-matrix entries
  int64_t aw_cap;            // working-set Jacobian capacity
  int64_t aug_nnz, kkt_nnz;  // augmented and KKT matrix entries
  int64_t sys_order;         // largest order of the working-set systems
  int64_t dense_work;        // dense QR work length
  int miss_diag;             // variables without a diagonal Hessian entry (SQP)

  // ---- The presolved problem as this method sees it ------------------------
  double* px;                // [n] presolved point
  double pobj;               // presolved objective (minimised)
  double* pc;                // [m] presolved constraint values
  double* pgrad;             // [n] presolved objective gradient
  double* pjac;              // [nnzJ] presolved Jacobian values
  double* plambda;           // [m + n] presolved multipliers
  int* conType;              // [m] 1 lower, 2 upper, 3 both, 4 equality, 0 free
  int* varType;              // [n] 0 free, 1 lower, 2 upper, 3 both, 4 fixed
  int* conLinear;            // [m] 1 for a linear constraint

  // ---- Flags and modes -----------------------------------------------------
  int step_accepted, trial_pending, soc_pending, step_type;
  int sqp_allowed, sqp_step, direct_eqp, slqp_fallback, eqp_computed;
  int fixed_ws;              // LP phase skipped, working set kept
  int cross_gave_up;         // the crossover keeps the barrier's result
  int lin_feasible, lin_satisfied, qp_penalty, misqp, radius_flag;
  int inc_penalty, large_pen_count, mult_pen_count, mult_pen_limit;
  int grad_retry, final_lp_retry, opt_source;
  int restart_count, restart_flag;
  int iters_since_restart;   // accepted iterations since the start or the last restart
  // Quasi-Newton Hessian: an accepted step waits for its update; the
  // limited-memory scaling and update count.
  int qn_pending, qn_updates;
  double qn_theta;
  int aug_solver;            // 1/4 MA27, 5 MA57, 6 PARDISO, 3 dense QR
  int point_defined;         // objective and rows finite at the last evaluated point
  int last_kind;             // 1 after an LP+EQP step, 2 after an SQP step
  int small_ratio_count;     // small-ratio acceptances of this solve
  int tiny_count;            // iterations with tiny pred and ared

  // ---- Radii and constants -------------------------------------------------
  double delta, delta_lp, delta_eqp, delta_i, delta_i_saved;
  double lp_factor, pen_ceiling, ws_tol;
  double nu, nu_iter;        // penalty and its value at the iteration start
  double radius_ratio, alpha_c_max, alpha_eqp_max, alpha_eqp, alpha_c;
  double ls_factor, suff_frac, min_radius, factor09;

  // ---- Measures --------------------------------------------------------------
  double xnorm, dnorm, dnorm_inf, dsoc_norm, lambda_inf;
  double fcur, ftrial, viol, viol_trial, merit, merit_trial;
  double gnorm_inf, gnorm_inf0, dual_feas, comp_err;
  double pred, ared, ratio;
  double step_norm_log;      // step norm of the last accepted step (log line)
  double opt_scale;          // optimality-error scale
  double fapp_prev;          // host-form objective at the previous accepted step
  int xtol_count, ftol_count, prev_feasible;
  int cg_log;                // CG iterations of the last accepted step (log line)

  // ---- Arrays of n -----------------------------------------------------------
  int* bnd_mark;             // -1/+1 lower/upper bound working, -2/+2 fixed
  int* tr_mark;              // trust-region face marks
  int* col_cnt;              // LP Jacobian entries per column
  int* fill;                 // placement counters
  double* x;                 // current point
  double* xt;                // trial point
  double* x0;                // start-point copy
  double* d;                 // total step
  double* dC;                // Cauchy step
  double* dN;                // normal step
  double* dEQP;              // EQP step
  double* dSOC;              // second-order correction
  double* g;                 // gradient copy
  double* l1g;               // l1 model gradient
  double* wn1, *wn2, *wn3;   // work vectors
  int64_t* colptr;           // [n + 1] 1-based LP Jacobian column pointers

  // ---- Arrays of constraints and rows ----------------------------------------
  int* con2row;              // [m] 1-based first row of each constraint
  int* row2con;              // [rows] constraint of each row, -1 complementarity
  int* wmark;                // [rows] working marks (position in W)
  int* wmirror;              // [rows] -1 working
  int* vmark;                // [rows] violation marks
  int* rowent;               // [rows] entries per row
  double* c;                 // [rows] row values
  double* ct;                // [rows] trial row values
  double* cl;                // [rows] linearised rows at the LP step
  double* wr;                // [rows] row work vector
  double* lam;               // [rows + n] multipliers of rows and bounds
  double* preLam2, *preLam3; // [m + n] further presolved multiplier estimates
  double* lamNoPen;          // [m + n] without penalty substitution
  double* lamLP;             // [m + n] from the LP solution

  // ---- LP Jacobian (1-based coordinates, column order) -----------------------
  double* jval;
  int* jrow;
  int* jcol;

  // ---- LP subproblem ---------------------------------------------------------
  double* lp_obj, *lp_clo, *lp_cup;  // [lp_cols]
  double* lp_rlo, *lp_rup;           // [rows]
  int* lp_colcnt;                    // [lp_cols]
  int64_t* lp_start;                 // [lp_cols + 1] 0-based
  int64_t* lp_fill;                  // [lp_cols]
  int* lp_rowidx, *lp_colidx;        // [lp_mat_nnz]
  double* lp_val;                    // [lp_mat_nnz]
  double* lp_sol;                    // [lp_cols + rows + 1]
  double* dLP;                       // [lp_cols + rows + 1] LP step (first n)
  double* lp_rowmult;                // [rows + 1]
  double* lp_redcost;                // [lp_cols]
  double* lp_work;                   // [rows] row work (outside drivers)
  int* lp_basis;                     // [lp_cols + rows]
  int* saved_basis, *best_basis;     // [lp_cols + rows]
  double* saved_step, *best_step;    // [n]
  int lp_alloc_cols;                 // LP columns the LP arrays were sized for

  // ---- Working set -------------------------------------------------------------
  double* aw_val;
  int* aw_pos;
  int* aw_col;
  int64_t aw_cnt;
  int nwork, neqw, nineqw, nbnds, ch_wk, ntr, ch_tr;
  int deg_eq, deg_in, deg_bd, deg, bnd_tr, same_ws;

  // ---- LP phase ----------------------------------------------------------------
  double lp_dnorm, lp_dnorm_inf;
  int steer_state, steer_outcome, resolve, lp_solves;
  double v_d, v_cur, v_first, v_save, best_red, pred_obj;
  int no_feas_progress;
  double alpha_cauchy;
  double q0, qL, qQ;
  int rs_count, rs_continue, rs_dir, rs_limit;
  double br_lo, br_mid, br_hi;
  double best_q, best_ratio, best_radius;
  double bir_q, bir_ratio, bir_radius;
  double best_norm, best_norm_inf, bir_norm, bir_norm_inf;
  int mult_lp;               // multiple-LP count of the iteration
  int another_lp;            // the iteration may ask for another LP
  int lp_count_limit;

  // ---- LP solve ----------------------------------------------------------------
  int lp_status;             // 0 optimal, 1 dual infeasible, 2 limit, 3 failure, 4 infeasible, 5 unbounded
  int lp_reset;              // the driver must load the model from scratch
  int model_loaded, data_refresh, qp_status;
  // QP of the SQP iteration: Hessian shift, its raises after a decrease and
  // whether the last change was a decrease; the QP Hessian's entry counts.
  double qp_shift;
  int qp_inc_count, qp_last_dec;
  int64_t qp_nnzH, qp_nnzH_base;
  // The nested context of the QPs, kept from one QP to the next while
  // their shape stays (released at the end of the pass and with the block).
  ZqNestedQp* qp_nested;
  int lp_iters_it, lp_count_it, qp_count_it;
  int unbounded_lp;
  double lp_objval;
  int lp_first_solve, lp_kept_basis, warm_mode;
  // Working-set systems (bit 1 AUG, bit 2 KKT) whose factor arrays are made
  // at their first factorisation: a pass that never factorises (an LP
  // solved by the LP solver alone) allocates none.
  int ws_arrays_pending;
  // Counters of the solve.
  int num_lp, lp_iters, pen_lp, pen_lp_iters, rs_lp, rs_lp_iters, num_qp, qp_iters;
  int eqp_solves, eqp_cg, eqp_count_it;  // eqp_cg: CG iterations of the last EQP
  int ill_count, cg_it, cg_since_acc;

  // ---- Values stored for the debug tables --------------------------------------
  double dbg_delta_lp, dbg_delta_eqp, dbg_delta, dbg_delta_i;

  // ---- Mixed-integer SQP (restart flag and count above) -------------------------
  double mq_best_obj;        // best objective in host form; +-DBL_MAX while none
  double* mq_best_x;         // [app_n] best point in host form
  double* mq_best_c;         // [app_m] its constraint values
  double mq_normdI;          // ||dI||: largest integer step
  int mq_better_inc;         // the best incumbent beats the current point
  int mq_rescale_flag, mq_rescale_count;
  int mq_relax_flag, mq_relax_count;
  double mq_obj_before_relax;

  // ---- Work arrays of the outside LP drivers ------------------------------------
  int* drv_index;            // [max(rows, lp_cols)]
  char* drv_rowtype;         // [rows]
  char* drv_bndtype;         // [n]
  double* drv_slack;         // [rows] row slacks the libraries report

  // ---- Working-set systems, steps and the EQP ---------------------------------
  ZqWsMatrix* aug_sys;       // augmented system (created on first use)
  ZqWsMatrix* kkt_sys;       // KKT system of the direct EQP
  ZqWsQr* ws_qr;             // dense QR factors of A_W^T (linsolver 3)
  double regvalue;           // regularisation of the last formed system
  double kkt_shift, kkt_shift_last;
  int kkt_failed;            // no shift gave the right inertia
  int cg_status, ill_flag;   // projected-CG status of the EQP, ill-conditioning
  ZqPcgState pcg;            // projected-CG iteration state
  // Work of the projected-CG EQP: eight vectors of n, the stacked vector
  // (2n + rows) and five of the largest working set (rows + n).
  double* cg_work;
  int ls_trials;             // SQP merit line search: trials so far
  double ls_prev_merit, ls_prev_alpha, ls_older_alpha;
  double rho;                // tangential radius of the EQP
  double dN_norm, dC_norm, dEQP_norm;
  double qC, qC_lin;         // model and linear-model values at the Cauchy point
  double qd, q_lin, q_lin_start;  // at the EQP point, the last trial, the start length
  double tau_eqp;            // truncation of the EQP segment
  double* ws_rhs;            // [n + rows + n] right-hand side of the systems
  double* y_ws;              // [rows + n] working-set multipliers of the EQP
  double* lamE;              // [rows + n] EQP multiplier estimates
  double* seg;               // [n] segment direction s of the EQP
  double* geqp;              // [n] linear term of the EQP
  double* hv;                // [n] Hessian products of the model searches
  double* trial;             // [n] trial step of the model searches
  double* ap;                // [rows] A p of the model searches
  double* cu;                // [rows] c + A u
  int* new_hit;              // [n] bounds newly hit by the EQP segment
  double* step_work;         // [n] a step's copy: the QP step's full EQP step, its merit prediction
  int* viol_work;            // [rows] violation marks the QP step's EQP test may change
  double* stop_c;            // [m] row values of the stop test
  double* stop_work;         // [m + n] work of the stop test's optimality error
  double* stop_nu;           // [num_cc + 1] pair multipliers of the stop test's estimates
  // LP projection of a short EQP step: permission, count, the new
  // violations of the segment, and the saved EQP state.
  int proj_allowed, proj_count, new_viol, proj_saved;
  struct EqpScalars {
    double qd, alpha_max, tau, alpha, q_lin;
    int nwork, neqw, nineqw, nbnds;
  } eqp_saved;
  double* sv_dN, *sv_dEQP, *sv_seg;  // [n]
  int* sv_wmark;             // [rows]
  int* sv_bmark;             // [n]

  // ---- Working-set extension along the EQP segment ------------------------------
  // Lengths from the Cauchy point to the boundary of every row and bound,
  // sorted, with the index of each (row j, or rows + i for variable i); the
  // threshold of the last extension; whether this iteration's extension is
  // live; the EQP state before it.
  double* ext_len;           // [rows + n]
  int* ext_idx;              // [rows + n]
  double ext_threshold;
  int ext_live;
  EqpScalars ext_saved;
  double* ext_dN, *ext_dEQP, *ext_seg;  // [n]
  int* ext_wmark;            // [rows]
  int* ext_bmark;            // [n]
};

// Creates the block when the context has none (zero-filled).
ZqActiveSet* zqActiveBlock(ZQ_context* zq);
// Allocates or grows every array of the block from the sizes stored in it.
void zqlMallocForActive(ZQ_context* zq, int n, int m);
// Frees the arrays and the block; NULL pointer does nothing.
void zqActiveBlockFree(ZQ_context* zq);
