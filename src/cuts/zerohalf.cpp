// Zero-half separation: parity system, weakening, cut derivation, odd-cycle
// search with a bucket Dijkstra on the doubled graph, and tabu search.
#include "cuts/zerohalf.h"

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstdint>
#include <cstdlib>
#include <deque>
#include <map>
#include <utility>

#include "runtime/alloc.h"

namespace {

// A point this close to a bound sits on it; a row slack beyond it (or a
// slack of an equality) shows a point outside the rows.
constexpr double kEps = 1e-6;
// The largest slack a row, an even or an odd edge may have to take part in a
// cut: a violated zero-half cut needs a total slack below 1.
constexpr double kMaxSlack = 0.9999;
// The slack of an edge that does not exist (the even edge of an odd row and
// the odd edge of an even one).
constexpr double kInfLoss = 1e9;
// The smallest violation of a cut that is kept.
constexpr double kMinViolation = 0.0011;
// The distance of a node the shortest-path search has not reached.
constexpr int64_t kUnreached = 1073741823;
// Edge slacks become integer path lengths in units of 1 / kLengthScale.
constexpr int64_t kLengthScale = 10000;
// The score of a candidate that shares no row with the cut.
constexpr double kNoScore = -1000000000.0;

// Tested against 0 rather than 1 because in C++ v % 2 is -1 for a negative odd v.
inline bool odd(int64_t v) { return v % 2 != 0; }

// Euclid's algorithm on absolute values. gcdInt(0, v) gives |v|, so a zero entry leaves a running
// gcd unchanged, and the result is 0 only when both arguments are 0.
int gcdInt(int a, int b) {
  a = std::abs(a);
  b = std::abs(b);
  while (b != 0) {
    const int t = a % b;
    a = b;
    b = t;
  }
  return a;
}

// An all-zero row has gcd 0; mapping it to 1 lets callers divide by the result without a check.
inline int divisor(const ZhParity& p, int r) { return p.gcd[size_t(r)] == 0 ? 1 : p.gcd[size_t(r)]; }

// Compares the inequality itself. The rows behind a cut and its violation are left out, so one cut
// derived from two row sets counts as the same. The cheap size and right-hand side tests come
// before the vector comparisons.
bool sameCut(const ZhCut& a, const ZhCut& b) {
  return a.cols.size() == b.cols.size() && a.rhs == b.rhs && a.sense == b.sense && a.cols == b.cols &&
         a.coefs == b.coefs;
}

}  // namespace

// On a duplicate the argument is not moved from. The limit kZhMaxCuts is not enforced here; the
// two searches stop themselves when the list reaches it.
bool ZhCutList::add(ZhCut&& cut) {
  for (const ZhCut& c : cuts) {
    if (sameCut(c, cut)) return false;
  }
  cuts.push_back(std::move(cut));
  return true;
}

// ---------------------------------------------------------------------------
// Parity system

