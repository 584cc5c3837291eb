/*
 * Stores the nodes of a branch-and-bound tree, hands them out, takes them back, picks the next one
 * to process and carries bounds from children up to the root. After TREEconstruct, a node comes
 * from TREEgetNewNode, waits in the active list, is chosen by TREEselectPosition, taken out by
 * TREEremoveActive and closed by NODEsetTreeStatus. The caller fills its bounds and links it into
 * its parent's child slot. A final status copies the node's bound to the parent and frees the node
 * for reuse, so it must have left the active list by then. Allocation failures unwind, so new
 * memory is attached to its owner before it is filled.
 */
#include "mip/bnb/bnb_tree.h"

#include <algorithm>
#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdio>

#include "core/context.h"
#include "core/failure.h"
#include "core/output.h"
#include "zoquel.h"
#include "cuts/cut_pool.h"
#include "runtime/alloc.h"

namespace {

// Process-wide and counted in blocks, this limit is read each time a tree needs a further block,
// so a change also affects trees that already exist.
std::atomic<int> gBlockLimit{kZqMaxNodeBlocks};

// A zero-filled node with its three arrays; held by *slot before the arrays
// are made, so an allocation failure leaves it for the store's release.
void constructNode(ZQ_context* zq, int n, int id, ZqBbNode** slot) {
  zql_malloc(zq, reinterpret_cast<void**>(slot), sizeof(ZqBbNode));
  ZqBbNode* node = *slot;
  node->id = id;
  node->unused = 1;
  // At least one element, so a problem without variables still gets real arrays.
  const int len = std::max(n, 1);
  zqAlloc(zq, &node->lo, len);
  zqAlloc(zq, &node->up, len);
  zqAlloc(zq, &node->x, len);
}

// Runs both when a node is released and when it is put to use again, so no node starts with cuts
// of an earlier one.
void releasePools(ZqBbNode* node) {
  for (ZqCutPool** pool : {&node->cut_pool, &node->gen_cut_pool}) {
    if (*pool) {
      poolFree(*pool);
      zql_free(reinterpret_cast<void**>(pool));
    }
  }
}

void destructNode(ZqBbNode** slot) {
  ZqBbNode* node = *slot;
  if (!node) return;
  releasePools(node);
  // Must come before the node itself goes, because borrowed_sub decides whether the sub-context is
  // freed or only let go of.
  NODEfreeZC(node);
  zqFree(&node->lo);
  zqFree(&node->up);
  zqFree(&node->x);
  zqFree(&node->var_status);
  zqFree(&node->con_status);
  zql_free(reinterpret_cast<void**>(slot));
}

// Clears the per-use fields; the arrays and the identifier stay.
void putToUse(ZqBbNode* node, ZqBbNode* parent) {
  // The values in lo, up and x are still those of the node's previous use, so the caller has to
  // write all three before the node is solved.
  releasePools(node);
  node->unused = 0;
  node->parent = parent;
  node->depth = parent ? parent->depth + 1 : 0;
  node->tree_status = kZqNodeOpen;
  node->has_bound = 0;
  // The lowest possible bound: under best-bound selection a node left at this value is chosen
  // ahead of those with a real bound.
  node->bound = -DBL_MAX;
  node->parent_obj = -DBL_MAX;
  node->branch_var = -1;
  node->branch_dir = 0;
  node->guide = 0.0;
  node->gub_index = -1;
  node->warm_started = 0;
  // Only marks the kept statuses as stale; var_status and con_status stay allocated for
  // NODEsetBasis to write over.
  node->has_basis = 0;
  for (int k = 0; k < 3; ++k) {
    node->child[k] = nullptr;
    node->child_status[k] = 0;
    node->child_bound[k] = -DBL_MAX;
  }
}

}  // namespace

void NODEfreeZC(ZqBbNode* node) {
  if (!node) return;
  if (node->borrowed_sub) {
    // A kept sub-context lent by the search: only let go of.
    node->sub = nullptr;
    node->wrapper = nullptr;
    node->borrowed_sub = 0;
    node->warm_started = 0;
    return;
  }
  if (node->sub) ZQ_free(&node->sub);
  if (node->wrapper) zql_free(reinterpret_cast<void**>(&node->wrapper));
  zqFree(&node->feas_pump_point);
}

