// Lift-and-project cuts after an interior-point solve of a MIP node
// sub-problem. For each integer variable k that is fractional at the iterate
// xbar, a cut-generating LP (CGLP) asks how far xbar is from a combination
// of a point of the relaxation with x_k <= pi0 and one with x_k >= pi0 + 1;
// its duals give a cut, lifted to the variables that sit at a bound and
// strengthened on the integer ones. The relaxation holds the active linear
// constraints, the bounds of the variables strictly inside their bounds and,
// from the second solve on, linearisations of the active convex nonlinear
// constraints at the two part points.
#pragma once

#include <functional>
#include <vector>

struct ZQ_context;

// An active linear constraint lo <= a.x <= up over the presolved variables,
// the body's constant taken off both finite sides (+-DBL_MAX where absent).
struct LiftProjectRow {
  std::vector<int> vars;
  std::vector<double> vals;
  double lo = 0.0, up = 0.0;
  double value = 0.0;  // a.xbar without the constant
};

// The relaxation of one generator run.
struct LiftProjectProblem {
  int n = 0;
  std::vector<double> xbar, lo, up;  // iterate and variable bounds
  std::vector<int> types;            // 0 continuous, 1 integer, 2 binary
  std::vector<int> select;           // 1 candidate, 2 inside its bounds, 0 within 0.01 of a bound
  std::vector<LiftProjectRow> rows;  // active linear constraints, in constraint order
  double bndrange = 1e20;
  double timeLimit = 1e8;            // seconds of each CGLP solve (at least 0.01)
  std::function<double()> remaining; // when set, gives that limit at each solve
};

// One row of a CGLP: lo <= c.y + lambda * L + t * T <= up.
struct CglpRow {
  std::vector<int> cols;
  std::vector<double> vals;
  double lambda = 0.0, t = 0.0;
  double lo = 0.0, up = 0.0;
};

// Appends the pairs of linearisation rows at the part points x1 and x2
// (presolved vectors); 0 on success, 1 when the candidate gives no cut.
using LiftProjectLinearizer = std::function<int(const double* x1, const double* x2, std::vector<CglpRow>* rows)>;

// What a run did, for inspection by the tests.
struct LiftProjectTrace {
  struct Candidate {
    int k = -1;
    double pi0 = 0.0;
    int solves = 0;
    double t = -1.0;           // t of the last solve
    int stored = 0;            // a cut went into the buffer
    std::vector<CglpRow> rows; // the CGLP of the first solve
  };
  std::vector<Candidate> candidates;
  std::vector<int> rowStatus;  // the shared row statuses at the end of the run
  int evaluations = 0;         // model evaluations at part points
  // The evaluation state of the context when the run started and ended.
  std::vector<double> xIn, xOut, cIn, cOut, gradIn, gradOut, jacIn, jacOut;
  double objIn = 0.0, objOut = 0.0;
};
// Records the runs of this thread into trace (none: nullptr).
void liftProjectSetTrace(LiftProjectTrace* trace);

// The CGLP of candidate k with disjunction x_k <= pi0 or x_k >= pi0 + 1
// over the problem's linear rows (pair 0, constraint pairs, bound pairs).
std::vector<CglpRow> liftProjectCglp(const LiftProjectProblem& p, int k, double pi0);

// Moves the term of every variable at a bound into the row's lambda
// coefficient (the variable is held at its bound value U_j in both parts);
// the entry stays for the lifting.
void liftProjectHoldAtBounds(const LiftProjectProblem& p, CglpRow* row);

// The cut g.x <= *beta over the presolved variables from the duals w of the
// CGLP rows, lifted to the variables at bounds and strengthened on the
// integer variables other than k.
void liftProjectCutFromDuals(const LiftProjectProblem& p, int k, const std::vector<CglpRow>& rows, const double* w,
                             double* g, double* beta);

// Builds, solves (at most three times) and turns into a cut the CGLP of
// candidate k. rowStatus (one entry per CGLP row, Clp's codes) starts the
// first solve and receives its final statuses when a second solve follows.
// lin adds linearisation pairs (none: no nonlinear constraint is active).
// Returns 0 with *haveCut and (g, *beta) when it is set, or 1 when the CGLP
// could not be loaded or solved.
int liftProjectCandidate(const LiftProjectProblem& p, int k, double pi0, std::vector<int>* rowStatus,
                         const LiftProjectLinearizer* lin, std::vector<double>* g, double* beta, bool* haveCut,
                         LiftProjectTrace::Candidate* trace);

// -3 when the node's solve is refused: cone, penalty or relaxation terms
// or fixed variables in the interior-point problem, or a variable removed
// by a presolve operation other than a singleton variable or a doubleton
// equality; else 0.
int liftProjectRefusal(const ZQ_context* zq);

// The generator: fills the context's lift-and-project buffer and returns
// the lift-and-project status (0 ran, 1 no active constraint or a CGLP
// failed, -1 no candidate or variable scaling, -3 refused).
int postprocess_LiftProjectF(ZQ_context* zq);

// The data of one generator run that every candidate shares.
struct LiftProjectRun {
  LiftProjectProblem problem;
  std::vector<double> conValues;  // presolved constraint values at xbar
  std::vector<int> active;        // per presolved constraint: 1 active linear, 2 active nonlinear, else 0
  std::vector<int> nonlinear;     // the active nonlinear constraints, in order
  std::vector<int> rowStatus;     // CGLP row statuses, 2 + 2 pre_m + 4 pre_n, zero at the start
};

// Candidate k of a run: appends at most one cut to the context's
// lift-and-project buffer; 0, or 1 when the CGLP could not be loaded or
// solved.
int process_LiftProject(ZQ_context* zq, LiftProjectRun* run, int k, double pi0);
