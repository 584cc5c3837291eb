/*
 * Zoquel: numerical optimisation library, public C interface.
 *
 * Two interfaces lead into one solver context: the current one (prefix ZQ_)
 * and the older one (prefix ZQL_). Every function returns 0 on success or a
 * negative return code (ZQ_RC_*), unless its description says otherwise.
 * Usable from C (C99 and later) and C++.
 */
#ifndef ZOQUEL_H
#define ZOQUEL_H

#include <stddef.h>
#include <stdint.h>

#if defined(ZQ_BUILDING_LIBRARY)
#  define ZQ_API __attribute__((visibility("default")))
#else
#  define ZQ_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The solver context: opaque to the host. */
typedef struct ZQ_context ZQ_context;
typedef ZQ_context* ZQ_context_ptr;

/* Host output routine: receives each message and the user pointer given
   when the routine was installed. */
typedef int (*ZQL_puts)(const char* str, void* userParams);

/* ------------------------------------------------------------------------
 * Return codes (ZQ_return_code)
 * ------------------------------------------------------------------------ */
typedef int ZQ_return_code;
#define ZQ_RC_OPTIMAL_OR_SATISFACTORY        (0)  /* locally optimal, optimal (known convex),
                                                     satisfactory (fstopval reached) or
                                                     optimal-or-satisfactory (multistart) solution;
                                                     MIP: optimal within the gap tolerances */
#define ZQ_RC_FEAS_APPEARS_OPTIMAL           (-100)/* feasible point that cannot be improved and
                                                      appears optimal; dual accuracy not reached */
#define ZQ_RC_FEAS_XTOL                      (-101)/* feasible point; relative change of the
                                                      solution estimate below xtol */
#define ZQ_RC_FEAS_NO_IMPROVE                (-102)/* feasible solution estimate cannot be improved;
                                                      dual accuracy not reached */
#define ZQ_RC_FEAS_FTOL                      (-103)/* feasible point; relative change of the
                                                      objective below ftol for ftol_iters feasible
                                                      iterations */
#define ZQ_RC_INFEASIBLE                     (-200)/* convergence to an infeasible point, or the
                                                      problem was determined infeasible */
#define ZQ_RC_INFEAS_XTOL                    (-201)/* infeasible point; relative change of the
                                                      solution estimate below xtol */
#define ZQ_RC_INFEAS_NO_IMPROVE              (-202)/* current infeasible solution estimate cannot be improved */
#define ZQ_RC_INFEAS_MULTISTART              (-203)/* multistart found no primal feasible point */
#define ZQ_RC_INFEAS_CON_BOUNDS              (-204)/* infeasible with respect to the constraint
                                                      bounds (presolve, constant constraints, bound
                                                      checks) */
#define ZQ_RC_INFEAS_VAR_BOUNDS              (-205)/* infeasible with respect to the variable bounds */
#define ZQ_RC_UNBOUNDED                      (-300)/* problem appears unbounded (feasible iterate
                                                      with objective magnitude above objrange) */
#define ZQ_RC_UNBOUNDED_OR_INFEAS            (-301)/* unbounded or infeasible (presolve) */
#define ZQ_RC_ITER_LIMIT_FEAS                (-400)/* iteration limit reached at a feasible point
                                                      (MIP: integer feasible point found) */
#define ZQ_RC_TIME_LIMIT_FEAS                (-401)/* time limit reached at a feasible point (MIP:
                                                      integer feasible point found) */
#define ZQ_RC_FEVAL_LIMIT_FEAS               (-402)/* function evaluation limit reached at a feasible point */
#define ZQ_RC_MIP_EXPLORED_FEAS              (-403)/* all nodes explored, integer feasible point
                                                      found (MISQP: algorithm completed with a
                                                      point) */
#define ZQ_RC_MIP_FIRST_FEAS                 (-404)/* stopped at the first integer feasible point (mip_terminate) */
#define ZQ_RC_MIP_SOLVE_LIMIT_FEAS           (-405)/* subproblem solve limit reached, integer feasible point found */
#define ZQ_RC_MIP_NODE_LIMIT_FEAS            (-406)/* node limit reached, integer feasible point found */
#define ZQ_RC_ITER_LIMIT_INFEAS              (-410)/* iteration limit reached at an infeasible point
                                                      (MIP: no integer feasible point) */
#define ZQ_RC_TIME_LIMIT_INFEAS              (-411)/* time limit reached at an infeasible point
                                                      (MIP: no integer feasible point) */
#define ZQ_RC_FEVAL_LIMIT_INFEAS             (-412)/* function evaluation limit reached at an infeasible point */
#define ZQ_RC_MIP_EXPLORED_INFEAS            (-413)/* all nodes explored, no integer feasible point found */
#define ZQ_RC_MIP_SOLVE_LIMIT_INFEAS         (-415)/* subproblem solve limit reached, no integer feasible point */
#define ZQ_RC_MIP_NODE_LIMIT_INFEAS          (-416)/* node limit reached, no integer feasible point */
#define ZQ_RC_CALLBACK_ERR                   (-500)/* a user routine returned -500 or another
                                                      negative value not listed here, or an unknown
                                                      evaluation type */
#define ZQ_RC_LP_SOLVER_ERR                  (-501)/* failure of an LP solver (loading, model creation, solve) */
#define ZQ_RC_EVAL_ERR                       (-502)/* a user routine returned -502, or values undefined at a point */
#define ZQ_RC_OUT_OF_MEMORY                  (-503)/* not enough memory */
#define ZQ_RC_USER_TERMINATION               (-504)/* a user routine returned -504, or an interrupt
                                                      in the parallel tree search */
#define ZQ_RC_OPEN_FILE_ERR                  (-505)/* a file could not be opened (options, tuner
                                                      options, debug files) */
#define ZQ_RC_BAD_VARS_OR_OBJ                (-506)/* older-interface problem definition with fewer
                                                      than one variable or a bad objective type or
                                                      goal */
#define ZQ_RC_BAD_CONSTRAINT                 (-507)/* bad constraint count, type, function type,
                                                      property, constant or L2-norm data */
#define ZQ_RC_BAD_JACOBIAN                   (-508)/* negative Jacobian size or a Jacobian index defined twice */
#define ZQ_RC_BAD_HESSIAN                    (-509)/* negative Hessian size or a Hessian index defined twice */
#define ZQ_RC_BAD_CON_INDEX                  (-510)/* constraint index out of range or given twice */
#define ZQ_RC_BAD_JAC_INDEX                  (-511)/* Jacobian index out of range */
#define ZQ_RC_BAD_HESS_INDEX                 (-512)/* Hessian index out of range or in the lower triangle */
#define ZQ_RC_BAD_CON_BOUND                  (-513)/* constraint bound undefined or beyond bndrange
                                                      in the wrong direction */
#define ZQ_RC_BAD_VAR_BOUND                  (-514)/* variable bound undefined or beyond bndrange in
                                                      the wrong direction */
#define ZQ_RC_ILLEGAL_CALL                   (-515)/* interface function called out of order or
                                                      after a solve; every call while the context is
                                                      in its error state */
#define ZQ_RC_BAD_CONTEXT                    (-516)/* NULL context pointer or wrong magic number */
#define ZQ_RC_NULL_POINTER                   (-517)/* a required pointer argument is NULL */
#define ZQ_RC_BAD_PARAM_INPUT                (-521)/* bad option identifier, name or value, bad
                                                      derivative options or step sizes, bad buffer
                                                      for the release string */
#define ZQ_RC_LINEAR_SOLVER_ERR              (-522)/* fatal failure of the sparse linear solver or
                                                      of the user linear-solver routine */
#define ZQ_RC_DERIV_CHECK_FAILED             (-523)/* the derivative check failed */
#define ZQ_RC_DERIV_CHECK_TERMINATE          (-524)/* the derivative check finished and
                                                      derivcheck_terminate asks to stop */
#define ZQ_RC_TUNER_TOO_MANY_COMBINATIONS    (-525)/* the number of tuner option combinations
                                                      exceeds the largest 64-bit integer */
#define ZQ_RC_BAD_SIZE                       (-526)/* negative or too large count of variables,
                                                      constraints, residuals, elements or non-zeros;
                                                      a name longer than its buffer */
#define ZQ_RC_BAD_VAR_TYPE                   (-527)/* bad variable type value */
#define ZQ_RC_BAD_VAR_INDEX                  (-528)/* variable index out of range or given twice */
#define ZQ_RC_BAD_OBJECTIVE                  (-529)/* bad objective coefficient, constant, goal,
                                                      property or scale factor */
#define ZQ_RC_BAD_RESIDUAL                   (-531)/* residual coefficient or constant undefined */
#define ZQ_RC_BAD_RSD_INDEX                  (-532)/* residual index out of range or given twice */
#define ZQ_RC_INTERNAL_ERROR                 (-600)/* internal error (a sub-problem context or its
                                                      work record could not be created, a model
                                                      rewrite or a node set-up failed) */

/* ------------------------------------------------------------------------
 * Contexts
 * ------------------------------------------------------------------------ */
/* A new context of the older interface with every option at its default,
   or NULL (after a message on standard output) when memory runs out. */
ZQ_API ZQ_context_ptr ZQL_new(void);
/* A new sub-problem context whose text goes to fn (may be NULL) and whose
   evaluation routines receive userParams; kind is the sub-problem kind. NULL
   when memory runs out (the message then goes to fn, or standard output). */
ZQ_API ZQ_context_ptr ZQL_new_puts_subproblem(ZQL_puts fn, void* userParams, int kind);
/* Releases the context and sets *zq to NULL: 0, or ZQ_RC_BAD_CONTEXT for a
   NULL handle (with a warning on standard output), a handle holding NULL
   (silently) or a pointer that is no context. */
ZQ_API int ZQL_free(ZQ_context_ptr* zq);
/* A new context of the current interface, with its (empty) model: 0, or
   ZQ_RC_OUT_OF_MEMORY with *zq set to NULL. */
ZQ_API int ZQ_new(ZQ_context_ptr* zq);
/* Releases a context made by ZQ_new (model included) and sets *zq to NULL:
   0, or ZQ_RC_BAD_CONTEXT as ZQL_free. */
ZQ_API int ZQ_free(ZQ_context_ptr* zq);

/* ------------------------------------------------------------------------
 * Older interface
 *
 * A whole problem is defined in one call (ZQL_init_problem, or
 * ZQL_lsq_init_problem for a least-squares problem); small setters then
 * change per-item data before a solve, and getters read results after it.
 * Indices are 0-based. Missing bound arrays mean -1e20 / 1e20; a bound whose
 * magnitude is at least the option bndrange counts as infinite.
 * ------------------------------------------------------------------------ */

/* Objective goal, objective type, variable and constraint types. */
#define ZQL_OBJGOAL_MINIMIZE       0
#define ZQL_OBJGOAL_MAXIMIZE       1
#define ZQL_OBJTYPE_CONSTANT      (-1)
#define ZQL_OBJTYPE_GENERAL        0
#define ZQL_OBJTYPE_LINEAR         1
#define ZQL_OBJTYPE_QUADRATIC      2
#define ZQL_VARTYPE_CONTINUOUS     0
#define ZQL_VARTYPE_INTEGER        1
#define ZQL_VARTYPE_BINARY         2
#define ZQL_CONTYPE_GENERAL        0
#define ZQL_CONTYPE_LINEAR         1
#define ZQL_CONTYPE_QUADRATIC      2
/* Markers of ZQL_set_linearvars and ZQL_set_honorbnds. */
#define ZQL_LINEARVAR_NO           0
#define ZQL_LINEARVAR_YES          1
#define ZQL_HONORBNDS_AUTO        (-1)
#define ZQL_HONORBNDS_NO           0
#define ZQL_HONORBNDS_ALWAYS       1
#define ZQL_HONORBNDS_INITPT       2

/* Evaluation routine of the older interface, for objective and constraint
   values, the objective gradient and Jacobian, the Hessian of the Lagrangian
   or its product with a vector, and the multistart-process routine (called
   with the new-point request ZQ_NEWPOINT after each local solve of
   multistart, with that solve's x, lambda and objective). evalRequestCode says
   what is asked (the ZQ_EVAL* / ZQ_NEWPOINT values); n, m, nnzJ and nnzH are
   the problem's sizes; x is the point and lambda the m + n multipliers; the
   routine fills the outputs of its request (obj, c [m], objGrad [n],
   jac [nnzJ], hessian [nnzH], hessVector [n]; the others may be NULL). A
   Hessian-vector request hands the vector in hessVector, which takes the
   product. Evaluation requests pass as userParams the pointer the context
   was made with (ZQL_new_puts_subproblem; NULL for ZQL_new), also in the
   sub-solves of the meta-solvers. Returns 0, ZQ_RC_USER_TERMINATION to
   stop, ZQ_RC_EVAL_ERR when it cannot evaluate at this point, or another
   negative value for a fatal error. */
typedef int (*ZQL_callback)(ZQ_context* zq, int evalRequestCode, int n, int m, int nnzJ,
                            int nnzH, const double* x, const double* lambda, double* obj,
                            double* c, double* objGrad, double* jac, double* hessian,
                            double* hessVector, void* userParams);
/* The same with 64-bit non-zero counts. */
typedef int (*ZQL_callback64)(ZQ_context* zq, int evalRequestCode, int n, int m, int64_t nnzJ,
                              int64_t nnzH, const double* x, const double* lambda,
                              double* obj, double* c, double* objGrad, double* jac,
                              double* hessian, double* hessVector, void* userParams);
/* Least-squares routines: residuals rsd [r] (ZQ_EVALR) or the residual
   Jacobian rsdJac [nnzJ] (ZQ_EVALRJ) at x [n]. */
typedef int (*ZQL_lsq_callback)(ZQ_context* zq, int evalRequestCode, int n, int r, int nnzJ,
                                const double* x, double* rsd, double* rsdJac,
                                void* userParams);
typedef int (*ZQL_lsq_callback64)(ZQ_context* zq, int evalRequestCode, int n, int r,
                                  int64_t nnzJ, const double* x, double* rsd, double* rsdJac,
                                  void* userParams);
/* The same at numPoints points at once: point k is x[k*n ...], its residuals
   rsd[k*r ...] and its Jacobian values rsdJac[k*nnzJ ...]. */
typedef int (*ZQL_lsq_callback_nvec)(ZQ_context* zq, int evalRequestCode, int n, int r,
                                     int nnzJ, int numPoints, const double* x, double* rsd,
                                     double* rsdJac, void* userParams);
/* Multistart start point: may overwrite x [n] and lambda [m + n] for solve
   number nSolveNumber; a negative result keeps the generated point. */