void NODEinitForWarmStart(ZQ_context* sub, EvalWrapperType* wrapper, double* /*x*/, double* /*y*/, double* /*c*/,
                          ZqBbNode* node) {
  // A sub-context of the node's own goes first: the node holds one at a time.
  if (node->sub != sub && !node->borrowed_sub) NODEfreeZC(node);
  node->sub = sub;
  node->wrapper = wrapper;
  // From here on NODEfreeZC drops the pointers without freeing. A node that already held this same
  // sub-context as its own gives up ownership here, so whoever keeps the sub-context has to free
  // it.
  node->borrowed_sub = 1;
  node->warm_started = 1;
}

void TREEstoreNodeZC(ZqBbNode* node, ZqBbTree* tree, double* x, double* y, double* c) {
  // Only pointers are copied, so the set can be read just as long as the sub-context, the wrapper
  // and the buffers live.
  tree->stored = ZqBbStoredSet{node->sub, node->wrapper, x, y, c};
  tree->has_stored = 1;
}
ZQ_context* TREEgetNodeZC(const ZqBbTree* tree) { return tree->stored.sub; }
EvalWrapperType* TREEgetNodeEW(const ZqBbTree* tree) { return tree->stored.wrapper; }
double* TREEgetNodeX(const ZqBbTree* tree) { return tree->stored.x; }
double* TREEgetNodeY(const ZqBbTree* tree) { return tree->stored.y; }
double* TREEgetNodeC(const ZqBbTree* tree) { return tree->stored.c; }

void NODEsetBasis(ZQ_context* zq, int n, int m, const int* varStatus, const int* conStatus,
                  ZqBbNode* node) {
  // One missing array is enough to clear the basis, as a start needs the statuses of both
  // variables and rows.
  if (!varStatus || !conStatus) {
    node->has_basis = 0;
    return;
  }
  // The arrays are made at the first basis and never regrown, also across reuse of the node, so n
  // and m must not be larger in a later call for the same node.
  if (!node->var_status) zqAlloc(zq, &node->var_status, std::max(n, 1));
  if (!node->con_status) zqAlloc(zq, &node->con_status, std::max(2 * m, 1));
  std::copy_n(varStatus, n, node->var_status);
  std::copy_n(conStatus, 2 * m, node->con_status);
  node->has_basis = 1;
}

void NODEprintSubProblemInfo(const ZqBbNode* node) {
  const ZQ_context* sub = node ? node->sub : nullptr;
  if (!sub) return;
  std::printf(">>>>> Subproblem dimensions at node %d <<<<<\n", node->depth);
  std::printf("        app_m = %d\n", sub->app_m);
  std::printf("        app_n = %d\n", sub->app_n);
  std::printf("        app_nnzJ = %lld\n", static_cast<long long>(sub->app_nnzJ));
  std::printf("        pre_nnzJ = %lld\n", static_cast<long long>(sub->pre_nnzJ));
}

void NODEconstructFree(ZQ_context* zq, int n, ZqBbNode** out) {
  // The id -1 is the root's mark too: NODEsetTreeStatus never releases such a node for reuse, and
  // its owner ends it with NODEdestruct.
  constructNode(zq, n, -1, out);
  putToUse(*out, nullptr);
}

void NODEdestruct(ZqBbNode* node) {
  // The release works on a local copy of the pointer, so the caller's own pointer is not reset and
  // must not be used afterwards.
  ZqBbNode* p = node;
  destructNode(&p);
}

