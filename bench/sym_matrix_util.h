// Symmetric test matrices of the solver benchmarks: one triangle in
// coordinates, the regularised saddle-point matrices of LP and QP files read
// by CoinMpsIO, and residual helpers.
#pragma once

#include <coin/CoinMpsIO.hpp>
#include <coin/CoinPackedMatrix.hpp>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "bench_data.h"

namespace benchmat {

// Lower triangle (row >= column) in coordinates, 1-based.
struct Matrix {
  std::string name;
  int64_t n = 0;
  std::vector<int> irn, jcn;
  std::vector<double> a;
  int64_t expectNeg = -1;  // known number of negative eigenvalues, -1 unknown
  void add(int i, int j, double v) {
    if (i < j) std::swap(i, j);
    irn.push_back(i);
    jcn.push_back(j);
    a.push_back(v);
  }
};

// [delta I, A^T; A, -delta I] of the constraint matrix of an MPS file;
// false when the reader refuses the file or it has no constraints.
inline bool saddleFromMps(const std::string& path, double delta, Matrix& s, bool quadratic = false) {
  CoinMpsIO io;
  io.messageHandler()->setLogLevel(0);
  io.setInfinity(1e30);
  const int errors = io.readMps(path.c_str(), "");
  if (errors != 0) return false;
  const int rows = io.getNumRows(), cols = io.getNumCols();
  if (rows <= 0 || cols <= 0) return false;
  const CoinPackedMatrix* A = io.getMatrixByCol();
  if (!A) return false;
  CoinPackedMatrix byCol(*A);
  if (!byCol.isColOrdered()) byCol.reverseOrdering();
  s.name = (quadratic ? "qp:" : "lp:") + std::filesystem::path(path).stem().string();
  s.n = int64_t(rows) + cols;
  s.expectNeg = rows;
  // The objective's Hessian, one triangle (a file may give both).
  std::map<std::pair<int, int>, double> q;
  if (quadratic) {
    CoinBigIndex* qs = nullptr;
    int* qc = nullptr;
    double* qe = nullptr;
    if (io.readQuadraticMps(nullptr, qs, qc, qe, 0) == 0 && qs) {
      for (int j = 0; j < cols; ++j)
        for (CoinBigIndex k = qs[j]; k < qs[j + 1]; ++k)
          q.emplace(std::make_pair(std::max(j, qc[k]), std::min(j, qc[k])), qe[k]);
    }
    delete[] qs;
    delete[] qc;
    delete[] qe;
  }
  for (int j = 0; j < cols; ++j) q[{j, j}] += delta;
  for (const auto& [ij, v] : q)
    if (v != 0.0) s.add(ij.first + 1, ij.second + 1, v);
  const CoinBigIndex* start = byCol.getVectorStarts();
  const int* len = byCol.getVectorLengths();
  const int* ind = byCol.getIndices();
  const double* el = byCol.getElements();
  for (int j = 0; j < cols; ++j)
    for (CoinBigIndex k = start[j]; k < start[j] + len[j]; ++k)
      if (el[k] != 0.0) s.add(cols + ind[k] + 1, j + 1, el[k]);
  for (int i = 0; i < rows; ++i) s.add(cols + i + 1, cols + i + 1, -delta);
  return true;
}

// y = A x for the symmetric matrix held as its lower triangle.
inline void symMatvec(const Matrix& s, const std::vector<double>& x, std::vector<double>& y) {
  y.assign(size_t(s.n), 0.0);
  for (size_t k = 0; k < s.a.size(); ++k) {
    const size_t i = size_t(s.irn[k] - 1), j = size_t(s.jcn[k] - 1);
    y[i] += s.a[k] * x[j];
    if (i != j) y[j] += s.a[k] * x[i];
  }
}

inline double normInfMatrix(const Matrix& s) {
  std::vector<double> r(size_t(s.n), 0.0);
  for (size_t k = 0; k < s.a.size(); ++k) {
    const size_t i = size_t(s.irn[k] - 1), j = size_t(s.jcn[k] - 1);
    r[i] += std::fabs(s.a[k]);
    if (i != j) r[j] += std::fabs(s.a[k]);
  }
  return *std::max_element(r.begin(), r.end());
}

inline double normInf(const std::vector<double>& v) {
  double m = 0.0;
  for (double x : v) m = std::max(m, std::fabs(x));
  return m;
}

// ||b - A x|| / (||A|| ||x|| + ||b||), infinity norms.
inline double scaledResidual(const Matrix& s, const std::vector<double>& b, const std::vector<double>& x) {
  std::vector<double> ax;
  symMatvec(s, x, ax);
  double r = 0.0;
  for (size_t i = 0; i < b.size(); ++i) r = std::max(r, std::fabs(b[i] - ax[i]));
  return r / (normInfMatrix(s) * normInf(x) + normInf(b));
}

inline std::vector<double> rightHandSide(const Matrix& s) {
  std::vector<double> xt(static_cast<size_t>(s.n)), b;
  for (int64_t i = 0; i < s.n; ++i) xt[size_t(i)] = 1.0 + double(i % 7) / 7.0;
  symMatvec(s, xt, b);
  return b;
}

// A part (lp, qp, ...) of the benchmark data set.
inline std::string benchDataDir(const char* sub) { return bench::dataSubfolder(sub); }

}  // namespace benchmat
