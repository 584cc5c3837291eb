// A hand-built active-set block for the working-set systems, the steps and
// the EQP: n variables with bounds, one-sided rows (equalities first) with
// their Jacobian, a stored Hessian and a chosen working set, on a context
// whose output is collected.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "active/active_block.h"
#include "active/eqp.h"
#include "active/lp_library.h"
#include "active/sqp_qp.h"
#include "active/working_set.h"
#include "active/ws_linsolver.h"
#include "active/ws_systems.h"
#include "core/context.h"
#include "options/option_rows.h"
#include "zoquel.h"

namespace ws_test {

// This is the largest finite double, not an IEEE infinity; a bound counts as present only when it
// is strictly inside this value.
inline constexpr double kInf = 1.7976931348623157e308;

// Block shifts Jacobian indices to 1-based for the solver arrays but passes Hessian indices on
// unchanged.
struct Entry {
  int row, col;  // 0-based
  double val;
};

// The bounds need n entries because Block indexes them directly. Empty x, c or g are replaced by
// zeros, and an empty hess means a model without curvature.
struct Model {
  int n = 0, mE = 0, mI = 0;
  std::vector<Entry> jac;    // rows x variables
  std::vector<Entry> hess;   // one triangle
  std::vector<double> xlo, xup, x, c, g;
};

// x in R^3: equality row x0 + x1 + x2 (value -3), inequality row x0 - x1
// (value -1), x2 >= 0 with x2 = -0.5; Hessian 2I.
inline Model threeVars() {
  // The row values in c are given directly and are not computed from x. The least-norm step that
  // lifts the equality row from -3 to zero is (1, 1, 1), which the step tests rely on.
  Model m;
  m.n = 3;
  m.mE = 1;
  m.mI = 1;
  m.jac = {{0, 0, 1}, {0, 1, 1}, {0, 2, 1}, {1, 0, 1}, {1, 1, -1}};
  m.hess = {{0, 0, 2}, {1, 1, 2}, {2, 2, 2}};
  m.xlo = {-kInf, -kInf, 0};
  m.xup = {kInf, kInf, kInf};
  m.x = {0, 0, -0.5};
  m.c = {-3, -1};
  m.g = {0, 0, 0};
  return m;
}

// x in R^2 at 0 with the inequality row x0 >= 0 (value 0); bounds
// xlo0 <= x0 and x1 <= xup1.
inline Model rowOnX0(double xlo0, double xup1) {
  Model m;
  m.n = 2;
  m.mI = 1;
  m.jac = {{0, 0, 1}};
  m.xlo = {xlo0, -kInf};
  m.xup = {kInf, xup1};
  m.x = {0, 0};
  m.c = {0};
  m.g = {0, 0};
  return m;
}

inline int collect(const char* s, void* user) {
  // The user pointer is the log of the Block that installed the callback, so output pieces are
  // joined in the order they are printed.
  static_cast<std::string*>(user)->append(s);
  return 0;
}

// Owns the context and the storage behind the raw pointers in the active-set structure. A test
// builds it, picks the working set with work(), calls formAndFactor() if the step needs the
// factorization, and sets fields of a directly in between.
class Block {
 public:
  // code: 1/4 MA27, 5 MA57, 6 sparse back end, 3 dense QR.
  Block(const Model& m, int code, const char* algorithm = "sqp") : m_(m) {
    ZQ_new(&zq);
    ZQ_set_puts_callback(zq, collect, &log);
    zq->act = &a;
    const int n = m.n, rows = m.mE + m.mI;
    zq->eff.algorithm = optWord("algorithm", "sqp");
    if (std::string(algorithm) == "active") zq->eff.algorithm = optWord("algorithm", "active");
    zq->eff.hessopt = optWord("hessopt", "exact");
    zq->opt.opttol = 1e-8;
    a.n = n;
    a.rows = rows;
    a.mE = m.mE;
    a.mI = m.mI;
    a.aug_solver = code;
    a.ws_tol = 1e-8;
    a.nu = 1.0;
    a.lp_nnzJ = int64_t(m.jac.size());
    // Room for all Jacobian entries plus one per variable for working bounds: threeVars gives 5 +
    // 3 = 8. Its system order is 2 * 3 + 2 = 8 as well.
    a.aw_cap = a.lp_nnzJ + n;
    a.sys_order = int64_t(2) * n + rows;
    a.aug_nnz = a.kkt_nnz = int64_t(m.hess.size()) + 2 * a.aw_cap + 3 * n + rows;
    // The context gets pointers to these copies, so changing the model after construction has no
    // effect.
    xlo = m.xlo;
    xup = m.xup;
    zq->app_xLoBnds = xlo.data();
    zq->app_xUpBnds = xup.data();
    for (const Entry& e : m.jac) {
      jrow.push_back(e.row + 1);
      jcol.push_back(e.col + 1);
      jval.push_back(e.val);
    }
    for (const Entry& e : m.hess) {
      hrow.push_back(e.row);
      hcol.push_back(e.col);
      hval.push_back(e.val);
    }
    // The working-set systems read the host arrays, the products the
    // presolved ones: both are the same model here.
    zq->hess = zq->pre_hess = hval.data();
    // The pointers are taken only after the loops above have finished, since a growing vector may
    // move its buffer.
    zq->hess_index_rows = zq->pre_hess_index_rows = hrow.data();
    zq->hess_index_cols = zq->pre_hess_index_cols = hcol.data();
    zq->pre_nnzH = int64_t(hval.size());
    auto vec = [](std::vector<double>& v, size_t k, const std::vector<double>& init = {}) {
      // At least one element is allocated, so the pointer is usable even when there are no rows.
      v = init.empty() ? std::vector<double>(std::max<size_t>(k, 1)) : init;
      return v.data();
    };
    a.x = vec(x, n, m.x);
    a.c = vec(c, rows, m.c);
    a.g = vec(g, n, m.g);
    for (auto* p : {&a.dN, &a.dC, &a.dEQP, &a.dSOC, &a.d, &a.seg, &a.geqp, &a.hv, &a.trial, &a.wn2, &a.dLP})
      *p = store(std::max(n, 1) * 2 + rows + 1);
    for (auto* p : {&a.cl, &a.ap, &a.cu}) *p = store(std::max(rows, 1));
    a.wr = store(rows + 2 * n + 1);
    a.step_work = store(std::max(n, 1));
    for (auto* p : {&a.stop_c, &a.stop_work}) *p = store(n + rows + 1);
    for (auto* p : {&a.ws_rhs}) *p = store(2 * n + rows + 1);
    for (auto* p : {&a.y_ws, &a.lamE}) *p = store(n + rows + 1);
    a.cg_work = store(int(eqpCgWorkLength(n, rows)));
    wmark.assign(std::max(rows, 1), 0);
    bmark.assign(std::max(n, 1), 0);
    hit.assign(std::max(n, 1), 0);
    a.wmark = wmark.data();
    a.bnd_mark = bmark.data();
    a.new_hit = hit.data();
    for (int i = 0; i < n; ++i) {
      const bool lo = m.xlo[i] > -kInf, up = m.xup[i] < kInf;
      // Type 0 is free, 1 has a lower bound only, 2 an upper bound only, 3 both, and 4 is fixed by
      // equal bounds. For threeVars this gives 0, 0, 1.
      varType.push_back(lo && up ? (m.xlo[i] == m.xup[i] ? 4 : 3) : lo ? 1 : up ? 2 : 0);
    }
    a.varType = varType.data();
    a.lam = store(n + rows);
    for (auto* p : {&a.plambda, &a.lamNoPen, &a.lamLP, &a.lp_redcost, &a.lp_rowmult, &a.l1g}) *p = store(n + rows + 1);
    for (auto* p : {&a.sv_dN, &a.sv_dEQP, &a.sv_seg}) *p = store(n);
    svw.assign(std::max(rows, 1), 0);
    svb.assign(std::max(n, 1), 0);
    a.sv_wmark = svw.data();
    a.sv_bmark = svb.data();
    vmark.assign(std::max(rows, 1), 0);
    a.vmark = vmark.data();
    violWork.assign(std::max(rows, 1), 0);
    a.viol_work = violWork.data();
    wmirror.assign(std::max(rows, 1), 0);
    a.wmirror = wmirror.data();
    for (auto* p : {&a.ext_dN, &a.ext_dEQP, &a.ext_seg}) *p = store(n);
    a.ext_len = store(n + rows);
    extIdx.assign(std::max(n + rows, 1), 0);
    extW.assign(std::max(rows, 1), 0);
    extB.assign(std::max(n, 1), 0);
    a.ext_idx = extIdx.data();
    a.ext_wmark = extW.data();
    a.ext_bmark = extB.data();
    a.jrow = jrow.data();
    a.jcol = jcol.data();
    a.jval = jval.data();
    awv.assign(a.aw_cap + 1, 0.0);
    awp.assign(a.aw_cap + 1, 0);
    awc.assign(a.aw_cap + 1, 0);
    a.aw_val = awv.data();
    a.aw_pos = awp.data();
    a.aw_col = awc.data();
    // The solver set-up runs last, once the dimensions, the solver code and the array pointers are
    // in place.
    slqpSolverControls(zq);
    slqpSolverArrays(zq);
  }
  ~Block() {
    // The releases receive only the context, so they run while the active-set structure is still
    // attached to it.
    qpReleaseKept(zq);
    zqLpHandlesRelease(zq);
    slqpSystemsRelease(zq);
    slqpSolverRelease(zq);
    // These pointers lead to members of this object, not to memory of the context, so they are
    // detached before the context is freed.
    zq->act = nullptr;
    zq->app_xLoBnds = zq->app_xUpBnds = nullptr;
    zq->hess = zq->pre_hess = nullptr;
    zq->hess_index_rows = zq->hess_index_cols = nullptr;
    zq->pre_hess_index_rows = zq->pre_hess_index_cols = nullptr;
    zq->pre_nnzH = 0;
    ZQ_free(&zq);
  }
  // A copy would hold pointers into the original's vectors, and both destructors would free the
  // same context.
  Block(const Block&) = delete;
  Block& operator=(const Block&) = delete;

