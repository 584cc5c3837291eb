// Start of a barrier pass: dimensions, system forms, work space, bound and
// row maps, the loop's starting values, the first slacks and the first
// barrier-form values and derivatives.
#include "interior/bar_init.h"
#include "interior/bar_feasphase.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "core/bounds.h"
#include "core/context.h"
#include "core/output.h"
#include "eval/measures.h"
#include "eval/mpec.h"
#include "interior/bar_block.h"
#include "interior/bar_debug.h"
#include "interior/bar_eval_fc.h"
#include "interior/bar_eval_ga.h"
#include "interior/bar_eval_h.h"
#include "interior/bar_mu.h"
#include "interior/bar_multipliers.h"
#include "interior/bar_penalty.h"
#include "interior/bar_slacks.h"
#include "interior/bar_switch.h"
#include "interior/barrier.h"
#include "interior/cone_algebra.h"
#include "interior/cone_steps.h"
#include "interior/cones.h"
#include "interior/eliminated_rows.h"
#include "interior/linsys/aug_system.h"
#include "interior/linsys/kkt_system.h"
#include "interior/linsys/precond.h"
#include "linalg/sparse_convert.h"
#include "model/model.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"
#include "runtime/profile.h"
#include "runtime/solve_log.h"
#include "zoquel.h"

