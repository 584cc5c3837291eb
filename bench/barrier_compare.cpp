// The interior-point method on the public benchmark sets:
// the Hock-Schittkowski models (exact derivatives through a second-order
// forward-mode number type), and every LP and QP file of the data set read
// through ZQ_load_mps_file. One thread, one instance at a time. Per
// instance: return code, objective, published optimum, relative error,
// iterations and seconds; then the totals per set beside the reference
// solver's row of PEERS.md.
//
// Usage: barrier_compare [data directory] [hs|lp|qp ...] [alg=1|alg=2]
//                        [tol=lib] [only=NAME,NAME...] [check] [outlev=N]
// (without alg= the library chooses the algorithm). The tolerances feastol
// and opttol are 1e-8 unless tol=lib leaves the library's defaults. only=
// runs the named instances alone. check adds, for every LP and QP, the
// host-form errors of the returned point measured here from the file read
// by an independent reader (CoinMpsIO), beside the tolerances that the
// final report's figures imply: feasibility is the largest bound violation
// of x and Ax; optimality the largest of the dual residual
// |c + Qx + A'y + z| and the complementarity min(|l| s, s, |l|) of every
// multiplier l with s the distance of its row or variable to its nearer
// finite bound; "sign" is that complementarity with s measured to the bound
// the multiplier's sign belongs to (a multiplier of the wrong sign at an
// active bound counts with its size). A claim of optimality whose measured
// errors exceed the tolerances is marked OVER.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstdio>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <coin/CoinMpsIO.hpp>
#include <coin/CoinPackedMatrix.hpp>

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
  // check: host-form errors measured here, the report's figures and the
  // tolerances they imply.
  bool checked = false;
  double feas = NAN, opt = NAN, dual = NAN, comp = NAN, sign = NAN;
  double repFeas = NAN, repOpt = NAN, feasTol = NAN, optTol = NAN;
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
  if (r.checked) {
    const bool over = r.rc == 0 && (r.feas > r.feasTol || r.opt > r.optTol);
    std::printf("       host: feas %8.2e (report %8.2e, tol %8.2e)  opt %8.2e = max(dual %8.2e, comp %8.2e) "
                "(report %8.2e, tol %8.2e)  sign %8.2e%s\n",
                r.feas, r.repFeas, r.feasTol, r.opt, r.dual, r.comp, r.repOpt, r.optTol, r.sign, over ? "  OVER" : "");
  }
  std::fflush(stdout);
}

// The algorithm of the run: -1 leaves the library's choice (the default),
// 1 or 2 pins it ("alg=N" on the command line).
int gAlgorithm = -1;
// tol=lib: the library's default tolerances instead of 1e-8.
bool gLibraryTolerances = false;
// check: host-form errors of every LP and QP (see the head of the file).
bool gCheck = false;
bool gWhy = false;  // check=why: also where each error is largest
int gOutlev = 0;
std::set<std::string> gOnly;
// opt:NAME=VALUE: further options of every solve, set by name.
std::vector<std::pair<std::string, std::string>> gOptions;

void common(ZQ_context* zq, bool nlp) {
  ZQ_set_int_param_by_name(zq, "outlev", gOutlev);
  ZQ_set_int_param_by_name(zq, "numthreads", 1);
  ZQ_set_int_param_by_name(zq, "bar_maxcrossit", 0);
  if (gAlgorithm >= 0) ZQ_set_int_param_by_name(zq, "algorithm", gAlgorithm);
  if (!gLibraryTolerances) {
    ZQ_set_double_param_by_name(zq, "feastol", 1e-8);
    ZQ_set_double_param_by_name(zq, "opttol", 1e-8);
  }
  if (nlp) {
    ZQ_set_int_param_by_name(zq, "maxit", 3000);
    ZQ_set_int_param_by_name(zq, "hessopt", 1);
  } else {
    ZQ_set_double_param_by_name(zq, "maxtime_real", 60.0);
  }
  for (const auto& [name, value] : gOptions) ZQ_set_char_param_by_name(zq, name.c_str(), value.c_str());
}

double seconds(std::chrono::steady_clock::time_point t0) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

// ---- Host-form errors measured from the file ----------------------------------

// An LP or QP as an independent reader gives it: min c'x + x'Qx/2 subject to
// rlo <= Ax <= rup, xlo <= x <= xup (bounds of magnitude 1e20 or more are
// infinite, as the library's bndrange default has them).
struct HostLpQp {
  int n = 0, m = 0;
  std::vector<double> c, xlo, xup, rlo, rup;
  CoinPackedMatrix a;                                  // by columns
  std::vector<std::vector<std::pair<int, double>>> q;  // full symmetric, by columns
};

