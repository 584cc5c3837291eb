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


/* ---- Complementarity constraints ---- */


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


/* ---- L2-norm terms ---- */


/* ---- Objective ---- */


/* ---- Residuals ---- */


/* ---- Evaluation callback registration ---- */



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