void NODEdump(FILE* f, const ZqBbNode* node, int objGoal, const char* message) {
  if (!f || !node) return;
  // Both tables are indexed by the kZqNode status values 0 to 5, so a new or renumbered status
  // needs its text at the same position here.
  static const char* const kChild[] = {" NONE (not defined yet)\n", " BRANCHED\n", " INTEGER FEASIBLE\n",
                                       " RELAXATION BOUND NOT GOOD ENOUGH\n", " INFEASIBLE\n",
                                       " ZOQUEL ERROR ON SUBPROBLEM\n"};
  static const char* const kStatus[] = {"NONE (not finished yet)", "BRANCHED", "INTEGER FEASIBLE",
                                        "RELAXATION BOUND NOT GOOD ENOUGH", "INFEASIBLE", "ZOQUEL ERROR ON SUBPROBLEM"};
  // Turns stored bounds back into the objective's sense: when maximising, a stored -12 is printed
  // as 12.
  const double sign = objGoal == 1 ? -1.0 : 1.0;
  std::fprintf(f, "--- BEGIN DUMP of MINLP node -------------------------\n");
  if (message && *message) std::fprintf(f, "%s\n", message);
  std::fprintf(f, "  Node address = %p.\n", static_cast<const void*>(node));
  std::fprintf(f, "  Node is unused = %d.\n", node->unused);
  if (node->parent) std::fprintf(f, "  Parent node address = %p.\n", static_cast<const void*>(node->parent));
  else std::fprintf(f, "  Parent node is NULL (must be root node).\n");
  for (int k = 0; k < 3; ++k) {
    // A linked child has not reported yet; once its link is cleared, the slot's status tells how
    // it ended, or 0 if the slot was never filled.
    if (node->child[k]) {
      std::fprintf(f, "    Child %d address = %p.\n", k + 1, static_cast<const void*>(node->child[k]));
      continue;
    }
    std::fprintf(f, "    Child %d is NULL, status = ", k + 1);
    const int st = node->child_status[k];
    if (st >= 0 && st <= 5) std::fputs(kChild[st], f);
    else std::fprintf(f, " *** unknown value %d\n", st);
  }
  if (node->tree_status >= 0 && node->tree_status <= 5) std::fprintf(f, "  Node status = %s\n", kStatus[node->tree_status]);
  else std::fprintf(f, "  *** Node status = unknown value %d\n", node->tree_status);
  std::fprintf(f, "  Node level = %d\n", node->depth);
  if (objGoal == 0) std::fprintf(f, "  Objective: MINIMIZE.\n");
  else if (objGoal == 1) std::fprintf(f, "  Objective: MAXIMIZE.\n");
  else std::fprintf(f, "  Objective: UNKNOWN! (%d)\n", objGoal);
  if (node->has_bound) {
    std::fprintf(f, "  Relaxation bound = %24.16e.\n", sign * node->bound);
  } else if (!node->parent) {
    std::fprintf(f, "  No relaxation bound yet.\n");
  } else {
    // Without a bound of its own the parent's, or the no-information bound.
    const double b = node->parent->has_bound ? sign * node->parent->bound : objGoal == 1 ? DBL_MAX : -DBL_MAX;
    std::fprintf(f, "  No relaxation bound yet, parent bound = %24.16e\n", b);
  }
  const int j = node->branch_var;
  if (j >= 0) {
    std::fprintf(f, "  Branching on var %6.1f <= x[%d] <= %6.1f\n", node->lo[j], j, node->up[j]);
  } else if (node->gub_index >= 0) {
    std::fprintf(f, "  Branching on GUB %d\n", node->gub_index);
  } else {
    std::fprintf(f, "  No branching decision defined.\n");
  }
  std::fprintf(f, "---   END DUMP of MINLP node -------------------------\n");
  std::fflush(f);
}

