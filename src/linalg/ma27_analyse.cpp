// Defaults and analysis of the MA27 routine family: the pivot order
// (minimum degree with exact degrees, or the order given), the assembly tree
// with its amalgamated steps, and the storage and operation estimates of the
// factorisation.
#include <algorithm>
#include <cstdio>
#include <vector>

#include "linalg/ma27.h"
#include "linalg/ma57_order.h"
#include "linalg/ma57_util.h"

namespace {

// Children linked under their father (merged variables first, so that they
// come last), roots in decreasing index order, then a depth-first search
// that records every node after its children: the record position is the
// pivot position. A node with a weight closes the step its subtree's loose
// eliminations accumulated in; steps are amalgamated as they close.
int64_t ma27ld(int64_t n, const int64_t* par, const int64_t* nv, One<int64_t> IPS,
               One<int64_t> NE, One<int64_t> NA, std::vector<int64_t>& nd, int64_t nemin) {
  // Linked lists: head holds the first child of a node and sib the next sibling. Variables count
  // from 1, so 0 can end a list.
  std::vector<int64_t> head(size_t(n + 1), 0), sib(size_t(n + 1), 0);
  // Pass 0 links the merged variables, pass 1 the others. As each insertion goes to the front,
  // unmerged children 2 and 5 with merged child 3 are visited as 5, 2, 3. A merged variable
  // visited before a real child would have its elimination counted in that child's step instead of
  // the father's.
  for (int pass = 0; pass < 2; ++pass)
    for (int64_t i = 1; i <= n; ++i) {
      const bool merged = nv[i - 1] == 0;
      if (merged != (pass == 0) || par[i - 1] == 0) continue;
      const int64_t f = par[i - 1];
      sib[size_t(i)] = head[size_t(f)];
      head[size_t(f)] = i;
    }
  nd.assign(size_t(n + 1), 0);
  int64_t pos = 0, nsteps = 0, loose = 0;
  std::vector<int64_t> stack, next;  // node and its next child to visit
  std::vector<int64_t> realKids(size_t(n + 1), 0);
  for (int64_t r = n; r >= 1; --r) {
    if (par[r - 1] != 0 || nv[r - 1] == 0) continue;
    stack.push_back(r);
    next.push_back(head[size_t(r)]);
    // An explicit stack replaces recursion, so a long chain in the tree cannot exhaust the call
    // stack.
    while (!stack.empty()) {
      const int64_t v = stack.back();
      const int64_t c = next.back();
      if (c != 0) {
        next.back() = sib[size_t(c)];
        stack.push_back(c);
        next.push_back(head[size_t(c)]);
        continue;
      }
      stack.pop_back();
      next.pop_back();
      IPS(v) = ++pos;
      ++loose;
      // A merged variable closes no step; it only adds to loose, which the next weighted node
      // collects.
      if (nv[v - 1] <= 0) continue;
      if (par[v - 1] != 0) ++realKids[size_t(par[v - 1])];
      ++nsteps;
      NE(nsteps) = loose;
      NA(nsteps) = realKids[size_t(v)];
      nd[size_t(nsteps)] = nv[v - 1];
      loose = 0;
      const int64_t s = nsteps;
      if (s > 1) {
        // The step closed just before s is its last child when NA(s) is at least 1. If that child
        // is the only one and what it leaves equals the father's front, joining them adds no fill:
        // a front of 5 with 2 eliminations leaves 3, matching a father's front of 3.
        const bool chain = NA(s) == 1 && nd[size_t(s - 1)] - NE(s - 1) == nd[size_t(s)];
        // NA(s) >= 1 keeps out a previous step from an unrelated subtree. Every step eliminates at
        // least one variable, so with nemin = 1 this never holds and only chains are joined.
        const bool small = NA(s) >= 1 && NE(s) < nemin && NE(s - 1) < nemin;
        if (chain || small) {
          // The absorbed child is no longer assembled, hence the -1; its own children and the
          // father's others now belong to the joined step.
          NA(s - 1) += NA(s) - 1;
          // Must run before NE(s - 1) is enlarged, because the joined front is the father's front
          // plus the child's own eliminations.
          nd[size_t(s - 1)] = nd[size_t(s)] + NE(s - 1);
          NE(s - 1) += NE(s);
          --nsteps;
        }
      }
    }
  }
  return nsteps;
}

// The tot members are peaks with all input entries kept in storage, the nec members peaks with
// entries dropped as their pivots are eliminated. nrladu and niradu accumulate the size of the
// factors.
struct Estimates {
  int64_t nrltot, nirtot, nrlnec, nirnec, nrladu, niradu;
  double ops;
};

// Storage and operation estimates over the amalgamated steps.
Estimates ma27md(int64_t n, int64_t nz, const int* irn, const int* icn, One<const int64_t> IPS,
                 One<const int64_t> NE, One<const int64_t> NA, const std::vector<int64_t>& nd,
                 int64_t nsteps) {
  // Starts at 1 for the diagonal, which is counted for each variable whether or not the input
  // holds it. Each valid off-diagonal entry belongs to whichever of its two variables is
  // eliminated first; duplicates count separately.
  std::vector<int64_t> count(size_t(n + 1), 1);  // by pivot position
  int64_t z1 = n;
  for (int64_t k = 0; k < nz; ++k) {
    const int64_t i = irn[k], j = icn[k];
    if (i < 1 || i > n || j < 1 || j > n || i == j) continue;
    ++z1;
    ++count[size_t(std::min(IPS(i), IPS(j)))];
  }
  int64_t z2 = z1;
  Estimates e{z1, z1, z2, z2, 0, 1, 0.0};
  std::vector<int64_t> rstk, istk;
  int64_t rsum = 0, isum = 0, done = 0;
  for (int64_t s = 1; s <= nsteps; ++s) {
    const int64_t f = nd[size_t(s)], el = NE(s), as = NA(s);
    int64_t front = f * (f + 1) / 2;
    // The front takes over the space of the newest stacked block except for one entry. With f = 4
    // and a top block of 6, front becomes 10 - 5 = 5, and together with the 6 still in rsum that
    // makes 11.
    if (as > 0 && !rstk.empty()) front -= rstk.back() - 1;
    // The peaks are taken before this step's input entries leave z2 and its children leave the
    // stack, because all of them coexist while the front is assembled.
    e.nrltot = std::max(e.nrltot, e.nrladu + front + rsum + z1);
    e.nrlnec = std::max(e.nrlnec, e.nrladu + front + rsum + z2);
    e.nirtot = std::max(e.nirtot, e.niradu + f + 2 + isum + z1);
    e.nirnec = std::max(e.nirnec, e.niradu + f + 2 + isum + z2);
    for (int64_t p = done + 1; p <= done + el; ++p) z2 -= count[size_t(p)];
    done += el;
    for (int64_t k = 0; k < as && !rstk.empty(); ++k) {
      rsum -= rstk.back();
      isum -= istk.back();
      rstk.pop_back();
      istk.pop_back();
    }
    // Packed rows of the pivots: f = 5 and el = 2 give 5 + 4 = 9 reals.
    e.nrladu += el * (2 * f - el + 1) / 2;
    e.niradu += f + 2 - (el == 1 ? 1 : 0);
    const double fd = double(f), ed = double(el);
    // Closed form of the sum of k(k - 1)/2 over the front sizes k met by the pivots. For f = 3 and
    // el = 2 that is 3 + 1 = 4.
    e.ops += (fd * (fd + 1) * ed - (2 * fd + 1) * ed * (ed + 1) / 2 +
              ed * (ed + 1) * (2 * ed + 1) / 6) / 2;
    // A fully eliminated front leaves nothing for a father. Otherwise the remaining triangle is
    // stacked: f = 5 and el = 2 leave 3 * 4 / 2 = 6 reals and 3 + 1 = 4 integers.
    if (s != nsteps && f != el) {
      const int64_t r = (f - el) * (f - el + 1) / 2, ii = f - el + 1;
      rstk.push_back(r);
      istk.push_back(ii);
      rsum += r;
      isum += ii;
      e.nirtot = std::max(e.nirtot, e.niradu + isum + z1);
      e.nirnec = std::max(e.nirnec, e.niradu + isum + z2);
    }
  }
  e.nrltot = std::max(e.nrltot, n + std::max(nz, z1));
  e.nirtot = std::max(e.nirtot, nz);
  // Capped so that the estimate with dropping never exceeds the one without.
  e.nrlnec = std::min(std::max(e.nrlnec, n + std::max(nz, z1)), e.nrltot);
  e.nirnec = std::min(std::max(e.nirnec, nz), e.nirtot);
  return e;
}

// Counts the entries with an index outside 1..N and prints the first ten.
int64_t ignoredEntries(int64_t n, int64_t nz, const int* irn, const int* icn, int64_t warn,
                       const char* routine) {
  int64_t bad = 0;
  for (int64_t k = 0; k < nz; ++k) {
    const int64_t i = irn[k], j = icn[k];
    if (std::min(i, j) >= 1 && std::max(i, j) <= n) continue;
    ++bad;
    // Counting goes on with messages off, because the caller reports the count in INFO(2).
    if (warn <= 0) continue;
    if (bad == 1)
      std::printf("*** WARNING MESSAGE FROM SUBROUTINE %s  *** INFO(1) = %lld\n", routine, 1LL);
    if (bad <= 10)
      std::printf("%lldTH NON-ZERO (IN ROW %lld AND COLUMN %lld) IGNORED\n", (long long)(k + 1),
                  (long long)i, (long long)j);
  }
  return bad;
}

}  // namespace

