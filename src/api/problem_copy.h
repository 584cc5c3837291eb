// Copying a problem into a sub-context: the options, the problem in the
// host's form and the current interface's model record, so that a
// meta-solver, a MIP method or the tree search can change and solve the copy
// without touching the source.
//
// The source is a context whose model was loaded (after ZQ_update or a
// solve), or one whose problem came through the older definition (or a copy
// of it), which the older routines evaluate; the target is a fresh
// sub-context made by zq_new_puts_subproblem.
// Neither mutex is taken. Every array of the target is allocated through the
// source context: running out of memory unwinds to the recovery point of the
// interface entry that runs on the source (-503), and the creator frees the
// partly filled target with ZQ_free.
#pragma once

struct ZQ_context;

// Resets the target's options, copies the source's non-default options and
// its gradient, Hessian and evaluation-concurrency settings, then the
// problem fields (zq_init_copy) and the model record. Returns 0.
int zq_copy_problem(ZQ_context* source, ZQ_context* target, int copy_integrality, int copy_solve_state);

// The problem fields. Without copy_integrality every variable of the target
// is continuous and it has no incumbent; with copy_solve_state the target
// counts as solved (structural additions after a solve are refused,
// modifications allowed) and receives the source's presolved form and a
// duplicate of its Clp model. Names are never copied. Returns 0.
int zq_init_copy(ZQ_context* source, ZQ_context* target, int copy_integrality, int copy_solve_state);
