// What a current-interface model holds, read from its context and model
// record before any load, for the tests of the MPS reader and writer: sizes,
// names, goal, constant, bounds, types, and the coefficients summed per
// (row, variable) and per quadratic pair. Also a context whose messages are
// collected, a file loader and a scratch directory.
#pragma once

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "core/context.h"
#include "model/linear_structure.h"
#include "model/model.h"
#include "common/test_model_fixture.h"
#include "zoquel.h"

namespace mps_test {

inline constexpr double kInf = 1.7976931348623157e308;

struct Snapshot {
  int n = 0, m = 0, goal = 0;
  double objConst = 0.0;
  std::vector<std::string> varNames, conNames;
  std::vector<double> xlo, xup, clo, cup;
  std::vector<int> types;
  std::vector<double> obj;                                       // summed per variable
  std::map<std::pair<int, int>, double> jac;                     // (constraint, variable)
  std::map<std::tuple<int, int, int>, double> quad;              // (owner, i <= j) stored values
  int64_t jacEntries = 0, quadEntries = 0, objEntries = 0;       // entries as stored
};

inline std::string name(char** names, int k) { return names && names[k] ? names[k] : ""; }

inline Snapshot snapshot(ZQ_context* zq) {
  Snapshot s;
  s.n = zq->app_n;
  s.m = zq->app_m;
  s.goal = zq->obj_goal;
  const ZqModel* model = zq->model;
  s.objConst = model->obj_const[0];
  for (int j = 0; j < s.n; ++j) {
    s.varNames.push_back(name(zq->var_names, j));
    s.xlo.push_back(zq->app_xLoBnds[j]);
    s.xup.push_back(zq->app_xUpBnds[j]);
    s.types.push_back(zq->var_types[j]);
  }
  for (int i = 0; i < s.m; ++i) {
    s.conNames.push_back(name(zq->con_names, i));
    s.clo.push_back(zq->con_lo_bnds[i]);
    s.cup.push_back(zq->con_up_bnds[i]);
  }
  s.obj.assign(size_t(s.n), 0.0);
  const ZqLinear* lin = model->lin;
  for (int64_t k = 0; k < lin->obj_nnz; ++k) s.obj[size_t(lin->obj_vars[k])] += lin->obj_coefs[k];
  s.objEntries = lin->obj_nnz;
  const ZqJacList& J = model->jac;
  for (int64_t k = 0; k < J.total; ++k) {
    EXPECT_EQ(J.kinds[k], kEntryLinear);
    s.jac[{J.cons[k], J.vars[k]}] += J.vals[k];
  }
  s.jacEntries = J.total;
  const ZqHessList& H = model->hess;
  for (int64_t k = 0; k < H.total; ++k) s.quad[{H.owners[k], H.rows[k], H.cols[k]}] += H.vals[k];
  s.quadEntries = H.total;
  return s;
}

// Two snapshots hold the same model: sizes, names, goal, constant, bounds
// bit for bit, types (a binary variable of `a` may read back as an integer
// when binaryAsInteger), objective, Jacobian and quadratic coefficients.
inline void expectSameModel(const Snapshot& a, const Snapshot& b, bool binaryAsInteger = false) {
  ASSERT_EQ(a.n, b.n);
  ASSERT_EQ(a.m, b.m);
  EXPECT_EQ(a.varNames, b.varNames);
  EXPECT_EQ(a.conNames, b.conNames);
  EXPECT_EQ(a.goal, b.goal);
  EXPECT_EQ(a.objConst, b.objConst);
  auto sameBits = [](const std::vector<double>& x, const std::vector<double>& y) {
    return x.size() == y.size() && (x.empty() || std::memcmp(x.data(), y.data(), x.size() * sizeof(double)) == 0);
  };
  EXPECT_TRUE(sameBits(a.xlo, b.xlo));
  EXPECT_TRUE(sameBits(a.xup, b.xup));
  EXPECT_TRUE(sameBits(a.clo, b.clo));
  EXPECT_TRUE(sameBits(a.cup, b.cup));
  for (int j = 0; j < a.n; ++j) EXPECT_EQ(b.types[j], binaryAsInteger && a.types[j] == 2 ? 1 : a.types[j]) << j;
  EXPECT_EQ(a.obj, b.obj);
  EXPECT_EQ(a.jac, b.jac);
  EXPECT_EQ(a.quad, b.quad);
}

// A current-interface context whose messages are collected.
struct Ctx : TestModel {
  Ctx() : TestModel() {}
  int load(const std::string& path) { return ZQ_load_mps_file(zq, path.c_str()); }
};

inline std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

inline void writeFile(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// A fresh scratch directory for one test.
inline std::string scratchDir(const std::string& name) {
  const char* base = std::getenv("ZQ_TEST_TMP");
  std::filesystem::path dir = base ? std::filesystem::path(base) : std::filesystem::path(ZQ_TEST_BINARY_DIR) / "tmp";
  // One directory per test: ctest runs the tests in parallel processes.
  const testing::TestInfo* t = testing::UnitTest::GetInstance()->current_test_info();
  std::string id = t ? std::string(t->test_suite_name()) + "." + t->name() : std::string("none");
  for (char& c : id)
    if (c == '/') c = '_';
  dir /= "mps_" + id + "_" + name;
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  return dir.string();
}

// Relative agreement within tol.
inline bool near(double a, double b, double tol) {
  const double scale = std::max(std::abs(a), std::abs(b));
  return std::abs(a - b) <= tol * scale;
}

}  // namespace mps_test
