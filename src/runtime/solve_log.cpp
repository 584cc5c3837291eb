// Banner, problem header, iteration lines and the new-point file.
#include "runtime/solve_log.h"

#include <cstdio>
#include <cstring>

#include "core/context.h"
#include "core/output.h"
#include "options/option_rows.h"
#include "runtime/numeric.h"
#include "zoquel.h"

namespace {

// Writes the readable trace of a solve: banner, problem summary, iteration lines and a file of
// points. countHost classifies the host's variables and constraints and stores the counts in the
// context; printHead calls it first, classifies the presolved problem when that column applies,
// and prints the two side by side. The iteration lines pass the objective through hostObjective to
// undo its scaling and sign. Everything is printed with zql_printf except the points, for which
// writeNewPoint opens and closes the file on each call.
constexpr double kFixedTol = 4.440892098500626e-16;  // 2^-51

// The array is indexed by the kHead constants. The per-family two-sided counts sit outside it, so
// they are not copied into the context with it. classify and countIntegers only increment, so an
// instance must start zeroed.
struct HeadCounts {
  int c[kHeadNumCounts];
  int linTwoSided, quadTwoSided, genTwoSided;
};

// Classifies n variables and m constraints as the header counts them.
void classify(const ZQ_context* zq, int n, const double* xLo, const double* xUp, int m, const double* cLo,
              const double* cUp, const int* cType, HeadCounts* h) {
  const double big = zq->opt.bndrange;
  // Both comparisons are strict, so a bound of exactly bndrange counts as infinite, and so does a
  // NaN.
  auto finite = [big](double v) { return v > -big && v < big; };
  for (int j = 0; j < n; ++j) {
    // A null bound array means that no variable has a bound on that side.
    const bool lo = xLo && finite(xLo[j]);
    const bool up = xUp && finite(xUp[j]);
    if (lo && up) {
      // The tolerance is relative: bounds 1 and 1 + 2^-52 count as fixed, 1 and 1 + 1e-15 as
      // bounded on both sides. Two zero bounds are equal, but 0 and 1e-20 are not.
      ++h->c[equalFloats(xLo[j], xUp[j], kFixedTol) ? kHeadFixed : kHeadBoundedBoth];
    } else if (lo) {
      ++h->c[kHeadBoundedBelow];
    } else if (up) {
      ++h->c[kHeadBoundedAbove];
    } else {
      ++h->c[kHeadFree];
    }
  }
  for (int i = 0; i < m; ++i) {
    const bool lo = cLo && finite(cLo[i]);
    const bool up = cUp && finite(cUp[i]);
    const bool eq = lo && up && equalFloats(cLo[i], cUp[i], kFixedTol);
    const bool twoSided = lo && up && !eq;
    const int t = cType ? cType[i] : 0;
    // Types 1 and -1 are linear and 2 is quadratic; any other value, including the 0 used when
    // there is no type array, counts as general nonlinear.
    const int family = (t == 1 || t == -1) ? 0 : t == 2 ? 1 : 2;
    if (eq) {
      ++h->c[family == 0 ? kHeadLinEq : family == 1 ? kHeadQuadEq : kHeadGenEq];
    } else {
      // A two-sided inequality is counted here and again below, so the inequality totals include
      // it and printHead subtracts it to get the one-sided number. A constraint without a finite
      // bound also takes this branch.
      ++h->c[family == 0 ? kHeadLinIneq : family == 1 ? kHeadQuadIneq : kHeadGenIneq];
      if (twoSided) {
        ++h->c[kHeadTwoSided];
        (family == 0 ? h->linTwoSided : family == 1 ? h->quadTwoSided : h->genTwoSided)++;
      }
    }
  }
  // These sums are built from the family counts, so they must follow the loop, and the nonlinear
  // equalities must be summed before the total of all equalities uses them.
  h->c[kHeadNonlinEq] = h->c[kHeadQuadEq] + h->c[kHeadGenEq];
  h->c[kHeadNonlinIneq] = h->c[kHeadQuadIneq] + h->c[kHeadGenIneq];
  h->c[kHeadAllEq] = h->c[kHeadLinEq] + h->c[kHeadNonlinEq];
  h->c[kHeadNonlinTwoSided] = h->quadTwoSided + h->genTwoSided;
}

void countIntegers(const ZQ_context* zq, const int* types, int n, HeadCounts* h) {
  // Without a MIP or a type array both counts stay 0. Type codes other than 1 and 2 are not
  // counted.
  if (!zq->mip.is_mip || !types) return;
  for (int j = 0; j < n; ++j) {
    if (types[j] == 1) ++h->c[kHeadInteger];
    if (types[j] == 2) ++h->c[kHeadBinary];
  }
}

// One count line: the label padded to 43 characters, the count, and in the
// presolved layout the presolved count in brackets.
void line(ZQ_context* zq, const char* label, long long v, bool withPre, long long pre) {
  if (withPre) {
    zql_printf(zq, "%-43s%12lld (%12lld)\n", label, v, pre);
  } else {
    zql_printf(zq, "%-43s%12lld\n", label, v);
  }
}

double hostObjective(const ZQ_context* zq, double obj) {
  // The objective's factor is stored after those of the pre_m constraints, at index pre_m. A zero
  // factor is skipped to avoid the division. A scaled value of 6 with factor 2 becomes 3, and -3
  // when obj_goal is 1, since a maximised objective is held negated.
  if (zq->opt.scale != 0 && zq->scale_factors && zq->scale_factors[zq->pre_m] != 0.0) {
    obj /= zq->scale_factors[zq->pre_m];
  }
  return zq->obj_goal == 1 ? -obj : obj;
}

}  // namespace