namespace {

// Double precision machine epsilon, 2 to the power -52. It is the smallest value that
// setPenaltyWeights lets penaltyPiRatio take and that initvals accepts as a relaxation width.
constexpr double kEps = 2.220446049250313e-16;
// Barrier modes of a pass (shared with the solve driver).
constexpr int kModeFeasEnter = 4;
constexpr int kModeMainReturn = 5;
// Bound codes of variables and constraints.
constexpr int kLower = 1, kUpper = 2, kBoth = 3, kFixed = 4;
// A kCone row stays a cone block: it takes as many barrier rows as the cone has dimensions and
// gets no ordinary slack. A kConeQuad row is the rewritten form: one inequality row with one
// slack, plus auxiliary variables behind the relaxation variables.
constexpr int kCone = 5, kConeQuad = 6;
// bar_murule 7 has no value word: the merit variant of that rule.
constexpr int kMuruleQualityMerit = 7;

bool isDirect(const ZQ_context* zq) { return zq->eff.algorithm == optWord("algorithm", "direct"); }
bool isCg(const ZQ_context* zq) { return zq->eff.algorithm == optWord("algorithm", "cg"); }

bool debugOn(const ZQ_context* zq) { return zq->opt.debug == optWord("debug", "problem"); }

double norm2(const double* v, int64_t len) {
  double s = 0.0;
  for (int64_t i = 0; i < len; ++i) s += v[i] * v[i];
  return std::sqrt(s);
}

// Number of bound rows a presolved variable of bound code t gives.
int boundRowsOf(int t) { return t == kBoth ? 2 : (t == kLower || t == kUpper) ? 1 : 0; }

bool hasCompPairs(const ZQ_context* zq) { return zq->pre_num_compcons > 0; }

// barrierInitialize sets request code 4 at its start, so a failure has to replace it with 5 here.
// The callers return right after this call; nothing later in the pass may run.
void failEnd(ZQ_context* zq, int rc) {
  zq->return_code = rc;
  zq->request_code = 5;
}

// Cones kept as cone blocks or rewritten as quadratic constraints.
// 0, or the cone set-up's error code.
int setUpCones(ZQ_context* zq, bool fresh) {
  ZqBarrier* b = zq->bar;
  int rc = 0;
  // Cone blocks are identified only on a fresh start of the direct algorithm with exact Hessians.
  // Every other case, restarts included, clears the cone counts and has the model's conic
  // constraints rewritten as quadratics. numConesFound is not touched in that other case, so on a
  // restart it still tells chooseSystems what the first pass found.
  if (fresh && isDirect(zq) && zq->eff.hessopt == optWord("hessopt", "exact")) {
    b->numConesFound = 0;
    rc = identifySOConeCons(zq);
    // Just these two codes stop the pass. Any other code is dropped to 0 below, so a nonzero
    // return from this function means failure to barrierInitialize.
    if (rc == ZQ_RC_BAD_CONSTRAINT || rc == ZQ_RC_INFEAS_CON_BOUNDS) return rc;
    rc = 0;
    b->numConesFound = b->cone.identified;
    // The problem counts as a SOCP when there is at least one cone, the objective is absent (-1)
    // or linear, and each row is linear or conic. A missing type array is read as all rows linear.
    // One row of another kind ends the loop with pure off.
    bool pure = b->cone.K > 0;
    const int objType = zq->pclass.pre_obj_type;
    if (objType != -1 && objType != kStructLinear) pure = false;
    for (int i = 0; pure && i < zq->pre_m; ++i) {
      const int t = zq->pre_con_types ? zq->pre_con_types[i] : kStructLinear;
      if (t != kStructLinear && t != kStructConic) pure = false;
    }
    zq->pclass.isSOCP = pure ? 1 : 0;
    if (pure) {
      zq->pclass.isConvex = 1;
      if (zq->opt.outlev > 0) zql_printf(zq, "The problem is identified as a SOCP.\n");
    }
  } else {
    clearSOConeCnts(zq, nullptr);
    zq->pclass.isSOCP = 0;
    if (zq->model && zq->model->n_conic > 0) {
      rc = setConicAsQuadratic(zq);
      if (rc == ZQ_RC_BAD_CONSTRAINT || rc == ZQ_RC_INFEAS_CON_BOUNDS) return rc;
      rc = 0;
    }
  }
  // K decides whether the other cone numbers are used: with no cone blocks, coneDim and coneJacNnz
  // are set to 0 whatever the cone record holds. setDimensions and countJacobian rely on this.
  b->numCones = b->cone.K;
  b->coneDim = b->cone.K > 0 ? b->cone.N : 0;
  b->coneJacNnz = b->cone.K > 0 ? b->cone.matNnz : 0;
  b->numConicQuadCons = b->coneQuad.count;
  b->numConicQuadVars = b->coneQuad.totalDim;
  b->conicQuadNnz = b->coneQuad.nnz;
  return rc;
}

// The dimensions of the barrier problem.
void setDimensions(ZQ_context* zq) {
  // Primal order: user, penalty, relaxation and cone auxiliary variables, then inequality slacks,
  // cone variables and bound slacks. Example without cones or penalties: two variables, one with
  // both bounds and one fixed, and three rows, an equality, a lower and a ranged one. That gives 2
  // bound rows, 1 fixed row and 3 general rows, so numSlacks = 2 + 2 = 4, numPrimal = 2 + 4 = 6
  // and numCons = 3 + 1 + 2 = 6.
  ZqBarrier* b = zq->bar;
  const int n = zq->pre_n, m = zq->pre_m;
  int finiteBnds = 0, fixed = 0, eq = 0, ranged = 0;
  for (int j = 0; j < n; ++j) {
    finiteBnds += boundRowsOf(zq->varBndType[j]);
    fixed += zq->varBndType[j] == kFixed;
  }
  for (int i = 0; i < m; ++i) {
    eq += zq->conType[i] == kFixed;
    ranged += zq->conType[i] == kBoth;
  }
  const int nonEq = m - eq;
  const bool quadCones = b->numConicQuadCons > 0;
  b->numBarVars = n + b->numPenVars + b->numRelaxEq + b->numConicQuadVars;
  b->numEqRows = eq;
  // A cone block is one constraint in nonEq but has no ordinary slack, so it is taken out here and
  // comes back as coneDim rows in numRows and coneDim entries in numPrimal.
  b->numIneqRows = nonEq - b->numCones;
  b->numRows = b->numEqRows + b->numIneqRows + b->coneDim + b->numConicQuadVars;
  b->numFixRows = fixed;
  b->numBndRows = finiteBnds + b->numPenVars + b->numConicQuadCons + 2 * b->numRelaxEq;
  b->numSlacks = b->numIneqRows + b->numBndRows;
  b->numPrimal = b->numBarVars + b->numSlacks + b->coneDim;
  b->numCons = b->numRows + b->numFixRows + b->numBndRows;
  // Leaves out the bound rows of penalty and relaxation variables, since the feasibility phase
  // measures the user's own rows with this length. switchComputeCbarOrig fills it in the same
  // order: leading rows first, conic bound rows last.
  b->numOrigRows = finiteBnds + fixed + eq + nonEq + b->coneDim +
                   (quadCones ? b->numConicQuadCons + b->numConicQuadVars : 0);
  b->numVarsWithPen = n + b->numPenVars;
  b->numSlacksNoPen = b->numSlacks - b->numPenVars - 2 * b->numRelaxEq;
  // This is a first estimate only. growSavedVectors raises it to numPrimal when that is larger,
  // before it sizes the vectors that survive a phase switch.
  b->workEstimate = 7 * int64_t(eq) + finiteBnds + n + b->numConicQuadCons + b->numConicQuadVars +
                    3 * (int64_t(nonEq) + ranged);
  b->agNumRows = 0;
  b->agNnz = 0;
  b->ataNnz = 0;
}

// System forms and shared storage of the two linear systems.
void chooseSystems(ZQ_context* zq) {
  // Reads the counts that setDimensions has just stored, so it must follow it. The chosen forms
  // decide later which structures buildStructures sets up, and useKKTforAUG tells it that the
  // augmented system has no storage of its own.
  ZqBarrier* b = zq->bar;
  ZqLinsysFacts f{};
  f.boundConstrainedOnly = zq->pre_m == 0;
  f.hasCompCons = hasCompPairs(zq);
  f.fixedVars = b->numFixRows;
  f.extraVars = b->numPenVars + b->numRelaxEq;
  f.cones = b->numCones;
  f.conesAsQuad = b->numConicQuadCons;
  f.ineqRows = b->numIneqRows;
  f.markedConvex = zq->pclass.isConvex == 1;
  f.conesIdentified = b->numConesFound > 0 && zq->opt.bar_conic_enable == optWord("bar_conic_enable", "soc");
  barrierChooseForm(zq, f);
  barrierChooseSharedStorage(zq, f);
  b->useKKTforAUG = b->kkt.shared;
}

// Barrier variables without a diagonal entry in the Hessian.
void markHessianDiagonal(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  const int h = zq->eff.hessopt;
  const bool wanted = isDirect(zq) && (h == optWord("hessopt", "exact") || h == optWord("hessopt", "lbfgs") ||
                                       h == optWord("hessopt", "gauss_newton"));
  b->hessDiagCount = 0;
  if (!wanted) return;
  zqAlloc(zq, &b->hessDiagMask, std::max(b->numBarVars, 1));
  // Starts with every barrier variable marked as lacking a diagonal entry and clears the mark for
  // each diagonal entry found. With three variables and entries (0,0) and (1,0) the mask ends as
  // 0, 1, 1 and the count is 2.
  std::fill(b->hessDiagMask, b->hessDiagMask + b->numBarVars, 1);
  for (int64_t e = 0; e < zq->pre_nnzH; ++e) {
    const int r = zq->pre_hess_index_rows[e];
    if (r == zq->pre_hess_index_cols[e] && r >= 0 && r < b->numBarVars) b->hessDiagMask[r] = 0;
  }
  for (int j = 0; j < b->numBarVars; ++j) b->hessDiagCount += b->hessDiagMask[j];
}

// User-Jacobian entries in equality and in one-sided or ranged rows.
void countJacobian(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  b->eqJacNnz = b->ineqJacNnz = 0;
  // Entries of cone rows (codes 5 and 6) go into neither count, because the total below takes them
  // from coneJacNnz and conicQuadNnz.
  for (int64_t k = 0; k < zq->pre_nnzJ; ++k) {
    const int t = zq->conType[zq->pre_jac_index_cons[k]];
    if (t == kLower || t == kUpper || t == kBoth) ++b->ineqJacNnz;
    if (t == kFixed) ++b->eqJacNnz;
  }
  if (b->numCones > 0) SOConeP2Nnz(zq);
  // Fixed and bound rows hold one entry on their variable and each slack adds one more. A
  // penalised inequality adds one entry, a penalised equality two, for its pair of variables. With
  // 2 equality and 4 inequality entries, 1 fixed row, 2 bound rows and 4 slacks the sum is 13. The
  // array sizes and the loops over the barrier Jacobian depend on this number.
  b->jacNnz = b->eqJacNnz + b->ineqJacNnz + b->numFixRows + b->numBndRows + b->numSlacks + b->numPenIneq +
              b->numRelaxEq + b->coneDim + b->coneJacNnz + b->conicQuadNnz +
              2 * (int64_t(b->numPenEq) + b->numConicQuadVars);
}

// Weights of the penalty formulation and of the complementarity term.
void setPenaltyWeights(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  b->penaltyPi = b->switchingOn ? 1.0 : 10.0;
  b->penaltyPiRatio = 1.0;
  // A positive host value is taken as it is, but only in barrier mode 1, the first pass. The
  // return skips the gradient rule, so penaltyPi keeps the value set above.
  if (zq->opt.bar_initpi_mpec > 0.0 && b->barrierMode == 1) {
    b->mpecPiInit = zq->opt.bar_initpi_mpec;
    return;
  }
  if (b->barrierMode == 1) b->mpecPiInit = 10.0;
  const bool pairs = hasCompPairs(zq);
  if (!pairs && !b->penaltyOn) return;
  double gradMax = 0.0;
  for (int j = 0; zq->pre_obj_grad && j < zq->pre_n; ++j) gradMax = std::max(gradMax, std::fabs(zq->pre_obj_grad[j]));
  // The weight follows the largest objective gradient entry: from a base of 10, a largest entry of
  // 4 gives 20, while an entry of 1 leaves it at 10. The cap is 1e10. Entry into the feasibility
  // phase replaces the result below.
  double p = std::min(std::max(b->penaltyPi, 5.0 * gradMax), 1e10);
  if (b->switchingOn && b->barrierMode == kModeFeasEnter) {
    p = b->switchPenalty1;
    b->penaltyPiRatio = b->inFeasPhase ? kEps : 1e-8;
    if (b->inFeasPhase && zq->opt.bar_switchobj != 0) p = 1000.0;
  }
  double w = p;
  if (pairs) {
    // With complementarity pairs the weight is stored uncapped and the ratio is left alone.
    // Without them, a weight above switchPenalty1 is split into that cap and a ratio: p = 5e6 with
    // a cap of 1e6 gives penaltyPi = 1e6 and ratio 0.2, and p = 1000 with a cap of 1 gives 1 and
    // 0.001.
    b->penaltyPi = p;
  } else if (w > b->switchPenalty1) {
    b->penaltyPi = b->switchPenalty1;
    b->penaltyPiRatio = std::max(kEps, b->switchPenalty1 / w);
    w = b->switchPenalty1;
  } else {
    b->penaltyPi = p;
  }
  // The complementarity weight can only grow here, so a restart never starts below the weight an
  // earlier pass reached.
  b->mpecPiInit = std::max(b->mpecPiInit, w);
}

// Structures of the barrier Jacobian and Hessian and of the systems.
void buildStructures(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  const bool direct = isDirect(zq);
  barrierJacInit(zq);
  // Uses the option test that also guards precondInitialize at the end of barrierInitialize,
  // narrowed to problems that have equality rows with entries. The two tests must change together.
  if (b->numEqRows > 0 && b->eqJacNnz > 0 && zq->opt.cg_precond == optWord("cg_precond", "chol") &&
      (direct || isCg(zq)) && !b->inFeasPhase) {
    barrierJacInitPrEq(zq);
  }
  if (b->linsysFormAUG == 3 || b->linsysFormKKT == 3) {
    barrierAgTAgInit(zq);
  } else {
    b->agNumRows = 0;
    b->agNnz = 0;
    b->ataNnz = 0;
  }
  if (direct) barrierHessInit(zq);
  if (zq->eff.linsolver != optWord("linsolver", "qr")) {
    if (!b->useKKTforAUG) {
      barrierAUGalloc(zq);
      barrierAUGinit(zq);
    }
    if (direct) {
      barrierKKTalloc(zq);
      barrierKKTinit(zq);
    }
  }
}

// Objective and constraints must be finite at the start point.
bool startPointDefined(ZQ_context* zq, bool fresh) {
  const char* again = nullptr;
  if (!std::isfinite(zq->pre_obj)) {
    zql_printf(zq, "ERROR: Objective function undefined at the initial point.\n");
    again = "       Please choose an initial point where the objective is defined.\n";
  } else {
    // Only the first constraint with a value that is not finite is reported. Its index is mapped
    // back through pre_to_app_con when that map exists, since presolve may have renumbered the
    // rows, and the name is used when there is one.
    for (int i = 0; i < zq->pre_m; ++i) {
      if (std::isfinite(zq->pre_c[i])) continue;
      const int app = zq->pre_to_app_con ? zq->pre_to_app_con[i] : i;
      if (zq->con_names && app >= 0 && zq->con_names[app]) {
        zql_printf(zq, "\nERROR: Constraint %s is undefined at the initial point.\n", zq->con_names[app]);
      } else {
        zql_printf(zq, "\nERROR: Constraint c[%d] is undefined at the initial point.\n", app);
      }
      again = "       Please choose an initial point where all functions are defined.\n";
      break;
    }
  }
  if (!again) return true;
  zql_printf(zq, "%s", again);
  failEnd(zq, ZQ_RC_EVAL_ERR);
  if (fresh) closeBarrierDebugFiles(zq);
  return false;
}

// Feasible mode at the start and the first slack reset.
void startFeasibleMode(ZQ_context* zq) {
  // Without the stay rule, feasible mode needs at least one constraint marked to be honoured and
  // conHonourOK; with it, feasibleNow decides alone. checkFeasibility must therefore have run
  // first. The slack reset is also done without feasible mode when bounds are always honoured,
  // penalties are on or there are complementarity pairs.
  ZqBarrier* b = zq->bar;
  const bool always = zq->eff.honorbnds == optWord("honorbnds", "always");
  const bool otherReset = always || b->penaltyOn || hasCompPairs(zq);
  bool feasibleStart = false;
  if (b->stayFeasible) {
    feasibleStart = b->feasibleNow != 0;
  } else {
    feasibleStart = barrierSomeConstraintHonours(zq) && b->conHonourOK;
  }
  if (feasibleStart) {
    b->inFeasibleMode = 1;
    if (b->stayFeasible) {
      // Staying feasible covers the variable bounds too, so every variable is marked as honoured.
      // computeshift and barrierZeroHonouredFixed read these marks later: the first keeps the
      // slacks of marked bounds, the second stops marked fixed variables from moving.
      zq->eff.honorbnds = optWord("honorbnds", "always");
      for (int j = 0; zq->drv.pre_honorbnds && j < zq->pre_n; ++j) zq->drv.pre_honorbnds[j] = 1;
      for (int j = 0; j < zq->pre_n; ++j) b->varHonour[j] = 1.0;
    }
    if (zq->opt.outlev > 1 && !b->feasModeAnnounced) {
      zql_printf(zq, "Starting feasible mode...\n");
      b->feasModeAnnounced = 1;
    }
  } else if (!otherReset) {
    return;
  }
  b->freeNormalStep = 0;
  std::fill(b->slackMultRatio, b->slackMultRatio + b->numSlacks, 1.0);
  resetSlacks(zq, b->xB, &b->phiB, b->cB, 0);
}

// A fresh start begins from a new, zero-filled block.
void freshBlock(ZQ_context* zq) {
  // Work space is released before the block. Barrier mode 1 then marks the first pass, the only
  // mode in which setPenaltyWeights applies bar_initpi_mpec or its default of 10.
  if (zq->bar) {
    barrierReleaseWork(zq);
    barrierBlockRelease(zq);
  }
  barrierBlockEnsure(zq);
  zq->bar->barrierMode = 1;
}

// The test is strict, so a bound whose size equals bndrange counts as infinite.
bool finiteBound(const ZQ_context* zq, double v) { return std::fabs(v) < zq->opt.bndrange; }

}  // namespace

