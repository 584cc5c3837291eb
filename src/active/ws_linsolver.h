// The linear solvers of the working-set systems: the augmented system
// (workspace kind 3) and, for the SQP method, the KKT system (kind 4). Their
// controls are set at the start of every pass, their factor arrays made at
// the first factorisation of the pass, and both workspaces released with
// the block.
#pragma once

struct ZQ_context;

// Controls of both workspaces for the block's AUG solver code.
void slqpSolverControls(ZQ_context* zq);
// Factor arrays of the MA27 and MA57 codes, sized from the systems'
// entry counts of the pass: marked here, made by the first factorisation of
// each system (slqpSolverArraysAtFactor with its workspace kind).
void slqpSolverArrays(ZQ_context* zq);
void slqpSolverArraysAtFactor(ZQ_context* zq, int kind);
void slqpSolverRelease(ZQ_context* zq);
