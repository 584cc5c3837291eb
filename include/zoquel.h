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
/* A new context of the current interface, with its (empty) model: 0, or
   ZQ_RC_OUT_OF_MEMORY with *zq set to NULL. */
ZQ_API int ZQ_new(ZQ_context_ptr* zq);
/* Releases a context made by ZQ_new (model included) and sets *zq to NULL:
   0, or ZQ_RC_BAD_CONTEXT as ZQL_free. */
ZQ_API int ZQ_free(ZQ_context_ptr* zq);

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


/* ---- Variable attributes and MIP properties ---- */


/* ---- Constraints ---- */


/* ---- Constraint attributes ---- */


/* ---- Complementarity constraints ---- */


/* ---- Linear terms ---- */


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

/* ------------------------------------------------------------------------
 * Results
 * ------------------------------------------------------------------------ */

/* ---- Solution and multipliers ---- */


/* ---- Constraint and residual values, violations ---- */


/* ---- Derivatives, errors and statistics ---- */



#ifdef __cplusplus
}
#endif

#endif /* ZOQUEL_H */
