// Jordan algebra of the second-order cone over every cone block of a stacked
// cone vector (length N of the cone block data, zq->bar->cone), the
// Nesterov-Todd scaling point and the operators built on it, and the number
// of entries the cone blocks add to the KKT matrix.
//
// Per cone v = (v0, vbar): det(v) = v0^2 - |vbar|^2, x o y = (<x,y>,
// y0 xbar + x0 ybar), v^-1 = (v0, -vbar)/det(v), P(v) y = 2<v,y> v -
// det(v) R y with R = diag(1, -1, ..., -1). The scaling point w of cone
// variables x and multipliers z satisfies P(w) z = x.
//
// Every operation covers all K cones; outputs are overwritten over their
// whole length and must not share storage with an input. Nothing is checked:
// square roots and inverses need slices strictly inside their cones.
//
// The per-cone loops run in parallel when the thread decision of the cone
// set-up allowed it (ZqConeData::parallel); the BLAS calls inside them then
// run on one thread each and the previous BLAS thread count is restored
// after every loop.
#pragma once

struct ZQ_context;

void SOConeDet(ZQ_context* zq, const double* x, double* d);
void SOConeProduct(ZQ_context* zq, const double* x, const double* y, double* r);
void SOConeInv(ZQ_context* zq, const double* x, double* y);
// y := x^(1/2) (inverse 0) or x^(-1/2) (inverse 1).
void SOConeSqrt(ZQ_context* zq, const double* x, double* y, int inverse);
// y (N) := M x over the presolved variables x (the cone matrix without its
// constants).
void SOConeMultiplyToM(ZQ_context* zq, const double* x, double* y);
// q := P(w) p, P(w^-1) p, P(w^1/2) p, P(w^-1/2) p.
void SOConeMultiplyToP2Inv(ZQ_context* zq, const double* p, double* q);
void SOConeMultiplyToP2(ZQ_context* zq, const double* p, double* q);
void SOConeMultiplyToPInv(ZQ_context* zq, const double* p, double* q);
void SOConeMultiplyToP(ZQ_context* zq, const double* p, double* q);
// Refreshes x^1/2, w, det(w) and w^1/2 from the referenced cone variables
// and multipliers; nothing when K = 0.
void SOConeScalingPoint(ZQ_context* zq);
// Sets and returns the KKT entry count of the cone blocks: the packed upper
// triangles, or 2n + 3 per cone in the expanded form.
long long SOConeP2Nnz(ZQ_context* zq);

// Decides the parallel flag and the thread counts of the cone loops from
// conic_numthreads, the number of cones and the threads a default parallel
// region gets.
void SOConeDecideThreads(ZQ_context* zq);
// Threads a default OpenMP parallel region gets (measured once per call).
int SOConeDefaultRegionThreads();
