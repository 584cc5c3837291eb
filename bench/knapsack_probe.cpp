// Where the knapsack cover rounds of cut_gap_cbc stop short, on chosen
// instances:
// - ours: the rounds of cut_gap_cbc with knapsack covers alone, one more
//   pass at the final LP point, and per model row the most violated cover
//   at that point under the node separator's capacity rule (cover weight at
//   least ceil(rhs) + 1 with the enlarged rhs, so b + 2 on integral rows)
//   and under the plain rule (weight above b, integral rows: b + 1);
//   then Cgl's knapsack generator on our final LP (model rows and our cuts);
// - Cbc: its root with the knapsack generator alone, each pass's cuts
//   classed by the weight of the lightest cover their unit coefficients
//   hold (b + 1, at least b + 2, or not a plain cover), and the same root
//   with the cuts that rest on a cover of weight b + 1 dropped.
// PROBE_SHORT=1 prints only our bound; PROBE_CUTS=1 lists the cuts.
//
// Usage: knapsack_probe [--group=original|harder|all] [bench-data folder]
//                       [instance ...]
// (no instance named: every instance of the group, by default the original
// ones without the harder set)
#include <CbcModel.hpp>
#include <CglKnapsackCover.hpp>
#include <CoinPackedMatrix.hpp>
#include <OsiClpSolverInterface.hpp>
#include <OsiCuts.hpp>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_data.h"
#include "catalog_util.h"
#include "core/context.h"
#include "cuts/combo.h"
#include "cuts/cut_pool.h"
#include "cuts/knapsack.h"
#include "cuts/miplc.h"
#include "cuts/separation.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

// Measures how far knapsack covers alone move the root bound of each chosen MIP file, in three
// solvers. probe loads the model into zq and keeps a separate LP context, lp, that grows by every
// separated row; the same rows are kept in cuts, from which the final LP is rebuilt in Clp for
// Cgl's generator. Unless PROBE_SHORT is set, main then runs Cbc's root twice through
// ClassedKnapsack, which traces each cut back to a model row. The row checks in probe read the LP
// point x, so they must follow the last solve.
constexpr double kInf = 1e20;

int quiet(const char*, void*) { return 0; }

// One linear row lb <= a x <= ub. v and a run in parallel, and a bound at or beyond kInf in size
// counts as absent.
struct Row {
  std::vector<int> v;
  std::vector<double> a;
  double lb, ub;
};

// Adds an empty row first, takes its index in i, then fills in terms and bounds. New rows go
// behind the model rows, an order probe relies on when it reads the first m rows as the model's.
void appendRow(ZQ_context* lp, const Row& r) {
  int i = -1;
  ZQ_add_cons(lp, 1, &i);
  for (size_t t = 0; t < r.v.size(); ++t) ZQ_add_con_linear_term(lp, i, r.v[t], r.a[t]);
  ZQ_set_con_lobnd(lp, i, r.lb <= -kInf ? -kInf : r.lb);
  ZQ_set_con_upbnd(lp, i, r.ub >= kInf ? kInf : r.ub);
}

// x must already have one entry per column, since only its storage is passed on. If the solve
// fails, obj and x keep their earlier values.
bool solveLp(ZQ_context* lp, double* obj, std::vector<double>& x) {
  if (ZQ_solve(lp) != 0) return false;
  int status = 0;
  ZQ_get_solution(lp, &status, obj, x.data(), nullptr);
  return true;
}