void TREEdump(FILE* file, const ZqBbTree* tree, int selectRule, int objGoal, const char* title) {
  if (!file || !tree) return;
  std::fprintf(file, "--- BEGIN DUMP of MINLP tree -------------------------\n");
  if (title && *title) std::fprintf(file, "%s\n", title);
  static const char* const kRules[] = {"AUTO", "DEPTH FIRST", "BEST BOUND", "COMBINATION_1"};
  if (selectRule >= 0 && selectRule <= 3) std::fprintf(file, "  Select rule: %s (%d)\n", kRules[selectRule], selectRule);
  else std::fprintf(file, "  Select rule: UNKNOWN! (%d)\n", selectRule);
  if (objGoal == 0) std::fprintf(file, "  Objective: MINIMIZE.\n");
  else if (objGoal == 1) std::fprintf(file, "  Objective: MAXIMIZE.\n");
  else std::fprintf(file, "  Objective: UNKNOWN! (%d)\n", objGoal);
  if (tree->num_blocks == 0) std::fprintf(file, "  Number of allocated nodes = 0 + root\n");
  else std::fprintf(file, "  Number of allocated nodes = %d + root\n", TREEnumConstructed(tree));
  int inUse = 0;
  for (int b = 0; b < tree->num_blocks; ++b) {
    // Blocks before the last are full; only the last one can be partly constructed.
    const int last = b == tree->num_blocks - 1 ? tree->num_in_last : kZqNodesPerBlock;
    for (int k = 0; k < last; ++k) {
      if (tree->blocks[b][k] && !tree->blocks[b][k]->unused) ++inUse;
    }
  }
  std::fprintf(file, "    Number allocated still in use = %d + root\n", inUse);
  std::fprintf(file, "  Number active nodes = %d\n", tree->num_active);
  std::fprintf(file, "  Depth-first active list:\n");
  std::fprintf(file, "    Number slots allocated = %d\n", tree->active_cap);
  std::fprintf(file, "    Next free slot         = %d\n", tree->num_active);
  std::fprintf(file, "---   END DUMP of MINLP tree -------------------------\n");
  std::fflush(file);
}

void NODEcutToBounds(double a, double lb, double ub, double tau, double* lo, double* up) {
  if (std::fabs(a) <= 2.220446049250313e-16) return;
  double candUp, candLo;
  // Dividing by a negative coefficient swaps the sides. For 2 <= -2x <= 6 the upper candidate is 2
  // / -2 = -1 and the lower one 6 / -2 = -3, giving -3 <= x <= -1.
  if (a > 0.0) {
    candUp = std::min(*up, ub / a);
    candLo = std::max(*lo, lb / a);
  } else {
    candUp = std::min(*up, lb / a);
    candLo = std::max(*lo, ub / a);
  }
  double newUp = candUp;
  // Absorbs rounding: with *lo = 3, tau = 1e-6 and a candidate of 2.9999999 the upper bound
  // becomes 3 and x is fixed there. A larger gap leaves the bounds crossed, which shows the caller
  // that the cut and the bounds contradict each other.
  if (candUp < *lo && *lo - candUp <= tau) newUp = *lo;
  double newLo = candLo;
  // Compares with the upper bound just settled, not the old one, so the order of these two steps
  // matters.
  if (candLo > newUp && candLo - newUp <= tau) newLo = newUp;
  *up = newUp;
  *lo = newLo;
}

void TREEsetBlockLimitForTest(int blocks) { gBlockLimit = blocks > 0 ? blocks : kZqMaxNodeBlocks; }

void TREEconstruct(ZQ_context* zq, int n, ZqBbTree** out) {
  zql_malloc(zq, reinterpret_cast<void**>(out), sizeof(ZqBbTree));
  ZqBbTree* tree = *out;
  tree->zq = zq;
  tree->n = n;
  // Has no meaning until a first block exists, which is why the users of this count test
  // num_blocks first.
  tree->num_in_last = -1;
  // The root lives outside the blocks, so it is neither counted by TREEnumConstructed nor found by
  // the search for unused nodes.
  constructNode(zq, n, -1, &tree->root);
  putToUse(tree->root, nullptr);
}

void TREEdestruct(ZqBbTree* tree) {
  if (!tree) return;
  destructNode(&tree->root);
  for (int b = 0; b < tree->num_blocks; ++b) {
    ZqBbNode** block = tree->blocks[b];
    if (!block) continue;
    // Goes over all slots and not just the num_in_last counted ones: a node whose construction
    // failed half-way sits in the slot after them. Empty slots are skipped.
    for (int s = 0; s < kZqNodesPerBlock; ++s) destructNode(&block[s]);
    zql_free(reinterpret_cast<void**>(&tree->blocks[b]));
  }
  zql_free(reinterpret_cast<void**>(&tree->blocks));
  zql_free(reinterpret_cast<void**>(&tree->active));
  zql_free(reinterpret_cast<void**>(&tree));
}

