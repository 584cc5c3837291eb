// ZQ_load_mps_file: reads a free-form MPS file (with the QUADOBJ / QMATRIX
// and QCMATRIX sections) into the empty model of a current-interface
// context. The model is built only through the definition calls, so it is
// the model the host would have defined call by call.
//
// Each section is located once; then the sections are read by seeking to
// their positions: ROWS and COLUMNS twice (count, then fill), the others
// once. The file is outside input: a malformed file gives status 32 with a
// message, a refused definition call status 16.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "core/bounds.h"
#include "core/context.h"
#include "core/entry_checks.h"
#include "api/mps_parse.h"
#include "core/output.h"
#include "runtime/file_path.h"
#include "zoquel.h"

namespace {

enum Section { kName, kObjsense, kRows, kColumns, kRhs, kBounds, kRanges, kQuadObj, kQcmatrix, kNumSections };

// Row types of the constraint rows.
enum RowType { kRowE = 0, kRowL = 1, kRowG = 2, kRowN = 3 };

struct FileCloser {
  void operator()(FILE* f) const { std::fclose(f); }
};

double toNumber(const char* text) { return std::strtod(text, nullptr); }

class MpsReader {
 public:
  MpsReader(ZQ_context* zq, FILE* f) : zq_(zq), in_(f) {}
  int run();

 private:
  // Outcome of reading the next data line of a section.
  enum Next { kEnd, kData, kBad };
  Next nextData();
  bool seekSection(Section s);
  int locateSections();
  int readObjSense();
  int countRows();
  int countColumns();
  void fileRows();
  int readRhs();
  int setConstraintBounds();
  int readColumns();
  int loadNames();
  int readBounds();
  int readRanges();
  int readQuadObj();
  int readQcmatrix();

  // Field of the first (row, value) pair of an RHS or RANGES line: 1 after
  // the set name, 0 when a fixed-format file left the set name blank (2 or 4
  // fields, the first a row); -1 for a line of another shape.
  int firstPair() const {
    if ((fl_.count == 2 || fl_.count == 4) && isRow(fl_.get(0))) return 0;
    if (fl_.count == 3 || fl_.count == 5) return 1;
    return -1;
  }
  int rowIndex(const char* name) const { return gethashindex(rows_, name); }
  int colIndex(const char* name) const { return gethashindex(cols_, name); }
  bool isObjRow(const char* name) const { return haveObj_ && objRow_ == name; }
  bool isRow(const char* name) const { return isObjRow(name) || rowIndex(name) >= 0; }
  // Column index for a quadratic term: an undeclared column gets an index
  // the term call refuses.
  int quadColumn(const char* name) const {
    const int j = colIndex(name);
    return j >= 0 ? j : ncols_;
  }
  int malformed(const char* fmt) {
    zql_printf(zq_, fmt, mpsLineText(in_.line()).c_str());
    return ZQ_MPS_BAD_FILE;
  }