// min over covers of sum (1 - xt) with the keep-set capacity cap; -1 none.
double bestCover(ZQ_context* zq, const std::vector<double>& a, const std::vector<double>& xt, double cap,
                 std::vector<int>* cover) {
  std::vector<KnapsackItem> it(a.size());
  // The knapsack picks the items to keep out of the cover, each worth its scaled 1 - x, so what it
  // leaves behind has the smallest sum. Values are cut to whole numbers: x = 0.75 gives 250000.
  // The tag remembers the position in a.
  for (size_t t = 0; t < a.size(); ++t) it[t] = KnapsackItem{std::floor((1.0 - xt[t]) * 1e6), a[t], -1, int(t)};
  // Keeping at most cap forces the left-out items to weigh at least the total minus cap. With
  // total 20 and cap 7, the cover weighs 13 or more.
  if (combo_wrapped(zq, it.data(), int(it.size()), cap, -1.0, 1e10, 1, 1) == -1) return -1.0;
  double s = 0.0;
  cover->clear();
  for (const KnapsackItem& k : it) {
    if (k.chosen == 1) continue;
    cover->push_back(k.tag);
    // Summed from the unscaled values, so the rounding to 1e-6 can affect which cover is chosen
    // but not the sum reported for it.
    s += 1.0 - xt[size_t(k.tag)];
  }
  std::sort(cover->begin(), cover->end());
  return s;
}


// Cbc's knapsack generator, its cuts classed against the model rows.
class ClassedKnapsack : public CglKnapsackCover {
 public:
  // The model is borrowed, not owned: it must outlive this generator and its clones, which share
  // the pointer.
  ClassedKnapsack(const OsiSolverInterface* model, bool dropB1) : model_(model), dropB1_(dropB1) {}
  CglCutGenerator* clone() const override { return new ClassedKnapsack(*this); }
  void generateCuts(const OsiSolverInterface& si, OsiCuts& cs, const CglTreeInfo info = CglTreeInfo()) override {
    // Cuts already in cs lie below this index; they are neither classed nor dropped.
    const int before = cs.sizeRowCuts();
    CglKnapsackCover::generateCuts(si, cs, info);
    const double* x = si.getColSolution();
    const CoinPackedMatrix* rows = model_->getMatrixByRow();
    int b1 = 0, b2 = 0, other = 0;
    std::vector<int> drop;
    for (int k = before; k < cs.sizeRowCuts(); ++k) {
      const CoinPackedVector& cut = cs.rowCut(k).row();
      // the first model row (all <= rows here) whose entries cover the cut's
      int src = -1;
      for (int i = 0; i < model_->getNumRows() && src < 0; ++i) {
        const CoinShallowPackedVector r = rows->getVector(i);
        // A row without a finite upper bound has no capacity to measure a cover against, so it is
        // passed over.
        bool all = model_->getRowUpper()[i] < 1e20;
        for (int t = 0; t < cut.getNumElements() && all; ++t)
          all = std::find(r.getIndices(), r.getIndices() + r.getNumElements(), cut.getIndices()[t]) !=
                r.getIndices() + r.getNumElements();
        if (all) src = i;
      }
      double excess = NAN, b = NAN;
      if (src >= 0) {
        // canonical capacity and right-hand side (negative entries complemented);
        // any rhs + 1 of the unit terms form a cover: the lightest such weight
        const CoinShallowPackedVector r = rows->getVector(src);
        b = model_->getRowUpper()[src];
        // Replacing y by 1 - y' turns a negative entry positive and raises the capacity by its
        // size: 3x - 2y <= 2 becomes 3x + 2y' <= 4, so b goes from 2 to 4.
        for (int u = 0; u < r.getNumElements(); ++u) b -= std::min(0.0, r.getElements()[u]);
        double rhs = cs.rowCut(k).ub();
        std::vector<double> unit;
        for (int t = 0; t < cut.getNumElements(); ++t) {
          const double pi = cut.getElements()[t];
          const int at = int(std::find(r.getIndices(), r.getIndices() + r.getNumElements(), cut.getIndices()[t]) -
                             r.getIndices());
          const double a = r.getElements()[at];
          // The cut gets the same substitution as the row. For the row 3x - 2y <= 2, the cut x - y
          // <= 0 becomes x + y' <= 1, so rhs goes from 0 to 1.
          if (a < 0) rhs -= pi;
          if (std::fabs(std::fabs(pi) - 1.0) < 1e-9) unit.push_back(std::fabs(a));
        }
        std::sort(unit.begin(), unit.end());
        // With at most rhs unit terms allowed at one, any rhs + 1 of them must be a cover. In the
        // example k1 is 2, the weights 2 and 3 add up to 5, and 5 - 4 gives an excess of 1.
        const long k1 = std::lround(rhs) + 1;
        // With too few unit terms, or a lightest set that does not exceed b, excess stays NAN.
        if (k1 >= 1 && k1 <= long(unit.size())) {
          double w = 0.0;
          for (long q = 0; q < k1; ++q) w += unit[size_t(q)];
          if (w > b) excess = w - b;
        }
      }
      // Comparisons with NAN are false, so cuts without a source row or a plain cover end up in
      // other, as do excesses such as 0.5 or 1.5.
      const bool isB1 = std::fabs(excess - 1.0) < 1e-9;
      if (isB1) ++b1;
      else if (excess >= 2.0 - 1e-9) ++b2;
      else ++other;
      if (std::getenv("PROBE_CUTS"))
        std::printf("    Cbc cut viol %.4f, row %d (b %g), %d terms, lightest unit cover b%+g\n",
                    cs.rowCut(k).violated(x), src, b, cut.getNumElements(), excess);
      if (isB1 && dropB1_) drop.push_back(k);
    }
    // Printed before the erasing below, so the counts include the cuts about to be dropped.
    std::printf("    pass %d at %.4f: %d cuts, %d on a cover of weight b+1, %d of b+2 or more, %d other%s\n",
                pass_++, si.getObjValue(), cs.sizeRowCuts() - before, b1, b2, other,
                dropB1_ && !drop.empty() ? " (b+1 dropped)" : "");
    // drop is in ascending order and is erased from the back, because an erased cut shifts the
    // later ones: with 3 and 5 to drop, taking 5 first leaves 3 where it was.
    for (size_t q = drop.size(); q-- > 0;) cs.eraseRowCut(drop[q]);
  }

