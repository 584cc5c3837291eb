// The presolve driver: run once per solve after the evaluation at the start
// point. It removes free constraints, runs the reductions in passes, builds
// the presolved problem and classifies it. With presolve off it still
// builds the presolved problem, an identity copy in which every range
// constraint is split in two.
#pragma once

struct ZQ_context;
struct ZqPresolve;

// The effective presolve options of a solve (the automatic values
// resolved); the solve driver calls it before presolveAnalyze.
void presolveResolveOptions(ZQ_context* zq);
// 1, or the negative code of a reduction that proved the problem
// infeasible or unbounded (the record's error then tells which).
int presolveAnalyze(ZQ_context* zq);
void presolveFreeConstraints(ZQ_context* zq);
int checkUnbounded(ZQ_context* zq, ZqPresolve* record);
void presolveCountCTerms(ZQ_context* zq, ZqPresolve* record, int* nTerms);
// Bound codes and problem class of the presolved problem.
void presolveSetProblemInfo(ZQ_context* zq);
void updateTightFromPresolveBounds(ZQ_context* zq);
