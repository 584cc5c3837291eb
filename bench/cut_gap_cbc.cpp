// Root gap closed by the cut separation, (z_root - z_LP) / (z_opt - z_LP),
// on every MIP of the benchmark data set, beside Cbc 2.10's root cuts.
//
// Ours: the LP relaxation solved by ZQ_solve (active set with Clp) in a MIP
// node sub-problem context; the root derivation's rows (knapsack covers and
// zero-half cuts) appended; then up to 20 rounds of node passes (sequential
// method, tree-search flag set) at the LP point, each round's pool cuts
// appended and the LP solved again, until a round finds no cut or the bound
// moves by less than 1e-4 relatively. Three settings: knapsack covers only,
// zero-half only (knapsack off), both (knapsack on).
// Cbc: CbcMain0/CbcMain1 with -preprocess off -heuristicsOnOff off
// -maxNodes 0, once with its knapsack cover generator alone and once with
// its default cuts; bounds from getContinuousObjective() and
// rootObjectiveAfterCuts().
//
// Usage: cut_gap_cbc [bench-data folder]; CUTGAP_TRACE=1 prints the bound
// after each round on standard error.
#include <CbcModel.hpp>
#include <OsiClpSolverInterface.hpp>
#include <omp.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_data.h"
#include "catalog_util.h"
#include "core/context.h"
#include "cuts/cut_pool.h"
#include "cuts/miplc.h"
#include "cuts/separation.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

constexpr double kInf = 1e20;
constexpr int kMaxRounds = 20;
constexpr double kProgress = 1e-4;

int quiet(const char*, void*) { return 0; }

struct Ours {
  bool ok = false;
  double zlp = NAN, zroot = NAN;
  int rounds = 0, cuts = 0;
  double seconds = 0.0;
};

struct Setting {
  const char* name;
  int knapsack, zerohalf;
};

// Appends rows lb <= sum vals x_vars <= ub to the LP context.
void appendRow(ZQ_context* lp, int len, const int* vars, const double* vals, double lb, double ub) {
  int i = -1;
  ZQ_add_cons(lp, 1, &i);
  for (int t = 0; t < len; ++t) ZQ_add_con_linear_term(lp, i, vars[t], vals[t]);
  ZQ_set_con_lobnd(lp, i, lb <= -kInf ? -kInf : lb);
  ZQ_set_con_upbnd(lp, i, ub >= kInf ? kInf : ub);
}

bool solveLp(ZQ_context* lp, double* obj, std::vector<double>& x) {
  const int rc = ZQ_solve(lp);
  if (rc > 0 || rc < -199) return false;
  int status = 0;
  ZQ_get_solution(lp, &status, obj, x.data(), nullptr);
  return true;
}