int zql_ma27id_(int64_t* icntl, double* cntl) {
  static const int64_t kDefaults[kMa27Icntl] = {
      6,     6,     0,     2139062143, 1,  32639, 32639, 32639, 32639, 14,
      9,     8,     8,     9,          10, 32639, 32639, 32639, 32689, 24,
      11,    9,     8,     9,          10, 0,     0,     0,     0,     0};
  // Of these, the analysis reads ICNTL(1) to ICNTL(3) as message switches, ICNTL(4) as the largest
  // N accepted and ICNTL(5) as the amalgamation limit nemin.
  std::copy(kDefaults, kDefaults + kMa27Icntl, icntl);
  cntl[0] = 0.1;
  cntl[1] = 1.0;
  cntl[2] = cntl[3] = cntl[4] = 0.0;
  return 0;
}

int zql_ma27ad_(const int64_t* n_, const int64_t* nz_, const int* irn, const int* icn,
                int64_t* iw, const int64_t* liw_, int64_t* ikeep, int64_t* iw1,
                int64_t* nsteps, const int64_t* iflag, int64_t* icntl, const double* cntl,
                int64_t* info, double* ops) {
  (void)iw1;
  One<int64_t> ICNTL{icntl}, INFO{info};
  const int64_t n = *n_, nz = *nz_, liw = *liw_;
  INFO(1) = 0;
  if (ICNTL(3) > 0 && ICNTL(2) > 0) {
    std::printf("\n\nENTERING MA27AD WITH N=%lld NZ=%lld LIW=%lld IFLAG=%lld\n", (long long)n,
                (long long)nz, (long long)liw, (long long)*iflag);
    const int64_t k = ICNTL(3) >= 2 ? nz : std::min<int64_t>(nz, 8);
    if (nz > 0) {
      std::printf("MATRIX NON-ZEROS\n");
      for (int64_t i = 0; i < k; ++i) std::printf("%d %d\n", irn[i], icn[i]);
      std::printf("\n");
    }
    if (*iflag == 1 && n > 0) {
      std::printf("IKEEP(.,1)=");
      const int64_t kk = ICNTL(3) >= 2 ? n : std::min<int64_t>(n, 10);
      for (int64_t i = 0; i < kk; ++i) std::printf(" %lld", (long long)ikeep[i]);
      std::printf("\n");
    }
  }
  if (n <= 0 || n > ICNTL(4)) {
    INFO(1) = -1;
    if (ICNTL(1) > 0) {
      std::printf("**** ERROR RETURN FROM MA27AD **** INFO(1)= %lld", -1LL);
      std::printf("VALUE OF N OUT OF RANGE ... = %lld", (long long)n);
    }
    return 0;
  }
  if (nz < 0) {
    INFO(1) = -2;
    if (ICNTL(1) > 0) {
      std::printf("**** ERROR RETURN FROM MA27AD **** INFO(1)=%lld\n", -2LL);
      std::printf("VALUE OF NZ OUT OF RANGE .. = %lld\n", (long long)nz);
    }
    return 0;
  }
  const bool given = *iflag == 1;
  // The bound is strict, so INFO(2) reports one more. With N = 10 and NZ = 20 a minimum-degree
  // order needs LIW of at least 71, a given order 51.
  const int64_t needed = (given ? nz : 2 * nz) + 3 * n;
  if (liw <= needed) {
    INFO(1) = -3;
    INFO(2) = needed + 1;
    if (ICNTL(1) > 0) {
      std::printf("**** ERROR RETURN FROM MA27AD **** INFO(1)=%lld\n", -3LL);
      std::printf("LIW TOO SMALL, MUST BE INCREASED FROM %lld TO AT LEAST %lld)", (long long)liw,
                  (long long)INFO(2));
    }
    return 0;
  }
  // IKEEP is three columns of length N. The first is also the input when an order is given, so it
  // must be read before ma27ld overwrites it with the final pivot positions.
  One<int64_t> IPS{ikeep}, NE{ikeep + n}, NA{ikeep + 2 * n};
  INFO(2) = ignoredEntries(n, nz, irn, icn, ICNTL(2), "MA27AD");
  if (INFO(2) > 0) INFO(1) = 1;

  // Tree of the order: parent links (-parent) and front sizes.
  const size_t un = static_cast<size_t>(n);
  std::vector<int64_t> pe(un), nv(un), w1(un), w2(un), w3(un), w4(un), w5(un), w6(un), w7(un);
  int64_t tmp[40] = {};
  if (given) {
    // The ordering routine works on copies, which keeps the caller's IRN and ICN unchanged.
    std::vector<int> ri(irn, irn + nz), ci(icn, icn + nz);
    INFO(11) = ma57givenOrder(n, nz, ri.data(), ci.data(), ikeep, iw, liw, pe.data(), nv.data(),
                              w1.data(), w2.data(), w3.data(), w4.data(), w5.data(), w6.data(),
                              tmp);
  } else {
    int64_t pfree = 1;
    ma57vd_(n, nz, irn, icn, iw, pe.data(), w1.data(), w2.data(), &pfree, tmp);
    // Turns the fraction into a rounded percentage: 1.0 gives 100 and 0.1 gives 10. Values that
    // round to 0 are raised to 1 in the call.
    const int64_t densepct = int64_t(cntl[1] * 100.0 + 0.5);
    INFO(11) = ma57hd_(n, liw, pe.data(), pfree, w1.data(), iw, nv.data(), w2.data(), w3.data(),
                       w4.data(), w5.data(), w6.data(), w7.data(), std::max<int64_t>(densepct, 1));
  }
  // The ordering leaves parents negated; ma27ld needs them positive, with 0 still marking a root.
  for (int64_t i = 0; i < n; ++i) pe[size_t(i)] = -pe[size_t(i)];
  std::vector<int64_t> nd;
  *nsteps = ma27ld(n, pe.data(), nv.data(), IPS, NE, NA, nd, ICNTL(5));
  // Needs the IKEEP columns and front sizes that ma27ld has just filled, and reads them through
  // const views.
  const Estimates e = ma27md(n, nz, irn, icn, One<const int64_t>{ikeep},
                             One<const int64_t>{ikeep + n}, One<const int64_t>{ikeep + 2 * n},
                             nd, *nsteps);
  INFO(3) = e.nrltot;
  INFO(4) = e.nirtot;
  INFO(5) = e.nrlnec;
  INFO(6) = e.nirnec;
  INFO(7) = e.nrladu;
  INFO(8) = e.niradu;
  *ops = e.ops;
  if (ICNTL(3) > 0 && ICNTL(2) > 0) {
    std::printf(
        "\nLEAVING MA27AD WITH NSTEPS=%lld INFO(1)=%lld OPS=%e IERROR=%lld\nNRLTOT=%lld "
        "NIRTOT=%lld NRLNEC=%lld NIRNEC=%lld NRLADU=%lld\nNIRADU=%lld NCMPA=%lld\n",
        (long long)*nsteps, (long long)INFO(1), *ops, (long long)INFO(2), (long long)INFO(3),
        (long long)INFO(4), (long long)INFO(5), (long long)INFO(6), (long long)INFO(7),
        (long long)INFO(8), (long long)INFO(11));
    int64_t k = ICNTL(3) >= 2 ? n : std::min<int64_t>(n, 9);
    std::printf("IKEEP(.,1)=");
    for (int64_t i = 1; i <= k; ++i) std::printf(" %lld", (long long)IPS(i));
    std::printf("\n");
    // Only the first NSTEPS entries of the second and third columns describe steps, so the listing
    // is cut to that length.
    k = std::min(k, *nsteps);
    std::printf("IKEEP(.,2)=");
    for (int64_t i = 1; i <= k; ++i) std::printf("%lld\n", (long long)NE(i));
    std::printf("\nIKEEP(.,3)=");
    for (int64_t i = 1; i <= k; ++i) std::printf(" %lld", (long long)NA(i));
    std::printf("\n");
  }
  return 0;
}