// Sets up one pass, where each stage feeds the next: cones, penalties and relaxation fix the
// counts, setDimensions turns them into sizes, and storage, maps, structures, start values and
// derivatives follow. A restart keeps the block and what it carries over from the last pass.
// Returns 0 on success, the code of the cone set-up if that fails, and -1 for other failures, in
// which case request code 5 is set.
int barrierInitialize(ZQ_context* zq) {
  const bool fresh = zq->drv.restart == 0;
  if (fresh) freshBlock(zq);
  ZqBarrier* b = zq->bar;
  // drv.restart is cleared in the next line, so the kind of pass is recorded here for initvals,
  // which takes it from restartPass.
  b->initx.restartPass = fresh ? 0 : 1;
  zq->drv.restart = 0;
  // Counters of the line searches that hold for one pass.
  b->lsx.watchdogCount = 0;
  b->lsx.conIncreaseCount = 0;
  b->lsx.conIncreaseSum = 0.0;
  const bool direct = isDirect(zq);

  // Request code and the debug files.
  zq->request_code = 4;
  if (fresh) {
    b->restartValue = 0;
    if (!openBarrierDebugFiles(zq)) {
      zq->request_code = 5;
      return -1;
    }
  }
  // Cones.
  if (const int rc = setUpCones(zq, fresh)) {
    failEnd(zq, rc);
    return rc;
  }
  // Linear solvers of the two systems.
  barrierChooseSolvers(zq);
  // Phase switching.
  const int switchRule = zq->eff.bar_switchrule;
  if (switchRule == optWord("bar_switchrule", "moderate") || switchRule == optWord("bar_switchrule", "aggressive")) {
    b->switchingOn = 1;
    b->switchPenalty1 = b->switchPenalty2 = 1.0;
    // The level is how many failing steps in a row switchToRestorationCheck needs before it enters
    // the feasibility phase. Direct passes on convex or linearly constrained problems wait for 3,
    // otherwise moderate waits for 2 and aggressive for 1.
    if ((zq->pclass.isConvex == 1 || zq->pclass.is_lin_constrained) && direct)
      b->switchLevel = 3;
    else
      b->switchLevel = switchRule == optWord("bar_switchrule", "moderate") ? 2 : 1;
  } else {
    b->switchingOn = 0;
    b->switchPenalty1 = 1e6;
    b->switchPenalty2 = 1000.0;
    b->switchLevel = 1000000;
  }
  // Penalty formulation and relaxation of equalities.
  penaltyBarSetup(zq);
  // Both set-ups must come before setDimensions, which adds numPenVars and numRelaxEq into almost
  // every size.
  barrierRelaxSetup(zq);
  // Dimensions, then the forms and storage of the systems.
  setDimensions(zq);
  chooseSystems(zq);
  // Hessian diagonal and complementarity maps.
  markHessianDiagonal(zq);
  if (hasCompPairs(zq)) {
    const int h = zq->eff.hessopt;
    if (h == optWord("hessopt", "exact") || h == optWord("hessopt", "bfgs") || h == optWord("hessopt", "sr1") ||
        h == optWord("hessopt", "lbfgs") || h == optWord("hessopt", "gauss_newton")) {
      mpecFormHess(zq);
    }
  }
  // Jacobian counts.
  countJacobian(zq);
  // Filter, limited-memory and proximal sizes.
  b->filterSize = zq->eff.bar_murule == optWord("bar_murule", "monotone")
                      ? 1
                      : int(std::min<int64_t>(int64_t(zq->eff.maxit) + 10, 100000));
  // The factor 2 gives two columns per stored update: lmsize = 10 yields a 20 by 20 matrix and 20
  // vectors of length numPrimal + numCons. The products passed to the allocation are formed in 64
  // bits because they can exceed an int on large problems. Other algorithms get size 1.
  b->lbfgsDim = direct ? 2 * zq->opt.lmsize : 1;
  b->lbfgsLen = direct ? b->numPrimal + b->numCons : 1;
  b->proximalOn = zq->opt.bar_switchobj != 0 && zq->pclass.pre_obj_type != -1;
  b->cgReady = 0;
  // Work space.
  zqlMallocForBarrier(zq, int64_t(b->lbfgsDim) * b->lbfgsDim, int64_t(b->lbfgsDim) * b->lbfgsLen);
  zqlMallocForPrecond(zq);
  // Penalty weights.
  setPenaltyWeights(zq);
  // The evaluation layer's complementarity terms (Hessian products, KKT
  // blocks) read the penalty from its own record.
  zq->bev.pi = b->mpecPiInit;
  // Starting values, maps, mu.
  initvals(zq);
  // Has to follow initvals, which sets relaxEqBound and relaxIneqShift; both go into the bounds
  // and row limits built here.
  initchar(zq);
  b->fracToBoundary = 0.995;
  initmutol(zq);
  // Structures.
  buildStructures(zq);
  // Start values.
  const int n = zq->pre_n, m = zq->pre_m;
  b->objAtIterate = zq->pre_obj;
  std::copy(zq->pre_x, zq->pre_x + n, b->xB);
  if (zq->pre_lambda) std::copy(zq->pre_lambda, zq->pre_lambda + n + m, b->savedLambda);
  std::copy(zq->pre_c, zq->pre_c + m, b->savedC);
  // Defined-ness at the start point.
  if (!startPointDefined(zq, fresh)) return -1;
  // Extra variables and slacks.
  const double push = zq->eff.bar_slackboundpush;
  penaltyBarInitVars(zq, 0.1, 0, b->xB);
  if (fresh) {
    barrierRelaxInitVars(zq, b->xB);
    if (b->numCones > 0) initSOConeConsStuff(zq);
    if (b->numConicQuadCons > 0) initSocqVars(zq, 1);
    // Kept for the whole solve: switchRestorationXbarInit uses it to find the bound slacks in the
    // vector saved by the main phase, whose layout had this many relaxation variables.
    b->numRelaxEqAtStart = b->numRelaxEq;
  } else {
    if (b->numConicQuadCons > 0) initSocqVars(zq, 0);
  }
  // Needs the row and bound maps from initchar and the values of the extra variables from the
  // calls above, because the slacks of their bounds are computed from them.
  initializeSlacks(zq, zq->pre_c, push, b->xB);
  // Restarts into and out of the feasibility phase take their slacks and
  // penalty variables from the point saved at the switch.
  if (!fresh && b->barrierMode == kModeFeasEnter) switchRestorationXbarInit(zq);
  if (!fresh && b->barrierMode == kModeMainReturn) switchMainModeXbarInit(zq);
  // Start feasibility error and the log header.
  if (fresh) {
    zq->drv.feas_error = getFeaserr(zq, zq->app_n, zq->app_m, zq->app_x, zq->app_xLoBnds, zq->app_xUpBnds,
                                    zq->con_values, zq->con_lo_bnds, zq->con_up_bnds, nullptr, nullptr);
    b->initx.feaserrStart = zq->drv.feas_error;
    if (zq->opt.outlev >= 2) printIterHead(zq, zq->opt.outlev, 0, b->objAtIterate, zq->drv.feas_error);
    if (debugOn(zq)) stopTimer(zq->profile, kZqWallSetup);
  } else if (b->barrierMode == kModeFeasEnter) {
    // The values are formed here ahead of initRestorationMu and again further down, because phiB
    // depends on the mu that is current at the time of the call.
    barrierFormFC(zq, b->mu, zq->pre_obj, b->xB, zq->pre_c, &b->objPenB, &b->phiB, b->cB, b->cViolB);
    initRestorationMu(zq);
  }
  // Whether the start point satisfies the bounds and rows to be honoured.
  b->feasibleNow = b->varsFeasibleNow = 0;
  b->conHonourOK = b->varHonourOK = 1;
  if (b->stayFeasible || barrierSomeConstraintHonours(zq)) {
    checkFeasibility(zq, b->xB, zq->pre_xLoBnds, zq->pre_xUpBnds, zq->pre_c, zq->pre_con_lo_bnds,
                     zq->pre_con_up_bnds, 0.0, zq->opt.bar_feasmodetol, zq->eff.honorbnds, b->inFeasibleMode,
                     &b->feasibleNow, &b->varsFeasibleNow);
  }
  // Barrier function values at xB.
  barrierFormFC(zq, b->mu, zq->pre_obj, b->xB, zq->pre_c, &b->objPenB, &b->phiB, b->cB, b->cViolB);
  if (hasCompPairs(zq)) b->evalx.mpecCompl = b->evalx.mpecDot;
  if (b->cSq) {
    b->cSqSum = 0.0;
    for (int i = 0; i < b->numCons; ++i) {
      b->cSq[i] = b->cB[i] * b->cB[i];
      b->cSqSum += b->cSq[i];
    }
  }
  // Feasible mode and the first slack reset.
  startFeasibleMode(zq);
  // Primal infeasibility and the flexible penalty bound.
  b->barPrimFeas = 0.0;
  // Measured only after startFeasibleMode, since its slack reset also gets cB and phiB to update.
  // Taking the maximum earlier could describe slacks that are no longer in use.
  for (int i = 0; i < b->numCons; ++i) b->barPrimFeas = std::max(b->barPrimFeas, std::fabs(b->cB[i]));
  if (zq->eff.bar_penaltyrule == optWord("bar_penaltyrule", "flex")) {
    // A residual norm of 2 asks for a bound of 200. An existing larger bound is kept, but nothing
    // goes beyond 1e8.
    b->penaltyFlexBound = std::min(1e8, std::max(b->penaltyFlexBound, 100.0 * norm2(b->cB, b->numCons)));
  }
  // Heads of the debug tables.
  if (zq->opt.outlev > 1 && debugOn(zq) && fresh) printDebugHeadBar(zq);
  // Gradients in barrier form.
  double gradMax = 0.0;
  const int ga = barrierFormGA(zq, b->mu, b->xB, zq->pre_obj_grad, zq->pre_jac, b->gradB, b->jacValB, &gradMax);
  zq->return_code = ga;
  if (ga < 0) {
    zq->request_code = 5;
    if (fresh) closeBarrierDebugFiles(zq);
    return -1;
  }
  // Quasi-Newton updates work with differences from the previous derivatives. Copying the current
  // ones makes the start point the reference for the first difference.
  if (barrierQnUpdate(zq)) {
    if (zq->pre_obj_grad_prev) std::copy(zq->pre_obj_grad, zq->pre_obj_grad + n, zq->pre_obj_grad_prev);
    if (zq->pre_jac_prev) std::copy(zq->pre_jac, zq->pre_jac + zq->pre_nnzJ, zq->pre_jac_prev);
    if (b->mpecPi && b->mpecPiPrev) std::copy(b->mpecPi, b->mpecPi + n, b->mpecPiPrev);
  }
  // Row norms, switching state, norms and the 1-norm feasibility error.
  computeMatrixRowNorms2(zq, 0, b->numCons, b->jacNnz, b->jacValB, b->jacRowB, b->jacColB, b->jacRowNorm2);
  // The call above delivers the row norms themselves; jacRowNorm2 is kept as squares.
  for (int i = 0; i < b->numCons; ++i) b->jacRowNorm2[i] *= b->jacRowNorm2[i];
  // Turns barrier mode 4 into 3 and 5 into 2, so each test above for a pass that enters or leaves
  // the feasibility phase must stay ahead of this call.
  switchInitialize(zq);
  b->xNorm = norm2(b->xB, b->numBarVars);
  b->cNorm = b->cNormPrev = norm2(b->cB, b->numCons);
  b->lsx.feaserr1 = getFeaserr1(zq, n, m, b->xB, zq->pre_xLoBnds, zq->pre_xUpBnds, zq->pre_c, zq->pre_con_lo_bnds,
                                zq->pre_con_up_bnds, nullptr, nullptr);
  if (b->switchingOn && b->cBarOrig) switchComputeCbarOrig(zq, b->cB, b->xB, b->cBarOrig);
  // Initial-point shift.
  b->shiftInitPoint = 0;
  // The shift is requested at iteration 0, and on later restarts only for the direct algorithm
  // with restartValue set. For the other algorithms the radius of 1e20 keeps the trust region from
  // cutting the first step.
  if (zq->eff.bar_initpt == optWord("bar_initpt", "convex")) {
    if (zq->num_iters == 0) {
      b->shiftInitPoint = 1;
      if (!direct) b->trRadius = 1e20;
    } else if (direct && b->restartValue) {
      b->shiftInitPoint = 1;
    }
  }
  // Preconditioner.
  if (zq->opt.cg_precond == optWord("cg_precond", "chol") && (direct || isCg(zq)) && !b->inFeasPhase) {
    // A positive result is reported as lack of memory and a negative one as an internal error;
    // both end the pass.
    const int r = precondInitialize(zq);
    if (r != 0) {
      failEnd(zq, r > 0 ? ZQ_RC_OUT_OF_MEMORY : ZQ_RC_INTERNAL_ERROR);
      return -1;
    }
  }
  zq->drv.alg_init_done = 1;  // the final report prints its statistics
  return 0;
}

