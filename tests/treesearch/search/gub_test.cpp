// The GUB record: which linear rows are generalized upper bounds, the order
// in which branching walks them, their cursors and their dump.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "common/test_model_fixture.h"
#include "treesearch/search/gub.h"
#include "zoquel.h"

namespace {

// Builds small models row by row and checks the GUB record made from them: which rows qualify, how
// they are numbered, how they are walked and how they print. GUBs are numbered in the order of
// their rows, skipping rows that do not qualify, while the walk visits them by decreasing length,
// so number and walking position differ. All walks share one protocol: the caller sets a cursor to
// -1, passes it to each call, and stops at the first negative result. GubModel owns both the
// context and the record.
constexpr double kInf = 1e20;

struct Term {
  int var;
  double coef;
};
struct Row {
  std::vector<Term> terms;
  double lo, up;
  // The constant belongs to the row's activity, so it shifts the bounds: x1 + x2 + 0.5 <= 1.5 is
  // the same as x1 + x2 <= 1.
  double constant = 0.0;
  bool quadratic = false;  // a square term of the first variable makes the row nonlinear
};

// Loads the model (types per variable, bounds [0, 1]) without solving it
// and builds the GUB record from its Jacobian.
class GubModel {
 public:
  GubModel(const std::vector<int>& types, const std::vector<Row>& rows)
      : t_(int(types.size()), int(rows.size())) {
    ZQ_context* zq = t_.zq;
    for (int j = 0; j < int(types.size()); ++j) {
      EXPECT_EQ(ZQ_set_var_type(zq, j, types[j]), 0);
      EXPECT_EQ(ZQ_set_var_lobnd(zq, j, 0.0), 0);
      // Only type 2 gets the upper bound 1; the others get 5, so an integer variable here cannot
      // pass for a binary through its bounds.
      EXPECT_EQ(ZQ_set_var_upbnd(zq, j, types[j] == 2 ? 1.0 : 5.0), 0);
    }
    for (int i = 0; i < int(rows.size()); ++i) {
      for (const Term& t : rows[i].terms) EXPECT_EQ(ZQ_add_con_linear_term(zq, i, t.var, t.coef), 0);
      if (rows[i].quadratic) {
        // The square is taken of the first term's variable, so a quadratic row needs at least one
        // term.
        EXPECT_EQ(ZQ_add_con_quadratic_term(zq, i, rows[i].terms[0].var, rows[i].terms[0].var, 1.0), 0);
      }
      if (rows[i].constant != 0.0) {
        EXPECT_EQ(ZQ_add_con_constant(zq, i, rows[i].constant), 0);
      }
      EXPECT_EQ(ZQ_set_con_lobnd(zq, i, rows[i].lo), 0);
      EXPECT_EQ(ZQ_set_con_upbnd(zq, i, rows[i].up), 0);
    }
    // The record is built from the Jacobian, so the model has to be loaded before GUBconstruct
    // runs.
    EXPECT_EQ(ZQ_update(zq), 0);
    gub_ = GUBconstruct(zq);
  }
  // The body runs before the members are destroyed, so the record is freed while the context still
  // exists.
  ~GubModel() { GUBdestruct(gub_); }
  const MinlpGubType* gub() const { return gub_; }