typedef int (*ZQL_ms_initpt_callback)(ZQ_context* zq, int nSolveNumber, int n, int m,
                                      const double* xLoBnds, const double* xUpBnds, double* x,
                                      double* lambda, void* userParams);

/* Problem definition. objGoal ZQL_OBJGOAL_*, objType ZQL_OBJTYPE_*; the
   bound arrays, the initial point xInitial [n] and the initial multipliers
   lambdaInitial [m + n] may be NULL; cType ZQL_CONTYPE_* [m]; the Jacobian
   pattern is given by variable and constraint index [nnzJ] (nnzJ < 0 with
   finite-difference gradients: dense); the Hessian's upper triangle by row
   and column index [nnzH]. A context accepts one definition. */
ZQ_API int ZQL_init_problem(ZQ_context_ptr zq, int n, int objGoal, int objType,
                            const double* xLoBnds, const double* xUpBnds, int m,
                            const int* cType, const double* cLoBnds, const double* cUpBnds,
                            int nnzJ, const int* jacIndexVars, const int* jacIndexCons,
                            int nnzH, const int* hessIndexRows, const int* hessIndexCols,
                            const double* xInitial, const double* lambdaInitial);
ZQ_API int ZQL_init_problem64(ZQ_context_ptr zq, int n, int objGoal, int objType,
                              const double* xLoBnds, const double* xUpBnds, int m,
                              const int* cType, const double* cLoBnds,
                              const double* cUpBnds, int64_t nnzJ, const int* jacIndexVars,
                              const int* jacIndexCons, int64_t nnzH,
                              const int* hessIndexRows, const int* hessIndexCols,
                              const double* xInitial, const double* lambdaInitial);
/* Mixed-integer problem: as ZQL_init_problem with the objective function
   type, the variable types xType [n] (0 continuous, 1 integer, 2 binary;
   NULL: all continuous) and the constraint function types cFnType [m]. */
ZQ_API int ZQL_mip_init_problem(ZQ_context_ptr zq, int n, int objGoal, int objType, int objFnType,
                                const int* xType, const double* xLoBnds, const double* xUpBnds, int m,
                                const int* cType, const int* cFnType, const double* cLoBnds,
                                const double* cUpBnds, int nnzJ, const int* jacIndexVars,
                                const int* jacIndexCons, int nnzH, const int* hessIndexRows,
                                const int* hessIndexCols, const double* xInitial,
                                const double* lambdaInitial);
ZQ_API int ZQL_mip_init_problem64(ZQ_context_ptr zq, int n, int objGoal, int objType, int objFnType,
                                  const int* xType, const double* xLoBnds, const double* xUpBnds, int m,
                                  const int* cType, const int* cFnType, const double* cLoBnds,
                                  const double* cUpBnds, int64_t nnzJ, const int* jacIndexVars,
                                  const int* jacIndexCons, int64_t nnzH, const int* hessIndexRows,
                                  const int* hessIndexCols, const double* xInitial,
                                  const double* lambdaInitial);
/* Branching priorities [n] of the integer and binary variables (values
   below 1 and those of continuous variables are stored as 0); NULL removes
   them. */
ZQ_API int ZQL_mip_set_branching_priorities(ZQ_context_ptr zq, const int* xPriorities);
/* Integer strategy of one variable: 0 none, 1 relax, 2 complementarity. */
ZQ_API int ZQL_mip_set_intvar_strategy(ZQ_context_ptr zq, int xIndex, int xStrategy);
/* Least-squares problem with rsdNum residuals; `reserved` is not read. The
   residual Jacobian is dense (residual-major) when nnzJ is 0 or an index
   array is NULL. */
ZQ_API int ZQL_lsq_init_problem(ZQ_context_ptr zq, int n, const double* xLoBnds,
                                const double* xUpBnds, int rsdNum, const void* reserved,
                                int nnzJ, const int* jacIndexVars, const int* jacIndexRsds,
                                const double* xInitial, const double* lambdaInitial);
ZQ_API int ZQL_lsq_init_problem64(ZQ_context_ptr zq, int n, const double* xLoBnds,
                                  const double* xUpBnds, int rsdNum, const void* reserved,
                                  int64_t nnzJ, const int64_t* jacIndexVars,
                                  const int64_t* jacIndexRsds, const double* xInitial,
                                  const double* lambdaInitial);

/* Routine setters: store the routine (NULL clears the slot, except for the
   new-point, multistart and MIP node routines, where NULL is ignored). They
   check only the context. */
ZQ_API int ZQL_set_func_callback(ZQ_context_ptr zq, ZQL_callback fn);
ZQ_API int ZQL_set_func_callback64(ZQ_context_ptr zq, ZQL_callback64 fn);
ZQ_API int ZQL_set_grad_callback(ZQ_context_ptr zq, ZQL_callback fn);
ZQ_API int ZQL_set_grad_callback64(ZQ_context_ptr zq, ZQL_callback64 fn);
ZQ_API int ZQL_set_hess_callback(ZQ_context_ptr zq, ZQL_callback fn);
ZQ_API int ZQL_set_hess_callback64(ZQ_context_ptr zq, ZQL_callback64 fn);
ZQ_API int ZQL_lsq_set_res_callback(ZQ_context_ptr zq, ZQL_lsq_callback fn);
ZQ_API int ZQL_lsq_set_res_callback64(ZQ_context_ptr zq, ZQL_lsq_callback64 fn);
ZQ_API int ZQL_lsq_set_jac_callback(ZQ_context_ptr zq, ZQL_lsq_callback fn);
ZQ_API int ZQL_lsq_set_jac_callback64(ZQ_context_ptr zq, ZQL_lsq_callback64 fn);
ZQ_API int ZQL_lsq_set_res_callback_nvec(ZQ_context_ptr zq, ZQL_lsq_callback_nvec fn);
ZQ_API int ZQL_lsq_set_jac_callback_nvec(ZQ_context_ptr zq, ZQL_lsq_callback_nvec fn);
/* The older new-point routine is stored and never called: the solves call
   the routine of ZQ_set_newpt_callback only. */
ZQ_API int ZQL_set_newpt_callback(ZQ_context_ptr zq, ZQL_callback fn);
ZQ_API int ZQL_set_newpt_callback64(ZQ_context_ptr zq, ZQL_callback64 fn);
ZQ_API int ZQL_set_newpoint_callback(ZQ_context_ptr zq, ZQL_callback fn);
ZQ_API int ZQL_set_ms_process_callback(ZQ_context_ptr zq, ZQL_callback fn);
ZQ_API int ZQL_set_ms_process_callback64(ZQ_context_ptr zq, ZQL_callback64 fn);
ZQ_API int ZQL_set_ms_initpt_callback(ZQ_context_ptr zq, ZQL_ms_initpt_callback fn);
/* The older MIP node routine is stored and never called: the tree search
   calls the routine of ZQ_set_mip_node_callback only. */
ZQ_API int ZQL_set_mip_node_callback(ZQ_context_ptr zq, ZQL_callback fn);
ZQ_API int ZQL_set_mip_node_callback64(ZQ_context_ptr zq, ZQL_callback64 fn);

/* Per-item data between the definition and a solve. Each returns 0, or
   ZQ_RC_ILLEGAL_CALL before a definition, during a solve or after an error.
   A NULL array leaves that kind of data unset. */
ZQ_API int ZQL_set_feastols(ZQ_context_ptr zq, const double* cFeasTols,
                            const double* xFeasTols, const double* ccFeasTols);
ZQ_API int ZQL_set_var_scalings(ZQ_context_ptr zq, const double* xScaleFactors,
                                const double* xScaleCenters);
ZQ_API int ZQL_set_con_scalings(ZQ_context_ptr zq, const double* cScaleFactors,
                                const double* ccScaleFactors);
ZQ_API int ZQL_set_obj_scaling(ZQ_context_ptr zq, double objScaleFactor);
ZQ_API int ZQL_set_names(ZQ_context_ptr zq, const char* objName,
                         const char* const* varNames, const char* const* conNames);
ZQ_API int ZQL_set_linearvars(ZQ_context_ptr zq, const int* linearVars);
ZQ_API int ZQL_set_honorbnds(ZQ_context_ptr zq, const int* honorBnds);
/* Replaces all variable bounds between solves (NULL: -1e20 / 1e20): 0, or
   ZQ_RC_INFEAS_VAR_BOUNDS when a lower bound lies above its upper bound (the
   bounds are kept), ZQ_RC_ILLEGAL_CALL before a definition or after an error. */
ZQ_API int ZQL_chgvarbnds(ZQ_context_ptr zq, const double* xLoBnds, const double* xUpBnds);

/* Complementarity pairs: x[indexList1[i]] and x[indexList2[i]] are both
   non-negative and one of them is zero. A variable belongs to one pair at
   most. ZQL_set_compcons may set the pairs once; ZQL_addcompcons appends. A
   call that fails adds no pair. */
ZQ_API int ZQL_set_compcons(ZQ_context_ptr zq, int nCC, const int* indexList1,
                            const int* indexList2);
ZQ_API int ZQL_addcompcons(ZQ_context_ptr zq, int nCC, const int* indexList1,
                           const int* indexList2);

/* Used by the library on its sub-problem contexts. */
ZQ_API int ZQL_setWarmStart(ZQ_context_ptr zq, int value);
ZQ_API int ZQL_setFinDiffBnds(ZQ_context_ptr zq, const double* xLoBnds,
                              const double* xUpBnds);
ZQ_API int ZQL_set_mpecslackvar(ZQ_context_ptr zq, int index, int flag);
ZQ_API int ZQL_getConStatus(ZQ_context_ptr zq, int index);
ZQ_API int ZQL_getVarStatus(ZQ_context_ptr zq, int index);
ZQ_API int ZQL_setConStatus(ZQ_context_ptr zq, int index, int value);
ZQ_API int ZQL_setVarStatus(ZQ_context_ptr zq, int index, int value);

/* Results of the last solve; they check only the context and work after an
   error. The array getters return ZQ_RC_NULL_POINTER for a NULL output and
   copy nothing when the context holds no such values. */
ZQ_API int ZQL_get_number_FC_evals(ZQ_context_ptr zq);
ZQ_API int ZQL_get_number_GA_evals(ZQ_context_ptr zq);
ZQ_API int ZQL_get_number_H_evals(ZQ_context_ptr zq);
ZQ_API int ZQL_get_number_HV_evals(ZQ_context_ptr zq);
ZQ_API int ZQL_get_number_iters(ZQ_context_ptr zq);
ZQ_API int ZQL_get_number_major_iters(ZQ_context_ptr zq);
ZQ_API int ZQL_get_number_minor_iters(ZQ_context_ptr zq);
ZQ_API int ZQL_get_number_cg_iters(ZQ_context_ptr zq);
/* status: the return code; obj: the objective; x [n] and lambda [m + n]
   (each output may be NULL). */
ZQ_API int ZQL_get_solution(ZQ_context_ptr zq, int* status, double* obj, double* x,
                            double* lambda);
ZQ_API int ZQL_get_constraint_values(ZQ_context_ptr zq, double* c);
ZQ_API int ZQL_get_objgrad_values(ZQ_context_ptr zq, double* objGrad);
ZQ_API int ZQL_get_jacobian_values(ZQ_context_ptr zq, double* jac);
ZQ_API int ZQL_lsq_get_jacobian_values(ZQ_context_ptr zq, double* rsdJac);
/* 1 (nothing copied) when the solve held no explicit Hessian. */
ZQ_API int ZQL_get_hessian_values(ZQ_context_ptr zq, double* hess);
/* Final errors; -516.0 for a bad context. */
ZQ_API double ZQL_get_rel_opt_error(ZQ_context_ptr zq);
ZQ_API double ZQL_get_abs_opt_error(ZQ_context_ptr zq);
ZQ_API double ZQL_get_rel_feas_error(ZQ_context_ptr zq);
ZQ_API double ZQL_get_abs_feas_error(ZQ_context_ptr zq);

/* ------------------------------------------------------------------------
 * Options
 *
 * Every setting is an option with a name (compared without regard to case),
 * an identifier (ZQ_PARAM_*) and a type. Setters store the value as given;
 * ranges are enforced before each solve. Each ZQ_ function below is the
 * ZQL_ function of the same name (same arguments, results and messages).
 * ------------------------------------------------------------------------ */

/* Option types returned by ZQL_get_param_type. */
#define ZQ_PARAMTYPE_INTEGER (0)
#define ZQ_PARAMTYPE_FLOAT   (1)
#define ZQ_PARAMTYPE_STRING  (2)

