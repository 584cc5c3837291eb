// The reference solver's model interface over a parsed bench model, and one
// run of it (see minlp_bonmin.h).
#include "minlp_bonmin.h"

#include <BonBonminSetup.hpp>
#include <BonCbc.hpp>
#include <BonTMINLP.hpp>

#include <algorithm>
#include <chrono>
#include <map>
#include <vector>

namespace minlp {

namespace {

using Ipopt::Index;
using Ipopt::Number;

// Hands a parsed Model to Bonmin through its callback interface, minimising throughout. The
// Jacobian pattern is fixed at construction from the rows' sorted vars, and the Hessian pattern is
// the reader's m.hess. The evaluation methods add into those same positions. The model is held by
// reference, so it has to outlive this object.
class PeerModel : public Bonmin::TMINLP {
 public:
  explicit PeerModel(const Model& m) : m_(m) {
    for (int r = 0; r < m.numRows(); ++r)
      for (const int j : m.rows[size_t(r)].vars) {
        jacRow_.push_back(r);
        jacCol_.push_back(j);
      }
    // jacAt_ holds the first Jacobian entry of each row. The walk runs backwards so that the
    // smallest entry number is written last: rows of 2 and 3 variables give jacAt_ {0, 2}. A row
    // without variables keeps 0.
    jacAt_.assign(size_t(m.numRows()), 0);
    for (size_t e = jacRow_.size(); e-- > 0;) jacAt_[size_t(jacRow_[e])] = long(e);
  }

  bool get_nlp_info(Index& n, Index& m, Index& nnzJ, Index& nnzH, Ipopt::TNLP::IndexStyleEnum& style) override {
    n = m_.numVars();
    m = m_.numRows();
    nnzJ = Index(jacRow_.size());
    nnzH = Index(m_.hess.size());
    // C_STYLE means zero-based indices, as the reader's variable and row numbers are.
    style = Ipopt::TNLP::C_STYLE;
    return true;
  }
  bool get_variables_types(Index n, VariableType* t) override {
    for (Index j = 0; j < n; ++j)
      t[j] = m_.type[size_t(j)] == kBinary ? BINARY : m_.type[size_t(j)] == kInteger ? INTEGER : CONTINUOUS;
    return true;
  }
  bool get_variables_linearity(Index n, Ipopt::TNLP::LinearityType* t) override {
    for (Index j = 0; j < n; ++j) t[j] = Ipopt::TNLP::LINEAR;
    // A variable counts as nonlinear as soon as one row has it in a nonlinear term, even if it is
    // linear elsewhere.
    for (const Row& r : m_.rows)
      for (const int j : r.nlVars) t[j] = Ipopt::TNLP::NON_LINEAR;
    return true;
  }
  bool get_constraints_linearity(Index m, Ipopt::TNLP::LinearityType* t) override {
    for (Index r = 0; r < m; ++r)
      t[r] = m_.rows[size_t(r)].nl.empty() ? Ipopt::TNLP::LINEAR : Ipopt::TNLP::NON_LINEAR;
    return true;
  }
  bool get_bounds_info(Index n, Number* xl, Number* xu, Index m, Number* gl, Number* gu) override {
    for (Index j = 0; j < n; ++j) {
      xl[j] = m_.lo[size_t(j)];
      xu[j] = m_.up[size_t(j)];
    }
    for (Index r = 0; r < m; ++r) {
      gl[r] = m_.rows[size_t(r)].lo;
      gu[r] = m_.rows[size_t(r)].up;
    }
    return true;
  }
  bool get_starting_point(Index n, bool, Number* x, bool, Number*, Number*, Index, bool, Number*) override {
    // Zero moved to the nearest bound: bounds [2, 5] start at 2, bounds [-3, -1] at -1. The clamp
    // needs lo <= up, which the reader has checked.
    for (Index j = 0; j < n; ++j) x[j] = std::clamp(0.0, m_.lo[size_t(j)], m_.up[size_t(j)]);
    return true;
  }
  bool eval_f(Index, const Number* x, bool, Number& f) override {
    // The peer minimises: a maximised objective variable enters negated.
    f = m_.maximise ? -x[m_.objVar] : x[m_.objVar];
    return true;
  }
  bool eval_grad_f(Index n, const Number*, bool, Number* g) override {
    std::fill(g, g + n, 0.0);
    g[m_.objVar] = m_.maximise ? -1.0 : 1.0;
    return true;
  }
  bool eval_g(Index, const Number* x, bool, Index m, Number* g) override {
    // A row that doesn't evaluate to a finite number makes the whole call fail, which tells the
    // solver that the point can't be used.
    for (Index r = 0; r < m; ++r)
      if (!evalRow(m_, r, x, &g[r])) return false;
    return true;
  }
  bool eval_jac_g(Index, const Number* x, bool, Index, Index nnz, Index* iRow, Index* jCol, Number* v) override {
    // Without a value array the call asks for the pattern, with one it asks for the numbers in
    // that same order.
    if (!v) {
      for (Index e = 0; e < nnz; ++e) {
        iRow[e] = jacRow_[size_t(e)];
        jCol[e] = jacCol_[size_t(e)];
      }
      return true;
    }
    std::fill(v, v + nnz, 0.0);
    std::vector<double> g;
    for (int r = 0; r < m_.numRows(); ++r) {
      const Row& row = m_.rows[size_t(r)];
      // Entry of variable j in this row. The binary search relies on row.vars being sorted and
      // containing j: with vars {2, 5, 9} and first entry 4, j = 5 gives entry 5.
      auto at = [&](int j) {
        const auto it = std::lower_bound(row.vars.begin(), row.vars.end(), j);
        return size_t(jacAt_[size_t(r)] + (it - row.vars.begin()));
      };
      // Entries are added to, not set, because a variable may have both a linear and a nonlinear
      // part in one row.
      for (const auto& [j, a] : row.lin) v[at(j)] += a;
      if (row.nl.empty()) continue;
      g.resize(row.nlVars.size());
      double val = 0.0;
      if (!evalNonlinear(m_, r, x, &val, g.data(), nullptr)) return false;
      for (size_t l = 0; l < g.size(); ++l) v[at(row.nlVars[l])] += g[l];
    }
    return true;
  }
  // Hessian of the Lagrangian. The objective factor goes unused because the objective is a single
  // variable and has no curvature, which leaves the nonlinear rows weighted by their multipliers.
  bool eval_h(Index, const Number* x, bool, Number, Index, const Number* lambda, bool, Index nnz, Index* iRow,
              Index* jCol, Number* v) override {
    if (!v) {
      // Lower triangle: row >= column.
      for (Index e = 0; e < nnz; ++e) {
        iRow[e] = m_.hess[size_t(e)].second;
        jCol[e] = m_.hess[size_t(e)].first;
      }
      return true;
    }
    std::fill(v, v + nnz, 0.0);
    std::vector<double> g, h;
    for (int r = 0; r < m_.numRows(); ++r) {
      const Row& row = m_.rows[size_t(r)];
      if (row.nl.empty() || lambda[r] == 0.0) continue;
      const size_t k = row.nlVars.size();
      g.resize(k);
      h.resize(k * k);
      double val = 0.0;
      if (!evalNonlinear(m_, r, x, &val, g.data(), h.data())) return false;
      size_t q = 0;
      // Walks the pairs a <= b in the order in which the reader filled hessPos, so q has to
      // advance once per pair. Changing one loop means changing the other.
      for (size_t a = 0; a < k; ++a)
        for (size_t b = a; b < k; ++b) v[m_.hessPos[size_t(r)][q++]] += lambda[r] * h[a * k + b];
    }
    return true;
  }
  void finalize_solution(SolverReturn, Index, const Number*, Number) override {}
  const BranchingInfo* branchingInfo() const override { return nullptr; }
  const SosInfo* sosConstraints() const override { return nullptr; }