int get_parity_ilp(const ZhSystem& ilp, ZhParity* p) {
  const int m = ilp.m, n = ilp.n;
  p->m = m;
  p->n = n;
  p->x.assign(ilp.x, ilp.x + n);
  p->colDel.assign(size_t(n), 0);
  p->possWeak.assign(size_t(n), -1);
  p->evenBound.assign(size_t(n), 0);
  p->oddBound.assign(size_t(n), 0);
  p->evenLoss.assign(size_t(n), 0.0);
  p->oddLoss.assign(size_t(n), 0.0);
  p->minLoss.assign(size_t(n), 0.0);
  for (int j = 0; j < n; ++j) {
    const double x = ilp.x[j];
    const int l = ilp.lb[j], u = ilp.ub[j];
    // A column at a bound leaves the parity system but still gets weakening data at loss 0,
    // because best_cut may have to weaken it when its summed coefficient is odd. When both bounds
    // match, the upper one is used.
    if (x > u - kEps || x < l + kEps) {
      const bool upper = x > u - kEps;
      const int b = upper ? u : l;
      p->colDel[size_t(j)] = 1;
      if (!odd(b)) {
        p->possWeak[size_t(j)] = 0;
        p->evenBound[size_t(j)] = upper ? 1 : 0;
        p->evenLoss[size_t(j)] = 0.0;
      } else {
        p->possWeak[size_t(j)] = 1;
        p->oddBound[size_t(j)] = upper ? 1 : 0;
        p->oddLoss[size_t(j)] = 0.0;
      }
      p->minLoss[size_t(j)] = 0.0;
      continue;
    }
    const double du = u - x, dl = x - l;
    // The cheaper loss whatever its parity. The tabu search uses it as a quick estimate, without
    // running best_weakening.
    p->minLoss[size_t(j)] = std::min(du, dl);
    auto useOne = [&](int b, signed char side, double loss) {
      if (!odd(b)) {
        p->possWeak[size_t(j)] = 0;
        p->evenBound[size_t(j)] = side;
        p->evenLoss[size_t(j)] = loss;
      } else {
        p->possWeak[size_t(j)] = 1;
        p->oddBound[size_t(j)] = side;
        p->oddLoss[size_t(j)] = loss;
      }
    };
    // Weakening by a bound costs the distance to it, and a violated cut has less than 1 to spend,
    // so a bound farther away is dropped. With l = 0, u = 3, x = 2.4 only the upper bound stays:
    // odd, loss 0.6. With neither bound in reach the column stays at -1 and best_weakening gives
    // up on it.
    if (du > 1.0 && dl > 1.0) {
      p->possWeak[size_t(j)] = -1;
    } else if (du > 1.0) {
      useOne(l, 0, dl);
    } else if (dl > 1.0) {
      // Bounds of different parity, both in reach, let best_weakening pick the parity it needs.
      // With l = 0, u = 1, x = 0.3 the even choice is the lower bound at loss 0.3 and the odd one
      // the upper bound at 0.7.
      useOne(u, 1, du);
    } else if (odd(l) != odd(u)) {
      p->possWeak[size_t(j)] = 2;
      const bool lowerEven = !odd(l);
      p->evenBound[size_t(j)] = lowerEven ? 0 : 1;
      p->evenLoss[size_t(j)] = lowerEven ? dl : du;
      p->oddBound[size_t(j)] = lowerEven ? 1 : 0;
      // From here both bounds have the same parity and lie within 1 of x, so they are 2 apart with
      // x about midway; the nearer one is used, the lower on a tie.
      p->oddLoss[size_t(j)] = lowerEven ? du : dl;
    } else if (du >= dl) {
      useOne(l, 0, dl);
    } else {
      useOne(u, 1, du);
    }
  }

  p->beg.assign(size_t(m), 0);
  p->len.assign(size_t(m), 0);
  p->col.clear();
  p->rhsOdd.assign(size_t(m), 0);
  p->slack.assign(size_t(m), 0.0);
  p->rowDel.assign(size_t(m), 0);
  p->gcd.assign(size_t(m), 0);
  for (int i = 0; i < m; ++i) {
    const int b = ilp.beg[i], k = ilp.len[i];
    // The right-hand side takes part in the gcd, so dividing by g later is exact for the whole
    // row. 4x + 6y <= 10 has g = 2 and becomes 2x + 3y <= 5, where y and the right-hand side are
    // odd; with right-hand side 3, g would be 1.
    int g = std::abs(ilp.rhs[i]);
    double act = 0.0;
    for (int t = b; t < b + k; ++t) {
      g = gcdInt(g, ilp.val[t]);
      act += ilp.val[t] * ilp.x[ilp.ind[t]];
    }
    double slack = ilp.rhs[i] - act;
    // Flipping the sign for 'G' makes the slack nonnegative for a satisfied row of either
    // direction, so the test below works for both. On -1 the parity system is left partly filled.
    if (ilp.sense[i] == 'G') slack = -slack;
    if (slack < -kEps || (ilp.sense[i] == 'E' && slack > kEps)) return -1;
    p->slack[size_t(i)] = slack;
    p->gcd[size_t(i)] = g;
    p->beg[size_t(i)] = int(p->col.size());
    // A row of zeros has nothing to contribute, and the divisions by g below would divide by zero.
    if (g == 0) {
      p->rowDel[size_t(i)] = 1;
      continue;
    }
    if (slack > kMaxSlack) p->rowDel[size_t(i)] = 1;
    bool par = odd(ilp.rhs[i] / g);
    for (int t = b; t < b + k; ++t) {
      if (!odd(ilp.val[t] / g)) continue;
      const int j = ilp.ind[t];
      if (!p->colDel[size_t(j)]) {
        p->col.push_back(j);
      } else if (p->possWeak[size_t(j)] == 1) {
        // A deleted column is replaced by the bound it sits on. An odd coefficient times an odd
        // bound moves an odd amount to the right-hand side and flips its parity; an even bound
        // changes nothing.
        par = !par;
      }
    }
    p->rhsOdd[size_t(i)] = par ? 1 : 0;
    p->len[size_t(i)] = int(p->col.size()) - p->beg[size_t(i)];
    if (p->len[size_t(i)] == 0) p->rowDel[size_t(i)] = 1;
  }
  // Counts entries of deleted rows too. Zero means no odd entry remains outside the columns at a
  // bound, and sep_012_cut then stops.
  p->nodd = int(p->col.size());

  // Rows with the same odd columns and parity are interchangeable modulo 2, so the one with the
  // smaller slack survives; on equal slacks the later row does. Entries are compared in stored
  // order, so the same columns listed in another order do not match. The inner loop ends once row
  // i itself is deleted.
  for (int i = 0; i < m; ++i) {
    if (p->rowDel[size_t(i)]) continue;
    for (int j = i + 1; j < m && !p->rowDel[size_t(i)]; ++j) {
      if (p->rowDel[size_t(j)] || p->rhsOdd[size_t(i)] != p->rhsOdd[size_t(j)] ||
          p->len[size_t(i)] != p->len[size_t(j)]) {
        continue;
      }
      if (!std::equal(p->col.begin() + p->beg[size_t(i)], p->col.begin() + p->beg[size_t(i)] + p->len[size_t(i)],
                      p->col.begin() + p->beg[size_t(j)])) {
        continue;
      }
      if (p->slack[size_t(j)] > p->slack[size_t(i)]) {
        p->rowDel[size_t(j)] = 1;
      } else {
        p->rowDel[size_t(i)] = 1;
      }
    }
  }
  return 0;
}

// ---------------------------------------------------------------------------
// Weakening and cut derivation