  // Working rows (0-based, equalities first) and bound marks per variable.
  void work(const std::vector<int>& rowsIn, const std::vector<int>& bounds) {
    // Each call replaces the previous working set, so marks and counts start from zero. Row
    // indices must be below the number of rows, as they are used unchecked.
    std::fill(wmark.begin(), wmark.end(), 0);
    a.neqw = a.nineqw = a.nbnds = 0;
    int pos = 0;
    std::fill(wmirror.begin(), wmirror.end(), 0);
    for (int r : rowsIn) {
      // The mark is the 1-based position in rowsIn, and 0 means not working. For threeVars,
      // work({0}, {}) gives marks (1, 0), neqw = 1 and nwork = 1.
      wmark[r] = ++pos;
      wmirror[r] = -1;
      (r < a.mE ? a.neqw : a.nineqw) += 1;
    }
    for (int i = 0; i < a.n; ++i) {
      // A bounds list shorter than n is allowed; the remaining variables get mark 0.
      bmark[i] = i < int(bounds.size()) ? bounds[i] : 0;
      if (bmark[i]) ++a.nbnds;
    }
    a.nwork = a.neqw + a.nineqw + a.nbnds;
    // Runs after the marks and counts are complete, because the working-set matrix is rebuilt from
    // them.
    updateAwork(zq);
  }
  void formAndFactor() {
    // Needs a working set chosen by work() beforehand, and the system must be formed before it is
    // factored.
    slqpAUGform(zq, 0);
    slqpAUGfactor(zq, 0);
  }

  ZQ_context* zq = nullptr;
  ZqActiveSet a{};
  std::string log;
  std::vector<double> x, c, g, xlo, xup;

 private:
  double* store(int k) {
    // Growing the pool moves the inner vectors but not their heap buffers, so pointers handed out
    // earlier stay valid. Contents start at zero, and k = 0 still yields one element.
    pool_.emplace_back(std::max(k, 1), 0.0);
    return pool_.back().data();
  }
  Model m_;
  std::vector<std::vector<double>> pool_;
  std::vector<int> svw, svb, varType, vmark, wmark, bmark, hit, jrow, jcol, hrow, hcol, awp, awc;
  std::vector<int> wmirror, extIdx, extW, extB, violWork;
  std::vector<double> jval, hval, awv;
};

}  // namespace ws_test
