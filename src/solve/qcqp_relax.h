// Start point of a non-convex QCQP from a convex relaxation: the relaxation
// is built in the model's own variables (plus new ones for the replaced
// terms and the negative eigenvalues) on a private sub-context and solved
// there. ncvxqp_solveRelaxation (meta_solvers.h) is the whole procedure;
// the pieces below let the relaxation be built without being solved.
#pragma once

struct ZQ_context;
struct ZqNestedLink;

struct ZqQcqpRelaxation {
  ZQ_context* sub;        // the relaxation, or NULL
  ZqNestedLink* link;     // output link of sub (its text is dropped)
  int objRelaxed;         // the objective was relaxed spectrally
  int eigenVars;          // variables added for negative eigenvalues
  int termVars;           // variables added for replaced terms
  int coneRows;           // cone rows of the negative eigenvalues
  int termRows;           // McCormick and penalty rows
};

// Builds the relaxation of strategy 1 (linear), 2 (hybrid), 3 (penalty) or
// 4 (cvxquad; -1 counts as 2) of the loaded model of zq. 1 when r->sub
// holds the relaxation, else 0 (nothing to relax, or no sub-context).
int ncvxqpBuildRelaxation(ZQ_context* zq, int strategy, ZqQcqpRelaxation* r);
// Frees the sub-context and its link; r may be half-built.
void ncvxqpFreeRelaxation(ZqQcqpRelaxation* r);