void zqReleaseText(char out[16]) {
  ZQL_get_release(14, out);
}

int printBanner(ZQ_context* zq) {
  char rel[16];
  zqReleaseText(rel);
  zql_printf(zq, "\n");
  zql_printf(zq, "=======================================\n");
  zql_printf(zq, "         Corvane %s\n", rel);
  zql_printf(zq, "=======================================\n");
  return zql_printf(zq, "\n");
}

namespace {

HeadCounts countHost(ZQ_context* zq) {
  HeadCounts host{};
  countIntegers(zq, zq->var_types, zq->app_n, &host);
  classify(zq, zq->app_n, zq->app_xLoBnds, zq->app_xUpBnds, zq->app_m, zq->con_lo_bnds, zq->con_up_bnds,
           zq->con_types, &host);
  // head_counts must have room for kHeadNumCounts integers. The per-family two-sided counts reach
  // the caller only through the return value.
  std::memcpy(zq->drv.head_counts, host.c, sizeof host.c);
  return host;
}

}  // namespace

// Refreshes the counts stored in the context without printing anything.
void countHeadClasses(ZQ_context* zq) { countHost(zq); }

void printHead(ZQ_context* zq) {
  // Runs before the output tests below, so the stored counts are updated even when the header is
  // not printed.
  const HeadCounts host = countHost(zq);

  const int mipMethod = zq->opt.mip_method;
  const bool mipPre = mipMethod == optWord("mip_method", "BB") || mipMethod == optWord("mip_method", "MISQP");
  // The presolved column needs presolve to be on and, for a MIP, the BB or MISQP method.
  const bool layout = zq->opt.presolve != optWord("presolve", "no") && (!zq->mip.is_mip || mipPre);
  HeadCounts pre{};
  if (layout) {
    // The presolved problem; its arrays exist once the presolve analysis ran.
    const bool have = zq->pre_xLoBnds && zq->pre_xUpBnds;
    if (have) {
      countIntegers(zq, zq->pre_var_types, zq->pre_n, &pre);
      classify(zq, zq->pre_n, zq->pre_xLoBnds, zq->pre_xUpBnds, zq->pre_m, zq->pre_con_lo_bnds,
               zq->pre_con_up_bnds, zq->pre_con_types, &pre);
    } else {
      // Without the presolved arrays the second column repeats the host's counts instead of
      // showing zeros.
      pre = host;
    }
  }
  if (zq->mip.head_suppress || zq->opt.outlev == 0) return;

  const bool P = layout;
  zql_printf(zq, "\n");
  zql_printf(zq, P ? "Problem Characteristics                                 (   Presolved)\n"
                   : "Problem Characteristics\n");
  zql_printf(zq, "-----------------------\n");
  zql_printf(zq, zq->obj_goal == 1 ? "Objective goal:  Maximize\n" : "Objective goal:  Minimize\n");
  switch (zq->obj_type) {
    case -1: zql_printf(zq, "Objective type:  constant\n"); break;
    case 1: zql_printf(zq, "Objective type:  linear\n"); break;
    case 2: zql_printf(zq, "Objective type:  quadratic\n"); break;
    default: zql_printf(zq, "Objective type:  general\n"); break;
  }
  // Sizes fall back to the host's in the same way, so that they agree with the copied counts.
  const int preN = P && zq->pre_xLoBnds ? zq->pre_n : zq->app_n;
  const int preM = P && zq->pre_xLoBnds ? zq->pre_m : zq->app_m;
  line(zq, "Number of variables:", zq->app_n, P, preN);
  line(zq, "    bounded below only:", host.c[kHeadBoundedBelow], P, pre.c[kHeadBoundedBelow]);
  line(zq, "    bounded above only:", host.c[kHeadBoundedAbove], P, pre.c[kHeadBoundedAbove]);
  line(zq, "    bounded below and above:", host.c[kHeadBoundedBoth], P, pre.c[kHeadBoundedBoth]);
  line(zq, "    fixed:", host.c[kHeadFixed], P, pre.c[kHeadFixed]);
  line(zq, "    free:", host.c[kHeadFree], P, pre.c[kHeadFree]);
  if (zq->mip.is_mip) {
    // In this branch is_mip is true, so this condition has the same value as layout.
    const bool pi = zq->opt.presolve != optWord("presolve", "no") && mipPre;
    line(zq, "Number of binary variables:", host.c[kHeadBinary], pi, pre.c[kHeadBinary]);
    line(zq, "Number of integer variables:", host.c[kHeadInteger], pi, pre.c[kHeadInteger]);
  }
  if (zq->lsq) {
    // The residual and Jacobian sizes of a least-squares problem are the same in both columns.
    line(zq, "Number of residuals:", zq->lsq_r, P, zq->lsq_r);
    line(zq, "Number of nonzeros in Jacobian:", zq->lsq_nnzJ, P, zq->lsq_nnzJ);
  } else {
    line(zq, "Number of constraints:", zq->app_m, P, preM);
    line(zq, "    linear equalities:", host.c[kHeadLinEq], P, pre.c[kHeadLinEq]);
    line(zq, "    quadratic equalities:", host.c[kHeadQuadEq], P, pre.c[kHeadQuadEq]);
    line(zq, "    gen. nonlinear equalities:", host.c[kHeadGenEq], P, pre.c[kHeadGenEq]);
    // The total less its two-sided part: of 10 linear inequalities with 4 two-sided, this line
    // shows 6 and the two-sided line below shows 4.
    line(zq, "    linear one-sided inequalities:", host.c[kHeadLinIneq] - host.linTwoSided, P,
         pre.c[kHeadLinIneq] - pre.linTwoSided);
    line(zq, "    quadratic one-sided inequalities:", host.c[kHeadQuadIneq] - host.quadTwoSided, P,
         pre.c[kHeadQuadIneq] - pre.quadTwoSided);
    line(zq, "    gen. nonlinear one-sided inequalities:", host.c[kHeadGenIneq] - host.genTwoSided, P,
         pre.c[kHeadGenIneq] - pre.genTwoSided);
    line(zq, "    linear two-sided inequalities:", host.linTwoSided, P, pre.linTwoSided);
    line(zq, "    quadratic two-sided inequalities:", host.quadTwoSided, P, pre.quadTwoSided);
    line(zq, "    gen. nonlinear two-sided inequalities:", host.genTwoSided, P, pre.genTwoSided);
    if (zq->num_compcons > 0) line(zq, "Number of complementarities:", zq->num_compcons, P, zq->num_compcons);
    line(zq, "Number of nonzeros in Jacobian:", zq->app_nnzJ, P, P && zq->pre_xLoBnds ? zq->pre_nnzJ : zq->app_nnzJ);
  }
  const int64_t preH = P && zq->pre_xLoBnds ? zq->pre_nnzH : zq->app_nnzH;
  // An LP whose presolved Hessian is empty shows 0 in both columns, whatever app_nnzH holds.
  // Without the presolved column preH is app_nnzH itself.
  if (zq->pclass.is_lp && preH == 0) {
    line(zq, "Number of nonzeros in Hessian:", 0, P, 0);
  } else {
    line(zq, "Number of nonzeros in Hessian:", zq->app_nnzH, P, preH);
  }
  // A fixed variable counts as one equality. With 3 variables, 1 fixed and 3 equality constraints,
  // 4 > 3 gives the warning; with 2 equality constraints it does not. The host's counts decide,
  // not the presolved ones.
  if (host.c[kHeadFixed] + host.c[kHeadAllEq] > zq->app_n) {
    zql_printf(zq, "\nWARNING: Problem has more equality constraints than variables.\n");
  }
}

