// Final report of a continuous solve.
#include "solve/final_report.h"

#include <cmath>
#include <mutex>

#include "core/context.h"
#include "core/output.h"
#include "options/option_rows.h"
#include "runtime/profile.h"
#include "solve/csv_report.h"
#include "zoquel.h"

namespace {

// Turns the outcome of a solve into text: a CSV row if asked for, then an exit message chosen by
// return code, hints about options worth changing, and a statistics block. The final printer
// drives these steps in that order and leaves early for a silent run or a mixed-integer solve. A
// separate entry prints the hints alone. The wording depends on the problem class, the user's
// options and the resolved options, so those must be settled before the report is made.
bool knownConvex(const ZQ_context* zq) { return zq->pclass.isConvex == 1; }

bool msOptimalOrSatisfactory(const ZQ_context* zq) {
  // An fstopval whose magnitude is below objrange counts as a real target, so a run may have ended
  // because it was met. With objrange 1e20, an fstopval of 5 qualifies and one of -1e20 does not,
  // as the comparison is strict.
  return zq->opt.ms_enable == optWord("ms_enable", "yes") && zq->opt.objrange > std::fabs(zq->opt.fstopval);
}

void printSuccess(ZQ_context* zq) {
  // The order of these tests decides the claim made. A stop at fstopval is reported as
  // satisfactory even for a convex problem, because the target was met and optimality need not
  // have been reached. "Optimal" without "locally" needs a problem classified as convex; an
  // unclassified one gets the weaker sentence.
  if (msOptimalOrSatisfactory(zq)) {
    zql_printf(zq, "EXIT: Optimal or satisfactory solution found.\n");
  } else if (zq->drv.fstop_reached) {
    zql_printf(zq, "EXIT: Satisfactory solution found.\n");
    // A goal of 1 means larger is better, so the target is a lower bound on the objective;
    // otherwise it is an upper bound.
    zql_printf(zq, zq->obj_goal == 1 ? "      The solution estimate is feasible with objective >= %e\n"
                                     : "      The solution estimate is feasible with objective <= %e\n",
               zq->opt.fstopval);
  } else if (zq->opt.algorithm == -1) {  // stop after the presolve
    zql_printf(zq, "EXIT: Termination after presolve.\n");
  } else if (knownConvex(zq)) {
    zql_printf(zq, "EXIT: Optimal solution found.\n");
  } else {
    zql_printf(zq, "EXIT: Locally optimal solution found.\n");
  }
}

void printUnknown(ZQ_context* zq, int rc) {
  zql_printf(zq, "EXIT: Unknown termination code %d.\n", rc);
  zql_printf(zq, "      Please notify %s.\n", kZqSupportContact);
}

void printStatisticsBlock(ZQ_context* zq, int n, int m, const double* x, double objective, double feasError,
                          double relFeas, double optError, double relOpt, const double* c, const double* lambda) {
  zql_printf(zq, "\n");
  zql_printf(zq, "Final Statistics\n");
  zql_printf(zq, "----------------\n");
  zql_printf(zq, "Final objective value               = %22.14e\n", objective);
  zql_printf(zq, "Final feasibility error (abs / rel) =   %8.2e / %8.2e\n", feasError, relFeas);
  zql_printf(zq, "Final optimality error  (abs / rel) =   %8.2e / %8.2e\n", optError, relOpt);
  zql_printf(zq, "# of iterations                     = %10d \n", zq->num_iters);
  zql_printf(zq, "# of CG iterations                  = %10d \n", zq->num_cg_iters);
  if (zq->lsq) {
    zql_printf(zq, "# of residual evaluations           = %10d\n", zq->num_fc_evals);
    zql_printf(zq, "# of Jacobian evaluations           = %10d\n", zq->num_ga_evals);
  } else {
    zql_printf(zq, "# of function evaluations           = %10d\n", zq->num_fc_evals);
    zql_printf(zq, "# of gradient evaluations           = %10d\n", zq->num_ga_evals);
  }
  // The resolved Hessian mode selects which counter is shown. Modes other than these two print no
  // Hessian line.
  if (zq->eff.hessopt == optWord("hessopt", "exact")) {
    zql_printf(zq, "# of Hessian evaluations            = %10d\n", zq->num_h_evals);
  } else if (zq->eff.hessopt == optWord("hessopt", "product")) {
    zql_printf(zq, "# of Hessian-vector product evals   = %10d\n", zq->num_hv_evals);
  }
  const char* totalLine = "Total program time (secs)           =  %12.5f (%10.3f CPU time)\n";
  // Each kind of run has its own pair of timers, and multistart takes precedence over the
  // multi-algorithm run. The time spent in evaluations is printed just for a plain solve.
  if (zq->opt.ms_enable == optWord("ms_enable", "yes")) {
    zql_printf(zq, totalLine, double(getElapsedTime(zq->profile, kZqWallMultistart)),
               double(getElapsedTimeCPU(zq->profile, kZqCpuMultistart)));
  } else if (zq->eff.algorithm == optWord("algorithm", "multi")) {
    zql_printf(zq, totalLine, double(getElapsedTime(zq->profile, kZqWallMultiAlgorithm)),
               double(getElapsedTimeCPU(zq->profile, kZqCpuMultiAlgorithm)));
  } else {
    zql_printf(zq, totalLine, double(getElapsedTime(zq->profile, kZqWallSolve)),
               double(getElapsedTimeCPU(zq->profile, kZqCpuSolve)));
    zql_printf(zq, "Time spent in evaluations (secs)    =  %12.5f\n",
               double(zq->profile ? zq->profile->wall_total[kZqWallEvalTotal] : 0.0f));
  }
  // Names are optional twice over: the whole array may be missing, and so may a single entry.
  // Either way the variable is printed by its index.
  const bool names = zq->var_names != nullptr;
  const int outlev = zq->opt.outlev;
  // Level 5 prints the variables alone; level 6 and above adds the constraints and all
  // multipliers. Lower levels end with the timings.
  if (outlev == 5) {
    zql_printf(zq, "\n");
    zql_printf(zq, "Solution Vector\n");
    zql_printf(zq, "---------------\n");
    for (int j = 0; j < n; ++j) {
      if (names && zq->var_names[j]) {
        zql_printf(zq, "%15s = %19.11e\n", zq->var_names[j], x[j]);
      } else {
        zql_printf(zq, "x[%8d] = %19.11e\n", j, x[j]);
      }
    }
  } else if (outlev >= 6) {
    if (m > 0) {
      zql_printf(zq, "\n");
      zql_printf(zq, "Constraint Vector \t\t     Lagrange Multipliers\n");
      zql_printf(zq, "----------------- \t\t     ---------------------\n");
      for (int i = 0; i < m; ++i) {
        // Missing constraint values or multipliers are printed as zero, so a zero here can also
        // mean that the array was not supplied.
        const double ci = c ? c[i] : 0.0;
        const double li = lambda ? lambda[i] : 0.0;
        if (zq->con_names && zq->con_names[i]) {
          zql_printf(zq, "%15s = %19.11e,  lambda[%8d] = %19.11e\n", zq->con_names[i], ci, i, li);
        } else {
          zql_printf(zq, "c[%8d] = %19.11e,   lambda[%8d] = %19.11e\n", i, ci, i, li);
        }
      }
    }
    zql_printf(zq, "\n");
    zql_printf(zq, "Solution Vector\n");
    zql_printf(zq, "---------------\n");
    for (int j = 0; j < n; ++j) {
      // The multipliers of the constraints come first and those of the variable bounds follow.
      // With m = 3, variable 2 has its multiplier at index 5, which is also the index printed.
      const double lj = lambda ? lambda[m + j] : 0.0;
      if (names && zq->var_names[j]) {
        zql_printf(zq, "%15s = %19.11e,  lambda[%8d] = %19.11e\n", zq->var_names[j], x[j], m + j, lj);
      } else {
        zql_printf(zq, "x[%8d] = %19.11e,   lambda[%8d] = %19.11e\n", j, x[j], m + j, lj);
      }
    }
  }
}

void hintBlock(ZQ_context* zq, int returnCode) {
  const ZqProblemClass& pc = zq->pclass;
  // The conditions are independent, so one solve can print several hints.
  if (zq->fd_terminated) {
    zql_printf(zq, "\nHINT: Stopped because error in finite-difference gradient approximation exceeds\n");
    zql_printf(zq, "      optimality tolerance.  Use findiff_terminate option to control\n");
    zql_printf(zq, "      termination when using finite-differencing.\n");
  }
  if (zq->drv.num_cones > 0 && zq->opt.bar_conic_enable == 0) {
    zql_printf(zq, "\nHINT: Cone constraints were identified, but option bar_conic_enable=0.\n");
    zql_printf(zq, "      Setting bar_conic_enable=1 may improve performance.\n");
  }
  // Equations with a constant objective and nothing else amount to driving residuals to zero. The
  // presolve counts are trusted only once the analysis has run, and complementarity constraints or
  // cones rule the hint out because they are more than plain equations.
  if (pc.analysis_done && pc.pre_obj_type == -1 && pc.pre_num_ineq == 0 && pc.pre_num_eq > 0 &&
      zq->num_compcons == 0 && zq->drv.num_cones == 0) {
    zql_printf(zq, "\nHINT: The problem seems to be a least-squares model (i.e. the objective\n");
    zql_printf(zq, "      function is constant and there are no general inequality constraints).\n");
    zql_printf(zq, "      Using the Zoquel least-squares interface may improve performance.\n");
  }
  // Uses the resolved solver, so an automatic choice is judged by what it became. The size is
  // summed in 64 bits: 60000 variables and 40000 constraints just reach the limit.
  if (zq->eff.linsolver < 6 && int64_t(zq->app_n) + zq->app_m >= 100000) {
    zql_printf(zq, "\nHINT: For large problems, one of the parallel linear solvers available in \n");
    zql_printf(zq, "      Zoquel (e.g., linsolver=6, 7, or 8) may improve performance.\n");
  }
  const bool quad = pc.is_qp || pc.is_qcqp;
  // Looks at the user's setting, since someone who has already fixed convex to a value has no
  // checker to switch off.
  if (quad && zq->opt.convex == optWord("convex", "auto")) {
    const float total = getElapsedTime(zq->profile, kZqWallSolve);
    const float spent = zq->profile ? zq->profile->wall_total[kZqWallConvexity] : 0.0f;
    // A total of zero gives zero percent instead of a division by zero. A check of 0.3 s in a 20 s
    // solve is 1.5 percent and prints the hint; 0.1 s is 0.5 percent and does not.
    const float percent = total > 0 ? 100.0f * spent / total : 0.0f;
    if (percent >= 1.0f) {
      zql_printf(zq, "\nHINT: Zoquel spent %5.1f%% of solution time (%f secs) checking model\n", double(percent),
                 double(spent));
      zql_printf(zq, "      convexity. To skip the automatic convexity checker for QPs and QCQPs,\n");
      zql_printf(zq, "      explicity set the user option convex=0 or convex=1.\n");
    }
  }
  // Not shown after a successful return, nor when a strategy other than 0 was resolved.
  if (quad && !knownConvex(zq) && zq->eff.ncvx_qcqp_init == 0 && returnCode != 0) {
    zql_printf(zq, "\nHINT: The problem appears to be a non-convex QP or QCQP.  It is advised to\n");
    zql_printf(zq, "      experiment with different initialization strategies via the user option\n");
    zql_printf(zq, "      ncvx_qcqp_init to try to improve performance or the solution quality.\n");
  }
  // An unclassified problem passes this test too, which is why the text says "may be". The
  // mixed-integer hints are reached through printHints, because printFinal returns before its hint
  // step for such problems.
  if (zq->mip.is_mip && zq->opt.mip_method == optWord("mip_method", "BB") && zq->opt.mip_multistart <= 0 &&
      !knownConvex(zq)) {
    zql_printf(zq, "\nHINT: The problem may be a non-convex mixed-integer problem.  Set\n");
    zql_printf(zq, "      mip_multistart=1 to enable a mixed-integer multistart heuristic,\n");
    zql_printf(zq, "      which may improve the chances of finding the global solution.\n");
  }
  if (zq->mip.is_mip && zq->opt.mip_method == optWord("mip_method", "MISQP") && zq->opt.mip_multistart <= 0 &&
      zq->opt.ms_enable <= 0) {
    zql_printf(zq, "\nHINT: The MISQP algorithm is just a heuristic for mixed-integer problems.\n");
    zql_printf(zq, "      Use mip_multistart=1 to enable a mixed-integer multistart heuristic,\n");
    zql_printf(zq, "      which may improve the chances of finding the global solution.\n");
  }
}

ZQ_context* csvOwner(ZQ_context* zq) {
  const bool sub = zq->role[kZqRoleMultistart] || zq->role[kZqRoleMultiAlg] || zq->role[kZqRoleTuner];
  // Sub-solves of the meta-solvers write into the root's file so that their rows end up together.
  // Without a root the context serves as its own owner.
  return sub && zq->root ? zq->root : zq;
}

}  // namespace

