// Analysis of the sparse LDL^T factorisation: pivot order (approximate
// minimum degree, a given order, or minimum degree with exact degrees), the
// assembly tree with node amalgamation, the permuted entry list that the
// factorisation assembles from, and the storage and operation forecasts.
// All work lives in KEEP and IWORK.
#include <algorithm>

#include "linalg/ma57.h"
#include "linalg/ma57_order.h"
#include "linalg/ma57_util.h"
#include "linalg/mc47.h"

namespace {

// Assembly tree from parent links PAR and front sizes FSZ: child chains with
// a largest front last, postorder numbering (roots in decreasing index
// order), amalgamation, and the pivot position and node of every variable.
// Returns the number of nodes.
int64_t ma57ld(int64_t n, One<const int64_t> PAR, One<const int64_t> FSZ, int64_t nemin,
               One<int64_t> POS, One<int64_t> NODE, One<int64_t> NSTK, One<int64_t> NELIM,
               One<int64_t> NFRONT, One<int64_t> FSON, One<int64_t> SIBL, One<int64_t> MHEAD,
               One<int64_t> STACK) {
  for (int64_t v = 1; v <= n; ++v) {
    FSON(v) = 0;
    SIBL(v) = 0;
    MHEAD(v) = 0;
    POS(v) = 0;  // child counter until the variable gets its position
  }
  for (int64_t v = 1; v <= n; ++v) {
    if (FSZ(v) == 0) {
      const int64_t p = -PAR(v);
      SIBL(v) = MHEAD(p);
      MHEAD(p) = v;
    } else if (PAR(v) != 0) {
      const int64_t p = -PAR(v);
      SIBL(v) = FSON(p);
      FSON(p) = v;
    }
  }
  // One bubble pass per child chain moves a largest front to its end.
  for (int64_t p = 1; p <= n; ++p) {
    if (FSZ(p) == 0 || FSON(p) == 0) continue;
    int64_t prev = 0, cur = FSON(p);
    while (SIBL(cur) != 0) {
      const int64_t nxt = SIBL(cur);
      if (FSZ(nxt) < FSZ(cur)) {
        SIBL(cur) = SIBL(nxt);
        SIBL(nxt) = cur;
        if (prev == 0)
          FSON(p) = nxt;
        else
          SIBL(prev) = nxt;
        prev = nxt;
      } else {
        prev = cur;
        cur = nxt;
      }
    }
  }
  int64_t nsteps = 0, npos = 0;
  for (int64_t r = n; r >= 1; --r) {
    if (FSZ(r) == 0 || PAR(r) != 0) continue;
    int64_t top = 1;
    STACK(1) = r;
    while (top > 0) {
      const int64_t p = STACK(top);
      const int64_t c = FSON(p);
      if (c != 0) {
        FSON(p) = SIBL(c);
        ++POS(p);
        STACK(++top) = c;
        continue;
      }
      --top;
      const int64_t d = ++nsteps;
      NSTK(d) = POS(p);
      NFRONT(d) = FSZ(p);
      NELIM(d) = 1;
      POS(p) = ++npos;
      NODE(p) = d;
      for (int64_t m = MHEAD(p); m != 0; m = SIBL(m)) {
        POS(m) = ++npos;
        NODE(m) = d;
        ++NELIM(d);
      }
      if (d > 1 && NSTK(d) >= 1 &&
          ((NSTK(d) == 1 && NFRONT(d - 1) - NELIM(d - 1) == NFRONT(d)) ||
           (NELIM(d) < nemin && NELIM(d - 1) < nemin))) {
        NSTK(d - 1) += NSTK(d) - 1;
        NFRONT(d - 1) = NFRONT(d) + NELIM(d - 1);
        NELIM(d - 1) += NELIM(d);
        NODE(p) = d - 1;
        for (int64_t m = MHEAD(p); m != 0; m = SIBL(m)) NODE(m) = d - 1;
        --nsteps;
      }
    }
  }
  return nsteps;
}

// Permuted entry list: row p (pivot position p) holds its diagonal places
// (at least one) and one place per off-diagonal entry owned by it, filled
// from the end backwards in entry order. Returns EXPNE.
int64_t ma57md(int64_t n, int64_t ne, const int* irn, const int* jcn, One<const int64_t> POS,
               One<int64_t> LROW, One<int64_t> PLACE, One<int64_t> VAR, One<int64_t> DIAGP,
               One<int64_t> INV, One<int64_t> OFFP) {
  for (int64_t p = 1; p <= n; ++p) {
    LROW(p) = 0;
    DIAGP(p) = 0;
  }
  for (int64_t v = 1; v <= n; ++v) INV(POS(v)) = v;
  for (int64_t k = 0; k < ne; ++k) {
    const int64_t i = irn[k], j = jcn[k];
    if (i < 1 || i > n || j < 1 || j > n) continue;
    if (i == j)
      ++DIAGP(POS(i));
    else
      ++LROW(std::min(POS(i), POS(j)));
  }
  int64_t start = 1;
  for (int64_t p = 1; p <= n; ++p) {
    const int64_t nd = std::max<int64_t>(DIAGP(p), 1);
    LROW(p) += nd;
    VAR(start) = INV(p);  // the place of a row without a diagonal entry
    DIAGP(p) = start + nd;
    OFFP(p) = start + LROW(p);
    start += LROW(p);
  }
  for (int64_t k = 1; k <= ne; ++k) {
    const int64_t i = irn[k - 1], j = jcn[k - 1];
    if (i < 1 || i > n || j < 1 || j > n) {
      PLACE(k) = 0;
      continue;
    }
    int64_t t;
    if (i == j) {
      t = --DIAGP(POS(i));
      VAR(t) = i;
    } else if (POS(i) < POS(j)) {
      t = --OFFP(POS(i));
      VAR(t) = j;
    } else {
      t = --OFFP(POS(j));
      VAR(t) = i;
    }
    PLACE(k) = t;
  }
  return start - 1;
}

// Storage and operation forecasts by a simulation of the multifrontal
// factorisation in node order.
void ma57nd(int64_t n, int64_t nsteps, int64_t expne, One<const int64_t> NELIM,
            One<const int64_t> NFRONT, One<const int64_t> NSTK, One<const int64_t> LROW,
            One<int64_t> RSZ, One<int64_t> ISZ, One<int64_t> INFO, One<double> RINFO) {
  const int64_t s = expne;
  int64_t rstack = 0, istack = 0, top = 0, nrladu = 0, niradu = 3, maxfrt = 0;
  int64_t nrltot = s, nrlnec = s, nirtot = n + 5 + s, nirnec = n + 5 + s, r = s;
  int64_t pp = 1, npiv = 0;
  double assops = 0.0, elimops = 0.0;
  for (int64_t d = 1; d <= nsteps; ++d) {
    const int64_t p = NELIM(d), f = NFRONT(d), k = NSTK(d);
    maxfrt = std::max(maxfrt, f);
    const int64_t front = f * f + p * (p + 1) / 2 + rstack + nrladu;
    nrltot = std::max(nrltot, s + front);
    nrlnec = std::max(nrlnec, r + front);
    for (int64_t q = pp; q < pp + p; ++q) {
      r -= LROW(q);
      assops += double(LROW(q));
    }
    pp += p;
    for (int64_t c = 0; c < k && top > 0; ++c, --top) {
      assops += double(RSZ(top));
      rstack -= RSZ(top);
      istack -= ISZ(top);
    }
    nrladu += p * (p + 1) / 2 + p * (f - p);
    niradu += f + 2;
    const double dp = double(p), df = double(f);
    elimops += dp * ((6.0 * df + 12.0) * df - (dp + 1.0) * (6.0 * df + 5.0 - 2.0 * dp)) / 6.0 + dp;
    if (p < f) {
      ++top;
      RSZ(top) = (f - p) * (f - p + 1) / 2;
      ISZ(top) = f - p + 1;
      rstack += RSZ(top);
      istack += ISZ(top);
    }
    npiv += p;
    const int64_t e = d == nsteps ? 0 : n - npiv + 2;
    nirtot = std::max(nirtot, s + niradu + istack + e);
    nirnec = std::max(nirnec, r + niradu + istack + e);
  }
  INFO(5) = nrladu;
  INFO(6) = niradu;
  INFO(7) = maxfrt;
  INFO(8) = nsteps;
  INFO(9) = nrltot;
  INFO(10) = nirtot;
  INFO(11) = nrlnec;
  INFO(12) = nirnec;
  RINFO(1) = assops;
  RINFO(2) = elimops;
}

}  // namespace