int TREEnumConstructed(const ZqBbTree* tree) {
  if (tree->num_blocks == 0) return 0;
  return (tree->num_blocks - 1) * kZqNodesPerBlock + tree->num_in_last;
}

ZqBbNode* TREEgetNewNode(ZqBbTree* tree, ZqBbNode* parent) {
  ZQ_context* zq = tree->zq;
  if (tree->num_blocks > 0) {
    ZqBbNode** last = tree->blocks[tree->num_blocks - 1];
    // Only the last block is searched, so nodes released in earlier blocks are not handed out
    // again. This loop also finds the rest of a batch: after the first call constructs slots 0 to
    // 99 and returns slot 0, the second call gets slot 1 here.
    for (int s = 0; s < tree->num_in_last; ++s) {
      if (last[s] && last[s]->unused) {
        putToUse(last[s], parent);
        return last[s];
      }
    }
  }
  if (tree->num_blocks == 0 || tree->num_in_last >= kZqNodesPerBlock) {
    if (tree->num_blocks >= gBlockLimit.load()) {
      zql_printf(zq, "ERROR: Too many nodes created, maximum number is %d.\n", kZqMaxNodeBlocks * kZqNodesPerBlock);
      zqFail(zq, ZQ_RC_OUT_OF_MEMORY);
    }
    if (tree->num_blocks == tree->blocks_cap) {
      const int cap = tree->blocks_cap + 16;
      void* p = tree->blocks;
      // Growing may move the table of block pointers but not the nodes, so node pointers held
      // elsewhere stay valid.
      zql_malloc_keep(zq, &p, int64_t(cap) * int64_t(sizeof(ZqBbNode**)));
      tree->blocks = static_cast<ZqBbNode***>(p);
      std::fill(tree->blocks + tree->blocks_cap, tree->blocks + cap, nullptr);
      tree->blocks_cap = cap;
    }
    zql_malloc(zq, reinterpret_cast<void**>(&tree->blocks[tree->num_blocks]),
               int64_t(kZqNodesPerBlock) * int64_t(sizeof(ZqBbNode*)));
    // Counted only after the allocation succeeded, so a failure leaves the store as it was for
    // TREEdestruct.
    tree->num_blocks += 1;
    tree->num_in_last = 0;
  }
  ZqBbNode** last = tree->blocks[tree->num_blocks - 1];
  const int first = tree->num_in_last;
  // Makes ids unique across blocks: with two blocks and 100 nodes in the second, base is 10000 and
  // the next node gets id 10100.
  const int base = (tree->num_blocks - 1) * kZqNodesPerBlock;
  for (int s = first; s < kZqNodesPerBlock && s < first + kZqNodesConstructedAtOnce; ++s) {
    constructNode(zq, tree->n, base + s, &last[s]);
    // Advanced node by node, so after a failure the count covers complete nodes only.
    tree->num_in_last = s + 1;
  }
  putToUse(last[first], parent);
  return last[first];
}

void TREEaddToActiveList(ZqBbTree* tree, ZqBbNode* node) {
  if (tree->num_active == tree->active_cap) {
    const int cap = tree->active_cap + 1000;
    void* p = tree->active;
    zql_malloc_keep(tree->zq, &p, int64_t(cap) * int64_t(sizeof(ZqBbNode*)));
    tree->active = static_cast<ZqBbNode**>(p);
    tree->active_cap = cap;
  }
  // Appending keeps the list in insertion order, which depth-first selection and the tie-breaks in
  // TREEselectPosition rely on.
  tree->active[tree->num_active++] = node;
}

