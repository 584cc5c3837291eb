// Problem listings.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "presolve/printers.h"
#include "presolve_model_fixture.h"

using presolve_test::kInf;
using presolve_test::PresolveModel;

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
  printAppConstraint(out, 0, tags);
  printAppConstraint(out, 1, tags);
  printAppConstraint(out, 2, tags);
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
}
