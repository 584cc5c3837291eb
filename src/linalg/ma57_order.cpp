// Graph construction and the orderings of the analysis other than the
// approximate minimum degree: the tree of a given pivot order and the
// minimum degree ordering with exact degrees and a dense-row percentage.
#include "linalg/ma57_order.h"
#include "linalg/ma57_util.h"

#include <algorithm>
#include <cmath>

namespace {

// Removes repeated neighbours from consecutive lists in IW and compacts them.
// Counts a repeat (i, j) once, in the list of the smaller index, when count.
int64_t dedupeLists(int64_t n, One<int64_t> IW, One<int64_t> PE, One<int64_t> LEN,
                    One<int64_t> MARK, bool count) {
  // DST cannot pass the read position, because the input lists lie one after another in variable
  // order; compacting in place therefore overwrites only entries already read.
  int64_t repeats = 0, dst = 1;
  for (int64_t i = 1; i <= n; ++i) MARK(i) = 0;
  for (int64_t i = 1; i <= n; ++i) {
    const int64_t src = PE(i), l = LEN(i);
    PE(i) = dst;
    for (int64_t p = src; p < src + l; ++p) {
      const int64_t j = IW(p);
      if (MARK(j) == i) {
        // Both triangles are present, so a repeated pair shows up in two lists. Entries (1,2) and
        // (2,1) give list 1 = {2, 2} and list 2 = {1, 1}, and the test i < j counts one repeat.
        if (count && i < j) ++repeats;
        continue;
      }
      MARK(j) = i;
      IW(dst++) = j;
    }
    LEN(i) = dst - PE(i);
  }
  return repeats;
}

// Builds both-triangle lists of the in-range off-diagonal entries by
// counting; returns the number of out-of-range entries.
int64_t buildFullLists(int64_t n, int64_t ne, const int* irn, const int* jcn, One<int64_t> IW,
                       One<int64_t> PE, One<int64_t> LEN) {
  int64_t bad = 0;
  for (int64_t i = 1; i <= n; ++i) LEN(i) = 0;
  for (int64_t k = 0; k < ne; ++k) {
    const int64_t i = irn[k], j = jcn[k];
    if (i < 1 || i > n || j < 1 || j > n) {
      ++bad;
      continue;
    }
    if (i == j) continue;
    ++LEN(i);
    ++LEN(j);
  }
  int64_t pos = 1;
  // With lengths 2, 0, 1 PE becomes 3, 3, 4, and after one decrement per stored entry it holds the
  // starts 1, 3, 3.
  for (int64_t i = 1; i <= n; ++i) {
    pos += LEN(i);
    PE(i) = pos;  // one past the end; filled by decrementing
  }
  for (int64_t k = 0; k < ne; ++k) {
    const int64_t i = irn[k], j = jcn[k];
    // This must reject the same entries as the counting pass, or the lists would run into each
    // other.
    if (i < 1 || i > n || j < 1 || j > n || i == j) continue;
    IW(--PE(i)) = j;
    IW(--PE(j)) = i;
  }
  return bad;
}

}  // namespace

// IW must hold two positions for each in-range off-diagonal entry, repeats included, since the
// repeats are removed only after the full lists are laid out.
void ma57gd_(int64_t n, int64_t ne, const int* irn, const int* jcn, int64_t* iw, int64_t* pe,
             int64_t* len, int64_t* mark, int64_t* pfree, int64_t* info) {
  One<int64_t> IW{iw}, PE{pe}, LEN{len}, MARK{mark}, INFO{info};
  INFO(1) = 0;
  INFO(3) = buildFullLists(n, ne, irn, jcn, IW, PE, LEN);
  INFO(4) = dedupeLists(n, IW, PE, LEN, MARK, true);
  if (INFO(3) > 0) INFO(1) = 1;
  if (INFO(4) > 0) INFO(1) += 2;
  *pfree = n > 0 ? PE(n) + LEN(n) : 1;
}