/* Option identifiers. */
/* General, termination, derivative and output options */
#define ZQ_PARAM_NEWPOINT                           1001
#define ZQ_PARAM_HONORBNDS                          1002
#define ZQ_PARAM_ALGORITHM                          1003
#define ZQ_PARAM_GRADOPT                            1007
#define ZQ_PARAM_HESSOPT                            1008
#define ZQ_PARAM_MAXIT                              1014
#define ZQ_PARAM_OUTLEV                             1015
#define ZQ_PARAM_OUTMODE                            1016
#define ZQ_PARAM_SCALE                              1017
#define ZQ_PARAM_SOC                                1019
#define ZQ_PARAM_DELTA                              1020
#define ZQ_PARAM_FEASTOL                            1022
#define ZQ_PARAM_FEASTOLABS                         1023
#define ZQ_PARAM_MAXTIMECPU                         1024
#define ZQ_PARAM_OBJRANGE                           1026
#define ZQ_PARAM_OPTTOL                             1027
#define ZQ_PARAM_OPTTOLABS                          1028
#define ZQ_PARAM_XTOL                               1030
#define ZQ_PARAM_DEBUG                              1031
#define ZQ_PARAM_MAXTIME_REAL                       1040
#define ZQ_PARAM_OUTAPPEND                          1046
#define ZQ_PARAM_OUTDIR                             1047
#define ZQ_PARAM_OUTNAME                            1105
#define ZQ_PARAM_OUT_CSVINFO                        1096
#define ZQ_PARAM_OUT_CSVNAME                        1106
#define ZQ_PARAM_OUT_JSONINFO                       4008
#define ZQ_PARAM_OUT_JSONNAME                       4009
#define ZQ_PARAM_DEBUGOPTIONSNAME                   4011
#define ZQ_PARAM_OUT_HINTS                          1115
#define ZQ_PARAM_DATACHECK                          1087
#define ZQ_PARAM_DERIVCHECK                         1080
#define ZQ_PARAM_DERIVCHECK_TYPE                    1081
#define ZQ_PARAM_DERIVCHECK_TOL                     1082
#define ZQ_PARAM_DERIVCHECK_TERMINATE               1088
#define ZQ_PARAM_MAXFEVALS                          1085
#define ZQ_PARAM_FSTOPVAL                           1086
#define ZQ_PARAM_FTOL                               1090
#define ZQ_PARAM_FTOL_ITERS                         1091
#define ZQ_PARAM_XTOL_ITERS                         1094
#define ZQ_PARAM_INFEASTOL                          1056
#define ZQ_PARAM_INFEASTOL_ITERS                    1124
#define ZQ_PARAM_BNDRANGE                           1112
#define ZQ_PARAM_CONVEX                             1114
#define ZQ_PARAM_EVAL_FCGA                          1116
#define ZQ_PARAM_HESSIAN_NO_F                       1062
#define ZQ_PARAM_LMSIZE                             1038
#define ZQ_PARAM_BFGS_SCALING                       1131
#define ZQ_PARAM_FINDIFF_TERMINATE                  1119
#define ZQ_PARAM_FINDIFF_RELSTEPSIZE                1123
#define ZQ_PARAM_FINDIFF_ESTNOISE                   1140
#define ZQ_PARAM_STRAT_WARM_START                   1118
#define ZQ_PARAM_RESTARTS                           1100
#define ZQ_PARAM_RESTARTS_MAXIT                     1101
#define ZQ_PARAM_SCALE_VARS                         1153
#define ZQ_PARAM_NCVX_QCQP_INIT                     1139
#define ZQ_PARAM_LINESEARCH                         1095
#define ZQ_PARAM_LINESEARCH_MAXTRIALS               1044
#define ZQ_PARAM_INITPENALTY                        1097
/* Barrier, linear-algebra and platform options */
#define ZQ_PARAM_BAR_MURULE                         1004
#define ZQ_PARAM_BAR_FEASIBLE                       1006
#define ZQ_PARAM_BAR_INITPT                         1009
#define ZQ_PARAM_BAR_FEASMODETOL                    1021
#define ZQ_PARAM_BAR_INITMU                         1025
#define ZQ_PARAM_BAR_MAXCROSSIT                     1039
#define ZQ_PARAM_BAR_MAXREFACTOR                    1043
#define ZQ_PARAM_BAR_PENALTYRULE                    1049
#define ZQ_PARAM_BAR_PENALTYCONS                    1050
#define ZQ_PARAM_BAR_DIRECTINTERVAL                 1058
#define ZQ_PARAM_BAR_SWITCHRULE                     1061
#define ZQ_PARAM_BAR_RELAXCONS                      1077
#define ZQ_PARAM_BAR_REFINEMENT                     1079
#define ZQ_PARAM_BAR_WATCHDOG                       1089
#define ZQ_PARAM_BAR_INITPI_MPEC                    1093
#define ZQ_PARAM_BAR_SLACKBOUNDPUSH                 1102
#define ZQ_PARAM_BAR_SWITCHOBJ                      1104
#define ZQ_PARAM_BAR_CONIC_ENABLE                   1113
#define ZQ_PARAM_BAR_MAXCORRECTORS                  1117
#define ZQ_PARAM_BAR_LINSYS                         1126
#define ZQ_PARAM_BAR_LINSYS_STORAGE                 1129
#define ZQ_PARAM_BAR_INITSHIFTTOL                   1132
#define ZQ_PARAM_BAR_MPEC_HEURISTIC                 1142
#define ZQ_PARAM_BAR_MAXMU                          1154
#define ZQ_PARAM_BAR_GLOBALIZE                      1155
#define ZQ_PARAM_CG_MAXIT                           1013
#define ZQ_PARAM_CG_PRECOND                         1041
#define ZQ_PARAM_CG_STOPTOL                         1099
#define ZQ_PARAM_CG_PMEM                            1103
#define ZQ_PARAM_LINSOLVER                          1057
#define ZQ_PARAM_LINSOLVER_PIVOTTOL                 1029
#define ZQ_PARAM_LINSOLVER_OOC                      1076
#define ZQ_PARAM_LINSOLVER_MAXITREF                 1130
#define ZQ_PARAM_LINSOLVER_ORDERING                 1144
#define ZQ_PARAM_LINSOLVER_NODEAMALG                1145
#define ZQ_PARAM_LINSOLVER_SCALING                  1156
#define ZQ_PARAM_BLASOPTION                         1042
#define ZQ_PARAM_BLASOPTIONLIB                      1045
#define ZQ_PARAM_CPUPLATFORM                        1120
/* Active-set and presolve options */
#define ZQ_PARAM_ACT_LPSOLVER                       1012
#define ZQ_PARAM_CPLEXLIBNAME                       1048
#define ZQ_PARAM_DRAVIXLIBNAME                      1069
#define ZQ_PARAM_ACT_QPALG                          1092
#define ZQ_PARAM_ACT_LPFEASTOL                      1098
#define ZQ_PARAM_ACT_PARAMETRIC                     1107
#define ZQ_PARAM_ACT_LPDUMPMPS                      1108
#define ZQ_PARAM_ACT_LPALG                          1109
#define ZQ_PARAM_ACT_LPPRESOLVE                     1110
#define ZQ_PARAM_ACT_LPPENALTY                      1111
#define ZQ_PARAM_ACT_QPPENALTY                      1128
#define ZQ_PARAM_PRESOLVE                           1059
#define ZQ_PARAM_PRESOLVE_TOL                       1060
#define ZQ_PARAM_PRESOLVE_PASSES                    1121
#define ZQ_PARAM_PRESOLVE_LEVEL                     1122
#define ZQ_PARAM_PRESOLVE_INITPT                    1127
#define ZQ_PARAM_PRESOLVEOP_TIGHTEN                 1125
#define ZQ_PARAM_PRESOLVEOP_REDUNDANT               1143
#define ZQ_PARAM_PRESOLVEOP_SUBSTITUTION            1146
#define ZQ_PARAM_PRESOLVEOP_SUBSTITUTION_TOL        1147
#define ZQ_PARAM_PRESOLVEOP_SUBSTITUTION_ZERO_TOL   1148
#define ZQ_PARAM_PRESOLVEOP_VARBND_REL_MIN_CHANGE   1150
#define ZQ_PARAM_PRESOLVEOP_VARBND_ABS_MAX_VAL      1151
#define ZQ_PARAM_PRESOLVEOP_VARBND_DROP_REDUNDANT   1152
#define ZQ_PARAM_PRESOLVEOP_BIGM                    4012
/* Mixed-integer options */
#define ZQ_PARAM_MIP_METHOD                         2001
#define ZQ_PARAM_MIP_BRANCHRULE                     2002
#define ZQ_PARAM_MIP_SELECTRULE                     2003
#define ZQ_PARAM_MIP_SELECTDIR                      2034
#define ZQ_PARAM_MIP_OPT_GAP_ABS                    2004
#define ZQ_PARAM_MIP_OPT_GAP_REL                    2005
#define ZQ_PARAM_MIP_MAXTIMECPU                     2006
#define ZQ_PARAM_MIP_MAXTIMEREAL                    2007
#define ZQ_PARAM_MIP_MAXSOLVES                      2008
#define ZQ_PARAM_MIP_MAXNODES                       2021
#define ZQ_PARAM_MIP_INTEGER_TOL                    2009
#define ZQ_PARAM_MIP_TERMINATE                      2020
#define ZQ_PARAM_MIP_CUTOFF                         2044
#define ZQ_PARAM_MIP_OUTLEVEL                       2010
#define ZQ_PARAM_MIP_OUTINTERVAL                    2011
#define ZQ_PARAM_MIP_OUTSUB                         2012
#define ZQ_PARAM_MIP_DEBUG                          2013
#define ZQ_PARAM_MIP_IMPLICATIONS                   2014
#define ZQ_PARAM_MIP_GUB_BRANCH                     2015
#define ZQ_PARAM_MIP_ROUNDING                       2017
#define ZQ_PARAM_MIP_ROOTALG                        2018
#define ZQ_PARAM_MIP_NODEALG                        2032
#define ZQ_PARAM_MIP_LPALG                          2019
#define ZQ_PARAM_MIP_PSEUDOINIT                     2026
#define ZQ_PARAM_MIP_STRONG_MAXIT                   2027
#define ZQ_PARAM_MIP_STRONG_CANDLIM                 2028
#define ZQ_PARAM_MIP_STRONG_LEVEL                   2029
#define ZQ_PARAM_MIP_INTVAR_STRATEGY                2030
#define ZQ_PARAM_MIP_RELAXABLE                      2031
#define ZQ_PARAM_MIP_HEURISTIC                      2022
#define ZQ_PARAM_MIP_HEURISTIC_MAXIT                2023
#define ZQ_PARAM_MIP_HEURISTIC_TERMINATE            2033
#define ZQ_PARAM_MIP_HEURISTIC_STRATEGY             2039
#define ZQ_PARAM_MIP_HEURISTIC_FEASPUMP             2040
#define ZQ_PARAM_MIP_HEURISTIC_MPEC                 2041
#define ZQ_PARAM_MIP_HEURISTIC_MISQP                2049
#define ZQ_PARAM_MIP_HEURISTIC_LOCALSEARCH          2054
#define ZQ_PARAM_MIP_HEURISTIC_DIVING               2042
#define ZQ_PARAM_MIP_HEURISTIC_LNS                  2045
#define ZQ_PARAM_MIP_CUTTING_PLANE                  2043
#define ZQ_PARAM_MIP_CUTFACTOR                      2035
#define ZQ_PARAM_MIP_KNAPSACK                       2016
#define ZQ_PARAM_MIP_ZEROHALF                       2036
#define ZQ_PARAM_MIP_MIR                            2037
#define ZQ_PARAM_MIP_CLIQUE                         2038
#define ZQ_PARAM_MIP_GOMORY                         2051
#define ZQ_PARAM_MIP_LIFTPROJECT                    2047
#define ZQ_PARAM_MIP_CUT_PROBING                    2052
#define ZQ_PARAM_MIP_CUT_FLOWCOVER                  2053
#define ZQ_PARAM_MIP_CUT_STRATEGY                   4007
#define ZQ_PARAM_MIP_MULTISTART                     2046
#define ZQ_PARAM_MIP_RESTART                        2050
#define ZQ_PARAM_MIP_NUMTHREADS                     2048
/* Multistart, multi-algorithm, tuner and thread options */
#define ZQ_PARAM_MS_ENABLE                          1033
#define ZQ_PARAM_MS_MAXSOLVES                       1034
#define ZQ_PARAM_MS_MAXBNDRANGE                     1035
#define ZQ_PARAM_MS_STARTPTRANGE                    1055
#define ZQ_PARAM_MS_MAXTIME_CPU                     1036
#define ZQ_PARAM_MS_MAXTIME_REAL                    1037
#define ZQ_PARAM_MS_NUM_TO_SAVE                     1051
#define ZQ_PARAM_MS_SAVETOL                         1052
#define ZQ_PARAM_MS_TERMINATE                       1054
#define ZQ_PARAM_MS_SEED                            1066
#define ZQ_PARAM_MS_OUTSUB                          1068
#define ZQ_PARAM_MS_DETERMINISTIC                   1078
#define ZQ_PARAM_MS_INITPT_CLUSTER                  1149
#define ZQ_PARAM_MA_TERMINATE                       1063
#define ZQ_PARAM_MA_MAXTIME_CPU                     1064
#define ZQ_PARAM_MA_MAXTIME_REAL                    1065
#define ZQ_PARAM_MA_OUTSUB                          1067
#define ZQ_PARAM_TUNER                              1070
#define ZQ_PARAM_TUNER_OPTIONSFILE                  1071
#define ZQ_PARAM_TUNER_MAXTIME_CPU                  1072
#define ZQ_PARAM_TUNER_MAXTIME_REAL                 1073
#define ZQ_PARAM_TUNER_OUTSUB                       1074
#define ZQ_PARAM_TUNER_TERMINATE                    1075
#define ZQ_PARAM_NUMTHREADS                         1133
#define ZQ_PARAM_CONCURRENT_EVALS                   1134
#define ZQ_PARAM_BLAS_NUMTHREADS                    1135
#define ZQ_PARAM_LINSOLVER_NUMTHREADS               1136
#define ZQ_PARAM_MS_NUMTHREADS                      1137
#define ZQ_PARAM_CONIC_NUMTHREADS                   1138
#define ZQ_PARAM_FINDIFF_NUMTHREADS                 1141
#define ZQ_PARAM_PAR_NUMTHREADS                     3001
#define ZQ_PARAM_PAR_CONCURRENT_EVALS               3002
#define ZQ_PARAM_PAR_BLASNUMTHREADS                 3003
#define ZQ_PARAM_PAR_LSNUMTHREADS                   3004
#define ZQ_PARAM_PAR_MSNUMTHREADS                   3005
#define ZQ_PARAM_PAR_CONICNUMTHREADS                3006

/* Sets an integer or double option by identifier. 0, or -516 (bad context),
   -515 (error state, or the context is being solved), -521 (unknown id). */
ZQ_API int ZQL_set_int_param(ZQ_context_ptr zq, int param_id, int value);
ZQ_API int ZQL_set_double_param(ZQ_context_ptr zq, int param_id, double value);
/* Sets a string option by identifier (a copy of value is kept). 0, or -516,
   -1 (value NULL or empty), -2 (not a string option). */
ZQ_API int ZQL_set_char_param(ZQ_context_ptr zq, int param_id, const char* value);
/* Reads an integer or double option by identifier. 0, or -516, -521. */
ZQ_API int ZQL_get_int_param(ZQ_context_ptr zq, int param_id, int* value);
ZQ_API int ZQL_get_double_param(ZQ_context_ptr zq, int param_id, double* value);

/* Option queries. Buffer sizes count the terminating zero; a buffer too
   small, an unknown identifier or name gives -521 and leaves the output
   untouched. */
ZQ_API int ZQL_get_param_name(ZQ_context_ptr zq, int param_id, char* buf, size_t buf_size);
ZQ_API int ZQL_get_param_doc(ZQ_context_ptr zq, int param_id, char* buf, size_t buf_size);
ZQ_API int ZQL_get_param_type(ZQ_context_ptr zq, int param_id, int* type);
ZQ_API int ZQL_get_num_param_values(ZQ_context_ptr zq, int param_id, int* num_values);
ZQ_API int ZQL_get_param_value_doc(ZQ_context_ptr zq, int param_id, int value_index, char* buf,
                                   size_t buf_size);
ZQ_API int ZQL_get_param_id(ZQ_context_ptr zq, const char* name, int* param_id);
/* Writes the release text, cut to length characters, into buffer[0..length]
   (the buffer holds length + 1 bytes); an empty text when length <= 0. */
