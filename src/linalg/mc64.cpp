// Weighted bipartite matching for the symmetric scaling of the sparse LDL^T
// factorisation: cheap assignment, one-step look-ahead, then shortest
// augmenting paths (Dijkstra with a binary heap) on reduced costs.
#include "linalg/mc64.h"

#include <limits>

namespace {

// Stands for a distance not yet reached and for no path found. It is the largest finite double, so
// the first finite cost met in a row passes the <= test against it.
constexpr double kInf = std::numeric_limits<double>::max();

// Heap of rows ordered by DIST (smallest or largest at position 1), with
// HPOS giving each row's position. Arrays are 1-based views.
struct RowHeap {
  int64_t* queue;  // queue[p - 1]
  const double* dist;
  // Inverse of queue: hpos of the row at position p is p. The sifts write both arrays together,
  // since removal from the middle relies on it. A removed row keeps its old value until the caller
  // overwrites it.
  int64_t* hpos;
  int64_t n;
  bool smallest;

  int64_t& Q(int64_t p) const { return queue[p - 1]; }
  double D(int64_t i) const { return dist[i - 1]; }
  int64_t& H(int64_t i) const { return hpos[i - 1]; }
  // a goes above b
  bool above(double a, double b) const { return smallest ? a < b : a > b; }

  // Sift row i up from position pos; returns its final position.
  int64_t siftUp(int64_t i, int64_t pos) const {
    const double di = D(i);
    for (int64_t step = 0; step < n && pos > 1; ++step) {
      const int64_t parent = pos / 2;
      const int64_t qk = Q(parent);
      if (!above(di, D(qk))) break;
      Q(pos) = qk;
      H(qk) = pos;
      pos = parent;
    }
    Q(pos) = i;
    H(i) = pos;
    return pos;
  }

  // Sift row i down from position pos within a heap of qlen rows.
  void siftDown(int64_t i, int64_t pos, int64_t qlen) const {
    const double di = D(i);
    for (int64_t step = 0; step < n; ++step) {
      int64_t child = 2 * pos;
      if (child > qlen) break;
      double dk = D(Q(child));
      if (child < qlen) {
        const double dr = D(Q(child + 1));
        if (above(dr, dk)) {
          ++child;
          dk = dr;
        }
      }
      // A tie stops the descent, so rows of equal distance are not swapped.
      if (!above(dk, di)) break;
      Q(pos) = Q(child);
      H(Q(pos)) = pos;
      pos = child;
    }
    Q(pos) = i;
    H(i) = pos;
  }

  // Removes the root; returns the row removed.
  int64_t popRoot(int64_t* qlen) const {
    const int64_t root = Q(1);
    const int64_t last = Q(*qlen);
    --*qlen;
    // The last row fills the hole at the root. When the root was the only row, nothing is left to
    // sift.
    if (*qlen > 0) siftDown(last, 1, *qlen);
    return root;
  }

  void removeAt(int64_t pos0, int64_t* qlen) const {
    if (pos0 == *qlen) {
      --*qlen;
      return;
    }
    const int64_t i = Q(*qlen);
    --*qlen;
    // The row taken from the end may come from another subtree, so it can belong above or below
    // pos0. It is sifted down only if it did not move up.
    if (siftUp(i, pos0) == pos0) siftDown(i, pos0, *qlen);
  }
};

}  // namespace

void mc64fd_(const int64_t* pos0, int64_t* qlen, const int64_t* n, int64_t* queue,
             const double* dist, int64_t* hpos, const int64_t* iway) {
  RowHeap h{queue, dist, hpos, *n, *iway != 1};
  h.removeAt(*pos0, qlen);
}