void printIterHead(ZQ_context* zq, int outlev, int iteration, double objective, double feasError) {
  const double obj = hostObjective(zq, objective);
  zql_printf(zq, "\n");
  // The split between levels 3 and 4 must match the one in printIter, or the iteration lines would
  // not fit under this heading. The starting point has no step yet, so its last columns stay
  // empty.
  if (outlev <= 3) {
    zql_printf(zq, "  Iter      Objective      FeasError   OptError    ||Step||    CGits \n");
    zql_printf(zq, "--------  --------------  ----------  ----------  ----------  -------\n");
    zql_printf(zq, "%8d  %14.6e %11.3e\n", iteration, obj, feasError);
  } else {
    zql_printf(zq, "  Iter     fCount     Objective      FeasError   OptError    ||Step||    CGits \n");
    zql_printf(zq, "--------  --------  --------------  ----------  ----------  ----------  -------\n");
    zql_printf(zq, "%8d  %8d  %14.6e %11.3e\n", iteration, zq->num_fc_evals, obj, feasError);
  }
}

void printIter(ZQ_context* zq, int outlev, const unsigned* counters, unsigned cgIterations, int stepResult,
               double objective, double feasError, double optError, double stepNorm) {
  const double obj = hostObjective(zq, objective);
  // Results 1 and 4 print a line at every level that prints at all. Any other result prints one
  // only at outlev 2 with request code 5, and then in the narrow layout.
  const bool accepted = stepResult == 1 || stepResult == 4;
  if (accepted && outlev >= 4) {
    // counters holds the iteration number first and the function count second; the second entry is
    // read only in this wide layout.
    zql_printf(zq, "%8u  %8u  %14.6e %11.3e %11.3e %11.3e  %7u\n", counters[0], counters[1], obj, feasError,
               optError, stepNorm, cgIterations);
  } else if (accepted || (outlev == 2 && zq->request_code == 5)) {
    zql_printf(zq, "%8u  %14.6e %11.3e %11.3e %11.3e  %7u\n", counters[0], obj, feasError, optError, stepNorm,
               cgIterations);
  }
}

