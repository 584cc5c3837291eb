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
#define ZQ_RC_OPTIMAL_OR_SATISFACTORY        (0)  /* locally optimal, optimal (known convex), satisfactory ... */
#define ZQ_RC_FEAS_APPEARS_OPTIMAL           (-100)/* feasible point that cannot be improved and appears optimal */
#define ZQ_RC_FEAS_XTOL                      (-101)/* feasible point */
#define ZQ_RC_FEAS_NO_IMPROVE                (-102)/* feasible solution estimate cannot be improved */
#define ZQ_RC_FEAS_FTOL                      (-103)/* feasible point */
#define ZQ_RC_INFEASIBLE                     (-200)/* convergence to an infeasible point, or the problem was ... */
#define ZQ_RC_INFEAS_XTOL                    (-201)/* infeasible point */
#define ZQ_RC_INFEAS_NO_IMPROVE              (-202)/* current infeasible solution estimate cannot be improved */
#define ZQ_RC_INFEAS_MULTISTART              (-203)/* multistart found no primal feasible point */
#define ZQ_RC_INFEAS_CON_BOUNDS              (-204)/* infeasible with respect to the constraint bounds ... */
#define ZQ_RC_INFEAS_VAR_BOUNDS              (-205)/* infeasible with respect to the variable bounds */
#define ZQ_RC_UNBOUNDED                      (-300)/* problem appears unbounded (feasible iterate with ... */
#define ZQ_RC_UNBOUNDED_OR_INFEAS            (-301)/* unbounded or infeasible (presolve) */
#define ZQ_RC_ITER_LIMIT_FEAS                (-400)/* iteration limit reached at a feasible point (MIP: ... */
#define ZQ_RC_TIME_LIMIT_FEAS                (-401)/* time limit reached at a feasible point (MIP: integer ... */
#define ZQ_RC_FEVAL_LIMIT_FEAS               (-402)/* function evaluation limit reached at a feasible point */
#define ZQ_RC_MIP_EXPLORED_FEAS              (-403)/* all nodes explored, integer feasible point found (MISQP: ... */
#define ZQ_RC_MIP_FIRST_FEAS                 (-404)/* stopped at the first integer feasible point (mip_terminate) */
#define ZQ_RC_MIP_SOLVE_LIMIT_FEAS           (-405)/* subproblem solve limit reached, integer feasible point found */
#define ZQ_RC_MIP_NODE_LIMIT_FEAS            (-406)/* node limit reached, integer feasible point found */
#define ZQ_RC_ITER_LIMIT_INFEAS              (-410)/* iteration limit reached at an infeasible point (MIP: no ... */
#define ZQ_RC_TIME_LIMIT_INFEAS              (-411)/* time limit reached at an infeasible point (MIP: no ... */
#define ZQ_RC_FEVAL_LIMIT_INFEAS             (-412)/* function evaluation limit reached at an infeasible point */
#define ZQ_RC_MIP_EXPLORED_INFEAS            (-413)/* all nodes explored, no integer feasible point found */
#define ZQ_RC_MIP_SOLVE_LIMIT_INFEAS         (-415)/* subproblem solve limit reached, no integer feasible point */
#define ZQ_RC_MIP_NODE_LIMIT_INFEAS          (-416)/* node limit reached, no integer feasible point */
#define ZQ_RC_CALLBACK_ERR                   (-500)/* a user routine returned -500 or another negative value ... */
#define ZQ_RC_LP_SOLVER_ERR                  (-501)/* failure of an LP solver (loading, model creation, solve) */
#define ZQ_RC_EVAL_ERR                       (-502)/* a user routine returned -502, or values undefined at a point */
#define ZQ_RC_OUT_OF_MEMORY                  (-503)/* not enough memory */
#define ZQ_RC_USER_TERMINATION               (-504)/* a user routine returned -504, or an interrupt in the ... */
#define ZQ_RC_OPEN_FILE_ERR                  (-505)/* a file could not be opened (options, tuner options, ... */
#define ZQ_RC_BAD_VARS_OR_OBJ                (-506)/* older-interface problem definition with fewer than one ... */
#define ZQ_RC_BAD_CONSTRAINT                 (-507)/* bad constraint count, type, function type, property, ... */
#define ZQ_RC_BAD_JACOBIAN                   (-508)/* negative Jacobian size or a Jacobian index defined twice */
#define ZQ_RC_BAD_HESSIAN                    (-509)/* negative Hessian size or a Hessian index defined twice */
#define ZQ_RC_BAD_CON_INDEX                  (-510)/* constraint index out of range or given twice */
#define ZQ_RC_BAD_JAC_INDEX                  (-511)/* Jacobian index out of range */
#define ZQ_RC_BAD_HESS_INDEX                 (-512)/* Hessian index out of range or in the lower triangle */
#define ZQ_RC_BAD_CON_BOUND                  (-513)/* constraint bound undefined or beyond bndrange in the ... */
#define ZQ_RC_BAD_VAR_BOUND                  (-514)/* variable bound undefined or beyond bndrange in the wrong ... */
#define ZQ_RC_ILLEGAL_CALL                   (-515)/* interface function called out of order or after a solve */
#define ZQ_RC_BAD_CONTEXT                    (-516)/* NULL context pointer or wrong magic number */
#define ZQ_RC_NULL_POINTER                   (-517)/* a required pointer argument is NULL */
#define ZQ_RC_BAD_PARAM_INPUT                (-521)/* bad option identifier, name or value, bad derivative ... */
#define ZQ_RC_LINEAR_SOLVER_ERR              (-522)/* fatal failure of the sparse linear solver or of the user ... */
#define ZQ_RC_DERIV_CHECK_FAILED             (-523)/* the derivative check failed */
#define ZQ_RC_DERIV_CHECK_TERMINATE          (-524)/* the derivative check finished and derivcheck_terminate ... */
#define ZQ_RC_TUNER_TOO_MANY_COMBINATIONS    (-525)/* the number of tuner option combinations exceeds the ... */
#define ZQ_RC_BAD_SIZE                       (-526)/* negative or too large count of variables, constraints, ... */
#define ZQ_RC_BAD_VAR_TYPE                   (-527)/* bad variable type value */
#define ZQ_RC_BAD_VAR_INDEX                  (-528)/* variable index out of range or given twice */
#define ZQ_RC_BAD_OBJECTIVE                  (-529)/* bad objective coefficient, constant, goal, property or ... */
#define ZQ_RC_BAD_RESIDUAL                   (-531)/* residual coefficient or constant undefined */
#define ZQ_RC_BAD_RSD_INDEX                  (-532)/* residual index out of range or given twice */
#define ZQ_RC_INTERNAL_ERROR                 (-600)/* internal error (a sub-problem context or its work record ... */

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
ZQ_API int ZQ_new(ZQ_context_ptr* zq);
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
   or its product with a vector, and (called with the new-point request) the
   new-point, multistart-process and MIP node routines. evalRequestCode says
   what is asked (the ZQ_EVAL* / ZQ_NEWPOINT values); n, m, nnzJ and nnzH are
   the problem's sizes; x is the point and lambda the m + n multipliers; the
   routine fills the outputs of its request (obj, c [m], objGrad [n],
   jac [nnzJ], hessian [nnzH], hessVector [n]; the others may be NULL).
   Returns 0, ZQ_RC_USER_TERMINATION to stop, ZQ_RC_EVAL_ERR when it cannot
   evaluate at this point, or another negative value for a fatal error. */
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
ZQ_API int ZQL_set_newpt_callback(ZQ_context_ptr zq, ZQL_callback fn);
ZQ_API int ZQL_set_newpt_callback64(ZQ_context_ptr zq, ZQL_callback64 fn);
ZQ_API int ZQL_set_newpoint_callback(ZQ_context_ptr zq, ZQL_callback fn);
ZQ_API int ZQL_set_ms_process_callback(ZQ_context_ptr zq, ZQL_callback fn);
ZQ_API int ZQL_set_ms_process_callback64(ZQ_context_ptr zq, ZQL_callback64 fn);
ZQ_API int ZQL_set_ms_initpt_callback(ZQ_context_ptr zq, ZQL_ms_initpt_callback fn);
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
 * ------------------------------------------------------------------------ */

/* ------------------------------------------------------------------------
 * Model definition
 * ------------------------------------------------------------------------ */

/* ------------------------------------------------------------------------
 * User routines
 * ------------------------------------------------------------------------ */

/* Older interface: installs (or, with NULL, removes) the output routine; its
   user pointer stays as it is. */
ZQ_API int ZQL_set_puts_callback(ZQ_context_ptr zq, ZQL_puts fn);

/* ------------------------------------------------------------------------
 * Solve
 * ------------------------------------------------------------------------ */

/* ------------------------------------------------------------------------
 * Results
 * ------------------------------------------------------------------------ */

#ifdef __cplusplus
}
#endif

#endif /* ZOQUEL_H */