// Keeps reduced costs COST(k) - UDUAL(i) and matches columns in three phases, each taking up what
// the last left unmatched. The work arrays change meaning on the way: HPOS is first an entry
// position, then a queue position; PRED is first a scan pointer, then a parent column; DIST holds
// column minima, then row distances, and column duals at the end.
void mc64wd_(const int64_t* n_, const int64_t* /*ne*/, const int64_t* jcolst,
             const int64_t* rowind, const double* cost, int64_t* iperm, int64_t* num_,
             int64_t* jperm, int64_t* oute, int64_t* pred, int64_t* queue, int64_t* hpos,
             double* udual, double* dist) {
#define JCOLST(i) jcolst[(i) - 1]
#define ROWIND(i) rowind[(i) - 1]
#define COST(i) cost[(i) - 1]
#define IPERM(i) iperm[(i) - 1]
#define JPERM(i) jperm[(i) - 1]
#define OUTE(i) oute[(i) - 1]
#define PRED(i) pred[(i) - 1]
#define QUEUE(i) queue[(i) - 1]
#define HPOS(i) hpos[(i) - 1]
#define UDUAL(i) udual[(i) - 1]
#define DIST(i) dist[(i) - 1]
  const int64_t n = *n_;
  int64_t num = 0;
  RowHeap heap{queue, dist, hpos, n, true};

  for (int64_t k = 1; k <= n; ++k) {
    IPERM(k) = 0;
    JPERM(k) = 0;
    UDUAL(k) = kInf;
    // Zero is already the right column minimum for the cheap assignment, whose entries are row
    // minima with reduced cost 0.
    DIST(k) = 0.0;
    HPOS(k) = 0;
    PRED(k) = JCOLST(k);
  }
  // Row minima: UDUAL(i) = smallest cost in row i, HPOS(i) its position.
  for (int64_t j = 1; j <= n; ++j) {
    for (int64_t k = JCOLST(j); k < JCOLST(j + 1); ++k) {
      const int64_t i = ROWIND(k);
      // With <= a tie goes to the later column. IPERM holds this candidate column only until the
      // next loop confirms or clears it.
      if (COST(k) <= UDUAL(i)) {
        UDUAL(i) = COST(k);
        IPERM(i) = j;
        HPOS(i) = k;
      }
    }
  }
  // Cheap assignment on the row minima; dense columns of large matrices are
  // left to the later phases.
  for (int64_t i = 1; i <= n; ++i) {
    const int64_t j = IPERM(i);
    if (j == 0) continue;
    IPERM(i) = 0;
    if (JPERM(j) != 0) continue;
    // With n = 100, a column of 11 entries is skipped and one of 10 is kept.
    if (JCOLST(j + 1) - JCOLST(j) > n / 10 && n > 50) continue;
    IPERM(i) = j;
    JPERM(j) = HPOS(i);
    ++num;
  }

  if (num < n) {
    // One-step look-ahead improvement of the cheap assignment.
    for (int64_t j = 1; j <= n; ++j) {
      if (JPERM(j) != 0) continue;
      const int64_t kfirst = JCOLST(j), kend = JCOLST(j + 1);
      if (kfirst >= kend) continue;
      int64_t k0 = kfirst;
      int64_t i0 = ROWIND(k0);
      double di = COST(k0) - UDUAL(i0);
      for (int64_t k = kfirst + 1; k < kend; ++k) {
        const int64_t i = ROWIND(k);
        const double d = COST(k) - UDUAL(i);
        if (d > di) continue;
        // Among equal reduced costs an unmatched row wins over a matched one, as it can be taken
        // without moving another column.
        if (d < di || d == kInf || (IPERM(i) == 0 && IPERM(i0) != 0)) {
          di = d;
          i0 = i;
          k0 = k;
        }
      }
      DIST(j) = di;
      if (IPERM(i0) == 0) {
        ++num;
        JPERM(j) = k0;
        IPERM(i0) = j;
        PRED(j) = k0 + 1;
        continue;
      }
      for (int64_t k = k0; k < kend; ++k) {
        const int64_t i = ROWIND(k);
        // Only entries that tie with the column minimum are tried, so a swap does not raise the
        // reduced cost.
        if (COST(k) - UDUAL(i) > di) continue;
        const int64_t jj = IPERM(i);
        if (jj == 0) continue;
        const int64_t kk2 = JCOLST(jj + 1);
        bool found = false;
        // Column jj may give up row i if it has a free row ii at its own minimum DIST(jj). The
        // scan resumes at PRED(jj): rows never become free again in this phase and the duals stay
        // fixed, so entries rejected earlier stay rejected.
        for (int64_t kk = PRED(jj); kk < kk2; ++kk) {
          const int64_t ii = ROWIND(kk);
          if (IPERM(ii) > 0) continue;
          if (COST(kk) - UDUAL(ii) <= DIST(jj)) {
            JPERM(jj) = kk;
            IPERM(ii) = jj;
            PRED(jj) = kk + 1;
            ++num;
            JPERM(j) = k;
            IPERM(i) = j;
            PRED(j) = k + 1;
            found = true;
            break;
          }
        }
        if (found) break;
        PRED(jj) = kk2;
      }
    }
  }

  if (num < n) {
    // Shortest augmenting paths from every unmatched column.
    for (int64_t i = 1; i <= n; ++i) {
      // DIST and HPOS change meaning here, from columns and entry positions to row distances and
      // queue positions, so both are cleared first.
      DIST(i) = kInf;
      HPOS(i) = 0;
    }
    for (int64_t jord = 1; jord <= n; ++jord) {
      if (JPERM(jord) != 0) continue;
      PRED(jord) = -1;
      // QUEUE holds three disjoint sets: the heap in 1..qlen, rows at distance dmin waiting to be
      // scanned in low..up-1, and finished rows in up..n. A row is in at most one, so n places
      // suffice.
      int64_t up = n + 1, low = n + 1, qlen = 0;
      // csp is the length of the shortest path to an unmatched row so far, isp its last entry and
      // jsp the column of that entry. Anything not shorter than csp is dropped.
      double dmin = kInf, csp = kInf;
      int64_t isp = 0, jsp = 0;
      // First pass: tentative distances of the rows of column jord.
      for (int64_t k = JCOLST(jord); k < JCOLST(jord + 1); ++k) {
        const int64_t i = ROWIND(k);
        const double dnew = COST(k) - UDUAL(i);
        if (dnew >= csp) continue;
        if (IPERM(i) == 0) {
          csp = dnew;
          isp = k;
          jsp = jord;
        } else {
          DIST(i) = dnew;
          if (dnew < dmin) dmin = dnew;
        }
      }
      // Second pass over the same entries: the rows noted above are the
      // matched ones with a finite tentative distance.
      for (int64_t k = JCOLST(jord); k < JCOLST(jord + 1); ++k) {
        const int64_t i = ROWIND(k);
        if (IPERM(i) == 0 || DIST(i) == kInf || HPOS(i) != 0) continue;
        if (csp <= DIST(i)) {
          // The row was noted before csp fell. It enters no part of QUEUE, so the cleanup at the
          // end would miss it and its distance must be reset here.
          DIST(i) = kInf;
          continue;
        }
        if (DIST(i) <= dmin) {
          --low;
          QUEUE(low) = i;
          HPOS(i) = low;
        } else {
          ++qlen;
          heap.siftUp(i, qlen);
        }
        const int64_t jj = IPERM(i);
        // Records the tree: column jj is reached from column PRED(jj) through entry OUTE(jj),
        // whose row is the one jj is matched to.
        OUTE(jj) = k;
        PRED(jj) = jord;
      }
      for (int64_t jdum = 1; jdum <= num; ++jdum) {
        if (low == up) {
          if (qlen == 0) break;
          const int64_t i = QUEUE(1);
          if (DIST(i) >= csp) break;
          dmin = DIST(i);
          while (qlen > 0) {
            if (DIST(QUEUE(1)) > dmin) break;
            // The pop must come before the write at low, because the heap and the upper sets can
            // fill the array. With n = 5, qlen = 3 and low = 4, popping frees place 3, which
            // becomes the new low.
            const int64_t r = heap.popRoot(&qlen);
            --low;
            QUEUE(low) = r;
            HPOS(r) = low;
          }
        }
        const int64_t q0 = QUEUE(up - 1);
        if (DIST(q0) >= csp) break;
        --up;
        const int64_t j = IPERM(q0);
        // Folds the distance of q0 and the reduced cost of its matched entry into one term. With
        // UDUAL(q0) = 1, DIST(q0) = 2 and matched cost 4, vj is -1; an entry of cost 7 in a row
        // with dual 3 then gets distance 3, which is 2 + (7 - 3) - (4 - 1).
        const double vj = (UDUAL(q0) + DIST(q0)) - COST(JPERM(j));
        for (int64_t k = JCOLST(j); k < JCOLST(j + 1); ++k) {
          const int64_t i = ROWIND(k);
          if (HPOS(i) >= up) continue;
          const double dnew = (vj - UDUAL(i)) + COST(k);
          if (dnew >= csp) continue;
          if (IPERM(i) == 0) {
            csp = dnew;
            isp = k;
            jsp = j;
            continue;
          }
          if (DIST(i) <= dnew || HPOS(i) >= low) continue;
          DIST(i) = dnew;
          if (dnew <= dmin) {
            // The heap gives up its place before low moves down, for the same reason as above.
            // Removal does not read the distance of the row removed, so lowering DIST(i) first is
            // harmless.
            if (HPOS(i) != 0) heap.removeAt(HPOS(i), &qlen);
            --low;
            QUEUE(low) = i;
            HPOS(i) = low;
          } else {
            if (HPOS(i) == 0) {
              ++qlen;
              HPOS(i) = qlen;
            }
            heap.siftUp(i, HPOS(i));
          }
          const int64_t jj = IPERM(i);
          OUTE(jj) = k;
          PRED(jj) = j;
        }
      }
      if (csp != kInf) {
        ++num;
        int64_t i = ROWIND(isp);
        IPERM(i) = jsp;
        JPERM(jsp) = isp;
        int64_t j = jsp;
        // Walks back to the root column, marked by PRED = -1, handing each row on the path from
        // column j to its parent jj.
        for (int64_t jdum = 1; jdum <= num; ++jdum) {
          const int64_t jj = PRED(j);
          if (jj == -1) break;
          const int64_t k = OUTE(j);
          i = ROWIND(k);
          IPERM(i) = jj;
          JPERM(jj) = k;
          j = jj;
        }
        for (int64_t kk = up; kk <= n; ++kk) {
          const int64_t r = QUEUE(kk);
          // Finished rows are nearer than csp, so their duals can only fall: dual 5, csp 3 and
          // distance 1 give 3. This keeps the matched entries at the minimum reduced cost of their
          // columns.
          UDUAL(r) = (UDUAL(r) - csp) + DIST(r);
        }
      }
      // Resets just the rows this search touched, here and in the heap below, instead of all n for
      // every column.
      for (int64_t kk = low; kk <= n; ++kk) {
        const int64_t r = QUEUE(kk);
        DIST(r) = kInf;
        HPOS(r) = 0;
      }
      for (int64_t kk = 1; kk <= qlen; ++kk) {
        const int64_t r = QUEUE(kk);
        DIST(r) = kInf;
        HPOS(r) = 0;
      }
    }
  }

  // Final duals.
  for (int64_t j = 1; j <= n; ++j) {
    const int64_t k = JPERM(j);
    // Needs JPERM as entry positions, so it must run before the completion step turns JPERM into a
    // column-to-row map.
    DIST(j) = k != 0 ? COST(k) - UDUAL(ROWIND(k)) : 0.0;
  }
  // Must follow the column duals, which read UDUAL. An empty row still holds kInf at this point.
  for (int64_t i = 1; i <= n; ++i)
    if (IPERM(i) == 0) UDUAL(i) = 0.0;

  if (num < n) {
    // Complete the matching into a permutation: unmatched rows in order take
    // the unmatched columns in order, flagged by a negative column.
    for (int64_t j = 1; j <= n; ++j) JPERM(j) = 0;
    int64_t nunm = 0;
    for (int64_t i = 1; i <= n; ++i) {
      if (IPERM(i) == 0) {
        ++nunm;
        OUTE(nunm) = i;
      } else {
        JPERM(IPERM(i)) = i;
      }
    }
    int64_t t = 0;
    for (int64_t j = 1; j <= n && t < nunm; ++j) {
      if (JPERM(j) != 0) continue;
      ++t;
      // The matrix is square, so there are as many free columns as free rows. If row 2 and column
      // 3 are left over, IPERM(2) becomes -3.
      IPERM(OUTE(t)) = -j;
    }
  }
  *num_ = num;
#undef JCOLST
#undef ROWIND
#undef COST
#undef IPERM
#undef JPERM
#undef OUTE
#undef PRED
#undef QUEUE
#undef HPOS
#undef UDUAL
#undef DIST
}
