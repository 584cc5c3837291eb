// The pieces of the sequential branch-and-bound by tables: the node store
// and its selection, bound propagation over the child slots, pseudo-costs,
// the branching choices (GUB split, guide-point rule), and the hybrid
// method's builders that live with the node records.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/context.h"
#include "core/failure.h"
#include "cuts/cut_pool.h"
#include "cuts/miplc.h"
#include "mip/bnb/bnb_branch.h"
#include "mip/bnb/bnb_builders.h"
#include "mip/bnb/bnb_cuts.h"
#include "mip/bnb/bnb_search.h"
#include "mip/bnb/bnb_tree.h"
#include "mip/mip_models.h"
#include "mip/record/minlp.h"
#include "runtime/alloc.h"
#include "treesearch/search/gub.h"
#include "zoquel.h"

namespace {

using mip_test::MipModel;

struct Tree {
  ZqBbTree* tree = nullptr;
  Tree(ZQ_context* zq, int n) { TREEconstruct(zq, n, &tree); }
  ~Tree() { TREEdestruct(tree); }
};

// The kept sub-context set: stored in the tree, read back, handed to a
// node that borrows it (its release and the store's leave the context to
// its owner), and a node's basis by host index.
TEST(BnbTree, KeptSubContextIsHandedOnAndBorrowed) {
  MipModel t;
  buildA(t);
  ZQ_context* kept = nullptr;
  ASSERT_EQ(ZQ_new(&kept), 0);
  ASSERT_EQ(ZQ_add_vars(kept, 2, nullptr), 0);
  double x[2] = {1, 2}, y[3] = {0, 0, 0}, c[1] = {0};
  {
    Tree tr(t.zq, 2);
    ZqBbTree* tree = tr.tree;
    EXPECT_EQ(tree->has_stored, 0);
    NODEinitForWarmStart(kept, nullptr, x, y, c, tree->root);
    TREEstoreNodeZC(tree->root, tree, x, y, c);
    EXPECT_EQ(tree->has_stored, 1);
    EXPECT_EQ(TREEgetNodeZC(tree), kept);
    EXPECT_EQ(TREEgetNodeEW(tree), nullptr);
    EXPECT_EQ(TREEgetNodeX(tree), x);
    EXPECT_EQ(TREEgetNodeY(tree), y);
    EXPECT_EQ(TREEgetNodeC(tree), c);
    ZqBbNode* a = TREEgetNewNode(tree, tree->root);
    EXPECT_EQ(a->warm_started, 0);
    NODEinitForWarmStart(TREEgetNodeZC(tree), TREEgetNodeEW(tree), TREEgetNodeX(tree), TREEgetNodeY(tree),
                         TREEgetNodeC(tree), a);
    EXPECT_EQ(a->warm_started, 1);
    EXPECT_EQ(a->sub, kept);
    NODEfreeZC(a);
    EXPECT_EQ(a->sub, nullptr);
    EXPECT_EQ(a->warm_started, 0);
    // A released node put to use again starts without a basis or a hand-over.
    const int vs[2] = {1, kZqNoStatus}, cs[2] = {kZqNoStatus, 3};
    NODEsetBasis(t.zq, 2, 1, vs, cs, a);
    EXPECT_EQ(a->has_basis, 1);
    EXPECT_EQ(a->var_status[0], 1);
    EXPECT_EQ(a->var_status[1], kZqNoStatus);
    EXPECT_EQ(a->con_status[1], 3);
    NODEinitForWarmStart(kept, nullptr, x, y, c, a);
    a->child[0] = nullptr;
    NODEsetTreeStatus(kZqNodeInfeasible, a);
    ZqBbNode* b = TREEgetNewNode(tree, tree->root);
    ASSERT_EQ(b, a);
    EXPECT_EQ(b->has_basis, 0);
    EXPECT_EQ(b->warm_started, 0);
    NODEsetBasis(t.zq, 2, 1, nullptr, nullptr, b);
    EXPECT_EQ(b->has_basis, 0);
  }
  // The store released the root and the node that still named it: the
  // context is its owner's, whole.
  int n = 0;
  EXPECT_EQ(ZQ_get_number_vars(kept, &n), 0);
  EXPECT_EQ(n, 2);
  ZQ_free(&kept);
}

// The dimensions of a node's sub-problem on standard output; nothing for a
// node without a sub-context.
TEST(BnbTree, SubProblemInfo) {
  MipModel t;
  buildA(t);
  ZqBbNode* node = nullptr;
  NODEconstructFree(t.zq, 2, &node);
  testing::internal::CaptureStdout();
  NODEprintSubProblemInfo(node);
  NODEprintSubProblemInfo(nullptr);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  node->depth = 3;
  node->sub = t.zq;
  const int64_t nnz[2] = {t.zq->app_nnzJ, t.zq->pre_nnzJ};
  t.zq->app_nnzJ = 3;
  t.zq->pre_nnzJ = 7;
  testing::internal::CaptureStdout();
  NODEprintSubProblemInfo(node);
  const std::string out = testing::internal::GetCapturedStdout();
  node->sub = nullptr;
  t.zq->app_nnzJ = nnz[0];
  t.zq->pre_nnzJ = nnz[1];
  EXPECT_EQ(out, ">>>>> Subproblem dimensions at node 3 <<<<<\n        app_m = 2\n        app_n = 2\n"
                 "        app_nnzJ = 3\n        pre_nnzJ = 7\n");
  NODEdestruct(node);
}

TEST(BnbTree, NodesComeFromBlocksAndAreReusedInTheLastOne) {
  MipModel t;
  buildA(t);
  Tree tr(t.zq, 2);
  ZqBbTree* tree = tr.tree;
  EXPECT_EQ(tree->root->id, -1);
  EXPECT_EQ(TREEnumConstructed(tree), 0);
  ZqBbNode* a = TREEgetNewNode(tree, tree->root);
  EXPECT_EQ(a->id, 0);
  EXPECT_EQ(TREEnumConstructed(tree), 100);
  EXPECT_EQ(a->depth, 1);
  ZqBbNode* b = TREEgetNewNode(tree, a);
  EXPECT_EQ(b->id, 1);
  EXPECT_EQ(b->depth, 2);
  EXPECT_EQ(TREEnumConstructed(tree), 100);
  // A released node is handed out again before any new one.
  a->child[0] = b;
  NODEsetTreeStatus(kZqNodeInfeasible, b);
  EXPECT_EQ(b->unused, 1);
  EXPECT_EQ(a->child[0], nullptr);
  EXPECT_EQ(a->child_status[0], kZqNodeInfeasible);
  ZqBbNode* again = TREEgetNewNode(tree, tree->root);
  EXPECT_EQ(again, b);
  EXPECT_EQ(again->depth, 1);
  for (int k = 2; k < 100; ++k) TREEgetNewNode(tree, tree->root);
  EXPECT_EQ(TREEnumConstructed(tree), 100);
  EXPECT_EQ(TREEgetNewNode(tree, tree->root)->id, 100);
  EXPECT_EQ(TREEnumConstructed(tree), 200);
}

TEST(BnbTree, NodeLimitFailsWithOutOfMemory) {
  MipModel t;
  buildA(t);
  t.take();
  TREEsetBlockLimitForTest(1);
  int code = 0;
  {
    Tree tr(t.zq, 2);
    try {
      for (int k = 0; k <= kZqNodesPerBlock; ++k) TREEgetNewNode(tr.tree, tr.tree->root);
    } catch (const ZqFailure& f) {
      code = f.code;
    }
    EXPECT_EQ(TREEnumConstructed(tr.tree), kZqNodesPerBlock);
  }
  TREEsetBlockLimitForTest(0);
  EXPECT_EQ(code, ZQ_RC_OUT_OF_MEMORY);
  EXPECT_TRUE(t.has(t.take(), "ERROR: Too many nodes created, maximum number is 1000000000.\n"));
}

TEST(BnbTree, Selection) {
  MipModel t;
  buildA(t);
  Tree tr(t.zq, 2);
  ZqBbTree* tree = tr.tree;
  struct Made {
    double bound, guide;
    int depth;
  };
  std::vector<ZqBbNode*> nodes;
  for (const Made& m : {Made{3, 0.0014, 1}, Made{2, 0.0006, 1}, Made{2, 0.5, 1}}) {
    ZqBbNode* q = TREEgetNewNode(tree, tree->root);
    q->bound = m.bound;
    q->guide = m.guide;
    q->depth = m.depth;
    TREEaddToActiveList(tree, q);
    nodes.push_back(q);
  }
  EXPECT_EQ(TREEselectPosition(tree, 1, nullptr), 2);  // depth first: the last added
  EXPECT_EQ(TREEselectPosition(tree, 2, nullptr), 2);  // best bound 2: equal bounds, the later added
  EXPECT_EQ(TREEselectPosition(tree, 4, nullptr), 1);  // guides 0.0014 and 0.0006 both count 1: the later added
  nodes[1]->depth = 3;
  EXPECT_EQ(TREEselectPosition(tree, 2, nullptr), 2);  // the later added also when the earlier is deeper
  // Rule 3: best bound only after a node whose parent has three children,
  // all branched; depth first otherwise.
  nodes[0]->bound = 1;
  ZqBbNode parent{};
  ZqBbNode kids[3]{};
  for (int k = 0; k < 3; ++k) {
    kids[k].parent = &parent;
    kids[k].tree_status = kZqNodeBranched;
  }
  parent.child[0] = &kids[0];
  parent.child[1] = &kids[1];
  EXPECT_EQ(TREEselectPosition(tree, 2, nullptr), 0);
  EXPECT_EQ(TREEselectPosition(tree, 3, nullptr), 2);    // nothing processed yet
  EXPECT_EQ(TREEselectPosition(tree, 3, &kids[0]), 2);   // a parent with two children
  parent.child[2] = &kids[2];
  EXPECT_EQ(TREEselectPosition(tree, 3, &kids[0]), 0);   // three, all branched
  kids[2].tree_status = kZqNodeOpen;
  EXPECT_EQ(TREEselectPosition(tree, 3, &kids[0]), 2);   // one of them not branched
  EXPECT_EQ(TREEselectPosition(tree, 3, &parent), 2);    // a node without parent
  EXPECT_EQ(TREEremoveActive(tree, 0), nodes[0]);
  EXPECT_EQ(tree->num_active, 2);
  EXPECT_EQ(tree->active[0], nodes[1]);
}

// Children in the given slots: linked (no bound yet when bound is NaN),
// reported with a status, or never received (status 0 and no link).
struct Family {
  ZqBbNode parent{};
  ZqBbNode kids[3]{};
  explicit Family(double parentBound) {
    parent.bound = parentBound;
    parent.has_bound = 1;
  }
  void link(int k, double bound) {
    kids[k].parent = &parent;
    parent.child[k] = &kids[k];
    kids[k].has_bound = std::isnan(bound) ? 0 : 1;
    kids[k].bound = bound;
  }
  void report(int k, double bound) {
    parent.child_status[k] = kZqNodeIntFeasible;
    parent.child_bound[k] = bound;
  }
};

TEST(BnbTree, BoundPropagationReadsEverySlotThatReceivedAChild) {
  {  // two children 7 and 9 over a parent at 5: 7, and on up to the root
    ZqBbNode root{};
    root.bound = 4;
    root.has_bound = 1;
    Family f(5);
    f.parent.parent = &root;
    root.child[0] = &f.parent;
    f.link(0, 7);
    f.link(1, 9);
    EXPECT_EQ(NODEpropagateBoundUpTheTree(&f.kids[0]), 1);
    EXPECT_EQ(f.parent.bound, 7);
    EXPECT_EQ(root.bound, 7);
  }
  {  // an unsolved child stops it at once
    Family f(5);
    f.link(0, 7);
    f.link(1, NAN);
    EXPECT_EQ(NODEpropagateBoundUpTheTree(&f.kids[0]), 0);
    EXPECT_EQ(f.parent.bound, 5);
  }
  {  // three-way: the fixed child at 5 counts, the parent gets 5, not 7
    Family f(4);
    f.report(0, 7);
    f.report(1, 9);
    f.link(2, 5);
    EXPECT_EQ(NODEchildrenBound(&f.parent), 5);
    EXPECT_EQ(NODEpropagateBoundUpTheTree(&f.kids[2]), 1);
    EXPECT_EQ(f.parent.bound, 5);
  }
  {  // a binary branched at 1: [0, 0] and [1, 1], no up child ever made
    Family f(3);
    f.link(0, 6);
    f.report(2, 8);
    EXPECT_EQ(NODEpropagateBoundUpTheTree(&f.kids[0]), 1);
    EXPECT_EQ(f.parent.bound, 6);
  }
  {  // a root whose children are all infeasible keeps its bound
    Family f(3);
    f.report(0, DBL_MAX);
    f.link(1, DBL_MAX);
    EXPECT_EQ(NODEpropagateBoundUpTheTree(&f.kids[1]), 0);
    EXPECT_EQ(f.parent.bound, 3);
  }
  {  // a child not found in the first two slots reports into the third
    Family f(3);
    f.link(0, 4);
    ZqBbNode stray{};
    stray.parent = &f.parent;
    stray.has_bound = 1;
    stray.bound = 6;
    stray.id = 7;
    NODEsetTreeStatus(kZqNodeBoundNotGood, &stray);
    EXPECT_EQ(f.parent.child_status[2], kZqNodeBoundNotGood);
    EXPECT_EQ(f.parent.child_bound[2], 6);
    EXPECT_EQ(f.parent.child[0], &f.kids[0]);
    NODEsetTreeStatus(kZqNodeBranched, &f.kids[0]);  // not final: nothing reported
    EXPECT_EQ(f.parent.child_status[0], 0);
  }
}

TEST(BnbTree, OneVariableCutsBecomeBounds) {
  const double inf = mip_test::kInf;
  struct Case {
    double a, lb, ub, lo, up, wantLo, wantUp;
  };
  for (const Case& c : {Case{2, -inf, 3, 0, 5, 0, 1.5},            // 2x <= 3
                        Case{-1, -inf, -4, 0, 5, 4, 5},            // -x <= -4
                        Case{1, 2, 2, 0, 5, 2, 2},                 // x = 2
                        Case{1, -inf, 2.9999999, 3, 5, 3, 3},      // just below the lower bound: equal
                        Case{1e-17, -inf, 1, 0, 5, 0, 5}}) {       // no coefficient: nothing
    double lo = c.lo, up = c.up;
    NODEcutToBounds(c.a, c.lb, c.ub, 1e-6, &lo, &up);
    EXPECT_EQ(lo, c.wantLo) << c.a << " " << c.ub;
    EXPECT_EQ(up, c.wantUp) << c.a << " " << c.ub;
  }
}

TEST(BnbTree, NodeDump) {
  const std::string name = std::string(ZQ_TEST_BINARY_DIR) + "/bnb_node_dump.txt";
  for (int goal : {0, 1}) {
    ZqBbNode parent{};
    parent.branch_var = -1;
    parent.gub_index = -1;
    ZqBbNode node{};
    node.parent = &parent;
    node.depth = 1;
    node.branch_var = -1;
    node.gub_index = -1;
    parent.child[0] = &node;
    parent.child_status[1] = kZqNodeInfeasible;
    FILE* f = std::fopen(name.c_str(), "w");
    ASSERT_NE(f, nullptr);
    NODEdump(f, &node, goal, "Next selected node");
    NODEdump(f, &parent, goal, nullptr);
    NODEdump(f, nullptr, goal, "nothing");
    std::fclose(f);
    std::ifstream in(name);
    std::stringstream text;
    text << in.rdbuf();
    const std::string dump = text.str();
    const std::string noBound = goal == 0 ? "  No relaxation bound yet, parent bound = -1.7976931348623157e+308\n"
                                          : "  No relaxation bound yet, parent bound =  1.7976931348623157e+308\n";
    EXPECT_NE(dump.find("--- BEGIN DUMP of MINLP node -------------------------\nNext selected node\n"),
              std::string::npos) << dump;
    EXPECT_NE(dump.find(noBound), std::string::npos) << dump;
    EXPECT_NE(dump.find("  Parent node is NULL (must be root node).\n    Child 1 address = "), std::string::npos) << dump;
    EXPECT_NE(dump.find("    Child 2 is NULL, status =  INFEASIBLE\n"), std::string::npos) << dump;
    EXPECT_NE(dump.find("  No branching decision defined.\n"), std::string::npos) << dump;
    EXPECT_EQ(dump.find("nothing"), std::string::npos) << dump;
  }
  std::remove(name.c_str());
}

// A pool without owning node, released with its record.
struct Pool {
  ZqCutPool* pool;
  explicit Pool(ZQ_context* zq) : pool(poolInit(zq, nullptr, 2, 10)) {}
  ~Pool() {
    poolFree(pool);
    zql_free(reinterpret_cast<void**>(&pool));
  }
  int add(std::vector<int> vars, std::vector<double> vals, double lb, double ub, int scope) {
    int index = -1;
    EXPECT_EQ(poolAddCutOne(pool, &index), 0);
    poolSetCutScope(pool, index, scope);
    EXPECT_EQ(poolAddCutLinStructOne(pool, int(vars.size()), index, vars.data(), vals.data(), lb, ub), 0);
    return index;
  }
};

TEST(BnbCuts, InheritedCutsAndTheirApplication) {
  MipModel t;
  buildK(t);
  ZQ_context* zq = t.zq;
  const double inf = mip_test::kInf;
  Pool parent(zq), root(zq), target(zq);
  root.add({0, 1}, {1, 1}, -inf, 1, 1);     // local
  root.add({2}, {2}, -inf, 3, 1);           // local, one variable: 2 x2 <= 3
  root.add({0, 3}, {1, 1}, -inf, 1, 2);     // global: never inherited
  parent.add({0, 1}, {1, 1}, -inf, 1, 1);   // the same local cut again
  parent.add({1, 2}, {1, 1}, -inf, 2, 1);   // a local cut of its own
  int status = 0;
  NODEloadPoolFromPool(zq, root.pool, target.pool, &status);
  NODEloadPoolFromPool(zq, parent.pool, target.pool, &status);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(poolGetNumCuts(target.pool), 3);  // the duplicate once, no global cut
  // A copy with another upper bound is no duplicate (the pool's duplicate
  // test asks for equal bounds): it is added and the pooled cut stays.
  Pool tighter(zq);
  tighter.add({1, 2}, {1, 1}, -inf, 1.5, 1);
  NODEloadPoolFromPool(zq, tighter.pool, target.pool, &status);
  EXPECT_EQ(poolGetNumCuts(target.pool), 4);
  EXPECT_EQ(poolGetCutUb(target.pool, 2), 2.0);
  EXPECT_EQ(poolGetCutUb(target.pool, 3), 1.5);
  // The duplicate test itself: a duplicate is no new cut; an empty bucket
  // gives a new cut and index -1.
  const int vars[] = {0, 1};
  const double vals[] = {1, 1};
  int isNew = 1, better = 0, index = -1;
  manageCollision(target.pool, zq, 4, &isNew, &better, &index, 2, -inf, 1, zq->opt.bndrange, vars, vals,
                  poolGetCutHashKV(target.pool, 0));
  EXPECT_EQ(isNew, 0);
  EXPECT_EQ(better, 0);
  EXPECT_EQ(index, 0);
  Pool empty(zq);
  isNew = 1, better = 0, index = 7;
  manageCollision(empty.pool, zq, 4, &isNew, &better, &index, 2, -inf, 1, zq->opt.bndrange, vars, vals,
                  poolGetCutHashKV(target.pool, 0));
  EXPECT_EQ(isNew, 1);
  EXPECT_EQ(better, 0);
  EXPECT_EQ(index, -1);
  // Rows of the local cuts: limit 0 counts none, 2 counts two.
  int rows = 0, rows2 = 0, out = -1;
  int64_t nnz = 0, nnz2 = 0;
  NODEincrCutChunkSize(target.pool, 1, 0, &rows, &nnz, &rows2, &nnz2, &out);
  EXPECT_EQ(out, 0);
  NODEincrCutChunkSize(target.pool, 1, 2, &rows, &nnz, &rows2, &nnz2, &out);
  EXPECT_EQ(out, 2);
  EXPECT_EQ(rows, 2);
  EXPECT_EQ(nnz, 4);
  // Applied with limit 0: no row, but the one-variable cut bounds x2 by 1.5.
  std::vector<int> types(4), rowOf(8), varOf(8);
  std::vector<double> clo(4), cup(4), xlo(4, 0.0), xup(4, 5.0);
  int row = 0;
  int64_t nz = 0;
  NODEapplyCutIdsFromPool(zq, target.pool, 1, 0, &row, &nz, types.data(), rowOf.data(), varOf.data(), clo.data(),
                          cup.data(), xlo.data(), xup.data(), &out);
  EXPECT_EQ(out, 0);
  EXPECT_EQ(row, 0);
  EXPECT_EQ(xup[2], 1.5);
  NODEapplyCutIdsFromPool(zq, target.pool, 1, 2, &row, &nz, types.data(), rowOf.data(), varOf.data(), clo.data(),
                          cup.data(), xlo.data(), xup.data(), &out);
  EXPECT_EQ(out, 2);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(nz, 4);
  EXPECT_EQ(cup[0], 1.0);
  EXPECT_EQ(std::vector<int>(varOf.begin(), varOf.begin() + 2), (std::vector<int>{0, 1}));
  EXPECT_EQ(rowOf[2], 1);
}

struct Costs {
  ZqPseudoCosts* pc = nullptr;
  explicit Costs(ZQ_context* zq) { PseudoCostsConstruct(zq, &pc); }
  ~Costs() { PseudoCostsDestruct(pc); }
};

// The root's node relaxation with a global cut of two variables and one of
// a single variable (2 x2 <= 1) in its generated-cut pool: the first
// becomes a row while (int)(app_m * mip_cutfactor) leaves room, the second
// lowers the bound of x2 to 0.5; a cut factor of 0 applies neither.
TEST(BnbCuts, NodeRelaxationTakesTheRootCutsWithinTheLimit) {
  const double inf = mip_test::kInf;
  struct Case {
    double cutfactor;
    int rows;      // rows of the sub-problem
    double up2;    // the bound of x2 it gets
  };
  for (const Case& c : {Case{2.0, 2, 0.5}, Case{1.0, 2, 0.5}, Case{0.0, 1, 1.0}}) {
    MipModel t;
    buildK(t);
    EXPECT_EQ(ZQ_update(t.zq), 0);
    ZQ_context* zq = t.zq;
    zq->opt.mip_cutfactor = c.cutfactor;
    ZqMinlp* rec = MINLPconstruct(zq, 1, 1);
    {
      SeqSearch s;
      s.rec = rec;
      s.zq = zq;
      s.n = 4;
      s.m = 1;
      zqAlloc(zq, &s.cutLo, 4);
      zqAlloc(zq, &s.cutUp, 4);
      TREEconstruct(zq, 4, &s.tree);
      s.withPools = 1;
      ZqBbNode* root = s.tree->root;
      for (int j = 0; j < 4; ++j) {
        root->lo[j] = 0.0;
        root->up[j] = 1.0;
      }
      root->gen_cut_pool = poolInit(zq, root, 2, 10);
      int index = -1;
      const int pair[] = {0, 1}, single[] = {2};
      const double ones[] = {1, 1}, two[] = {2};
      EXPECT_EQ(poolAddCutOne(root->gen_cut_pool, &index), 0);
      poolSetCutScope(root->gen_cut_pool, index, 2);
      EXPECT_EQ(poolAddCutLinStructOne(root->gen_cut_pool, 2, index, pair, ones, -inf, 1), 0);
      EXPECT_EQ(poolAddCutOne(root->gen_cut_pool, &index), 0);
      poolSetCutScope(root->gen_cut_pool, index, 2);
      EXPECT_EQ(poolAddCutLinStructOne(root->gen_cut_pool, 1, index, single, two, -inf, 1), 0);
      EXPECT_EQ(SEQBNBbuildNodeRelaxation(s, root), 0);
      int m = -1;
      EXPECT_EQ(ZQ_get_number_cons(s.sub, &m), 0);
      EXPECT_EQ(m, c.rows) << c.cutfactor;
      EXPECT_EQ(s.subM, c.rows) << c.cutfactor;
      EXPECT_EQ(s.cutUp[2], c.up2) << c.cutfactor;
      EXPECT_EQ(s.cutUp[0], 1.0);
    }
    MINLPdestruct(rec);
  }
}

TEST(BnbPseudoCosts, LearningAndScore) {
  MipModel t;
  buildB(t);  // x, z integer, y binary
  t.addVars(1);  // and a continuous fourth variable
  Costs c(t.zq);
  ZqPseudoCosts* pc = c.pc;
  const double g[] = {-2, 3, 0.5, 7};
  PseudoCostsInit(g, pc);
  EXPECT_EQ(pc->average, -1.0);
  for (int j = 0; j < 3; ++j) {
    EXPECT_EQ(PseudoCostsGetValue(pc, j, 1), std::fabs(g[j]));
    EXPECT_EQ(PseudoCostsGetValue(pc, j, 2), std::fabs(g[j]));
  }
  EXPECT_EQ(PseudoCostsGetValue(pc, 3, 1), -1.0);
  // A down child of variable 2 with change 3 at distance 0.5: 6, and every
  // unobserved value of an integer variable follows the mean.
  PseudoCostsUpdate(pc, 2, 1, 2.5, 0, 2, 13, 10);
  EXPECT_EQ(PseudoCostsGetValue(pc, 2, 1), 6.0);
  EXPECT_EQ(PseudoCostsGetCount(pc, 2, 1), 1);
  EXPECT_EQ(pc->average, 6.0);
  EXPECT_EQ(PseudoCostsGetValue(pc, 2, 2), 6.0);
  EXPECT_EQ(PseudoCostsGetValue(pc, 0, 1), 6.0);
  EXPECT_EQ(PseudoCostsGetValue(pc, 3, 2), -1.0);  // continuous: never the mean
  PseudoCostsRecord(pc, 2, 1, 2.0);
  EXPECT_EQ(PseudoCostsGetValue(pc, 2, 1), 4.0);
  // Children that give no usable distance teach nothing.
  PseudoCostsUpdate(pc, 0, 1, 2.5, 0, 1e30, 13, 10);  // branch bound at bndrange
  PseudoCostsUpdate(pc, 0, 1, 2.0, 0, 2, 13, 10);     // parent value at the bound
  PseudoCostsUpdate(pc, 0, 2, 2.5, 2, 5, 13, 10);     // up child below the value
  EXPECT_EQ(PseudoCostsGetCount(pc, 0, 1), 0);
  EXPECT_EQ(PseudoCostsGetCount(pc, 0, 2), 0);
  // Score: down 0.25 at 4 and up 0.75 at 1: D = 1, U = 0.75, 2 * 0.75 + 1.
  pc->up_value[2] = 1.0;
  EXPECT_DOUBLE_EQ(PseudoCostsGetScore(0.75, 0.25, pc, 2), 2.5);
}

TEST(BnbBranch, GubSplitsSixBinariesThreeAndThree) {
  MipModel t;
  buildK(t);
  t.zq->opt.mip_gub_branch = 1;
  int type[] = {0}, con[] = {0}, length[] = {6}, order[] = {0}, start[] = {0, 6}, vars[] = {0, 1, 2, 3, 4, 5};
  MinlpGubType gub{1, type, con, length, order, start, vars};
  const double x[] = {0, 0.5, 0, 0.5, 0, 0};
  std::vector<double> lo(6, 0.0), up(6, 1.0);
  int set0[6], set1[6];
  ZqBranchChoice choice{};
  choice.set0 = set0;
  choice.set1 = set1;
  ASSERT_EQ(SEQBNBchooseGub(t.zq, &gub, x, lo.data(), up.data(), &choice), 1);
  EXPECT_EQ(choice.size0, 3);
  EXPECT_EQ(choice.size1, 3);
  EXPECT_EQ(std::vector<int>(set1, set1 + 3), (std::vector<int>{0, 1, 4}));  // first fractional member's side
  EXPECT_EQ(std::vector<int>(set0, set0 + 3), (std::vector<int>{2, 3, 5}));  // second fractional member's side
  // Three counted members (the others fixed) fall back to variable branching.
  for (int j : {0, 2, 5}) up[j] = 0.0;
  choice = ZqBranchChoice{};
  choice.set0 = set0;
  choice.set1 = set1;
  EXPECT_EQ(SEQBNBchooseGub(t.zq, &gub, x, lo.data(), up.data(), &choice), 0);
  // One fractional member is no GUB branch; nor is anything with the option off.
  const double oneFrac[] = {0, 0.5, 0.5, 0, 0, 0};
  up.assign(6, 1.0);
  EXPECT_EQ(SEQBNBchooseGub(t.zq, &gub, x, lo.data(), up.data(), &choice), 1);
  t.zq->opt.mip_gub_branch = 0;
  EXPECT_EQ(SEQBNBchooseGub(t.zq, &gub, oneFrac, lo.data(), up.data(), &choice), 0);
}

TEST(BnbBranch, GubImplicationsOfAFixingBranch) {
  MipModel t;
  buildK(t);
  ZQ_context* zq = t.zq;
  // x0 + x1 + x2 = 1 (equality), x2 + x3 <= 1.
  int type[] = {0, 1}, con[] = {0, 1}, length[] = {3, 2}, order[] = {0, 1}, start[] = {0, 3, 5};
  int vars[] = {0, 1, 2, 2, 3};
  MinlpGubType gub{2, type, con, length, order, start, vars};
  struct Case {
    int implications, j;
    std::vector<double> lo, up, wantLo, wantUp;
  };
  const std::vector<Case> cases = {
      {1, 0, {1, 0, 0, 0}, {1, 1, 1, 1}, {1, 0, 0, 0}, {1, 0, 0, 1}},  // x0 = 1: x1, x2 to 0
      {1, 2, {0, 0, 1, 0}, {1, 1, 1, 1}, {0, 0, 1, 0}, {0, 0, 1, 0}},  // x2 = 1: both GUBs
      {1, 0, {0, 0, 0, 0}, {0, 0, 1, 1}, {0, 0, 1, 0}, {0, 0, 1, 1}},  // x0 = 0, x1 fixed at 0: x2 to 1
      {1, 3, {0, 0, 0, 0}, {1, 1, 1, 0}, {0, 0, 0, 0}, {1, 1, 1, 0}},  // an inequality GUB: nothing
      {0, 0, {1, 0, 0, 0}, {1, 1, 1, 1}, {1, 0, 0, 0}, {1, 1, 1, 1}},  // option off: nothing
  };
  for (const Case& c : cases) {
    zq->opt.mip_implications = c.implications;
    std::vector<double> lo = c.lo, up = c.up;
    SEQBNBgubImplications(zq, &gub, c.j, lo.data(), up.data());
    EXPECT_EQ(lo, c.wantLo) << c.j;
    EXPECT_EQ(up, c.wantUp) << c.j;
  }
}

TEST(BnbBranch, NodesProcessedWithoutRelaxation) {
  MipModel t;
  buildB(t);  // x, z integer, y binary
  ZQ_context* zq = t.zq;
  struct Case {
    int terminate, strategy;
    double guide;
    bool xFixed;
    int want;
    double guideAfter;
  };
  for (const Case& c : {Case{2, 1, 5.0, false, 1, 5.0}, Case{2, 2, 1.5, false, 1, 1.5}, Case{2, 2, 2.5, false, 0, 0.0},
                        Case{2, 3, 0.3, true, 1, 0.3}, Case{2, 3, 0.4, false, 0, 0.0}, Case{2, 0, 0.1, false, 0, 0.0},
                        Case{1, 1, 0.1, false, 0, 0.1}}) {
    zq->opt.mip_terminate = c.terminate;
    zq->opt.mip_heuristic_strategy = c.strategy;
    const double lo[] = {c.xFixed ? 2.0 : 0.0, 0, 0}, up[] = {c.xFixed ? 2.0 : 5.0, 1, 5};
    double guide = c.guide;
    EXPECT_EQ(SEQBNBnoRelax(zq, lo, up, &guide), c.want) << c.strategy << " " << c.guide;
    EXPECT_EQ(guide, c.guideAfter) << c.strategy << " " << c.guide;
  }
  // Every integer variable fixed: the relaxation is solved.
  zq->opt.mip_terminate = 2;
  zq->opt.mip_heuristic_strategy = 1;
  const double lo[] = {1, 0, 2}, up[] = {1, 0, 2};
  double guide = 0.0;
  EXPECT_EQ(SEQBNBnoRelax(zq, lo, up, &guide), 0);
}

double distanceToHalf(const void*, int, double v) { return std::fabs(v - 0.5); }

TEST(BnbBranch, VariableChoiceByRule) {
  MipModel t;
  buildB(t);  // x, z integer in [0, 5], y binary
  ZQ_context* zq = t.zq;
  const double lo[] = {0, 0, 0}, up[] = {5, 1, 5};
  int var = -1;
  double value = 0.0;
  // Guide-point rule: the binary (only candidate value 1) beats the integers,
  // whose value 1 is closer to the guide.
  zq->opt.mip_branchrule = 4;
  const double x[] = {1.5, 0.2, 2.7};
  ASSERT_EQ(SEQBNBchooseVariable(zq, x, lo, up, nullptr, distanceToHalf, nullptr, &var, &value), 1);
  EXPECT_EQ(var, 1);
  EXPECT_EQ(value, 1.0);
  // Without the binary, the integer value closest to the guide, never 0.
  const double upNoBin[] = {5, 0, 5};
  ASSERT_EQ(SEQBNBchooseVariable(zq, x, lo, upNoBin, nullptr, distanceToHalf, nullptr, &var, &value), 1);
  EXPECT_EQ(var, 0);
  EXPECT_EQ(value, 1.0);
  // Most fractional.
  zq->opt.mip_branchrule = 1;
  ASSERT_EQ(SEQBNBchooseVariable(zq, x, lo, up, nullptr, distanceToHalf, nullptr, &var, &value), 1);
  EXPECT_EQ(var, 0);
  EXPECT_EQ(value, 1.5);
  // Pseudo-costs: a value within 1e-4 of an integer is no candidate, even
  // with a smaller integrality tolerance.
  zq->opt.mip_branchrule = 2;
  zq->opt.mip_integer_tol = 1e-9;
  Costs c(zq);
  const double g[] = {100, 1, 1};
  PseudoCostsInit(g, c.pc);
  const double nearInt[] = {2.00005, 0.5, 1.3};
  ASSERT_EQ(SEQBNBchooseVariable(zq, nearInt, lo, up, c.pc, distanceToHalf, nullptr, &var, &value), 1);
  EXPECT_EQ(var, 1);
  // Fixed variables are never chosen; with all fixed, no branch.
  const double fixedLo[] = {1, 0, 2}, fixedUp[] = {1, 0, 2};
  EXPECT_EQ(SEQBNBchooseVariable(zq, x, fixedLo, fixedUp, c.pc, distanceToHalf, nullptr, &var, &value), 0);
  // A priority makes the fractional z (2.7) win over the more fractional x
  // (1.5) under any rule; an integral prioritised variable does not count,
  // and the highest priority wins.
  zq->opt.mip_branchrule = 1;
  zq->opt.mip_integer_tol = 1e-6;
  const int prio[] = {0, 0, 3};
  EXPECT_EQ(ZQL_mip_set_branching_priorities(zq, prio), 0);
  ASSERT_EQ(SEQBNBchooseVariable(zq, x, lo, up, nullptr, distanceToHalf, nullptr, &var, &value), 1);
  EXPECT_EQ(var, 2);
  EXPECT_EQ(value, 2.7);
  const double zIntegral[] = {1.5, 0.2, 3.0};
  ASSERT_EQ(SEQBNBchooseVariable(zq, zIntegral, lo, up, nullptr, distanceToHalf, nullptr, &var, &value), 1);
  EXPECT_EQ(var, 0);  // most fractional again
  const int prio2[] = {5, 0, 3};
  EXPECT_EQ(ZQL_mip_set_branching_priorities(zq, prio2), 0);
  ASSERT_EQ(SEQBNBchooseVariable(zq, x, lo, up, nullptr, distanceToHalf, nullptr, &var, &value), 1);
  EXPECT_EQ(var, 0);
}

struct Store {
  MipLc* lc;
  explicit Store(ZQ_context* zq) : lc(MIPLCconstruct(zq->app_n, zq->app_m, zq)) {}
  ~Store() { MIPLCdestruct(lc); }
};

struct FreeNode {
  ZqBbNode* node = nullptr;
  FreeNode(ZQ_context* zq, int n) { NODEconstructFree(zq, n, &node); }
  ~FreeNode() { NODEdestruct(node); }
};

TEST(BnbHqg, MasterRelaxation) {
  MipModel t;
  buildA(t);
  ZQ_context* zq = t.zq;
  Store master(zq), cuts(zq);
  FreeNode fn(zq, 2);
  const double lo[] = {0, 0}, up[] = {10, 10};
  // Nothing to build on: -600 and no sub-context.
  EXPECT_EQ(NODEinitHQGRelaxation(zq, master.lc, cuts.lc, lo, up, fn.node), ZQ_RC_INTERNAL_ERROR);
  EXPECT_EQ(fn.node->sub, nullptr);
  // Master row: eta <= 2x + y as -2x - y + eta <= 0; a root cut x + y <= 3.
  const int offs[] = {0, 0, 0}, mv[] = {0, 1, 2}, cv[] = {0, 1};
  const double mvals[] = {-2, -1, 1}, cvals[] = {1, 1};
  const double mlo[] = {-mip_test::kInf}, mup[] = {0}, clo[] = {-mip_test::kInf}, cup[] = {3};
  MIPLCaddConstraints(1, mlo, mup, 3, offs, mv, mvals, master.lc);
  MIPLCaddConstraints(1, clo, cup, 2, offs, cv, cvals, cuts.lc);
  ASSERT_EQ(NODEinitHQGRelaxation(zq, master.lc, cuts.lc, lo, up, fn.node), 1);
  ZQ_context* s = fn.node->sub;
  ASSERT_NE(s, nullptr);
  int n = 0, m = 0;
  EXPECT_EQ(ZQ_get_number_vars(s, &n), 0);
  EXPECT_EQ(ZQ_get_number_cons(s, &m), 0);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(m, 2);
  EXPECT_EQ(fn.node->is_app_nlp, 0);
  ASSERT_NE(s->mip.parent_var_types, nullptr);
  EXPECT_EQ(s->mip.parent_var_types[0], 1);
  EXPECT_EQ(s->mip.parent_var_types[2], 0);
  // Maximising eta over the two rows: 2x + y with x + y <= 3, x, y <= 10.
  EXPECT_EQ(ZQ_solve(s), 0);
  double f = 0.0;
  EXPECT_EQ(ZQ_get_obj_value(s, &f), 0);
  EXPECT_NEAR(f, 6.0, 1e-6);
}

// A master whose cut the sub-context refuses (a linearisation with an
// undefined coefficient): -600, no sub-context, and the error in the host's
// output, none on standard output.
TEST(BnbHqg, MasterRelaxationWithACutThatCannotBeApplied) {
  MipModel t;
  buildA(t);
  t.take();
  ZQ_context* zq = t.zq;
  Store master(zq);
  FreeNode fn(zq, 2);
  const double lo[] = {0, 0}, up[] = {10, 10};
  const int offs[] = {0, 0, 0}, mv[] = {0, 1, 2};
  const double mvals[] = {-2, std::nan(""), 1};
  const double mlo[] = {-mip_test::kInf}, mup[] = {0};
  MIPLCaddConstraints(1, mlo, mup, 3, offs, mv, mvals, master.lc);
  testing::internal::CaptureStdout();
  EXPECT_EQ(NODEinitHQGRelaxation(zq, master.lc, nullptr, lo, up, fn.node), ZQ_RC_INTERNAL_ERROR);
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
  EXPECT_EQ(fn.node->sub, nullptr);
  const std::string out = t.take();
  EXPECT_TRUE(t.has(out, "ERROR: Failed to apply cut; ZQ_add_con_linear_struct; return code: -507.\n")) << out;
}

TEST(BnbHqg, FeasibilityVersionOfTheFixedIntegerProblem) {
  double coef = 0.0;
  for (const auto& [type, count, first] : std::vector<std::tuple<int, int, double>>{
           {0, 1, -1.0}, {1, 1, 1.0}, {2, 1, -1.0}, {3, 2, -1.0}, {4, 2, -1.0}}) {
    EXPECT_EQ(NODEelasticCount(type, &coef), count) << type;
    EXPECT_EQ(coef, first) << type;
  }
  MipModel t;
  t.addVars(2);
  t.addCons(4);
  for (int j = 0; j < 2; ++j) {
    EXPECT_EQ(ZQ_set_var_type(t.zq, j, 1), 0);
    t.bounds(j, 0, 10);
    EXPECT_EQ(ZQ_add_obj_linear_term(t.zq, j, 1.0), 0);
  }
  const double inf = mip_test::kInf;
  t.row(0, {{0, 1}, {1, 1}}, 1, 5);     // range
  t.row(1, {{0, 1}, {1, 1}}, 1, inf);   // lower only
  t.row(2, {{0, 1}, {1, -1}}, -inf, 5);  // upper only
  t.row(3, {{0, 1}, {1, 1}}, 2, 2);     // equality
  ZQ_context* zq = t.zq;
  FreeNode fn(zq, 2);
  const double lo[] = {0, 0}, up[] = {10, 10};
  const int y[] = {0, 0};
  ASSERT_EQ(NODEinitFeasFixedInt(zq, nullptr, lo, up, y, fn.node), 1);
  ZQ_context* s = fn.node->sub;
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->sub_kind, 9);
  int n = 0;
  EXPECT_EQ(ZQ_get_number_vars(s, &n), 0);
  EXPECT_EQ(n, 2 + 6);
  // At x = y = 0 the elastic variables take the violations: 1 + 1 + 0 + 2.
  EXPECT_EQ(ZQ_solve(s), 0);
  double f = 0.0;
  EXPECT_EQ(ZQ_get_obj_value(s, &f), 0);
  EXPECT_NEAR(f, 4.0, 1e-6);
}

