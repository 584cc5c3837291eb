// The MPS reader on small files: sections, bounds, ranges, quadratic parts,
// the mended cases of standard files (comments inside a section, blank set
// names, negative upper bounds) and malformed input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "api/mps_file_util.h"
#include "zoquel.h"

namespace {

using mps_test::Ctx;
using mps_test::kInf;
using mps_test::Snapshot;
using mps_test::snapshot;

// A context loaded from the text; status in `status`.
struct Loaded : Ctx {
  // Stays -1 only until the constructor has called load.
  int status = -1;
  // Writes the text to m.mps in a scratch directory named after the tag and loads it at once.
  // Tests that use the default tag share one path, and a later one overwrites the file of an
  // earlier one. The load status is kept, not checked, so that malformed input can use this type
  // too.
  explicit Loaded(const std::string& text, const std::string& tag = "model") {
    const std::string file = mps_test::scratchDir("reader_" + tag) + "/m.mps";
    mps_test::writeFile(file, text);
    status = load(file);
  }
};

// LIM2 and MYEQN have no RHS entry and there is no BOUNDS section, so the defaults are tested
// along with the values given.
const char* const kBase =
    "NAME          TEST\n"
    "ROWS\n"
    " N  COST\n"
    " L  LIM1\n"
    " G  LIM2\n"
    " E  MYEQN\n"
    "COLUMNS\n"
    "    X         COST         1.0   LIM1         1.0\n"
    "    X         LIM2         1.0\n"
    "    Y         COST         2.0   MYEQN       -1.0\n"
    "RHS\n"
    "    RHS       LIM1         4.0\n"
    "ENDATA\n";

TEST(MpsReader, RowsColumnsRhsAndDefaultBoundsWithNames) {
  Loaded f(kBase);
  ASSERT_EQ(f.status, 0) << f.out;
  const Snapshot s = snapshot(f.zq);
  // ROWS has four lines, but the N row COST becomes the objective and is no constraint.
  ASSERT_EQ(s.m, 3);
  ASSERT_EQ(s.n, 2);
  EXPECT_EQ(s.conNames, (std::vector<std::string>{"LIM1", "LIM2", "MYEQN"}));
  EXPECT_EQ(s.varNames, (std::vector<std::string>{"X", "Y"}));
  // LIM1 is an L row with RHS 4, so [-inf, 4]. LIM2 is a G row and MYEQN an E row, both with the
  // default RHS 0, so [0, inf] and [0, 0].
  EXPECT_EQ(s.clo, (std::vector<double>{-kInf, 0.0, 0.0}));
  EXPECT_EQ(s.cup, (std::vector<double>{4.0, kInf, 0.0}));
  EXPECT_EQ(s.xlo, (std::vector<double>{0.0, 0.0}));
  EXPECT_EQ(s.xup, (std::vector<double>{kInf, kInf}));
  EXPECT_EQ(s.obj, (std::vector<double>{1.0, 2.0}));
  // Of the five coefficients the two on COST go to the objective, which leaves three; MYEQN is row
  // 2 and Y column 1.
  EXPECT_EQ(s.jac.size(), 3u);
  EXPECT_EQ((s.jac.at({2, 1})), -1.0);
  EXPECT_EQ(f.out, "");
}

// Cases that change one section of a small file; each checks bounds and
// types of the one column X (or the rows).
struct Case {
  // Serves as test name and as scratch directory tag, so it must be unique and made of letters and
  // digits.
  const char* name;
  const char* columns;  // COLUMNS body
  const char* rest;     // sections after COLUMNS
  // Expected bounds of X, compared exactly.
  double lo, up;
  // 0 is continuous, 1 integer. A BV bound reads as an integer in [0, 1], not as the separate
  // binary type 2.
  int type;
  const char* message;  // expected output ("" none)
};

// Bound lines take effect in file order. MI sets the upper bound to 0 as well, so MI then UP 5
// gives [-inf, 5] but UP 5 then MI gives [-inf, 0]. A negative UP moves the lower bound to
// -infinity with a warning unless an earlier line set one: LO -5 then UP -3 stays [-5, -3] and is
// silent. LI and UI also make the column an integer.
const Case kBoundCases[] = {
    {"IntegerMarkerDefaultUpperOne",
     "    M1 'MARKER' 'INTORG'\n    X COST 1\n    M2 'MARKER' 'INTEND'\n", "", 0.0, 1.0, 1, ""},
    {"IntegerMarkerWithUp7", "    M1 'MARKER' 'INTORG'\n    X COST 1\n    M2 'MARKER' 'INTEND'\n",
     "BOUNDS\n UP BND X 7\n", 0.0, 7.0, 1, ""},
    {"Mi", "    X COST 1\n", "BOUNDS\n MI BND X\n", -kInf, 0.0, 0, ""},
    {"MiThenUp", "    X COST 1\n", "BOUNDS\n MI BND X\n UP BND X 5\n", -kInf, 5.0, 0, ""},
    {"UpThenMi", "    X COST 1\n", "BOUNDS\n UP BND X 5\n MI BND X\n", -kInf, 0.0, 0, ""},
    {"NegativeUpWithoutLower", "    X COST 1\n", "BOUNDS\n UP BND X -3\n", -kInf, -3.0, 0,
     "WARNING: Column X has a negative upper bound and no lower bound; its lower bound is -infinity.\n"},
    {"NegativeUpAfterLower", "    X COST 1\n", "BOUNDS\n LO BND X -5\n UP BND X -3\n", -5.0, -3.0, 0, ""},
    {"Bv", "    X COST 1\n", "BOUNDS\n BV BND X\n", 0.0, 1.0, 1, ""},
    {"Fx", "    X COST 1\n", "BOUNDS\n FX BND X 2.5\n", 2.5, 2.5, 0, ""},
    {"Fr", "    X COST 1\n", "BOUNDS\n FR BND X\n", -kInf, kInf, 0, ""},
    {"Pl", "    X COST 1\n", "BOUNDS\n LO BND X 3\n PL BND X\n", 0.0, kInf, 0, ""},
    {"LoOnly", "    X COST 1\n", "BOUNDS\n LO BND X 3\n", 3.0, kInf, 0, ""},
    {"LiThenUiKeepsBoth", "    X COST 1\n", "BOUNDS\n LI BND X 2\n UI BND X 9\n", 2.0, 9.0, 1, ""},
    {"UiAlone", "    X COST 1\n", "BOUNDS\n UI BND X 9\n", 0.0, 9.0, 1, ""},
    {"BlankSetName", "    X COST 1\n", "BOUNDS\n UP X 4\n", 0.0, 4.0, 0, ""},
    {"BlankSetNameFree", "    X COST 1\n", "BOUNDS\n FR X\n", -kInf, kInf, 0, ""},
};

class MpsBounds : public testing::TestWithParam<Case> {};

TEST_P(MpsBounds, ColumnGetsItsBoundsAndType) {
  const Case& c = GetParam();
  // The only row is the objective, so the model has one column and no constraints, and nothing but
  // the bound lines and markers can affect the result.
  const std::string text = std::string("NAME T\nROWS\n N  COST\nCOLUMNS\n") + c.columns + c.rest + "ENDATA\n";
  Loaded f(text, c.name);
  ASSERT_EQ(f.status, 0) << f.out;
  const Snapshot s = snapshot(f.zq);
  ASSERT_EQ(s.n, 1);
  EXPECT_EQ(s.xlo[0], c.lo);
  EXPECT_EQ(s.xup[0], c.up);
  EXPECT_EQ(s.types[0], c.type);
  // The whole output is compared, so an empty message also proves that the case prints nothing.
  EXPECT_EQ(f.out, c.message);
}

INSTANTIATE_TEST_SUITE_P(Cases, MpsBounds, testing::ValuesIn(kBoundCases),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });

// An RHS on the objective row is subtracted, and two lines for it add up: -(10 + 5) = -15.
TEST(MpsReader, ObjectiveRhsIsTheNegatedConstantAndAddsUp) {
  Loaded f("ROWS\n N COST\nCOLUMNS\n X COST 1\nRHS\n RHS COST 10\n RHS COST 5\nENDATA\n");
  ASSERT_EQ(f.status, 0) << f.out;
  EXPECT_EQ(snapshot(f.zq).objConst, -15.0);
}

// All four constrained rows have RHS 5. The sign of a range matters only for E rows: -2 extends R1
// down to [3, 5], 2 extends R2 up to [5, 7]. For L and G rows the size counts: R3 gets [5 - 2, 5]
// and R4, despite its -2, [5, 5 + 2].
TEST(MpsReader, RangesByRowType) {
  Loaded f(
      "ROWS\n N COST\n E R1\n E R2\n L R3\n G R4\n N R5\n"
      "COLUMNS\n X R1 1 R2 1\n X R3 1 R4 1\n X R5 1\n"
      "RHS\n RHS R1 5 R2 5\n RHS R3 5 R4 5\n"
      "RANGES\n RNG R1 -2 R2 2\n RNG R3 2 R4 -2\n RNG R5 1\nENDATA\n");
  ASSERT_EQ(f.status, 0) << f.out;
  const Snapshot s = snapshot(f.zq);
  // The second N row, R5, is kept as a free constraint, and its range of 1 changes nothing.
  EXPECT_EQ(s.clo, (std::vector<double>{3, 5, 3, 5, -kInf}));
  EXPECT_EQ(s.cup, (std::vector<double>{5, 7, 5, 7, kInf}));
}