void printExitMessage(ZQ_context* zq, int rc) {
  // Passes the text as an argument, not as the format, so a percent sign in a message would be
  // printed literally.
  auto p = [zq](const char* s) { zql_printf(zq, "%s", s); };
  switch (rc) {
    case 0: printSuccess(zq); break;
    case -100:
      p("EXIT: Primal feasible solution estimate cannot be improved. It appears to be\n");
      p("      optimal, but desired accuracy in dual feasibility could not be achieved.\n");
      break;
    case -101:
      p("EXIT: Primal feasible solution; terminate because the relative change in\n");
      // With one iteration the count is dropped from the sentence, as "1 consecutive iterations"
      // would read badly.
      if (zq->opt.xtol_iters == 1) {
        p("      solution estimate < xtol.\n");
      } else {
        zql_printf(zq, "      solution estimate < xtol for %d consecutive iterations.\n", zq->opt.xtol_iters);
      }
      break;
    case -102:
      p("EXIT: Primal feasible solution estimate cannot be improved; desired accuracy\n");
      p("      in dual feasibility could not be achieved.\n");
      break;
    case -103:
      p("EXIT: Primal feasible solution; terminate because the relative change in\n");
      zql_printf(zq, "      the objective function < %e for %d consecutive feasible iterations.\n", zq->opt.ftol,
                 zq->opt.ftol_iters);
      p("      Decrease ftol or increase ftol_iters to try for more accuracy.\n");
      break;
    case -200:
      // Without a completed analysis the sentence speaks of the problem alone and mentions no
      // convergence. After it, convexity separates a firm verdict from a local one, since a
      // non-convex problem can be feasible elsewhere.
      if (!zq->pclass.analysis_done) {
        p("EXIT: The problem is determined to be infeasible.\n");
      } else if (knownConvex(zq)) {
        p("EXIT: Convergence to an infeasible point. The problem is determined\n");
        p("      to be infeasible.\n");
      } else {
        p("EXIT: Convergence to an infeasible point. Problem appears to be locally\n");
        p("      infeasible. If problem is believed to be feasible, try multistart \n");
        p("      to search for feasible points, or decrease infeastol.\n");
      }
      break;
    case -201:
      p("EXIT: Terminate at infeasible point because the relative change in solution\n");
      if (zq->opt.xtol_iters == 1) {
        p("      estimate < xtol.\n");
      } else {
        zql_printf(zq, "      estimate < xtol for %d consecutive iterations.\n", zq->opt.xtol_iters);
      }
      break;
    case -202:
      if (knownConvex(zq)) {
        p("EXIT: Current infeasible solution estimate cannot be improved.\n");
      } else {
        p("EXIT: Current infeasible solution estimate cannot be improved. Problem may\n");
        p("      be locally infeasible. If problem is believed to be feasible, try\n");
        p("      multistart to search for feasible points.\n");
      }
      break;
    case -203: p("MULTISTART: No primal feasible point found.\n"); break;
    case -204: p("EXIT: Problem determined to be infeasible with respect to constraint bounds.\n"); break;
    case -205: p("EXIT: Problem determined to be infeasible with respect to variable bounds.\n"); break;
    case -300:
      // For a linear program under these two algorithms the message leaves out objrange; in the
      // other cases it describes unboundedness as a feasible iterate whose objective magnitude
      // passed that limit.
      if (zq->pclass.is_lp && (zq->eff.algorithm == optWord("algorithm", "active") ||
                               zq->eff.algorithm == optWord("algorithm", "sqp"))) {
        p("EXIT: Problem appears to be unbounded.\n");
      } else {
        p("EXIT: Problem appears to be unbounded. Iterate is feasible and objective\n");
        p("      magnitude > objrange.\n");
      }
      break;
    case -301: p("EXIT: Problem is unbounded or infeasible.\n"); break;
    case -400: p("EXIT: Iteration limit reached. Current point is feasible.\n"); break;
    case -401: p("EXIT: Time limit reached. Current point is feasible.\n"); break;
    case -402: p("EXIT: Function evaluation limit reached. Current point is feasible.\n"); break;
    case -410: p("EXIT: Iteration limit reached. Current point is infeasible.\n"); break;
    case -411: p("EXIT: Time limit reached. Current point is infeasible.\n"); break;
    case -412: p("EXIT: Function evaluation limit reached. Current point is infeasible.\n"); break;
    case -500: p("EXIT: Callback function error.\n"); break;
    case -501: p("EXIT: LP solver error.\n"); break;
    case -502: p("EXIT: Evaluation error.\n"); break;
    case -503: p("EXIT: Not enough memory available to solve problem.\n"); break;
    case -504: p("EXIT: Termination by user.\n"); break;
    case -600: zql_printf(zq, "EXIT: Internal Error.  Please notify %s.\n", kZqSupportContact); break;
    default:
      // Codes from -505 down to -521 share one message, apart from the three excluded ones. So
      // -517 is reported as a fatal error, while -519 and -522 fall through to the unknown code
      // text.
      if (rc <= -505 && rc >= -521 && rc != -518 && rc != -519 && rc != -520) {
        zql_printf(zq, "EXIT: Fatal Error, ZQL_RC = %d.  Please check the User Manual.\n", rc);
      } else {
        printUnknown(zq, rc);
      }
      break;
  }
}

