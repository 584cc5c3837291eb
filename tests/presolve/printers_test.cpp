// Problem listings.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "presolve/presolve.h"
#include "presolve/printers.h"
#include "presolve_model_fixture.h"

using presolve_test::kInf;
using presolve_test::PresolveModel;

namespace {

int count(const std::string& text, const std::string& what) {
  int k = 0;
  for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++k;
  return k;
}

}  // namespace

TEST(PresolvePrinters, ConstraintAndBoundLines) {
  PresolveModel model(3, 3);
  ZQ_context* zq = model.zq;
  ASSERT_EQ(ZQ_add_con_linear_term(zq, 0, 0, 1.0), 0);  // c0: x0 + 2 x1 <= 4
  ASSERT_EQ(ZQ_add_con_linear_term(zq, 0, 1, 2.0), 0);
  model.conBounds(0, -kInf, 4.0);
  ASSERT_EQ(ZQ_add_con_linear_term(zq, 1, 0, 3.0), 0);  // c1: 1 <= 3 x0 - x1 <= 5
  ASSERT_EQ(ZQ_add_con_linear_term(zq, 1, 1, -1.0), 0);
  model.conBounds(1, 1.0, 5.0);
  ASSERT_EQ(ZQ_add_con_quadratic_term(zq, 2, 0, 0, 1.0), 0);  // c2: [ + x0^2 ] <= 1
  model.conBounds(2, -kInf, 1.0);
  model.bounds(1, 0.0, kInf);
  ASSERT_EQ(ZQ_update(zq), 0);
  const ZqListing out{zq, nullptr};
  const ZqListingFlags tags{1, 0, 0, 0, 1};
  model.take();
  printConstraint(out, 0, tags);
  printConstraint(out, 1, tags);
  printConstraint(out, 2, tags);
  EXPECT_EQ(model.take(),
            "c0#lin: + x0 + 2 x1 <= 4\n"
            "c1#lin: 1 <= + 3 x0 - x1 <= 5\n"
            "c2#quad: [ + x0^2 ] <= 1\n");
  printVariable(out, "x0", -kInf, kInf, 0, 0.0, 0, 0.0);
  printVariable(out, "x1", 0.0, kInf, 1, 2.5, 0, 0.0);
  EXPECT_EQ(model.take(), "\t     x0 free\t\n0 <= x1    \t\t(=2.5)\n");
  EXPECT_STREQ(getConTypeString(4), "equality");
  EXPECT_STREQ(getConTypeString(7), "unknown");

  // The whole listing, written into a file through its own stream.
  const std::string path = ::testing::TempDir() + "presolve_listing.lp";
  ASSERT_EQ(writeAppProblem(zq, path.c_str(), 1, 0, 0, 0, 0), 0);
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  EXPECT_NE(text.str().find("\nSubject To\nc0: + x0 + 2 x1 <= 4\n"), std::string::npos) << text.str();
  EXPECT_NE(text.str().find("\nBounds\n"), std::string::npos);
  EXPECT_EQ(text.str().substr(text.str().size() - 5), "\nEnd\n");
  EXPECT_EQ(model.take(), "");  // nothing went to the context's output
  std::remove(path.c_str());
}

TEST(PresolvePrinters, SortedRangeSearch) {
  const int values[] = {1, 3, 3, 3, 7};
  int first = -1, last = -1;
  EXPECT_EQ(findSortedArrayStartEnd(values, 5, 3, &first, &last), 0);
  EXPECT_EQ(first, 1);
  EXPECT_EQ(last, 4);
  EXPECT_EQ(findSortedArrayStartEnd(values, 5, 4, &first, &last), 2);
  EXPECT_EQ(findSortedArrayStartEnd(values, 0, 3, &first, &last), 1);
  // The constraint entries of a presolved Jacobian sorted by constraint.
  const int cons[] = {0, 0, 2, 2, 2};
  EXPECT_EQ(findPreConstraintStart(cons, 5, 2, &first, &last), 0);
  EXPECT_EQ(first, 2);
  EXPECT_EQ(last, 5);
  EXPECT_EQ(findPreConstraintStart(cons, 5, 1, &first, &last), 2);
  EXPECT_EQ(findPreConstraintStart(cons, 0, 0, &first, &last), 1);
}

// A listing written into a file is the text the listing prints to the
// context's output, byte for byte, for the host's and the presolved
// problem, with names given and generated, with and without the fields.
TEST(PresolvePrinters, FileListingIsThePrintedListing) {
  PresolveModel model(3, 2);
  ZQ_context* zq = model.zq;
  ASSERT_EQ(ZQ_add_con_linear_term(zq, 0, 0, 1.0), 0);
  ASSERT_EQ(ZQ_add_con_linear_term(zq, 0, 1, 2.0), 0);
  model.conBounds(0, -kInf, 4.0);
  ASSERT_EQ(ZQ_add_con_linear_term(zq, 1, 2, 1.0), 0);  // fixes x2: the presolve removes it
  model.conBounds(1, 1.0, 1.0);
  model.bounds(0, 0.0, 10.0);
  model.bounds(1, 0.0, 10.0);
  const char* names[] = {"alpha", "beta", "gamma"};
  for (int j = 0; j < 3; ++j) ASSERT_EQ(ZQ_set_var_name(zq, j, names[j]), 0);
  ASSERT_EQ(model.analyze(), 1) << model.out;
  const std::string path = ::testing::TempDir() + "presolve_listing_same.lp";
  for (int presolved : {0, 1}) {
    for (int useNames : {0, 1}) {
      for (int fields : {0, 1}) {
        SCOPED_TRACE(std::to_string(presolved) + std::to_string(useNames) + std::to_string(fields));
        model.take();
        if (presolved) printPreProblem(zq, useNames, fields, fields, 0, fields);
        else printAppProblem(zq, useNames, fields, fields, fields, fields);
        const std::string printed = model.take();
        const int rc = presolved ? writePreProblem(zq, path.c_str(), useNames, fields, fields, 0, fields)
                                 : writeAppProblem(zq, path.c_str(), useNames, fields, fields, fields, fields);
        ASSERT_EQ(rc, 0);
        std::ifstream file(path);
        std::stringstream text;
        text << file.rdbuf();
        EXPECT_EQ(text.str(), printed);
        EXPECT_NE(printed.find("\nEnd\n"), std::string::npos) << printed;
        EXPECT_EQ(printed.find("alpha") != std::string::npos, useNames == 1) << printed;
      }
    }
  }
  std::remove(path.c_str());
}