Ours runOurs(const std::string& file, const Setting& s) {
  Ours r;
  ZQ_context* zq = nullptr;
  ZQ_new(&zq);
  ZQ_set_int_param_by_name(zq, "outlev", 0);
  if (ZQ_load_mps_file(zq, file.c_str()) != 0 || ZQ_update(zq) != 0) {
    ZQ_free(&zq);
    return r;
  }
  for (const char* name : {"mip_clique", "mip_mir", "mip_gomory", "mip_liftproject"}) {
    ZQ_set_int_param_by_name(zq, name, 0);
  }
  ZQ_set_int_param_by_name(zq, "mip_method", 4);
  ZQ_set_int_param_by_name(zq, "mip_knapsack", s.knapsack);
  ZQ_set_int_param_by_name(zq, "mip_zerohalf", s.zerohalf);
  initializeSeparationData(zq);
  const double t0 = omp_get_wtime();
  ZQ_context* lp = zq->routines.new_subproblem(zq, quiet, nullptr, nullptr, kZqKindMipNode);
  zq->routines.copy_problem(zq, lp, 0, 0);
  ZQ_set_int_param_by_name(lp, "outlev", 0);
  ZQ_set_int_param_by_name(lp, "algorithm", 3);
  const int n = zq->app_n, m = zq->app_m;
  std::vector<double> x(static_cast<size_t>(n)), c;
  double obj = NAN;
  if (!solveLp(lp, &obj, x)) {
    ZQ_free(&lp);
    ZQ_free(&zq);
    return r;
  }
  r.zlp = obj;
  // root derivation
  MipLc* store = MIPLCconstruct(n, m, zq);
  int keep = 0;
  minlpCallRootCutSeparation(n, m, zq, zq->jac, store, 0, nullptr, &keep);
  std::vector<std::vector<int>> rv(size_t(store->m));
  std::vector<std::vector<double>> ra(size_t(store->m));
  for (int64_t e = 0; e < store->nnz; ++e) {
    rv[size_t(store->rows[e])].push_back(store->vars[e]);
    ra[size_t(store->rows[e])].push_back(store->vals[e]);
  }
  for (int i = 0; i < store->m; ++i) {
    appendRow(lp, int(rv[size_t(i)].size()), rv[size_t(i)].data(), ra[size_t(i)].data(), store->lbs[i], store->ubs[i]);
  }
  r.cuts = store->m;
  MIPLCdestruct(store);
  if (r.cuts > 0 && !solveLp(lp, &obj, x)) {
    ZQ_free(&lp);
    ZQ_free(&zq);
    return r;
  }
  // rounds of node passes at the LP point
  for (int round = 0; round < kMaxRounds; ++round) {
    int mm = 0;
    ZQ_get_number_cons(lp, &mm);
    c.assign(size_t(std::max(mm, 1)), 0.0);
    ZQ_get_con_values_all(lp, c.data());
    if (zq->con_values) std::copy_n(c.data(), m, zq->con_values);  // the slack order of the row set
    ZqCutPool* pool = poolInit(lp, nullptr, 2, 1024);
    minlpCallCutSeparation(zq, lp, 1, pool, x.data(), nullptr, nullptr, 1);
    const int found = poolGetNumCuts(pool);
    const int* ptrs = poolGetCutPtrs(pool);
    for (int k = 0; k < found; ++k) {
      appendRow(lp, ptrs[k + 1] - ptrs[k], pool->vars + ptrs[k], pool->vals + ptrs[k], poolGetCutLb(pool, k),
                poolGetCutUb(pool, k));
    }
    poolFree(pool);
    void* p = pool;
    zql_free(&p);
    if (found == 0) break;
    r.cuts += found;
    r.rounds += 1;
    const double before = obj;
    if (!solveLp(lp, &obj, x)) break;
    if (std::getenv("CUTGAP_TRACE")) std::fprintf(stderr, "round %d found %d obj %.6f\n", round, found, obj);
    if (std::fabs(obj - before) < kProgress * std::max(1.0, std::fabs(before))) break;
  }
  r.zroot = obj;
  r.seconds = omp_get_wtime() - t0;
  r.ok = true;
  ZQ_free(&lp);
  ZQ_free(&zq);
  return r;
}

struct Theirs {
  bool ok = false;
  double zlp = NAN, zroot = NAN, seconds = 0.0;
};

Theirs runCbc(const std::string& file, bool knapsackOnly) {
  Theirs r;
  OsiClpSolverInterface solver;
  solver.messageHandler()->setLogLevel(0);
  if (solver.readMps(file.c_str(), "") != 0) return r;
  CbcModel model(solver);
  model.setLogLevel(0);
  const double t0 = omp_get_wtime();
  CbcMain0(model);
  std::vector<const char*> argv = {"cut_gap_cbc", "-log", "0", "-preprocess", "off", "-heuristicsOnOff", "off",
                                   "-maxNodes", "0"};
  if (knapsackOnly) {
    for (const char* a : {"-cutsOnOff", "off", "-knapsackCuts", "on"}) argv.push_back(a);
  }
  argv.push_back("-solve");
  argv.push_back("-quit");
  CbcMain1(int(argv.size()), argv.data(), model);
  r.seconds = omp_get_wtime() - t0;
  r.zlp = model.getContinuousObjective();
  r.zroot = model.rootObjectiveAfterCuts();
  r.ok = std::isfinite(r.zlp) && std::isfinite(r.zroot) && std::fabs(r.zroot) < 1e40;
  return r;
}