 private:
  const Model& m_;
  std::vector<int> jacRow_, jacCol_;
  std::vector<long> jacAt_;
};

}  // namespace

PeerResult runPeer(const Model& m, const std::string& algorithm, double seconds) {
  PeerResult out;
  // The smart pointer owns the adapter, which itself still refers to the caller's m during the
  // run.
  Ipopt::SmartPtr<Bonmin::TMINLP> model = new PeerModel(m);
  Bonmin::BonminSetup setup;
  setup.initializeOptionsAndJournalist();
  // Options are set between creating the option list and setup.initialize, which reads them.
  setup.options()->SetStringValue("bonmin.algorithm", algorithm);
  setup.options()->SetNumericValue("bonmin.time_limit", seconds);
  setup.options()->SetIntegerValue("print_level", 0);
  setup.options()->SetIntegerValue("bonmin.bb_log_level", 0);
  setup.options()->SetIntegerValue("bonmin.nlp_log_level", 0);
  setup.options()->SetIntegerValue("bonmin.lp_log_level", 0);
  setup.options()->SetIntegerValue("bonmin.milp_log_level", 0);
  setup.options()->SetIntegerValue("bonmin.oa_log_level", 0);
  setup.options()->SetIntegerValue("bonmin.fp_log_level", 0);
  setup.options()->SetStringValue("sb", "yes");
  // The measured time covers the setup's initialisation as well as the search.
  const auto t0 = std::chrono::steady_clock::now();
  setup.initialize(model);
  Bonmin::Bab bb;
  bb(setup);
  out.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  out.status = int(bb.mipStatus());
  // Undoes the sign change of eval_f, so a maximised model reports its own objective: a peer
  // optimum of -7 becomes 7. Without a solution the value is NAN.
  out.obj = bb.bestSolution() ? (m.maximise ? -bb.bestObj() : bb.bestObj()) : NAN;
  out.nodes = bb.numNodes();
  return out;
}

}  // namespace minlp
