// State of one pass of the interior-point method with direct steps: the
// barrier form of the presolved problem (which rows carry a slack, which
// variables are fixed), the iterate with its slacks and multipliers, the
// step, the quasi-Newton matrix when the Hessian is approximated, and the
// scalars of the main loop. Arrays are made through the typed allocators at
// construction and released by the destructor, also when a failure unwinds
// through the pass.
//
// Barrier form. Every finite side of an inequality constraint is a row
// sigma*(g(x) - b) - s = 0 with a slack s > 0 (sigma = +1 for a lower side,
// -1 for an upper side); every finite side of a variable bound is a bound row
// t = sigma*(x_j - b) > 0 that keeps x strictly inside; equalities are rows
// g(x) - b = 0; fixed variables stay at their value and leave the system.
// Internal multipliers follow min f - y^T cE - z^T(cI - s) - zB^T t with
// z, zB > 0; the host's multiplier of an item is the sum over its rows of
// -sigma times the internal one (equalities: -y).
#pragma once

#include <cstdint>

struct ZQ_context;

struct ZqIpState {
  explicit ZqIpState(ZQ_context* zq);
  ~ZqIpState();
  ZqIpState(const ZqIpState&) = delete;
  ZqIpState& operator=(const ZqIpState&) = delete;

  ZQ_context* zq;
  // ---- problem as the pass sees it --------------------------------------
  int n, m;
  int64_t nnzJ, nnzH;
  const int* jacVar;      // [nnzJ] Jacobian pattern (0-based)
  const int* jacCon;
  const int* hessRow;     // [nnzH] Hessian pattern, one triangle
  const int* hessCol;
  const double* xLo;      // [n]
  const double* xUp;
  const double* cLo;      // [m]
  const double* cUp;
  double objSign;         // -1 when the host maximises
  int cLen;               // value buffer: m, or the residual count of a least-squares model
  int64_t jLen;           // Jacobian buffer: nnzJ, or the residual Jacobian's count

  // ---- barrier form ------------------------------------------------------
  int nFree;              // variables in the system
  int* col;               // [n] system column of a variable, -1 when fixed
  int* freeVar;           // [nFree] variable of each column
  int mE, mI, mB;         // equality rows, inequality-side rows, bound rows
  int* eqRow;             // [m] equality row of a constraint or -1
  int* inRow;             // [m] first inequality-side row or -1
  int* inCount;           // [m] 0, 1 or 2 sides
  int* eqCon;             // [mE]
  int* inCon;             // [mI]
  double* inSig;          // [mI] +1 lower side, -1 upper side
  double* inBnd;          // [mI]
  int* bVar;              // [mB]
  double* bSig;           // [mB]
  double* bBnd;           // [mB]

  // ---- iterate -------------------------------------------------------------
  double* x;              // [n]
  double* s;              // [mI] slacks
  double* y;              // [mE]
  double* z;              // [mI]
  double* zB;             // [mB]
  double f;               // objective (minimisation form)
  double* c;              // [m] host constraint values at x
  double* grad;           // [n] objective gradient (minimisation form)
  double* jac;            // [nnzJ]
  double* hess;           // [nnzH]
  double* lamHost;        // [m + n] host-form multipliers (minimisation form)

  // ---- trial point and step ------------------------------------------------
  double* xT;
  double* sT;
  double* cT;             // [m]
  double fT;
  double* dx;             // [n]
  double* ds;             // [mI]
  double* dy;             // [mE]
  double* dz;             // [mI]
  double* dzB;            // [mB]
  double* rhs;            // [N] system right-hand side / solution
  double* socRows;        // [mE + mI] accumulated residuals of the correction
  double* tgtI;           // [mI] complementarity targets z s of the step (mu, or the corrector's)
  double* tgtB;           // [mB] and z t of the bound rows
  double* dsA;            // [mI] predictor (affine) steps of the corrector rule
  double* dzA;            // [mI]
  double* dxA;            // [n]
  double* dzBA;           // [mB]
  int mpc;                // predictor-corrector rule for linear constraints
  double* dxC;            // [n] second-order-corrected step
  double* dsC;            // [mI]

  // ---- quasi-Newton (hessopt bfgs, sr1, lbfgs) ------------------------------
  int qn;                 // 0 exact, 2 bfgs, 3 sr1, 6 lbfgs
  double* B;              // [nFree * nFree] dense approximation
  double* gradLagPrev;    // [n] gradient of the Lagrangian at the previous point
  double* xPrev;          // [n]
  double* pairS;          // [lm * nFree] limited-memory pairs
  double* pairY;
  int lm, lmCount, lmHead;
  int qnStarted;

  // ---- work ------------------------------------------------------------------
  double* w1;             // [max(n, m) + mE + mI + mB + 1]
  double* w2;

  // ---- scalars of the main loop ----------------------------------------------
  double mu;
  double tau;
  double deltaW, deltaWLast, deltaC;
  int hessPerturbations;
  double theta0, thetaMax, thetaMin;
  double* filterTheta;    // filter entries
  double* filterPhi;
  int filterSize, filterCap;
  double alphaP, alphaD;
  int backtracks;
  int socTaken;
  double stepNorm;
  double feasErr, optErr;
  double optDivisor;
  double feasTol, optTol;
  int iter;
  int feasible;

  // ---- best point of the pass (host form) -----------------------------------
  int bestSet;
  double* bestX;          // [n]
  double* bestLam;        // [m + n]
  double* bestC;          // [m]
  double bestF, bestFeas, bestOpt;
};

// Barrier form of the presolved problem and the arrays of the pass.
void ipBuildForm(ZqIpState& st);
