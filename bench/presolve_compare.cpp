// The presolve on every LP and QP of the bench data, side by side with
// Clp's own presolve (ClpPresolve) on the same files, in one program.
//
// Presolve only (algorithm -1): rows, columns, Jacobian and Hessian
// non-zeros before and after, the reduction counts and the presolve time
// (best of 3), beside Clp's rows, columns, elements and time (best of 3);
// totals and time ratio per set.
//
// With --solve also the solves with presolve 0 and 1 (maxtime_real 60):
// return codes, objectives and their relative difference, and the host
// KKT residuals of both results, computed here from the loaded model's
// data: rows, bounds, dual residual, complementarity, wrong signs.
//
// Usage: presolve_compare [--solve] [bench-data directory] [instance ...]
#include <ClpPresolve.hpp>
#include <ClpSimplex.hpp>
#include <omp.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_data.h"
#include "catalog_util.h"
#include "core/context.h"
#include "model/linear_structure.h"
#include "model/model.h"
#include "model/quadratic_structure.h"
#include "presolve/presolve.h"
#include "runtime/profile.h"
#include "zoquel.h"

namespace {

// Runs two presolves over the same list of LP and QP files and prints their reductions and times
// side by side. The catalogue supplies the instances; for each one both presolves are repeated on
// freshly read models and the fastest run is kept, and main prints a row and adds it to the totals
// of its problem type. When solves are requested, each instance is also solved with presolve off
// and on, and the results are checked against the data of the loaded model. That check reads the
// context, so it has to happen after the solve and before the context is freed.
struct Instance {
  std::string name, type, file;
};

// Keeps catalogue lines with at least three fields whose second is LP or QP. The third field is a
// path relative to dir.
std::vector<Instance> catalogue(const std::string& dir) {
  std::vector<Instance> out;
  bench::forCatalogLines(dir, [&](const std::vector<std::string>& c) {
    if (c.size() < 3 || (c[1] != "LP" && c[1] != "QP")) return;
    out.push_back({c[0], c[1], dir + "/" + c[2]});
  });
  return out;
}

struct Sizes {
  int n = 0, m = 0;
  long long nnzJ = 0, nnzH = 0;
};

struct OursPresolve {
  int rc = 0;
  Sizes before, after;
  int fixed = 0, singletonCons = 0, forcing = 0, singletonVars = 0, doubletons = 0, varBounds = 0, simple = 0,
      nary = 0, duplicates = 0, impliedEqs = 0, dependent = 0, implComp = 0;
  // Starts above any real time, so the first measured run always replaces it.
  double seconds = 1e300;
};

// The caller owns the returned context and must free it. When the file can't be loaded the context
// is freed here and null comes back. Output is off and one thread is set, so printing and parallel
// work don't blur the comparison.
ZQ_context* load(const Instance& inst) {
  ZQ_context* zq = nullptr;
  ZQ_new(&zq);
  if (ZQ_load_mps_file(zq, inst.file.c_str()) != 0) {
    ZQ_free(&zq);
    return nullptr;
  }
  ZQ_set_int_param_by_name(zq, "outlev", 0);
  ZQ_set_int_param_by_name(zq, "numthreads", 1);
  return zq;
}

// Loads the file again for each repetition, so every run presolves an untouched model. The time
// comes from the profile the context keeps for its presolve, which leaves file reading out.
OursPresolve presolveOurs(const Instance& inst) {
  OursPresolve best;
  for (int rep = 0; rep < 3; ++rep) {
    ZQ_context* zq = load(inst);
    if (!zq) {
      // Marks a file that could not be loaded; main tests for this value to keep the instance out
      // of the totals.
      best.rc = -999;
      return best;
    }
    ZQ_set_int_param_by_name(zq, "algorithm", -1);
    ZQ_set_int_param_by_name(zq, "presolve", 1);
    const int rc = ZQ_solve(zq);
    // Without a profile the time is NaN, and since NaN compares false with everything, such a run
    // can never become the best one.
    const double t = zq->profile ? zq->profile->wall_total[kZqWallPresolve] : NAN;
    if (t < best.seconds) {
      // Return code, sizes and counts are all taken from the same run as the time, so a printed
      // row describes one run and not a mixture.
      best.seconds = t;
      best.rc = rc;
      best.before = {zq->app_n, zq->app_m, static_cast<long long>(zq->app_nnzJ), static_cast<long long>(zq->app_nnzH)};
      best.after = {zq->pre_n, zq->pre_m, static_cast<long long>(zq->pre_nnzJ), static_cast<long long>(zq->pre_nnzH)};
      if (const ZqPresolve* p = zq->presolve) {
        best.fixed = p->num_fixed_vars;
        best.singletonCons = p->num_singleton_cons;
        best.forcing = p->num_forcing_cons;
        best.singletonVars = p->num_singleton_vars;
        best.doubletons = p->num_singleton_doubletons;
        best.varBounds = p->num_var_bound_strengthenings;
        best.simple = p->num_simple_substitutions;
        best.nary = p->num_substitutions;
        best.duplicates = p->num_duplicate_cons;
        best.impliedEqs = p->num_implied_eqs;
        best.implComp = p->num_implied_compcons;
      }
    }
    ZQ_free(&zq);
  }
  return best;
}

struct ClpResult {
  // Set once the file has been read and presolved, even if the presolve returned no model. It
  // stays 0 when reading fails, and main then prints a ratio of 0 and leaves the instance out of
  // the totals.
  int ok = 0;
  int rows = 0, cols = 0;
  long long elements = 0;
  int rowsAfter = 0, colsAfter = 0;
  long long elementsAfter = 0;
  double seconds = 1e300;
};

// Follows the same scheme as presolveOurs: a fresh model for each repetition, the read outside the
// clock, and the fastest of three runs kept.
ClpResult presolveClp(const Instance& inst) {
  ClpResult best;
  for (int rep = 0; rep < 3; ++rep) {
    ClpSimplex model;
    model.setLogLevel(0);
    if (model.readMps(inst.file.c_str(), true) != 0) return best;
    best.rows = model.numberRows();
    best.cols = model.numberColumns();
    best.elements = model.getNumElements();
    ClpPresolve presolve;
    const double t0 = omp_get_wtime();
    // Uses a feasibility tolerance of 1e-8, doesn't preserve integrality and allows up to 5
    // passes. The result is null when the presolve finds the problem infeasible or unbounded,
    // which the sizes below show as -1.
    ClpSimplex* reduced = presolve.presolvedModel(model, 1e-8, false, 5);
    const double t = omp_get_wtime() - t0;
    best.ok = 1;
    if (t < best.seconds) {
      best.seconds = t;
      best.rowsAfter = reduced ? reduced->numberRows() : -1;
      best.colsAfter = reduced ? reduced->numberColumns() : -1;
      best.elementsAfter = reduced ? reduced->getNumElements() : -1;
    }
    // The reduced model is a separate object owned by the caller; deleting a null pointer does
    // nothing.
    delete reduced;
  }
  return best;
}

// Host KKT residuals of a solve's result, from the loaded model: rows and
// bounds violated, the dual residual grad f + J' lambda + z, the largest
// multiplier times its slack, and the largest multiplier of the wrong sign
// (at a lower bound the multiplier is <= 0, at an upper bound >= 0; fixed
// variables and equality rows take either sign).
struct Kkt {
  // Each field is the largest absolute violation found, so nothing is scaled by the size of the
  // problem's data.
  double rows = 0, bounds = 0, dual = 0, comp = 0, sign = 0;
};

// Rebuilds the gradient of the Lagrangian from the stored linear and quadratic terms and compares
// it with the returned multipliers. All five values stay zero when no solution can be fetched, so
// zeros mean something only next to the return code.
Kkt hostKkt(ZQ_context* zq) {
  Kkt k;
  const int n = zq->app_n;
  const int m = zq->app_m;
  // The multipliers of the m rows come first and those of the n variable bounds after them, which
  // is why the bound multiplier of variable j is read at m + j.
  std::vector<double> x(n), lambda(m + n), c(m), grad(n, 0.0);
  int status = 0;
  double obj = 0;
  if (ZQ_get_solution(zq, &status, &obj, x.data(), lambda.data()) != 0) return k;
  if (m > 0) ZQ_get_con_values_all(zq, c.data());
  const ZqModel* model = zq->model;
  if (const ZqLinear* lin = model ? model->lin : nullptr) {
    // Terms are added up, so a variable that appears several times in the objective gets the sum
    // of its coefficients.
    for (int64_t t = 0; t < lin->obj_nnz; ++t) grad[lin->obj_vars[t]] += lin->obj_coefs[t];
    for (int64_t t = 0; t < lin->con_nnz; ++t) grad[lin->con_vars[t]] += lin->con_vals[t] * lambda[lin->con_cons[t]];
  }
  if (const ZqQuad* quad = model ? model->quad : nullptr) {
    for (int64_t t = 0; t < quad->nnz; ++t) {
      // The owner -1 marks terms of the objective; the others are passed over.
      if (quad->owners[t] != -1) continue;
      const int r = quad->rows[t], col = quad->cols[t];
      // The values are second derivatives with one triangle stored. A diagonal value of 4 at x = 3
      // adds 12, the slope of half of 4 x squared; an off-diagonal value adds to both of its
      // variables.
      grad[r] += quad->vals[t] * x[col];
      if (r != col) grad[col] += quad->vals[t] * x[r];
    }
  }
  // Bounds at or beyond this size count as absent in all the tests below.
  const double inf = 1e20;
  for (int j = 0; j < n; ++j) {
    const double lo = zq->app_xLoBnds[j], up = zq->app_xUpBnds[j], z = lambda[m + j];
    k.dual = std::max(k.dual, std::fabs(grad[j] + z));
    // A bound that holds gives a negative difference, which can't raise a maximum that starts at
    // zero.
    k.bounds = std::max({k.bounds, lo > -inf ? lo - x[j] : 0.0, up < inf ? x[j] - up : 0.0});
    // Distance to the nearest finite bound. With no finite bound it stays at DBL_MAX, and the
    // complementarity product is skipped instead of overflowing.
    const double slack = std::min(lo > -inf ? std::fabs(x[j] - lo) : DBL_MAX, up < inf ? std::fabs(up - x[j]) : DBL_MAX);
    if (slack < DBL_MAX) k.comp = std::max(k.comp, std::fabs(z) * slack);
    if (lo == up) continue;  // a fixed variable's multiplier has either sign
    // The nearer bound decides which sign is right, and a tie goes to the lower one. With bounds 0
    // and 10 and x = 3 the lower bound applies, so z = 0.2 counts as an error of 0.2 and z = -0.2
    // as none.
    const bool nearLo = lo > -inf && (up >= inf || x[j] - lo <= up - x[j]);
    k.sign = std::max(k.sign, nearLo ? std::max(z, 0.0) : std::max(-z, 0.0));
  }
  for (int i = 0; i < m; ++i) {
    const double lo = zq->con_lo_bnds[i], up = zq->con_up_bnds[i], l = lambda[i];
    k.rows = std::max({k.rows, lo > -inf ? lo - c[i] : 0.0, up < inf ? c[i] - up : 0.0});
    const double slack = std::min(lo > -inf ? std::fabs(c[i] - lo) : DBL_MAX, up < inf ? std::fabs(up - c[i]) : DBL_MAX);
    if (slack < DBL_MAX) k.comp = std::max(k.comp, std::fabs(l) * slack);
    // Equality rows take either sign, as fixed variables do above, so only their violation and
    // complementarity have been counted.
    if (lo > -inf && up < inf && lo == up) continue;
    const bool nearLo = lo > -inf && (up >= inf || c[i] - lo <= up - c[i]);
    k.sign = std::max(k.sign, nearLo ? std::max(l, 0.0) : std::max(-l, 0.0));
  }
  return k;
}

struct Solved {
  int rc = 0;
  double obj = NAN;
  Kkt kkt;
};

// Solves one instance in its own context. The objective stays NaN when the load fails, which makes
// the relative difference in main NaN as well.
Solved solveOurs(const Instance& inst, int presolve) {
  Solved s;
  ZQ_context* zq = load(inst);
  if (!zq) {
    s.rc = -999;
    return s;
  }
  ZQ_set_int_param_by_name(zq, "presolve", presolve);
  ZQ_set_double_param_by_name(zq, "maxtime_real", 60.0);
  s.rc = ZQ_solve(zq);
  int status = 0;
  ZQ_get_solution(zq, &status, &s.obj, nullptr, nullptr);
  s.kkt = hostKkt(zq);
  ZQ_free(&zq);
  return s;
}

// Sums for one problem type. The sizes are Jacobian non-zeros on one side and matrix elements on
// the other; rows, columns and Hessian entries are not added up.
struct Totals {
  int count = 0;
  long long ourBefore = 0, ourAfter = 0, clpBefore = 0, clpAfter = 0;
  double ours = 0, clp = 0;
};

}  // namespace

