// Nonlinear models solved end to end by the active-set algorithm through
// the public interface: optimum, multipliers, codes and messages.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "interior/solve_models_fixture.h"

namespace {

using ip_test::Hs071;
using ip_test::Rosenbrock;
using ip_test::SolveModel;

bool has(const std::string& s, const char* text) { return s.find(text) != std::string::npos; }

struct Setting {
  const char* name;
  int value;
};

// HS071 from (1, 5, 5, 1) under every linear solver and Hessian choice.
TEST(ActiveSetSolve, Hs071UnderEverySetting) {
  const std::vector<std::vector<Setting>> cases = {
      {},
      {{"linsolver", 3}},
      {{"linsolver", 4}},
      {{"linsolver", 5}},
      {{"linsolver", 6}},
      {{"hessopt", 2}},
      {{"hessopt", 3}},
      {{"hessopt", 4}},
      {{"hessopt", 5}},
      {{"hessopt", 6}},
      {{"presolve", 0}},
  };
  for (const auto& c : cases) {
    std::string label;
    for (const Setting& s : c) label += std::string(s.name) + "=" + std::to_string(s.value) + " ";
    SCOPED_TRACE(label);
    Hs071 m;
    m.setString("algorithm", "active");
    for (const Setting& s : c) m.setInt(s.name, s.value);
    ASSERT_EQ(m.solve(), 0) << m.out;
    EXPECT_NEAR(m.obj, 17.014017, 17.014017 * 1e-6);
    if (!c.empty()) continue;
    const double xs[4] = {1, 4.743000, 3.821150, 1.379408};
    for (int j = 0; j < 4; ++j) EXPECT_NEAR(m.x[j], xs[j], 1e-5);
    EXPECT_NEAR(m.lambda[0], -0.552294, 1e-5);
    EXPECT_NEAR(m.lambda[1], 0.161469, 1e-5);
    EXPECT_NEAR(m.lambda[2], -1.087871, 1e-5);
    EXPECT_TRUE(has(m.out, "Zoquel using the Active-Set Conjugate Gradient algorithm."));
    EXPECT_TRUE(has(m.out, "EXIT: Locally optimal solution found."));
  }
}

}  // namespace
