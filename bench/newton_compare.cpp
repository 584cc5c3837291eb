// Newton systems of the barrier's direct steps on the LP and QP benchmark
// files: for each problem, storage form and solver code, the barrier block
// is built at mu = 1, 1e-2, ..., 1e-8 (the first iterate untimed: it settles
// regularisation and pivoting), and a step is timed as the direct step runs
// it: assembly, factorisation with the expected count as limit, solve. The
// reference is MUMPS called directly (SYM 2, AMD) on the same assembled
// matrix: factorisation and one solve. One thread, process CPU seconds.
//
// Reported per problem and code: step time over the reference, inertia
// against the expected count, analyses, factorisations and refinement
// solves per step, the relative residual of the Newton step; for QPs with Q
// negated, the tries of the direct step's perturbation table and the time
// of an early-stopped MA57 try over a full one.
//
//   newton_compare [--quick] [--only NAME] [--verbose]
//   (--quick: N <= 2000, form 1, two timed iterates; --only: one problem;
//   --verbose: every iterate with a count other than the expected one)
#include <cblas.h>
#include <coin/CoinMpsIO.hpp>
#include <coin/CoinPackedMatrix.hpp>
#include <dmumps_c.h>
#include <omp.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "barrier_fixture.h"
#include "bench_data.h"
#include "interior/linsys/kkt_assembly.h"
#include "interior/linsys/kkt_newton.h"
#include "newton_builder_util.h"

// Measures the barrier's Newton step against a bare factorisation and solve of the same matrix.
// Each problem file is loaded into a host that walks through falling values of mu; at each value
// the step assembles, factorises and solves in place, and the reference then copies the matrix
// that the step has just assembled, so it has to come second. The right-hand side is saved before
// the step overwrites it, and the residual is computed from that copy and the result. Work
// counters held by the barrier are read as differences, and sums per solver code feed the closing
// lines.
extern "C" void openblas_set_num_threads(int);

namespace {

// The process clock adds up the CPU time of all threads and leaves out time spent waiting, so a
// figure is comparable only while the libraries stay on one thread.
double cpuNow() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + 1e-9 * double(ts.tv_nsec);
}

std::string dataDir(const char* sub) {
  return bench::dataSubfolder(sub);
}

// Returns false when the reader reports errors or the problem has no rows or no columns. A
// quadratic section that can't be read is not a failure: p then simply has no Hessian entries.
bool readQp(const std::string& path, bool quadratic, newton::Qp& p) {
  CoinMpsIO io;
  io.messageHandler()->setLogLevel(0);
  // Sets the value by which the reader marks a missing bound. The four loops below test against
  // the same 1e30 to turn such bounds into kInf, so the two have to change together.
  io.setInfinity(1e30);
  if (io.readMps(path.c_str(), "") != 0) return false;
  const int m = io.getNumRows(), n = io.getNumCols();
  if (m <= 0 || n <= 0) return false;
  p = newton::Qp{};
  p.n = n;
  p.m = m;
  p.xlo.assign(io.getColLower(), io.getColLower() + n);
  p.xup.assign(io.getColUpper(), io.getColUpper() + n);
  p.rlo.assign(io.getRowLower(), io.getRowLower() + m);
  p.rup.assign(io.getRowUpper(), io.getRowUpper() + m);
  for (double& v : p.xlo) v = v <= -1e30 ? -newton::kInf : v;
  for (double& v : p.xup) v = v >= 1e30 ? newton::kInf : v;
  for (double& v : p.rlo) v = v <= -1e30 ? -newton::kInf : v;
  for (double& v : p.rup) v = v >= 1e30 ? newton::kInf : v;
  CoinPackedMatrix A(*io.getMatrixByCol());
  // The loop below takes the major index as the column, so a matrix stored by rows has to be
  // turned round first.
  if (!A.isColOrdered()) A.reverseOrdering();
  // Each column ends at its start plus its length, not at the next start, because a
  // CoinPackedMatrix may keep gaps between columns. Stored zeros are dropped to keep them out of
  // the KKT pattern.
  for (int j = 0; j < n; ++j)
    for (CoinBigIndex k = A.getVectorStarts()[j]; k < A.getVectorStarts()[j] + A.getVectorLengths()[j]; ++k)
      if (A.getElements()[k] != 0.0) {
        p.ar.push_back(A.getIndices()[k]);
        p.ac.push_back(j);
        p.av.push_back(A.getElements()[k]);
      }
  if (quadratic) {
    CoinBigIndex* qs = nullptr;
    int* qc = nullptr;
    double* qe = nullptr;
    // The key is (larger index, smaller index), which folds both triangles into the lower one. If
    // a file lists (0,1) and (1,0), both become (1,0) and emplace keeps the first value instead of
    // adding the second, so the off-diagonal term isn't doubled.
    std::map<std::pair<int, int>, double> q;
    if (io.readQuadraticMps(nullptr, qs, qc, qe, 0) == 0 && qs)
      for (int j = 0; j < n; ++j)
        for (CoinBigIndex k = qs[j]; k < qs[j + 1]; ++k)
          q.emplace(std::make_pair(std::max(j, qc[k]), std::min(j, qc[k])), qe[k]);
    // The reader allocates these arrays and the caller frees them. After a failed read they may
    // still be null, which delete[] accepts.
    delete[] qs;
    delete[] qc;
    delete[] qe;
    for (const auto& [ij, v] : q)
      if (v != 0.0) {
        p.qr.push_back(ij.first);
        p.qc.push_back(ij.second);
        p.qv.push_back(v);
      }
  }
  return true;
}

