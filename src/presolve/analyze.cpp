// The presolve driver and the problem classification.
#include "presolve/analyze.h"

#include <algorithm>
#include <cassert>
#include <cfloat>

#include "core/context.h"
#include "core/output.h"
#include "eval/convexity.h"
#include "options/option_rows.h"
#include "presolve/bigm.h"
#include "presolve/duplicate_rows.h"
#include "presolve/elementary.h"
#include "presolve/fixed_vars.h"
#include "presolve/forcing.h"
#include "presolve/singleton_cons.h"
#include "presolve/singleton_vars.h"
#include "presolve/host_facts.h"
#include "presolve/implied_eqs.h"
#include "presolve/maps.h"
#include "presolve/presolve.h"
#include "presolve/presolved_problem.h"
#include "presolve/implied_free.h"
#include "presolve/linear_deps.h"
#include "presolve/implied_comps.h"
#include "presolve/substitution.h"
#include "presolve/sparse_storage.h"
#include "presolve/tight_bounds.h"
#include "presolve/var_bounds.h"
#include "runtime/alloc.h"
#include "runtime/numeric.h"
#include "runtime/profile.h"
#include "zoquel.h"

namespace {


// Gates most reductions in runPasses and finalOperations: forcing rows, singleton variables,
// substitution and implied complementarity are skipped when this is true. It also stops runPasses
// from repeating a pass merely because the last one made progress.
bool hasIntegers(const ZQ_context* zq) { return zq->pre_num_int + zq->pre_num_bin > 0 || zq->mip.is_mip; }

// When this holds, a continuous model goes through the full presolve even if the presolve option
// is not 1, and the first pass may run the complementarity version of the singleton variable
// reduction. It reads num_linear_cons, so countLinearCons must have been stored first.
bool compPairsWithLinearCons(const ZQ_context* zq) { return zq->num_compcons > 0 && zq->num_linear_cons > 0; }

// Type 1 marks a linear row. Without a type array the count is 0, and presolveAnalyze then runs
// the passes only if it finds singleton variables.
int countLinearCons(const ZQ_context* zq) {
  int count = 0;
  for (int i = 0; i < zq->app_m; ++i) count += zq->con_types && zq->con_types[i] == 1 ? 1 : 0;
  return count;
}

// Intersects the two bound sets into the tight arrays, so a tight bound can only move inward:
// tight [0, 10] with presolve [2, 12] gives [2, 10]. Repeating the call with unchanged presolve
// bounds changes nothing, which is why it can be called freely between reductions.
void boundMerge(ZQ_context* zq) {
  for (int j = 0; j < zq->app_n; ++j) {
    zq->app_xLoTight[j] = std::max(zq->app_xLoTight[j], zq->app_xLoPresolve[j]);
    zq->app_xUpTight[j] = std::min(zq->app_xUpTight[j], zq->app_xUpPresolve[j]);
  }
}

// The tightened bounds start as the host's when no solve entry made them
// for the current variables.
void ensureTightBounds(ZQ_context* zq) {
  // A difference between tight_n and app_n means the arrays were sized for another model, and
  // boundMerge would then index them with the wrong length.
  if (!zq->app_xLoTight || !zq->app_xUpTight || zq->drv.tight_n != zq->app_n) add_var_apptightbounds(zq);
}

// The arrays of one presolve call, freed on every exit.
struct PassWork {
  // Filled by presolveMarkCallbackVars before the passes start, then only handed on to the
  // reductions.
  ZqWork<int> inCallback;
  // Live terms of each row, filled by presolveCountCTerms at the start of runPasses. The singleton
  // and forcing row reductions receive it as a writable array.
  ZqWork<int> nTerms;
  ZqWork<int> marks;
  // Starts at -DBL_MAX, and actMax at DBL_MAX, so a row whose activity is not written leaves its
  // implied bounds unchanged when runPasses takes the max and min.
  ZqWork<double> actMin;
  ZqWork<double> actMax;
  PassWork(ZQ_context* zq, int n, int m)
      : inCallback(zq, n), nTerms(zq, m), marks(zq, n), actMin(zq, m, -DBL_MAX), actMax(zq, m, DBL_MAX) {}
};

// The rest of the solve's arrays and the class, after the presolved problem
// is built.
int finishAnalysis(ZQ_context* zq) {
  presolveHess(zq);
  if (zq->lsq) presolveLSQ(zq);
  presolveAnalyzeClean(zq->presolve);
  // Both type arrays are sized by the presolved problem, whose dimensions may have changed, so
  // they are rebuilt on each full analysis. This must happen before presolveSetProblemInfo, which
  // writes conType. The minimum of one entry covers a problem left without rows or variables.
  zqFree(&zq->varBndType);
  zqFree(&zq->conType);
  zqAlloc(zq, &zq->varBndType, std::max(zq->pre_n, 1));
  zqAlloc(zq, &zq->conType, std::max(zq->pre_m, 1));
  presolveSetProblemInfo(zq);
  // The barrier relies on every presolved row having a bound.
  for (int i = 0; i < zq->pre_m; ++i) assert(zq->conType[i] != 0 && "free rows are removed by the presolve");
  zqFree(&zq->scale_factors);
  // One factor more than there are rows, all starting at 1.0 so that they have no effect until
  // scaling computes others. The 64-bit size keeps the + 1 from overflowing.
  if (zq->opt.scale != optWord("scale", "no")) {
    zqAlloc(zq, &zq->scale_factors, int64_t(zq->pre_m) + 1);
    std::fill(zq->scale_factors, zq->scale_factors + zq->pre_m + 1, 1.0);
  }
  zq->scaling_done = 0;
  zqFree(&zq->pre_conv_work);
  zqFree(&zq->savedUserLambda);
  zqAlloc(zq, &zq->pre_conv_work, std::max(zq->pre_m, 1));
  zqAlloc(zq, &zq->savedUserLambda, std::max(zq->pre_m + zq->pre_n, 1));
  // Both state flags are set only once everything above is in place. The shortcut for a kept
  // presolve in presolveAnalyze sets presolve_state2 alone.
  zq->presolve_state = 1;
  zq->presolve_state2 = 1;
  return 1;
}

// Stops the presolve with a reduction's code: the record stays for the
// error query.
int fail(ZQ_context* zq, int rc) {
  presolveAnalyzeClean(zq->presolve);
  return rc;
}

// Counts each range row of the host twice, because the presolved problem splits it into two rows.
// With 10 host rows, 2 of them ranges, and 9 presolved rows, it reports 10 + 2 - 9 = 3
// constraints; without the correction it would report 1.
void printEliminated(ZQ_context* zq) {
  const int vars = zq->app_n - zq->pre_n;
  int ranges = 0;
  for (int i = 0; i < zq->app_m; ++i) ranges += presolveHostConType(zq, i) == 3 ? 1 : 0;
  const int cons = zq->app_m + ranges - zq->pre_m;
  if (vars == 1) {
    zql_printf(zq, "Zoquel presolve eliminated 1 variable ");
  } else {
    zql_printf(zq, "Zoquel presolve eliminated %d variables ", vars);
  }
  if (cons == 1) {
    zql_printf(zq, "and 1 constraint.\n");
  } else {
    zql_printf(zq, "and %d constraints.\n", cons);
  }
  const int implied = zq->presolve ? zq->presolve->num_implied_compcons : 0;
  if (implied == 1) {
    zql_printf(zq, "Zoquel presolve detected %d implied complementarity constraint.\n", implied);
  } else if (implied > 1) {
    zql_printf(zq, "Zoquel presolve detected %d implied complementarity constraints.\n", implied);
  }
  zql_printf(zq, "\n");
}

// Repeats the reductions until a pass achieves nothing, the pass limit is reached or a reduction
// returns a code that ends the presolve. Each pass works on rows first, then singleton variables,
// variable bounds, fixed variables and substitutions, all sharing the bounds and counters in zq
// and rec. Returns 0 when the passes end normally.
int runPasses(ZQ_context* zq, ZqPresolve* rec, PassWork& w) {
  const int level = zq->drv.presolve_level;
  const int dbg = zq->opt.presolve_dbg;
  const bool ints = hasIntegers(zq);
  const bool node = zq->mip.node_relax != 0;
  // Has to come before the loop, since the row reductions take these counts as their starting
  // point.
  if (zq->app_m > 0) presolveCountCTerms(zq, rec, w.nTerms.get());
  // Done once, ahead of the passes, so that they already see the smaller coefficients and bounds
  // it writes to the row store and to daCLoBnd and daCUpBnd.
  if (zq->opt.presolveop_bigm == 1 && zq->drv.presolveop_tighten < 2) presolveStructuredBigMCoefficients(zq, rec);
  rec->pass = 0;
  int previous = 0;
  while (rec->pass < zq->opt.presolve_passes) {
    if (dbg > 0) {
      zql_printf(zq, "Presolve pass %d/%d starting (n=%d, m=%d)\n", rec->pass, zq->opt.presolve_passes, zq->pre_n,
                 zq->pre_m);
    }
    resetPresolvePassStats(rec);
    int rc = 0;
    if (level >= 2) {
      rc = presolveSingletonCons(zq, rec, w.nTerms.get(), w.inCallback.get());
      if (rc < 0) return rc;
      // Forcing rows are treated only in continuous models outside node relaxations; the implied
      // row bounds below are tightened under the same condition.
      if (!ints && !node) {
        rc = presolveForcingCons(zq, rec, w.inCallback.get(), w.nTerms.get(), w.actMin.get(), w.actMax.get());
        if (rc < 0) return rc;
        for (int i = 0; i < zq->app_m; ++i) {
          zq->cLoImplied[i] = std::max(zq->cLoImplied[i], w.actMin[i]);
          zq->cUpImplied[i] = std::min(zq->cUpImplied[i], w.actMax[i]);
        }
      }
    }
    // Brings the presolve bounds into the tight ones before the variable reductions. It runs at
    // every presolve level, even when the row reductions above were skipped.
    boundMerge(zq);
    if (level >= 2 && !ints && !node) {
      // The full reduction gets a pass number counted from 1. The branch below is the fallback for
      // a lower level or a node relaxation: it handles complementarity pairs only, in the first
      // pass only, and not with integers.
      rc = presolveSingletonVars(zq, rec, rec->pass + 1, w.inCallback.get());
      if (rc < 0) return rc;
    } else if (rec->pass == 0 && compPairsWithLinearCons(zq) && !ints) {
      rc = presolveCompSingletonVars(zq, rec, w.inCallback.get());
      if (rc < 0) return rc;
    }
    const int drop = zq->opt.presolveop_varbnd_drop_redundant;
    // Setting 4 strengthens variable bounds inside every pass; the other settings leave it to
    // finalOperations. The two flags are true for drop settings 2 and 3, while drop setting 1
    // takes effect only in the final run.
    if (zq->drv.presolveop_tighten == 4) {
      boundMerge(zq);
      rc = presolveStrengthenVarBound(zq, rec, drop == 2, drop == 3);
      if (rc < 0) return rc;
    }
    if (level >= 2) {
      rc = presolveFixedVars(zq, rec, rec->pass, w.inCallback.get());
      // Any nonzero code stops here, whereas the other reductions in this loop stop it only with a
      // negative one.
      if (rc) return rc;
      if (zq->drv.presolveop_substitution >= 1 && !ints && !node) {
        rc = presolveSimpleSubstitution(zq, rec);
        if (rc < 0) return rc;
        // Level 1 performs only the simple substitutions; level 2 adds the general ones after
        // them, on the problem the simple ones leave.
        if (zq->drv.presolveop_substitution >= 2) presolveSubstitution(zq, rec);
      }
    }
    // The counters run over all passes, so the work of one pass is the difference from the
    // previous total: 12 after the first pass and 15 after the second gives 3. Coefficient
    // strengthenings are not in the sum, so the big-M rewrite cannot trigger another pass.
    const int total = rec->num_fixed_vars + rec->num_singleton_cons + rec->num_forcing_cons + rec->num_singleton_vars +
                      rec->num_var_bound_strengthenings + rec->num_simple_substitutions + rec->num_substitutions;
    const int passOps = total - previous;
    if (dbg > 0) {
      zql_printf(zq, "Presolve pass %d/%d: Total Ops = %d / Pass Ops = %d\n", rec->pass, zq->opt.presolve_passes, total,
                 passOps);
      printPresolveStats(zq, 1);
    }
    const bool roomAdded = checkMissingBuffers(zq, rec) == 0;
    rec->num_passes = rec->pass + 1;
    // Added buffer room forces another pass even if nothing was reduced and even with integers, so
    // that reductions can use the new room. Otherwise another pass needs progress, presolve set to
    // 1 and a continuous model. The pass limit in the loop condition applies in both cases.
    if (!(roomAdded || (passOps > 0 && zq->opt.presolve == 1 && !ints))) break;
    previous = total;
    rec->pass += 1;
  }
  // Needed once, after the last pass, and only if a reduction that eliminates variables through
  // rows has recorded something.
  if (rec->num_singleton_vars > 0 || rec->num_simple_substitutions > 0 || rec->num_substitutions > 0) {
    presolveFinalizeSingletonVars(zq, rec);
  }
  return 0;
}

// Runs the reductions that are done once, after the passes: redundant rows, variable bounds where
// the passes did not handle them, implied complementarities, and a last sweep for fixed variables.
// It is called even when runPasses was skipped, so it merges the bounds itself.
int finalOperations(ZQ_context* zq, ZqPresolve* rec, PassWork& w) {
  const int level = zq->drv.presolve_level;
  const bool ints = hasIntegers(zq);
  boundMerge(zq);
  if (level >= 2 && zq->opt.presolveop_redundant > 0) {
    detectDuplicateLinearCons(zq, rec, 0);
    const int rc = detectImpliedLinearEqs(zq, rec);
    if (rc < 0) return rc;
    // The dependency search through a factorisation is added only from setting 2 upward, after
    // duplicates and implied equalities have been handled.
    if (zq->opt.presolveop_redundant >= 2) detectLinearDependenciesViaLDL(zq, rec, nullptr);
  }
  const int tighten = zq->drv.presolveop_tighten;
  const int drop = zq->opt.presolveop_varbnd_drop_redundant;
  // Settings 1 and 3 strengthen bounds only here. Setting 4 has already done so in each pass and
  // returns here only for drop setting 1, which the passes do not act on.
  if ((tighten == 1 || tighten == 3 || (tighten == 4 && drop == 1)) && !ints) {
    const int rc = presolveStrengthenVarBound(zq, rec, drop == 1 || drop == 2, drop == 3);
    if (rc < 0) return rc;
  }
  if (level >= 2) {
    if (!ints && !zq->mip.node_relax) presolveImpliedComps(zq, rec);
    // Comes last so that variables fixed by the steps above are still taken out before the
    // presolved problem is built.
    const int rc = presolveFixedVars(zq, rec, 1, w.inCallback.get());
    if (rc) return rc;
  }
  return 0;
}

}  // namespace