int best_weakening(int count, const int* cols, int parity, double* evenSlack, double* oddSlack, double slack,
                   ZhWeakening* evenWeak, ZhWeakening* oddWeak, int oddOnly, int violatedOnly, const ZhParity& p) {
  // E and O hold the least total slack with which the columns handled so far leave an even or odd
  // right-hand side. At the start only the state matching the given parity exists; the other costs
  // kInfLoss. Each column must be weakened once: an even bound keeps the state, an odd bound
  // switches it.
  double E = parity ? kInfLoss : slack;
  double O = parity ? slack : kInfLoss;
  // Per column and end state: the bound used and the state it came from.
  std::vector<std::array<signed char, 2>> bound(size_t(std::max(count, 0)));
  std::vector<std::array<signed char, 2>> from(size_t(std::max(count, 0)));
  for (int k = 0; k < count; ++k) {
    const int j = cols[k];
    const double a = p.evenLoss[size_t(j)], b = p.oddLoss[size_t(j)];
    const signed char eb = p.evenBound[size_t(j)], ob = p.oddBound[size_t(j)];
    double nE, nO;
    switch (p.possWeak[size_t(j)]) {
      case 0:
        nE = E + a;
        nO = O + a;
        bound[size_t(k)] = {eb, eb};
        from[size_t(k)] = {0, 1};
        break;
      case 1:
        nE = O + b;
        nO = E + b;
        bound[size_t(k)] = {ob, ob};
        from[size_t(k)] = {1, 0};
        break;
      case 2:
        // Each end state takes the cheaper way in. With E = 1e9, O = 0.2, even loss 0.3 and odd
        // loss 0.4, the new E is 0.6, through the odd bound from state 1, and the new O is 0.5,
        // through the even bound from state 1.
        if (E + a <= O + b) {
          nE = E + a;
          bound[size_t(k)][0] = eb;
          from[size_t(k)][0] = 0;
        } else {
          nE = O + b;
          bound[size_t(k)][0] = ob;
          from[size_t(k)][0] = 1;
        }
        if (O + a <= E + b) {
          nO = O + a;
          bound[size_t(k)][1] = eb;
          from[size_t(k)][1] = 1;
        } else {
          nO = E + b;
          bound[size_t(k)][1] = ob;
          from[size_t(k)][1] = 0;
        }
        break;
      default:
        // A column without a usable bound cannot be made even, so the whole combination fails.
        // Returns from inside this loop leave *evenSlack and *oddSlack unwritten; callers must
        // look at the result first.
        return -1;
    }
    E = nE;
    O = nO;
    // Losses are never negative, so once both totals pass the limit no later column can bring them
    // back.
    if (violatedOnly && E > kMaxSlack && O > kMaxSlack) return -1;
  }
  auto readBack = [&](int state, ZhWeakening* w) {
    if (!w) return;
    w->cols.assign(cols, cols + count);
    w->bound.assign(size_t(count), 0);
    // Walks from the last column to the first, because each column records the state it was
    // reached from; the state must be updated after the bound is read.
    for (int k = count - 1; k >= 0; --k) {
      w->bound[size_t(k)] = bound[size_t(k)][size_t(state)];
      state = from[size_t(k)][size_t(state)];
    }
  };
  // The second limit lies just under kInfLoss, so it accepts any real total but rejects a state
  // that was never reachable.
  const bool haveEven = !oddOnly && (E <= kMaxSlack || (!violatedOnly && E <= 999999999.9999));
  const bool haveOdd = O <= kMaxSlack || (!violatedOnly && O <= 999999999.9999);
  if (haveEven) readBack(0, evenWeak);
  if (haveOdd) readBack(1, oddWeak);
  *evenSlack = E;
  *oddSlack = O;
  if (haveEven && haveOdd) return 2;
  if (haveOdd) return 1;
  if (haveEven) return 0;
  return -1;
}

int get_ori_cut_coef(int count, const int* rows, int* coef, int* rhs, int slackTest, const ZhParity& p,
                     const ZhSystem& ilp) {
  // The test runs before coef is cleared, so a rejected set leaves coef and *rhs as they were.
  if (slackTest) {
    double s = 0.0;
    for (int k = 0; k < count; ++k) {
      s += p.slack[size_t(rows[k])];
      if (s > kMaxSlack) return 0;
    }
  }
  std::fill(coef, coef + ilp.n, 0);
  int beta = 0;
  for (int k = 0; k < count; ++k) {
    const int i = rows[k];
    const int g = divisor(p, i);
    // Subtracting a 'G' row turns it into the 'L' direction, so the sum is a valid <= inequality.
    // Equalities are added as they stand. The divisions are exact because g divides the entries
    // and the right-hand side.
    const int sgn = ilp.sense[i] == 'G' ? -1 : 1;
    for (int t = ilp.beg[i]; t < ilp.beg[i] + ilp.len[i]; ++t) coef[ilp.ind[t]] += sgn * (ilp.val[t] / g);
    beta += sgn * (ilp.rhs[i] / g);
  }
  *rhs = beta;
  return 1;
}

namespace {

// Applies the weakening, halves and rounds: false when parity is off.
bool weakenAndHalve(int* coef, int* rhs, const ZhWeakening& w, const ZhSystem& ilp) {
  // Adds x_j <= ub_j or -x_j <= -lb_j to the sum, which makes an odd coefficient even. For 2x + y
  // <= 2 with y <= 1 this gives 2x + 2y <= 3, and halving and rounding down gives x + y <= 1.
  for (size_t k = 0; k < w.cols.size(); ++k) {
    const int j = w.cols[k];
    if (w.bound[k] == 1) {
      coef[j] += 1;
      *rhs += ilp.ub[j];
    } else {
      coef[j] -= 1;
      *rhs -= ilp.lb[j];
    }
  }
  for (int j = 0; j < ilp.n; ++j) {
    if (odd(coef[j])) return false;
  }
  // An even right-hand side would lose nothing in rounding, so the result would cut nothing off.
  // For an odd one (rhs - 1) / 2 is exact and equals the floor of rhs / 2, also when negative: -3
  // gives -2.
  if (!odd(*rhs)) return false;
  for (int j = 0; j < ilp.n; ++j) coef[j] /= 2;
  *rhs = (*rhs - 1) / 2;
  return true;
}

}  // namespace

int best_cut(int* coef, int* rhs, double* violation, int violatedOnly, int* failed, const ZhParity& p,
             const ZhSystem& ilp) {
  *failed = 0;
  std::vector<int> oddCols;
  // Starts at the right-hand side and subtracts the activity, so it ends as the slack of the
  // combined row at the point.
  double sigma = *rhs;
  for (int j = 0; j < ilp.n; ++j) {
    if (coef[j] == 0) continue;
    sigma -= coef[j] * ilp.x[j];
    if (odd(coef[j])) oddCols.push_back(j);
  }
  if (sigma > kMaxSlack) return 0;
  double es, os;
  ZhWeakening ew, ow;
  const int r = best_weakening(int(oddCols.size()), oddCols.data(), odd(*rhs) ? 1 : 0, &es, &os, sigma, &ew, &ow, 1,
                               violatedOnly, p);
  // With total slack os after weakening, halving leaves os / 2 and rounding takes off 1/2, so the
  // point violates the cut by (1 - os) / 2. A slack of 0.4 gives 0.3.
  if (r != 1) return 0;
  *violation = (1.0 - os) / 2.0;
  if (!weakenAndHalve(coef, rhs, ow, ilp)) {
    *failed = 1;
    return -1;
  }
  return 1;
}

