// ZQ_write_mps_file: writes the linear and quadratic parts of a
// current-interface model as an MPS file that ZQ_load_mps_file reads back
// into the same model: goal, objective constant, linear and quadratic terms,
// one- and two-sided constraints, bounds and integrality. Parts given by
// evaluation callbacks, L2-norm terms, residuals, complementarity and the
// per-item attributes are not written.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "core/bounds.h"
#include "core/context.h"
#include "core/entry_checks.h"
#include "model/linear_structure.h"
#include "model/model.h"
#include "model/quadratic_structure.h"
#include "core/output.h"
#include "runtime/sort.h"
#include "zoquel.h"

namespace {

bool sameDouble(double a, double b) { return a == b && std::signbit(a) == std::signbit(b); }

// The shortest text that reads back as exactly v; values that six
// significant digits give exactly look as "%g" writes them.
std::string numberText(double v) {
  char buf[40];
  for (int p = 6; p <= 17; ++p) {
    std::snprintf(buf, sizeof buf, "%.*g", p, v);
    if (sameDouble(std::strtod(buf, nullptr), v)) break;
  }
  return buf;
}

// Lines of the file, written through one stream; a failed write is
// remembered and reported when the file is closed.
class MpsOut {
 public:
  explicit MpsOut(FILE* f) : f_(f) {}
  void text(const char* s) { std::fputs(s, f_); }
  // A name left-aligned in 10 characters; a longer one is followed by one
  // blank so that it never runs into the next field.
  void name(const std::string& s) {
    std::fputs(s.c_str(), f_);
    if (s.size() < 10) {
      std::fprintf(f_, "%*s", int(10 - s.size()), "");
    } else {
      std::fputc(' ', f_);
    }
  }
  void value(double v) { std::fprintf(f_, "%s\n", numberText(v).c_str()); }
  bool failed() const { return std::ferror(f_) != 0; }

 private:
  FILE* f_;
};

// The names the file uses: stored names where they exist, else the
// generated ones (X%d, C%d, OBJ), each made unique against the stored names
// by a suffix.
class NameSet {
 public:
  NameSet(const ZQ_context* zq) {
    const int n = zq->app_n, m = zq->app_m;
    const bool useVar = zq->names_given && zq->var_names;
    const bool useCon = zq->names_given && zq->con_names;
    vars_.resize(size_t(n));
    cons_.resize(size_t(m));
    for (int j = 0; j < n; ++j)
      if (useVar && zq->var_names[j] && zq->var_names[j][0]) taken_.insert(vars_[size_t(j)] = zq->var_names[j]);
    for (int i = 0; i < m; ++i)
      if (useCon && zq->con_names[i] && zq->con_names[i][0]) taken_.insert(cons_[size_t(i)] = zq->con_names[i]);
    obj_ = unique("OBJ");
    for (int j = 0; j < n; ++j)
      if (vars_[size_t(j)].empty()) vars_[size_t(j)] = unique(generated('X', j));
    for (int i = 0; i < m; ++i)
      if (cons_[size_t(i)].empty()) cons_[size_t(i)] = unique(generated('C', i));
  }
  const std::string& var(int j) const { return vars_[size_t(j)]; }
  const std::string& con(int i) const { return cons_[size_t(i)]; }
  const std::string& obj() const { return obj_; }

