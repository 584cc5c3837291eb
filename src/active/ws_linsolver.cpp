// Working-set linear-solver controls and factor arrays.
#include "active/ws_linsolver.h"

#include <algorithm>
#include <climits>

#include "active/active_block.h"
#include "active/ws_systems.h"
#include "core/context.h"
#include "interior/linsys/kkt_system.h"
#include "linalg/linsys_work.h"
#include "linalg/ma57.h"
#include "options/option_rows.h"

// Lets the settings below use Pardiso's 1-based parameter numbers; it needs a local pointer named
// iparm in scope.
#define IPARM(I) iparm[(I) - 1]

namespace {

// The KKT workspace is set up only under the sqp algorithm; otherwise the augmented system is the
// only one.
bool kktToo(const ZQ_context* zq) { return zq->eff.algorithm == optWord("algorithm", "sqp"); }

int codeOf(const ZqActiveSet* a) { return a->aug_solver == 1 ? kSolverMa27 : a->aug_solver; }

void ma57Controls(const ZQ_context* zq, ZqLinSysWork* w) {
  // Fills in MA57's defaults, so the overrides must come after it. The indices are one below the
  // Fortran numbers: icntl[5] is ICNTL(6).
  zql_ma57id_(w->cntl, w->icntl);
  w->icntl[0] = w->icntl[1] = -1;  // no printing
  w->icntl[5] = 2;                 // approximate minimum degree ordering
  w->icntl[7] = 1;                 // go on after a shortage of space
  w->icntl[14] = 0;                // no scaling
  w->icntl[15] = 0;
  w->cntl[0] = zq->opt.linsolver_pivottol;
  w->ma57_space_failures = 0;
}

void pardisoControls(const ZQ_context* zq, ZqLinSysWork* w, int kktSystem) {
  ZqPardisoRecord& p = w->pardiso;
  int64_t* iparm = p.iparm;
  std::fill(iparm, iparm + 64, 0);
  // A nonzero first entry makes Pardiso take this array instead of its defaults, so entries not
  // set below really are 0.
  IPARM(1) = 1;
  IPARM(2) = 2;    // nested dissection
  IPARM(10) = 12;  // pivot perturbation 1e-12
  IPARM(11) = 0;   // no scaling
  IPARM(13) = 1;   // weighted matching
  IPARM(21) = 3;   // Bunch-Kaufman pivoting
  // Two-level parallel factorisation, from 9 threads on.
  if (zq->opt.linsolver_numthreads > 8) IPARM(24) = 1;
  IPARM(25) = 1;
  // Out-of-core mode can apply to the KKT system only.
  IPARM(60) = kktSystem ? zq->opt.linsolver_ooc : 0;
  p.phase = 0;
  p.error = 0;
  p.memHeld = 0;
}

void controls(ZQ_context* zq, int kind, int kktSystem) {
  ZqLinSysWork* w = barrierLinsysWorkspace(zq, kind);
  switch (codeOf(zq->act)) {
    case kSolverMa27:
      // The barrier's MA27 controls are the working set's too.
      barrierSetSolverControls(zq, w, kSolverMa27, kktSystem);
      break;
    case kSolverMa57:
      ma57Controls(zq, w);
      break;
    case kSolverPardiso:
      pardisoControls(zq, w, kktSystem);
      break;
    default:
      break;
  }
}

}  // namespace

void slqpSolverControls(ZQ_context* zq) {
  slqpSystemsForgetAnalysis(zq);
  controls(zq, kLinsysAugActive, 0);
  if (kktToo(zq)) controls(zq, kLinsysKktActive, 1);
}

// Only records what is due: bit 1 for the augmented system, bit 2 for the KKT system, so 3 means
// both. With other solver codes nothing is pending.
void slqpSolverArrays(ZQ_context* zq) {
  ZqActiveSet* a = zq->act;
  const int code = codeOf(a);
  slqpSystemsForgetAnalysis(zq);
  a->ws_arrays_pending = 0;
  if (code != kSolverMa27 && code != kSolverMa57) return;
  a->ws_arrays_pending = kktToo(zq) ? 3 : 1;
}

void slqpSolverArraysAtFactor(ZQ_context* zq, int kind) {
  ZqActiveSet* a = zq->act;
  const int bit = kind == kLinsysKktActive ? 2 : 1;
  // Clearing the bit makes later factorisations of the pass return here: with 3 pending, a KKT
  // call leaves 1, and a second KKT call does nothing.
  if (!(a->ws_arrays_pending & bit)) return;
  a->ws_arrays_pending &= ~bit;
  // The order is capped before narrowing, since a plain cast of a larger 64-bit value would not
  // preserve it. The entry counts are read only now, so they must be set before the factorisation.
  const int order = int(std::min<int64_t>(a->sys_order, INT_MAX));
  barrierAllocSolverArrays(zq, barrierLinsysWorkspace(zq, kind), codeOf(a), order,
                           kind == kLinsysKktActive ? a->kkt_nnz : a->aug_nnz);
}

// Both kinds are retired whatever the algorithm, without asking kktToo.
void slqpSolverRelease(ZQ_context* zq) {
  linsysRetireWorkspace(zq, kLinsysAugActive);
  linsysRetireWorkspace(zq, kLinsysKktActive);
}