// ---------------------------------------------------------------------------
// Odd-cycle search

namespace {

// An edge is a relation of two nodes modulo 2, with a < b. Its weight is the slack it costs, its
// parity that of the right-hand side, and row the row it came from, or -1 for a variable bound.
struct Edge {
  int a, b;
  double weight;
  int parity;
  int row;
};

// Nodes 0 to N - 2 are the columns not at a bound. Node N - 1 is an extra one, the second end for
// rows with a single odd column and for bounds; it is filed under column number n.
struct SepGraph {
  int N = 0;
  std::vector<int> nodeCol, colNode;
  std::vector<Edge> edges;
  // Node pair (i < j) -> edge index by parity (-1 none).
  std::map<std::pair<int, int>, std::array<int, 2>> pairs;

  // Keeps the lightest edge for each node pair and parity, since a heavier one cannot improve a
  // cycle. On equal weights the first row stays.
  void update(int u, int v, double w, int parity, int row) {
    const std::pair<int, int> key{std::min(u, v), std::max(u, v)};
    auto it = pairs.find(key);
    if (it == pairs.end()) it = pairs.emplace(key, std::array<int, 2>{-1, -1}).first;
    int& slot = it->second[size_t(parity)];
    if (slot < 0) {
      slot = int(edges.size());
      edges.push_back({key.first, key.second, w, parity, row});
    } else if (edges[size_t(slot)].weight > w) {
      edges[size_t(slot)].weight = w;
      edges[size_t(slot)].row = row;
    }
  }
  int edge(int u, int v, int parity) const {
    auto it = pairs.find({std::min(u, v), std::max(u, v)});
    return it == pairs.end() ? -1 : it->second[size_t(parity)];
  }
};

// Arcs leaving node v are the entries first[v] to first[v + 1] - 1 of length and head. dist and
// parent are overwritten by each dikbd run.
struct AuxGraph {
  int nodes = 0;
  std::vector<int> first;  // [nodes + 1]
  std::vector<int64_t> length;
  std::vector<int> head;
  std::vector<int64_t> dist;
  std::vector<int> parent;
};

SepGraph buildSepGraph(const ZhParity& p) {
  SepGraph g;
  g.colNode.assign(size_t(p.n) + 1, -1);
  for (int j = 0; j < p.n; ++j) {
    if (!p.colDel[size_t(j)]) {
      g.colNode[size_t(j)] = int(g.nodeCol.size());
      g.nodeCol.push_back(j);
    }
  }
  g.N = int(g.nodeCol.size()) + 1;
  const int extra = g.N - 1;
  g.nodeCol.push_back(p.n);
  g.colNode[size_t(p.n)] = extra;
  std::vector<int> others;
  for (int i = 0; i < p.m; ++i) {
    if (p.rowDel[size_t(i)]) continue;
    const double s = p.slack[size_t(i)];
    const int par = p.rhsOdd[size_t(i)];
    const int* c = p.col.data() + p.beg[size_t(i)];
    const int k = p.len[size_t(i)];
    if (k == 1) {
      if (s < kMaxSlack) g.update(g.colNode[size_t(c[0])], extra, s, par, i);
    } else if (k == 2) {
      if (s < kMaxSlack) g.update(g.colNode[size_t(c[0])], g.colNode[size_t(c[1])], s, par, i);
    } else {
      // A row with three or more odd columns yields an edge for each pair, after the other columns
      // are weakened away. With slack 0.1, odd parity and a third column of even loss 0.2 only,
      // the pair gets an odd edge of weight 0.3. The work grows with the cube of k.
      for (int a = 0; a < k; ++a) {
        for (int b = a + 1; b < k; ++b) {
          others.clear();
          for (int t = 0; t < k; ++t) {
            if (t != a && t != b) others.push_back(c[t]);
          }
          double es, os;
          const int r = best_weakening(int(others.size()), others.data(), par, &es, &os, s, nullptr, nullptr, 0, 1, p);
          const int u = g.colNode[size_t(c[a])], v = g.colNode[size_t(c[b])];
          // The result r must be tested first, because es and os are unset after an early -1.
          if ((r == 0 || r == 2) && es < kMaxSlack) g.update(u, v, es, 0, i);
          if ((r == 1 || r == 2) && os < kMaxSlack) g.update(u, v, os, 1, i);
        }
      }
    }
  }
  return g;
}

// A bound is a row with one variable, so it joins the column to the extra node at the distance
// from x to that bound. Such edges let cycles close through bounds. They add no row to the cut;
// best_cut chooses the weakening bounds again.
void addBoundEdges(SepGraph* g, const ZhSystem& ilp) {
  const int extra = g->N - 1;
  for (int k = 0; k < extra; ++k) {
    const int j = g->nodeCol[size_t(k)];
    const double x = ilp.x[j];
    const int l = ilp.lb[j], u = ilp.ub[j];
    if (x - l < kMaxSlack) g->update(k, extra, x - l, odd(l) ? 1 : 0, -1);
    if (u - x < kMaxSlack) g->update(k, extra, u - x, odd(u) ? 1 : 0, -1);
  }
}

// Node k becomes 2k and 2k + 1. An even edge stays within a copy and an odd edge crosses, so a
// path from 2k to 2k + 1 uses an odd number of odd edges, which is an odd cycle through k.
AuxGraph defineAuxGraph(const SepGraph& g) {
  AuxGraph a;
  a.nodes = 2 * g.N;
  std::vector<std::vector<int>> nbr(size_t(g.N));
  for (const auto& [key, slots] : g.pairs) {
    nbr[size_t(key.first)].push_back(key.second);
    nbr[size_t(key.second)].push_back(key.first);
  }
  a.first.assign(size_t(a.nodes) + 1, 0);
  for (int k = 0; k < g.N; ++k) {
    std::sort(nbr[size_t(k)].begin(), nbr[size_t(k)].end());
    for (int copy = 0; copy < 2; ++copy) {
      const int from = 2 * k + copy;
      a.first[size_t(from)] = int(a.head.size());
      for (int l : nbr[size_t(k)]) {
        for (int par = 0; par < 2; ++par) {
          const int e = g.edge(k, l, par);
          if (e < 0) continue;
          // The cast truncates, so 0.12345 becomes 1234. A row slack may be as low as -1e-6; that
          // truncates to 0, which keeps lengths nonnegative as the shortest-path search requires.
          a.length.push_back(int64_t(g.edges[size_t(e)].weight * double(kLengthScale)));
          a.head.push_back(2 * l + (copy ^ par));
        }
      }
    }
  }
  a.first[size_t(a.nodes)] = int(a.head.size());
  a.dist.assign(size_t(a.nodes), kUnreached);
  a.parent.assign(size_t(a.nodes), -1);
  return a;
}

// Shortest paths from src on integer lengths: nodes leave in order of
// distance, first in first out among equal distances; a label changes only
// on a strict improvement.
void dikbd(AuxGraph* a, int src) {
  std::fill(a->dist.begin(), a->dist.end(), kUnreached);
  std::fill(a->parent.begin(), a->parent.end(), -1);
  std::vector<char> scanned(size_t(a->nodes), 0);
  std::map<int64_t, std::deque<int>> buckets;
  a->dist[size_t(src)] = 0;
  a->parent[size_t(src)] = src;
  buckets[0].push_back(src);
  while (!buckets.empty()) {
    auto it = buckets.begin();
    const int64_t d = it->first;
    const int v = it->second.front();
    it->second.pop_front();
    if (it->second.empty()) buckets.erase(it);
    // An improved label is pushed again while its old entry stays in its bucket; this drops the
    // outdated entries.
    if (scanned[size_t(v)] || a->dist[size_t(v)] != d) continue;
    scanned[size_t(v)] = 1;
    for (int t = a->first[size_t(v)]; t < a->first[size_t(v) + 1]; ++t) {
      const int w = a->head[size_t(t)];
      const int64_t nd = d + a->length[size_t(t)];
      if (!scanned[size_t(w)] && nd < a->dist[size_t(w)]) {
        a->dist[size_t(w)] = nd;
        a->parent[size_t(w)] = v;
        buckets[nd].push_back(w);
      }
    }
  }
}

struct Cycle {
  double weight;
  std::vector<int> edges;
};

// The other copy of the same node. Swapping copies at both ends of an arc gives another arc of the
// same length, a symmetry the cycle search relies on.
int mirror(int v) { return v ^ 1; }

// Rejects closed walks that meet a node more than twice by counting edge ends, so cycles that
// cross themselves are not used.
bool simpleCycle(const Cycle& c, const SepGraph& g) {
  std::map<int, int> ends;
  for (int e : c.edges) {
    if (++ends[g.edges[size_t(e)].a] > 2) return false;
    if (++ends[g.edges[size_t(e)].b] > 2) return false;
  }
  return true;
}

bool sameCycle(const Cycle& a, const Cycle& b) {
  if (a.edges.size() != b.edges.size()) return false;
  if (a.edges == b.edges) return true;
  return std::equal(a.edges.begin(), a.edges.end(), b.edges.rbegin());
}

// One search from copy 0 of src is enough. By symmetry the distance from s0 to mirror(v) equals
// that from s1 to v, so d1 + d2 is the length of the shortest odd closed walk through src that
// passes v.
std::vector<Cycle> oddCycles(int src, const SepGraph& g, AuxGraph* a) {
  std::vector<Cycle> list;
  const int s0 = 2 * src, s1 = 2 * src + 1;
  dikbd(a, s0);
  auto stepEdge = [&](int h, int o) { return g.edge(h / 2, o / 2, (h % 2) != (o % 2) ? 1 : 0); };
  for (int i = 0; i < g.N; ++i) {
    if (i == src) continue;
    for (int v = 2 * i; v <= 2 * i + 1; ++v) {
      const int64_t d1 = a->dist[size_t(v)], d2 = a->dist[size_t(mirror(v))];
      const double w = double(d1 + d2) / double(kLengthScale);
      // Lengths were cut down to whole units, so the limit sits slightly above 1. An unreached
      // node has a huge distance and fails here too.
      if (!(w < 1.0001)) continue;
      Cycle c{w, {}};
      bool ok = true;
      for (int h = v; h != s0 && ok;) {
        const int o = a->parent[size_t(h)];
        const int e = o < 0 ? -1 : stepEdge(h, o);
        if (e < 0) ok = false;
        else c.edges.push_back(e);
        h = o;
      }
      // The second half follows the parents of the mirrored nodes and mirrors each one back, which
      // traces the path from v to s1 without a second search.
      for (int h = v; h != s1 && ok;) {
        const int pm = a->parent[size_t(mirror(h))];
        const int o = pm < 0 ? -1 : mirror(pm);
        const int e = o < 0 ? -1 : stepEdge(h, o);
        if (e < 0) ok = false;
        else c.edges.push_back(e);
        h = o;
      }
      if (!ok || !simpleCycle(c, g)) continue;
      bool dup = false;
      for (const Cycle& o : list) dup = dup || sameCycle(o, c);
      if (!dup) list.push_back(std::move(c));
    }
  }
  return list;
}

// The cycle only suggests which rows to combine; the cut is derived afresh from the original rows.
// A row behind several edges is added once, and bound edges add none.
bool cycleCut(const Cycle& c, const SepGraph& g, const ZhParity& p, const ZhSystem& ilp, ZhCut* cut) {
  std::vector<int> rows;
  for (int e : c.edges) {
    const int r = g.edges[size_t(e)].row;
    if (r >= 0 && std::find(rows.begin(), rows.end(), r) == rows.end()) rows.push_back(r);
  }
  std::vector<int> coef(size_t(ilp.n));
  int rhs = 0;
  if (!get_ori_cut_coef(int(rows.size()), rows.data(), coef.data(), &rhs, 1, p, ilp)) return false;
  double predicted = 0.0;
  int failed = 0;
  if (best_cut(coef.data(), &rhs, &predicted, 1, &failed, p, ilp) != 1) return false;
  cut->rows = rows;
  cut->cols.clear();
  cut->coefs.clear();
  double act = 0.0;
  for (int j = 0; j < ilp.n; ++j) {
    if (coef[size_t(j)] == 0) continue;
    cut->cols.push_back(j);
    cut->coefs.push_back(coef[size_t(j)]);
    act += coef[size_t(j)] * ilp.x[j];
  }
  cut->rhs = rhs;
  cut->sense = 'L';
  cut->violation = act - rhs;
  // The violation is measured from the final coefficients and must agree with the predicted one to
  // 1e-4, or the cut is refused.
  return std::abs(cut->violation - predicted) <= 1e-4;
}

}  // namespace