int main(int argc, char** argv) {
  int first = 1;
  // The flag is recognised only as the first argument; the directory comes next and the instance
  // names after it.
  const bool solve = argc > 1 && std::strcmp(argv[1], "--solve") == 0;
  if (solve) ++first;
  const std::string dir = bench::dataFolder(argc > first ? argv[first] : "");
  if (!bench::dataFolderFound(dir)) return 2;
  // The min keeps the start of the range from passing the end of argv when no directory is given:
  // with argc 1 and first 1 it picks 1, an empty range, and an empty list selects every instance.
  std::vector<std::string> only(argv + std::min(argc, first + 1), argv + argc);
  omp_set_num_threads(1);
  std::printf("%-10s %2s %5s | %6s %6s %7s %5s -> %6s %6s %7s %5s | fix scon forc svar dbl vbnd ssub nsub dup ieq icc |"
              " %9s | clp %6s %6s %7s -> %6s %6s %7s %9s %6s\n",
              "instance", "", "rc", "n", "m", "nnzJ", "nnzH", "n", "m", "nnzJ", "nnzH", "ours_s", "rows", "cols", "elems",
              "rows", "cols", "elems", "clp_s", "ratio");
  Totals sets[2];
  for (const Instance& inst : catalogue(dir)) {
    if (!only.empty() && std::find(only.begin(), only.end(), inst.name) == only.end()) continue;
    const OursPresolve ours = presolveOurs(inst);
    const ClpResult clp = presolveClp(inst);
    std::printf("%-10s %2s %5d | %6d %6d %7lld %5lld -> %6d %6d %7lld %5lld | %3d %4d %4d %4d %3d %4d %4d %4d %3d %3d %3d |"
                " %9.5f | clp %6d %6d %7lld -> %6d %6d %7lld %9.5f %6.2f\n",
                inst.name.c_str(), inst.type.c_str(), ours.rc, ours.before.n, ours.before.m, ours.before.nnzJ,
                ours.before.nnzH, ours.after.n, ours.after.m, ours.after.nnzJ, ours.after.nnzH, ours.fixed,
                ours.singletonCons, ours.forcing, ours.singletonVars, ours.doubletons, ours.varBounds, ours.simple,
                ours.nary, ours.duplicates, ours.impliedEqs, ours.implComp, ours.seconds, clp.rows, clp.cols,
                clp.elements, clp.rowsAfter, clp.colsAfter, clp.elementsAfter, clp.seconds,
                clp.ok ? ours.seconds / clp.seconds : 0.0);
    // Flushed after each row so that finished instances show up while a long run goes on.
    std::fflush(stdout);
    Totals& t = sets[inst.type == "QP" ? 1 : 0];
    // Counts an instance only if both programs could read it, so both sums cover the same set of
    // files.
    if (clp.ok && ours.rc != -999) {
      ++t.count;
      t.ourBefore += ours.before.nnzJ;
      t.ourAfter += ours.after.nnzJ;
      t.clpBefore += clp.elements;
      t.clpAfter += clp.elementsAfter;
      t.ours += ours.seconds;
      t.clp += clp.seconds;
    }
    if (!solve) continue;
    const Solved off = solveOurs(inst, 0);
    const Solved on = solveOurs(inst, 1);
    // Relative for large objectives and absolute for small ones: 1000 against 1000.1 gives 1e-4,
    // while 0.01 against 0.02 gives 0.01 and not 1.
    const double rel = std::fabs(on.obj - off.obj) / std::max(1.0, std::fabs(off.obj));
    std::printf("    solve %-10s rc %d/%d obj %.10e/%.10e rel %.2e | presolve 1: rows %.1e bnds %.1e dual %.1e comp %.1e"
                " sign %.1e | presolve 0: rows %.1e bnds %.1e dual %.1e comp %.1e sign %.1e\n",
                inst.name.c_str(), off.rc, on.rc, off.obj, on.obj, rel, on.kkt.rows, on.kkt.bounds, on.kkt.dual,
                on.kkt.comp, on.kkt.sign, off.kkt.rows, off.kkt.bounds, off.kkt.dual, off.kkt.comp, off.kkt.sign);
    std::fflush(stdout);
  }
  for (int s = 0; s < 2; ++s) {
    const Totals& t = sets[s];
    std::printf("\n%s: %d instances; Jacobian non-zeros ours %lld -> %lld, Clp %lld -> %lld; presolve time ours %.4f s,"
                " Clp %.4f s, ratio %.3f\n",
                s == 0 ? "LP" : "QP", t.count, t.ourBefore, t.ourAfter, t.clpBefore, t.clpAfter, t.ours, t.clp,
                t.clp > 0 ? t.ours / t.clp : 0.0);
  }
  return 0;
}
