// The interior-point method on the public benchmark sets:
// the Hock-Schittkowski models (exact derivatives through a second-order
// forward-mode number type), and every LP and QP file of the data set read
// through ZQ_load_mps_file. One thread, one instance at a time. Per
// instance: return code, objective, published optimum, relative error,
// iterations and seconds; then the totals per set beside the reference
// solver's row of PEERS.md.
//
// Usage: barrier_compare [data directory] [hs|lp|qp ...] [alg=1|alg=2]
// (without alg= the library chooses the algorithm).
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "bench_data.h"
#include "hs_load_util.h"
#include "hs_models.h"
#include "zoquel.h"

namespace {

struct Known {
  double opt = NAN;
  double alt = NAN;
};

// catalog.csv: instance -> published optimum and alternative value.
std::map<std::string, Known> readCatalog(const std::string& path) {
  std::map<std::string, Known> out;
  std::ifstream in(path);
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::string cur;
    bool quoted = false;
    for (char ch : line) {
      if (ch == '"') {
        quoted = !quoted;
      } else if (ch == ',' && !quoted) {
        f.push_back(cur);
        cur.clear();
      } else {
        cur += ch;
      }
    }
    f.push_back(cur);
    if (f.size() < 11) continue;
    Known k;
    if (!f[8].empty()) k.opt = std::stod(f[8]);
    if (!f[10].empty()) k.alt = std::stod(f[10]);
    out[f[0] + "|" + f[1]] = k;
    out[f[2]] = k;
  }
  return out;
}

// PEERS.md, NLP per-instance table: the reference solver's iterations
// ("..., 25 it").
std::map<std::string, int> peerIterations(const std::string& path) {
  std::map<std::string, int> out;
  std::ifstream in(path);
  std::string line;
  bool inNlp = false;
  while (std::getline(in, line)) {
    if (line.rfind("## ", 0) == 0) inNlp = line.find("NLP: per instance") != std::string::npos;
    if (!inNlp || line.rfind("| public | HS", 0) != 0) continue;
    const size_t a = line.find("| HS") + 2;
    const std::string name = line.substr(a, line.find(' ', a) - a);
    const size_t it = line.rfind(" it |");
    if (it == std::string::npos) continue;
    size_t b = it;
    while (b > 0 && std::isdigit(static_cast<unsigned char>(line[b - 1]))) --b;
    out[name] = std::stoi(line.substr(b, it - b));
  }
  return out;
}

std::string peersRow(const std::string& path, const std::string& type, const std::string& solver) {
  std::ifstream in(path);
  std::string line;
  const std::string key = "| public | " + type + " | " + solver + " |";
  while (std::getline(in, line))
    if (line.rfind(key, 0) == 0) return line;
  return "(not listed)";
}

const char* rcName(int rc) {
  switch (rc) {
    case 0: return "optimal";
    case -100: return "feas_appears_optimal";
    case -101: return "feas_xtol";
    case -102: return "feas_no_improve";
    case -103: return "feas_ftol";
    case -200: return "infeasible";
    case -201: return "infeas_xtol";
    case -202: return "infeas_no_improve";
    case -204: return "infeas_con_bounds";
    case -205: return "infeas_var_bounds";
    case -300: return "unbounded";
    case -400: return "iter_limit_feas";
    case -401: return "time_limit_feas";
    case -410: return "iter_limit_infeas";
    case -411: return "time_limit_infeas";
    case -502: return "eval_err";
    case -503: return "out_of_memory";
    case -600: return "internal_error";
    default: return "other";
  }
}

struct Result {
  std::string set, name;
  int rc = 0;
  bool read = true;
  double obj = NAN, known = NAN, relErr = NAN;
  int iters = 0;
  double seconds = 0.0;
  bool success = false, wrong = false;
};

double relError(double obj, const Known& k) {
  auto rel = [obj](double ref) { return std::fabs(obj - ref) / std::max(1.0, std::fabs(ref)); };
  double e = std::isnan(k.opt) ? NAN : rel(k.opt);
  if (!std::isnan(k.alt)) e = std::isnan(e) ? rel(k.alt) : std::min(e, rel(k.alt));
  return e;
}