ZQ_API void ZQL_get_release(int length, char* buffer);

/* Puts every option back to its default. 0, or -516. */
ZQ_API int ZQL_reset_params_to_defaults(ZQ_context_ptr zq);

ZQ_API int ZQ_set_int_param(ZQ_context_ptr zq, int param_id, int value);
ZQ_API int ZQ_set_double_param(ZQ_context_ptr zq, int param_id, double value);
ZQ_API int ZQ_set_char_param(ZQ_context_ptr zq, int param_id, const char* value);
ZQ_API int ZQ_get_int_param(ZQ_context_ptr zq, int param_id, int* value);
ZQ_API int ZQ_get_double_param(ZQ_context_ptr zq, int param_id, double* value);
ZQ_API int ZQ_get_param_name(ZQ_context_ptr zq, int param_id, char* buf, size_t buf_size);
ZQ_API int ZQ_get_param_doc(ZQ_context_ptr zq, int param_id, char* buf, size_t buf_size);
ZQ_API int ZQ_get_param_type(ZQ_context_ptr zq, int param_id, int* type);
ZQ_API int ZQ_get_num_param_values(ZQ_context_ptr zq, int param_id, int* num_values);
ZQ_API int ZQ_get_param_value_doc(ZQ_context_ptr zq, int param_id, int value_index, char* buf,
                                  size_t buf_size);
ZQ_API int ZQ_get_param_id(ZQ_context_ptr zq, const char* name, int* param_id);
ZQ_API int ZQ_reset_params_to_defaults(ZQ_context_ptr zq);

/* ------------------------------------------------------------------------
 * Model definition
 * ------------------------------------------------------------------------ */

/* ---- Variables ---- */
/* Variables are numbered 0 ... n-1 in the order they were added. List forms
   take a count, an index list and one value per index; _all forms one value
   per variable; singular forms one index and one value. Bounds must be
   finite; +/-1.7976931348623157e308 stands for an infinite bound. */

/* Appends nV variables (continuous, bounds -/+1.7976931348623157e308, initial
   value 0) and writes their indices into indexVars when it is not NULL. */
ZQ_API int ZQ_add_vars(ZQ_context_ptr zq, int nV, int* indexVars);
/* Appends one variable; writes its index into *indexVar when not NULL. */
ZQ_API int ZQ_add_var(ZQ_context_ptr zq, int* indexVar);
/* Writes the number of variables into *nV. */
ZQ_API int ZQ_get_number_vars(ZQ_context_ptr zq, int* nV);

/* Sets lower bounds; stops at the first bad entry (the earlier ones stay). */
ZQ_API int ZQ_set_var_lobnds(ZQ_context_ptr zq, int nV, const int* indexVars, const double* xLoBnds);
/* Sets the lower bounds of all variables. */
ZQ_API int ZQ_set_var_lobnds_all(ZQ_context_ptr zq, const double* xLoBnds);
/* Sets the lower bound of one variable. */
ZQ_API int ZQ_set_var_lobnd(ZQ_context_ptr zq, int indexVar, double xLoBnd);
/* Sets upper bounds; stops at the first bad entry (the earlier ones stay). */
ZQ_API int ZQ_set_var_upbnds(ZQ_context_ptr zq, int nV, const int* indexVars, const double* xUpBnds);
/* Sets the upper bounds of all variables. */
ZQ_API int ZQ_set_var_upbnds_all(ZQ_context_ptr zq, const double* xUpBnds);
/* Sets the upper bound of one variable. */
ZQ_API int ZQ_set_var_upbnd(ZQ_context_ptr zq, int indexVar, double xUpBnd);
/* Fixes variables: both bounds become the value. */
ZQ_API int ZQ_set_var_fxbnds(ZQ_context_ptr zq, int nV, const int* indexVars, const double* xFxBnds);
/* Fixes all variables at the given values. */
ZQ_API int ZQ_set_var_fxbnds_all(ZQ_context_ptr zq, const double* xFxBnds);
/* Fixes one variable at the value. */
ZQ_API int ZQ_set_var_fxbnd(ZQ_context_ptr zq, int indexVar, double xFxBnd);

/* Sets variable types (0 continuous, 1 integer, 2 binary; type 2 also sets
   the bounds to 0 and 1); stops at the first bad entry. */
ZQ_API int ZQ_set_var_types(ZQ_context_ptr zq, int nV, const int* indexVars, const int* xTypes);
/* Sets the types of all variables. */
ZQ_API int ZQ_set_var_types_all(ZQ_context_ptr zq, const int* xTypes);
/* Sets the type of one variable. */
ZQ_API int ZQ_set_var_type(ZQ_context_ptr zq, int indexVar, int xType);

/* Copies the lower bounds of the listed variables into bounds. */
ZQ_API int ZQ_get_var_lobnds(ZQ_context_ptr zq, int nV, const int* indexVars, double* bounds);
/* Copies the lower bounds of all variables. */
ZQ_API int ZQ_get_var_lobnds_all(ZQ_context_ptr zq, double* bounds);
/* Copies the lower bound of one variable into *bound. */
ZQ_API int ZQ_get_var_lobnd(ZQ_context_ptr zq, int indexVar, double* bound);
/* Copies the upper bounds of the listed variables into bounds. */
ZQ_API int ZQ_get_var_upbnds(ZQ_context_ptr zq, int nV, const int* indexVars, double* bounds);
/* Copies the upper bounds of all variables. */
ZQ_API int ZQ_get_var_upbnds_all(ZQ_context_ptr zq, double* bounds);
/* Copies the upper bound of one variable into *bound. */
ZQ_API int ZQ_get_var_upbnd(ZQ_context_ptr zq, int indexVar, double* bound);
/* Copies the fixed values (the lower bounds) of the listed variables. */
ZQ_API int ZQ_get_var_fxbnds(ZQ_context_ptr zq, int nV, const int* indexVars, double* bounds);
/* Copies the fixed values (the lower bounds) of all variables. */
ZQ_API int ZQ_get_var_fxbnds_all(ZQ_context_ptr zq, double* bounds);
/* Copies the fixed value (the lower bound) of one variable into *bound. */
ZQ_API int ZQ_get_var_fxbnd(ZQ_context_ptr zq, int indexVar, double* bound);
/* Copies the types of the listed variables (nV at most n). */
ZQ_API int ZQ_get_var_types(ZQ_context_ptr zq, int nV, const int* indexVars, int* xTypes);
/* Copies the types of all variables. */
ZQ_API int ZQ_get_var_types_all(ZQ_context_ptr zq, int* xTypes);
/* Copies the type of one variable into *xType. */
ZQ_API int ZQ_get_var_type(ZQ_context_ptr zq, int indexVar, int* xType);


/* ---- Variable attributes and MIP properties ---- */
/* Each family has three forms: the list form sets the entries of the nV
   variables indexVars[k] from the values at position k; the _all form
   takes one value per variable (0 ... n-1); the singular form sets one
   variable. They need variables (ZQ_add_vars) and return 0 or a negative
   code; a failing list stops at the bad entry and keeps the earlier ones. */

/* Honour-bounds value that lets the iterates violate a variable's bounds
   (1: every iterate satisfies them; 2: the initial point does). */
#define ZQ_HONORBNDS_NO (0)

/* Marks variables that occur only linearly (1) or makes no statement (0;
   other values become 0 after a message). Refused after a solve. */
ZQ_API int ZQ_set_var_properties_all(ZQ_context_ptr zq, const int* varProperties);
/* List form of ZQ_set_var_properties_all. */
ZQ_API int ZQ_set_var_properties(ZQ_context_ptr zq, int nV, const int* indexVars, const int* varProperties);
/* Singular form of ZQ_set_var_properties_all. */
ZQ_API int ZQ_set_var_property(ZQ_context_ptr zq, int indexVar, int varProperty);

/* Per-variable feasibility tolerances; 0 or below selects the common one. */
ZQ_API int ZQ_set_var_feastols_all(ZQ_context_ptr zq, const double* xFeasTols);
/* List form of ZQ_set_var_feastols_all. */
ZQ_API int ZQ_set_var_feastols(ZQ_context_ptr zq, int nV, const int* indexVars, const double* xFeasTols);
/* Singular form of ZQ_set_var_feastols_all. */
ZQ_API int ZQ_set_var_feastol(ZQ_context_ptr zq, int indexVar, double xFeasTol);

/* Scale factors and centres: the solve works with (x - centre) / factor.
   Either array may be NULL, not both; a factor that is not positive
   becomes 1.0 after a warning. */
ZQ_API int ZQ_set_var_scalings_all(ZQ_context_ptr zq, const double* xScaleFactors, const double* xScaleCenters);
/* List form of ZQ_set_var_scalings_all. */
ZQ_API int ZQ_set_var_scalings(ZQ_context_ptr zq, int nV, const int* indexVars, const double* xScaleFactors,
                               const double* xScaleCenters);
/* Singular form of ZQ_set_var_scalings_all. */
ZQ_API int ZQ_set_var_scaling(ZQ_context_ptr zq, int indexVar, double xScaleFactor, double xScaleCenter);

/* Variable names; the context keeps copies. */
ZQ_API int ZQ_set_var_names_all(ZQ_context_ptr zq, const char* const* xNames);
/* List form of ZQ_set_var_names_all. */
ZQ_API int ZQ_set_var_names(ZQ_context_ptr zq, int nV, const int* indexVars, const char* const* xNames);
/* Singular form of ZQ_set_var_names_all. */
ZQ_API int ZQ_set_var_name(ZQ_context_ptr zq, int indexVar, const char* xName);

/* Copies variable names into the buffers of bufferSize characters (a
   variable without a name reads as ""); a name that does not fit with its
   terminating zero gives ZQ_RC_BAD_SIZE. Nothing is written while no
   variable has a name. Errors leave the context usable. */
ZQ_API int ZQ_get_var_names_all(ZQ_context_ptr zq, int bufferSize, char** xNames);
/* List form of ZQ_get_var_names_all (nV at most n). */
ZQ_API int ZQ_get_var_names(ZQ_context_ptr zq, int nV, const int* indexVars, int bufferSize, char** xNames);
/* Singular form of ZQ_get_var_names_all. */
ZQ_API int ZQ_get_var_name(ZQ_context_ptr zq, int indexVar, int bufferSize, char* xName);

/* Honour-bounds values 0 (ZQ_HONORBNDS_NO), 1 or 2; other values become 0
   after a message. */
ZQ_API int ZQ_set_var_honorbnds_all(ZQ_context_ptr zq, const int* honorBnds);
/* List form of ZQ_set_var_honorbnds_all. */
ZQ_API int ZQ_set_var_honorbnds(ZQ_context_ptr zq, int nV, const int* indexVars, const int* honorBnds);
/* Singular form of ZQ_set_var_honorbnds_all. */
ZQ_API int ZQ_set_var_honorbnd(ZQ_context_ptr zq, int indexVar, int honorBnd);

/* Initial values of the next solve; a value that is not finite is skipped
   after a warning. */
ZQ_API int ZQ_set_var_primal_init_values_all(ZQ_context_ptr zq, const double* xInitVals);
/* List form of ZQ_set_var_primal_init_values_all. */
ZQ_API int ZQ_set_var_primal_init_values(ZQ_context_ptr zq, int nV, const int* indexVars, const double* xInitVals);
/* Singular form of ZQ_set_var_primal_init_values_all. */
ZQ_API int ZQ_set_var_primal_init_value(ZQ_context_ptr zq, int indexVar, double xInitVal);

/* Initial multipliers of the variable bounds; a value that is not finite
   is skipped after a warning. */
ZQ_API int ZQ_set_var_dual_init_values_all(ZQ_context_ptr zq, const double* lambdaInitVals);
/* List form of ZQ_set_var_dual_init_values_all. */
ZQ_API int ZQ_set_var_dual_init_values(ZQ_context_ptr zq, int nV, const int* indexVars,
                                       const double* lambdaInitVals);
/* Singular form of ZQ_set_var_dual_init_values_all. */
ZQ_API int ZQ_set_var_dual_init_value(ZQ_context_ptr zq, int indexVar, double lambdaInitVal);

/* Branching priorities: a positive value on an integer or binary variable
   is kept, any other entry becomes 0 (no priority). */
ZQ_API int ZQ_set_mip_branching_priorities_all(ZQ_context_ptr zq, const int* xPriorities);
/* List form of ZQ_set_mip_branching_priorities_all. */
ZQ_API int ZQ_set_mip_branching_priorities(ZQ_context_ptr zq, int nV, const int* indexVars, const int* xPriorities);
/* Singular form of ZQ_set_mip_branching_priorities_all. */
ZQ_API int ZQ_set_mip_branching_priority(ZQ_context_ptr zq, int indexVar, int xPriority);

/* Integer-variable strategies (-1 use the option mip_intvar_strategy, 0
   none, 1 relax, 2 complementarity form) of integer or binary variables;
   continuous variables are skipped after a warning. */
ZQ_API int ZQ_set_mip_intvar_strategies_all(ZQ_context_ptr zq, const int* xStrategies);
/* List form of ZQ_set_mip_intvar_strategies_all. */
ZQ_API int ZQ_set_mip_intvar_strategies(ZQ_context_ptr zq, int nV, const int* indexVars, const int* xStrategies);
/* Singular form of ZQ_set_mip_intvar_strategies_all. */
ZQ_API int ZQ_set_mip_intvar_strategy(ZQ_context_ptr zq, int indexVar, int xStrategy);

/* Start point of the mixed-integer search; a value that is not finite is
   skipped after a warning. */
ZQ_API int ZQ_set_mip_var_primal_init_values_all(ZQ_context_ptr zq, const double* xInitVals);
/* List form of ZQ_set_mip_var_primal_init_values_all. */
ZQ_API int ZQ_set_mip_var_primal_init_values(ZQ_context_ptr zq, int nV, const int* indexVars,
                                             const double* xInitVals);
/* Singular form of ZQ_set_mip_var_primal_init_values_all. */
ZQ_API int ZQ_set_mip_var_primal_init_value(ZQ_context_ptr zq, int indexVar, double xInitVal);


/* ---- Constraints ---- */
/* Constraints lo_i <= c_i(x) <= up_i are numbered 0 ... m-1 in the order
   they were added. Forms as for the variables. */

/* Appends nC constraints (bounds -/+1.7976931348623157e308, no structure) and
   writes their indices into indexCons when it is not NULL. */