// Builds the maps between user constraints, variables and barrier rows, for which all the counts
// must be final. conRow gives the first barrier row of a constraint, rowCon the way back, with -1
// for rows that belong to no user constraint.
void initchar(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  const int n = zq->pre_n, m = zq->pre_m;
  const double* xLo = zq->pre_xLoBnds;
  const double* xUp = zq->pre_xUpBnds;
  // Barrier-variable bounds.
  for (int j = 0; j < n; ++j) {
    b->varLo[j] = xLo[j];
    b->varUp[j] = xUp[j];
    b->varHonour[j] = zq->drv.pre_honorbnds && zq->drv.pre_honorbnds[j] == 1 ? 1.0 : 0.0;
  }
  for (int j = n; j < b->numVarsWithPen; ++j) {
    b->varLo[j] = 0.0;
    b->varUp[j] = kZqInfBound;
  }
  const int relaxEnd = b->numVarsWithPen + b->numRelaxEq;
  for (int j = b->numVarsWithPen; j < relaxEnd; ++j) {
    b->varLo[j] = -b->relaxEqBound;
    b->varUp[j] = b->relaxEqBound;
  }
  for (int j = relaxEnd; j < b->numBarVars; ++j) {
    b->varLo[j] = -kZqInfBound;
    b->varUp[j] = kZqInfBound;
  }
  const ZqConicQuad& q = b->coneQuad;
  // The first entry of each rewritten cone block is its head and must not be negative; the tail
  // entries stay free. The same heads get bound rows at the end of the bound list.
  for (int k = 0; k < b->numConicQuadCons; ++k) b->varLo[relaxEnd + q.offsets[k]] = 0.0;
  for (int j = n; j < b->numBarVars; ++j) b->varHonour[j] = 0.0;

  // Rows of the user constraints and their bounds.
  std::fill(b->rowCon, b->rowCon + b->numCons, -1);
  std::fill(b->rowLo, b->rowLo + b->numRows, -kZqInfBound);
  std::fill(b->rowUp, b->rowUp + b->numRows, kZqInfBound);
  // Three counters place equalities first, then inequalities, then cone rows, each group in the
  // user's order. Constraint codes 1, 4, 3, 4 give conRow = 2, 0, 3, 1.
  int eqRow = 0, ineqRow = b->numEqRows, coneRow = b->numEqRows + b->numIneqRows;
  const bool scaled = zq->scaling_done && zq->scale_factors;
  for (int i = 0; i < m; ++i) {
    const int t = zq->conType[i];
    const double lo = zq->pre_con_lo_bnds[i], up = zq->pre_con_up_bnds[i];
    // The shift is meant for unscaled rows, so a scaled row gets it multiplied by its own factor.
    // It only ever widens a side: lower limits go down and upper limits go up.
    const double s = b->relaxIneqShift * (scaled ? zq->scale_factors[i] : 1.0);
    if (t == kCone) {
      const int c = b->cone.conToCone ? b->cone.conToCone[i] : -1;
      const int dim = c >= 0 ? b->cone.dims[c] : 1;
      b->conRow[i] = coneRow;
      for (int k = 0; k < dim; ++k) {
        const int r = coneRow + k;
        b->rowCon[r] = i;
        // The cone's constant terms are stored as the upper limits of its rows, while the lower
        // limits keep minus infinity from the fill above.
        b->rowUp[r] = (c >= 0 && b->cone.constants) ? b->cone.constants[b->cone.offsets[c] + k] : 0.0;
      }
      coneRow += dim;
      continue;
    }
    const int r = t == kFixed ? eqRow++ : ineqRow++;
    b->conRow[i] = r;
    b->rowCon[r] = i;
    switch (t) {
      case kLower: b->rowLo[r] = lo - s, b->rowUp[r] = up; break;
      case kUpper: b->rowLo[r] = lo, b->rowUp[r] = up + s; break;
      case kBoth: b->rowLo[r] = lo - s, b->rowUp[r] = up + s; break;
      case kConeQuad: b->rowUp[r] = s; break;
      default: b->rowLo[r] = lo, b->rowUp[r] = up; break;  // equality, free
    }
  }

  // Fixed-variable rows, then the bound rows.
  int f = 0, k = 0;
  // Fixed variables go into a list of their own; a variable with two bounds gives two adjacent
  // rows, lower first. Then come penalty variables, relaxation pairs and cone heads. computeshift
  // and the phase switch find the user's bounds by their place at the front, so this order must
  // not change. The index k moves on only in the last assignment of each group, which keeps the
  // three arrays in step.
  for (int j = 0; j < n; ++j) {
    const int t = zq->varBndType[j];
    if (t == kFixed) {
      b->fixVar[f] = j;
      b->fixVal[f++] = xUp[j];
      continue;
    }
    if (t == kLower || t == kBoth) b->bndVar[k] = j, b->bndIsLower[k] = 1, b->bndVal[k++] = xLo[j];
    if (t == kUpper || t == kBoth) b->bndVar[k] = j, b->bndIsLower[k] = 0, b->bndVal[k++] = xUp[j];
  }
  for (int j = n; j < b->numVarsWithPen; ++j) b->bndVar[k] = j, b->bndIsLower[k] = 1, b->bndVal[k++] = 0.0;
  for (int j = b->numVarsWithPen; j < relaxEnd; ++j) {
    b->bndVar[k] = j, b->bndIsLower[k] = 1, b->bndVal[k++] = -b->relaxEqBound;
    b->bndVar[k] = j, b->bndIsLower[k] = 0, b->bndVal[k++] = b->relaxEqBound;
  }
  for (int c = 0; c < b->numConicQuadCons; ++c) {
    b->bndVar[k] = relaxEnd + q.offsets[c], b->bndIsLower[k] = 1, b->bndVal[k++] = 0.0;
  }

  // One-sided senses.
  std::fill(b->rowUpperSense, b->rowUpperSense + b->numCons, 0);
  // Only a row whose upper limit alone is finite is marked. A ranged row counts as a lower one,
  // which matches initializeSlacks, where its slack is c - lo and not up - c.
  for (int r = b->numEqRows; r < b->numRows; ++r) {
    if (!finiteBound(zq, b->rowLo[r]) && finiteBound(zq, b->rowUp[r])) b->rowUpperSense[r] = 1;
  }
  const int firstBnd = b->numRows + b->numFixRows;
  for (int j = 0; j < b->numBndRows; ++j) b->rowUpperSense[firstBnd + j] = b->bndIsLower[j] ? 0 : 1;
}