int TREEselectPosition(const ZqBbTree* t, int rule, const ZqBbNode* last) {
  // Starts from the last added node; an empty list would give -1, and the rules that compare nodes
  // would then read before the array.
  int best = t->num_active - 1;
  if (rule == 3) {
    // Best bound once the last node's parent has three children, all
    // branched; depth first otherwise.
    const ZqBbNode* p = last ? last->parent : nullptr;
    bool threeBranched = p != nullptr;
    for (int k = 0; k < 3 && threeBranched; ++k) {
      // A child with a final status has had its link cleared, so one closed child is enough to
      // fall back to depth first.
      threeBranched = p->child[k] && p->child[k]->tree_status == kZqNodeBranched;
    }
    rule = threeBranched ? 2 : 1;
  }
  if (rule == 1) return best;
  if (rule == 4) {
    double g = std::round(t->active[best]->guide * 1000.0);
    for (int k = t->num_active - 2; k >= 0; --k) {
      const double h = std::round(t->active[k]->guide * 1000.0);
      // Scanning backwards with a strict comparison lets the later added node win a tie.
      if (h < g) {
        g = h;
        best = k;
      }
    }
    return best;
  }
  // Only a strictly better bound replaces: among equals the later added.
  for (int k = t->num_active - 2; k >= 0; --k) {
    if (t->active[k]->bound < t->active[best]->bound) best = k;
  }
  return best;
}

ZqBbNode* TREEremoveActive(ZqBbTree* tree, int pos) {
  ZqBbNode* node = tree->active[pos];
  // Shifts the later entries down instead of moving the last one into the gap, so insertion order
  // survives. The cost grows with the number of entries behind pos.
  std::copy(tree->active + pos + 1, tree->active + tree->num_active, tree->active + pos);
  tree->num_active -= 1;
  return node;
}

void NODEsetTreeStatus(int status, ZqBbNode* node) {
  node->tree_status = status;
  // Open and branched are only recorded: the node stays linked to its parent and in use.
  if (status < kZqNodeIntFeasible || status > kZqNodeSolverError) return;
  if (ZqBbNode* p = node->parent) {
    const int k = p->child[0] == node ? 0 : p->child[1] == node ? 1 : 2;
    p->child_status[k] = status;
    // Saved now because the node may soon serve another parent. A child reported without a bound
    // counts as -DBL_MAX and keeps the parent's bound from rising, even when it was infeasible.
    p->child_bound[k] = node->has_bound ? node->bound : -DBL_MAX;
    p->child[k] = nullptr;
  }
  if (node->id == -1) return;  // the root stays in use until the store goes
  releasePools(node);
  node->unused = 1;
  // After this NODEpropagateBoundUpTheTree finds no ancestors from this node, so a caller that
  // needs them must take the parent before setting a final status.
  node->parent = nullptr;
}

// The minimum is valid for the parent only when all its children are linked, since an unfilled
// slot is ignored. With a linked child at 4, a reported one at 7 and an empty slot the result is
// 4.
double NODEchildrenBound(const ZqBbNode* parent) {
  double b = DBL_MAX;
  bool any = false;
  for (int k = 0; k < 3; ++k) {
    const ZqBbNode* c = parent->child[k];
    if (c) {
      b = std::min(b, c->has_bound ? c->bound : -DBL_MAX);
    } else if (parent->child_status[k] != 0) {
      b = std::min(b, parent->child_bound[k]);
    } else {
      continue;
    }
    any = true;
  }
  return any ? b : -DBL_MAX;
}

int NODEpropagateBoundUpTheTree(ZqBbNode* node) {
  for (ZqBbNode* p = node->parent; p; p = p->parent) {
    const double b = p->has_bound ? p->bound : -DBL_MAX;
    const double m = NODEchildrenBound(p);
    // An ancestor that does not rise cannot change those above it, so the walk ends. Otherwise it
    // goes on: if a node at 3 rises to 4 and its sibling has 5, a root at 2 becomes min(4, 5) = 4
    // and the result is 1.
    if (m <= b) return 0;
    // Below the root DBL_MAX is accepted, which takes a fully infeasible subtree out of its
    // parent's minimum.
    if (m >= DBL_MAX && !p->parent) return 0;  // a root whose children are all infeasible keeps its bound
    p->bound = m;
    p->has_bound = 1;
    if (!p->parent) return 1;
  }
  return 0;
}