// INFO is written only when out-of-range entries exist, so the caller has to clear it beforehand.
void ma57vd_(int64_t n, int64_t ne, const int* irn, const int* jcn, int64_t* iw, int64_t* pe,
             int64_t* len, int64_t* mark, int64_t* pfree, int64_t* info) {
  One<int64_t> IW{iw}, PE{pe}, LEN{len}, MARK{mark}, INFO{info};
  const int64_t bad = buildFullLists(n, ne, irn, jcn, IW, PE, LEN);
  dedupeLists(n, IW, PE, LEN, MARK, false);
  if (bad > 0) {
    INFO(1) = 1;
    INFO(2) = bad;
  }
  *pfree = n > 0 ? PE(n) + LEN(n) : 1;
}

// POS must be a permutation of 1..N: INV is filled through it and the elimination reads INV(k) for
// each k. The one-sided lists and the elements formed from them share IW, with LPE and LLEN
// describing whichever of the two a variable currently owns.
int64_t ma57givenOrder(int64_t n, int64_t ne, int* irn, int* jcn, const int64_t* pos_,
                       int64_t* iw, int64_t iwlen, int64_t* pe, int64_t* nv, int64_t* lpe,
                       int64_t* llen, int64_t* inv, int64_t* child, int64_t* sibl,
                       int64_t* flag, int64_t* info) {
  One<const int64_t> POS{pos_};
  One<int64_t> IW{iw}, PE{pe}, NV{nv}, LPE{lpe}, LLEN{llen}, INV{inv}, CHILD{child},
      SIBL{sibl}, FLAG{flag}, INFO{info};
  // One-sided lists: each entry in the list of whichever of its variables
  // comes first in the order; out-of-range entries are zeroed.
  INFO(1) = 0;
  INFO(3) = 0;
  INFO(4) = 0;
  for (int64_t i = 1; i <= n; ++i) {
    LLEN(i) = 0;
    INV(POS(i)) = i;
  }
  for (int64_t k = 0; k < ne; ++k) {
    const int64_t i = irn[k], j = jcn[k];
    if (i < 1 || i > n || j < 1 || j > n) {
      ++INFO(3);
      irn[k] = 0;
      jcn[k] = 0;
      continue;
    }
    if (i == j) continue;
    ++LLEN(POS(i) < POS(j) ? i : j);
  }
  int64_t p = 1;
  for (int64_t i = 1; i <= n; ++i) {
    p += LLEN(i);
    LPE(i) = p;
  }
  for (int64_t k = 0; k < ne; ++k) {
    const int64_t i = irn[k], j = jcn[k];
    // The counting pass zeroed both indices of an out-of-range pair, so testing i alone is enough.
    if (i < 1 || i == j) continue;
    if (POS(i) < POS(j))
      IW(--LPE(i)) = j;
    else
      IW(--LPE(j)) = i;
  }
  int64_t dst = 1;
  for (int64_t i = 1; i <= n; ++i) FLAG(i) = 0;
  for (int64_t i = 1; i <= n; ++i) {
    const int64_t src = LPE(i), l = LLEN(i);
    LPE(i) = dst;
    for (int64_t q = src; q < src + l; ++q) {
      const int64_t j = IW(q);
      if (FLAG(j) == i) {
        if (i < j) ++INFO(4);
        continue;
      }
      FLAG(j) = i;
      IW(dst++) = j;
    }
    LLEN(i) = dst - LPE(i);
    // Zero marks an owner without a list; the compression and the merging below follow only
    // positive LPE.
    if (LLEN(i) == 0) LPE(i) = 0;
  }
  if (INFO(3) > 0) INFO(1) = 1;
  if (INFO(4) > 0) INFO(1) += 2;
  int64_t pfree = dst;

  // Symbolic elimination in the given order: the element of each pivot is
  // its own later neighbours plus the elements of its children; it becomes
  // a child of its first variable to be eliminated.
  int64_t ncmp = 0, wflg = n + 1;
  // FLAG still holds stamps up to N from the repeat removal. It is cleared, and the new stamps
  // start above N + 1.
  for (int64_t i = 1; i <= n; ++i) {
    CHILD(i) = 0;
    SIBL(i) = 0;
    FLAG(i) = 0;
  }
  for (int64_t k = 1; k <= n; ++k) {
    const int64_t v = INV(k);
    // The element of pivot k holds at most the n - k later variables, so this is the room the step
    // can need. The check has to come before the element is started, as START would not follow a
    // move.
    if (pfree - 1 + (n - k) > iwlen) {
      // Compress: mark the start of each live list by its negated owner.
      ++ncmp;
      // The first entry of each list is parked in LPE while its place in IW carries the owner.
      // List entries are positive, so a negative value can only be the start of a live list.
      for (int64_t o = 1; o <= n; ++o) {
        if (LPE(o) > 0) {
          const int64_t first = IW(LPE(o));
          IW(LPE(o)) = -o;
          LPE(o) = first;
        }
      }
      int64_t src = 1, to = 1;
      while (src < pfree) {
        // Entries not reached through a negated owner belong to absorbed lists, and their space is
        // reclaimed here.
        if (IW(src) >= 0) {
          ++src;
          continue;
        }
        const int64_t o = -IW(src);
        IW(to) = LPE(o);
        LPE(o) = to;
        // TO is at most SRC, so copying forwards does not overwrite entries still to be moved. The
        // loop starts at 1 because the first entry came back from LPE.
        for (int64_t q = 1; q < LLEN(o); ++q) IW(to + q) = IW(src + q);
        to += LLEN(o);
        src += LLEN(o);
      }
      pfree = to;
    }
    ++wflg;
    // Stamping v itself keeps it out of its own element, although the elements of its children
    // contain it.
    FLAG(v) = wflg;
    const int64_t start = pfree;
    // Appends the unstamped variables of a list to the new element and then gives the list up. Its
    // positions in IW stay occupied until the next compression.
    auto take = [&](int64_t o) {
      for (int64_t q = LPE(o); q < LPE(o) + LLEN(o); ++q) {
        const int64_t j = IW(q);
        if (FLAG(j) != wflg) {
          FLAG(j) = wflg;
          IW(pfree++) = j;
        }
      }
      LPE(o) = 0;
      LLEN(o) = 0;
    };
    if (LPE(v) > 0) take(v);
    for (int64_t e = CHILD(v); e != 0; e = SIBL(e))
      if (LPE(e) > 0) take(e);
    LLEN(v) = pfree - start;
    LPE(v) = LLEN(v) > 0 ? start : 0;
    // Front size: the pivot plus its element. With order 1, 2, 3 and entries (1,2), (1,3), pivot 1
    // has element {2, 3} and size 3, pivot 2 inherits {3} and has size 2, and pivot 3 is a root of
    // size 1.
    NV(v) = LLEN(v) + 1;
    if (LLEN(v) == 0) {
      PE(v) = 0;
      continue;
    }
    // The parent is the earliest variable of the element in the pivot order. It is still to be
    // eliminated, so linking v to it now ensures that its step finds this element.
    int64_t par = IW(start);
    for (int64_t q = start + 1; q < pfree; ++q)
      if (POS(IW(q)) < POS(par)) par = IW(q);
    PE(v) = -par;
    SIBL(v) = CHILD(par);
    CHILD(par) = v;
  }
  return ncmp;
}