void printFinal(ZQ_context* zq, int writeCsvRow, int returnCode, int n, int m, const double* x, double objective,
                double feasError, double feasScale, double optError, double optScale, const double* conValues,
                const double* lambda, int printStatistics) {
  // A run that kept no result (a meta-solver that failed before its first
  // sub-solve) has no scale: the relative errors are then the absolute ones.
  const double relFeas = feasScale > 0.0 ? feasError / feasScale : feasError;
  // An error of 2e-6 with a scale of 4 is reported as 5e-7 relative.
  const double relOpt = optScale > 0.0 ? optError / optScale : optError;
  // The row is written before the outlev test below, so a silent run still leaves its line in the
  // file.
  if (writeCsvRow) {
    ZQ_context* owner = csvOwner(zq);
    // The owner's option decides, not the sub-solve's, because the file belongs to the owner.
    if (owner->opt.out_csvinfo != 0) {
      // Sub-solves of a parallel meta-solver append whole rows one at a time.
      std::lock_guard<std::mutex> csvprint(zqCsvPrintMutex());
      printCSVsolveInfo(owner, zq, returnCode, objective, feasError, relFeas, optError, relOpt);
    }
  }
  if (zq->opt.outlev == 0) return;
  zql_printf(zq, "\n");
  // Says which of the collected points is returned; the exit message for the code itself still
  // follows below.
  if (zq->opt.ms_enable == optWord("ms_enable", "yes")) {
    if (returnCode == 0) {
      // The same comparison as in msOptimalOrSatisfactory, so this line and the exit message agree
      // on whether "satisfactory" is possible.
      zql_printf(zq, zq->opt.objrange > std::fabs(zq->opt.fstopval)
                         ? "MULTISTART: Best optimal or satisfactory solution is returned.\n"
                         : "MULTISTART: Best locally optimal solution is returned.\n");
    } else {
      zql_printf(zq, zq->ms_feasible ? "MULTISTART: Best feasible solution estimate is returned.\n"
                                     : "MULTISTART: Least infeasible point is returned.\n");
    }
  }
  // Mixed-integer solves stop here, after the CSV row and any multistart line, without exit
  // message, hints or statistics.
  if (zq->mip.is_mip) return;
  printExitMessage(zq, returnCode);
  // Receives the code passed by the caller, whereas printHints uses the one stored in the context.
  if (zq->opt.out_hints == optWord("out_hints", "yes")) hintBlock(zq, returnCode);
  if (printStatistics) {
    printStatisticsBlock(zq, n, m, x, objective, feasError, relFeas, optError, relOpt, conValues, lambda);
  }
  zql_printf(zq, "\n");
  zql_printf(zq, "===============================================================================\n");
  zql_printf(zq, "\n");
}

// The stored return code must already be set, since the non-convex QP hint depends on it. Neither
// outlev nor out_hints is tested here, so that choice is left to the caller.
void printHints(ZQ_context* zq) { hintBlock(zq, zq->return_code); }
