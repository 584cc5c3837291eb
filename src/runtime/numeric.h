// Small numeric helpers: tolerant comparison of doubles, integrality tests
// and rounding, the context's random-number generator, and the safeguarded
// step interpolation of the line searches.
#pragma once

// Tolerant equality: with t = max(tol, 2^-52) and d = |a - b|, the result is
// (d <= t|a|) + (d <= t|b|), so any non-zero result means that the values
// agree within t times the larger magnitude. A zero never equals a non-zero
// value.
int equalFloats(double a, double b, double tol);
// The same with max(1, |a|) and max(1, |b|): values below 1 in magnitude are
// compared absolutely.
int equalFloatsLarge(double a, double b, double tol);

// 1 when x lies within tol of floor(x) (stored in *out) or else of ceil(x)
// (stored in *out); 0 otherwise, *out unchanged. Values beyond the int range
// are stored clamped to it.
int isNumberIntegral(int* out, double tol, double x);
// x rounded in the current rounding mode (ties to even by default).
int roundToInteger(double x);

// Advances the state by s <- (31415821 s + 1) mod 10^8 in 32-bit arithmetic
// and returns s / 10^8, in [0, 1). The same seed gives the same sequence.
double genRanNum(int* state);

// Step from a quadratic model of the merit function along the step (value
// phi0 and slope dphi0 at 0, value phiAlpha at alpha): the model's minimiser
// when the curvature is positive and it lies in [0.01 alpha, 0.9 alpha] and
// is positive, else 0.5 alpha.
double quadInterpAlpha(double dphi0, double phi0, double phiAlpha, double alpha);
// Minimiser of the cubic through phi0, dphi0, phi(alpha0) and phi(alpha1),
// safeguarded against [0.01 alpha1, 0.9 alpha1] (else 0.5 alpha1).
double cubicInterpAlpha(double dphi0, double phi0, double phiAlpha1, double alpha1,
                        double phiAlpha0, double alpha0);
