// Root gap closed by the cut separation, (z_root - z_LP) / (z_opt - z_LP),
// on every MIP of the benchmark data set, beside Cbc 2.10's root cuts.
//
// Ours: the LP relaxation solved by ZQ_solve in a MIP node sub-problem
// context that carries the model's variable types beside its own
// continuous ones; the root derivation's rows (knapsack covers and
// zero-half cuts) appended; then up to 20 rounds of node passes (sequential
// method, tree-search flag set) at the LP point, each round's pool cuts
// appended and the LP solved again, until a round finds no cut or the bound
// moves by less than 1e-4 relatively. Settings: knapsack covers alone,
// zero-half alone, Gomory alone (active set with Clp, which keeps its
// factorisation for the tableau rows), lift-and-project alone (the
// relaxation solved by the barrier, the cuts derived after its direct
// pass), and all on (knapsack, zero-half, Gomory on the Clp road).
// Cbc: CbcMain0/CbcMain1 with -preprocess off -heuristicsOnOff off
// -maxNodes 0, with -cutsOnOff off and one generator on (knapsack,
// zero-half, Gomory, lift-and-project), with those three of knapsack,
// zero-half and Gomory, and with its default cuts; bounds from
// getContinuousObjective() and rootObjectiveAfterCuts().
//
// Usage: cut_gap_cbc [bench-data folder] [instance ...]; CUTGAP_TRACE=1
// prints the bound after each round on standard error; CUTGAP_KNAPSACK=1
// runs the knapsack covers alone (ours off, root only, root and rounds)
// beside Cbc's knapsack generator, with ours' seconds split into the
// relaxation solves, the root derivation and the node passes.
#include <CbcModel.hpp>
#include <OsiClpSolverInterface.hpp>
#include <omp.h>

#include <algorithm>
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
constexpr double kSeconds = 30.0;  // no further round after this long, ours and Cbc's

int quiet(const char*, void*) { return 0; }

struct Ours {
  bool ok = false;
  double zlp = NAN, zroot = NAN;
  int rounds = 0, cuts = 0;
  double seconds = 0.0;
  // where the seconds go: the relaxation solves (and their number), the
  // root derivation, the node passes
  double lpSeconds = 0.0, rootSeconds = 0.0, passSeconds = 0.0;
  int lpSolves = 0;
};

struct Setting {
  const char* name;
  int knapsack, zerohalf, gomory, liftproject;
  int algorithm;  // of the LP solves: 3 active set with Clp, 1 barrier
  int presolve;   // of the LP solves: -1 the default
};

// Appends rows lb <= sum vals x_vars <= ub to the LP context.
void appendRow(ZQ_context* lp, int len, const int* vars, const double* vals, double lb, double ub) {
  int i = -1;
  ZQ_add_cons(lp, 1, &i);
  for (int t = 0; t < len; ++t) ZQ_add_con_linear_term(lp, i, vars[t], vals[t]);
  ZQ_set_con_lobnd(lp, i, lb <= -kInf ? -kInf : lb);
  ZQ_set_con_upbnd(lp, i, ub >= kInf ? kInf : ub);
}

