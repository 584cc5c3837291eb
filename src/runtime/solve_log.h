// What a solve prints while it runs: the banner, the problem-characteristics
// header (which also counts the classes of variables and constraints into
// the context), the iteration lines of the algorithms, and the new-point
// file "zoquel_newpoint.log".
#pragma once

struct ZQ_context;

// Positions of the problem-header counters in ZqDriverState::head_counts.
enum ZqHeadCount : int {
  kHeadBoundedBelow = 0,   // variables bounded below only
  kHeadBoundedAbove,       // bounded above only
  kHeadBoundedBoth,        // bounded below and above (not fixed)
  kHeadFixed,
  kHeadFree,
  kHeadLinEq,              // linear equality constraints
  kHeadLinIneq,            // linear inequalities (all kinds)
  kHeadQuadEq,
  kHeadQuadIneq,
  kHeadGenEq,              // general nonlinear equalities
  kHeadGenIneq,
  kHeadNonlinEq,           // quadratic + general equalities
  kHeadNonlinIneq,         // quadratic + general inequalities
  kHeadAllEq,              // all equalities
  kHeadTwoSided,           // all two-sided inequalities
  kHeadNonlinTwoSided,     // two-sided quadratic + general inequalities
  kHeadInteger,
  kHeadBinary,
  kHeadNumCounts
};

// The release string as the reports print it (14 characters at most).
void zqReleaseText(char out[16]);

// Prints the banner; returns the result of its last zql_printf.
int printBanner(ZQ_context* zq);
// Counts the classes of the host's problem into the header counters and
// prints the "Problem Characteristics" block (with presolved columns when
// the presolve is on and the model is continuous or mip_method is 1 or 3).
void printHead(ZQ_context* zq);
// The counting of printHead alone, printing nothing.
void countHeadClasses(ZQ_context* zq);
// Column header of the iteration log and the line of the start point.
void printIterHead(ZQ_context* zq, int outlev, int iteration, double objective, double feasError);
// One iteration line; counters holds the iteration number and the number of
// function evaluations. Printed for an accepted step (result 1 or 4); any
// other step only at outlev 2 once the solve has finished.
void printIter(ZQ_context* zq, int outlev, const unsigned* counters, unsigned cgIterations, int stepResult,
               double objective, double feasError, double optError, double stepNorm);
// Writes one record of the new-point file: the current point, objective and
// multipliers (fromIncumbent 0) or the MIP incumbent (1, no multipliers).
void writeNewPoint(ZQ_context* zq, int fromIncumbent);