 private:
  TestModel t_;
  MinlpGubType* gub_ = nullptr;
};

// Which rows of one model are GUBs and of what kind.
TEST(Gub, DetectsRowsOfBinariesWithUnitCoefficients) {
  const std::vector<Term> sum3 = {{0, 1}, {1, 1}, {2, 1}};
  const std::vector<Term> neg2 = {{0, -1}, {1, -1}};
  struct Case {
    const char* name;
    std::vector<Row> rows;
    int expected;  // -1 no GUB, 0 equality, 1 inequality
  };
  // A row qualifies if it says that at most one, or exactly one, of several binaries is 1,
  // possibly after a change of sign: -1 <= -x1 - x2 <= 0 is 0 <= x1 + x2 <= 1. A lower bound of
  // 0.5 is refused because it rules out the all-zero choice without being an equality. With the
  // constant 0.5, a lower bound of 1.5 means x1 + x2 >= 1, the wrong direction.
  const std::vector<Case> cases = {
      {"sum = 1", {{sum3, 1, 1}}, 0},
      {"sum <= 1", {{sum3, -kInf, 1}}, 1},
      {"0 <= sum <= 1", {{sum3, 0, 1}}, 1},
      {"0.5 <= sum <= 1", {{sum3, 0.5, 1}}, -1},
      {"-x1 - x2 >= -1", {{neg2, -1, kInf}}, 1},
      {"-1 <= -x1 - x2 <= 0", {{neg2, -1, 0}}, 1},
      {"-x1 - x2 = -1", {{neg2, -1, -1}}, 0},
      {"x1 + x2 + 0.5 <= 1.5", {{{{0, 1}, {1, 1}}, -kInf, 1.5, 0.5}}, 1},
      {"x1 + x2 + 0.5 <= +inf, >= 1.5", {{{{0, 1}, {1, 1}}, 1.5, kInf, 0.5}}, -1},
      {"single binary", {{{{0, 1}}, -kInf, 1}}, -1},
      {"mixed signs", {{{{0, 1}, {1, -1}}, -kInf, 1}}, -1},
      {"coefficients 2", {{{{0, 2}, {1, 2}}, -kInf, 2}}, -1},
      {"general integer", {{{{0, 1}, {3, 1}}, -kInf, 1}}, -1},
      {"continuous", {{{{0, 1}, {4, 1}}, -kInf, 1}}, -1},
      {"nonlinear", {{sum3, -kInf, 1, 0.0, true}}, -1},
  };
  for (const Case& c : cases) {
    // Variables 0 to 2 are binary, 3 is a general integer and 4 is continuous, so a term in 3 or 4
    // disqualifies its row.
    GubModel gm({2, 2, 2, 1, 0}, c.rows);
    const MinlpGubType* g = gm.gub();
    // A model without GUBs still gets a record, one that counts 0.
    ASSERT_NE(g, nullptr);
    if (c.expected < 0) {
      EXPECT_EQ(GUBgetNumberGubs(g), 0) << c.name;
      continue;
    }
    ASSERT_EQ(GUBgetNumberGubs(g), 1) << c.name;
    EXPECT_EQ(GUBisEquality(g, 0), c.expected == 0 ? 1 : 0) << c.name;
    EXPECT_EQ(GUBgetConNumber(g, 0), 0) << c.name;
    EXPECT_EQ(g->length[0], int(c.rows[0].terms.size())) << c.name;
  }
}

// An upper bound at bndrange counts as infinite for the negative form.
TEST(Gub, BoundAtBndrangeIsInfinite) {
  GubModel gm({2, 2}, {{{{0, -1}, {1, -1}}, -1, 1e20}});
  ASSERT_EQ(GUBgetNumberGubs(gm.gub()), 1);
  EXPECT_EQ(GUBisEquality(gm.gub(), 0), 0);
}

// Longest GUB first; equal lengths as the exchange leaves them.
TEST(Gub, WalksGubsByDecreasingLength) {
  auto rowOf = [](std::vector<int> vars) {
    Row r{{}, -kInf, 1};
    for (int v : vars) r.terms.push_back({v, 1});
    return r;
  };
  struct Case {
    std::vector<std::vector<int>> rows;
    std::vector<int> walk;
  };
  // Swapping a longer later GUB forward explains the order among equals. In the first case the
  // lengths are 2, 3, 2, 3, and 0 1 2 3 becomes 1 0 2 3 and then 1 3 2 0, which leaves GUB 2 ahead
  // of GUB 0. In the second case the lengths 3, 2, 3, 4 end as 3 2 0 1.
  const std::vector<Case> cases = {
      {{{0, 1}, {2, 3, 4}, {5, 6}, {7, 8, 9}}, {1, 3, 2, 0}},
      {{{0, 1, 2}, {3, 4}, {5, 6, 7}, {8, 9, 10, 11}}, {3, 2, 0, 1}},
  };
  for (const Case& c : cases) {
    std::vector<Row> rows;
    for (const auto& r : c.rows) rows.push_back(rowOf(r));
    GubModel gm(std::vector<int>(12, 2), rows);
    std::vector<int> walk;
    int cursor = -1;
    // The call returns the GUB's number; the position in the walk lives in the cursor.
    for (int k = GUBiterNextGub(gm.gub(), &cursor); k >= 0; k = GUBiterNextGub(gm.gub(), &cursor)) walk.push_back(k);
    EXPECT_EQ(walk, c.walk);
  }
}

TEST(Gub, CursorsOverVariablesAndGubsOfAVariable) {
  // Rows 0 and 2 are GUBs; row 1 is not.
  GubModel gm({2, 2, 2, 2, 0},
              {{{{0, 1}, {1, 1}}, 1, 1}, {{{1, 1}, {4, 1}}, -kInf, 1}, {{{3, 1}, {1, 1}, {2, 1}}, -kInf, 1}});
  const MinlpGubType* g = gm.gub();
  ASSERT_EQ(GUBgetNumberGubs(g), 2);
  // The argument is a constraint number: row 2 is GUB 1 because row 1, with its continuous
  // variable, is skipped and answers -1.
  EXPECT_EQ(GUBgetGubNumber(g, 2), 1);
  EXPECT_EQ(GUBgetGubNumber(g, 1), -1);

  std::vector<int> vars;
  int cursor = -1;
  for (int j = GUBiterNextVar(g, 1, &cursor); j >= 0; j = GUBiterNextVar(g, 1, &cursor)) vars.push_back(j);
  // The terms were added as 3, 1, 2 but are walked as 1, 2, 3, so callers cannot rely on the order
  // of adding.
  EXPECT_EQ(vars, (std::vector<int>{1, 2, 3}));  // order of the loaded Jacobian entries

  // Variable 1 is in both: the longer GUB (1) comes first.
  cursor = -1;
  EXPECT_EQ(GUBiterNextGubWithVar(g, 1, &cursor), 1);
  EXPECT_EQ(GUBiterNextGubWithVar(g, 1, &cursor), 0);
  EXPECT_EQ(GUBiterNextGubWithVar(g, 1, &cursor), -1);
  // The finished walk leaves the cursor at the number of GUBs, not at -1, so it has to be reset
  // before the next walk.
  EXPECT_EQ(cursor, 2);
  cursor = -1;
  // Variable 4 appears only in row 1, which is no GUB.
  EXPECT_EQ(GUBiterNextGubWithVar(g, 4, &cursor), -1);
}

// A search that built no record walks it as one without GUBs.
TEST(Gub, MissingOrEmptyRecordHasNoGubs) {
  int cursor = -1;
  EXPECT_EQ(GUBgetNumberGubs(nullptr), 0);
  EXPECT_EQ(GUBiterNextGub(nullptr, &cursor), -1);
  cursor = -1;
  EXPECT_EQ(GUBiterNextGubWithVar(nullptr, 0, &cursor), -1);
  GUBdestruct(nullptr);

  // Here the record exists but is empty, because the only row contains a continuous variable.
  GubModel gm({2, 0}, {{{{0, 1}, {1, 1}}, -kInf, 1}});
  cursor = -1;
  EXPECT_EQ(GUBiterNextGub(gm.gub(), &cursor), -1);
}

std::string dumpText(const MinlpGubType* g, const char* title) {
  std::FILE* f = std::tmpfile();
  GUBdump(f, g, title);
  // The file is written and then read through the same stream, so it must be repositioned in
  // between.
  std::rewind(f);
  std::string s;
  char buf[256];
  while (std::fgets(buf, sizeof buf, f)) s += buf;
  std::fclose(f);
  return s;
}

TEST(Gub, DumpText) {
  GubModel gm({2, 2, 2, 2, 2},
              {{{{0, 1}, {1, 1}}, 1, 1}, {{{2, 1}, {3, 1}, {4, 1}}, -kInf, 1}});
  // "Ordered as" is the place in the walk: GUB 0 with two variables comes second, after GUB 1 with
  // three. The variables of all GUBs lie in one array, entries 0 to 1 for the first and 2 to 4 for
  // the second.
  EXPECT_EQ(dumpText(gm.gub(), "GUBs in the application"),
            "--- BEGIN DUMP of MINLP GUB -------------------------\n"
            "GUBs in the application\n"
            "  Number of GUB constraints = 2\n"
            "  [ 0] (ordered as [ 1]) is constraint 0, EQ\n"
            "    num vars = 2, stored internally from 0 thru 1\n"
            "    [ 0] contains var    0\n"
            "    [ 1] contains var    1\n"
            "  [ 1] (ordered as [ 0]) is constraint 1, INEQ\n"
            "    num vars = 3, stored internally from 2 thru 4\n"
            "    [ 2] contains var    2\n"
            "    [ 3] contains var    3\n"
            "    [ 4] contains var    4\n"
            "---   END DUMP of MINLP GUB -------------------------\n");

  GubModel none({0, 0}, {{{{0, 1}, {1, 1}}, -kInf, 1}});
  // A null title and an empty one both leave out the title line entirely, without a blank line in
  // its place.
  for (const char* title : {static_cast<const char*>(nullptr), ""}) {
    EXPECT_EQ(dumpText(none.gub(), title),
              "--- BEGIN DUMP of MINLP GUB -------------------------\n"
              "  Number of GUB constraints = 0\n"
              "---   END DUMP of MINLP GUB -------------------------\n");
  }
}

}  // namespace