// The pump problem of model B (x, z integer, y binary): two distance
// variables per general integer, one row each; kind 8.
TEST(BnbHqg, FeasibilityPumpProblem) {
  MipModel t;
  buildB(t);
  ZQ_context* zq = t.zq;
  FreeNode fn(zq, 3);
  const double lo[] = {0, 0, 0}, up[] = {5, 1, 5}, x0[] = {0.5, 0.5, 0.5}, xr[] = {0, 1, 1};
  ASSERT_EQ(NODEinitFeasPump(zq, nullptr, lo, up, x0, xr, fn.node), 1);
  ZQ_context* s = fn.node->sub;
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(s->sub_kind, kZqKindFeasPump);
  int n = 0, m = 0;
  EXPECT_EQ(ZQ_get_number_vars(s, &n), 0);
  EXPECT_EQ(ZQ_get_number_cons(s, &m), 0);
  EXPECT_EQ(n, 3 + 4);
  EXPECT_EQ(m, 1 + 2);
  // The distance to (0, 1, 1) over 2x + 2y + 2z <= 3: x = 0, z = 1 and
  // y = 0.5, so the binary's distance 0.5 is what is left.
  EXPECT_EQ(ZQ_solve(s), 0);
  double f = 0.0;
  EXPECT_EQ(ZQ_get_obj_value(s, &f), 0);
  EXPECT_NEAR(f, 0.5, 1e-6);
}