// Counts the entries of each row whose variable is still present. A zero coefficient in a linear
// row is no term, but in a nonlinear row the stored value is a derivative at one point and may be
// nonzero elsewhere, so the entry counts. A linear row 3x + 0y - z with z already removed gives 1.
void presolveCountCTerms(ZQ_context* zq, ZqPresolve* record, int* nTerms) {
  const SparseStorage* rs = record->rowStore;
  for (int i = 0; i < zq->app_m; ++i) {
    int count = 0;
    const bool linear = zq->con_types && zq->con_types[i] == 1;
    for (int64_t p = rs->rows[i].start; p < rs->rows[i].end; ++p) {
      if (zq->var_removed[rs->cols[p]]) continue;
      if (!linear || rs->values[p] != 0.0) ++count;
    }
    nTerms[i] = count;
  }
}

void presolveFreeConstraints(ZQ_context* zq) {
  int removed = 0;
  for (int i = 0; i < zq->app_m; ++i) {
    if (presolveHostConType(zq, i) != 0) continue;
    if (zq->opt.presolve_dbg > 1) {
      char name[32];
      zql_printf(zq, "  -> Removing free constraint %s\n", presolveConName(zq, i, name));
    }
    presolveRemoveConstraint(zq, i, kConRemovedFree);
    ++removed;
  }
  // The structure is rebuilt once for all removed rows and not at all when there were none, so a
  // caller that needs a built structure must build it itself.
  if (removed == 0) return;
  if (zq->opt.presolve_dbg > 0) zql_printf(zq, "Removed %d free constraints.", removed);
  presolveSetStructure(zq, zq->app_varShift, zq->app_conShift, zq->con_lo_bnds, zq->con_up_bnds);
}

