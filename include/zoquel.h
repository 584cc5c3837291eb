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
#define ZQ_RC_BAD_CONTEXT                    (-516)/* NULL context pointer or wrong magic number (Part 1.103) */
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
ZQ_API ZQ_context_ptr ZQL_new(void);
ZQ_API int ZQL_free(ZQ_context_ptr* zq);
ZQ_API int ZQ_new(ZQ_context_ptr* zq);
ZQ_API int ZQ_free(ZQ_context_ptr* zq);

/* ------------------------------------------------------------------------
 * Options
 * ------------------------------------------------------------------------ */

/* ------------------------------------------------------------------------
 * Model definition
 * ------------------------------------------------------------------------ */

/* ------------------------------------------------------------------------
 * User routines
 * ------------------------------------------------------------------------ */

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

/* ------------------------------------------------------------------------
 * Results
 * ------------------------------------------------------------------------ */

#ifdef __cplusplus
}
#endif

#endif /* ZOQUEL_H */
