// The statistics files of a solve: the CSV file with its header and rows,
// and the JSON document written by ZQ_solve.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "solve/driver_fixture.h"
#include "zoquel.h"

namespace {

using driver_test::DriverModel;
using driver_test::lines;
using driver_test::readFile;
using driver_test::TempDir;

// Splits a line whose fields each end with ';', so "a;b;" gives {"a", "b"}. Text after the last
// ';' is not returned; the closing check catches it instead, because start then stops short of the
// line's length.
std::vector<std::string> fields(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t p = line.find(';'); p != std::string::npos; p = line.find(';', start)) {
    out.push_back(line.substr(start, p - start));
    start = p + 1;
  }
  EXPECT_EQ(start, line.size()) << "every field ends with ';'";
  return out;
}

TEST(SolveCsv, HeaderAndRowOfAStopAfterThePresolve) {
  TempDir dir;
  DriverModel m;
  m.setInt("algorithm", -1);
  m.setInt("out_csvinfo", 1);
  m.setString("outdir", dir.path());
  EXPECT_EQ(ZQ_solve(m.zq), 0);
  const auto l = lines(readFile(dir.file("zoquel_solve.csv")));
  ASSERT_EQ(l.size(), 2u);
  const auto head = fields(l[0]);
  const auto row = fields(l[1]);
  ASSERT_EQ(head.size(), row.size());
  // Fatal, because the checks below index up to head[46]; the sizes were matched just before, so
  // row can be indexed the same way.
  ASSERT_GT(head.size(), 46u);
  EXPECT_EQ(head[0], "zql_version");
  EXPECT_EQ(head[29], "slv_rc");
  EXPECT_EQ(head[45], "slv_evaltime");
  EXPECT_EQ(head[46], "opt_newpoint") << "option columns start at 1001";
  // Looks a column up by its heading, with -1 for a missing one. The same helper thus serves the
  // thread options that must be there and the string options that must be left out.
  auto column = [&](const std::string& name) {
    for (size_t k = 0; k < head.size(); ++k)
      if (head[k] == name) return int(k);
    return -1;
  };
  EXPECT_GE(column("opt_numthreads"), 0);
  EXPECT_GE(column("opt_par_numthreads"), 0);
  EXPECT_EQ(row[size_t(column("opt_numthreads"))], row[size_t(column("opt_par_numthreads"))]);
  for (const char* stringOption : {"opt_outdir", "opt_outname", "opt_out_csvname"}) {
    EXPECT_EQ(column(stringOption), -1) << stringOption;
  }
  // rfind with position 0 can match at the start of the text alone, so comparing it with 0 is a
  // "starts with" test.
  EXPECT_EQ(l[1].rfind("14.0.0;linux;1;nlp;0;2;1;", 0), 0u) << l[1];
  EXPECT_EQ(row[29], "0");
}

TEST(SolveCsv, AppendedSolvesAndSilentOutput) {
  TempDir dir;
  DriverModel m;
  m.setInt("algorithm", -1);
  m.setInt("out_csvinfo", 1);
  m.setInt("outappend", 1);
  m.setInt("outlev", 0);
  m.setString("outdir", dir.path());
  // With outappend set, each solve adds its own header and row, so three solves leave six lines:
  // headers at the even indexes and rows at the odd ones.
  for (int k = 0; k < 3; ++k) EXPECT_EQ(ZQ_solve(m.zq), 0);
  EXPECT_EQ(m.take(), "");
  const auto l = lines(readFile(dir.file("zoquel_solve.csv")));
  ASSERT_EQ(l.size(), 6u);
  for (size_t k = 0; k < 6; k += 2) {
    EXPECT_EQ(l[k].rfind("zql_version;", 0), 0u);
    EXPECT_EQ(l[k + 1].rfind("14.0.0;", 0), 0u);
  }
}

// Runs body in a fresh working directory (the JSON file is written there).
template <class F>
void inDirectory(const TempDir& dir, F&& body) {
  // The ASSERT macros return from the enclosing function, which must therefore be void. If the
  // directory cannot be changed, body does not run; afterwards the old directory is restored for
  // the tests that follow.
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  body();
  ASSERT_EQ(chdir(old), 0);
}

TEST(SolveJson, DocumentOfAStopAfterThePresolve) {
  for (int goal : {0, 1}) {
    // A fresh directory per goal, so the second pass cannot read the document left by the first.
    TempDir dir;
    inDirectory(dir, [&] {
      DriverModel m;
      m.setInt("algorithm", -1);
      m.setInt("presolve", 0);
      m.setInt("out_jsoninfo", 1);
      EXPECT_EQ(ZQ_set_obj_goal(m.zq, goal), 0);
      EXPECT_EQ(ZQ_solve(m.zq), 0);
      const std::string doc = readFile("zoquel_solve.json");
      for (const char* part :
           {"\"Problem\":", "\"NbVariables\":\t2", "\"NbConstraints\":\t1", "\"NbJacobianNZ\":\t2",
            "\"NbHessianNZ\":\t3", "\"Value\":\t\"5.000000e+00\"", "\"Status\":\t0", "\"NumberOfIterations\":\t0",
            "\"Presolve\":"}) {
        EXPECT_NE(doc.find(part), std::string::npos) << part << "\n" << doc;
      }
      EXPECT_NE(doc.find(goal == 0 ? "\"Value\":\t\"-inf\"" : "\"Value\":\t\"+inf\""), std::string::npos) << doc;
      // The search is cut to the text from "Presolve" on, since a "Time" key in an earlier part
      // would satisfy the check as well.
      const std::string presolve = doc.substr(doc.find("\"Presolve\":"));
      EXPECT_NE(presolve.find("\"Time\":"), std::string::npos);
      EXPECT_EQ(presolve.find("\"NbPasses\""), std::string::npos) << "no presolve record";
    });
  }
}

TEST(SolveJson, UpdateWritesNoDocument) {
  TempDir dir;
  inDirectory(dir, [&] {
    DriverModel m;
    m.setInt("out_jsoninfo", 1);
    EXPECT_EQ(ZQ_update(m.zq), 0);
    // The name is relative, so this has to run inside inDirectory; -1 means that the file does not
    // exist.
    EXPECT_EQ(access("zoquel_solve.json", F_OK), -1);
  });
}

}  // namespace
