// The machine of the MINLP record: from the start point to the chosen
// method (the tree search, the sequential branch-and-bound with the hybrid
// method on its tree, or mixed-integer SQP).
#pragma once

struct ZqMinlp;

// Runs the machine from its state; the return code of the solve.
int MINLPrun(ZqMinlp* rec, double* x, double* lambda, int evalStatus, double* obj, double* c, double* objGrad,
             double* jac, double* hess, double* hessVector, void* userParams);
