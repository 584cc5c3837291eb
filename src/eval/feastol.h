// Feasibility tolerance of one constraint or variable: the host's own
// tolerance when it gave a positive one, else the common tolerance
// min(feasibility scale * feastol, feastolabs), the scale being
// max(1, infeasibility of the last solve's start point), 0 before a solve.
#pragma once

struct ZQ_context;

double getConFeasTol(ZQ_context* zq, int i);
double getVarFeasTol(ZQ_context* zq, int j);
