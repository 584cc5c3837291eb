// The outside LP libraries loaded at run time (act_lpsolver 2 and 3): their
// loaders, which fill the context's entry tables, and the life cycle of
// their environments and problems (created by the active-set
// initialisation, released with the algorithm's work memory, and for the
// second library also carried into a copied context).
#pragma once

struct ZQ_context;

// Positions in the CPLEX entry table (zq->tail.cplex_fns).
enum ZqCplexEntry : int {
  kCpxClose = 0, kCpxFreeProb, kCpxOpen, kCpxErrorString, kCpxCreateProb, kCpxSetIntParam, kCpxSetDblParam,
  kCpxCopyLp, kCpxChgObj, kCpxChgCoefList, kCpxChgRhs, kCpxChgBds, kCpxLpOpt, kCpxSolution, kCpxGetItCnt,
  kCpxGetBase, kCpxGetX, kCpxGetStat, kCpxDelSetCols
};
// Positions in the Dravix entry table (zq->tail.dravix_fns).
enum ZqDravixEntry : int {
  kDrvCreateProb = 0, kDrvDestroyProb, kDrvInit, kDrvFree, kDrvCopyProb, kDrvCopyControls, kDrvLoadLp64,
  kDrvLoadQp64, kDrvLpOptimize, kDrvGetIntAttrib64, kDrvGetDblAttrib, kDrvGetLpSol, kDrvInitFailText,
  kDrvSetIntControl64, kDrvSetDblControl, kDrvSetCheckedMode, kDrvGetBasis, kDrvLoadBasis, kDrvChgObj,
  kDrvChgMqObj64, kDrvChgBounds, kDrvChgRhs, kDrvChgMcoef, kDrvGetQobj, kDrvDelCols
};

// Symbol of the Dravix entry that explains a failed initialisation.
inline constexpr const char* kDravixInitFailSymbol = "DRVXgetinitfailtext";

// Fill the entry table of the context unless it is bound already. When the
// library cannot be opened or an entry point is missing they print the
// loader's messages and fail with -501 (unwinding to the recovery point);
// the table then stays unbound.
void cplex_bind_check(ZQ_context* zq);
void dravix_bind_check(ZQ_context* zq);

// Initialisation of a pass (act_lpsolver 2 or 3): binds the library and
// creates both environments/problems and the drivers' work arrays. 1 on
// success; 0 after a failure, with the messages printed and the return code
// -501 set.
int cplexCreateModels(ZQ_context* zq);
int dravixCreateModels(ZQ_context* zq);

// Frees the problems and environments the context holds, pair by pair.
void zqLpHandlesRelease(ZQ_context* zq);

// Dravix problem of a copied context: binds the target, initialises the
// library, creates a problem and copies the source's problem and controls.
void dravixCopyInto(const ZQ_context* src, ZQ_context* dst);