// Resets the state of the loop for a new pass. The step state is reset on each pass, whereas the
// trust radius, the penalty parameter and some counters depend on whether the pass is fresh,
// enters the feasibility phase or returns from it.
void initvals(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  const bool fresh = !b->initx.restartPass;
  const int mode = b->barrierMode;
  const bool direct = isDirect(zq);
  // Merit variant.
  b->meritMode = zq->eff.bar_murule == kMuruleQualityMerit ? 3 : 1;
  // Trust radius.
  const int n = zq->pre_n;
  if (fresh) {
    b->trRadius = zq->pclass.is_lp ? 1e10 : std::sqrt(double(n)) * zq->opt.delta;
    b->trRadiusPrev = b->trRadius;
  } else if (mode == kModeFeasEnter && n > 0) {
    // The phase has more variables, so the radius grows with the root of the dimension: from 100
    // user variables to 144 barrier variables the factor is 12 / 10 = 1.2.
    b->trRadius *= std::sqrt(double(b->numBarVars)) / std::sqrt(double(n));
  }
  // Floors.
  b->slackFloor = 5e-16;
  b->muMin = 3e-16;
  // Penalty parameter of the merit function.
  double& nu = zq->eff.initpenalty;
  // The flexible rule keeps a range that starts at 1e-6 times the penalty, so nu = 10 gives nuLow
  // = 1e-5. The other rules use a single value for all of them. On entry to the feasibility phase
  // nu is raised to at least 1.
  if (fresh || mode == kModeFeasEnter) {
    if (fresh) nu = zq->opt.initpenalty;
    if (zq->eff.bar_penaltyrule == optWord("bar_penaltyrule", "flex")) {
      if (fresh) {
        b->nuLow = 1e-6 * nu;
      } else {
        nu = std::max(nu, 1.0);
        b->nuLow = std::max(b->nuLow, 1e-6);
      }
      b->nuFlex1 = -1.0;
      b->nuFlex2 = 1.0;
      b->penaltyFlexBound = nu;
    } else {
      if (!fresh) nu = std::max(nu, 1.0);
      b->nuLow = b->nuFlex2 = b->penaltyFlexBound = nu;
      b->nuFlex1 = -1.0;
    }
  }
  // Brings back the penalty values that switchRestorationInit saved, so that those of the
  // feasibility phase don't carry into the main phase. cgReady2 shows that something was saved.
  if (!fresh && mode == kModeMainReturn && b->cgx.cgReady2) {
    nu = b->cgx.savedPenaltyNu;
    b->nuLow = b->cgx.savedNuLow;
  }
  b->nuStart = nu;
  // Step state.
  b->lastOutcome = b->stepOutcome = b->lastAccepted = 1;
  b->stepKind = direct ? 2 : 1;
  b->freeNormalStep = direct ? 0 : 1;
  b->alpha = 1.0;
  b->descentOK = 1;
  b->iterPending = 1;
  b->phase = 0;
  b->directStep = 0;
  b->useDLambda = b->useDLambda2 = b->reuseNormal = 0;
  b->rejectedThisIter = b->rejectCount = 0;
  b->watchdogState = b->watchdogRestored = 0;
  b->directRetry = b->correctorCount = b->correctorCountPrev = b->mpcActive = 0;
  b->backtracks = b->socTried = b->socTaken = b->cgIters = 0;
  b->muUpdateDue = b->backToMain = b->stopAfterFactor = 0;
  b->cgStepsInRow = b->stepsSinceFullStep = b->smallStepCount = 0;
  b->muIters = b->muAccepted = 0;
  b->factored = 0;
  b->inFeasibleMode = 0;
  // Feasible modes of bar_feasible.
  const int feas = zq->eff.bar_feasible;
  b->stayFeasible = feas == optWord("bar_feasible", "stay") || feas == optWord("bar_feasible", "get_stay") ||
                    feas == 4;  // 4: the internal stay value
  b->getFeasible = feas == optWord("bar_feasible", "get") || feas == optWord("bar_feasible", "get_stay");
  // Forced update and the feasibility phase.
  b->forceUpdate = !fresh && mode == kModeFeasEnter;
  if (fresh) b->inFeasPhase = 0;
  // New-point call.
  if (fresh || (mode != kModeFeasEnter && mode != kModeMainReturn && !b->restartValue)) b->newpointDone = 0;
  // Relaxation bounds.
  const int relax = zq->opt.bar_relaxcons;
  // Tolerances of 1e-6 and 1e-3 give 0.01 * 1e-6 = 1e-8, which the cap cuts to 1e-10. A smallest
  // tolerance of 1e-9 gives 1e-11. The relaxation thus stays well inside the feasibility
  // tolerances.
  const double rb =
      std::max(kEps, std::min(1e-10, 0.01 * std::min(zq->opt.feastol, zq->opt.feastolabs)));
  const bool relaxEq = relax == optWord("bar_relaxcons", "eqs") || relax == optWord("bar_relaxcons", "all");
  const bool relaxIneq = relax == optWord("bar_relaxcons", "ineqs") || relax == optWord("bar_relaxcons", "all");
  b->relaxEqBound = relaxEq ? rb : 0.0;
  // No shift when the iterates must stay feasible, since a widened limit would let them leave the
  // user's row by that amount.
  b->relaxIneqShift = relaxIneq && !b->stayFeasible ? rb : 0.0;
  // Counters of the solve.
  if (fresh) {
    b->feasModeAnnounced = b->refinements = b->restartCount = 0;
  }
  b->restartStallCount = 0;
  // The augmented system is analysed afresh before its first factorisation
  // of the pass (the dense QR path and the shared storage have none).
  if (zq->eff.linsolver != optWord("linsolver", "qr") && !b->useKKTforAUG) b->aug.analysisNeeded = 1;
  // The iterative mode of linsolver 6.
  b->pardisoIterative = zq->opt.linsolver_inexact == 1;
  // Complementarity levels and the QR tolerance.
  zq->bev.opt_level = 1e300;
  zq->bev.opt_floor = 1e-7;
  b->qrTol = 1e-14;
}