void settle(Result& r, const Known& k, double tol) {
  r.known = k.opt;
  r.relErr = relError(r.obj, k);
  r.success = r.read && r.rc == 0 && r.relErr <= tol;
  r.wrong = r.read && r.rc == 0 && !r.success;
}

void printRow(const Result& r) {
  if (!r.read) {
    std::printf("%-6s %-12s not read\n", r.set.c_str(), r.name.c_str());
    return;
  }
  std::printf("%-6s %-12s %-20s %18.10g %18.10g %9.2e %6d %9.3f %s\n", r.set.c_str(), r.name.c_str(), rcName(r.rc),
              r.obj, r.known, r.relErr, r.iters, r.seconds, r.success ? "ok" : (r.wrong ? "WRONG" : "fail"));
  std::fflush(stdout);
}

// The algorithm of the run: -1 leaves the library's choice (the default),
// 1 or 2 pins it ("alg=N" on the command line).
int gAlgorithm = -1;

void common(ZQ_context* zq, bool nlp) {
  ZQ_set_int_param_by_name(zq, "outlev", 0);
  ZQ_set_int_param_by_name(zq, "numthreads", 1);
  ZQ_set_int_param_by_name(zq, "bar_maxcrossit", 0);
  if (gAlgorithm >= 0) ZQ_set_int_param_by_name(zq, "algorithm", gAlgorithm);
  ZQ_set_double_param_by_name(zq, "feastol", 1e-8);
  ZQ_set_double_param_by_name(zq, "opttol", 1e-8);
  if (nlp) {
    ZQ_set_int_param_by_name(zq, "maxit", 3000);
    ZQ_set_int_param_by_name(zq, "hessopt", 1);
  } else {
    ZQ_set_double_param_by_name(zq, "maxtime_real", 60.0);
  }
}

double seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// Solves with the benchmark's options, reads the result, frees the context.
void solveAndFree(ZQ_context* zq, bool nlp, const Known& k, double tol, Result& r) {
  common(zq, nlp);
  const auto t0 = std::chrono::steady_clock::now();
  r.rc = ZQ_solve(zq);
  r.seconds = seconds(t0);
  ZQ_get_obj_value(zq, &r.obj);
  ZQ_get_number_iters(zq, &r.iters);
  ZQ_free(&zq);
  settle(r, k, tol);
}

// ---- HS models through one callback ------------------------------------------

Result runHs(const HsModel& m) {
  Result r;
  r.set = "NLP";
  r.name = m.name;
  ZQ_context* zq = nullptr;
  ZQ_new(&zq);
  loadHsModel(zq, m);
  Known k;
  k.opt = m.fstar;
  solveAndFree(zq, true, k, 1e-6, r);
  return r;
}

Result runFile(const std::string& dir, const std::string& rel, const std::string& set, const Known& k, double tol) {
  Result r;
  r.set = set;
  r.name = rel.substr(rel.find('/') + 1);
  r.name = r.name.substr(0, r.name.rfind('.'));
  ZQ_context* zq = nullptr;
  ZQ_new(&zq);
  if (ZQ_load_mps_file(zq, (dir + "/" + rel).c_str()) != ZQ_MPS_OK) {
    r.read = false;
    ZQ_free(&zq);
    return r;
  }
  solveAndFree(zq, false, k, tol, r);
  return r;
}