bool readHost(const std::string& path, HostLpQp& p) {
  CoinMpsIO io;
  io.messageHandler()->setLogLevel(-1);  // not even the note on a file without ENDATA
  io.setInfinity(1e30);
  if (io.readMps(path.c_str(), "") != 0) return false;
  p.n = io.getNumCols();
  p.m = io.getNumRows();
  p.c.assign(io.getObjCoefficients(), io.getObjCoefficients() + p.n);
  p.xlo.assign(io.getColLower(), io.getColLower() + p.n);
  p.xup.assign(io.getColUpper(), io.getColUpper() + p.n);
  p.rlo.assign(io.getRowLower(), io.getRowLower() + p.m);
  p.rup.assign(io.getRowUpper(), io.getRowUpper() + p.m);
  p.a = *io.getMatrixByCol();
  if (!p.a.isColOrdered()) p.a.reverseOrdering();
  p.q.assign(p.n, {});
  CoinBigIndex* qs = nullptr;
  int* qc = nullptr;
  double* qe = nullptr;
  // One entry per unordered pair, whether the section gives one triangle or both.
  std::map<std::pair<int, int>, double> q;
  if (io.readQuadraticMps(nullptr, qs, qc, qe, 0) == 0 && qs)
    for (int j = 0; j < p.n; ++j)
      for (CoinBigIndex k = qs[j]; k < qs[j + 1]; ++k)
        q.emplace(std::make_pair(std::max(j, qc[k]), std::min(j, qc[k])), qe[k]);
  delete[] qs;
  delete[] qc;
  delete[] qe;
  for (const auto& [ij, v] : q) {
    p.q[ij.second].push_back({ij.first, v});
    if (ij.first != ij.second) p.q[ij.first].push_back({ij.second, v});
  }
  return true;
}

bool finite(double b) { return std::fabs(b) < 1e20; }

void raise(double& worst, int& at, double value, int here) {
  if (value > worst) {
    worst = value;
    at = here;
  }
}

// The errors of (x, y, z) in `p`: feasibility, dual residual, complementarity
// to the nearer finite bound and complementarity to the bound of the
// multiplier's sign (lower bounds take multipliers <= 0 when minimising).
struct HostErrors {
  double feas = 0.0, dual = 0.0, comp = 0.0, sign = 0.0;
  // The sum of |l| s over the items: what the objective may differ from the
  // optimum by at this point (weak duality of a convex QP).
  double gap = 0.0;
  double largest = 0.0;  // largest multiplier magnitude
  // Where each is largest: a row i as i, a variable j as -1 - j.
  int feasAt = 0, dualAt = 0, compAt = 0, signAt = 0;
};

HostErrors hostErrors(const HostLpQp& p, const std::vector<double>& x, const std::vector<double>& y,
                      const std::vector<double>& z) {
  HostErrors e;
  std::vector<double> ax(p.m, 0.0), r(p.c);
  const CoinBigIndex* start = p.a.getVectorStarts();
  const int* len = p.a.getVectorLengths();
  const int* row = p.a.getIndices();
  const double* val = p.a.getElements();
  for (int j = 0; j < p.n; ++j) {
    for (CoinBigIndex k = start[j]; k < start[j] + len[j]; ++k) {
      ax[row[k]] += val[k] * x[j];
      r[j] += val[k] * y[row[k]];
    }
    for (const auto& [i, v] : p.q[j]) r[j] += v * x[i];
    r[j] += z[j];
    raise(e.dual, e.dualAt, std::fabs(r[j]), -1 - j);
  }
  auto item = [&e](int at, double v, double lo, double up, double l) {
    if (finite(lo)) raise(e.feas, e.feasAt, lo - v, at);
    if (finite(up)) raise(e.feas, e.feasAt, v - up, at);
    if (lo == up) return;  // equality or fixed: no complementarity
    const double dlo = finite(lo) ? std::fabs(v - lo) : HUGE_VAL;
    const double dup = finite(up) ? std::fabs(up - v) : HUGE_VAL;
    const double a = std::fabs(l);
    e.largest = std::max(e.largest, a);
    const double near = std::min(dlo, dup);
    if (near < HUGE_VAL) {
      raise(e.comp, e.compAt, std::min({a * near, near, a}), at);
      e.gap += a * near;
    }
    if (a == 0.0) return;
    const double s = l < 0.0 ? dlo : dup;
    raise(e.sign, e.signAt, s < HUGE_VAL ? std::min({a * s, s, a}) : a, at);
  };
  for (int i = 0; i < p.m; ++i) item(i, ax[i], p.rlo[i], p.rup[i], y[i]);
  for (int j = 0; j < p.n; ++j) item(-1 - j, x[j], p.xlo[j], p.xup[j], z[j]);
  return e;
}