ZQ_API int ZQ_add_cons(ZQ_context_ptr zq, int nC, int* indexCons);
/* Appends one constraint; writes its index into *indexCon when not NULL. */
ZQ_API int ZQ_add_con(ZQ_context_ptr zq, int* indexCon);
/* Writes the number of constraints into *nC. */
ZQ_API int ZQ_get_number_cons(ZQ_context_ptr zq, int* nC);

/* Sets lower bounds; stops at the first bad entry (the earlier ones stay). */
ZQ_API int ZQ_set_con_lobnds(ZQ_context_ptr zq, int nC, const int* indexCons, const double* cLoBnds);
/* Sets the lower bounds of all constraints. */
ZQ_API int ZQ_set_con_lobnds_all(ZQ_context_ptr zq, const double* cLoBnds);
/* Sets the lower bound of one constraint. */
ZQ_API int ZQ_set_con_lobnd(ZQ_context_ptr zq, int indexCon, double cLoBnd);
/* Sets upper bounds; stops at the first bad entry (the earlier ones stay). */
ZQ_API int ZQ_set_con_upbnds(ZQ_context_ptr zq, int nC, const int* indexCons, const double* cUpBnds);
/* Sets the upper bounds of all constraints. */
ZQ_API int ZQ_set_con_upbnds_all(ZQ_context_ptr zq, const double* cUpBnds);
/* Sets the upper bound of one constraint. */
ZQ_API int ZQ_set_con_upbnd(ZQ_context_ptr zq, int indexCon, double cUpBnd);
/* Makes constraints equalities: both bounds become the value. */
ZQ_API int ZQ_set_con_eqbnds(ZQ_context_ptr zq, int nC, const int* indexCons, const double* cEqBnds);
/* Makes all constraints equalities at the given values. */
ZQ_API int ZQ_set_con_eqbnds_all(ZQ_context_ptr zq, const double* cEqBnds);
/* Makes one constraint an equality at the value. */
ZQ_API int ZQ_set_con_eqbnd(ZQ_context_ptr zq, int indexCon, double cEqBnd);

/* Sets convexity properties (bit sets 0 ... 127: 1 convex, 2 concave);
   refused after a solve; stops at the first bad entry. */
ZQ_API int ZQ_set_con_properties(ZQ_context_ptr zq, int nC, const int* indexCons, const int* cProperties);
/* Sets the properties of all constraints. */
ZQ_API int ZQ_set_con_properties_all(ZQ_context_ptr zq, const int* cProperties);
/* Sets the property of one constraint. */
ZQ_API int ZQ_set_con_property(ZQ_context_ptr zq, int indexCon, int cProperty);

/* Copies the lower bounds of the listed constraints into cLoBnds. */
ZQ_API int ZQ_get_con_lobnds(ZQ_context_ptr zq, int nC, const int* indexCons, double* cLoBnds);
/* Copies the lower bounds of all constraints. */
ZQ_API int ZQ_get_con_lobnds_all(ZQ_context_ptr zq, double* cLoBnds);
/* Copies the lower bound of one constraint into *cLoBnd. */
ZQ_API int ZQ_get_con_lobnd(ZQ_context_ptr zq, int indexCon, double* cLoBnd);
/* Copies the upper bounds of the listed constraints into cUpBnds. */
ZQ_API int ZQ_get_con_upbnds(ZQ_context_ptr zq, int nC, const int* indexCons, double* cUpBnds);
/* Copies the upper bounds of all constraints. */
ZQ_API int ZQ_get_con_upbnds_all(ZQ_context_ptr zq, double* cUpBnds);
/* Copies the upper bound of one constraint into *cUpBnd. */
ZQ_API int ZQ_get_con_upbnd(ZQ_context_ptr zq, int indexCon, double* cUpBnd);
/* Copies the equality values (the lower bounds) of the listed constraints. */
ZQ_API int ZQ_get_con_eqbnds(ZQ_context_ptr zq, int nC, const int* indexCons, double* cEqBnds);
/* Copies the equality values (the lower bounds) of all constraints. */
ZQ_API int ZQ_get_con_eqbnds_all(ZQ_context_ptr zq, double* cEqBnds);
/* Copies the equality value (the lower bound) of one constraint. */
ZQ_API int ZQ_get_con_eqbnd(ZQ_context_ptr zq, int indexCon, double* cEqBnd);
/* Copies structure types (-1 none, 0 callback, 1 linear, 2 quadratic,
   3 L2-norm) of the listed constraints (nC at most m); also on a context in
   error. */
ZQ_API int ZQ_get_con_types(ZQ_context_ptr zq, int nC, const int* indexCons, int* cTypes);
/* Copies the structure types of all constraints. */
ZQ_API int ZQ_get_con_types_all(ZQ_context_ptr zq, int* cTypes);
/* Copies the structure type of one constraint into *cType. */
ZQ_API int ZQ_get_con_type(ZQ_context_ptr zq, int indexCon, int* cType);


/* ---- Constraint attributes ---- */
/* Each family has three forms (list over nC constraints indexCons[k], _all
   over 0 ... m-1, singular), needs constraints (ZQ_add_cons) and returns 0
   or a negative code; a failing list keeps the entries before the bad one. */

/* Adds to the constants of the constraint bodies: at once before the first
   solve, at the next solve after one. A value that is not finite gives
   ZQ_RC_BAD_CONSTRAINT. */
ZQ_API int ZQ_add_con_constants_all(ZQ_context_ptr zq, const double* constants);
/* List form of ZQ_add_con_constants_all. */
ZQ_API int ZQ_add_con_constants(ZQ_context_ptr zq, int nC, const int* indexCons, const double* constants);
/* Singular form of ZQ_add_con_constants_all. */
ZQ_API int ZQ_add_con_constant(ZQ_context_ptr zq, int indexCon, double constant);

/* After a solve only: the constants become 0 at the next solve (constants
   added since still count). */
ZQ_API int ZQ_del_con_constants_all(ZQ_context_ptr zq);
/* List form of ZQ_del_con_constants_all. */
ZQ_API int ZQ_del_con_constants(ZQ_context_ptr zq, int nC, const int* indexCons);
/* Singular form of ZQ_del_con_constants_all. */
ZQ_API int ZQ_del_con_constant(ZQ_context_ptr zq, int indexCon);

/* After a solve only: the constants become the values at the next solve,
   plus any constants added since that solve; a later change replaces an
   earlier one. */
ZQ_API int ZQ_chg_con_constants_all(ZQ_context_ptr zq, const double* constants);
/* List form of ZQ_chg_con_constants_all. */
ZQ_API int ZQ_chg_con_constants(ZQ_context_ptr zq, int nC, const int* indexCons, const double* constants);
/* Singular form of ZQ_chg_con_constants_all. */
ZQ_API int ZQ_chg_con_constant(ZQ_context_ptr zq, int indexCon, double constant);

/* Per-constraint feasibility tolerances; 0 or below selects the common one. */
ZQ_API int ZQ_set_con_feastols_all(ZQ_context_ptr zq, const double* cFeasTols);
/* List form of ZQ_set_con_feastols_all. */
ZQ_API int ZQ_set_con_feastols(ZQ_context_ptr zq, int nC, const int* indexCons, const double* cFeasTols);
/* Singular form of ZQ_set_con_feastols_all. */
ZQ_API int ZQ_set_con_feastol(ZQ_context_ptr zq, int indexCon, double cFeasTol);

/* Constraint scale factors; a factor that is not positive becomes 1.0
   after a warning. */
ZQ_API int ZQ_set_con_scalings_all(ZQ_context_ptr zq, const double* cScaleFactors);
/* List form of ZQ_set_con_scalings_all. */
ZQ_API int ZQ_set_con_scalings(ZQ_context_ptr zq, int nC, const int* indexCons, const double* cScaleFactors);
/* Singular form of ZQ_set_con_scalings_all. */
ZQ_API int ZQ_set_con_scaling(ZQ_context_ptr zq, int indexCon, double cScaleFactor);

/* Constraint names; the context keeps copies. */
ZQ_API int ZQ_set_con_names_all(ZQ_context_ptr zq, const char* const* cNames);
/* List form of ZQ_set_con_names_all. */
ZQ_API int ZQ_set_con_names(ZQ_context_ptr zq, int nC, const int* indexCons, const char* const* cNames);
/* Singular form of ZQ_set_con_names_all. */
ZQ_API int ZQ_set_con_name(ZQ_context_ptr zq, int indexCon, const char* cName);

/* Copies constraint names into the buffers of bufferSize characters (a
   constraint without a name reads as ""); a name that does not fit with
   its terminating zero gives ZQ_RC_BAD_SIZE. Nothing is written while no
   constraint has a name. Errors leave the context usable. */
ZQ_API int ZQ_get_con_names_all(ZQ_context_ptr zq, int bufferSize, char** cNames);
/* List form of ZQ_get_con_names_all (nC at most m). */
ZQ_API int ZQ_get_con_names(ZQ_context_ptr zq, int nC, const int* indexCons, int bufferSize, char** cNames);
/* Singular form of ZQ_get_con_names_all. */
ZQ_API int ZQ_get_con_name(ZQ_context_ptr zq, int indexCon, int bufferSize, char* cName);

/* Honour-bounds flags 0 (ZQ_HONORBNDS_NO) or 1 (the iterates satisfy the
   constraint's bounds); other values become 0 after a message. */
ZQ_API int ZQ_set_con_honorbnds_all(ZQ_context_ptr zq, const int* honorBnds);
/* List form of ZQ_set_con_honorbnds_all. */
ZQ_API int ZQ_set_con_honorbnds(ZQ_context_ptr zq, int nC, const int* indexCons, const int* honorBnds);
/* Singular form of ZQ_set_con_honorbnds_all. */
ZQ_API int ZQ_set_con_honorbnd(ZQ_context_ptr zq, int indexCon, int honorBnd);

/* Initial constraint multipliers; a value that is not finite is skipped
   after a warning. */
ZQ_API int ZQ_set_con_dual_init_values_all(ZQ_context_ptr zq, const double* lambdaInitVals);
/* List form of ZQ_set_con_dual_init_values_all. */
ZQ_API int ZQ_set_con_dual_init_values(ZQ_context_ptr zq, int nC, const int* indexCons,
                                       const double* lambdaInitVals);
/* Singular form of ZQ_set_con_dual_init_values_all. */
ZQ_API int ZQ_set_con_dual_init_value(ZQ_context_ptr zq, int indexCon, double lambdaInitVal);


/* ---- Complementarity constraints ---- */
/* Type of a complementarity pair: two non-negative variables, at least one
   of them zero at a solution. The only type accepted. */
#define ZQ_CCTYPE_VAR (0)

/* Declares all nCC pairs (indexComps1[k], indexComps2[k]) at once, before
   the first solve; a variable may appear in one pair only. A second call,
   a bad type or a bad variable is refused without putting the context in
   error, and then no pair is kept. */
ZQ_API int ZQ_set_compcons(ZQ_context_ptr zq, int nCC, const int* ccTypes, const int* indexComps1,
                           const int* indexComps2);
/* Writes the number of pairs. */
ZQ_API int ZQ_get_number_compcons(ZQ_context_ptr zq, int* nCC);

/* Per-pair feasibility tolerances (list over indexCompCons, _all,
   singular); 0 or below selects the common one. Need the pairs. */
ZQ_API int ZQ_set_compcon_feastols_all(ZQ_context_ptr zq, const double* ccFeasTols);
/* List form of ZQ_set_compcon_feastols_all. */
ZQ_API int ZQ_set_compcon_feastols(ZQ_context_ptr zq, int nCC, const int* indexCompCons, const double* ccFeasTols);
/* Singular form of ZQ_set_compcon_feastols_all. */
ZQ_API int ZQ_set_compcon_feastol(ZQ_context_ptr zq, int indexCompCon, double ccFeasTol);

/* Per-pair scale factors; a factor that is not positive becomes 1.0 after
   a warning. */
ZQ_API int ZQ_set_compcon_scalings_all(ZQ_context_ptr zq, const double* ccScaleFactors);
/* List form of ZQ_set_compcon_scalings_all. */
ZQ_API int ZQ_set_compcon_scalings(ZQ_context_ptr zq, int nCC, const int* indexCompCons,
                                   const double* ccScaleFactors);
/* Singular form of ZQ_set_compcon_scalings_all. */
ZQ_API int ZQ_set_compcon_scaling(ZQ_context_ptr zq, int indexCompCon, double ccScaleFactor);

/* Per-pair names; the context keeps copies. */
ZQ_API int ZQ_set_compcon_names_all(ZQ_context_ptr zq, const char* const* ccNames);
/* List form of ZQ_set_compcon_names_all. */
ZQ_API int ZQ_set_compcon_names(ZQ_context_ptr zq, int nCC, const int* indexCompCons, const char* const* ccNames);
/* Singular form of ZQ_set_compcon_names_all. */
ZQ_API int ZQ_set_compcon_name(ZQ_context_ptr zq, int indexCompCon, const char* ccName);


/* ---- Linear terms ---- */
/* Terms coef * x_j of a constraint, the objective or a residual. Repeated
   pairs are stored separately and summed at the solve. Constraint terms with
   coefficient 0.0 are not stored (their indices are checked when the list
   holds a nonzero coefficient); objective and residual terms are stored
   whatever their coefficient. Each call changes nothing when it fails.
   Deleting and changing are allowed only after a solve and take effect at
   the next solve; a change leaves the pair with exactly the new coefficient.
   Residual terms are refused after a solve. */

/* Adds constraint terms coefs[k] * x[indexVars[k]] to constraint indexCons[k]. */
ZQ_API int ZQ_add_con_linear_struct(ZQ_context_ptr zq, int64_t nnz, const int* indexCons,
                                    const int* indexVars, const double* coefs);
/* Adds terms to one constraint. */
ZQ_API int ZQ_add_con_linear_struct_one(ZQ_context_ptr zq, int64_t nnz, int indexCon,
                                        const int* indexVars, const double* coefs);
/* Adds one constraint term. */
ZQ_API int ZQ_add_con_linear_term(ZQ_context_ptr zq, int indexCon, int indexVar, double coef);
/* After a solve: the listed (constraint, variable) pairs lose their terms at
   the next solve. */
ZQ_API int ZQ_del_con_linear_struct(ZQ_context_ptr zq, int64_t nnz, const int* indexCons,
                                    const int* indexVars);
/* After a solve: deletes the terms of the listed variables in one constraint. */
ZQ_API int ZQ_del_con_linear_struct_one(ZQ_context_ptr zq, int64_t nnz, int indexCon,
                                        const int* indexVars);
/* After a solve: deletes the term of one (constraint, variable) pair. */
ZQ_API int ZQ_del_con_linear_term(ZQ_context_ptr zq, int indexCon, int indexVar);
/* After a solve: the listed pairs get the new coefficients at the next solve. */
ZQ_API int ZQ_chg_con_linear_struct(ZQ_context_ptr zq, int64_t nnz, const int* indexCons,
                                    const int* indexVars, const double* coefs);