// The complementarity reformulation of K: a slack per binary, a row
// x + s = 1 each and a complementarity pair each.
TEST(BnbHqg, ComplementarityReformulation) {
  MipModel t;
  buildK(t);
  ZQ_context* zq = t.zq;
  FreeNode fn(zq, 4);
  const double lo[] = {0, 0, 0, 0}, up[] = {1, 1, 1, 1};
  ASSERT_EQ(NODEinitMPEC(zq, nullptr, lo, up, fn.node), 1);
  ZQ_context* s = fn.node->sub;
  ASSERT_NE(s, nullptr);
  int n = 0, m = 0, cc = 0;
  EXPECT_EQ(ZQ_get_number_vars(s, &n), 0);
  EXPECT_EQ(ZQ_get_number_cons(s, &m), 0);
  EXPECT_EQ(ZQ_get_number_compcons(s, &cc), 0);
  EXPECT_EQ(n, 8);
  EXPECT_EQ(m, 5);
  EXPECT_EQ(cc, 4);
  // The slacks are bounded by [0, 1], the binaries keep the caller's bounds,
  // and the multistart solve is a single local solve.
  std::vector<double> xlo(8), xup(8);
  EXPECT_EQ(ZQ_get_var_lobnds_all(s, xlo.data()), 0);
  EXPECT_EQ(ZQ_get_var_upbnds_all(s, xup.data()), 0);
  for (int j = 4; j < 8; ++j) {
    EXPECT_EQ(xlo[j], 0.0);
    EXPECT_EQ(xup[j], 1.0);
  }
  EXPECT_EQ(s->opt.ms_enable, 1);
  EXPECT_EQ(s->opt.ms_maxsolves, 1);
  // The heuristic's node has no parent: its solve takes the root's
  // algorithm. K's reformulation is feasible (all binaries 0, slacks 1);
  // the interior method with its steps by conjugate gradients ends at a
  // point whose binaries are 0 or 1, each beside a slack at 0, inside the
  // knapsack row.
  EXPECT_EQ(s->opt.algorithm, zq->opt.mip_rootalg);
  s->opt.algorithm = 2;
  const int rc = ZQ_solve(s);
  // Any feasible end of the continuous solve: with conjugate-gradient steps
  // the iterates, and so which stop test ends it, follow the BLAS kernels.
  EXPECT_TRUE(rc <= 0 && rc >= -199) << rc;
  std::vector<double> x(8);
  int status = 0;
  double f = 0.0;
  EXPECT_EQ(ZQ_get_solution(s, &status, &f, x.data(), nullptr), 0);
  const double weight[] = {5, 7, 4, 3};
  double used = 0.0;
  for (int j = 0; j < 4; ++j) {
    EXPECT_LT(std::min(std::fabs(x[j]), std::fabs(1.0 - x[j])), 1e-4) << j;
    EXPECT_NEAR(x[j] + x[4 + j], 1.0, 1e-6) << j;
    EXPECT_LT(std::fabs(x[j] * x[4 + j]), 1e-4) << j;
    used += weight[j] * x[j];
  }
  EXPECT_LE(used, 14.0 + 1e-6);
  // With a root cut store the cover x0 + x1 + x2 <= 2 follows the slack rows.
  {
    Store cuts(zq);
    const int offs[] = {0, 0, 0}, cv[] = {0, 1, 2};
    const double cvals[] = {1, 1, 1}, clo[] = {-mip_test::kInf}, cup[] = {2};
    MIPLCaddConstraints(1, clo, cup, 3, offs, cv, cvals, cuts.lc);
    FreeNode fc(zq, 4);
    ASSERT_EQ(NODEinitMPEC(zq, cuts.lc, lo, up, fc.node), 1);
    EXPECT_EQ(ZQ_get_number_cons(fc.node->sub, &m), 0);
    EXPECT_EQ(m, 1 + 4 + 1);
    std::vector<double> cupAll(6);
    EXPECT_EQ(ZQ_get_con_upbnds_all(fc.node->sub, cupAll.data()), 0);
    EXPECT_EQ(cupAll[5], 2.0);
    EXPECT_EQ(cupAll[4], 1.0);
  }
  // Model A has no binary: nothing is added.
  MipModel a;
  buildA(a);
  FreeNode fa(a.zq, 2);
  const double loA[] = {0, 0}, upA[] = {10, 10};
  ASSERT_EQ(NODEinitMPEC(a.zq, nullptr, loA, upA, fa.node), 1);
  EXPECT_EQ(ZQ_get_number_vars(fa.node->sub, &n), 0);
  EXPECT_EQ(ZQ_get_number_compcons(fa.node->sub, &cc), 0);
  EXPECT_EQ(n, 2);
  EXPECT_EQ(cc, 0);
}

TEST(BnbHqg, LiftedCoverWorkArrays) {
  MipModel t;
  buildK(t);
  ZQ_context* zq = t.zq;
  zq->opt.mip_knapsack = 1;
  initExtraArraysLiftedCuts(zq);
  EXPECT_EQ(zq->mip.ks_iwork[0], nullptr);
  zq->opt.mip_knapsack = 2;
  initExtraArraysLiftedCuts(zq);
  for (int* a : zq->mip.ks_iwork) EXPECT_NE(a, nullptr);
  for (double* a : zq->mip.ks_dwork) EXPECT_NE(a, nullptr);
  EXPECT_NE(zq->mip.ks_items, nullptr);
  freeExtraArraysLiftedCuts(zq);
  for (int* a : zq->mip.ks_iwork) EXPECT_EQ(a, nullptr);
  EXPECT_EQ(zq->mip.ks_items, nullptr);
}

}  // namespace