TEST(MpsReader, BlankSetNamesInRhsAndRanges) {
  // Without a set name a line has an even number of fields, two or four, instead of three or five;
  // that applies to "R1 2 R2 3" as well as to "COST 4".
  Loaded f("ROWS\n N COST\n G R1\n G R2\nCOLUMNS\n X R1 1 R2 1\nRHS\n R1 2 R2 3\n COST 4\nRANGES\n R1 1\nENDATA\n");
  ASSERT_EQ(f.status, 0) << f.out;
  const Snapshot s = snapshot(f.zq);
  // R1 is a G row with RHS 2 and range 1, so [2, 3]; R2 has no range and stays open above.
  EXPECT_EQ(s.clo, (std::vector<double>{2, 3}));
  EXPECT_EQ(s.cup, (std::vector<double>{3, kInf}));
  EXPECT_EQ(s.objConst, -4.0);
}

TEST(MpsReader, QuadraticObjectiveFromQuadobjAndQmatrix) {
  // x^2 + 3xy both ways: QUADOBJ lists one triangle of Q, QMATRIX all of it.
  for (const char* section : {"QUADOBJ\n X X 2\n X Y 3\n", "QMATRIX\n X X 2\n X Y 3\n Y X 3\n"}) {
    Loaded f(std::string("ROWS\n N COST\nCOLUMNS\n X COST 1\n Y COST 1\n") + section + "ENDATA\n");
    ASSERT_EQ(f.status, 0) << f.out;
    const Snapshot s = snapshot(f.zq);
    // Sums over diagonal and off-diagonal entries, so the test does not depend on which of the two
    // index orders the xy term is stored under.
    double sum00 = 0, sum01 = 0;
    for (const auto& [k, v] : s.quad) {
      EXPECT_EQ(std::get<0>(k), -1);
      (std::get<1>(k) == std::get<2>(k) ? sum00 : sum01) += v;
    }
    EXPECT_EQ(sum00, 2.0) << section;  // x^2 stored as its Hessian entry 2
    // The two mirrored entries of QMATRIX are one term: 1/2 (3 + 3) xy = 3xy, the same as the
    // single QUADOBJ entry.
    EXPECT_EQ(sum01, 3.0) << section;
  }
}

TEST(MpsReader, QcmatrixBlocksGiveConstraintTerms) {
  // Unlike the objective sections, a QCMATRIX block is not halved: its entries are the
  // coefficients of x'Qx. The entries X Y 1 and Y X 1 therefore add up to 2xy, and X X 3 means
  // 3x^2, whose Hessian entry is 6. The first index of a key is the constraint, counted from 0
  // without the objective row.
  Loaded f(
      "ROWS\n N COST\n L Q1\n L Q2\nCOLUMNS\n X Q1 1 Q2 1\n Y COST 1\n"
      "QCMATRIX Q1\n X Y 1\n Y X 1\n"
      "QCMATRIX Q2\n X X 3\nENDATA\n");
  ASSERT_EQ(f.status, 0) << f.out;
  const Snapshot s = snapshot(f.zq);
  EXPECT_EQ((s.quad.at({0, 0, 1})), 2.0);  // 2xy
  EXPECT_EQ((s.quad.at({1, 0, 0})), 6.0);  // 3x^2 stored as 6
}

TEST(MpsReader, ObjectiveSense) {
  // The direction may follow on the OBJSENSE line itself or on the next one, in the short or the
  // long form, and NAME may be absent. Goal 1 is maximise, 0 minimise.
  const struct {
    const char* text;
    int goal;
  } cases[] = {
      {"NAME T\nOBJSENSE MAX\nROWS\n N C\nCOLUMNS\n X C 1\nENDATA\n", 1},
      {"NAME T\nOBJSENSE\n    MAXIMIZE\nROWS\n N C\nCOLUMNS\n X C 1\nENDATA\n", 1},
      {"OBJSENSE\n    MAX\nROWS\n N C\nCOLUMNS\n X C 1\nENDATA\n", 1},
      {"NAME T\nOBJSENSE\n    MIN\nROWS\n N C\nCOLUMNS\n X C 1\nENDATA\n", 0},
  };
  for (const auto& c : cases) {
    Loaded f(c.text);
    ASSERT_EQ(f.status, 0) << c.text << f.out;
    EXPECT_EQ(f.zq->obj_goal, c.goal) << c.text;
  }
  // The file ends where the direction line should follow, which must give an error status and not
  // a default direction.
  Loaded cut("ROWS\n N C\nCOLUMNS\n X C 1\nOBJSENSE\n");
  EXPECT_EQ(cut.status, 32);
}