// Each pass turns a variable of least degree into an element, then cleans, rescores, merges and
// relinks the variables of its list Lme. NV is positive for a live supervariable, negative for the
// pivot and Lme during a pass, and 0 once merged. ELEN counts the elements at the front of a
// variable's list and is -1 for an element. FLAG is 0 for an absorbed element, so the stamps must
// stay nonzero.
int64_t ma57hd_(int64_t n, int64_t iwlen, int64_t* pe, int64_t pfree, int64_t* len, int64_t* iw,
                int64_t* nv, int64_t* elen, int64_t* degree, int64_t* head, int64_t* next,
                int64_t* last, int64_t* flag, int64_t densepct) {
  One<int64_t> PE{pe}, LEN{len}, IW{iw}, NV{nv}, ELEN{elen}, DEGREE{degree}, HEAD{head},
      NEXT{next}, LAST{last}, FLAG{flag};
  int64_t ncmp = 0;
  // Degree lists: degree d in HEAD(d + 1); hash buckets share HEAD as in the
  // approximate minimum degree ordering.
  auto insert = [&](int64_t i, int64_t d) {
    const int64_t h = HEAD(d + 1);
    NEXT(i) = h > 0 ? h : 0;
    LAST(i) = 0;
    if (h > 0) LAST(h) = i;
    HEAD(d + 1) = i;
  };
  // DEGREE(i) must still be the value used at insertion, since it locates the head to update when
  // i is first in its list.
  auto remove = [&](int64_t i) {
    const int64_t a = LAST(i), b = NEXT(i);
    if (b != 0) LAST(b) = a;
    if (a != 0)
      NEXT(a) = b;
    else
      HEAD(DEGREE(i) + 1) = b;
  };
  for (int64_t i = 1; i <= n; ++i) HEAD(i) = 0;
  for (int64_t i = 1; i <= n; ++i) {
    NV(i) = 1;
    ELEN(i) = 0;
    FLAG(i) = 1;
    DEGREE(i) = LEN(i);
    if (LEN(i) == 0) PE(i) = 0;
    insert(i, DEGREE(i));
  }
  int64_t nel = 0, ndense = 0, densehead = 0, mindeg = 0, wflg = 2;
  auto isVar = [&](int64_t j) { return NV(j) != 0 && j != densehead; };

  while (n - nel - ndense >= 2) {
    int64_t me = 0;
    // MINDEG is a lower bound on the degrees in the lists: only variables of Lme change degree,
    // and their reinsertion lowers it when needed.
    for (int64_t d = mindeg; d < n; ++d) {
      if (HEAD(d + 1) > 0) {
        me = HEAD(d + 1);
        mindeg = d;
        break;
      }
    }
    if (me == 0) break;
    remove(me);
    int64_t nvpiv = NV(me);
    // The negative sign keeps me out of its own Lme, because addVar accepts only positive NV.
    NV(me) = -nvpiv;
    nel += nvpiv;
    // Lme can take up to n positions. The compression works as in the given-order routine, with PE
    // and LEN in place of LPE and LLEN, and relies on PE being positive only for non-empty lists.
    if (pfree - 1 + n > iwlen) {
      ++ncmp;
      for (int64_t o = 1; o <= n; ++o) {
        if (PE(o) > 0) {
          const int64_t first = IW(PE(o));
          IW(PE(o)) = -o;
          PE(o) = first;
        }
      }
      int64_t src = 1, to = 1;
      while (src < pfree) {
        if (IW(src) >= 0) {
          ++src;
          continue;
        }
        const int64_t o = -IW(src);
        IW(to) = PE(o);
        PE(o) = to;
        for (int64_t q = 1; q < LEN(o); ++q) IW(to + q) = IW(src + q);
        to += LEN(o);
        src += LEN(o);
      }
      pfree = to;
    }
    // Lme: the live variables reachable from me; its elements are absorbed.
    const int64_t pme1 = pfree;
    int64_t degme = 0;
    // Negating NV both marks j as a member of Lme and stops a second insertion. The dense head
    // keeps a positive NV, so it has to be excluded by name.
    auto addVar = [&](int64_t j) {
      if (NV(j) > 0 && j != densehead) {
        remove(j);
        degme += NV(j);
        NV(j) = -NV(j);
        IW(pfree++) = j;
      }
    };
    if (PE(me) > 0) {
      const int64_t p1 = PE(me);
      for (int64_t q = p1; q < p1 + LEN(me); ++q) {
        const int64_t x = IW(q);
        if (q < p1 + ELEN(me)) {
          for (int64_t r = PE(x); r < PE(x) + LEN(x); ++r) addVar(IW(r));
          // Every variable of x is now covered by me. The negative PE records the parent, and FLAG
          // = 0 makes the cleaning below drop x from the other lists.
          PE(x) = -me;
          LEN(x) = 0;
          FLAG(x) = 0;
        } else {
          addVar(x);
        }
      }
    }
    const int64_t pme2 = pfree - 1;
    PE(me) = pme2 >= pme1 ? pme1 : 0;
    LEN(me) = pme2 - pme1 + 1;
    ELEN(me) = -1;

    // Clean the lists of Lme and put me first; mass elimination.
    for (int64_t pm = pme1; pm <= pme2; ++pm) {
      const int64_t i = IW(pm);
      const int64_t p1 = PE(i);
      int64_t pn = p1;
      for (int64_t q = p1; q < p1 + ELEN(i); ++q) {
        const int64_t e = IW(q);
        if (FLAG(e) != 0 && e != me) IW(pn++) = e;
      }
      const int64_t ne2 = pn - p1;
      const int64_t p3 = pn;
      for (int64_t q = p1 + ELEN(i); q < p1 + LEN(i); ++q) {
        const int64_t j = IW(q);
        // Neighbours inside Lme have negative NV and are dropped, since element me already
        // represents those connections.
        if (NV(j) > 0 && j != densehead) IW(pn++) = j;
      }
      // Nothing but me is left in the list, so i can be eliminated together with me without
      // further fill. Its weight moves from the contribution part to the pivots.
      if (pn == p1) {
        PE(i) = -me;
        const int64_t w = -NV(i);
        nvpiv += w;
        degme -= w;
        nel += w;
        NV(i) = 0;
        continue;
      }
      // Cleaning removed at least me or an element absorbed by it, which leaves room for one
      // entry. Elements 5, 6 and variables 7, 8 become me, 6, 5, 8, 7: elements still come first
      // and me leads.
      IW(pn) = IW(p3);
      IW(p3) = IW(p1);
      IW(p1) = me;
      ELEN(i) = ne2 + 1;
      LEN(i) = pn - p1 + 1;
    }
    // Exact external degrees; dense variables are set aside.
    for (int64_t pm = pme1; pm <= pme2; ++pm) {
      const int64_t i = IW(pm);
      if (NV(i) >= 0) continue;
      // A new stamp for each i makes a variable reached through several elements count once, and
      // stamping i leaves its own weight out of the degree.
      ++wflg;
      FLAG(i) = wflg;
      int64_t deg = 0;
      auto count = [&](int64_t j) {
        if (isVar(j) && FLAG(j) != wflg) {
          FLAG(j) = wflg;
          deg += NV(j) < 0 ? -NV(j) : NV(j);
        }
      };
      for (int64_t q = PE(i); q < PE(i) + ELEN(i); ++q) {
        const int64_t e = IW(q);
        for (int64_t r = PE(e); r < PE(e) + LEN(e); ++r) count(IW(r));
      }
      for (int64_t q = PE(i) + ELEN(i); q < PE(i) + LEN(i); ++q) count(IW(q));
      DEGREE(i) = deg;
      // With 200 rows left and 10 percent the threshold is 20. Rows already set aside still count
      // as left, because NDENSE is kept apart from NEL.
      const int64_t thr = std::llround(double(n - nel) * double(densepct) / 100.0);
      if (deg >= thr) {
        const int64_t w = -NV(i);
        // The first dense variable becomes the head and later ones are merged into it. None is
        // reinserted in the degree lists, as NV is no longer negative.
        if (densehead == 0) {
          densehead = i;
          NV(i) = w;
          PE(i) = 0;
          LEN(i) = 0;
        } else {
          PE(i) = -densehead;
          NV(densehead) += w;
          NV(i) = 0;
        }
        ndense += w;
      }
    }
    // Supervariables: equal lists within one hash bucket.
    ++wflg;
    for (int64_t pm = pme1; pm <= pme2; ++pm) {
      const int64_t i = IW(pm);
      if (NV(i) >= 0) continue;
      int64_t hash = 0;
      for (int64_t q = PE(i); q < PE(i) + LEN(i); ++q) hash += IW(q);
      const int64_t bucket = hash % n + 1;
      const int64_t j = HEAD(bucket);
      // A bucket with no degree list keeps its chain negated in HEAD. Otherwise the chain hangs on
      // LAST of the list's first variable, which is 0 and unused there.
      if (j <= 0) {
        NEXT(i) = -j;
        HEAD(bucket) = -i;
      } else {
        NEXT(i) = LAST(j);
        LAST(j) = i;
      }
      // Variables of Lme are out of the degree lists, so LAST is free to remember the bucket.
      LAST(i) = bucket;
    }
    for (int64_t pm = pme1; pm <= pme2; ++pm) {
      int64_t i = IW(pm);
      if (NV(i) >= 0) continue;
      const int64_t bucket = LAST(i);
      const int64_t jh = HEAD(bucket);
      // The bucket was already handled through an earlier member. Emptying each bucket also
      // restores HEAD and LAST for the degree lists.
      if (jh == 0) continue;
      if (jh < 0) {
        i = -jh;
        HEAD(bucket) = 0;
      } else {
        i = LAST(jh);
        LAST(jh) = 0;
      }
      while (i != 0 && NEXT(i) != 0) {
        const int64_t ln = LEN(i), eln = ELEN(i);
        // The first entry is me in each of these lists and needs no comparison. Entries within a
        // list are distinct, so equal lengths and all entries of j stamped mean equal lists.
        for (int64_t q = PE(i) + 1; q < PE(i) + ln; ++q) FLAG(IW(q)) = wflg;
        int64_t jlast = i, j = NEXT(i);
        while (j != 0) {
          bool ok = LEN(j) == ln && ELEN(j) == eln && DEGREE(j) == DEGREE(i);
          for (int64_t q = PE(j) + 1; ok && q < PE(j) + ln; ++q)
            if (FLAG(IW(q)) != wflg) ok = false;
          if (ok) {
            PE(j) = -i;
            NV(i) += NV(j);
            NV(j) = 0;
            ELEN(j) = 0;
            j = NEXT(j);
            NEXT(jlast) = j;
          } else {
            jlast = j;
            j = NEXT(j);
          }
        }
        // The stamps of this i must not match when the next variable of the chain is compared.
        ++wflg;
        i = NEXT(i);
      }
    }
    // Back into the degree lists; Lme keeps the live variables.
    int64_t p = pme1;
    const int64_t nleft = n - nel;
    for (int64_t pm = pme1; pm <= pme2; ++pm) {
      const int64_t i = IW(pm);
      if (NV(i) >= 0) continue;
      NV(i) = -NV(i);
      // Supervariable merges lower the external degree of the principal.
      DEGREE(i) = std::min(DEGREE(i), nleft - NV(i));
      if (DEGREE(i) < 0) DEGREE(i) = 0;
      insert(i, DEGREE(i));
      mindeg = std::min(mindeg, DEGREE(i));
      IW(p++) = i;
    }
    // Front size: the pivots, including those of mass elimination, plus the weight gathered in
    // Lme.
    NV(me) = nvpiv + degme;
    LEN(me) = p - pme1;
    // An empty element is a root for now; PE must not stay positive, or a compression would treat
    // it as a stored list.
    if (LEN(me) == 0) {
      PE(me) = 0;
      FLAG(me) = 0;
    }
    // Lme was compacted in place, so the space behind its live variables is free again.
    pfree = p;
  }

  // The last variables join the dense supervariable (or form the root).
  int64_t root = densehead;
  // Without a dense supervariable the live variable of highest index, if there is one, serves as
  // root.
  for (int64_t i = n; i >= 1 && root == 0; --i)
    if (ELEN(i) >= 0 && NV(i) > 0) root = i;
  if (root != 0) {
    for (int64_t i = 1; i <= n; ++i) {
      if (i == root || ELEN(i) < 0 || NV(i) <= 0 || i == densehead) continue;
      PE(i) = -root;
      NV(root) += NV(i);
      NV(i) = 0;
    }
    for (int64_t e = 1; e <= n; ++e) {
      if (ELEN(e) >= 0 || e == root) continue;
      // Elements that still have a list hang below the root. With dense variables even empty
      // elements do, because their lists left out the dense variables they may be coupled to.
      if (PE(e) > 0 || (densehead != 0 && PE(e) == 0)) PE(e) = -root;
    }
    ELEN(root) = -1;
    PE(root) = 0;
  }
  for (int64_t e = 1; e <= n; ++e)
    if (ELEN(e) < 0 && PE(e) > 0) PE(e) = 0;
  // Point every merged variable straight at its node.
  for (int64_t i = 1; i <= n; ++i) {
    if (NV(i) != 0) continue;
    // If 3 was merged into 7 and 7 was eliminated with 2, the links -7 and -2 lead to PE(3) = -2.
    // The walk ends at the first variable with nonzero NV.
    int64_t x = -PE(i);
    while (NV(x) == 0) x = -PE(x);
    PE(i) = -x;
  }
  return ncmp;
}