 private:
  static std::string generated(char letter, int index) {
    char buf[24];
    std::snprintf(buf, sizeof buf, "%c%d", letter, index);
    return buf;
  }
  std::string unique(const std::string& base) {
    std::string s = base;
    char suffix[24];
    for (int k = 1; taken_.count(s); ++k) {
      std::snprintf(suffix, sizeof suffix, "_%d", k);
      s.assign(base).append(suffix);
    }
    taken_.insert(s);
    return s;
  }
  std::unordered_set<std::string> taken_;
  std::vector<std::string> vars_, cons_;
  std::string obj_;
};

// How a constraint is written: its row type, right-hand side and range.
struct RowForm {
  char type;
  double rhs;
  bool ranged = false;
  double range = 0.0;
};

// A two-sided row [lo, up] as a G row with right-hand side lo and range R,
// read back as [lo, lo + |R|]: R is chosen so that lo + R gives up exactly.
RowForm twoSided(double lo, double up) {
  double R = up - lo;
  for (int step = 0; step < 8 && std::isfinite(R) && lo + R != up; ++step)
    R = lo + R < up ? std::nextafter(R, kZqInfBound) : std::nextafter(R, -kZqInfBound);
  return {'G', lo, true, R};
}

RowForm rowForm(double lo, double up) {
  if (lo == up) return {'E', lo};
  if (lo == -kZqInfBound) return {'L', up};
  if (up == kZqInfBound) return {'G', lo};
  return twoSided(lo, up);
}

// Permutation of `count` entries ordered by their variable (stable).
std::vector<int64_t> byVariable(const int* vars, int64_t count, int n) {
  std::vector<int64_t> perm(size_t(count > 0 ? count : 1)), bucket(size_t(n > 0 ? n : 1));
  std::vector<int> sorted(size_t(count > 0 ? count : 1));
  if (count > 0 && n > 0) icountingsort0_nnz(vars, sorted.data(), perm.data(), bucket.data(), n, count);
  perm.resize(size_t(count));
  return perm;
}

int writeModel(ZQ_context* zq, FILE* f, const char* fileName) {
  const ZqModel* model = zq->model;
  const ZqLinear* lin = model->lin;
  const ZqQuad* quad = model->quad;
  const ZqJacList& J = model->jac;
  const ZqHessList& H = model->hess;
  const int n = zq->app_n, m = zq->app_m;
  const NameSet names(zq);
  MpsOut out(f);

  out.text("*   DUMP LP SUBPROBLEM IN MPS FORMAT\n");
  std::fprintf(f, "NAME          %s\n", fileName);
  if (zq->obj_goal == 1) out.text("OBJSENSE\n    MAX\n");

  std::vector<RowForm> rows;
  rows.reserve(size_t(m));
  for (int i = 0; i < m; ++i) rows.push_back(rowForm(zq->con_lo_bnds[i], zq->con_up_bnds[i]));
  out.text("ROWS\n");
  std::fprintf(f, " N  %s\n", names.obj().c_str());
  for (int i = 0; i < m; ++i) std::fprintf(f, " %c  %s\n", rows[size_t(i)].type, names.con(i).c_str());

  // Linear constraint terms: the entries of the last load that were linear,
  // and the linear entries added since.
  std::vector<int> linVars;
  std::vector<int64_t> linAt;
  for (int64_t k = 0; k < J.total; ++k) {
    const bool linear = k < lin->con_nnz_at_solve || (J.kinds && J.kinds[k] == kEntryLinear);
    if (!linear || J.vars[k] < 0 || J.vars[k] >= n || J.cons[k] < 0 || J.cons[k] >= m) continue;
    linVars.push_back(J.vars[k]);
    linAt.push_back(k);
  }
  const std::vector<int64_t> conOrder = byVariable(linVars.data(), int64_t(linVars.size()), n);
  const std::vector<int64_t> objOrder = byVariable(lin->obj_vars, lin->obj_nnz, n);

  out.text("COLUMNS\n");
  size_t oc = 0, cc = 0;
  bool inMarker = false;
  for (int j = 0; j < n; ++j) {
    const bool integer = zq->var_types[j] != 0;
    if (integer != inMarker) {
      out.text(integer ? "    MARKER                 'MARKER'                 'INTORG'\n"
                       : "    MARKER                 'MARKER'                 'INTEND'\n");
      inMarker = integer;
    }
    bool wrote = false;
    for (; oc < objOrder.size() && lin->obj_vars[objOrder[oc]] == j; ++oc, wrote = true) {
      out.text("    ");
      out.name(names.var(j));
      out.name(names.obj());
      out.value(lin->obj_coefs[objOrder[oc]]);
    }
    for (; cc < conOrder.size() && linVars[size_t(conOrder[cc])] == j; ++cc, wrote = true) {
      const int64_t k = linAt[size_t(conOrder[cc])];
      out.text("    ");
      out.name(names.var(j));
      out.name(names.con(J.cons[k]));
      out.value(J.vals[k]);
    }
    if (!wrote) {
      // Every column is declared in COLUMNS, also one without terms.
      out.text("    ");
      out.name(names.var(j));
      out.name(names.obj());
      out.value(0.0);
    }
  }
  if (inMarker) out.text("    MARKER                 'MARKER'                 'INTEND'\n");

  // Quadratic terms as stored: a at (i, j) for a*xi*xj, 2a at (i, i) for a*xi^2.
  auto isQuadratic = [&](int64_t k) {
    return (!H.kinds || H.kinds[k] == kEntryQuadratic) && H.rows[k] >= 0 && H.cols[k] < n && H.rows[k] <= H.cols[k];
  };
  if (quad->obj_nnz > 0) {
    out.text("QUADOBJ\n");
    for (int64_t k = 0; k < H.total; ++k) {
      if (!isQuadratic(k) || H.owners[k] != -1) continue;
      out.text("    ");
      out.name(names.var(H.rows[k]));
      out.name(names.var(H.cols[k]));
      out.value(H.vals[k]);
    }
  }
  for (int i = 0; i < m; ++i) {
    if (!quad->con_flags || !quad->con_flags[i]) continue;
    std::fprintf(f, "QCMATRIX %s\n", names.con(i).c_str());
    for (int64_t k = 0; k < H.total; ++k) {
      if (!isQuadratic(k) || H.owners[k] != i) continue;
      out.text("    ");
      out.name(names.var(H.rows[k]));
      out.name(names.var(H.cols[k]));
      out.value(H.rows[k] == H.cols[k] ? H.vals[k] / 2 : H.vals[k]);
    }
  }

  out.text("RHS\n");
  const double objConst = model->obj_const[0];
  if (objConst != 0.0) {
    out.text("    RHS       ");
    out.name(names.obj());
    out.value(-objConst);
  }
  for (int i = 0; i < m; ++i) {
    out.text("    RHS       ");
    out.name(names.con(i));
    out.value(rows[size_t(i)].rhs);
  }
  bool anyRange = false;
  for (int i = 0; i < m; ++i) {
    if (!rows[size_t(i)].ranged) continue;
    if (!anyRange) out.text("RANGES\n");
    anyRange = true;
    out.text("    RNG       ");
    out.name(names.con(i));
    out.value(rows[size_t(i)].range);
  }

  out.text("BOUNDS\n");
  auto line = [&](const char* type, int j) { std::fprintf(f, " %s BND       %s\n", type, names.var(j).c_str()); };
  auto valueLine = [&](const char* type, int j, double v) {
    std::fprintf(f, " %s BND       ", type);
    out.name(names.var(j));
    out.value(v);
  };
  for (int j = 0; j < n; ++j) {
    const double lo = zq->app_xLoBnds[j], up = zq->app_xUpBnds[j];
    const int type = zq->var_types[j];
    if (lo == -kZqInfBound && up == kZqInfBound) {
      line("FR", j);
    } else if (lo == -kZqInfBound && sameDouble(up, 0.0)) {
      line("MI", j);
    } else if (sameDouble(lo, up)) {
      valueLine("FX", j, lo);
    } else if (lo == -kZqInfBound) {
      line("MI", j);
      valueLine("UP", j, up);
    } else if (type == 2 && sameDouble(lo, 0.0) && up == 1.0) {
      line("BV", j);
    } else if (type != 0) {
      // Integer columns get both bounds (their defaults differ).
      valueLine("LO", j, lo);
      valueLine("UP", j, up);
    } else {
      // A negative upper bound without a lower bound line would read as
      // unbounded below.
      if (!sameDouble(lo, 0.0) || up < 0.0) valueLine("LO", j, lo);
      if (up != kZqInfBound) valueLine("UP", j, up);
    }
  }
  out.text("ENDATA\n");
  return out.failed() ? ZQ_RC_OPEN_FILE_ERR : 0;
}

}  // namespace