// Turns a full step into a strictly interior trial point. Bit 1 of mode handles the primal vector
// and bit 2 the multipliers. Each part takes the step, finds its worst violation and then lifts
// all its entries by a shift of twice that violation plus 1. work needs numCons entries, and the
// primal part overwrites wP[0].
void computeshift(ZQ_context* zq, double* xTrial, const double* dx, const double* dLambda, double* work,
                  double* lambdaTrial, const double* x, int mode) {
  ZqBarrier* b = zq->bar;
  const int nb = b->numBarVars, ns = b->numSlacks, nc = b->numCons;
  const int coneStart = nb + b->numIneqRows;  // cone variables in the primal vector
  const int coneRow = b->numEqRows + b->numIneqRows;
  const ZqConeData& k = b->cone;
  const int K = b->numCones;
  // Violation of a cone slice: (sum of squares of the tail) - head^2, at least 0.
  auto coneViolation = [](const double* v, int dim) {
    double tail = 0.0;
    for (int i = 1; i < dim; ++i) tail += v[i] * v[i];
    return std::max(0.0, tail - v[0] * v[0]);
  };
  // Primal position of slack t (the cone segment sits between the two kinds).
  auto slackPos = [&](int t) { return t < b->numIneqRows ? nb + t : nb + t + b->coneDim; };

  double md = 0.0, cd = 0.0, mp = 0.0, cp = 0.0;
  if (mode & 2) {
    for (int i = 0; i < nc; ++i) work[i] = b->lambdaB[i] + dLambda[i];
    for (int t = 0; t < ns; ++t) {
      const int r = barrierSlackRow(b, t);
      // The worst multiplier is recorded before the entry is replaced by its violation, the part
      // below zero. From here on work holds violations and no longer trial multipliers.
      md = std::min(md, work[r]);
      work[r] = std::max(0.0, -work[r]);
    }
    for (int c = 0; c < K; ++c) {
      double* v = work + coneRow + k.offsets[c];
      const double viol = coneViolation(v, k.dims[c]);
      std::fill(v, v + k.dims[c], 0.0);
      v[0] = viol;
      cd = std::max(cd, viol);
    }
  }
  if (mode & 1) {
    double* w = b->wP[0];
    std::copy(x, x + nb, xTrial);
    for (int t = 0; t < ns; ++t) {
      const int p = slackPos(t);
      // Slack steps are relative to the slack, as in updateIterate, while cone entries below take
      // theirs unscaled.
      xTrial[p] = x[p] * (1.0 + dx[p]);
      mp = std::min(mp, xTrial[p]);
      w[p] = std::max(0.0, -xTrial[p]);
    }
    for (int i = coneStart; i < coneStart + b->coneDim; ++i) {
      xTrial[i] = x[i] + dx[i];
      w[i] = 0.0;
    }
    for (int c = 0; c < K; ++c) {
      const double viol = coneViolation(xTrial + coneStart + k.offsets[c], k.dims[c]);
      w[coneStart + k.offsets[c]] = viol;
      cp = std::max(cp, viol);
    }
  }
  // A worst slack of -2 gives a shift of 5, so that slack ends at 3 and the others higher. Below
  // the cap of 1e12 each shifted slack is at least 1. A part that mode leaves out has violation 0
  // and its shift goes unused.
  const double deltaP = std::min(1e12, 2.0 * -mp + 1.0);
  const double deltaPC = std::min(1e12, 2.0 * cp + 1.0);
  const double deltaD = std::min(1e12, 2.0 * -md + 1.0);
  const double deltaDC = std::min(1e12, 2.0 * cd + 1.0);
  if (mode & 1) {
    // Number of bound rows that come from user variables. They are first in the bound list, so j
    // below this value identifies them.
    const int userBnd = b->numBndRows - 2 * b->numRelaxEq - b->numPenVars - b->numConicQuadCons;
    const int* honour = zq->drv.pre_honorbnds;
    const bool keepAll = b->stayFeasible && b->inFeasibleMode;
    for (int t = 0; t < ns; ++t) {
      const int p = slackPos(t);
      bool keep = keepAll;
      if (t >= b->numIneqRows) {
        const int j = t - b->numIneqRows;
        const int var = b->bndVar[j];
        if (j < userBnd && honour && var < zq->pre_n && honour[var] == 1) keep = true;
        if (b->penaltyOn && var >= zq->pre_n && var < b->numVarsWithPen) keep = true;
      }
      // Slacks to be kept return to their old value, so the shift can't disturb a bound that is
      // honoured. The others take the shifted value but never fall below the old one.
      xTrial[p] = keep ? x[p] : std::max(xTrial[p] + deltaP, x[p]);
      if (xTrial[p] <= 0.0 && debugOn(zq)) zql_printf(zq, "ERROR: non-positive slack: %d, %g\n", p, xTrial[p]);
    }
    for (int c = 0; c < K; ++c) {
      double& head = xTrial[coneStart + k.offsets[c]];
      // Adding the square of the shift to the square of the head outweighs the violation: a
      // violation of 3 gives a shift of 7, so the squared head grows by 49. The root also makes
      // the head positive if the step had turned it negative.
      head = std::sqrt(head * head + deltaPC * deltaPC);
    }
  }
  if (mode & 2) {
    for (int t = 0; t < ns; ++t) {
      const int r = barrierSlackRow(b, t);
      // Violations are shifted here, not the trial multipliers. Trial values 3 and -2 become
      // violations 0 and 2 with a shift of 5, giving 5 and 7, or the current multiplier where that
      // is larger.
      lambdaTrial[r] = std::max(work[r] + deltaD, b->lambdaB[r]);
    }
    // work holds the violation at the head and zeros in the tail, so the new cone multiplier lies
    // on the cone's axis. Multipliers of equality and fixed rows are not written in this function.
    for (int c = 0; c < K; ++c) {
      const int r0 = coneRow + k.offsets[c];
      std::copy(work + r0, work + r0 + k.dims[c], lambdaTrial + r0);
      lambdaTrial[r0] = std::sqrt(work[r0] * work[r0] + deltaDC * deltaDC);
    }
  }
}