/* After a solve: changes coefficients of the listed variables in one constraint. */
ZQ_API int ZQ_chg_con_linear_struct_one(ZQ_context_ptr zq, int64_t nnz, int indexCon,
                                        const int* indexVars, const double* coefs);
/* After a solve: changes the coefficient of one (constraint, variable) pair. */
ZQ_API int ZQ_chg_con_linear_term(ZQ_context_ptr zq, int indexCon, int indexVar, double coef);

/* Adds objective terms coefs[k] * x[indexVars[k]]. */
ZQ_API int ZQ_add_obj_linear_struct(ZQ_context_ptr zq, int nnz, const int* indexVars, const double* coefs);
/* Adds one objective term. */
ZQ_API int ZQ_add_obj_linear_term(ZQ_context_ptr zq, int indexVar, double coef);
/* After a solve: the listed variables lose their objective terms at the next solve. */
ZQ_API int ZQ_del_obj_linear_struct(ZQ_context_ptr zq, int nnz, const int* indexVars);
/* After a solve: deletes the objective term of one variable. */
ZQ_API int ZQ_del_obj_linear_term(ZQ_context_ptr zq, int indexVar);
/* After a solve: the listed variables get the new objective coefficients. */
ZQ_API int ZQ_chg_obj_linear_struct(ZQ_context_ptr zq, int nnz, const int* indexVars, const double* coefs);
/* After a solve: changes the objective coefficient of one variable. */
ZQ_API int ZQ_chg_obj_linear_term(ZQ_context_ptr zq, int indexVar, double coef);

/* Before any solve: adds residual terms coefs[k] * x[indexVars[k]] to residual indexRsds[k]. */
ZQ_API int ZQ_add_rsd_linear_struct(ZQ_context_ptr zq, int64_t nnz, const int* indexRsds,
                                    const int* indexVars, const double* coefs);
/* Before any solve: adds terms to one residual. */
ZQ_API int ZQ_add_rsd_linear_struct_one(ZQ_context_ptr zq, int64_t nnz, int indexRsd,
                                        const int* indexVars, const double* coefs);
/* Before any solve: adds one residual term. */
ZQ_API int ZQ_add_rsd_linear_term(ZQ_context_ptr zq, int indexRsd, int indexVar, double coef);


/* ---- Quadratic terms ---- */
/* Adds the terms coefs[k]*x[indexVars1[k]]*x[indexVars2[k]] to constraints
   indexCons[k]; a negative second index makes coefs[k]*x[indexVars1[k]] a
   linear term, zero coefficients are dropped. Before the first solve only.
   0 or a negative return code. */
ZQ_API int ZQ_add_con_quadratic_struct(ZQ_context_ptr zq, int64_t nnz, const int* indexCons,
                                       const int* indexVars1, const int* indexVars2,
                                       const double* coefs);
/* The same for nnz terms of the one constraint indexCon. */
ZQ_API int ZQ_add_con_quadratic_struct_one(ZQ_context_ptr zq, int64_t nnz, int indexCon,
                                           const int* indexVars1, const int* indexVars2,
                                           const double* coefs);
/* The same for one term of constraint indexCon. */
ZQ_API int ZQ_add_con_quadratic_term(ZQ_context_ptr zq, int indexCon, int indexVar1, int indexVar2,
                                     double coef);
/* Adds the objective terms coefs[k]*x[indexVars1[k]]*x[indexVars2[k]] (zero
   coefficients included; a negative second index makes a linear term).
   Before the first solve only. 0 or a negative return code. */
ZQ_API int ZQ_add_obj_quadratic_struct(ZQ_context_ptr zq, int64_t nnz, const int* indexVars1,
                                       const int* indexVars2, const double* coefs);
/* The same for one objective term. */
ZQ_API int ZQ_add_obj_quadratic_term(ZQ_context_ptr zq, int indexVar1, int indexVar2, double coef);


/* ---- L2-norm terms ---- */
/* Adds the term ||A x + b||_2 to constraint indexCon: A has nCoords rows and
   nnz entries coefs[k] at (indexCoords[k], indexVars[k]); b = constants
   (NULL: zero). An empty A adds the constant ||b||_2 instead. One such term
   per constraint, before the first solve only. 0 or a negative return code. */
ZQ_API int ZQ_add_con_L2norm(ZQ_context_ptr zq, int indexCon, int nCoords, int64_t nnz,
                             const int* indexCoords, const int* indexVars, const double* coefs,
                             const double* constants);


/* ---- Objective ---- */
/* Sets the goal: 0 minimise, 1 maximise. 0 or a negative return code. */
ZQ_API int ZQ_set_obj_goal(ZQ_context_ptr zq, int goal);
/* Marks the objective convex (bit value 1) or concave (bit value 2); values
   0 ... 127. Before the first solve only. 0 or a negative return code. */
ZQ_API int ZQ_set_obj_property(ZQ_context_ptr zq, int objProperty);
/* Adds to the objective constant (after a solve: at the next solve). 0 or a
   negative return code. */
ZQ_API int ZQ_add_obj_constant(ZQ_context_ptr zq, double constant);
/* After a solve: removes the objective constant at the next solve. 0 or a
   negative return code. */
ZQ_API int ZQ_del_obj_constant(ZQ_context_ptr zq);
/* After a solve: makes the objective constant `constant` (plus what is added
   before the next solve) at the next solve. 0 or a negative return code. */
ZQ_API int ZQ_chg_obj_constant(ZQ_context_ptr zq, double constant);
/* Sets the objective scale factor (a non-positive one means the default,
   1.0). 0 or a negative return code. */
ZQ_API int ZQ_set_obj_scaling(ZQ_context_ptr zq, double objScaleFactor);
/* Stores a copy of the objective name (NULL: no change). 0 or a negative
   return code. */
ZQ_API int ZQ_set_obj_name(ZQ_context_ptr zq, const char* objName);


/* ---- Residuals ---- */
/* Adds nR residuals of a least-squares model and writes their indices into
   indexRsds when it is not NULL. Before the first solve only. 0 or a
   negative return code. */
ZQ_API int ZQ_add_rsds(ZQ_context_ptr zq, int nR, int* indexRsds);
/* Adds one residual and writes its index into *indexRsd when not NULL. */
ZQ_API int ZQ_add_rsd(ZQ_context_ptr zq, int* indexRsd);
/* Adds constants[k] to the constant of residual indexRsds[k]. 0 or a
   negative return code. */
ZQ_API int ZQ_add_rsd_constants(ZQ_context_ptr zq, int nR, const int* indexRsds,
                                const double* constants);
/* The same for every residual, constants[i] to residual i. */
ZQ_API int ZQ_add_rsd_constants_all(ZQ_context_ptr zq, const double* constants);
/* The same for one residual. */
ZQ_API int ZQ_add_rsd_constant(ZQ_context_ptr zq, int indexRsd, double constant);


/* ---- Evaluation callback registration ---- */
/* The callback handle and the routine records are defined with the routine
   type under "Evaluation callbacks" below; the registration calls spell the
   routine type out with these tags, which makes it the type
   ZQ_eval_callback. */
struct ZQ_cb;
struct ZQ_eval_request;
struct ZQ_eval_result;

/* Creates a callback for the objective (evalObj nonzero) and the nC
   constraints indexCons, with the value routine funcCallback; *cb receives
   its handle. Before the first solve only. 0 or a negative return code. */
ZQ_API int ZQ_add_eval_callback(ZQ_context_ptr zq, int evalObj, int nC, const int* indexCons,
                                int (*funcCallback)(ZQ_context*, struct ZQ_cb*,
                                                    const struct ZQ_eval_request*,
                                                    struct ZQ_eval_result*, void*),
                                struct ZQ_cb** cb);
/* The same for the objective and every constraint. */
ZQ_API int ZQ_add_eval_callback_all(ZQ_context_ptr zq,
                                    int (*funcCallback)(ZQ_context*, struct ZQ_cb*,
                                                        const struct ZQ_eval_request*,
                                                        struct ZQ_eval_result*, void*),
                                    struct ZQ_cb** cb);
/* The same for the objective only (index -1) or the one constraint index. */
ZQ_API int ZQ_add_eval_callback_one(ZQ_context_ptr zq, int index,
                                    int (*funcCallback)(ZQ_context*, struct ZQ_cb*,
                                                        const struct ZQ_eval_request*,
                                                        struct ZQ_eval_result*, void*),
                                    struct ZQ_cb** cb);
/* Creates a least-squares callback for the nR residuals indexRsds with the
   residual routine rsdCallback; *cb receives its handle. Before the first
   solve only. 0 or a negative return code. */
ZQ_API int ZQ_add_lsq_eval_callback(ZQ_context_ptr zq, int nR, const int* indexRsds,
                                    int (*rsdCallback)(ZQ_context*, struct ZQ_cb*,
                                                       const struct ZQ_eval_request*,
                                                       struct ZQ_eval_result*, void*),
                                    struct ZQ_cb** cb);
/* The same for every residual. */
ZQ_API int ZQ_add_lsq_eval_callback_all(ZQ_context_ptr zq,
                                        int (*rsdCallback)(ZQ_context*, struct ZQ_cb*,
                                                           const struct ZQ_eval_request*,
                                                           struct ZQ_eval_result*, void*),
                                        struct ZQ_cb** cb);
/* The same for the one residual index. */
ZQ_API int ZQ_add_lsq_eval_callback_one(ZQ_context_ptr zq, int index,
                                        int (*rsdCallback)(ZQ_context*, struct ZQ_cb*,
                                                           const struct ZQ_eval_request*,
                                                           struct ZQ_eval_result*, void*),
                                        struct ZQ_cb** cb);
/* Objective-gradient pattern (nV = -1: dense), Jacobian pattern (nnzJ = -2:
   dense by constraint, -3: dense by variable) and the gradient routine of
   cb. A non-empty pattern is accepted once per callback. Before the first
   solve only. 0 or a negative return code. */
ZQ_API int ZQ_set_cb_grad(ZQ_context_ptr zq, struct ZQ_cb* cb, int nV, const int* objGradIndexVars,
                          int64_t nnzJ, const int* jacIndexCons, const int* jacIndexVars,
                          int (*gradCallback)(ZQ_context*, struct ZQ_cb*,
                                              const struct ZQ_eval_request*,
                                              struct ZQ_eval_result*, void*));
/* Hessian pattern, upper triangle (nnzH = -2: dense by rows, -3: dense by
   columns), and the Hessian routine of cb. A non-empty pattern is accepted
   once per callback. Before the first solve only. 0 or a negative return
   code. */
ZQ_API int ZQ_set_cb_hess(ZQ_context_ptr zq, struct ZQ_cb* cb, int64_t nnzH,
                          const int* hessIndexVars1, const int* hessIndexVars2,
                          int (*hess_callback)(ZQ_context*, struct ZQ_cb*,
                                               const struct ZQ_eval_request*,
                                               struct ZQ_eval_result*, void*));
/* Residual-Jacobian pattern (nnzJ = -2: dense by residual, -3: dense by
   variable) and the residual-Jacobian routine of cb. A non-empty pattern is
   accepted once per callback. Before the first solve only. 0 or a negative
   return code. */
ZQ_API int ZQ_set_cb_rsd_jac(ZQ_context_ptr zq, struct ZQ_cb* cb, int64_t nnzJ,
                             const int* jacIndexRsds, const int* jacIndexVars,
                             int (*rsdJacCallback)(ZQ_context*, struct ZQ_cb*,
                                                   const struct ZQ_eval_request*,
                                                   struct ZQ_eval_result*, void*));
/* Stores the pointer handed to every routine of cb. 0 or a negative return
   code. */
ZQ_API int ZQ_set_cb_user_params(ZQ_context_ptr zq, struct ZQ_cb* cb, void* userParams);
/* Stores the gradient option of cb: 0 decided at the solve, 1 exact, 2
   forward and 3 central differences of the library, 4 forward and 5 central
   differences of the host's routine. 0 or a negative return code. */
ZQ_API int ZQ_set_cb_gradopt(ZQ_context_ptr zq, struct ZQ_cb* cb, int gradopt);
/* Stores relative finite-difference steps of cb for the nV variables
   indexVars (0.0: use the option). 0 or a negative return code. */
ZQ_API int ZQ_set_cb_relstepsizes(ZQ_context_ptr zq, struct ZQ_cb* cb, int nV, const int* indexVars,
                                  const double* xRelStepSizes);
/* The same for every variable. */
ZQ_API int ZQ_set_cb_relstepsizes_all(ZQ_context_ptr zq, struct ZQ_cb* cb,
                                      const double* xRelStepSizes);
/* The same for one variable. */
ZQ_API int ZQ_set_cb_relstepsize(ZQ_context_ptr zq, struct ZQ_cb* cb, int indexVar,
                                 double xRelStepSize);
/* Getters of cb: number of constraints, of residuals, objective-gradient
   entries, Jacobian, residual-Jacobian and Hessian pattern entries. 0, or
   ZQ_RC_NULL_POINTER for a NULL cb (the context stays usable). */
ZQ_API int ZQ_get_cb_number_cons(ZQ_context_ptr zq, const struct ZQ_cb* cb, int* nC);
ZQ_API int ZQ_get_cb_number_rsds(ZQ_context_ptr zq, const struct ZQ_cb* cb, int* nR);
ZQ_API int ZQ_get_cb_objgrad_nnz(ZQ_context_ptr zq, const struct ZQ_cb* cb, int* nV);
ZQ_API int ZQ_get_cb_jacobian_nnz(ZQ_context_ptr zq, const struct ZQ_cb* cb, int64_t* nnzJ);
ZQ_API int ZQ_get_cb_rsd_jacobian_nnz(ZQ_context_ptr zq, const struct ZQ_cb* cb, int64_t* nnzJ);
ZQ_API int ZQ_get_cb_hessian_nnz(ZQ_context_ptr zq, const struct ZQ_cb* cb, int64_t* nnzH);



/* ------------------------------------------------------------------------
 * User routines
 * ------------------------------------------------------------------------ */

/* Older interface: installs (or, with NULL, removes) the output routine; its
   user pointer stays as it is. */
ZQ_API int ZQL_set_puts_callback(ZQ_context_ptr zq, ZQL_puts fn);
/* Current interface: installs the output routine with its user pointer; NULL
   sends the text to the screen or the log file again. 0, -516 or -515. */
ZQ_API int ZQ_set_puts_callback(ZQ_context_ptr zq, ZQL_puts fn, void* userParams);

