// Normal step of the barrier's conjugate-gradient step: a dogleg between
// the Cauchy step of 1/2 ||c + A v||^2 and the minimum-norm Newton step
// A N = -c inside 0.8 of the trust radius, in a variant that keeps the
// slack components above -tau/2 (restricted), one with the radius only
// (free) and the truncation of a free step after the tangential step.
#pragma once

struct ZQ_context;

// Outcome codes (normalStepCode).
inline constexpr int kNormalZeroDir = 1;       // no descent direction: v = 0
inline constexpr int kNormalNoReduction = 2;   // nothing reduces ||c + A v||: v = 0
inline constexpr int kNormalCauchy = 3;
inline constexpr int kNormalCauchyCut = 4;     // Cauchy step cut by the slacks
inline constexpr int kNormalFellBack = 5;      // chosen step did not reduce; the Cauchy step did
inline constexpr int kNormalDogleg = 6;
inline constexpr int kNormalDoglegCut = 7;
inline constexpr int kNormalNewton = 8;
inline constexpr int kNormalNewtonCut = 10;

// v (numPrimal) with its squared norm, the predicted reduction of ||c|| and
// the code. vAux keeps the Newton step for the next try of the iterate
// (NULL in the complementarity call, which adds the complementarity row and
// writes mpecResNorm and mpecLinResNorm in place of linResNorm). wC1, wC2
// are numCons long, wP1..wP3 and the three CG vectors numPrimal, wPC1..4
// numPrimal + numCons.
void normalStepRestricted(ZQ_context* zq, double* v, double* vNormalSq, double* vAux, double* pRedC, double* wC1,
                          double* wC2, double* wP1, double* wP2, double* wP3, double* cgWork1, double* cgWork2,
                          double* cgWork3, double* wPC1, double* wPC2, double* wPC3, double* wPC4,
                          int* normalStepCode, int complementarityRow);
void normalStepFree(ZQ_context* zq, double* v, double* vNormalSq, double* vAux, double* pRedC, double* wC1,
                    double* wP1, double* wP2, double* wP3, double* cgWork1, double* cgWork2, double* cgWork3,
                    double* wPC1, double* wPC2, double* wPC3, double* wPC4, int* normalStepCode);
// Shrinks v, u and dx = v + u by one factor so that no slack or cone
// component of dx lies below -tau; stepLength receives the factor.
void normalStepFreeTruncate(ZQ_context* zq, double* stepLength, double* dx, double* v, double* u,
                            double* vNormalSq, double* pRedC, double* wC1);
// g := A'c and rowRhs := -(A g) with the rows that must keep their sign
// cleared (protected inequality rows, honoured fixed and bound rows, bound
// rows of the penalty variables).
void formCauchyRHS(ZQ_context* zq, const double* c, double* rowRhs, double* g);
// Releases the vectors of the conjugate-gradient steps owned by cgx.
void barrierCgFree(ZQ_context* zq);