// Looks for a linear variable that can improve the objective without limit, and reports the first
// one found. It does not look at rows, so it proves something only for a model without them;
// presolveAnalyze calls it only when app_m is 0. Variables in a complementarity pair are passed
// over because their partner may restrict them.
int checkUnbounded(ZQ_context* zq, ZqPresolve* record) {
  if (zq->opt.presolve_dbg > 1) zql_printf(zq, "Entering checkUnbounded...\n");
  const double inf = zq->opt.bndrange;
  const bool maximise = zq->obj_goal == 1;
  for (int j = 0; j < zq->app_n; ++j) {
    if (zq->var_removed[j] || !presolveVarIsLinear(zq, j)) continue;
    if (zq->cc_partner && zq->cc_partner[j] >= 0) continue;
    const double c = record->objGrad[j];
    const bool downOpen = zq->app_xLoPresolve[j] <= -inf;
    const bool upOpen = zq->app_xUpPresolve[j] >= inf;
    // When minimising, a positive cost with no lower bound or a negative cost with no upper bound
    // is unbounded; maximising swaps the signs. For example, minimising 2x with x free downward is
    // reported. A zero cost never is.
    const bool unbounded = maximise ? (c < 0 && downOpen) || (c > 0 && upOpen) : (c > 0 && downOpen) || (c < 0 && upOpen);
    if (!unbounded) continue;
    return presolveReportUnboundedVar(zq, record, j, zq->num_compcons > 0);
  }
  return 0;
}