TEST(MpsReader, CommentAndEmptyLinesInsideSectionsAreSkipped) {
  // Covers an empty line and one that holds only a carriage return, as well as comments between
  // data lines of ROWS, COLUMNS and QUADOBJ. The counts below show that the lines after each of
  // them are still read into the right section.
  Loaded f(
      "ROWS\n N COST\n* a comment\n L R1\n\n L R2\n"
      "COLUMNS\n X COST 1\n* between two COLUMNS lines\n X R1 1\n\r\n Y R2 1\n"
      "QUADOBJ\n X X 2\n* inside QUADOBJ\n Y Y 4\nENDATA\n");
  ASSERT_EQ(f.status, 0) << f.out;
  const Snapshot s = snapshot(f.zq);
  EXPECT_EQ(s.m, 2);
  EXPECT_EQ(s.n, 2);
  EXPECT_EQ(s.jac.size(), 2u);
  EXPECT_EQ(s.quad.size(), 2u);
}

TEST(MpsReader, LongNameOnTheNameLineIsNotRead) {
  // The name is far beyond the 127 characters allowed for a field; the limit does not apply to the
  // NAME line, which can hold a long path.
  Loaded f("NAME          /" + std::string(300, 'p') + "/model.mps\nROWS\n N C\nCOLUMNS\n X C 1\nENDATA\n");
  EXPECT_EQ(f.status, 0) << f.out;
}

TEST(MpsReader, LastLineWithoutNewlineAndCrLf) {
  // Row R is the last field of its ROWS line. A carriage return left in its name would keep the
  // RHS line from finding the row, and the bound 4 would be lost.
  Loaded f("ROWS\r\n N COST\r\n L R\r\nCOLUMNS\r\n X COST 1 R 2\r\nRHS\r\n RHS R 4\r\nENDATA");
  ASSERT_EQ(f.status, 0) << f.out;
  const Snapshot s = snapshot(f.zq);
  EXPECT_EQ(s.cup, (std::vector<double>{4.0}));
  EXPECT_EQ(s.varNames, (std::vector<std::string>{"X"}));
}

// Files the reader refuses, with the status and the message.
TEST(MpsReader, MalformedFiles) {
  // One character more than the longest field the reader takes.
  const std::string longName(128, 'A');
  const struct {
    const char* name;
    std::string text;
    int status;
    // Compared with the whole output, so a case also fails on an extra message. Messages that
    // quote a line of the file keep its leading blank.
    std::string message;
  } cases[] = {
      {"Unsupported", "ROWS\n N C\nSOS\nENDATA\n", 32, "ERROR: MPS flag SOS is not supported by Zoquel.\n"},
      {"QcmatrixApart", "ROWS\n N C\n L A\n L B\nCOLUMNS\n X A 1\nQCMATRIX A\n X X 1\nRHS\nQCMATRIX B\n X X 1\n", 32,
       "ERROR: Quadratic constraints must be contiguously specified\n"
       "       in MPS file for the Zoquel MPS reader.\n"},
      {"ColumnFields", "ROWS\n N C\nCOLUMNS\n X C 1 D\nENDATA\n", 32, "ERROR: invalid number of columns in MPS file:  X C 1 D\n"},
      {"RhsFields", "ROWS\n N C\nCOLUMNS\n X C 1\nRHS\n RHS C 1 D\nENDATA\n", 32, "ERROR: Incorrect RHS in MPS file:  RHS C 1 D\n"},
      {"BoundType", "ROWS\n N C\nCOLUMNS\n X C 1\nBOUNDS\n SC BND X 1\nENDATA\n", 32,
       "ERROR: parsing MPS file: SC is not a valid identifier for bounds\n"},
      {"BoundColumn", "ROWS\n N C\nCOLUMNS\n X C 1\nBOUNDS\n UP BND Z 1\nENDATA\n", 32,
       "ERROR: parsing MPS file: UP is not a valid identifier for bounds\n"},
      {"RangeRow", "ROWS\n N C\n L R\nCOLUMNS\n X R 1\nRANGES\n RNG Q 1\nENDATA\n", 32,
       "ERROR: Uncorrect RANGE in MPS file  RNG Q 1.\n"},
      {"LongField", "ROWS\n N C\nCOLUMNS\n " + longName + " C 1\nENDATA\n", 32,
       "ERROR: Field longer than 127 characters in MPS file:  " + longName + " C 1\n"},
      // A file cut short: everything it holds is well formed, but it ends
      // before its ENDATA line (a partly written copy).
      {"CutInColumns", "NAME T\nROWS\n N C\n L R\nCOLUMNS\n X C 1 R 1\n", 32,
       "ERROR: MPS file ended before its ENDATA line.\n"},
      {"CutAfterRhs", "ROWS\n N C\n L R\nCOLUMNS\n X C 1 R 1\nRHS\n RHS R 4\n", 32,
       "ERROR: MPS file ended before its ENDATA line.\n"},
      {"Empty", "", 32, "ERROR: MPS file ended before its ENDATA line.\n"},
  };
  for (const auto& c : cases) {
    // The case name is the tag, so the file of each case stays in its own directory.
    Loaded f(c.text, c.name);
    EXPECT_EQ(f.status, c.status) << c.name;
    EXPECT_EQ(f.out, c.message) << c.name;
  }
}