// MUMPS called directly on the assembled KKT matrix: analysis once, then
// factorisation and one solve per iterate.
struct Reference {
  // One object serves one sparsity pattern: the analysis is done at the first load, and later
  // loads may change the values only.
  DMUMPS_STRUC_C id{};
  std::vector<int> irn, jcn;
  std::vector<double> a, x;
  bool ready = false;
  // Turns compressed columns into the coordinate form MUMPS takes. Column starts count from 1, so
  // starts of 4 and 6 give positions 3 and 4 here; row indices already count from 1 and are copied
  // as they are, from whichever of the two index arrays is present.
  void load(const ZqKktSystem& k) {
    irn.resize(size_t(k.nz));
    jcn.resize(size_t(k.nz));
    a.assign(k.values, k.values + k.nz);
    for (int j = 0; j < k.n; ++j)
      for (int64_t q = k.colStart[j] - 1; q < k.colStart[j + 1] - 1; ++q) {
        irn[size_t(q)] = k.rowIdx ? k.rowIdx[q] : int(k.rowIdx64[q]);
        jcn[size_t(q)] = j + 1;
      }
    if (!ready) {
      id.comm_fortran = -987654;
      id.par = 1;
      id.sym = 2;
      // This job creates the instance and fills in the default controls. The symmetry and host
      // settings must be in place before it, and the icntl changes must come after it or they
      // would be overwritten.
      id.job = -1;
      dmumps_c(&id);
      id.icntl[0] = id.icntl[1] = id.icntl[2] = -1;
      id.icntl[3] = 0;
      id.icntl[6] = 0;  // AMD
      id.icntl[7] = 0;  // no scaling, as the adapter runs by default
      id.n = k.n;
      id.nnz = k.nz;
      id.irn = irn.data();
      id.jcn = jcn.data();
      id.a = a.data();
      id.job = 1;
      dmumps_c(&id);
      ready = true;
    }
    // MUMPS keeps only the raw pointer, so it is set again after the assign above in case the
    // vector's storage has moved.
    id.a = a.data();
  }
  // Returns the CPU seconds of the factorisation and one solve; the copy of b is made before the
  // clock starts.
  double factorSolve(const std::vector<double>& b) {
    x = b;
    const double t0 = cpuNow();
    // Codes -8 and -9 report that the work space was too small, so the factorisation is repeated
    // with a larger margin: 20 grows to 60, then 140. The margin stays in icntl, so later iterates
    // start from the enlarged value. Any other code ends the loop.
    for (id.job = 2, dmumps_c(&id); id.infog[0] == -8 || id.infog[0] == -9; dmumps_c(&id))
      id.icntl[13] = id.icntl[13] * 2 + 20;
    // The solve writes the solution over the right-hand side, which is why x is a copy and b stays
    // intact.
    id.rhs = x.data();
    id.nrhs = 1;
    id.lrhs = id.n;
    id.job = 3;
    dmumps_c(&id);
    return cpuNow() - t0;
  }
  // Frees what MUMPS allocated. An object that never loaded a matrix has no instance to end.
  ~Reference() {
    if (!ready) return;
    id.job = -2;
    dmumps_c(&id);
  }
};