/* ------------------------------------------------------------------------
 * Evaluation callbacks
 *
 * The host states the nonlinear parts of its model through evaluation
 * callbacks. Each callback carries up to five user routines of the form
 * ZQ_eval_callback; during a solve the library calls them with a request
 * (what to evaluate and where) and a result record whose buffers the routine
 * fills. Buffers a request does not use are NULL. Lengths follow the
 * callback's own lists: constraint values in the order of its constraint
 * list, objective-gradient entries in the order of its gradient pattern,
 * Jacobian, Hessian (upper triangle) and residual-Jacobian values in the
 * order of their patterns, residuals in the order of its residual list; the
 * Hessian-vector product has one entry per variable.
 * ------------------------------------------------------------------------ */

/* Evaluation types (the field type of ZQ_eval_request). */
#define ZQ_EVALFC        1  /* objective and constraint values (funcCallback) */
#define ZQ_EVALGA        2  /* objective gradient and Jacobian (gradCallback) */
#define ZQ_EVALH         3  /* Hessian of the Lagrangian (hess_callback) */
#define ZQ_NEWPOINT      6  /* a new iterate (new-point routine) */
#define ZQ_EVALHV        7  /* Hessian-vector product (hess_callback) */
#define ZQ_EVALH_NO_F    8  /* Hessian without the objective part */
#define ZQ_EVALHV_NO_F   9  /* Hessian-vector product without the objective part */
#define ZQ_EVALR        10  /* residual values (rsdCallback) */
#define ZQ_EVALRJ       11  /* residual Jacobian (rsdJacCallback) */
#define ZQ_EVALFCGA     12  /* values and first derivatives in one call (funcCallback) */

/* Handle of one callback: the address of the library's callback record.
   Owned by the model; the host never frees it. */
typedef struct ZQ_cb ZQ_cb;

/* What the library asks of a routine. Read only for the routine. */
typedef struct ZQ_eval_request {
  int type;                       /* evaluation type, ZQ_EVAL* */
  int threadNumber;               /* OpenMP thread making the request (0 outside parallel regions) */
  const double* x;                /* the point, one value per variable */
  const double* lambda;           /* Hessian requests: m constraint multipliers, then n bound multipliers */
  const double* objFactor;        /* Hessian requests: objective factor (1.0, or 0.0 for the _NO_F types) */
  const double* productVector;    /* Hessian-vector requests: the vector to multiply (n values) */
} ZQ_eval_request;

/* The buffers a routine fills (each NULL when the request does not use it). */
typedef struct ZQ_eval_result {
  double* obj;                    /* [1] objective value: ZQ_EVALFC, ZQ_EVALFCGA */
  double* c;                      /* [nC] constraint values: ZQ_EVALFC, ZQ_EVALFCGA */
  double* objGrad;                /* [nV] objective gradient: ZQ_EVALGA, ZQ_EVALFCGA */
  double* jac;                    /* [nnzJ] Jacobian values: ZQ_EVALGA, ZQ_EVALFCGA */
  double* hess;                   /* [nnzH] Hessian values: ZQ_EVALH, ZQ_EVALH_NO_F */
  double* hessVector;             /* [n] Hessian-vector product: ZQ_EVALHV, ZQ_EVALHV_NO_F */
  double* rsd;                    /* [nR] residual values: ZQ_EVALR */
  double* rsdJac;                 /* residual-Jacobian values: ZQ_EVALRJ */
} ZQ_eval_result;

/* A user evaluation routine. Returns 0 on success, ZQ_RC_USER_TERMINATION
   (-504) to stop the solve, ZQ_RC_EVAL_ERR (-502) when it cannot evaluate at
   this point, and any other negative value for a fatal error. */
typedef int (*ZQ_eval_callback)(ZQ_context* zq, ZQ_cb* cb,
                                const ZQ_eval_request* evalRequest,
                                ZQ_eval_result* evalResult, void* userParams);

/* ------------------------------------------------------------------------
 * Solve
 * ------------------------------------------------------------------------ */
/* Checks the model, loads it and solves it: the solve status (a
   ZQ_return_code), or a negative code when the model is refused. */
ZQ_API int ZQ_solve(ZQ_context_ptr zq);
/* Checks and loads the model without solving it (refreshes the derivative
   patterns after a change): 0, or the code of the refusal. */
ZQ_API int ZQ_update(ZQ_context_ptr zq);
/* Continuous solve of a defined problem from the point x [n] and the
   multipliers lambda [m + n], both updated in place, with the objective
   value written to *obj; evalStatus, c, objGrad, jac, hess, hessVector and
   userParams belong to the evaluation exchange. The solve status. */
ZQ_API int ZQL_solve(ZQ_context_ptr zq, double* x, double* lambda, int evalStatus, double* obj,
                     double* c, double* objGrad, double* jac, double* hess, double* hessVector,
                     void* userParams);
/* The mixed-integer solve, with the arguments of ZQL_solve: the MIP status. */
ZQ_API int ZQL_mip_solve(ZQ_context_ptr zq, double* x, double* lambda, int evalStatus, double* obj,
                         double* c, double* objGrad, double* jac, double* hess,
                         double* hessVector, void* userParams);
/* Prepares a context of the older interface for a new solve: x (app_n
   values, or NULL for a start point of the solver's choosing) and lambda
   (m + n multipliers, or NULL for zeros). 0, -516 or -515. */
ZQ_API int ZQL_restart(ZQ_context_ptr zq, const double* x, const double* lambda);

/* ------------------------------------------------------------------------
 * Results
 * ------------------------------------------------------------------------ */

/* ---- Solution and multipliers ---- */
/* Status (the return code), objective value, and when the arrays are given
   and exist the point x [n] and the multipliers lambda [m + n] (constraints
   first). 0 or -516. */
ZQ_API int ZQ_get_solution(ZQ_context_ptr zq, int* status, double* obj, double* x, double* lambda);
/* Objective value at the final point. 0, -516 or -515 (error state). */
ZQ_API int ZQ_get_obj_value(ZQ_context_ptr zq, double* obj);
/* Objective structure type: -1 none, 0 general, 1 linear, 2 quadratic. 0 or -516. */
ZQ_API int ZQ_get_obj_type(ZQ_context_ptr zq, int* objType);

/* Indexed getters come in three forms: _all (one value per item), list
   (nV/nC/nR indices and as many outputs) and singular. They return 0, -516,
   -515 (error state or call order), -526 (count negative or above the
   number of items), -517 (NULL array) or the index error of the family;
   nothing is written when the source array does not exist yet. */
/* Primal values (the final point; before a solve the initial point). Index error -528. */
ZQ_API int ZQ_get_var_primal_values_all(ZQ_context_ptr zq, double* values);
ZQ_API int ZQ_get_var_primal_values(ZQ_context_ptr zq, int nV, const int* indexVars, double* values);
ZQ_API int ZQ_get_var_primal_value(ZQ_context_ptr zq, int indexVar, double* value);
/* Multipliers of the variable bounds. Index error -528. */
ZQ_API int ZQ_get_var_dual_values_all(ZQ_context_ptr zq, double* values);
ZQ_API int ZQ_get_var_dual_values(ZQ_context_ptr zq, int nV, const int* indexVars, double* values);
ZQ_API int ZQ_get_var_dual_value(ZQ_context_ptr zq, int indexVar, double* value);
/* Multipliers of the constraints. Index error -510. */
ZQ_API int ZQ_get_con_dual_values_all(ZQ_context_ptr zq, double* values);
ZQ_API int ZQ_get_con_dual_values(ZQ_context_ptr zq, int nC, const int* indexCons, double* values);
ZQ_API int ZQ_get_con_dual_value(ZQ_context_ptr zq, int indexCon, double* value);


/* ---- Constraint and residual values, violations ---- */
/* Constraint values c(x) at the final point (indexed forms as above). Index
   error -510; the list and singular forms do not require constraints. */
ZQ_API int ZQ_get_con_values_all(ZQ_context_ptr zq, double* c);
ZQ_API int ZQ_get_con_values(ZQ_context_ptr zq, int nC, const int* indexCons, double* c);
ZQ_API int ZQ_get_con_value(ZQ_context_ptr zq, int indexCon, double* c);
/* Residual values at the final point. Index error -532. */
ZQ_API int ZQ_get_rsd_values_all(ZQ_context_ptr zq, double* r);
ZQ_API int ZQ_get_rsd_values(ZQ_context_ptr zq, int nR, const int* indexRsds, double* r);
ZQ_API int ZQ_get_rsd_value(ZQ_context_ptr zq, int indexRsd, double* r);
/* Violations of the variables at the current point: bound side (-1 below
   the lower bound, 1 above the upper bound, 0 within the tolerance),
   integrality side (-1 nearer the lower integer, 1 otherwise, 0 integral or
   continuous) and the violation; each output may be NULL. Index error -528. */
ZQ_API int ZQ_get_var_viols_all(ZQ_context_ptr zq, int* bndInfeas, int* intInfeas, double* viols);
ZQ_API int ZQ_get_var_viols(ZQ_context_ptr zq, int nV, const int* indexVars, int* bndInfeas,
                            int* intInfeas, double* viols);
ZQ_API int ZQ_get_var_viol(ZQ_context_ptr zq, int indexVar, int* bndInfeas, int* intInfeas, double* viol);
/* Violations of the constraint bounds: side and violation, each output may
   be NULL. Index error -510. */
ZQ_API int ZQ_get_con_viols_all(ZQ_context_ptr zq, int* infeas, double* viols);
ZQ_API int ZQ_get_con_viols(ZQ_context_ptr zq, int nC, const int* indexCons, int* infeas, double* viols);
ZQ_API int ZQ_get_con_viol(ZQ_context_ptr zq, int indexCon, int* infeas, double* viol);


/* ---- Derivatives, errors and statistics ---- */
/* Derivatives at the final point. 0, -516, -515 (error state) or -517
   naming the first NULL output; nothing is copied while the values do not
   exist. */
/* Number of variables in the objective-gradient pattern (-515 without a model). */
ZQ_API int ZQ_get_objgrad_nnz(ZQ_context_ptr zq, int* nnz);
/* The pattern's variables in increasing order and their gradient entries. */
ZQ_API int ZQ_get_objgrad_values(ZQ_context_ptr zq, int* indexVars, double* objGrad);
/* The dense objective gradient [n]. */
ZQ_API int ZQ_get_objgrad_values_all(ZQ_context_ptr zq, double* objGrad);
/* Number of Jacobian non-zeros. */
ZQ_API int ZQ_get_jacobian_nnz(ZQ_context_ptr zq, int64_t* nnz);
/* The Jacobian in coordinate form, grouped by constraint [nnz each]. */
ZQ_API int ZQ_get_jacobian_values(ZQ_context_ptr zq, int* indexCons, int* indexVars, double* jac);
/* Number of entries in one constraint's row (-510 for a bad index, writing 0). */
ZQ_API int ZQ_get_jacobian_nnz_one(ZQ_context_ptr zq, int indexCon, int* nnz);
/* One constraint's row: variable indices and values. */
ZQ_API int ZQ_get_jacobian_values_one(ZQ_context_ptr zq, int indexCon, int* indexVars, double* jac);
/* Number of residual-Jacobian non-zeros. */
ZQ_API int ZQ_get_rsd_jacobian_nnz(ZQ_context_ptr zq, int64_t* nnz);
/* The residual Jacobian in coordinate form [nnz each]. */
ZQ_API int ZQ_get_rsd_jacobian_values(ZQ_context_ptr zq, int* indexRsds, int* indexVars, double* rsdJac);
/* Number of Hessian non-zeros; 0 when no explicit Hessian is available. */
ZQ_API int ZQ_get_hessian_nnz(ZQ_context_ptr zq, int64_t* nnz);
/* Upper-triangle Hessian of the Lagrangian (rows, columns, values); 1 when
   no explicit Hessian is available. */
ZQ_API int ZQ_get_hessian_values(ZQ_context_ptr zq, int* indexVars1, int* indexVars2, double* hess);

/* Counts, times, errors and MIP statistics of the last solve. These check
   only the context (-516) and also answer on a context in the error state;
   a NULL output gives -517. 0 otherwise unless stated. */
ZQ_API int ZQ_get_number_rsds(ZQ_context_ptr zq, int* nR);
ZQ_API int ZQ_get_number_FC_evals(ZQ_context_ptr zq, int* numFCevals);
ZQ_API int ZQ_get_number_GA_evals(ZQ_context_ptr zq, int* numGAevals);
ZQ_API int ZQ_get_number_H_evals(ZQ_context_ptr zq, int* numHevals);
ZQ_API int ZQ_get_number_HV_evals(ZQ_context_ptr zq, int* numHVevals);
ZQ_API int ZQ_get_number_iters(ZQ_context_ptr zq, int* numIters);
ZQ_API int ZQ_get_number_cg_iters(ZQ_context_ptr zq, int* numCGiters);
/* Solve time in seconds (the MIP solve's after a mixed-integer solve). */
ZQ_API int ZQ_get_solve_time_cpu(ZQ_context_ptr zq, double* time);
ZQ_API int ZQ_get_solve_time_real(ZQ_context_ptr zq, double* time);
/* Final feasibility and optimality errors, absolute or divided by their scale. */
ZQ_API int ZQ_get_abs_feas_error(ZQ_context_ptr zq, double* absFeasError);
ZQ_API int ZQ_get_rel_feas_error(ZQ_context_ptr zq, double* relFeasError);
ZQ_API int ZQ_get_abs_opt_error(ZQ_context_ptr zq, double* absOptError);
ZQ_API int ZQ_get_rel_opt_error(ZQ_context_ptr zq, double* relOptError);
/* Branch-and-bound nodes, sub-problem solves and gaps of the last MIP solve.
   The solve count is that of the sub-problem solves of mip_method 2 and 4
   (the ones mip_maxsolves limits); under the tree search (mip_method 1), its
   sub-solves that are not LPs solved by the active set (0 for a MILP); 0
   under mixed-integer SQP (3). */