void updateTightFromPresolveBounds(ZQ_context* zq) { boundMerge(zq); }

// Derives bound codes, counts and class from the presolved rows and the objective type. conType
// must already hold pre_m entries. The class flags are set in stages, and the later stages for
// complementarity and for missing rows overrule the earlier ones, so their order matters.
void presolveSetProblemInfo(ZQ_context* zq) {
  presolveSetBndInfo(zq);
  const double inf = zq->opt.bndrange;
  int eqLin = 0, eqNonlin = 0, ineqLin = 0, ineqNonlin = 0;
  zq->pre_num_ranges = 0;
  bool allLinear = true;
  bool allLinQuad = true;
  for (int i = 0; i < zq->pre_m; ++i) {
    // Code 4 is an equality; every other code counts as an inequality, and code 3, a range, is
    // tallied separately as well.
    const int type = presolveBoundCode(zq->pre_con_lo_bnds[i], zq->pre_con_up_bnds[i], inf);
    zq->conType[i] = type;
    const int f = zq->pre_con_types[i];
    const bool linear = f == 1 || f == -1;
    allLinear = allLinear && linear;
    allLinQuad = allLinQuad && (linear || f == 2);
    if (type == 4) {
      (linear ? eqLin : eqNonlin) += 1;
    } else {
      (linear ? ineqLin : ineqNonlin) += 1;
      zq->pre_num_ranges += type == 3;
    }
  }
  zq->pclass.pre_num_eq = eqLin + eqNonlin;
  zq->pclass.pre_num_ineq = ineqLin + ineqNonlin;
  zq->pre_all_linear = allLinear;
  zq->pre_all_lin_quad = allLinQuad;
  zq->pclass.is_lin_constrained = allLinear ? 1 : 0;
  // Splits the Jacobian entries by the kind of their row, which relies on conType having been
  // filled by the loop above.
  zq->pre_eq_nnzJ = zq->pre_ineq_nnzJ = 0;
  for (int64_t k = 0; k < zq->pre_nnzJ; ++k) {
    (zq->conType[zq->pre_jac_index_cons[k]] == 4 ? zq->pre_eq_nnzJ : zq->pre_ineq_nnzJ) += 1;
  }
  // A row removed together with a singleton variable passes its type on to the objective. A
  // quadratic row makes a linear objective quadratic, and a row of type 0 makes it general. Type 0
  // is final: with rows of type 0 and then 2, the objective goes from 1 to 0 and stays there.
  int objType = zq->obj_type;
  if ((objType == 1 || objType == 2 || objType == -1) && zq->con_removed) {
    for (int i = 0; i < zq->app_m; ++i) {
      if (!zq->con_removed[i] || zq->con_remove_reason[i] != kConRemovedWithSingletonVar || !zq->con_types) continue;
      if (zq->con_types[i] == 2 && objType != 0) objType = 2;
      if (zq->con_types[i] == 0) objType = 0;
    }
  }
  zq->pclass.pre_obj_type = objType;
  ZqProblemClass& pc = zq->pclass;
  pc.is_lp = pc.is_qp = pc.is_qcqp = pc.is_mpec = pc.is_bound_constrained = pc.is_unconstrained = 0;
  pc.is_linear_lsq = 0;
  const bool linObj = objType == 1 || objType == -1;
  // Without rows allLinear is still true, so such a problem is first classed by its objective
  // alone. The quadratically constrained class needs at least one row that is not linear, which
  // keeps the three classes apart.
  if (allLinear) {
    pc.is_lp = linObj ? 1 : 0;
    pc.is_qp = objType == 2 ? 1 : 0;
  } else if (zq->pre_m > 0 && allLinQuad && (linObj || objType == 2)) {
    pc.is_qcqp = 1;
  }
  if (zq->pre_num_compcons > 0) {
    pc.is_mpec = 1;
    pc.is_lp = pc.is_qp = pc.is_qcqp = 0;
  }
  // A problem without any bounds drops the LP and QP flags, while one with bounds keeps them: a QP
  // with only bounds has both is_qp and is_bound_constrained set.
  if (zq->pre_m == 0 && zq->pre_num_compcons == 0) {
    if (zq->pre_num_free == zq->pre_n) {
      pc.is_unconstrained = 1;
      pc.is_lp = pc.is_qp = 0;
    } else {
      pc.is_bound_constrained = 1;
    }
  }
  if (zq->lsq && zq->lsq_rsd_types) {
    bool linear = true;
    for (int q = 0; q < zq->lsq_r; ++q) linear = linear && zq->lsq_rsd_types[q] == 1;
    pc.is_linear_lsq = linear ? 1 : 0;
  }
  // Fixed variables count as equations: 5 variables with 4 equalities and 2 fixed variables give 5
  // < 6, so the flag is set.
  zq->pclass.pre_more_eq_than_vars = zq->pre_n < pc.pre_num_eq + zq->pclass.pre_num_fixed ? 1 : 0;
  // 1 convex, -1 found not convex, 0 not known.
  int convex = 0;
  // Option value 1 declares the model convex without a check. Only value -1 runs the check, and
  // only for quadratic classes.
  if (pc.is_lp || zq->opt.convex == 1) convex = 1;
  if ((pc.is_qp || pc.is_qcqp) && zq->opt.convex == -1) {
    startTimer(zq->profile, kZqWallConvexity);
    if (zq->opt.debug == optWord("debug", "problem")) zql_printf(zq, "Starting convexity check...");
    int decided = 0;
    const int answer = convexCheck(zq, 0, &decided);
    // A negative answer counts as not convex only when the check reached a decision; otherwise
    // convexity stays unknown.
    convex = answer == 1 ? 1 : (decided ? -1 : 0);
    if (zq->opt.debug == optWord("debug", "problem")) zql_printf(zq, "finished.\n");
    stopTimer(zq->profile, kZqWallConvexity);
  }
  // Complementarity overrides even the user's declaration of convexity.
  if (pc.is_mpec) convex = 0;
  pc.isConvex = convex;
  pc.analysis_done = 1;
}