double closed(double zlp, double zroot, double zopt) {
  const double gap = zopt - zlp;
  if (!(std::fabs(gap) > 1e-9 * std::max(1.0, std::fabs(zopt)))) return NAN;
  return (zroot - zlp) / gap;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string dir = bench::dataFolder(argc > 1 ? argv[1] : "");
  if (!bench::dataFolderFound(dir)) return 1;
  const auto instances = bench::catalogInstances(dir, "MIP");
  const Setting settings[] = {{"knap", 2, 0}, {"zh", 0, 2}, {"both", 2, 2}};
  std::printf("%-10s %14s %14s | %6s %6s %6s %5s %5s %8s | %6s %6s %8s %8s\n", "instance", "z_LP", "z_opt",
              "knap", "zh", "both", "rnds", "cuts", "secs", "cbcKn", "cbcDef", "secsKn", "secsDef");
  double sumOurs = 0.0, sumCbc = 0.0, sumDefault = 0.0, timeOurs = 0.0, timeCbc = 0.0;
  int countKn = 0, countGap = 0;
  for (const auto& inst : instances) {
    Ours ours[3];
    for (int k = 0; k < 3; ++k) ours[k] = runOurs(inst.file, settings[k]);
    const Theirs kn = runCbc(inst.file, true);
    const Theirs def = runCbc(inst.file, false);
    const double zopt = inst.known;
    double g[3];
    for (int k = 0; k < 3; ++k) g[k] = ours[k].ok ? closed(ours[k].zlp, ours[k].zroot, zopt) : NAN;
    const double gk = kn.ok ? closed(kn.zlp, kn.zroot, zopt) : NAN;
    const double gd = def.ok ? closed(def.zlp, def.zroot, zopt) : NAN;
    std::printf("%-10s %14.6g %14.6g | %6.3f %6.3f %6.3f %5d %5d %8.3f | %6.3f %6.3f %8.3f %8.3f\n", inst.name.c_str(),
                ours[0].zlp, zopt, g[0], g[1], g[2], ours[0].rounds, ours[0].cuts, ours[0].seconds, gk, gd,
                kn.seconds, def.seconds);
    std::fflush(stdout);
    if (!std::isnan(gd) && !std::isnan(g[2])) {
      sumDefault += gd;
      ++countGap;
    }
    if (!std::isnan(gk) && gk >= 0.01 && !std::isnan(g[0])) {
      sumOurs += g[0];
      sumCbc += gk;
      timeOurs += ours[0].seconds;
      timeCbc += kn.seconds;
      ++countKn;
    }
  }
  if (countKn > 0) {
    std::printf("\nInstances where Cbc's knapsack covers close at least 0.01: %d\n", countKn);
    std::printf("  mean gap closed: ours (knapsack) %.4f, Cbc (knapsack) %.4f, ratio %.3f (target >= 0.8)\n",
                sumOurs / countKn, sumCbc / countKn, sumCbc > 0 ? sumOurs / sumCbc : NAN);
    std::printf("  time: ours %.3f s, Cbc %.3f s, ratio %.3f\n", timeOurs, timeCbc,
                timeCbc > 0 ? timeOurs / timeCbc : NAN);
  }
  if (countGap > 0) {
    std::printf("Instances with an LP gap: %d; Cbc's default cuts close %.4f on average\n", countGap,
                sumDefault / countGap);
  }
  return 0;
}
