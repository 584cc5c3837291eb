// The small LP of the multi-algorithm and tuner tests: max x + y subject to
// x + 2y <= 4, 3x + y <= 6, x, y >= 0, from (0, 0); optimum 2.8 at
// (1.6, 1.2). Every file the run writes lands in a fresh directory.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "common/test_model_fixture.h"
#include "bench/meta_table_util.h"
#include "zoquel.h"

namespace meta_test {

// A file that cannot be opened gives an empty string, the same as an empty file; LpModel::exists
// tells the two apart.
inline std::string readFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The search resumes one character after each match, so overlapping matches count: "aa" occurs
// twice in "aaa".
inline int countOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
  return n;
}

// The constructor creates the directory and points outdir at it; the destructor deletes it with
// its contents, so output must be read while the model is alive.
struct LpModel : TestModel {
  std::filesystem::path dir;
  LpModel() : TestModel(2, 2) {
    // The process id keeps parallel test processes apart, and the object address keeps models
    // alive at the same time in one process apart.
    dir = std::filesystem::temp_directory_path() /
          ("zq_meta_" + std::to_string(::getpid()) + "_" + std::to_string(reinterpret_cast<uintptr_t>(this)));
    std::filesystem::create_directories(dir);
    const double zero[2] = {0, 0};
    EXPECT_EQ(ZQ_set_var_lobnds_all(zq, zero), 0);
    EXPECT_EQ(ZQ_set_var_primal_init_values_all(zq, zero), 0);
    EXPECT_EQ(ZQ_add_obj_linear_term(zq, 0, 1.0), 0);
    EXPECT_EQ(ZQ_add_obj_linear_term(zq, 1, 1.0), 0);
    EXPECT_EQ(ZQ_set_obj_goal(zq, ZQL_OBJGOAL_MAXIMIZE), 0);
    // Entries are (constraint, variable, coefficient) triplets. At (1.6, 1.2) both rows are tight:
    // 1.6 + 2.4 = 4 and 4.8 + 1.2 = 6.
    const int cons[4] = {0, 0, 1, 1}, vars[4] = {0, 1, 0, 1};
    const double coefs[4] = {1, 2, 3, 1};
    EXPECT_EQ(ZQ_add_con_linear_struct(zq, 4, cons, vars, coefs), 0);
    EXPECT_EQ(ZQ_set_con_upbnd(zq, 0, 4.0), 0);
    EXPECT_EQ(ZQ_set_con_upbnd(zq, 1, 6.0), 0);
    setInt("numthreads", 1);
    setInt("outlev", 2);
    EXPECT_EQ(ZQ_set_char_param_by_name(zq, "outdir", dir.c_str()), 0);
  }
  ~LpModel() { std::filesystem::remove_all(dir); }
  void setInt(const char* name, int v) { EXPECT_EQ(ZQ_set_int_param_by_name(zq, name, v), 0) << name; }
  void setDouble(const char* name, double v) { EXPECT_EQ(ZQ_set_double_param_by_name(zq, name, v), 0) << name; }
  bool exists(const std::string& name) const { return std::filesystem::exists(dir / name); }
  std::string file(const std::string& name) const { return readFile(dir / name); }
  // A tuner options file of the given lines in the run's directory.
  std::string tunerFile(const std::string& text) {
    // The name is fixed, so a second call on the same model overwrites the first file.
    const auto p = dir / "tune.opt";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before ZQ_load_tuner_file reads it.
    std::ofstream(p) << text;
    EXPECT_EQ(ZQ_load_tuner_file(zq, p.c_str()), 0);
    return p.string();
  }

  struct Result {
    int rc;
    double obj;
    double x[2];
  };
  // rc is the status reported by ZQ_get_solution; the value returned by ZQ_solve itself is
  // dropped.
  Result solve() {
    Result r{};
    ZQ_solve(zq);
    ZQ_get_solution(zq, &r.rc, &r.obj, r.x, nullptr);
    return r;
  }
};

}  // namespace meta_test