 private:
  const OsiSolverInterface* model_;
  bool dropB1_;
  int pass_ = 0;
};

// Returns the root bound after cuts, with the search held to zero nodes. CbcModel works on its own
// copy of solver, so the generator's pointer to solver still sees the bare model rows, and solver
// is declared first to outlive both.
double cbcRoot(const std::string& file, bool dropB1) {
  OsiClpSolverInterface solver;
  solver.messageHandler()->setLogLevel(0);
  solver.readMps(file.c_str(), "");
  CbcModel model(solver);
  model.setLogLevel(0);
  ClassedKnapsack kc(&solver, dropB1);
  model.addCutGenerator(&kc, 1, "Knapsack");
  model.setMaximumNodes(0);
  model.branchAndBound();
  return model.rootObjectiveAfterCuts();
}

// Returns without printing a result if the file cannot be loaded. zopt, the known optimum, serves
// only to express the final bound as a share of the gap.
void probe(const std::string& file, const char* name, double zopt) {
  ZQ_context* zq = nullptr;
  ZQ_new(&zq);
  ZQ_set_int_param_by_name(zq, "outlev", 0);
  if (ZQ_load_mps_file(zq, file.c_str()) != 0 || ZQ_update(zq) != 0) return;
  // The other cut families are switched off so that they do not add to the bound credited to
  // knapsack covers.
  for (const char* o : {"mip_clique", "mip_mir", "mip_zerohalf", "mip_gomory", "mip_liftproject"})
    ZQ_set_int_param_by_name(zq, o, 0);
  ZQ_set_int_param_by_name(zq, "mip_method", 4);
  ZQ_set_int_param_by_name(zq, "mip_knapsack", 2);
  initializeSeparationData(zq);
  ZQ_context* lp = zq->routines.new_subproblem(zq, quiet, nullptr, nullptr, kZqKindMipNode);
  zq->routines.copy_problem(zq, lp, 0, 0);
  ZQ_set_int_param_by_name(lp, "outlev", 0);
  ZQ_set_int_param_by_name(lp, "algorithm", 3);
  const int n = zq->app_n, m = zq->app_m;
  zql_malloc_int(lp, &lp->mip.parent_var_types, n);
  std::copy_n(zq->var_types, n, lp->mip.parent_var_types);
  lp->mip.node_relax = 1;
  lp->mip.skip_postsolve = 1;
  std::vector<double> x(static_cast<size_t>(n)), c;
  double obj = NAN;
  solveLp(lp, &obj, x);
  // The bound before any cut, kept as the zero point of the closed gap.
  const double zlp = obj;
  std::vector<Row> cuts;
  MipLc* store = MIPLCconstruct(n, m, zq);
  int keep = 0;
  minlpCallRootCutSeparation(n, m, zq, zq->jac, store, 0, nullptr, &keep);
  std::vector<Row> rootRows(size_t(store->m));
  // The store holds entries as row, variable and value triplets, so they are gathered by row
  // before any row can be appended.
  for (int64_t e = 0; e < store->nnz; ++e) {
    rootRows[size_t(store->rows[e])].v.push_back(store->vars[e]);
    rootRows[size_t(store->rows[e])].a.push_back(store->vals[e]);
  }
  for (int i = 0; i < store->m; ++i) {
    rootRows[size_t(i)].lb = store->lbs[i];
    rootRows[size_t(i)].ub = store->ubs[i];
    appendRow(lp, rootRows[size_t(i)]);
    cuts.push_back(rootRows[size_t(i)]);
  }
  MIPLCdestruct(store);
  solveLp(lp, &obj, x);
  std::printf("%s: z_LP %.4f after root rows (%zu) %.4f\n", name, zlp, cuts.size(), obj);
  for (int round = 0; round < 20; ++round) {
    int mm = 0;
    ZQ_get_number_cons(lp, &mm);
    c.assign(size_t(std::max(mm, 1)), 0.0);
    ZQ_get_con_values_all(lp, c.data());
    // Cuts sit behind the model rows in lp, so the first m values are the activities of the
    // model's own rows.
    if (zq->con_values) std::copy_n(c.data(), m, zq->con_values);
    ZqCutPool* pool = poolInit(lp, nullptr, 2, 1024);
    minlpCallCutSeparation(zq, lp, 1, pool, x.data(), nullptr, nullptr, 1);
    const int found = poolGetNumCuts(pool);
    const int* ptrs = poolGetCutPtrs(pool);
    for (int k = 0; k < found; ++k) {
      // Cut k occupies positions ptrs[k] up to but not including ptrs[k + 1]. The entries are
      // copied out because the pool is released before the next solve.
      Row r{std::vector<int>(pool->vars + ptrs[k], pool->vars + ptrs[k + 1]),
            std::vector<double>(pool->vals + ptrs[k], pool->vals + ptrs[k + 1]), poolGetCutLb(pool, k),
            poolGetCutUb(pool, k)};
      appendRow(lp, r);
      cuts.push_back(r);
    }
    poolFree(pool);
    void* p = pool;
    zql_free(&p);
    if (found == 0) break;
    const double before = obj;
    if (!solveLp(lp, &obj, x)) break;
    std::printf("  round %d: %d cuts, z %.4f\n", round, found, obj);
    // Stops when the bound moves by less than 1e-4 of its size, with 1 as the smallest scale: at
    // 5000 a gain below 0.5 ends the rounds.
    if (std::fabs(obj - before) < 1e-4 * std::max(1.0, std::fabs(before))) break;
  }
  // With z_LP 100, a known optimum of 110 and a final bound of 104, the closed share is 0.4.
  std::printf("%s ours final z %.4f closed %.4f (%zu rows)\n", name, obj, (obj - zlp) / (zopt - zlp), cuts.size());
  {
    // These cuts are counted but not appended, so lp and x still describe the final point for the
    // row checks below.
    ZqCutPool* pool = poolInit(lp, nullptr, 2, 1024);
    minlpCallCutSeparation(zq, lp, 1, pool, x.data(), nullptr, nullptr, 1);
    std::printf("  a further pass at the final point finds %d cuts\n", poolGetNumCuts(pool));
    poolFree(pool);
    void* p = pool;
    zql_free(&p);
  }
  if (std::getenv("PROBE_SHORT")) {
    ZQ_free(&lp);
    ZQ_free(&zq);
    return;
  }
  // the rows at the final point
  const double eps = 2.220446049250313e-16;
  int lostRows = 0;
  for (int i = 0; i < m; ++i) {
    if (lp->con_types[i] != 1 || lp->con_lo_bnds[i] == lp->con_up_bnds[i]) continue;
    const int64_t b = lp->jac_row_starts[i];
    const int count = int(lp->jac_row_starts[i + 1] - b);
    std::vector<int> cv(static_cast<size_t>(count)), cc(static_cast<size_t>(count)), iw(static_cast<size_t>(count));
    std::vector<double> ca(static_cast<size_t>(count)), dw(static_cast<size_t>(count));
    double rhs = 0.0;
    int len = 0;
    // Brings the row to the form ca y <= rhs, where cv names the variable of each term and cc
    // marks the complemented ones. Rows that have no such form, no terms or a negative right-hand
    // side are skipped.
    if (!makeCanonicalKnapsack(zq, count, lp->jac_index_vars + b, lp->jac + b, zq->var_types, lp->app_xLoBnds,
                               lp->con_lo_bnds[i], lp->con_up_bnds[i], lp->app_xUpBnds, &rhs, &len, cv.data(),
                               ca.data(), cc.data(), iw.data(), dw.data()) ||
        len < 1 || rhs < 0) {
      continue;
    }
    ca.resize(size_t(len));
    std::vector<double> xt(static_cast<size_t>(len));
    double sum = 0.0;
    for (int t = 0; t < len; ++t) {
      const double xv = x[size_t(cv[size_t(t)])];
      // Complemented terms take 1 - x, and the clamp removes small LP overshoots beyond 0 and 1.
      xt[size_t(t)] = std::clamp(cc[size_t(t)] ? 1.0 - xv : xv, 0.0, 1.0);
      sum += ca[size_t(t)];
    }
    // Divides out the relative enlargement of len * eps to get back the row's plain capacity.
    const double btrue = rhs / (1.0 + len * eps);
    std::vector<int> c1, c2;
    // For b = 12 and sum 20, the enlarged rhs lies just above 12 and rounds up to 13, so the cap
    // is 6 and the cover weighs at least 14. The plain rule below has cap 7 and also admits weight
    // 13.
    const double v1 = bestCover(lp, ca, xt, sum - std::ceil(rhs) - 1.0, &c1);
    const double v2 = bestCover(lp, ca, xt, sum - std::floor(btrue) - 1.0, &c2);
    // A cover cut, sum of x <= |C| - 1, is violated exactly when the sum of 1 - x over the cover
    // is below 1. The test asks for a margin of 1e-3, and the value -1 means no cover was found.
    const bool viol1 = v1 >= 0 && v1 < 1.0 - 1e-3, viol2 = v2 >= 0 && v2 < 1.0 - 1e-3;
    if (viol1 || viol2) {
      double w2 = 0.0;
      for (int t : c2) w2 += ca[size_t(t)];
      std::printf("  row %d len %d b %.6g: kept rule %s (sum 1-x %.4f), plain rule %s (%.4f, cover weight %.6g =b+%.6g, %zu items)\n",
                  i, len, btrue, viol1 ? "violated" : "none", v1, viol2 ? "violated" : "none", v2, w2, w2 - btrue,
                  c2.size());
      if (viol2 && !viol1) ++lostRows;
    }
  }
  std::printf("  rows with a violated cover only under the plain rule: %d\n", lostRows);
  // Cgl on the same LP
  OsiClpSolverInterface si;
  si.messageHandler()->setLogLevel(0);
  si.readMps(file.c_str(), "");
  // Cuts carry column indices of our model, so this relies on both readers numbering the file's
  // columns alike. The objective printed after the solve can be compared with our final z.
  for (const Row& r : cuts) {
    CoinPackedVector v(int(r.v.size()), r.v.data(), r.a.data());
    si.addRow(v, r.lb <= -kInf ? -si.getInfinity() : r.lb, r.ub >= kInf ? si.getInfinity() : r.ub);
  }
  si.initialSolve();
  std::printf("  Osi/Clp on our final LP: %.4f\n", si.getObjValue());
  CglKnapsackCover kc;
  for (int round = 0; round < 20; ++round) {
    OsiCuts cs;
    const double* sol = si.getColSolution();
    kc.generateCuts(si, cs);
    int nv = 0;
    for (int k = 0; k < cs.sizeRowCuts(); ++k) {
      const OsiRowCut& rc = cs.rowCut(k);
      const double viol = rc.violated(sol);
      // nv counts only clear violations; applyCuts below still receives the whole set.
      if (viol <= 1e-3) continue;
      ++nv;
      if (std::getenv("PROBE_CUTS")) {
        const CoinPackedVector& row = rc.row();
        std::printf("    cgl cut viol %.4f: ", viol);
        for (int t = 0; t < row.getNumElements(); ++t)
          std::printf("%+g x%d(%.3f) ", row.getElements()[t], row.getIndices()[t], sol[row.getIndices()[t]]);
        std::printf(" in [%g, %g]\n", rc.lb(), rc.ub());
      }
    }
    if (cs.sizeRowCuts() == 0) break;
    const double before = si.getObjValue();
    si.applyCuts(cs);
    si.resolve();
    std::printf("  cgl round %d: %d cuts (%d violated > 1e-3), z %.4f\n", round, cs.sizeRowCuts(), nv,
                si.getObjValue());
    if (std::fabs(si.getObjValue() - before) < 1e-4 * std::max(1.0, std::fabs(before))) break;
  }
  ZQ_free(&lp);
  ZQ_free(&zq);
}

}  // namespace