  ZQ_context* zq_;
  MpsLineReader in_;
  MpsFields fl_;
  long pos_[kNumSections] = {};
  bool found_[kNumSections] = {};
  bool qmatrix_ = false;  // the quadratic objective was opened by QMATRIX
  bool haveObj_ = false;
  std::string objRow_;
  int nrows_ = 0;
  int ncols_ = 0;
  std::vector<int> rowType_;
  std::vector<double> rhs_;
  MpsNameTable rows_;
  MpsNameTable cols_;
};

MpsReader::Next MpsReader::nextData() {
  while (in_.next()) {
    const char* line = in_.line();
    if (mpsIsCommentOrEmpty(line)) continue;  // also between two data lines
    if (!mpsIsDataLine(line)) return kEnd;
    splitFields(line, &fl_);
    if (fl_.tooLong) {
      zql_printf(zq_, "ERROR: Field longer than %d characters in MPS file: %s\n", kMpsMaxField,
                 mpsLineText(line).c_str());
      return kBad;
    }
    if (fl_.count > 0) return kData;
  }
  return kEnd;
}

bool MpsReader::seekSection(Section s) {
  if (!found_[s]) return false;
  in_.seek(pos_[s]);
  return true;
}

int MpsReader::locateSections() {
  static const struct {
    const char* word;
    Section section;
  } kHeaders[] = {{"NAME", kName},       {"OBJSENSE", kObjsense}, {"ROWS", kRows},
                  {"COLUMNS", kColumns}, {"RHS", kRhs},           {"BOUNDS", kBounds},
                  {"RANGES", kRanges},   {"QUADOBJ", kQuadObj},   {"QMATRIX", kQuadObj}};
  int current = -1;
  bool ended = false;
  while (in_.next()) {
    const char* line = in_.line();
    if (mpsIsCommentOrEmpty(line) || mpsIsDataLine(line)) continue;
    splitFields(line, &fl_);
    // Only the section word of a header line is read (NAME may carry a
    // long name).
    if (fl_.field[0].size() > size_t(kMpsMaxField))
      return malformed("ERROR: Field longer than 127 characters in MPS file: %s\n");
    const std::string& word = fl_.field[0];
    if (word == "ENDATA" || word == "END") {
      ended = true;
      break;
    }
    bool known = false;
    for (const auto& h : kHeaders) {
      if (word != h.word) continue;
      known = true;
      // OBJSENSE may carry its sense on the header line itself.
      pos_[h.section] = h.section == kObjsense ? in_.lineStart() : in_.nextStart();
      found_[h.section] = true;
      if (h.section == kQuadObj) qmatrix_ = word == "QMATRIX";
      current = h.section;
      break;
    }
    if (known) continue;
    if (word == "QCMATRIX") {
      if (!found_[kQcmatrix]) {
        pos_[kQcmatrix] = in_.lineStart();
        found_[kQcmatrix] = true;
        current = kQcmatrix;
      } else if (current != kQcmatrix) {
        zql_printf(zq_, "ERROR: Quadratic constraints must be contiguously specified\n");
        zql_printf(zq_, "       in MPS file for the Zoquel MPS reader.\n");
        return ZQ_MPS_BAD_FILE;
      }
      continue;
    }
    zql_printf(zq_, "ERROR: MPS flag %s is not supported by Zoquel.\n", word.c_str());
    return ZQ_MPS_BAD_FILE;
  }
  // A file cut short (a partly written or truncated copy) would otherwise
  // load as a smaller model.
  if (!ended) {
    zql_printf(zq_, "ERROR: MPS file ended before its ENDATA line.\n");
    return ZQ_MPS_BAD_FILE;
  }
  return 0;
}

int MpsReader::readObjSense() {
  if (!seekSection(kObjsense)) return 0;
  if (!in_.next()) return ZQ_MPS_BAD_FILE;
  splitFields(in_.line(), &fl_);
  std::string sense;
  if (fl_.count == 2) {
    sense = fl_.field[1];
  } else {
    bool got = false;
    while (in_.next()) {
      if (mpsIsCommentOrEmpty(in_.line())) continue;
      splitFields(in_.line(), &fl_);
      if (fl_.count == 0) continue;
      sense = fl_.field[0];
      got = true;
      break;
    }
    if (!got) return ZQ_MPS_BAD_FILE;
  }
  if (sense == "MAX" || sense == "MAXIMIZE") {
    if (ZQ_set_obj_goal(zq_, 1) != 0) zql_printf(zq_, "WARNING: fail to load objective sense. Set as MINIMIZE\n");
  }
  return 0;
}

// ROWS: the first N row is the objective row, every other row a constraint.
int MpsReader::countRows() {
  int64_t count = 0;
  if (seekSection(kRows)) {
    Next r;
    while ((r = nextData()) == kData) {
      if (fl_.count < 2) return malformed("ERROR: Incorrect ROWS in MPS file: %s\n");
      if (!haveObj_ && fl_.field[0] == "N") {
        haveObj_ = true;
        objRow_ = fl_.field[1];
      } else {
        ++count;
      }
    }
    if (r == kBad) return ZQ_MPS_BAD_FILE;
  }
  if (count > INT_MAX) return malformed("ERROR: Incorrect ROWS in MPS file: %s\n");
  nrows_ = int(count);
  if (ZQ_add_cons(zq_, nrows_, nullptr) != 0) return ZQ_MPS_DEFINITION_FAILED;
  return 0;
}

int MpsReader::countColumns() {
  int64_t count = 0;
  if (seekSection(kColumns)) {
    std::string previous;
    Next r;
    while ((r = nextData()) == kData) {
      if (fl_.count != 3 && fl_.count != 5)
        return malformed("ERROR: invalid number of columns in MPS file: %s\n");
      if (fl_.field[1] == "'MARKER'") continue;
      if (count == 0 || fl_.field[0] != previous) {
        ++count;
        previous = fl_.field[0];
      }
    }
    if (r == kBad) return ZQ_MPS_BAD_FILE;
  }
  if (count > INT_MAX) return malformed("ERROR: invalid number of columns in MPS file: %s\n");
  ncols_ = int(count);
  if (ZQ_add_vars(zq_, ncols_, nullptr) != 0) return ZQ_MPS_DEFINITION_FAILED;
  return 0;
}

// Files the constraint rows in ROWS order (counted exactly as countRows).
void MpsReader::fileRows() {
  rows_ = create_hash_table(nrows_);
  rowType_.assign(size_t(nrows_), kRowE);
  rhs_.assign(size_t(nrows_), 0.0);
  if (!seekSection(kRows)) return;
  bool objSeen = false;
  int i = 0;
  while (i < nrows_ && nextData() == kData) {
    if (!objSeen && haveObj_ && fl_.field[0] == "N") {
      objSeen = true;
      continue;
    }
    const std::string& t = fl_.field[0];
    rowType_[size_t(i)] = t == "L" ? kRowL : t == "G" ? kRowG : t == "N" ? kRowN : kRowE;
    pushname(&rows_, fl_.field[1].c_str(), i);
    ++i;
  }
}

int MpsReader::readRhs() {
  if (!seekSection(kRhs)) return 0;
  Next r;
  while ((r = nextData()) == kData) {
    const int first = firstPair();
    if (first < 0) return malformed("ERROR: Incorrect RHS in MPS file: %s\n");
    for (int k = first; k + 1 < fl_.count; k += 2) {
      const char* row = fl_.get(k);
      const double value = toNumber(fl_.get(k + 1));
      if (isObjRow(row)) {
        if (ZQ_add_obj_constant(zq_, -value) != 0) return ZQ_MPS_DEFINITION_FAILED;
      } else if (const int i = rowIndex(row); i >= 0) {
        rhs_[size_t(i)] = value;
      }
    }
  }
  return r == kBad ? ZQ_MPS_BAD_FILE : 0;
}

int MpsReader::setConstraintBounds() {
  for (int i = 0; i < nrows_; ++i) {
    const double b = rhs_[size_t(i)];
    int rc = 0;
    switch (rowType_[size_t(i)]) {
      case kRowE: rc = ZQ_set_con_eqbnd(zq_, i, b); break;
      case kRowL: rc = ZQ_set_con_upbnd(zq_, i, b); break;
      case kRowG: rc = ZQ_set_con_lobnd(zq_, i, b); break;
      default:
        rc = ZQ_set_con_lobnd(zq_, i, -kZqInfBound);
        if (rc == 0) rc = ZQ_set_con_upbnd(zq_, i, kZqInfBound);
        break;
    }
    if (rc != 0) return ZQ_MPS_DEFINITION_FAILED;
  }
  return 0;
}

int MpsReader::readColumns() {
  cols_ = create_hash_table(ncols_);
  std::vector<int> conRows, conCols, objCols;
  std::vector<double> conVals, objVals;
  if (seekSection(kColumns)) {
    bool integerBlock = false;
    std::string previous;
    int j = -1;
    Next r;
    while ((r = nextData()) == kData) {
      if (fl_.count != 3 && fl_.count != 5) return malformed("ERROR: Uncorrect column in MPS file:\n %s\n.");
      if (fl_.field[1] == "'MARKER'") {
        if (fl_.field[2] == "'INTORG'") integerBlock = true;
        if (fl_.field[2] == "'INTEND'") integerBlock = false;
        continue;
      }
      if (j < 0 || fl_.field[0] != previous) {
        if (j + 1 >= ncols_) return malformed("ERROR: Uncorrect column in MPS file:\n %s\n.");
        ++j;
        previous = fl_.field[0];
        pushname(&cols_, previous.c_str(), j);
        if (integerBlock) {
          if (ZQ_set_var_type(zq_, j, 1) != 0 || ZQ_set_var_lobnd(zq_, j, 0.0) != 0)
            return ZQ_MPS_DEFINITION_FAILED;
        }
      }
      for (int k = 1; k + 1 < fl_.count; k += 2) {
        const char* row = fl_.get(k);
        const double value = toNumber(fl_.get(k + 1));
        if (isObjRow(row)) {
          objCols.push_back(j);
          objVals.push_back(value);
        } else {
          conRows.push_back(rowIndex(row));  // -1 for an undeclared row: the term call refuses it
          conCols.push_back(j);
          conVals.push_back(value);
        }
      }
    }
    if (r == kBad) return ZQ_MPS_BAD_FILE;
  }
  if (!conVals.empty() &&
      ZQ_add_con_linear_struct(zq_, int64_t(conVals.size()), conRows.data(), conCols.data(), conVals.data()) != 0)
    return ZQ_MPS_DEFINITION_FAILED;
  if (objVals.size() > size_t(INT_MAX)) return ZQ_MPS_BAD_FILE;
  if (!objVals.empty() && ZQ_add_obj_linear_struct(zq_, int(objVals.size()), objCols.data(), objVals.data()) != 0)
    return ZQ_MPS_DEFINITION_FAILED;
  return 0;
}

int MpsReader::loadNames() {
  // Entries are filed in index order, so entry k holds index k.
  auto load = [&](const MpsNameTable& table, int count, auto setter) {
    if (count == 0) return 0;
    std::vector<int> index(static_cast<size_t>(count));
    std::vector<const char*> names(static_cast<size_t>(count));
    for (int k = 0; k < count; ++k) {
      index[size_t(k)] = k;
      names[size_t(k)] = table.text.c_str() + table.entries[size_t(k)].offset;
    }
    return setter(zq_, count, index.data(), names.data());
  };
  if (int64_t(cols_.entries.size()) != ncols_ || int64_t(rows_.entries.size()) != nrows_) return ZQ_MPS_BAD_FILE;
  if (load(cols_, ncols_, ZQ_set_var_names) != 0) return ZQ_MPS_DEFINITION_FAILED;
  if (load(rows_, nrows_, ZQ_set_con_names) != 0) return ZQ_MPS_DEFINITION_FAILED;
  return 0;
}

int MpsReader::readBounds() {
  std::vector<char> loGiven(size_t(ncols_), 0), upGiven(size_t(ncols_), 0);
  if (seekSection(kBounds)) {
    Next r;
    while ((r = nextData()) == kData) {
      // (type, set, column, value); a fixed-format file may leave the set
      // name blank: then the second field is the column and the third is not.
      const bool noSet = fl_.count >= 2 && colIndex(fl_.get(1)) >= 0 && colIndex(fl_.get(2)) < 0;
      const char* type = fl_.get(0);
      const int j = colIndex(fl_.get(noSet ? 1 : 2));
      const double value = toNumber(fl_.get(noSet ? 2 : 3));
      const std::string t(type, std::strlen(type) < 2 ? std::strlen(type) : 2);
      const bool knownType = t == "UP" || t == "LO" || t == "MI" || t == "PL" || t == "FX" || t == "FR" ||
                             t == "BV" || t == "LI" || t == "UI";
      if (!knownType || j < 0) {
        zql_printf(zq_, "ERROR: parsing MPS file: %s is not a valid identifier for bounds\n", type);
        return ZQ_MPS_BAD_FILE;
      }
      char& lo = loGiven[size_t(j)];
      char& up = upGiven[size_t(j)];
      int rc = 0;
      if (t == "UP") {
        rc = ZQ_set_var_upbnd(zq_, j, value);
        if (rc == 0 && value < 0.0 && !lo) {
          // A negative upper bound with no lower bound given leaves the
          // column unbounded below (the default lower bound 0 would make it
          // empty).
          zql_printf(zq_,
                     "WARNING: Column %s has a negative upper bound and no lower bound; its lower bound is "
                     "-infinity.\n",
                     cols_.text.c_str() + cols_.entries[size_t(j)].offset);
          rc = ZQ_set_var_lobnd(zq_, j, -kZqInfBound);
          lo = 1;
        }
        up = 1;
      } else if (t == "LO") {
        rc = ZQ_set_var_lobnd(zq_, j, value);
        lo = 1;
      } else if (t == "MI") {
        rc = ZQ_set_var_lobnd(zq_, j, -kZqInfBound);
        if (rc == 0) rc = ZQ_set_var_upbnd(zq_, j, 0.0);
        lo = up = 1;
      } else if (t == "PL") {
        rc = ZQ_set_var_lobnd(zq_, j, 0.0);
        if (rc == 0) rc = ZQ_set_var_upbnd(zq_, j, kZqInfBound);
        lo = up = 1;
      } else if (t == "FX") {
        rc = ZQ_set_var_fxbnd(zq_, j, value);
        lo = up = 1;
      } else if (t == "FR") {
        rc = ZQ_set_var_lobnd(zq_, j, -kZqInfBound);
        if (rc == 0) rc = ZQ_set_var_upbnd(zq_, j, kZqInfBound);
        lo = up = 1;
      } else if (t == "BV") {
        rc = ZQ_set_var_type(zq_, j, 1);
        if (rc == 0) rc = ZQ_set_var_lobnd(zq_, j, 0.0);
        if (rc == 0) rc = ZQ_set_var_upbnd(zq_, j, 1.0);
        lo = up = 1;
      } else if (t == "LI") {
        // The other bound takes its default only when no line gave it.
        rc = ZQ_set_var_type(zq_, j, 1);
        if (rc == 0) rc = ZQ_set_var_lobnd(zq_, j, value);
        if (rc == 0 && !up) rc = ZQ_set_var_upbnd(zq_, j, kZqInfBound);
        lo = up = 1;
      } else {  // UI
        rc = ZQ_set_var_type(zq_, j, 1);
        if (rc == 0) rc = ZQ_set_var_upbnd(zq_, j, value);
        if (rc == 0 && !lo) rc = ZQ_set_var_lobnd(zq_, j, 0.0);
        lo = up = 1;
      }
      if (rc != 0) return ZQ_MPS_DEFINITION_FAILED;
    }
    if (r == kBad) return ZQ_MPS_BAD_FILE;
  }
  // Defaults of the bounds no line gave.
  for (int j = 0; j < ncols_; ++j) {
    const bool lo = loGiven[size_t(j)], up = upGiven[size_t(j)];
    if (lo && up) continue;
    int type = 0;
    int rc = ZQ_get_var_type(zq_, j, &type);
    if (rc == 0 && !lo) rc = ZQ_set_var_lobnd(zq_, j, 0.0);
    if (rc == 0 && !up) rc = ZQ_set_var_upbnd(zq_, j, lo || type == 0 ? kZqInfBound : 1.0);
    if (rc != 0) return ZQ_MPS_DEFINITION_FAILED;
  }
  return 0;
}

int MpsReader::readRanges() {
  if (!seekSection(kRanges)) return 0;
  Next r;
  while ((r = nextData()) == kData) {
    const int first = firstPair();
    if (first < 0 || rowIndex(fl_.get(first)) < 0) return malformed("ERROR: Uncorrect RANGE in MPS file %s.\n");
    for (int k = first; k + 1 < fl_.count; k += 2) {
      const int i = rowIndex(fl_.get(k));
      if (i < 0) continue;
      const double R = toNumber(fl_.get(k + 1));
      const double b = rhs_[size_t(i)];
      const double absR = R < 0 ? -R : R;
      int rc = 0;
      switch (rowType_[size_t(i)]) {
        case kRowE: rc = R > 0 ? ZQ_set_con_upbnd(zq_, i, b + R) : ZQ_set_con_lobnd(zq_, i, b + R); break;
        case kRowL: rc = ZQ_set_con_lobnd(zq_, i, b - absR); break;
        case kRowG: rc = ZQ_set_con_upbnd(zq_, i, b + absR); break;
        default: break;
      }
      if (rc != 0) return ZQ_MPS_DEFINITION_FAILED;
    }
  }
  return r == kBad ? ZQ_MPS_BAD_FILE : 0;
}

// QUADOBJ lists one triangle of Q in the objective term 1/2 x'Qx, QMATRIX
// the whole of Q.
int MpsReader::readQuadObj() {
  if (!seekSection(kQuadObj)) return 0;
  std::vector<int> v1, v2;
  std::vector<double> coefs;
  Next r;
  while ((r = nextData()) == kData) {
    if (fl_.count != 3)
      return malformed(qmatrix_ ? "ERROR: Incorrect QMATRIX in MPS file: %s\n"
                                : "ERROR: Incorrect QUADOBJ in MPS file: %s\n");
    const double q = toNumber(fl_.get(2));
    const bool diagonal = fl_.field[0] == fl_.field[1];
    v1.push_back(quadColumn(fl_.get(0)));
    v2.push_back(quadColumn(fl_.get(1)));
    coefs.push_back(qmatrix_ || diagonal ? q / 2 : q);
  }
  if (r == kBad) return ZQ_MPS_BAD_FILE;
  if (!coefs.empty() &&
      ZQ_add_obj_quadratic_struct(zq_, int64_t(coefs.size()), v1.data(), v2.data(), coefs.data()) != 0)
    return ZQ_MPS_DEFINITION_FAILED;
  return 0;
}

// One block per quadratic constraint: the constraint's body gets x'Qx with
// Q as listed.
int MpsReader::readQcmatrix() {
  if (!seekSection(kQcmatrix)) return 0;
  bool failed = false;
  while (in_.next()) {
    const char* line = in_.line();
    if (mpsIsCommentOrEmpty(line)) continue;
    splitFields(line, &fl_);
    if (fl_.count == 0 || fl_.field[0] != "QCMATRIX") break;
    const int row = rowIndex(fl_.get(1));
    std::vector<int> v1, v2;
    std::vector<double> coefs;
    Next r;
    while ((r = nextData()) == kData) {
      if (fl_.count != 3) return malformed("ERROR: Incorrect QCMATRIX in MPS file: %s\n");
      v1.push_back(quadColumn(fl_.get(0)));
      v2.push_back(quadColumn(fl_.get(1)));
      coefs.push_back(toNumber(fl_.get(2)));
    }
    if (r == kBad) return ZQ_MPS_BAD_FILE;
    if (!coefs.empty() &&
        ZQ_add_con_quadratic_struct_one(zq_, int64_t(coefs.size()), row, v1.data(), v2.data(), coefs.data()) != 0)
      failed = true;
    if (r == kEnd && in_.line()[0] != '\0') in_.seek(in_.lineStart());  // the next header is read again
    else break;
  }
  return failed ? ZQ_MPS_DEFINITION_FAILED : 0;
}

int MpsReader::run() {
  if (int s = locateSections()) return s;
  if (int s = readObjSense()) return s;
  if (int s = countRows()) return s;
  if (int s = countColumns()) return s;
  fileRows();
  if (int s = readRhs()) return s;
  if (int s = setConstraintBounds()) return s;
  if (int s = readColumns()) return s;
  if (int s = loadNames()) return s;
  if (int s = readBounds()) return s;
  if (int s = readRanges()) return s;
  if (int s = readQuadObj()) return s;
  if (int s = readQcmatrix()) return s;
  return ZQ_MPS_OK;
}

}  // namespace

int ZQ_load_mps_file(ZQ_context_ptr zq, const char* fileName) {
  if (zql_magic_check(zq, 0, "ZQ_load_mps_file")) return ZQ_RC_BAD_CONTEXT;
  if (zq->app_n > 0 || zq->app_m > 0) {
    zql_printf(zq, "ERROR: Problem zc should be empty\n");
    return ZQ_MPS_NOT_EMPTY;
  }
  std::unique_ptr<FILE, FileCloser> file(zqOpenInputFile(fileName));
  if (!file) {
    zql_printf(zq, "ERROR: file %s not found.\n", fileName ? fileName : "(null)");
    return ZQ_MPS_BAD_FILE;
  }
  // The reader's own work memory: running out of it returns -503.
  return zqGuard(zq, "ZQ_load_mps_file", [&] {
    MpsReader reader(zq, file.get());
    return reader.run();
  });
}