// ||rhs - K v||_inf / ||rhs||_inf for the unreduced Newton system.
double newtonResidual(const ZQ_context* zq, const std::vector<double>& rhs, const std::vector<double>& v) {
  const ZqBarrier& B = *zq->bar;
  const int np = B.numPrimal;
  std::vector<double> r(rhs);
  for (int64_t e = 0; e < B.hessNnzB; ++e) {
    const int i = B.hessRowB[e], j = B.hessColB[e];
    r[size_t(i)] -= B.hessValB[e] * v[size_t(j)];
    // Only one triangle of the Hessian is stored, so an off-diagonal entry also acts in its
    // mirrored place, while a diagonal one must count once.
    if (i != j) r[size_t(j)] -= B.hessValB[e] * v[size_t(i)];
  }
  // The Hessian perturbation is part of the matrix that was solved, so it belongs in the residual
  // too. It covers the variables only; the slacks have their own diagonal on the next line.
  for (int j = 0; j < B.numBarVars; ++j) r[size_t(j)] -= B.kkt.pertH * v[size_t(j)];
  for (int t = 0; t < B.numSlacks; ++t) r[size_t(B.numBarVars + t)] -= B.slackSigma[t] * v[size_t(B.numBarVars + t)];
  for (int64_t e = 0; e < B.jacNnz; ++e) {
    const size_t row = size_t(np + B.jacRowB[e]), col = size_t(B.jacColB[e]);
    r[row] -= B.jacValB[e] * v[col];
    r[col] -= B.jacValB[e] * v[row];
  }
  // The sign is plus because the constraint block carries minus regRow on its diagonal, and
  // subtracting that product adds it back.
  for (int i = 0; i < B.numCons; ++i) r[size_t(np + i)] += B.kkt.regRow[i] * v[size_t(np + i)];
  double num = 0.0, den = 0.0;
  for (size_t i = 0; i < r.size(); ++i) {
    num = std::max(num, std::fabs(r[i]));
    den = std::max(den, std::fabs(rhs[i]));
  }
  // The tiny floor avoids a division by zero when the right-hand side is all zero.
  return num / std::max(den, 1e-300);
}

// Averages ratios through their logarithms, so a halving and a doubling cancel: 0.5 and 2 give 1,
// where a plain mean would give 1.25. Ratios that are zero, negative or not finite are left out,
// and geomean returns 0 when none was counted.
struct Tally {
  int ok = 0, total = 0;
  double logSum = 0.0;
  int ratios = 0;
  void ratio(double r) {
    if (r > 0.0 && std::isfinite(r)) {
      logSum += std::log(r);
      ++ratios;
    }
  }
  double geomean() const { return ratios ? std::exp(logSum / ratios) : 0.0; }
};

// v goes in as the right-hand side and comes out as the solution. The three calls depend on each
// other in this order, and the expected count of negative pivots is handed to the factorisation as
// its limit. The remaining vectors are buffers for the solve.
void step(ZQ_context* zq, std::vector<double>& v) {
  ZqBarrier& B = *zq->bar;
  barrierKKTform(zq, 1);
  barrierKKTfactor(zq, barrierKKTexpectedNeg(zq));
  const size_t N = size_t(std::max(B.kkt.n, 1));
  std::vector<double> x(size_t(B.numPrimal)), lam(size_t(B.numCons)), q(N), b(N), w(N);
  barrierKKTsolve(zq, nullptr, x.data(), lam.data(), v.data(), q.data(), b.data(), w.data(), 0, 0);
}

}  // namespace