ZhCutList basic_separation(const ZhParity& p, const ZhSystem& ilp) {
  ZhCutList list;
  SepGraph g = buildSepGraph(p);
  addBoundEdges(&g, ilp);
  AuxGraph a = defineAuxGraph(g);
  for (int src = 0; src < g.N; ++src) {
    const std::vector<Cycle> cycles = oddCycles(src, g, &a);
    for (const Cycle& c : cycles) {
      ZhCut cut;
      if (!cycleCut(c, g, p, ilp, &cut) || cut.violation <= kMinViolation) continue;
      list.add(std::move(cut));
      if (int(list.cuts.size()) >= kZhMaxCuts) return list;
    }
    // After src is done, leaving it costs a full unit, which keeps later searches from going
    // through it again at low cost. Both copies must change together, or mirrored arcs would
    // differ in length and oddCycles would add up wrong distances.
    for (int v = 2 * src; v <= 2 * src + 1; ++v) {
      for (int t = a.first[size_t(v)]; t < a.first[size_t(v) + 1]; ++t) a.length[size_t(t)] = kLengthScale;
    }
  }
  return list;
}

// ---------------------------------------------------------------------------
// Tabu search

int increase_prohib_period(int period, int m) {
  // Period 30 grows to 33, while 3 grows to 4 because a tenth of it rounds away.
  const int grown = int(1.1 * period) > period + 1 ? int(1.1 * period) : period + 1;
  return std::min(grown, m - 2);
}