void zql_ma57ad_(const int64_t* n_, const int64_t* ne_, int* irn, int* jcn, const int64_t* lkeep,
                 int64_t* keep, int64_t* iwork, const int64_t* icntl_, int64_t* info_,
                 double* rinfo_) {
  One<int64_t> KEEP{keep}, IWORK{iwork}, INFO{info_};
  One<const int64_t> ICNTL{icntl_};
  One<double> RINFO{rinfo_};
  const int64_t n = *n_, ne = *ne_;
  for (int k = 1; k <= kMa57Info; ++k) INFO(k) = 0;
  for (int k = 1; k <= kMa57Rinfo; ++k) RINFO(k) = 0.0;
  if (n < 1) {
    INFO(1) = -1;
    INFO(2) = n;
    return;
  }
  if (ne < 0) {
    INFO(1) = -2;
    INFO(2) = ne;
    return;
  }
  const int64_t maxnne = std::max(n, ne);
  if (*lkeep < 5 * n + ne + maxnne + 42) {
    INFO(1) = -15;
    INFO(2) = *lkeep;
    return;
  }
  if (ICNTL(6) == 1) {
    for (int64_t i = 1; i <= n; ++i) IWORK(i) = 0;
    for (int64_t i = 1; i <= n; ++i) {
      const int64_t p = KEEP(i);
      if (p < 1 || p > n || IWORK(p) != 0) {
        INFO(1) = -9;
        INFO(2) = i;
        return;
      }
      IWORK(p) = i;
    }
  }
  int64_t ord = ICNTL(6);
  if (ord < 0 || ord >= 5) ord = 2;
  if (ord == 4) {
    INFO(1) = -18;
    INFO(2) = 0;
    return;
  }
  INFO(36) = ord;

  // Work regions: the adjacency area after KEEP(4N+42), IWORK in five
  // blocks of N, and the KEEP regions that the results fill later.
  int64_t* adj = KEEP.at(4 * n + 43);
  const int64_t adjlen = *lkeep - 4 * n - 42;
  int64_t* wPE = IWORK.at(1);
  int64_t* wLEN = IWORK.at(n + 1);
  int64_t* wNV = IWORK.at(2 * n + 1);
  int64_t* wELEN = IWORK.at(3 * n + 1);
  int64_t* wLAST = IWORK.at(4 * n + 1);
  int64_t* kA = KEEP.at(1);
  int64_t* kB = KEEP.at(n + 43);
  int64_t* kC = KEEP.at(2 * n + 43);
  int64_t* kD = KEEP.at(3 * n + 43);

  if (ord == 0 || ord == 2) {
    int64_t pfree = 1;
    ma57gd_(n, ne, irn, jcn, adj, wPE, wLEN, wNV, &pfree, info_);
    int64_t ic47[10] = {6, 6, -1, ord == 0 ? -1 : 1, 2139062143, 0, 0, 0, 0, 0};
    int64_t info47[10];
    double rinfo47[10];
    mc47bd_(&n, &adjlen, wPE, &pfree, wLEN, adj, wNV, wELEN, wLAST, kA, kB, kC, kD, ic47, info47,
            rinfo47);
    INFO(13) = info47[1];
  } else if (ord == 1) {
    INFO(13) = ma57givenOrder(n, ne, irn, jcn, kA, adj, adjlen, wPE, wNV, wLEN, wELEN, wLAST, kB,
                              kC, kD, info_);
  } else {
    int64_t pfree = 1;
    ma57vd_(n, ne, irn, jcn, adj, wPE, wLEN, wNV, &pfree, info_);
    INFO(13) =
        ma57hd_(n, adjlen, wPE, pfree, wLEN, adj, wNV, wELEN, kA, kB, kC, wLAST, kD, ICNTL(14));
  }

  // Tree: parent links and front sizes move to the adjacency area first.
  One<int64_t> PAR{adj}, FSZ{adj + n};
  for (int64_t i = 1; i <= n; ++i) {
    PAR(i) = wPE[i - 1];
    FSZ(i) = wNV[i - 1];
  }
  const int64_t nsteps = ma57ld(n, One<const int64_t>{adj}, One<const int64_t>{adj + n},
                                ICNTL(12), KEEP, One<int64_t>{kC}, One<int64_t>{kD},
                                One<int64_t>{wPE}, One<int64_t>{wLEN}, One<int64_t>{kB},
                                One<int64_t>{wNV}, One<int64_t>{wELEN}, One<int64_t>{wLAST});
  KEEP(n + 1) = nsteps;
  const int64_t expne =
      ma57md(n, ne, irn, jcn, One<const int64_t>{kA}, One<int64_t>{kB},
             One<int64_t>{KEEP.at(4 * n + 43)}, One<int64_t>{KEEP.at(4 * n + 43 + maxnne)},
             One<int64_t>{wNV}, One<int64_t>{wELEN}, One<int64_t>{wLAST});
  KEEP(n + 2) = expne;
  for (int64_t k = n + 3; k <= n + 42; ++k) KEEP(k) = 0;
  ma57nd(n, nsteps, expne, One<const int64_t>{wPE}, One<const int64_t>{wLEN},
         One<const int64_t>{kD}, One<const int64_t>{kB}, One<int64_t>{wNV}, One<int64_t>{wELEN},
         INFO, RINFO);

  const int64_t x = (ICNTL(7) == 4 ? n + 6 : 1) + (ICNTL(15) == 1 ? n : 0);
  INFO(9) = std::max(INFO(9) + x, expne + 1 + x);
  INFO(11) = std::max(INFO(11) + x, expne + 1 + x);
  INFO(10) = std::max(INFO(10), n + 5 + expne);
  INFO(12) = std::max(INFO(12), n + 5 + expne);
  if (ICNTL(15) == 1) {
    INFO(9) = std::max(INFO(9), 3 * (n + expne) + x);
    INFO(11) = std::max(INFO(11), 3 * (n + expne) + x);
    INFO(10) = std::max(INFO(10), 5 * n + 3 * expne + 1);
    INFO(12) = std::max(INFO(12), 5 * n + 3 * expne + 1);
  }
}