// Sets each slack to the distance from its limit, but not below push, so all of them start
// positive. With lo = 1 and push = 0.1, c = 4 gives 3 and c = 1.02 gives 0.1. Rows with no finite
// side get push itself. x must already hold the values of the extra variables.
void initializeSlacks(ZQ_context* zq, const double* c, double push, double* x) {
  ZqBarrier* b = zq->bar;
  const int nb = b->numBarVars;
  const ZqConicQuad& q = b->coneQuad;
  const int auxStart = b->numVarsWithPen + b->numRelaxEq;
  for (int i = 0; i < zq->pre_m; ++i) {
    const int t = zq->conType[i];
    if (t == kFixed || t == kCone) continue;
    // Inequality slacks follow the barrier variables in row order, so with two equality rows the
    // constraint in row 3 has the second slack.
    const int pos = nb + b->conRow[i] - b->numEqRows;
    if (t == kConeQuad) {
      const int blk = q.conToBlock ? q.conToBlock[i] : -1;
      double measure = 0.0;
      if (blk >= 0) {
        const double* v = x + auxStart + q.offsets[blk];
        double tail = 0.0;
        for (int d = 1; d < q.dims[blk]; ++d) tail += v[d] * v[d];
        // Squared head minus squared tail, positive strictly inside the cone. It is read from the
        // auxiliary variables and not from c.
        measure = v[0] * v[0] - tail;
      }
      x[pos] = std::max(push, measure);
      continue;
    }
    const double lo = zq->pre_con_lo_bnds[i], up = zq->pre_con_up_bnds[i];
    if (finiteBound(zq, lo)) {
      x[pos] = std::max(push, c[i] - lo);
    } else if (finiteBound(zq, up)) {
      x[pos] = std::max(push, up - c[i]);
    } else {
      x[pos] = push;
    }
  }
  if (b->numCones > 0) {
    // The cone variables begin as the cone rows' product with x plus the constants. The shift then
    // moves them inside by a margin of at least push, or mu if that is larger, as the barrier is
    // undefined on the cone's edge.
    double* v = x + nb + b->numIneqRows;
    SOConeMultiplyToM(zq, x, v);
    for (int i = 0; i < b->coneDim; ++i) v[i] += b->cone.constants ? b->cone.constants[i] : 0.0;
    SOConeShiftByMargin(zq, v, std::max(b->mu, push));
  }
  // The bound slacks come after the cone variables, in the order of the bound list.
  double* s = x + nb + b->numIneqRows + b->coneDim;
  for (int j = 0; j < b->numBndRows; ++j) {
    const double xv = x[b->bndVar[j]];
    s[j] = std::max(push, b->bndIsLower[j] ? xv - b->bndVal[j] : b->bndVal[j] - xv);
  }
}

