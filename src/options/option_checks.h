// Validation of the options just before they are used: range checks that
// replace illegal values by fixed legal ones, and the checks of option
// combinations and model properties on the effective copies. None of them
// fails: every change prints its warning through zql_printf and the solve goes
// on. The callers hold the context mutex.
#pragma once

struct ZQ_context;

// The model facts that the dependency checks read. The solve hands them in
// from the model record of the current interface; a context of the older
// interface has no model record and passes NULL.
struct ZqModelFacts {
  int num_conic;          // number of L2-norm constraints
  int has_exact_grad;     // 1 when some evaluation callback has exact (or host-computed) gradients
  int uses_central_diff;  // 1 when some evaluation callback uses central finite differences
};

// Printed before the "Changing ..." line of every illegal value.
inline constexpr const char* szWarnIllegalValue = "WARNING:  Detected an illegal value for a user option.\n";

// Checks the range of every option slot, in a fixed order, and replaces each
// illegal value by the legal value its check names (not always the default).
// The multistart options are checked only when ms_enable is 1. maxtime_cpu and
// maxtime_real are lowered silently to the time limits of the multi-algorithm
// mode, the tuner and (with multistart) the multistart.
void chkspecs(ZQ_context* zq);

// What the range check does with the option at row `row` of kOptTable: the
// value that replaces one below the row's lower limit and the one that
// replaces one above its upper limit (NaN for a side without a check), and
// whether it runs only with ms_enable 1. `found` is false for an option
// without a range rule. The reference pages read it.
struct ZqRangeCorrection {
  bool found;
  double below;
  double above;
  bool multistart_only;
};
ZqRangeCorrection zqOptRangeCorrection(int row);

// Checks combinations of options and model facts on the effective copies of
// algorithm, hessopt, honorbnds, bar_feasible, linsolver and bar_penaltycons,
// and on the option slots otherwise; the solve driver calls it right after
// filling the effective copies from the options. `facts` is NULL for a
// context without a model record: then no L2-norm constraint exists and the
// one set of evaluation routines follows gradopt.
void chkspecdependencies(ZQ_context* zq, const ZqModelFacts* facts);

// Turns ms_deterministic off when ms_terminate or ms_initpt_cluster make a
// deterministic multistart impossible.
void chkMSspecdependencies(ZQ_context* zq);

// For a nonlinear MIP (linear == 0), turns mip_gomory off when the root
// relaxation is not solved by the interior-point direct algorithm.
void chkMIPspecdependencies(ZQ_context* zq, int linear);

// The four range tests. A value below (above) limit is replaced by
// replacement, after the warning lines naming the option as name. A NaN fails
// the lower tests. The double upper test is silent for maxtime_cpu and
// maxtime_real (any case): those are lowered to the meta-solvers' limits.
void chkIntLowerLimit(ZQ_context* zq, const char* name, int limit, int replacement, int* slot);
void chkIntUpperLimit(ZQ_context* zq, const char* name, int limit, int replacement, int* slot);
void chkDoubleLowerLimit(ZQ_context* zq, const char* name, double limit, double replacement, double* slot);
void chkDoubleUpperLimit(ZQ_context* zq, const char* name, double limit, double replacement, double* slot);
