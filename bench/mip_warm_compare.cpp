// Warm starts of the sequential branch-and-bound (mip_method 4) on MIPLIB 3
// files of the benchmark data set: every instance solved twice with the
// options under which the search keeps its node sub-context and starts each
// node LP from its parent's final basis (mip_lpalg 3 and mip_nodealg 3, the
// active set; mip_knapsack 1, mip_zerohalf 1, mip_mir 0, mip_clique 1,
// mip_liftproject 0), once with warm starts and once with them switched off
// by the search's test seam, everything else the same.
//
// Per run: return code, objective, nodes, simplex iterations of the node
// sub-solves, the nodes handed the kept sub-context and the relaxations
// started from a kept basis, seconds. Per instance: whether both runs end
// with the same objective (within 1e-6 max(1, |z|)) and the catalogue's
// optimum, and the ratio of the iterations per node (warm / cold). The
// program fails (exit 1) when two runs that both prove optimality disagree.
//
// Usage: mip_warm_compare [--data=DIR] [--seconds=S] [instance ...]
//   default instances: p0033 egout flugpl lseu mod008 bell3a bell5 p0201
//   p0282 stein27 pk1 enigma; --seconds the MIP time limit of a run (60).
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_data.h"
#include "catalog_util.h"
#include "core/context.h"
#include "mip/bnb/bnb_search.h"
#include "zoquel.h"

namespace {

struct Run {
  int rc = -999;
  double objective = NAN;
  int nodes = 0, lpIters = 0, handovers = 0, reuses = 0;
  double seconds = 0.0;
};

Run solve(const bench::CatalogInstance& inst, bool warm, double limit) {
  Run r;
  ZQ_context* zq = nullptr;
  if (ZQ_new(&zq) != 0) return r;
  if (ZQ_load_mps_file(zq, inst.file.c_str()) != ZQ_MPS_OK) {
    ZQ_free(&zq);
    return r;
  }
  ZQ_set_int_param(zq, ZQ_PARAM_OUTLEV, 0);
  ZQ_set_double_param(zq, ZQ_PARAM_MIP_MAXTIMEREAL, limit);
  const std::pair<const char*, int> options[] = {{"mip_method", 4},  {"mip_lpalg", 3},    {"mip_nodealg", 3},
                                                 {"mip_knapsack", 1}, {"mip_zerohalf", 1}, {"mip_mir", 0},
                                                 {"mip_clique", 1},   {"mip_liftproject", 0}};
  for (const auto& [name, value] : options) ZQ_set_int_param_by_name(zq, name, value);
  SEQBNBwarmStartsOffSeam() = !warm;
  const auto t0 = std::chrono::steady_clock::now();
  r.rc = ZQ_solve(zq);
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  SEQBNBwarmStartsOffSeam() = false;
  double z = NAN;
  if (ZQ_get_mip_incumbent_obj(zq, &z) == 0) r.objective = z;
  ZQ_get_mip_number_nodes(zq, &r.nodes);
  r.lpIters = zq->mip.num_lp_iters;
  r.handovers = zq->mip.warm_handovers;
  r.reuses = zq->mip.warm_reuses;
  ZQ_free(&zq);
  return r;
}

bool same(double a, double b) { return std::fabs(a - b) <= 1e-6 * std::max(1.0, std::fabs(b)); }

}  // namespace

int main(int argc, char** argv) {
  std::string data;
  double limit = 60.0;
  std::vector<std::string> names;
  for (int k = 1; k < argc; ++k) {
    if (std::strncmp(argv[k], "--data=", 7) == 0) data = argv[k] + 7;
    else if (std::strncmp(argv[k], "--seconds=", 10) == 0) limit = std::atof(argv[k] + 10);
    else names.emplace_back(argv[k]);
  }
  if (names.empty()) {
    names = {"p0033", "egout", "flugpl", "lseu", "mod008", "bell3a", "bell5", "p0201", "p0282", "stein27", "pk1",
             "enigma"};
  }
  const std::string dir = bench::dataFolder(data);
  if (!bench::dataFolderFound(dir)) return 2;
  const auto all = bench::catalogInstances(dir, "MIP");
  std::printf("mip_method 4, mip_lpalg 3, mip_nodealg 3, cuts at the root only; time limit %.0f s\n\n", limit);
  std::printf("%-9s %-5s %5s %16s %7s %9s %7s %7s %8s\n", "instance", "warm", "rc", "objective", "nodes", "LP iters",
              "handed", "reused", "seconds");
  bool disagree = false;
  for (const std::string& name : names) {
    const bench::CatalogInstance* inst = nullptr;
    for (const auto& i : all) {
      if (i.name == name) inst = &i;
    }
    if (!inst) {
      std::printf("%-9s not in the catalogue\n", name.c_str());
      continue;
    }
    Run runs[2] = {solve(*inst, true, limit), solve(*inst, false, limit)};
    for (int w = 0; w < 2; ++w) {
      const Run& r = runs[w];
      std::printf("%-9s %-5s %5d %16.6f %7d %9d %7d %7d %8.2f\n", name.c_str(), w == 0 ? "on" : "off", r.rc,
                  r.objective, r.nodes, r.lpIters, r.handovers, r.reuses, r.seconds);
    }
    const bool bothOptimal = runs[0].rc == 0 && runs[1].rc == 0;
    const bool agree = same(runs[0].objective, runs[1].objective);
    const double err0 = bench::relErrToKnown(runs[0].objective, *inst);
    const double perNode0 = runs[0].nodes > 0 ? double(runs[0].lpIters) / runs[0].nodes : NAN;
    const double perNode1 = runs[1].nodes > 0 ? double(runs[1].lpIters) / runs[1].nodes : NAN;
    std::printf("%-9s same optimum: %s, error to the catalogue %.1e, LP iterations per node %.1f / %.1f (%.2f)\n\n",
                name.c_str(), agree ? "yes" : "no", err0, perNode0, perNode1, perNode0 / perNode1);
    if (bothOptimal && !agree) disagree = true;
  }
  return disagree ? 1 : 0;
}