int decrease_prohib_period(int period) {
  // Period 25 shrinks to 22 and 5 to 4; at 3 it stays.
  const int shrunk = period - 1 > int(0.9 * period) ? int(0.9 * period) : period - 1;
  return std::max(shrunk, 3);
}

namespace {

// The draws of an unseeded rand() from a state owned by the call.
class CallRandom {
 public:
  CallRandom() {
    // initstate_r requires the state pointer to be null before the first call. Afterwards data_
    // points into state_, so an object of this class must not be copied or moved.
    data_.state = nullptr;
    initstate_r(1, state_, sizeof(state_), &data_);
  }
  int next() {
    int32_t r = 0;
    random_r(&data_, &r);
    return int(r);
  }

 private:
  char state_[128] = {};
  random_data data_{};
};

// ucoef and urhs are the plain sum of the chosen rows, updated row by row; coef and rhs are
// rebuilt from them as the halved cut. state is 1 for a derived cut, 0 for none and -1 when the
// halving failed. slackSum is the sum of row slacks over their divisors, loss the estimated
// weakening cost.
struct CurCut {
  int inSet = 0;
  std::vector<char> flags;
  std::vector<int> ucoef;
  int64_t urhs = 0;
  double slackSum = 0.0;
  double loss = 0.0;
  int64_t norm = 0;
  int state = 0;
  std::vector<int> coef;
  int64_t rhs = 0;
  double violation = 0.0;
};

struct HashEntry {
  std::vector<char> flags;
  int last;
};

class Tabu {
 public:
  Tabu(const ZhParity& p, const ZhSystem& ilp, ZhTabuTrace* trace)
      : p_(p), ilp_(ilp), trace_(trace), m_(ilp.m), n_(ilp.n), A_(ilp.m), B_(10 * ilp.m) {
    // The large negative value means never moved: it passes the prohibition test in bestNeighbour
    // at once and marks the row as unused for addTight. It must be set, along with the empty cut,
    // before addTight enters the first row.
    lastMoved_.assign(size_t(m_), -1000000000);
    clearCut();
    hash_.assign(kChains, {});
    addTight();
  }

  ZhCutList run() {
    while (int(list_.cuts.size()) < kZhMaxCuts && it_ < 100) {
      memoryReaction();
      const int r = bestNeighbour();
      ++it_;
      if (trace_) {
        trace_->iterations = it_;
        trace_->periods.push_back(period_);
        trace_->maxPeriod = std::max(trace_->maxPeriod, period_);
        trace_->minPeriod = trace_->minPeriod == 0 ? period_ : std::min(trace_->minPeriod, period_);
      }
      // Restarts when no move is possible, or when more than m iterations have passed since both
      // the last cut and the last restart.
      if (r == 1 || (it_ - lastCut_ > A_ && it_ - lastRestart_ > A_)) restart();
    }
    return std::move(list_);
  }

