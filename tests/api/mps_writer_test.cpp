// The MPS writer: the layout of the file, the lines chosen for bounds, rows
// and integrality, names made unique, values written exactly, and the
// failures to open or write the file.
#include <gtest/gtest.h>

#include <string>

#include "api/mps_file_util.h"
#include "zoquel.h"

namespace {

using mps_test::Ctx;
using mps_test::kInf;

// Writes the model and returns the file without everything up to the end of its NAME line, since
// the scratch path there differs between machines. EXPECT is used because ASSERT cannot stand in a
// function that returns a value.
std::string writeText(Ctx& c, const std::string& tag) {
  const std::string file = mps_test::scratchDir("writer_" + tag) + "/out.mps";
  EXPECT_EQ(ZQ_write_mps_file(c.zq, file.c_str()), 0) << c.out;
  std::string text = mps_test::readFile(file);
  // The NAME line holds the path; keep the rest.
  return text.substr(text.find('\n', text.find("NAME")) + 1);
}

TEST(MpsWriter, SmallMaximisationModel) {
  Ctx c;
  c.addVars(1);
  c.addCons(1);
  // A new variable is free and would get an FR line. With lower bound 0 and no upper bound it has
  // the default bounds of the format, so the BOUNDS section below stays empty.
  ASSERT_EQ(ZQ_set_var_lobnd(c.zq, 0, 0.0), 0);
  ASSERT_EQ(ZQ_set_con_upbnd(c.zq, 0, 4.0), 0);
  ASSERT_EQ(ZQ_add_con_linear_term(c.zq, 0, 0, 2.0), 0);
  ASSERT_EQ(ZQ_add_obj_linear_term(c.zq, 0, 3.0), 0);
  // Only a maximisation writes an OBJSENSE section; the other tests here expect none.
  ASSERT_EQ(ZQ_set_obj_goal(c.zq, 1), 0);
  // Written with the opposite sign, as the RHS -1.5 of the objective row, which the reader negates
  // again.
  ASSERT_EQ(ZQ_add_obj_constant(c.zq, 1.5), 0);
  EXPECT_EQ(writeText(c, "small"),
            "OBJSENSE\n    MAX\n"
            "ROWS\n N  OBJ\n L  C0\n"
            "COLUMNS\n"
            "    X0        OBJ       3\n"
            "    X0        C0        2\n"
            "RHS\n"
            "    RHS       OBJ       -1.5\n"
            "    RHS       C0        4\n"
            "BOUNDS\n"
            "ENDATA\n");
}

TEST(MpsWriter, BoundLinesRowsAndMarkers) {
  Ctx c;
  c.addVars(8);
  c.addCons(3);
  // Each column needs a different choice of lines. X1, [-inf, 0], takes MI alone, because the
  // reader gives it the upper bound 0. X6 needs MI before UP, since MI afterwards would reset the
  // 5. X7 keeps its LO 0 line, although 0 is the default: without it the reader would answer the
  // negative upper bound with a lower bound of -infinity.
  const double lo[] = {-kInf, -kInf, 2.5, 0.0, 2.0, 0.0, -kInf, 0.0};
  const double up[] = {kInf, 0.0, 2.5, 1.0, 9.0, kInf, 5.0, -3.0};
  ASSERT_EQ(ZQ_set_var_lobnds_all(c.zq, lo), 0);
  ASSERT_EQ(ZQ_set_var_upbnds_all(c.zq, up), 0);
  // Type 2 is binary and gives a BV line; type 1 is integer. X3 to X5 are neighbours, so one pair
  // of markers encloses them all.
  ASSERT_EQ(ZQ_set_var_type(c.zq, 3, 2), 0);
  ASSERT_EQ(ZQ_set_var_type(c.zq, 4, 1), 0);
  // X5 has no upper bound, yet gets an UP line with the largest double: an integer column without
  // bounds would read back with the upper bound 1.
  ASSERT_EQ(ZQ_set_var_type(c.zq, 5, 1), 0);
  // C0 with bounds [1, 3] becomes a G row with RHS 1 and range 3 - 1 = 2. The free row C2 is
  // written as an L row with the largest double as RHS, not as a second N row.
  const double clo[] = {1.0, -kInf, -kInf}, cup[] = {3.0, 7.0, kInf};
  ASSERT_EQ(ZQ_set_con_lobnds_all(c.zq, clo), 0);
  ASSERT_EQ(ZQ_set_con_upbnds_all(c.zq, cup), 0);
  ASSERT_EQ(ZQ_add_obj_linear_term(c.zq, 0, 1.0), 0);
  // A second term on the same variable is written as a line of its own, not added to the first.
  // Columns without any term get an objective coefficient of 0, so that COLUMNS still declares
  // them.
  ASSERT_EQ(ZQ_add_obj_linear_term(c.zq, 0, 2.0), 0);
  EXPECT_EQ(writeText(c, "bounds"),
            "ROWS\n N  OBJ\n G  C0\n L  C1\n L  C2\n"
            "COLUMNS\n"
            "    X0        OBJ       1\n"
            "    X0        OBJ       2\n"
            "    X1        OBJ       0\n"
            "    X2        OBJ       0\n"
            "    MARKER                 'MARKER'                 'INTORG'\n"
            "    X3        OBJ       0\n"
            "    X4        OBJ       0\n"
            "    X5        OBJ       0\n"
            "    MARKER                 'MARKER'                 'INTEND'\n"
            "    X6        OBJ       0\n"
            "    X7        OBJ       0\n"
            "RHS\n"
            "    RHS       C0        1\n"
            "    RHS       C1        7\n"
            "    RHS       C2        1.7976931348623157e+308\n"
            "RANGES\n"
            "    RNG       C0        2\n"
            "BOUNDS\n"
            " FR BND       X0\n"
            " MI BND       X1\n"
            " FX BND       X2        2.5\n"
            " BV BND       X3\n"
            " LO BND       X4        2\n"
            " UP BND       X4        9\n"
            " LO BND       X5        0\n"
            " UP BND       X5        1.7976931348623157e+308\n"
            " MI BND       X6\n"
            " UP BND       X6        5\n"
            " LO BND       X7        0\n"
            " UP BND       X7        -3\n"
            "ENDATA\n");
}

TEST(MpsWriter, QuadraticTermsAndNames) {
  Ctx c;
  c.addVars(2);
  c.addCons(1);
  // The objective is written as 1/2 x'Qx in one triangle, so 3 x0^2 becomes 6 and 4 x0 x1 stays 4.
  // The QCMATRIX entries below are plain coefficients, so 3 x1^2 stays 3.
  ASSERT_EQ(ZQ_add_obj_quadratic_term(c.zq, 0, 0, 3.0), 0);
  ASSERT_EQ(ZQ_add_obj_quadratic_term(c.zq, 0, 1, 4.0), 0);
  ASSERT_EQ(ZQ_add_con_quadratic_term(c.zq, 0, 1, 1, 3.0), 0);
  ASSERT_EQ(ZQ_add_con_quadratic_term(c.zq, 0, 0, 1, 4.0), 0);
  ASSERT_EQ(ZQ_set_con_upbnd(c.zq, 0, 1.0), 0);
  // A stored name equal to a generated one, and a name of 10 characters.
  ASSERT_EQ(ZQ_set_var_name(c.zq, 0, "X1"), 0);
  // Stored names win over generated ones: the constraint keeps OBJ and the objective row becomes
  // OBJ_1, just as the unnamed second variable becomes X1_1 beside the first one's X1.
  ASSERT_EQ(ZQ_set_con_name(c.zq, 0, "OBJ"), 0);
  ASSERT_EQ(ZQ_set_var_lobnd(c.zq, 1, 0.1), 0);
  EXPECT_EQ(writeText(c, "quad"),
            "ROWS\n N  OBJ_1\n L  OBJ\n"
            "COLUMNS\n"
            "    X1        OBJ_1     0\n"
            "    X1_1      OBJ_1     0\n"
            "QUADOBJ\n"
            "    X1        X1        6\n"
            "    X1        X1_1      4\n"
            "QCMATRIX OBJ\n"
            "    X1_1      X1_1      3\n"
            "    X1        X1_1      4\n"
            "RHS\n"
            "    RHS       OBJ       1\n"
            "BOUNDS\n"
            " FR BND       X1\n"
            " LO BND       X1_1      0.1\n"
            "ENDATA\n");
  // The name is longer than its padded column; one blank must still separate it from the next
  // field, or the two would read as one name.
  ASSERT_EQ(ZQ_set_var_name(c.zq, 1, "ABCDEFGHIJ"), 0);
  const std::string text = writeText(c, "long");
  EXPECT_NE(text.find("    ABCDEFGHIJ OBJ_1     0\n"), std::string::npos) << text;
}

TEST(MpsWriter, ValuesReadBackExactly) {
  Ctx c;
  c.addVars(1);
  // 0.1 + 0.2 is not the double nearest to 0.3 and needs 17 digits to read back as itself, while
  // 1/3 needs 16. Fewer digits would change the model on a round trip.
  ASSERT_EQ(ZQ_set_var_upbnd(c.zq, 0, 0.1 + 0.2), 0);
  ASSERT_EQ(ZQ_add_obj_linear_term(c.zq, 0, 1.0 / 3.0), 0);
  const std::string text = writeText(c, "exact");
  EXPECT_NE(text.find("OBJ       0.3333333333333333\n"), std::string::npos) << text;
  EXPECT_NE(text.find(" UP BND       X0        0.30000000000000004\n"), std::string::npos) << text;
}

TEST(MpsWriter, FileThatCannotBeOpenedOrWritten) {
  Ctx c;
  c.addVars(1);
  EXPECT_EQ(ZQ_write_mps_file(c.zq, "/nonexistent/dir/out.mps"), ZQ_RC_OPEN_FILE_ERR);
  EXPECT_EQ(c.take(), "*** Could not open '/nonexistent/dir/out.mps' for output.\n");
  // On Linux this device opens normally but fails every write for lack of space, so it tests the
  // check on writing, which reports the same status as a failed open.
  EXPECT_EQ(ZQ_write_mps_file(c.zq, "/dev/full"), ZQ_RC_OPEN_FILE_ERR);
  // Not recorded: the context goes on.
  EXPECT_EQ(c.zq->sticky_error, 0);
  // A recorded error would make later calls fail, so a successful one shows that the context is
  // still usable.
  EXPECT_EQ(ZQ_add_var(c.zq, nullptr), 0);
  EXPECT_EQ(ZQ_write_mps_file(c.zq, nullptr), ZQ_RC_NULL_POINTER);
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZQ_write_mps_file(nullptr, "x.mps"), ZQ_RC_BAD_CONTEXT);
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Fatal: ZQ_write_mps_file() passed NULL for zoquel context pointer.\n");
}

TEST(MpsWriter, MessagesGoOnlyToTheOutputRoutine) {
  // Mirrors the reader's test: the message must arrive in c.out, and standard output must stay
  // empty until the context is gone.
  testing::internal::CaptureStdout();
  {
    Ctx c;
    EXPECT_EQ(ZQ_write_mps_file(c.zq, "/nonexistent/dir/out.mps"), ZQ_RC_OPEN_FILE_ERR);
    EXPECT_FALSE(c.out.empty());
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