void updateIterate(ZQ_context* zq, const double* step, double* x) {
  ZqBarrier* b = zq->bar;
  const int nb = b->numBarVars;
  const int coneStart = nb + b->numIneqRows, coneEnd = coneStart + b->coneDim;
  for (int j = 0; j < nb; ++j) x[j] += step[j];
  for (int j = nb; j < b->numPrimal; ++j) {
    if (j >= coneStart && j < coneEnd) continue;
    // A slack of 2 with step -0.995 becomes 0.01. A step of -1 or less would give zero or a
    // negative value, which the floor below lifts to slackFloor.
    x[j] *= 1.0 + step[j];
    if (x[j] <= 0.0 && debugOn(zq)) zql_printf(zq, "ERROR: non-positive slack! xTrial[%d]=%g\n", j, x[j]);
    x[j] = std::max(x[j], b->slackFloor);
  }
  if (b->coneDim > 0) {
    for (int j = coneStart; j < coneEnd; ++j) x[j] += step[j];
    // Cone entries have no sign rule one by one, so the whole block is pushed inside the cone in
    // place of a floor on each entry.
    SOConeShiftByMargin(zq, x + coneStart, b->slackFloor);
  }
}

void barrierInitializeSub(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  b->muIters = b->muAccepted = 0;
  b->stepKind = isDirect(zq) ? 2 : 1;
  // Unlike the start of a pass, this replaces the old bound, so it can also fall when the residual
  // has become smaller.
  b->penaltyFlexBound = 100.0 * norm2(b->cB, b->numCons);
  const bool monotone = zq->eff.bar_murule == optWord("bar_murule", "monotone");
  const bool tempMonotone = b->loopx.tempMonotone && b->loopx.tempMonotoneIters > 1;
  // The radius grows fivefold and to at least 1, so 0.1 becomes 1 and 2 becomes 10. The comparison
  // with the largest double stops the growth before it overflows.
  if ((monotone || tempMonotone) && 5.0 * b->trRadius < std::numeric_limits<double>::max()) {
    b->trRadius = std::max(5.0 * b->trRadius, 1.0);
  }
}

// Gives each equality row one relaxation variable, for the direct and cg algorithms only. When
// relaxation is off the loop is not entered and the count is 0.
void barrierRelaxSetup(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  const int relax = zq->opt.bar_relaxcons;
  const bool on = (relax == optWord("bar_relaxcons", "eqs") || relax == optWord("bar_relaxcons", "all")) &&
                  (isDirect(zq) || isCg(zq));
  int eq = 0;
  for (int i = 0; on && i < zq->pre_m; ++i) eq += zq->conType[i] == kFixed;
  b->numRelaxEq = on ? eq : 0;
  b->relaxEqOn = on ? 1 : 0;
}

void barrierRelaxInitVars(ZQ_context* zq, double* x) {
  const ZqBarrier* b = zq->bar;
  for (int j = b->numVarsWithPen; j < b->numVarsWithPen + b->numRelaxEq; ++j) x[j] = 0.0;
}

// Derives mu from how far the start point is from a solution. A feasibility error of 0.02 and a
// largest gradient entry of 50 give max(1e-6, 0.02, 0.005) = 0.02 for both mu and the slack push.
// A positive host mu is kept; a positive host push is kept only if keepHostPush is set. mu must be
// settled first, since the push is computed from it.
double barrierStartFromPoint(ZQ_context* zq, double feasError, double gradMax, bool keepHostPush) {
  ZqEffectiveOptions& e = zq->eff;
  if (zq->opt.bar_initmu <= 0.0) e.bar_initmu = std::min(0.1, std::max({1e-6, feasError, 1e-4 * gradMax}));
  if (!keepHostPush || zq->opt.bar_slackboundpush <= 0.0) e.bar_slackboundpush = std::min(0.1, e.bar_initmu);
  return e.bar_initmu;
}

// Starts the barrier again from the current variables. The new push has to exist before slacks and
// multipliers are rebuilt with it, and the old factors are dropped because they belong to the
// former slacks.
void barResetInitPoint(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  double gradMax = 0.0;
  for (int j = 0; j < b->numPrimal; ++j) gradMax = std::max(gradMax, std::fabs(b->gradB[j]));
  b->mu = barrierStartFromPoint(zq, zq->drv.feas_error, gradMax, false);
  zq->eff.bar_directinterval = 0;
  if (zq->eff.bar_murule == optWord("bar_murule", "auto")) zq->eff.bar_murule = optWord("bar_murule", "monotone");
  initializeSlacks(zq, zq->pre_c, zq->eff.bar_slackboundpush, b->xB);
  initializeLambdaIneq(zq, b->lambdaB, zq->eff.bar_slackboundpush);
  b->muUpdateDue = 1;
  b->factored = 0;
}

// A missing array means that no constraint is honoured.
bool barrierSomeConstraintHonours(const ZQ_context* zq) {
  const int* h = zq->drv.pre_con_honorbnds;
  for (int i = 0; h && i < zq->pre_m; ++i)
    if (h[i] == 1) return true;
  return false;
}

// Clears the step of fixed variables whose bounds are honoured, so that adding d leaves them at
// their value. Fixed variables without the mark keep their step and are handled through their own
// rows.
void barrierZeroHonouredFixed(const ZQ_context* zq, double* d) {
  const ZqBarrier* b = zq->bar;
  const int* h = zq->drv.pre_honorbnds;
  if (!h) return;
  for (int k = 0; k < b->numFixRows; ++k) {
    const int j = b->fixVar[k];
    if (j >= 0 && j < zq->pre_n && h[j] == 1) d[j] = 0.0;
  }
}