int main(int argc, char** argv) {
  bench::CatalogGroup group = bench::CatalogGroup::original;
  std::vector<std::string> args;
  if (!bench::takeCatalogGroup(argc, argv, &group, &args)) return 2;
  const std::string dir = bench::dataFolder(args.empty() ? "" : args[0]);
  if (!bench::dataFolderFound(dir)) return 1;
  // The first argument left after the options is the data folder, so instance names can only
  // follow it. The min keeps the start of the range valid when no argument is left.
  std::vector<std::string> only(args.begin() + std::min<size_t>(args.size(), 1), args.end());
  // The named instances (found in the whole catalogue), else every one of
  // the group.
  for (const auto& inst : bench::catalogInstances(dir, "MIP", only.empty() ? group : bench::CatalogGroup::all)) {
    if (!only.empty() && std::find(only.begin(), only.end(), inst.name) == only.end()) continue;
    probe(inst.file, inst.name.c_str(), inst.known);
    if (std::getenv("PROBE_SHORT")) continue;
    std::printf("  z_opt %.4f\n  Cbc's root, knapsack generator alone:\n", inst.known);
    // The two runs differ only in whether the b+1 cuts are dropped, so the gap between their
    // bounds shows what those cuts contribute.
    const double full = cbcRoot(inst.file, false);
    std::printf("  Cbc's root, its cuts on covers of weight b+1 dropped:\n");
    const double less = cbcRoot(inst.file, true);
    std::printf("  Cbc root bound %.4f, without the b+1 covers %.4f\n", full, less);
  }
  return 0;
}