// Single constraints and variables of a presolved model: c1 fixes x2 at 1
// and goes; the presolve's view of c2 keeps x0 + x1 with its bound shifted
// by the fixed part. The host point is (1, 0.5, 1), the presolved (1, 0.5).
TEST(PresolvePrinters, SingleItemsOfAPresolvedModel) {
  PresolveModel model(3, 3);
  ZQ_context* zq = model.zq;
  ASSERT_EQ(ZQ_add_con_linear_term(zq, 0, 0, 1.0), 0);  // c0: x0 + 2 x1 <= 4
  ASSERT_EQ(ZQ_add_con_linear_term(zq, 0, 1, 2.0), 0);
  model.conBounds(0, -kInf, 4.0);
  ASSERT_EQ(ZQ_add_con_linear_term(zq, 1, 2, 1.0), 0);  // c1: x2 = 1
  model.conBounds(1, 1.0, 1.0);
  for (int j = 0; j < 3; ++j) ASSERT_EQ(ZQ_add_con_linear_term(zq, 2, j, 1.0), 0);  // c2: x0 + x1 + x2 >= 2
  model.conBounds(2, 2.0, kInf);
  model.bounds(0, 0.0, 10.0);
  model.bounds(1, 0.0, 10.0);
  ASSERT_EQ(model.analyze(), 1) << model.out;
  ASSERT_EQ(zq->con_removed[1], 1);
  ASSERT_EQ(zq->var_removed[2], 1);
  const double x[3] = {1, 0.5, 1};
  std::copy(x, x + 3, zq->app_x);
  for (int i = 0; i < zq->pre_n; ++i) zq->pre_x[i] = x[zq->pre_to_app_var[i]];
  const ZqListing out{zq, nullptr};
  const ZqListingFlags values{1, 1, 0, 0, 0};
  model.take();

  // The host's constraint with the bounds of its variables and the value of
  // its linear terms.
  printAppConstraint(out, 2, values);
  EXPECT_EQ(model.take(),
            "c2: + x0 + x1 + x2 >= 2\t(=0)\n"
            "0 <= x0 <= 10\t(=1)\n"
            "0 <= x1 <= 10\t(=0.5)\n"
            "\t     x2 free\t\t(=1)\n"
            "Constraint lin. variables terms value: 2.5\n");
  // The presolved problem: a removed constraint, and a kept one with the
  // presolved bounds of its variables.
  printPreConstraint(out, 1, values);
  EXPECT_EQ(model.take(), "Removed constraint.\n");
  printPreConstraint(out, 0, values);
  const std::string kept = model.take();
  EXPECT_EQ(kept.rfind("c0: + x0 + 2 x1 <= 4\t(=", 0), 0u) << kept;
  EXPECT_NE(kept.find(" x0 "), std::string::npos) << kept;
  EXPECT_NE(kept.find(" x1 "), std::string::npos) << kept;
  EXPECT_EQ(kept.substr(kept.size() - 41), "Constraint lin. variables terms value: 2\n") << kept;
  printAppVariable(out, 1, values);
  printPreVariable(out, zq->app_to_pre_var[0], ZqListingFlags{1, 0, 0, 0, 0});
  printLinearTerm(out, -1.0, "y");
  printLinearTerm(out, 2.5, "z");
  EXPECT_EQ(model.take(), "0 <= x1 <= 10\t(=0.5)\n0 <= x0    \t\n - y + 2.5 z");

  // The presolve's view needs the record's row store, which lives while the
  // presolve runs: rebuilt here over the reductions made.
  ASSERT_EQ(model.guarded([&] {
    PresolveDestruct(zq, &zq->presolve);
    zq->presolve = PresolveConstruct(zq);
    model.take();
    printPresolvingConstraints(zq, 1);
    EXPECT_EQ(model.take(), "c0#lin: + x0 + 2 x1 <= 4\nc2#lin: + x0 + x1 >= 1\n");
    printPresolvingVariableConstraints(zq, 0, 0);
    const std::string withX0 = model.take();
    EXPECT_EQ(withX0.rfind("c0: + x0 + 2 x1 <= 4\n", 0), 0u) << withX0;
    EXPECT_NE(withX0.find("\nc2: + x0 + x1 >= 1\n"), std::string::npos) << withX0;
    EXPECT_EQ(withX0.find("x2"), std::string::npos) << withX0;
    EXPECT_EQ(count(withX0, "\n"), 6) << withX0;
  }), 0);
  // Without the record the presolve's view prints nothing.
  PresolveDestruct(zq, &zq->presolve);
  printPresolvingConstraints(zq, 0);
  EXPECT_EQ(model.take(), "");
}
