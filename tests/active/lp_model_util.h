// Small LP models solved through the public interface, with their log
// collected.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/context.h"
#include "solve/driver_fixture.h"
#include "zoquel.h"

namespace lp_test {

// This is the largest finite double, not the IEEE infinity; as a bound it means that there is
// none.
inline constexpr double kInf = 1.7976931348623157e308;

struct Log {
  std::string text;
};

inline int collect(const char* s, void* user) {
  auto* log = static_cast<Log*>(user);
  // Text is appended and never cleared, so after a second solve a search of the log also finds
  // what the first one wrote.
  log->text += s;
  return 0;
}

struct Lp {
  // The sizes of xlo and clo set the numbers of variables and rows; the other bounds and obj must
  // match them. The matrix is given as triplets: vals[k] stands in row rows[k] and column cols[k],
  // both counted from 0.
  std::vector<double> obj, xlo, xup, clo, cup, vals;
  std::vector<int> rows, cols;
  int goal = 0;  // 0 minimise, 1 maximise
  bool noObjective = false;
};

// max x + y s.t. x + 2y <= 4, 3x + y <= 6, x, y >= 0.
inline Lp twoByTwo() {
  // Both rows are tight at the optimum x = 1.6, y = 1.2, with objective 2.8.
  Lp lp;
  lp.obj = {1, 1};
  lp.xlo = {0, 0};
  lp.xup = {kInf, kInf};
  lp.clo = {-kInf, -kInf};
  lp.cup = {4, 6};
  lp.rows = {0, 0, 1, 1};
  lp.cols = {0, 1, 0, 1};
  lp.vals = {1, 2, 3, 1};
  lp.goal = 1;
  return lp;
}

// Owns one context from construction to destruction. The context holds the address of log_ and the
// destructor frees zq_, so hand the object on by pointer or reference, as dumping() does.
class Solver {
 public:
  explicit Solver(const Lp& lp) {
    EXPECT_EQ(ZQ_new(&zq_), 0);
    // Registered before the model is loaded, so that messages from loading are collected too.
    ZQ_set_puts_callback(zq_, collect, &log_);
    const int n = int(lp.xlo.size()), m = int(lp.clo.size());
    if (lp.noObjective) {
      // Variables, bounds and rows without any objective term.
      EXPECT_EQ(ZQ_add_vars(zq_, n, nullptr), 0);
      EXPECT_EQ(ZQ_set_var_lobnds_all(zq_, lp.xlo.data()), 0);
      EXPECT_EQ(ZQ_set_var_upbnds_all(zq_, lp.xup.data()), 0);
      EXPECT_EQ(ZQ_add_cons(zq_, m, nullptr), 0);
      EXPECT_EQ(ZQ_set_con_lobnds_all(zq_, lp.clo.data()), 0);
      EXPECT_EQ(ZQ_set_con_upbnds_all(zq_, lp.cup.data()), 0);
      EXPECT_EQ(ZQ_add_con_linear_struct(zq_, int64_t(lp.vals.size()), lp.rows.data(), lp.cols.data(),
                                         lp.vals.data()),
                0);
    } else {
      EXPECT_EQ(ZQ_load_lp(zq_, n, lp.obj.data(), lp.xlo.data(), lp.xup.data(), m, lp.clo.data(), lp.cup.data(),
                           int64_t(lp.vals.size()), lp.rows.data(), lp.cols.data(), lp.vals.data()),
                0);
    }
    if (lp.goal) ZQ_set_obj_goal(zq_, lp.goal);
    // The active-set method is the default here; a test can still choose another with a later
    // setInt.
    setInt("algorithm", 3);
  }
  // Members outlive the destructor body, so log_ can still take text written while the context is
  // freed.
  ~Solver() { ZQ_free(&zq_); }
  void setInt(const char* name, int v) { EXPECT_EQ(ZQ_set_int_param_by_name(zq_, name, v), 0) << name; }
  void setDouble(const char* name, double v) { EXPECT_EQ(ZQ_set_double_param_by_name(zq_, name, v), 0) << name; }
  void setChar(const char* name, const char* v) { EXPECT_EQ(ZQ_set_char_param_by_name(zq_, name, v), 0) << name; }
  // The code is returned unchecked because several tests expect a failure.
  int solve() { return ZQ_solve(zq_); }
  ZQ_context* zq() const { return zq_; }
  const std::string& log() const { return log_.text; }
  std::vector<double> x() const {
    std::vector<double> v(size_t(zq_->app_n));
    int status = 0;
    double obj = 0;
    ZQ_get_solution(zq_, &status, &obj, v.data(), nullptr);
    return v;
  }
  double obj() const {
    int status = 0;
    double obj = 0;
    ZQ_get_solution(zq_, &status, &obj, nullptr, nullptr);
    return obj;
  }
  std::vector<double> lambda() const {
    // Room for one multiplier per row and one per variable, in the host's own sizes.
    std::vector<double> v(size_t(zq_->app_n + zq_->app_m));
    int status = 0;
    double obj = 0;
    ZQ_get_solution(zq_, &status, &obj, nullptr, v.data());
    return v;
  }

 private:
  ZQ_context* zq_ = nullptr;
  Log log_;
};

using driver_test::readFile;
using driver_test::TempDir;

// The call log of the stand-in LP library for one test; the stand-in's
// knobs are cleared before and after.
class CallLog {
 public:
  // Build this before the first solve that loads the library, and set any knob after it. The
  // settings are environment variables and so hold for the whole process.
  CallLog() {
    path_ = dir_.file("calls.log");
    setenv("ZQ_LPFIX_LOG", path_.c_str(), 1);
    clearKnobs();
  }
  ~CallLog() {
    unsetenv("ZQ_LPFIX_LOG");
    clearKnobs();
  }
  // The file is read anew on each call, so the result holds the calls logged up to that moment.
  std::string text() const { return readFile(path_); }
  // Lines that start with `prefix`.
  std::vector<std::string> lines(const std::string& prefix) const {
    std::vector<std::string> out;
    std::istringstream in(text());
    // getline strips the line end, so neither the prefix nor the returned lines contain one.
    for (std::string l; std::getline(in, l);)
      if (l.compare(0, prefix.size(), prefix) == 0) out.push_back(l);
    return out;
  }
  static void clearKnobs() {
    unsetenv("ZQ_LPFIX_FAIL");
    unsetenv("ZQ_LPFIX_STATUS");
    unsetenv("ZQ_LPFIX_RETURN");
  }

 private:
  TempDir dir_;
  std::string path_;
};

}  // namespace lp_test