bool solveLp(ZQ_context* lp, double* obj, std::vector<double>& x, Ours* r) {
  const double t0 = omp_get_wtime();
  struct Clock {
    Ours* r;
    double t0;
    ~Clock() {
      r->lpSeconds += omp_get_wtime() - t0;
      ++r->lpSolves;
    }
  } clock{r, t0};
  // a solve that derives no cut leaves no status of an earlier one
  lp->mip.ggmi_result = lp->mip.liftproject_result = -1;
  lp->mip.ggmi_cuts.count = lp->mip.liftproject_cuts.count = 0;
  const int rc = ZQ_solve(lp);
  if (std::getenv("CUTGAP_TRACE") && rc != 0) std::fprintf(stderr, "  LP solve returned %d\n", rc);
  // Only an optimal solve bounds the MIP: a feasible point of a solve that
  // stopped early (codes -100 to -199) may lie above the relaxation's value.
  if (rc != 0) return false;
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
  for (const char* name : {"mip_clique", "mip_mir"}) ZQ_set_int_param_by_name(zq, name, 0);
  ZQ_set_int_param_by_name(zq, "mip_method", 4);
  ZQ_set_int_param_by_name(zq, "mip_knapsack", s.knapsack);
  ZQ_set_int_param_by_name(zq, "mip_zerohalf", s.zerohalf);
  ZQ_set_int_param_by_name(zq, "mip_gomory", s.gomory);
  ZQ_set_int_param_by_name(zq, "mip_liftproject", s.liftproject);
  initializeSeparationData(zq);
  const double t0 = omp_get_wtime();
  ZQ_context* lp = zq->routines.new_subproblem(zq, quiet, nullptr, nullptr, kZqKindMipNode);
  zq->routines.copy_problem(zq, lp, 0, 0);
  ZQ_set_int_param_by_name(lp, "outlev", 0);
  ZQ_set_int_param_by_name(lp, "algorithm", s.algorithm);
  const int n = zq->app_n, m = zq->app_m;
  // As a node of the sequential search: continuous variables of its own,
  // the model's types beside them; a presolve that leaves the variables in
  // place; the post-solve cut requests.
  if (n > 0 && zq->var_types) {
    zql_malloc_int(lp, &lp->mip.parent_var_types, n);
    std::copy_n(zq->var_types, n, lp->mip.parent_var_types);
  }
  lp->mip.node_relax = 1;
  if (s.presolve >= 0) ZQ_set_int_param_by_name(lp, "presolve", s.presolve);
  if (const char* pre = std::getenv("CUTGAP_PRESOLVE")) ZQ_set_int_param_by_name(lp, "presolve", std::atoi(pre));
  lp->mip.skip_postsolve = 1;
  lp->mip.ggmi_request = s.gomory == 2 ? 1 : 0;
  lp->mip.liftproject_request = s.liftproject == 1 ? 1 : 0;
  std::vector<double> x(static_cast<size_t>(n)), c;
  double obj = NAN;
  if (!solveLp(lp, &obj, x, &r)) {
    ZQ_free(&lp);
    ZQ_free(&zq);
    return r;
  }
  r.zlp = obj;
  // root derivation
  const double tRoot = omp_get_wtime();
  MipLc* store = MIPLCconstruct(n, m, zq);
  int keep = 0;
  minlpCallRootCutSeparation(n, m, zq, zq->jac, store, 0, nullptr, &keep);
  r.rootSeconds = omp_get_wtime() - tRoot;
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
  if (r.cuts > 0 && !solveLp(lp, &obj, x, &r)) {
    ZQ_free(&lp);
    ZQ_free(&zq);
    return r;
  }
  // rounds of node passes at the LP point
  ZQ_set_double_param_by_name(lp, "maxtime_real", kSeconds);
  for (int round = 0; round < kMaxRounds && omp_get_wtime() - t0 < kSeconds; ++round) {
    int mm = 0;
    ZQ_get_number_cons(lp, &mm);
    c.assign(size_t(std::max(mm, 1)), 0.0);
    ZQ_get_con_values_all(lp, c.data());
    if (zq->con_values) std::copy_n(c.data(), m, zq->con_values);  // the slack order of the row set
    const double tPass = omp_get_wtime();
    ZqCutPool* pool = poolInit(lp, nullptr, 2, 1024);
    minlpCallCutSeparation(zq, lp, 1, pool, x.data(), nullptr, nullptr, 1);
    r.passSeconds += omp_get_wtime() - tPass;
    const int found = poolGetNumCuts(pool);
    const int* ptrs = poolGetCutPtrs(pool);
    for (int k = 0; k < found; ++k) {
      appendRow(lp, ptrs[k + 1] - ptrs[k], pool->vars + ptrs[k], pool->vals + ptrs[k], poolGetCutLb(pool, k),
                poolGetCutUb(pool, k));
    }
    poolFree(pool);
    void* p = pool;
    zql_free(&p);
    if (found == 0) {
      if (std::getenv("CUTGAP_TRACE") && lp->mip.liftproject_result == -3 && lp->var_removed) {
        int why[32] = {0};
        for (int j = 0; j < n; ++j)
          if (lp->var_removed[j] && lp->var_remove_reason) ++why[std::clamp(lp->var_remove_reason[j], 0, 31)];
        for (int k = 0; k < 32; ++k)
          if (why[k]) std::fprintf(stderr, "  %d variables removed by presolve operation %d\n", why[k], k);
      }
      if (std::getenv("CUTGAP_TRACE")) {
        std::fprintf(stderr, "%s round %d no cut (gomory buffered %d status %d, lift-and-project %d)\n", s.name, round, lp->mip.ggmi_cuts.count,
                     lp->mip.ggmi_result, lp->mip.liftproject_result);
      }
      break;
    }
    r.cuts += found;
    r.rounds += 1;
    const double before = obj;
    if (!solveLp(lp, &obj, x, &r)) break;
    if (std::getenv("CUTGAP_TRACE")) {
      std::fprintf(stderr, "%s round %d found %d obj %.6f (gomory %d, lift-and-project %d)\n", s.name, round, found,
                   obj, lp->mip.ggmi_result, lp->mip.liftproject_result);
    }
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

// Cbc at the root with -cutsOnOff off and the generators `on` switched on
// (none: its default cuts).
Theirs runCbc(const std::string& file, const std::vector<const char*>& on) {
  Theirs r;
  OsiClpSolverInterface solver;
  solver.messageHandler()->setLogLevel(0);
  if (solver.readMps(file.c_str(), "") != 0) return r;
  CbcModel model(solver);
  model.setLogLevel(0);
  const double t0 = omp_get_wtime();
  CbcMain0(model);
  const std::string limit = std::to_string(kSeconds);
  std::vector<const char*> argv = {"cut_gap_cbc", "-log",     "0", "-preprocess", "off",        "-heuristicsOnOff",
                                   "off",         "-maxNodes", "0", "-seconds",    limit.c_str()};
  if (!on.empty()) {
    argv.push_back("-cutsOnOff");
    argv.push_back("off");
    for (const char* g : on) {
      argv.push_back(g);
      argv.push_back("on");
    }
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
  // no gap: the LP bound is the optimum to the barrier's accuracy
  if (!(std::fabs(gap) > 1e-6 * std::max(1.0, std::fabs(zopt)))) return NAN;
  return (zroot - zlp) / gap;
}


// Sums over a set of instances: gap closed and seconds, ours and Cbc's.
struct Sums {
  double ours = 0.0, cbc = 0.0, tOurs = 0.0, tCbc = 0.0;
  int count = 0;
  void add(double g, double gc, double t, double tc) {
    ours += g;
    cbc += gc;
    tOurs += t;
    tCbc += tc;
    ++count;
  }
  void print(const char* what, const char* target) const {
    if (count == 0) {
      std::printf("%-34s no instance\n", what);
      return;
    }
    std::printf("%-34s %3d  ours %.4f  Cbc %.4f  ratio %.3f%s  time ours %8.3f s Cbc %8.3f s ratio %.2f\n", what,
                count, ours / count, cbc / count, cbc > 0 ? ours / cbc : NAN, target, tOurs, tCbc,
                tCbc > 0 ? tOurs / tCbc : NAN);
  }
};

// CUTGAP_KNAPSACK=1: knapsack covers only, ours off (0), root derivation
// alone (1) and root derivation with node rounds (2), beside Cbc's knapsack
// generator alone.
int knapsackTable(const std::vector<bench::CatalogInstance>& instances) {
  const Setting ours[3] = {{"off", 0, 0, 0, 0, 3, -1}, {"root", 1, 0, 0, 0, 3, -1}, {"tree", 2, 0, 0, 0, 3, -1}};
  std::printf("Root gap closed by knapsack covers; ours off | root | root and rounds, Cbc's knapsack generator\n");
  std::printf("%-10s %13s %13s | %6s %6s %6s | %6s | %8s %8s %8s | %13s %7s %7s\n", "instance", "z_LP", "z_opt",
              "off", "root", "tree", "Cbc", "rnd/cuts", "ours s", "Cbc s", "LP s (solves)", "root s", "pass s");
  Sums target, all;
  Ours spent;  // where the seconds of the target instances go
  for (const auto& inst : instances) {
    double g[3];
    Ours r[3];
    for (int k = 0; k < 3; ++k) {
      r[k] = runOurs(inst.file, ours[k]);
      g[k] = r[k].ok ? closed(r[k].zlp, r[k].zroot, inst.known) : NAN;
    }
    const Theirs cbc = runCbc(inst.file, {"-knapsackCuts"});
    const double gc = cbc.ok ? closed(cbc.zlp, cbc.zroot, inst.known) : NAN;
    char rc[32];
    std::snprintf(rc, sizeof rc, "%d/%d", r[2].rounds, r[2].cuts);
    char lp[32];
    std::snprintf(lp, sizeof lp, "%.3f (%d)", r[2].lpSeconds, r[2].lpSolves);
    std::printf("%-10s %13.6g %13.6g | %6.3f %6.3f %6.3f | %6.3f | %8s %8.3f %8.3f | %13s %7.3f %7.3f\n",
                inst.name.c_str(), r[2].zlp, inst.known, g[0], g[1], g[2], gc, rc, r[2].seconds, cbc.seconds, lp,
                r[2].rootSeconds, r[2].passSeconds);
    std::fflush(stdout);
    if (std::isnan(gc)) continue;
    all.add(std::isnan(g[2]) ? 0.0 : g[2], gc, r[2].seconds, cbc.seconds);
    // a run of ours that fails counts 0, here as over every instance
    if (gc >= 0.01) {
      target.add(std::isnan(g[2]) ? 0.0 : g[2], gc, r[2].seconds, cbc.seconds);
      spent.seconds += r[2].seconds;
      spent.lpSeconds += r[2].lpSeconds;
      spent.lpSolves += r[2].lpSolves;
      spent.rootSeconds += r[2].rootSeconds;
      spent.passSeconds += r[2].passSeconds;
    }
  }
  std::printf("\n");
  target.print("where Cbc's knapsack closes >= 0.01", " (target 0.8)");
  std::printf("%-34s ours %.3f s: relaxation solves %.3f s (%d), root derivation %.3f s, node passes %.3f s\n", "",
              spent.seconds, spent.lpSeconds, spent.lpSolves, spent.rootSeconds, spent.passSeconds);
  all.print("every instance with an LP gap", "");
  return 0;
}

// CUTGAP_ONLY: the columns to run (all when unset).
bool selected(const char* name) {
  const char* only = std::getenv("CUTGAP_ONLY");
  if (!only) return true;
  const std::string list = std::string(",") + only + ",";
  return list.find(std::string(",") + name + ",") != std::string::npos;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && (std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h")) {
    std::printf(
        "Usage: cut_gap_cbc [--group=original|harder|all] [bench-data folder] [instance ...]\n"
        "Root gap closed by our cut families (knapsack, zero-half, Gomory, lift-and-project, all on)\n"
        "beside Cbc's same generators and its default cuts, on the MIP instances of the catalogue\n"
        "(those of the group, by default the original ones without the harder set, or those named).\n"
        "Environment:\n"
        "  CUTGAP_TRACE=1     the bound after each round, and why a run stops, on standard error\n"
        "  CUTGAP_DATA=1      one line per instance on standard error (\"DATA name ...\") for merging\n"
        "                     runs over parts of the data set\n"
        "  CUTGAP_PRESOLVE=p  the presolve option of every relaxation solve\n"
        "  CUTGAP_KNAPSACK=1  knapsack covers alone (ours off, root only, root and rounds) beside\n"
        "                     Cbc's knapsack generator, with ours' seconds split into the relaxation\n"
        "                     solves, the root derivation and the node passes\n"
        "  CUTGAP_ONLY=list   only these columns, ours and Cbc's, e.g. \"gom,all,def\" (names of the\n"
        "                     table heads: knap, zh, gom, l&p, all, def); the others stay empty\n");
    return 0;
  }
  bench::CatalogGroup group = bench::CatalogGroup::original;
  std::vector<std::string> args;
  if (!bench::takeCatalogGroup(argc, argv, &group, &args)) return 2;
  const std::string dir = bench::dataFolder(args.empty() ? "" : args[0]);
  if (!bench::dataFolderFound(dir)) return 1;
  std::vector<std::string> only(args.begin() + std::min<size_t>(args.size(), 1), args.end());
  // Named instances are found in the whole catalogue.
  auto instances = bench::catalogInstances(dir, "MIP", only.empty() ? group : bench::CatalogGroup::all);
  if (!only.empty()) {
    std::erase_if(instances, [&](const auto& inst) {
      return std::find(only.begin(), only.end(), inst.name) == only.end();
    });
  }
  if (std::getenv("CUTGAP_KNAPSACK")) return knapsackTable(instances);
  // ours and Cbc's, family by family; the last of Cbc's is its defaults
  constexpr int kFamilies = 5;
  // Lift-and-project refuses a node whose presolve removed a fixed
  // variable: its relaxation is solved unpresolved.
  const Setting settings[kFamilies] = {{"knap", 2, 0, 0, 0, 3, -1}, {"zh", 0, 2, 0, 0, 3, -1},
                                       {"gom", 0, 0, 2, 0, 3, -1},  {"l&p", 0, 0, 0, 1, 1, 0},
                                       {"all", 2, 2, 2, 0, 3, -1}};
  const std::vector<const char*> cbcOn[kFamilies + 1] = {{"-knapsackCuts"},
                                                         {"-zeroHalfCuts"},
                                                         {"-gomoryCuts"},
                                                         {"-liftAndProjectCuts"},
                                                         {"-knapsackCuts", "-zeroHalfCuts", "-gomoryCuts"},
                                                         {}};
  std::printf("Root gap closed; ours | Cbc with one generator (three: knapsack, zero-half, Gomory; def: defaults)\n");
  std::printf("%-10s %13s %13s | %6s %6s %6s %6s %6s | %6s %6s %6s %6s %6s %6s\n", "instance", "z_LP", "z_opt",
              "knap", "zh", "gom", "l&p", "all", "knap", "zh", "gom", "l&p", "three", "def");
  struct Row {
    std::string name;
    Ours ours[kFamilies];
    Theirs cbc[kFamilies + 1];
    double g[kFamilies], gc[kFamilies + 1];
  };
  std::vector<Row> rows;
  for (const auto& inst : instances) {
    Row row;
    row.name = inst.name;
    for (int k = 0; k < kFamilies; ++k)
      if (selected(settings[k].name)) row.ours[k] = runOurs(inst.file, settings[k]);
    for (int k = 0; k <= kFamilies; ++k)
      if (selected(k < kFamilies ? settings[k].name : "def")) row.cbc[k] = runCbc(inst.file, cbcOn[k]);
    const double zopt = inst.known;
    for (int k = 0; k < kFamilies; ++k)
      row.g[k] = row.ours[k].ok ? closed(row.ours[k].zlp, row.ours[k].zroot, zopt) : NAN;
    for (int k = 0; k <= kFamilies; ++k)
      row.gc[k] = row.cbc[k].ok ? closed(row.cbc[k].zlp, row.cbc[k].zroot, zopt) : NAN;
    double zlp = NAN;  // of the first setting that ran
    for (int k = kFamilies - 1; k >= 0; --k)
      if (row.ours[k].ok) zlp = row.ours[k].zlp;
    std::printf("%-10s %13.6g %13.6g |", inst.name.c_str(), zlp, zopt);
    for (int k = 0; k < kFamilies; ++k) std::printf(" %6.3f", row.g[k]);
    std::printf(" |");
    for (int k = 0; k <= kFamilies; ++k) std::printf(" %6.3f", row.gc[k]);
    std::printf("\n");
    if (std::getenv("CUTGAP_DATA")) {
      // one line per instance for merging runs over parts of the data set
      std::fprintf(stderr, "DATA %s", inst.name.c_str());
      for (int k = 0; k < kFamilies; ++k) std::fprintf(stderr, " %.17g", row.g[k]);
      for (int k = 0; k <= kFamilies; ++k) std::fprintf(stderr, " %.17g", row.gc[k]);
      for (int k = 0; k < kFamilies; ++k) std::fprintf(stderr, " %.6g", row.ours[k].seconds);
      for (int k = 0; k <= kFamilies; ++k) std::fprintf(stderr, " %.6g", row.cbc[k].seconds);
      for (int k = 0; k < kFamilies; ++k) std::fprintf(stderr, " %d/%d", row.ours[k].rounds, row.ours[k].cuts);
      std::fprintf(stderr, "\n");
    }
    std::fflush(stdout);
    rows.push_back(row);
  }
  std::printf("\nRounds/cuts and seconds; ours | Cbc\n");
  std::printf("%-10s |", "instance");
  for (int k = 0; k < kFamilies; ++k) std::printf(" %13s", settings[k].name);
  std::printf(" |");
  for (int k = 0; k < kFamilies; ++k) std::printf(" %6s", settings[k].name);
  std::printf(" %6s\n", "def");
  for (const Row& row : rows) {
    std::printf("%-10s |", row.name.c_str());
    for (int k = 0; k < kFamilies; ++k) {
      char cell[64];
      std::snprintf(cell, sizeof cell, "%d/%d %.2f", row.ours[k].rounds, row.ours[k].cuts, row.ours[k].seconds);
      std::printf(" %13s", cell);
    }
    std::printf(" |");
    for (int k = 0; k <= kFamilies; ++k) std::printf(" %6.2f", row.cbc[k].seconds);
    std::printf("\n");
  }
  // Family by family, over the instances where Cbc's generator(s) close at
  // least 0.01 of the gap; Cbc's defaults over every instance with a gap.
  const char* what[kFamilies] = {"knapsack vs Cbc knapsack", "zero-half vs Cbc zero-half", "Gomory vs Cbc Gomory",
                                 "lift-and-project vs Cbc L&P", "all on vs Cbc's three"};
  const char* target[kFamilies] = {" (target 0.8)", "", "", "", " (target 0.85)"};
  std::printf("\nMean gap closed where Cbc's same generators close at least 0.01 (instances, means, ratio, seconds)\n");
  for (int k = 0; k < kFamilies; ++k) {
    Sums sums;
    for (const Row& row : rows) {
      if (!std::isnan(row.gc[k]) && row.gc[k] >= 0.01 && !std::isnan(row.g[k]))
        sums.add(row.g[k], row.gc[k], row.ours[k].seconds, row.cbc[k].seconds);
    }
    sums.print(what[k], target[k]);
  }
  std::printf("\nOver every instance with an LP gap (a failed run counts 0)\n");
  for (int k = 0; k < kFamilies; ++k) {
    Sums sums;
    for (const Row& row : rows) {
      if (std::isnan(row.gc[kFamilies])) continue;
      sums.add(std::isnan(row.g[k]) ? 0.0 : row.g[k], std::isnan(row.gc[k]) ? 0.0 : row.gc[k], row.ours[k].seconds,
               row.cbc[k].seconds);
    }
    sums.print(what[k], "");
  }
  Sums def;
  for (const Row& row : rows) {
    if (std::isnan(row.gc[kFamilies])) continue;
    def.add(std::isnan(row.g[kFamilies - 1]) ? 0.0 : row.g[kFamilies - 1], row.gc[kFamilies],
            row.ours[kFamilies - 1].seconds, row.cbc[kFamilies].seconds);
  }
  def.print("all on vs Cbc's default cuts", "");
  return 0;
}
