// The MPS reader on the sample files of the installed CoinUtils and, when
// the benchmark data set is there, on its LP and QP files: every file loads
// as CoinMpsIO reads it, its sizes agree with the benchmark catalog, and
// writing it and reading it back keeps the model.
#include <gtest/gtest.h>

#include <CoinMpsIO.hpp>
#include <CoinPackedMatrix.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "api/mps_file_util.h"
#include "common/test_data_util.h"
#include "zoquel.h"

namespace {

namespace fs = std::filesystem;
using mps_test::Ctx;
using mps_test::kInf;
using mps_test::near;
using mps_test::Snapshot;
using mps_test::snapshot;

// File stems only: sampleFiles adds the directory and ".mps". The stem "exmip1.5" contains a dot
// of its own, so code that strips the extension must remove only the last one.
const char* const kSamples[] = {"afiro",  "atm_5_10_1", "brandy", "e226",    "exmip1",     "exmip1.5", "finnis",
                                "galenet", "galenetbnds", "hello", "lseu",    "nw460",      "p0033",    "p0201",
                                "p0548",  "pack1",      "retail3", "scOneInt", "share2qp", "tp3",      "tp4",
                                "tp5",    "wedding_16"};

// Full paths of the files in one subdirectory of the benchmark data, or an empty list if that
// directory does not exist. The extension is compared with its case, so ".QPS" does not match
// ".qps".
std::vector<std::string> benchFiles(const char* dir, const char* ext) {
  std::vector<std::string> files;
  const fs::path root = fs::path(test_data::benchDir()) / dir;
  if (!fs::exists(root)) return files;
  for (const auto& e : fs::directory_iterator(root))
    if (e.path().extension() == ext) files.push_back(e.path().string());
  // A directory iterator gives its entries in no fixed order; sorting keeps the order of the tests
  // and of the printed table the same on every machine.
  std::sort(files.begin(), files.end());
  return files;
}

std::vector<std::string> sampleFiles() {
  std::vector<std::string> files;
  for (const char* s : kSamples) files.push_back(std::string(ZQ_SAMPLE_DATA_DIR) + "/" + s + ".mps");
  return files;
}

// The benchmark LPs and QPs the reader must read (all but the QP with blanks
// in its names); without the data set one empty name, whose test skips.
std::vector<std::string> benchModelFiles() {
  // The parameter list is built when the tests are registered, before a test could skip itself, so
  // the absence of the data has to travel as a parameter value.
  if (!test_data::benchPresent()) return {""};
  std::vector<std::string> files = benchFiles("lp", ".mps");
  for (const std::string& f : benchFiles("qp", ".QPS"))
    if (fs::path(f).filename() != "QFORPLAN.QPS") files.push_back(f);
  return files;
}

// Decides whether the test below asks CoinMpsIO for a quadratic objective; the comparison is
// case-sensitive, as in benchFiles.
bool isQps(const std::string& path) { return fs::path(path).extension() == ".QPS"; }

// GoogleTest accepts only letters, digits and underscores here and wants each name once per suite.
// Directory and stem together give lp_NAME or qp_NAME, so an LP and a QP of the same stem stay
// apart, and "exmip1.5" ends in exmip1_5.
std::string testName(const testing::TestParamInfo<std::string>& info) {
  if (info.param.empty()) return "missing";
  std::string s = fs::path(info.param).parent_path().filename().string() + "_" + fs::path(info.param).stem().string();
  // The cast matters: isalnum is undefined for a negative char, which a non-ASCII byte in a path
  // can be.
  for (char& c : s)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return s;
}

// CoinMpsIO marks an infinite bound with the value of getInfinity, not necessarily with kInf. Both
// sides must use one value before they are compared, and the row sense below tests for kInf
// exactly.
double mapInf(double v, double inf) {
  if (v >= inf) return kInf;
  if (v <= -inf) return -kInf;
  return v;
}

class MpsAgainstCoin : public testing::TestWithParam<std::string> {};

// Loads the file with both readers and compares columns, rows, objective constant, matrix and
// quadratic objective in that order. The size checks are ASSERTs because the loops after them
// index both models with the same numbers.
TEST_P(MpsAgainstCoin, LoadsTheModelCoinMpsIoReads) {
  if (GetParam().empty()) GTEST_SKIP() << test_data::benchMissing();
  const std::string path = GetParam();
  Ctx ours;
  ASSERT_EQ(ours.load(path), 0) << ours.out;
  const Snapshot s = snapshot(ours.zq);

  CoinMpsIO coin;
  coin.messageHandler()->setLogLevel(0);
  // Gives an integer column without bounds the upper bound 1, which is also what our reader does
  // with columns between integer markers; otherwise the upper bounds would differ.
  coin.setDefaultBound(1);
  // The path already ends in its extension, so the extension argument is empty.
  ASSERT_EQ(coin.readMps(path.c_str(), ""), 0);
  const double inf = coin.getInfinity();
  constexpr double tol = 1e-15;

  ASSERT_EQ(s.n, coin.getNumCols());
  ASSERT_EQ(s.m, coin.getNumRows());
  for (int j = 0; j < s.n; ++j) {
    SCOPED_TRACE("column " + s.varNames[j]);
    EXPECT_EQ(s.varNames[j], coin.columnName(j));
    EXPECT_TRUE(near(s.xlo[j], mapInf(coin.getColLower()[j], inf), tol)) << s.xlo[j];
    EXPECT_TRUE(near(s.xup[j], mapInf(coin.getColUpper()[j], inf), tol)) << s.xup[j];
    // Our types tell integer from binary, CoinMpsIO only integer from continuous, so any nonzero
    // type counts as integer.
    EXPECT_EQ(s.types[j] != 0, coin.isInteger(j));
    EXPECT_TRUE(near(s.obj[j], coin.getObjCoefficients()[j], tol)) << s.obj[j];
  }
  for (int i = 0; i < s.m; ++i) {
    SCOPED_TRACE("row " + s.conNames[i]);
    EXPECT_EQ(s.conNames[i], coin.rowName(i));
    EXPECT_TRUE(near(s.clo[i], mapInf(coin.getRowLower()[i], inf), tol)) << s.clo[i];
    EXPECT_TRUE(near(s.cup[i], mapInf(coin.getRowUpper()[i], inf), tol)) << s.cup[i];
    // The order of the cases counts: a row free on both sides also meets the tests for 'L' and
    // 'G', so 'N' is tested before them. Bounds [-inf, 4] give 'L', [2, 3] falls through to 'R'.
    const char sense = s.clo[i] == s.cup[i]                         ? 'E'
                       : s.clo[i] == -kInf && s.cup[i] == kInf ? 'N'
                       : s.clo[i] == -kInf                     ? 'L'
                       : s.cup[i] == kInf                      ? 'G'
                                                               : 'R';
    EXPECT_EQ(sense, coin.getRowSense()[i]);
  }
  // The two have opposite signs: an objective RHS of 10 is an offset of 10 in CoinMpsIO and a
  // constant of -10 in our model.
  EXPECT_TRUE(near(s.objConst, -coin.objectiveOffset(), tol)) << s.objConst;

  // Coefficients; entries CoinMpsIO drops as tiny stay with us.
  std::map<std::pair<int, int>, double> theirs;
  const CoinPackedMatrix* A = coin.getMatrixByCol();
  // Keys are (row, column), as in s.jac; adding up merges an entry that is listed twice.
  for (int j = 0; j < A->getNumCols(); ++j)
    for (CoinBigIndex k = A->getVectorFirst(j); k < A->getVectorLast(j); ++k)
      theirs[{A->getIndices()[k], j}] += A->getElements()[k];
  int64_t tiny = 0;
  // An entry only we have is accepted if it is at most 1e-14 in size, and it is counted, so that
  // the check on the total below still notices an unexpected one.
  for (const auto& [key, v] : s.jac) {
    const auto it = theirs.find(key);
    if (it == theirs.end()) {
      EXPECT_LE(std::abs(v), 1e-14);
      ++tiny;
      continue;
    }
    EXPECT_TRUE(near(v, it->second, tol)) << key.first << "," << key.second;
  }
  // The loop above walks our entries only; this one finds those CoinMpsIO has and we lack.
  for (const auto& [key, v] : theirs) EXPECT_EQ(s.jac.count(key), 1u) << key.first << "," << key.second;
  EXPECT_EQ(tiny, fs::path(path).filename() == "KSIP.QPS" ? 1047 : 0);

  // The quadratic objective as 1/2 x'Qx: one triangle of Q, which is what
  // our store holds (a diagonal term a*xi^2 as 2a).
  std::map<std::pair<int, int>, double> q;
  // For other files q stays empty, and the size check at the end then demands that our model has
  // no quadratic terms either.
  if (isQps(path)) {
    CoinBigIndex* start = nullptr;
    int* column = nullptr;
    double* elements = nullptr;
    // A null file name continues in the file readMps opened, so this call has to come after it.
    ASSERT_EQ(coin.readQuadraticMps(nullptr, start, column, elements, 0), 0);
    // Ordering the index pair folds both triangles onto one: column 5 in the list of column 2 and
    // column 2 in the list of column 5 both go to key (2, 5).
    for (int j = 0; j < s.n; ++j)
      for (CoinBigIndex k = start[j]; k < start[j + 1]; ++k)
        q[{std::min(j, column[k]), std::max(j, column[k])}] += elements[k];
    // CoinMpsIO allocates the three arrays and leaves them to the caller.
    delete[] start;
    delete[] column;
    delete[] elements;
  }
  int64_t zeros = 0, tinyQ = 0;  // zero and near-zero entries CoinMpsIO drops
  for (const auto& [key, v] : s.quad) {
    // The first part of the key is the constraint index, and -1 stands for the objective; these
    // files have no quadratic constraints.
    EXPECT_EQ(std::get<0>(key), -1);
    const auto it = q.find({std::get<1>(key), std::get<2>(key)});
    if (it == q.end()) {
      EXPECT_LE(std::abs(v), 1e-14);
      ++(v == 0.0 ? zeros : tinyQ);
      continue;
    }
    EXPECT_TRUE(near(v, it->second, tol)) << std::get<1>(key) << "," << std::get<2>(key);
  }
  // Every other key of s.quad was found in q, and keys are distinct, so equal counts mean that q
  // has no entry we miss.
  EXPECT_EQ(s.quad.size() - size_t(zeros + tinyQ), q.size());
  const bool laser = fs::path(path).filename() == "LASER.QPS";
  EXPECT_EQ(zeros, laser ? 771 : 0);
  EXPECT_EQ(tinyQ, laser ? 15 : 0);
}

INSTANTIATE_TEST_SUITE_P(Samples, MpsAgainstCoin, testing::ValuesIn(sampleFiles()), testName);
INSTANTIATE_TEST_SUITE_P(BenchData, MpsAgainstCoin, testing::ValuesIn(benchModelFiles()), testName);

class MpsRoundTrip : public testing::TestWithParam<std::string> {};

// Writing a model and reading it back keeps it; writing the read-back model
// under the same name gives the same file.
TEST_P(MpsRoundTrip, WriteAndReadBackKeepsTheModel) {
  if (GetParam().empty()) GTEST_SKIP() << test_data::benchMissing();
  // testName reads nothing but the parameter, so the index 0 is a filler. Each input file gets a
  // directory of its own.
  const std::string dir = mps_test::scratchDir(testName({GetParam(), 0}));
  const std::string file = dir + "/model.mps";
  Ctx first;
  ASSERT_EQ(first.load(GetParam()), 0) << first.out;
  ASSERT_EQ(ZQ_write_mps_file(first.zq, file.c_str()), 0) << first.out;
  // Must be read now, since the second write below goes to the same path.
  const std::string text = mps_test::readFile(file);

  Ctx second;
  ASSERT_EQ(second.load(file), 0) << second.out;
  // A binary variable reads back as an integer in [0, 1].
  mps_test::expectSameModel(snapshot(first.zq), snapshot(second.zq), true);

  // The same path is needed: the NAME line holds it, so a different one would change the text.
  ASSERT_EQ(ZQ_write_mps_file(second.zq, file.c_str()), 0);
  EXPECT_EQ(mps_test::readFile(file), text);
}

INSTANTIATE_TEST_SUITE_P(Samples, MpsRoundTrip, testing::ValuesIn(sampleFiles()), testName);
INSTANTIATE_TEST_SUITE_P(BenchData, MpsRoundTrip, testing::ValuesIn(benchModelFiles()), testName);

// Per benchmark file: status, n, m and the Jacobian and Hessian entries
// after ZQ_update, against the catalog's counts (KSIP keeps the 1,047 tiny
// coefficients the catalog's reader dropped).
TEST(MpsCatalog, BenchDataFilesHaveTheCatalogSizes) {
  ZQ_SKIP_WITHOUT_BENCH_DATA();
  struct Row {
    std::string cols, rows, nonzeros, qnz;
  };
  // Keyed by path relative to the data directory, such as "qp/KSIP.QPS". The cells stay text and
  // are compared with std::to_string of our counts.
  std::map<std::string, Row> catalog;
  std::ifstream in(test_data::benchDir() + "/catalog.csv");
  ASSERT_TRUE(in) << "catalog.csv";
  std::string line;
  // Drops the header line.
  std::getline(in, line);
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    for (std::string cell; std::getline(ss, cell, ',');) f.push_back(cell);
    // The catalog lists rows before columns, hence f[4] ahead of f[3]. Lines with fewer than 8
    // cells are passed over; a file described by such a line then fails the lookup below.
    if (f.size() >= 8) catalog[f[2]] = {f[4], f[3], f[5], f[7]};
  }
  // Index 0 counts the LPs, index 1 the QPs.
  int total[2] = {0, 0}, read[2] = {0, 0};
  for (int kind = 0; kind < 2; ++kind) {
    const std::vector<std::string> files = kind == 0 ? benchFiles("lp", ".mps") : benchFiles("qp", ".QPS");
    for (const std::string& path : files) {
      const std::string rel = (kind == 0 ? "lp/" : "qp/") + fs::path(path).filename().string();
      ++total[kind];
      Ctx c;
      const int status = c.load(path);
      int64_t nnzJ = 0, nnzH = 0;
      if (status == 0) {
        ++read[kind];
        EXPECT_EQ(ZQ_update(c.zq), 0) << rel;
        EXPECT_EQ(ZQ_get_jacobian_nnz(c.zq, &nnzJ), 0);
        EXPECT_EQ(ZQ_get_hessian_nnz(c.zq, &nnzH), 0);
      }
      std::printf("%-22s status %2d  n %6d  m %6d  nnzJ %7lld  nnzH %6lld\n", rel.c_str(), status, c.zq->app_n,
                  c.zq->app_m, (long long)nnzJ, (long long)nnzH);
      // This file is refused, so it leaves the loop before the catalog checks. It counts in total
      // but not in read, which is why 60 of 61 QPs are expected below.
      if (rel == "qp/QFORPLAN.QPS") {
        EXPECT_EQ(status, 32);  // names with blanks
        continue;
      }
      // Comes before operator[], which would insert an empty row for an unknown key.
      ASSERT_EQ(catalog.count(rel), 1u) << rel;
      const Row& r = catalog[rel];
      EXPECT_EQ(status, 0) << rel;
      EXPECT_EQ(std::to_string(c.zq->app_n), r.cols) << rel;
      EXPECT_EQ(std::to_string(c.zq->app_m), r.rows) << rel;
      // 19898 includes the 1,047 tiny coefficients, so it is that much above the catalog's count.
      EXPECT_EQ(std::to_string(nnzJ), rel == "qp/KSIP.QPS" ? "19898" : r.nonzeros) << rel;
      EXPECT_EQ(std::to_string(nnzH), r.qnz) << rel;
    }
  }
  std::printf("LP: %d of %d read; QP: %d of %d read\n", read[0], total[0], read[1], total[1]);
  // Fixed totals make the test fail when files are missing or added; the loop alone would pass on
  // an empty directory.
  EXPECT_EQ(total[0], 50);
  EXPECT_EQ(read[0], 50);
  EXPECT_EQ(total[1], 61);
  EXPECT_EQ(read[1], 60);
}

}  // namespace