int main(int argc, char** argv) {
  bool quick = false, verbose = false;
  std::string only;  // --only NAME: one problem
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) quick = true;
    if (std::strcmp(argv[i], "--only") == 0 && i + 1 < argc) only = argv[++i];
    if (std::strcmp(argv[i], "--verbose") == 0) verbose = true;
  }
  // Both thread counts are pinned before any timing, since cpuNow would charge the time of every
  // extra thread to the code being measured.
  openblas_set_num_threads(1);
  omp_set_num_threads(1);
  const double start = cpuNow();
  if (!bench::dataFolderFound(bench::dataFolder())) return 2;
  std::vector<std::pair<std::string, bool>> files;
  for (const char* sub : {"lp", "qp"}) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dataDir(sub))) names.push_back(e.path().string());
    // A directory iterator gives no particular order; sorting makes the tables of two runs line
    // up.
    std::sort(names.begin(), names.end());
    for (const std::string& f : names) files.push_back({f, std::strcmp(sub, "qp") == 0});
  }
  const std::vector<double> mus = quick ? std::vector<double>{1.0, 1e-2, 1e-4}
                                        : std::vector<double>{1.0, 1e-2, 1e-4, 1e-6, 1e-8};
  const std::vector<int> forms = quick ? std::vector<int>{1} : std::vector<int>{1, 2};
  const int codes[] = {kSolverMa27, kSolverMa57, kSolverPardiso};
  const char* codeName[] = {"ma27", "ma57", "mumps"};
  Tally tally[3];
  int64_t maxAnalyses = 0;
  double factorSum = 0.0;
  int stepCount = 0;
  std::printf("%-22s %4s %-5s %7s %8s %9s %4s %6s %6s %9s\n", "problem", "form", "code", "N", "ratio",
              "inertia", "anal", "fact/s", "ref/s", "residual");
  for (const auto& [file, quadratic] : files) {
    const std::string name = std::filesystem::path(file).stem().string();
    if (!only.empty() && name != only) continue;
    newton::Qp p;
    if (!readQp(file, quadratic, p)) continue;
    for (int form : forms) {
      for (int c = 0; c < 3; ++c) {
        // Each combination gets a new host, so no analysis, pivoting state or counter carries over
        // from the previous solver code.
        BarrierHost h;
        newton::Build bld;
        bld.fill(h.zq, p, mus[0]);
        h.zq->opt.linsolver_ordering = 1;
        newton::setupKkt(h.zq, codes[c], form);
        ZqBarrier& B = *h.zq->bar;
        const int N = B.kkt.n;
        // Leaves the loop over the solver codes, as the others would face the same problem in the
        // same form. The MA27 limit below skips that code alone.
        if (quick && N > 2000) break;
        if (codes[c] == kSolverMa27 && N >= 10000) continue;
        Reference ref;
        double tStep = 0.0, tRef = 0.0, worstRes = 0.0;
        int ok = 0, timed = 0;
        int64_t f0 = 0, s0 = 0;
        for (size_t k = 0; k < mus.size(); ++k) {
          bld.moveTo(h.zq, p, mus[k]);
          std::vector<double> v = newton::testRhs(h.zq);
          const std::vector<double> rhs = v;
          // The counters are noted just before the first timed iterate, so that the work of the
          // untimed one drops out of the averages per step.
          if (k == 1) {
            f0 = B.kktx.factorisations;
            s0 = B.kktx.solverCalls;
          }
          const double t0 = cpuNow();
          step(h.zq, v);
          const double t = cpuNow() - t0;
          if (k == 0) continue;
          ref.load(B.kkt);
          // The vector of ones is there only for the timing; the reference's solution is never
          // looked at. Its analysis ran inside load and is not part of the measured time.
          tRef += ref.factorSolve(std::vector<double>(size_t(N), 1.0));
          tStep += t;
          ++timed;
          const bool right = B.negPivots == barrierKKTexpectedNeg(h.zq);
          ok += right ? 1 : 0;
          if (!right && verbose)
            std::printf("  %s form %d %s mu %.0e: count %lld, expected %d, status %d, pertH %.1e, reg %.1e\n",
                        name.c_str(), form, codeName[c], mus[k], (long long)B.negPivots,
                        barrierKKTexpectedNeg(h.zq), B.kktx.status, B.kkt.pertH, B.kkt.regApplied);
          worstRes = std::max(worstRes, newtonResidual(h.zq, rhs, v));
        }
        const double fPerStep = double(B.kktx.factorisations - f0) / timed;
        // Each step needs one solve in any case, so one is taken off to leave the refinement: 12
        // calls over 4 timed steps give 3 per step, hence 2.
        const double sPerStep = double(B.kktx.solverCalls - s0) / timed - 1.0;
        tally[c].ok += ok;
        tally[c].total += timed;
        tally[c].ratio(tStep / std::max(tRef, 1e-9));
        maxAnalyses = std::max(maxAnalyses, B.kktx.analyses);
        // Multiplying by the number of steps recovers the total, so the final mean weighs each
        // step equally and not each table row.
        factorSum += fPerStep * timed;
        stepCount += timed;
        std::printf("%-22s %4d %-5s %7d %8.3f %5d/%-3d %4lld %6.2f %6.2f %9.1e\n", name.c_str(), form,
                    codeName[c], N, tStep / std::max(tRef, 1e-9), ok, timed, (long long)B.kktx.analyses,
                    fPerStep, sPerStep, worstRes);
      }
      // Indefinite variant of a QP: the perturbation tries and the price of
      // an early-stopped MA57 try.
      if (quadratic && form == 1 && !p.qv.empty()) {
        newton::Qp neg = p;
        for (double& q : neg.qv) q = -q;
        BarrierHost h;
        newton::Build bld;
        bld.fill(h.zq, neg, 1e-2);
        newton::setupKkt(h.zq, kSolverMa57, 1);
        ZqBarrier& B = *h.zq->bar;
        if (quick && B.kkt.n > 2000) continue;
        const int expected = barrierKKTexpectedNeg(h.zq);
        barrierKKTform(h.zq, 1);
        // The count of negative pivots can't go above n, so a limit of n + 1 is never exceeded and
        // the factorisation runs to its end. This first call is not timed.
        barrierKKTfactor(h.zq, B.kkt.n + 1);  // settles pivoting
        double t0 = cpuNow();
        barrierKKTfactor(h.zq, B.kkt.n + 1);
        const double full = cpuNow() - t0;
        t0 = cpuNow();
        // Same matrix values as in the full run above; only the limit differs, so the ratio of the
        // two times shows what stopping early saves.
        barrierKKTfactor(h.zq, expected);
        const double early = cpuNow() - t0;
        double pert = 0.0;
        int tries = 0;
        for (; tries < 30; ++tries) {
          // The perturbation runs through 0, 1e-4, 1e-2, 1, 100 and so on, a factor of 100 each
          // time up to the cap of 1e20. It is stored before the assembly, which has to include it,
          // and the loop ends once the count is no longer above the expected one.
          pert = tries == 0 ? 0.0 : (tries == 1 ? 1e-4 : std::min(100.0 * pert, 1e20));
          B.kkt.pertH = pert;
          barrierKKTform(h.zq, 1);
          barrierKKTfactor(h.zq, expected);
          if (B.negPivots <= expected) break;
        }
        std::printf("%-22s indefinite: tries %d (pertH %.0e), early-stopped try/full %.3f\n", name.c_str(),
                    tries + 1, pert, early / std::max(full, 1e-9));
      }
    }
  }
  std::printf("CPU seconds: %.1f\n", cpuNow() - start);
  std::printf("inertia: ma27 %d/%d, ma57 %d/%d, mumps %d/%d\n", tally[0].ok, tally[0].total, tally[1].ok,
              tally[1].total, tally[2].ok, tally[2].total);
  std::printf("step time/MUMPS geomean: ma27 %.3f, ma57 %.3f, mumps %.3f\n", tally[0].geomean(),
              tally[1].geomean(), tally[2].geomean());
  std::printf("analyses per pattern: max %lld; factorisations per step: mean %.2f\n", (long long)maxAnalyses,
              stepCount ? factorSum / stepCount : 0.0);
  return 0;
}