int ZQ_write_mps_file(ZQ_context_ptr zq, const char* fileName) {
  const char* fn = "ZQ_write_mps_file";
  if (zql_magic_check(zq, 0, fn)) return ZQ_RC_BAD_CONTEXT;
  if (!fileName) {
    zql_printf(zq, "ERROR: Parameter fileName passed to %s() is NULL.\n", fn);
    return ZQ_RC_NULL_POINTER;
  }
  if (!zq->zq_initialized || !zq->model) {
    zql_printf(zq, "ERROR: ZQ_new*() must be called before calling %s().\n", fn);
    return ZQ_RC_ILLEGAL_CALL;
  }
  // No lock: the writer only reads, and a host routine may call it during a
  // solve, which holds the context mutex.
  return zqGuard(zq, fn, [&] {
    FILE* f = openOutputFile(zq, fileName, 1, -1);
    if (!f) {
      zql_printf(zq, "*** Could not open '%s' for output.\n", fileName);
      return ZQ_RC_OPEN_FILE_ERR;
    }
    int rc = ZQ_RC_OPEN_FILE_ERR;
    try {
      rc = writeModel(zq, f, fileName);
    } catch (...) {
      std::fclose(f);
      throw;
    }
    if (std::fclose(f) != 0) rc = ZQ_RC_OPEN_FILE_ERR;
    return rc;
  });
}