ZQ_API int ZQ_get_mip_number_nodes(ZQ_context_ptr zq, int* numNodes);
ZQ_API int ZQ_get_mip_number_solves(ZQ_context_ptr zq, int* numSolves);
ZQ_API int ZQ_get_mip_abs_gap(ZQ_context_ptr zq, double* absGap);
ZQ_API int ZQ_get_mip_rel_gap(ZQ_context_ptr zq, double* relGap);
/* Incumbent objective (written in any case); 1 when there is no incumbent. */
ZQ_API int ZQ_get_mip_incumbent_obj(ZQ_context_ptr zq, double* incObj);
/* Relaxation bound and objective of the last node of the MIP search. */
ZQ_API int ZQ_get_mip_relaxation_bnd(ZQ_context_ptr zq, double* relaxBound);
ZQ_API int ZQ_get_mip_lastnode_obj(ZQ_context_ptr zq, double* lastNodeObj);
/* Incumbent point [n]; 1 (nothing copied) when there is no incumbent. */
ZQ_API int ZQ_get_mip_incumbent_x(ZQ_context_ptr zq, double* x);
/* What the presolve proved: component (1 variable, 3 constraint, 0 none),
   index (-1 none), error code and violation; 1 when it proved the model
   infeasible or unbounded (negative error code), else 0. */
ZQ_API int ZQ_get_presolve_error(ZQ_context_ptr zq, int* component, int* index, int* error,
                                 double* viol);
/* The release text as ZQL_get_release writes it (buffer of length + 1
   bytes); -521 and an empty text when length <= 0. Needs no context. */
ZQ_API int ZQ_get_release(int length, char* release);

/* Older interface: nodes and sub-problem solves (counted as by
   ZQ_get_mip_number_solves) of the last MIP solve, or -516; absolute and
   relative gap, or -516.0. */
ZQ_API int ZQL_get_mip_num_nodes(ZQ_context_ptr zq);
ZQ_API int ZQL_get_mip_num_solves(ZQ_context_ptr zq);
ZQ_API double ZQL_get_mip_abs_gap(ZQ_context_ptr zq);
ZQ_API double ZQL_get_mip_rel_gap(ZQ_context_ptr zq);
/* Incumbent objective, relaxation bound and objective of the last node
   sub-problem of the last MIP solve, or -516.0. */
ZQ_API double ZQL_get_mip_incumbent_obj(ZQ_context_ptr zq);
ZQ_API double ZQL_get_mip_relaxation_bnd(ZQ_context_ptr zq);
ZQ_API double ZQL_get_mip_lastnode_obj(ZQ_context_ptr zq);
/* Copies the incumbent point [n] into x: 1, or 0 (x untouched) when the last
   MIP solve found no integer feasible point; -516, -517 for a NULL x. */
ZQ_API int ZQL_get_mip_incumbent_x(ZQ_context_ptr zq, double* x);


/* ---- Derivatives (older interface) ---- */
/* Compares the first derivatives with finite differences (finiteDiffMethod 1
   forward, 2 central), reporting differences above the absolute and relative
   thresholds. With the function and gradient routines set it evaluates them
   itself; with neither set it works by reverse communication: it returns 1
   (evaluate obj and c at x) or 2 (evaluate objGrad and jac at x), perturbing
   x in place, and is called again with evalStatus (0 success) and the
   values. 0 when the check passed, ZQ_RC_DERIV_CHECK_FAILED when it found a
   discrepancy, another negative code on an error. */
ZQ_API int ZQL_check_first_ders(ZQ_context_ptr zq, double* x, int finiteDiffMethod, double absThreshold,
                                double relThreshold, int evalStatus, double obj, const double* c,
                                const double* objGrad, const double* jac, void* userParams);
/* Relative finite-difference steps, one per variable (0: the default step),
   or NULL to clear them. 0, -516 or -515. */
ZQ_API int ZQL_set_findiff_relstepsizes(ZQ_context_ptr zq, const double* relStepSizes);


/* ------------------------------------------------------------------------
 * Options by name and options files
 * ------------------------------------------------------------------------ */

/* Set an option by name: any option name, alias or value word that an
   options file accepts (the string setter keeps value as one word; the
   integer setter passes its value as decimal text). 0 when set, 1 when the
   value or the name was refused (with a message), or -515, -516, -517.
   The name tuner_optionsfile reads that tuner options file
   (ZQL_load_tuner_file). */
ZQ_API int ZQL_set_char_param_by_name(ZQ_context_ptr zq, const char* name, const char* value);
ZQ_API int ZQL_set_int_param_by_name(ZQ_context_ptr zq, const char* name, int value);
/* Sets a double option by name. 0, or -515, -516 (also an unknown name). */
ZQ_API int ZQL_set_double_param_by_name(ZQ_context_ptr zq, const char* name, double value);
/* Sets an integer (value truncated toward zero) or double option by name.
   The result of the setter called, or -515, -516, -521 (unknown name). */
ZQ_API int ZQL_set_param_by_name(ZQ_context_ptr zq, const char* name, double value);
/* Read an option by name; *value is 0 unless the name is known. 0, or
   -516 (for the double getter also an unknown name), -521 (unknown integer
   option name), -517. */
ZQ_API int ZQL_get_int_param_by_name(ZQ_context_ptr zq, const char* name, int* value);
ZQ_API int ZQL_get_double_param_by_name(ZQ_context_ptr zq, const char* name, double* value);
/* Reads an options file (one option name and value per line, '#' starts a
   comment). 0, or -505 (cannot open), -515, -516, -517, -521 (a line was
   refused; the other lines keep their effect). */
ZQ_API int ZQL_load_param_file(ZQ_context_ptr zq, const char* path);
/* Writes every option with its documentation in a form that
   ZQL_load_param_file reads. 0, or -505 (cannot open or write), -516, -517. */
ZQ_API int ZQL_save_param_file(ZQ_context_ptr zq, const char* path);
/* Reads a tuner options file: the options and values the tuner explores.
   No option of the context changes; tuner_optionsfile receives the path when
   it is unset. 0, or -503, -505, -515, -516, -517, -521. */
ZQ_API int ZQL_load_tuner_file(ZQ_context_ptr zq, const char* path);

ZQ_API int ZQ_set_char_param_by_name(ZQ_context_ptr zq, const char* name, const char* value);
ZQ_API int ZQ_set_int_param_by_name(ZQ_context_ptr zq, const char* name, int value);
ZQ_API int ZQ_set_double_param_by_name(ZQ_context_ptr zq, const char* name, double value);
ZQ_API int ZQ_set_param_by_name(ZQ_context_ptr zq, const char* name, double value);
ZQ_API int ZQ_get_int_param_by_name(ZQ_context_ptr zq, const char* name, int* value);
ZQ_API int ZQ_get_double_param_by_name(ZQ_context_ptr zq, const char* name, double* value);
ZQ_API int ZQ_load_param_file(ZQ_context_ptr zq, const char* path);
ZQ_API int ZQ_save_param_file(ZQ_context_ptr zq, const char* path);
ZQ_API int ZQ_load_tuner_file(ZQ_context_ptr zq, const char* path);


/* ------------------------------------------------------------------------
 * One-shot loaders, MPS files and the other user routines
 * ------------------------------------------------------------------------ */

/* Load a whole model into a context made by ZQ_new that has no variables,
   constraints or residuals yet, through the definition calls: n variables
   with the linear objective objCoefs [n] (minimised) and bounds xLoBnds /
   xUpBnds [n]; m constraints with bounds cLoBnds / cUpBnds [m]; nnzJ linear
   constraint terms jacIndexCons / jacIndexVars / jacCoefs. Bound arrays may
   be NULL (the defaults stay), but not both constraint bound arrays when
   m > 0. 0, or the code of the first failing call; a context that already
   has a model gives ZQ_RC_ILLEGAL_CALL without going into the error state. */
ZQ_API int ZQ_load_lp(ZQ_context_ptr zq, int n, const double* objCoefs, const double* xLoBnds,
                      const double* xUpBnds, int m, const double* cLoBnds, const double* cUpBnds,
                      int64_t nnzJ, const int* jacIndexCons, const int* jacIndexVars,
                      const double* jacCoefs);
/* As ZQ_load_lp, then nnzH quadratic objective terms
   hessCoefs[k]*x[hessIndexVars1[k]]*x[hessIndexVars2[k]]. */
ZQ_API int ZQ_load_qp(ZQ_context_ptr zq, int n, const double* objCoefs, const double* xLoBnds,
                      const double* xUpBnds, int m, const double* cLoBnds, const double* cUpBnds,
                      int64_t nnzJ, const int* jacIndexCons, const int* jacIndexVars,
                      const double* jacCoefs, int64_t nnzH, const int* hessIndexVars1,
                      const int* hessIndexVars2, const double* hessCoefs);
/* As ZQ_load_qp, then nnzQ quadratic constraint terms
   quadCoefs[k]*x[quadIndexVars1[k]]*x[quadIndexVars2[k]] of constraint
   quadIndexCons[k]. */
ZQ_API int ZQ_load_qcqp(ZQ_context_ptr zq, int n, const double* objCoefs, const double* xLoBnds,
                        const double* xUpBnds, int m, const double* cLoBnds,
                        const double* cUpBnds, int64_t nnzJ, const int* jacIndexCons,
                        const int* jacIndexVars, const double* jacCoefs, int64_t nnzH,
                        const int* hessIndexVars1, const int* hessIndexVars2,
                        const double* hessCoefs, int64_t nnzQ, const int* quadIndexCons,
                        const int* quadIndexVars1, const int* quadIndexVars2,
                        const double* quadCoefs);

/* Reads a free-form MPS file (names without blanks; QUADOBJ or QMATRIX for
   a quadratic objective, QCMATRIX for quadratic constraints) into the empty
   model of a context made by ZQ_new. The result is a status, not a return
   code: ZQ_MPS_OK, ZQ_MPS_NOT_EMPTY, ZQ_MPS_DEFINITION_FAILED (a definition
   call failed and put the context in the error state) or ZQ_MPS_BAD_FILE
   (missing or malformed file); ZQ_RC_BAD_CONTEXT for a bad context. */
#define ZQ_MPS_OK                  0
#define ZQ_MPS_NOT_EMPTY           8
#define ZQ_MPS_DEFINITION_FAILED  16
#define ZQ_MPS_BAD_FILE           32
ZQ_API int ZQ_load_mps_file(ZQ_context_ptr zq, const char* fileName);
/* Writes the linear and quadratic parts of the model, its bounds, ranges,
   integrality and objective constant as an MPS file in the output directory
   (appended to when outappend is 1). 0; ZQ_RC_OPEN_FILE_ERR when the file
   cannot be opened or written; ZQ_RC_BAD_CONTEXT; ZQ_RC_NULL_POINTER for a
   NULL name. Nothing of the context changes. */
ZQ_API int ZQ_write_mps_file(ZQ_context_ptr zq, const char* fileName);

/* Routine called at each new iterate of the continuous algorithms with the
   point x [n] and the multipliers lambda [m + n] (also the form of the MIP
   node, user-cut, lazy-constraint and multistart process routines). >= 0
   continues; ZQ_RC_USER_TERMINATION stops; another negative value is a
   failure. */
typedef int (*ZQ_newpt_callback)(ZQ_context* zq, const double* x, const double* lambda,
                                 void* userParams);
typedef ZQ_newpt_callback ZQ_mip_node_callback;
typedef ZQ_newpt_callback ZQ_mip_usercuts_callback;
typedef ZQ_newpt_callback ZQ_mip_lazyconstraints_callback;
typedef ZQ_newpt_callback ZQ_ms_process_callback;
/* Multistart start point number nSolveNumber (from 1): the routine may
   overwrite x [n]; a negative result keeps the generated point. */
typedef int (*ZQ_ms_initpt_callback)(ZQ_context* zq, int nSolveNumber, double* x,
                                     const double* lambda, void* userParams);

/* Phases of the host's linear solver. */
#define ZQ_LINSOLVER_PHASE_INIT     0
#define ZQ_LINSOLVER_PHASE_ANALYZE  1
#define ZQ_LINSOLVER_PHASE_FACTOR   2
#define ZQ_LINSOLVER_PHASE_SOLVE    3
#define ZQ_LINSOLVER_PHASE_FREE     4

/* What the host's linear-solver routine is asked: a symmetric matrix of
   order n in compressed columns with 0-based indices. Valid for the call
   only. */
typedef struct ZQ_linsolver_request {
  int phase;                /* ZQ_LINSOLVER_PHASE_* */
  int linsysID;             /* the system (0 or 1); keep per-system state by it */
  int threadNumber;         /* OpenMP thread that calls */
  int n;                    /* order (0 in phases 0 and 4) */
  int n11;                  /* rows of the leading (1,1) block (0 in phases 0 and 4) */
  const double* rhs;        /* [n] right-hand side, phase 3 only */
  const double* values;     /* matrix values, phases 2 and 3 */
  const int* indexRows;     /* row index of each stored entry, phases 1 to 3 */
  const int64_t* ptrCols;   /* [n + 1] column starts, the last one the entry count, phases 1 to 3 */
} ZQ_linsolver_request;

/* What the routine fills. */
typedef struct ZQ_linsolver_result {
  double* solution;         /* [n] phase 3: zeros on entry, the solution on return */
  int negeig;               /* phase 2: negative eigenvalues of the factorised matrix (-1 on entry) */
  int poseig;               /* -1 on entry; not read */
  int size;                 /* n */
} ZQ_linsolver_result;

/* The host's linear solver: 0 on success; in phase 1 ZQ_RC_LINEAR_SOLVER_ERR
   hands the system to the library's own solver; any other negative value is
   a failure. */
typedef int (*ZQ_linsolver_callback)(ZQ_context* zq, const ZQ_linsolver_request* linsolverRequest,
                                     ZQ_linsolver_result* linsolverResult, void* userParams);

/* Install a routine with its user pointer; NULL switches the routine off.
   Accepted at any time outside a solve: 0, -516 or -515. A problem copy
   carries the new-point and linear-solver routines. */
ZQ_API int ZQ_set_newpt_callback(ZQ_context_ptr zq, ZQ_newpt_callback fn, void* userParams);
ZQ_API int ZQ_set_mip_node_callback(ZQ_context_ptr zq, ZQ_mip_node_callback fn, void* userParams);
ZQ_API int ZQ_set_mip_usercuts_callback(ZQ_context_ptr zq, ZQ_mip_usercuts_callback fn,
                                        void* userParams);
ZQ_API int ZQ_set_mip_lazyconstraints_callback(ZQ_context_ptr zq,
                                               ZQ_mip_lazyconstraints_callback fn,
                                               void* userParams);
ZQ_API int ZQ_set_ms_process_callback(ZQ_context_ptr zq, ZQ_ms_process_callback fn,
                                      void* userParams);
ZQ_API int ZQ_set_ms_initpt_callback(ZQ_context_ptr zq, ZQ_ms_initpt_callback fn,
                                     void* userParams);
ZQ_API int ZQ_set_linsolver_callback(ZQ_context_ptr zq, ZQ_linsolver_callback fn,
                                     void* userParams);


#ifdef __cplusplus
}
#endif

#endif /* ZOQUEL_H */