 private:
  static constexpr int kChains = 10000;
  const ZhParity& p_;
  const ZhSystem& ilp_;
  ZhTabuTrace* trace_;
  int m_, n_, A_, B_;
  int it_ = 0, lastCut_ = 0, lastRestart_ = 0, lastChange_ = 0, period_ = 3;
  std::vector<int> lastMoved_;
  CurCut cur_;
  std::vector<std::vector<HashEntry>> hash_;
  ZhCutList list_;
  CallRandom rng_;

  // Adding an 'L' or 'E' row counts +1 and adding a 'G' row -1; removal reverses both, so taking a
  // row out exactly undoes putting it in.
  int sign(int i, bool add) const {
    const bool g = ilp_.sense[i] == 'G';
    return (add != g) ? 1 : -1;
  }

  void clearCut() {
    cur_ = CurCut{};
    cur_.flags.assign(size_t(m_), 0);
    cur_.ucoef.assign(size_t(n_), 0);
    cur_.coef.assign(size_t(n_), 0);
  }

  // Works on a copy of the running sum, because weakening and halving overwrite it. Unlike
  // cycleCut, it lets best_weakening return combinations that are not violated, since the search
  // also moves through those.
  void evaluate() {
    cur_.coef = cur_.ucoef;
    cur_.rhs = cur_.urhs;
    cur_.loss = 0.0;
    std::vector<int> oddCols;
    double sigma = double(cur_.rhs);
    for (int j = 0; j < n_; ++j) {
      if (odd(cur_.coef[size_t(j)])) {
        cur_.loss += p_.minLoss[size_t(j)];
        oddCols.push_back(j);
      }
      sigma -= cur_.coef[size_t(j)] * ilp_.x[j];
    }
    cur_.state = 0;
    if (sigma <= kMaxSlack) {
      double es, os;
      ZhWeakening ow;
      if (best_weakening(int(oddCols.size()), oddCols.data(), odd(cur_.rhs) ? 1 : 0, &es, &os, sigma, nullptr, &ow, 1,
                         0, p_) == 1) {
        cur_.violation = (1.0 - os) / 2.0;
        int rhs = int(cur_.rhs);
        cur_.state = weakenAndHalve(cur_.coef.data(), &rhs, ow, ilp_) ? 1 : -1;
        cur_.rhs = rhs;
      }
    }
    if (cur_.state != 1) cur_.violation = 0.0;
    if (cur_.state != -1) {
      cur_.norm = 0;
      for (int c : cur_.coef) cur_.norm += std::abs(c);
    }
  }

  void enter(int i, bool add) {
    const int g = divisor(p_, i);
    const int s = sign(i, add);
    cur_.flags[size_t(i)] = add ? 1 : 0;
    cur_.inSet += add ? 1 : -1;
    lastMoved_[size_t(i)] = it_;
    for (int t = ilp_.beg[i]; t < ilp_.beg[i] + ilp_.len[i]; ++t) cur_.ucoef[size_t(ilp_.ind[t])] += s * (ilp_.val[t] / g);
    cur_.urhs += s * (ilp_.rhs[i] / g);
    cur_.slackSum += (add ? 1.0 : -1.0) * p_.slack[size_t(i)] / g;
    evaluate();
  }

  // Starts the set from one row that has not moved yet, preferring small slack. Once every row has
  // moved there is no candidate and the draw picks among all rows.
  void addTight() {
    std::vector<int> cand;
    double smallest = DBL_MAX;
    for (int i = 0; i < m_; ++i) {
      if (lastMoved_[size_t(i)] >= 0) continue;
      const double s = p_.slack[size_t(i)];
      if (s < smallest) {
        if (s < 1e-6) {
          cand.push_back(i);
          smallest = 1e-6;
        } else {
          cand.assign(1, i);
          smallest = s;
        }
      }
    }
    const int r = rng_.next();
    const int row = cand.empty() ? r % m_ : cand[size_t(r % int(cand.size()))];
    if (trace_) trace_->draws.push_back(row);
    enter(row, true);
  }

  // lastMoved_ is kept, so addTight passes over rows used earlier and the search starts somewhere
  // new. The stored sets are dropped with the period they influenced.
  void restart() {
    lastRestart_ = it_;
    period_ = 3;
    lastChange_ = it_;
    for (auto& chain : hash_) chain.clear();
    clearCut();
    if (trace_) ++trace_->restarts;
    addTight();
  }

  // Sums the squares of the row numbers modulo the table size. Different sets can share a chain:
  // rows 3 and 4 give 25, and so does row 5 alone. memoryReaction therefore compares the full
  // flags.
  int address() const {
    int64_t h = 0;
    for (int i = 0; i < m_; ++i) {
      if (cur_.flags[size_t(i)]) h = (h + (int64_t(i % kChains) * (i % kChains)) % kChains) % kChains;
    }
    return int(h);
  }

  void memoryReaction() {
    auto& chain = hash_[size_t(address())];
    HashEntry* found = nullptr;
    for (HashEntry& e : chain) {
      if (e.flags == cur_.flags) {
        found = &e;
        break;
      }
    }
    if (found) {
      const int R = it_ - found->last;
      found->last = it_;
      // Coming back to a set within 2m - 2 iterations is a sign of cycling, so rows are barred for
      // longer. The early return skips the shrinking step below, which needs more than 10m
      // iterations without a change.
      if (R < 2 * m_ - 2) {
        period_ = increase_prohib_period(period_, m_);
        lastChange_ = it_;
        return;
      }
    } else {
      chain.push_back({cur_.flags, it_});
    }
    if (it_ - lastChange_ > B_) {
      period_ = decrease_prohib_period(period_);
      lastChange_ = it_;
    }
  }