// After the solve: the measured errors and the tolerances that the report's
// figures imply (the tolerance in force is min(tol * scale, tolabs), the
// scale being the ratio of the absolute to the relative figure).
void checkHost(ZQ_context* zq, const std::string& path, Result& r) {
  HostLpQp p;
  int n = 0, m = 0;
  ZQ_get_number_vars(zq, &n);
  ZQ_get_number_cons(zq, &m);
  if (!readHost(path, p) || p.n != n || p.m != m) {
    std::printf("  %s: the independent reader gives another shape (%d x %d beside %d x %d)\n", r.name.c_str(), p.m,
                p.n, m, n);
    return;
  }
  std::vector<double> x(n), y(m), z(n);
  ZQ_get_var_primal_values_all(zq, x.data());
  if (m > 0) ZQ_get_con_dual_values_all(zq, y.data());
  ZQ_get_var_dual_values_all(zq, z.data());
  const HostErrors e = hostErrors(p, x, y, z);
  r.checked = true;
  r.feas = e.feas;
  r.dual = e.dual;
  r.comp = e.comp;
  r.sign = e.sign;
  r.opt = std::max(e.dual, e.comp);
  if (gWhy) {
    // The row or variable where each measure is largest.
    std::vector<double> ax(m, 0.0);
    for (int j = 0; j < n; ++j)
      for (CoinBigIndex k = p.a.getVectorStarts()[j]; k < p.a.getVectorStarts()[j] + p.a.getVectorLengths()[j]; ++k)
        ax[p.a.getIndices()[k]] += p.a.getElements()[k] * x[j];
    auto show = [&](const char* what, double value, int at) {
      if (at >= 0) {
        std::printf("         %-5s %8.2e at row %d: value %.12g in [%.12g, %.12g], multiplier %.6g\n", what, value, at,
                    ax[at], p.rlo[at], p.rup[at], y[at]);
      } else {
        const int j = -1 - at;
        std::printf("         %-5s %8.2e at var %d: value %.12g in [%.12g, %.12g], multiplier %.6g\n", what, value, j,
                    x[j], p.xlo[j], p.xup[j], z[j]);
      }
    };
    show("feas", e.feas, e.feasAt);
    show("dual", e.dual, e.dualAt);
    show("comp", e.comp, e.compAt);
    show("sign", e.sign, e.signAt);
    std::printf("         sum of |multiplier| x distance to the nearer bound: %.3e (largest multiplier %.3e)\n", e.gap,
                e.largest);
  }
  double relFeas = NAN, relOpt = NAN, feastol = NAN, feastolabs = NAN, opttol = NAN, opttolabs = NAN;
  ZQ_get_abs_feas_error(zq, &r.repFeas);
  ZQ_get_rel_feas_error(zq, &relFeas);
  ZQ_get_abs_opt_error(zq, &r.repOpt);
  ZQ_get_rel_opt_error(zq, &relOpt);
  ZQ_get_double_param_by_name(zq, "feastol", &feastol);
  ZQ_get_double_param_by_name(zq, "feastol_abs", &feastolabs);
  ZQ_get_double_param_by_name(zq, "opttol", &opttol);
  ZQ_get_double_param_by_name(zq, "opttol_abs", &opttolabs);
  const double feasScale = relFeas > 0.0 ? r.repFeas / relFeas : 1.0;
  const double optScale = relOpt > 0.0 ? r.repOpt / relOpt : 1.0;
  r.feasTol = std::min(feastol * feasScale, feastolabs);
  r.optTol = std::min(opttol * optScale, opttolabs);
}

// Solves with the benchmark's options, reads the result (and with check the
// host-form errors of the file at `path`), frees the context.
void solveAndFree(ZQ_context* zq, bool nlp, const Known& k, double tol, Result& r, const std::string& path = "") {
  common(zq, nlp);
  const auto t0 = std::chrono::steady_clock::now();
  r.rc = ZQ_solve(zq);
  r.seconds = seconds(t0);
  ZQ_get_obj_value(zq, &r.obj);
  ZQ_get_number_iters(zq, &r.iters);
  if (gCheck && !path.empty()) checkHost(zq, path, r);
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
  solveAndFree(zq, false, k, tol, r, dir + "/" + rel);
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
    } else if (s == "tol=lib") {
      gLibraryTolerances = true;
    } else if (s == "check" || s == "check=why") {
      gCheck = true;
      gWhy = s == "check=why";
    } else if (s.rfind("outlev=", 0) == 0) {
      gOutlev = std::atoi(s.c_str() + 7);
    } else if (s.rfind("opt:", 0) == 0 && s.find('=') != std::string::npos) {
      const size_t eq = s.find('=');
      gOptions.push_back({s.substr(4, eq - 4), s.substr(eq + 1)});
    } else if (s.rfind("only=", 0) == 0) {
      std::stringstream names(s.substr(5));
      std::string name;
      while (std::getline(names, name, ',')) gOnly.insert(name);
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
        if (!gOnly.empty() && !gOnly.count(m.name)) continue;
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
        if (key.rfind(s + "/", 0) == 0) {
          const std::string base = key.substr(key.find('/') + 1, key.rfind('.') - key.find('/') - 1);
          if (gOnly.empty() || gOnly.count(base)) files.push_back({key, k});
        }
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