// Takes one of three routes: refresh a kept presolve for a node re-solve, build a near copy of the
// host problem, or run the full presolve. The last two end in finishAnalysis. A reduction that
// stops the presolve leaves through fail, before any presolved problem is finished.
int presolveAnalyze(ZQ_context* zq) {
  const int dbg = zq->opt.presolve_dbg;
  if (zq->opt.debug == 2 && dbg > 1) zql_printf(zq, "--- Debug: entered presolveAnalyze\n");
  // A MIP node re-solve keeps the first presolve, as long as it was made
  // for a problem of the same shape.
  const ZqPresolve* kept = zq->presolve;
  const bool sameShape = kept && zq->app_to_pre_var && kept->n == zq->app_n && kept->m == zq->app_m &&
                         kept->nnzJ == zq->app_nnzJ;
  // The variables and row counts are unchanged, so only variable information and the
  // classification are refreshed, and the existing maps and structure stay in use.
  if (zq->warm_start == 2 && zq->structure_changed <= 0 && sameShape) {
    zq->pre_n = presolveUpdateVarInfo(zq);
    presolveSetProblemInfo(zq);
    zq->presolve_state2 = 1;
    return 1;
  }
  // Every other solve analyses the model again: the older interface's
  // setters change the problem without marking the analysis stale, so a
  // kept analysis could hold maps of another problem.
  zq->num_linear_cons = countLinearCons(zq);
  ensureTightBounds(zq);
  presolveInitialize(zq, 0);
  zqAlloc(zq, &zq->app_varShift, std::max(zq->app_n, 1));
  zqAlloc(zq, &zq->app_conShift, std::max(zq->app_m, 1));
  const bool full = zq->opt.presolve == 1 || (compPairsWithLinearCons(zq) && !hasIntegers(zq));
  if (!full) {
    // Rows are kept as the host gave them, apart from the free ones.
    PresolveDestruct(zq, &zq->presolve);
    presolveFreeConstraints(zq);
    // Needed although the call above may build the structure too, because that call returns early
    // when no row was free.
    presolveSetStructure(zq, zq->app_varShift, zq->app_conShift, zq->con_lo_bnds, zq->con_up_bnds);
    return finishAnalysis(zq);
  }
  initializePresolveArrays(zq, 0);
  PassWork w(zq, zq->app_n, zq->app_m);
  presolveMarkCallbackVars(zq, w.inCallback.get());
  PresolveDestruct(zq, &zq->presolve);
  ZqPresolve* rec = PresolveConstruct(zq);
  presolveFreeConstraints(zq);
  if (dbg > 0) zql_printf(zq, "Presolve starting operations:\n");
  // A MIP node re-solve removes no variable of its own: the variables its
  // branching fixed stay in the problem as fixed columns, so that the LP of
  // the re-solve keeps the columns of the basis it starts from.
  const bool reSolve = zq->warm_start == 2;
  int rc = reSolve ? 0 : presolveFixedVars(zq, rec, -1, w.inCallback.get());
  if (rc) return fail(zq, rc);
  // Limited to models without rows, since checkUnbounded ignores them.
  if (zq->app_m == 0 && !reSolve) {
    rc = checkUnbounded(zq, rec);
    if (rc < 0) return fail(zq, rc);
  }
  if (!reSolve) {
    const int singletonVars = presolveCountSingletonVars(zq, rec);
    // With neither linear rows nor singleton variables the passes are skipped, and with them the
    // big-M rewrite that runPasses performs first.
    if (zq->num_linear_cons > 0 || singletonVars > 0) {
      rc = runPasses(zq, rec, w);
      if (rc) return fail(zq, rc);
    }
  }
  if (dbg > 0) zql_printf(zq, "Presolve final operations:\n");
  if (!reSolve) {
    rc = finalOperations(zq, rec, w);
    if (rc) return fail(zq, rc);
    if (dbg > 0) {
      zql_printf(zq, "Presolve Summary:\n");
      printPresolveStats(zq, 0);
    }
    presolveReleaseEmptySubRecords(rec);
    // Unlike the total used to end the passes, this one also includes singleton doubletons,
    // coefficient strengthenings and implied complementarities.
    rec->nTotalOps = rec->num_fixed_vars + rec->num_singleton_cons + rec->num_forcing_cons +
                     rec->num_singleton_doubletons + rec->num_singleton_vars + rec->num_var_bound_strengthenings +
                     rec->num_var_coef_strengthenings + rec->num_implied_compcons + rec->num_simple_substitutions +
                     rec->num_substitutions;
  }
  // Uses the working row bounds instead of the host's, because reductions such as the big-M
  // rewrite change them together with the coefficients.
  presolveSetStructure(zq, zq->app_varShift, zq->app_conShift, zq->daCLoBnd, zq->daCUpBnd);
  if (zq->opt.presolve == 1) printEliminated(zq);
  presolveHess(zq);
  if (dbg > 1) {
    zql_printf(zq, "  app_n=%d, pre_n=%d\n", zq->app_n, zq->pre_n);
    zql_printf(zq, "  app_m=%d, pre_m=%d\n", zq->app_m, zq->pre_m);
    zql_printf(zq, "  app_nnzJ=%d, pre_nnzJ=%d\n", static_cast<int>(zq->app_nnzJ), static_cast<int>(zq->pre_nnzJ));
    zql_printf(zq, "  app_nnzH=%d, pre_nnzH=%d\n", static_cast<int>(zq->app_nnzH), static_cast<int>(zq->pre_nnzH));
  }
  return finishAnalysis(zq);
}