void totals(const std::vector<Result>& rs, const std::string& set, const std::string& type,
            const std::string& peers) {
  int n = 0, ok = 0, wrong = 0, fail = 0, unread = 0, noImprove = 0;
  double total = 0.0, logSum = 0.0;
  for (const Result& r : rs) {
    if (r.set != set) continue;
    ++n;
    if (!r.read) {
      ++unread;
      ++fail;
      continue;
    }
    ok += r.success;
    wrong += r.wrong;
    noImprove += r.rc == -102 || r.rc == -202;
    fail += !r.success && !r.wrong;
    total += r.seconds;
    logSum += std::log(r.seconds + 1.0);
  }
  const int timed = n - unread;
  const double geo = timed > 0 ? std::exp(logSum / timed) - 1.0 : 0.0;
  std::printf("| public | %s | zoquel barrier | %d | %d | %d | %d | %.2f | %.3f |   (not read: %d, ended -102/-202: %d)\n",
              type.c_str(), n, ok, wrong, fail, total, geo, unread, noImprove);
  const std::string row = peersRow(peers, type, type == "NLP" ? "ipopt (HS)" : "ipopt");
  std::printf("%s\n", row.c_str());
  // The reference row's last column is its shifted geometric mean.
  const size_t end = row.find_last_of('|');
  const size_t start = end == std::string::npos ? end : row.find_last_of('|', end - 1);
  if (start != std::string::npos && end > start + 1) {
    const double ref = std::atof(row.substr(start + 1, end - start - 1).c_str());
    if (ref > 0.0) std::printf("%s: shifted geometric-mean time ratio (ours / reference) = %.3f\n", type.c_str(), geo / ref);
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string dir = bench::dataFolder();
  std::vector<std::string> sets;
  for (int a = 1; a < argc; ++a) {
    const std::string s = argv[a];
    if (s == "hs" || s == "lp" || s == "qp") {
      sets.push_back(s);
    } else if (s.rfind("alg=", 0) == 0) {
      gAlgorithm = std::atoi(s.c_str() + 4);
    } else {
      dir = s;
    }
  }
  if (sets.empty()) sets = {"hs", "lp", "qp"};
  bench::dataFolderFound(dir);
  const auto catalog = readCatalog(dir + "/catalog.csv");
  const std::string peers = dir + "/PEERS.md";
  std::vector<Result> all;
  std::printf("%-6s %-12s %-20s %18s %18s %9s %6s %9s\n", "set", "instance", "return code", "objective", "published",
              "rel.err", "iters", "seconds");
  for (const std::string& s : sets) {
    if (s == "hs") {
      const auto ip = peerIterations(peers);
      std::vector<double> ratios;
      int peerSolved = 0, solvedOfThose = 0;
      for (const HsModel& m : hsModels()) {
        Result r = runHs(m);
        printRow(r);
        all.push_back(r);
        const auto it = ip.find(m.name);
        // Ratios over the models the reference solver solves (24 of 27: not
        // HS44, HS108, HS116).
        const bool peerSolves = m.name != "HS44" && m.name != "HS108" && m.name != "HS116";
        if (peerSolves) ++peerSolved;
        if (peerSolves && r.success) ++solvedOfThose;
        if (it != ip.end() && peerSolves && r.success && it->second > 0)
          ratios.push_back(double(r.iters) / it->second);
      }
      std::sort(ratios.begin(), ratios.end());
      const double median = ratios.empty() ? NAN
                            : ratios.size() % 2 ? ratios[ratios.size() / 2]
                                                : 0.5 * (ratios[ratios.size() / 2 - 1] + ratios[ratios.size() / 2]);
      std::printf("NLP: %d of the %d models the reference solver solves reach the published optimum\n",
                  solvedOfThose, peerSolved);
      std::printf("NLP: median iterations(ours)/iterations(reference) over %zu solved models = %.3f\n",
                  ratios.size(), median);
    } else {
      const std::string type = s == "lp" ? "LP" : "QP";
      std::vector<std::pair<std::string, Known>> files;
      for (const auto& [key, k] : catalog)
        if (key.rfind(s + "/", 0) == 0) files.push_back({key, k});
      for (const auto& [rel, k] : files) {
        Result r = runFile(dir, rel, type, k, s == "lp" ? 1e-6 : 1e-5);
        printRow(r);
        all.push_back(r);
      }
    }
  }
  std::printf("\n| set | type | solver | instances | success | wrong obj | fail | total wall s | sh. geo. mean s (shift 1) |\n");
  std::printf("|---|---|---|---:|---:|---:|---:|---:|---:|\n");
  for (const std::string& s : sets) {
    const std::string type = s == "hs" ? "NLP" : s == "lp" ? "LP" : "QP";
    totals(all, type, type, peers);
  }
  return 0;
}