TEST(MpsReader, UndeclaredNamesInTermsAreRefusedByTheDefinitionCalls) {
  // A row COLUMNS does not know, a column QUADOBJ does not know.
  Loaded row("ROWS\n N C\n L R\nCOLUMNS\n X Q 1\nENDATA\n", "row");
  // Status 16 comes from the call that adds the term, not from the parser, whose own refusals give
  // 32. The unknown row name is passed on as index -1, which the message shows.
  EXPECT_EQ(row.status, 16);
  EXPECT_NE(row.out.find("Constraint index -1"), std::string::npos) << row.out;
  Loaded col("ROWS\n N C\nCOLUMNS\n X C 1\nQUADOBJ\n X Z 1\nENDATA\n", "col");
  EXPECT_EQ(col.status, 16);
  EXPECT_NE(col.out.find("outside of range"), std::string::npos) << col.out;
  // A bound that is no finite number puts the context in error: status 16.
  Loaded huge("ROWS\n N C\nCOLUMNS\n X C 1\nBOUNDS\n UP BND X 1e999\nENDATA\n", "huge");
  // 1e999 is beyond the range of a double and converts to infinity.
  EXPECT_EQ(huge.status, 16);
}

TEST(MpsReader, MissingFileNonEmptyModelAndBadContext) {
  Ctx missing;
  EXPECT_EQ(missing.load("/nonexistent/m.mps"), 32);
  EXPECT_EQ(missing.out, "ERROR: file /nonexistent/m.mps not found.\n");
  // A null file name gets the same status as a file that is not there.
  EXPECT_EQ(ZQ_load_mps_file(missing.zq, nullptr), 32);

  // The refusal must hold both before and after a solve.
  for (bool solved : {false, true}) {
    Ctx full;
    full.addVars(1);
    if (solved) full.markSolved();
    const std::string file = mps_test::scratchDir("nonempty") + "/m.mps";
    mps_test::writeFile(file, kBase);
    EXPECT_EQ(full.load(file), 8);
    EXPECT_EQ(full.out, "ERROR: Problem zc should be empty\n");
    // The refused load leaves the model alone: still one variable and no constraint, although the
    // file has two columns and three rows.
    EXPECT_EQ(full.zq->app_n, 1);
    EXPECT_EQ(full.zq->app_m, 0);
  }

  // Without a context there is no output routine to take the message, so it goes to the standard
  // error stream.
  testing::internal::CaptureStderr();
  EXPECT_EQ(ZQ_load_mps_file(nullptr, "x.mps"), ZQ_RC_BAD_CONTEXT);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Fatal: ZQ_load_mps_file() passed NULL for zoquel context pointer.\n");
}

// One unsupported section refuses the whole file; the reader does not skip it and load the rest.
TEST(MpsReader, SampleFilesWithSosAreRefused) {
  for (const char* name : {"conic.mps", "spec_sections.mps"}) {
    Ctx c;
    EXPECT_EQ(c.load(std::string(ZQ_SAMPLE_DATA_DIR) + "/" + name), 32);
    EXPECT_EQ(c.out, "ERROR: MPS flag SOS is not supported by Zoquel.\n");
  }
}

TEST(MpsReader, MessagesGoOnlyToTheOutputRoutine) {
  // The context lives in an inner block, so that anything printed while it is released is captured
  // too.
  testing::internal::CaptureStdout();
  {
    Ctx c;
    EXPECT_EQ(c.load("/nonexistent/m.mps"), 32);
    EXPECT_FALSE(c.out.empty());
  }
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
}

}  // namespace