  double score(int i, bool add, double best) const {
    const int g = divisor(p_, i);
    const double S = cur_.slackSum + (add ? 1.0 : -1.0) * p_.slack[size_t(i)] / g;
    // The score with no weakening loss and a norm of 1, hence an upper limit on the final score.
    // If it hardly beats the best so far, the entry scans are skipped.
    const double bound = 0.5 * (1.0 - S);
    if (bound < best + 1e-6) return bound;
    bool shares = false;
    for (int t = ilp_.beg[i]; t < ilp_.beg[i] + ilp_.len[i]; ++t) shares = shares || cur_.ucoef[size_t(ilp_.ind[t])] != 0;
    if (!shares) return kNoScore;
    const int s = sign(i, add);
    int64_t N = cur_.norm;
    double W = cur_.loss;
    for (int t = ilp_.beg[i]; t < ilp_.beg[i] + ilp_.len[i]; ++t) {
      const int j = ilp_.ind[t];
      const int64_t told = cur_.ucoef[size_t(j)];
      const int64_t o = told + s * (ilp_.val[t] / g);
      N -= std::abs(cur_.coef[size_t(j)]);
      // Updates the norm as if the new sum were simply halved, with no weakening carried out, so N
      // is an estimate; truncation drops the odd half.
      N += o > 1 ? o / 2 : -o / 2;
      if (odd(told) && !odd(o)) W -= p_.minLoss[size_t(j)];
      if (!odd(told) && odd(o)) W += p_.minLoss[size_t(j)];
    }
    if (N == 0) N = 1;
    const double sc = 0.5 * (1.0 - S - W);
    // A larger norm must make the score worse on either side of zero, so gains are divided and
    // losses multiplied. With N = 3, 0.3 becomes 0.1 and -0.2 becomes -0.6.
    return sc > 0 ? sc / double(N) : sc * double(N);
  }

  int bestNeighbour() {
    double best = kNoScore;
    int bi = -1;
    bool badd = false;
    for (int i = 0; i < m_; ++i) {
      if (p_.rowDel[size_t(i)]) continue;
      const bool in = cur_.flags[size_t(i)] != 0;
      // A row that moved at iteration 5 with period 3 is free again from iteration 9.
      if (!(lastMoved_[size_t(i)] < it_ - period_)) continue;
      // The set keeps at least one row and never takes in all m.
      if (in ? !(cur_.inSet > 1) : !(cur_.inSet < m_ - 1)) continue;
      const double sc = score(i, !in, best);
      if (sc > best) {
        best = sc;
        bi = i;
        badd = !in;
      }
    }
    // Also reached when the open candidates share no column with the current sum: they score
    // kNoScore, which does not beat the starting value.
    if (bi < 0) return 1;
    enter(bi, badd);
    if (cur_.violation <= kMinViolation) return 0;
    ZhCut cut;
    for (int j = 0; j < n_; ++j) {
      if (cur_.coef[size_t(j)] == 0) continue;
      cut.cols.push_back(j);
      cut.coefs.push_back(cur_.coef[size_t(j)]);
    }
    cut.rhs = int(cur_.rhs);
    cut.sense = 'L';
    cut.violation = cur_.violation;
    for (int i = 0; i < m_; ++i) {
      if (cur_.flags[size_t(i)]) cut.rows.push_back(i);
    }
    list_.add(std::move(cut));
    lastCut_ = it_;
    return 0;
  }
};

}  // namespace

ZhCutList tabu_012(const ZhParity& p, const ZhSystem& ilp, ZhTabuTrace* trace) {
  // Without rows the draw in addTight would take a remainder by zero.
  if (ilp.m <= 0) return {};
  Tabu t(p, ilp, trace);
  return t.run();
}

// ---------------------------------------------------------------------------
// Entry

int sep_012_cut(ZQ_context* zq, int m, int n, int nnz, const int* beg, const int* len, const int* ind,
                const int* val, const int* lb, const int* ub, const int* rhs, const char* sense, const double* x,
                int /*aggressive*/, int* cutCount, int* nzTotal, int** starts, int** lengths, int** cols,
                int** coefs, int** rhss, char** senses) {
  *cutCount = 0;
  *nzTotal = 0;
  ZhSystem ilp{m, n, nnz, beg, len, ind, val, lb, ub, rhs, sense, x};
  ZhParity p;
  if (get_parity_ilp(ilp, &p) != 0) return -1;
  if (p.nodd == 0) return 0;
  ZhCutList list = basic_separation(p, ilp);
  // The tabu search is the fallback and runs only when the cycle search found nothing.
  if (list.cuts.empty()) list = tabu_012(p, ilp);
  if (list.cuts.empty()) return 0;
  const int k = int(list.cuts.size());
  int total = 0;
  for (const ZhCut& c : list.cuts) total += int(c.cols.size());
  // Allocation waits until cuts exist, so with a result of 0 or -1 the six output pointers are
  // untouched.
  zql_malloc_int(zq, starts, k);
  zql_malloc_int(zq, lengths, k);
  zql_malloc_int(zq, rhss, k);
  zql_malloc_char(zq, senses, k);
  // Asks for at least one element, so the request is not of size zero even if no cut has a nonzero
  // coefficient.
  zql_malloc_int(zq, cols, std::max(total, 1));
  zql_malloc_int(zq, coefs, std::max(total, 1));
  int pos = 0;
  for (int c = 0; c < k; ++c) {
    const ZhCut& cut = list.cuts[size_t(c)];
    (*starts)[c] = pos;
    (*lengths)[c] = int(cut.cols.size());
    (*rhss)[c] = cut.rhs;
    (*senses)[c] = 'L';
    // pos runs on across cuts, so cut c occupies (*lengths)[c] entries of cols and coefs from
    // (*starts)[c].
    for (size_t t = 0; t < cut.cols.size(); ++t, ++pos) {
      (*cols)[pos] = cut.cols[t];
      (*coefs)[pos] = cut.coefs[t];
    }
  }
  *cutCount = k;
  *nzTotal = total;
  return 1;
}