void writeNewPoint(ZQ_context* zq, int fromIncumbent) {
  static const char* const kName = "zoquel_newpoint.log";
  const bool all = zq->opt.newpoint == optWord("newpoint", "saveall");
  FILE* f = openOutputFile(zq, kName, 0, all ? 1 : 0);
  if (!f) {
    // Warned only at iteration 0, so a file that stays unwritable does not repeat the message at
    // each later point.
    if (zq->num_iters == 0) zql_printf(zq, "WARNING: Could not open '%s' for writing\n", kName);
    return;
  }
  // The line with release and sizes is written only at iteration 0 of a saveall run.
  if (all && zq->num_iters == 0) {
    char rel[16];
    zqReleaseText(rel);
    std::fprintf(f, "%s, n=%d, m=%d\n", rel, zq->app_n, zq->app_m);
  }
  const double* x = fromIncumbent ? zq->mip.inc_x : zq->app_x;
  const double obj = fromIncumbent ? zq->mip.inc_obj : zq->obj_value;
  std::fprintf(f, "Iter=%d, obj=%19.11e\n", zq->num_iters, obj);
  for (int j = 0; j < zq->app_n; ++j) {
    // A missing point is written as zeros, so the record still has one line per variable.
    const double v = x ? x[j] : 0.0;
    // Single names may be null even when the name array exists, so named and X[j] lines can mix; j
    // counts from 0.
    if (zq->var_names && zq->var_names[j]) {
      std::fprintf(f, "%15s=%19.11e\n", zq->var_names[j], v);
    } else {
      std::fprintf(f, "X[%d]=%19.11e\n", j, v);
    }
  }
  // An incumbent is written without multipliers. Otherwise lambda must hold app_n + app_m entries,
  // or be null, in which case zeros are written.
  if (!fromIncumbent) {
    for (int k = 0; k < zq->app_n + zq->app_m; ++k) {
      std::fprintf(f, "L[%d]=%19.11e\n", k, zq->lambda ? zq->lambda[k] : 0.0);
    }
  }
  std::fclose(f);
}
