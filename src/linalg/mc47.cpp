// Approximate minimum degree ordering (elimination on the quotient graph
// with elements, supervariables found by hashing, element absorption,
// aggressive absorption, mass elimination and approximate external
// degrees), extended by a treatment of dense rows: rows whose degree is far
// above the typical degree are set aside, re-examined once the sparse rows
// are exhausted, and the rows that stay dense form the root supernode.
#include "linalg/mc47.h"

#include <algorithm>
#include <cmath>

namespace {

// Dense-row threshold from the mean m and standard deviation s of the row
// lengths. The constant is the single-precision value of 0.01.
int64_t denseThreshold(double m, double s) {
  constexpr double kC = 0.009999999776482582;
  const double r = s / (m + kC);
  const double t = 9.0 * m + 1.0 + 0.5 * s * r * std::sqrt(r) + 2.0 * m * m / (s + kC);
  // The cast truncates: m = 4 and s = 6 give about 47.8, so 47. The constant in both divisors
  // keeps them above zero.
  return static_cast<int64_t>(t);
}

}  // namespace

// Orders the n rows by eliminating a variable of least approximate degree at a time. An object's
// state is spread over the arrays: ELEN < 0 marks an element and holds its pivot position negated,
// otherwise it counts the elements at the head of the variable's list; PE > 0 is the list's start
// and PE < 0 a link to the absorber; NV is a variable's weight, 0 once merged and negated while it
// is in the current element; DEGREE above n marks a dense row; for an element, NEXT is its dense
// weight and FLAG = 0 means absorbed or empty.
void mc47bd_(const int64_t* n_, const int64_t* adjlen, int64_t* pe, int64_t* pfree_,
             int64_t* len, int64_t* adj, int64_t* nv, int64_t* elen, int64_t* last,
             int64_t* degree, int64_t* head, int64_t* next, int64_t* flag, const int64_t* icntl,
             int64_t* info, double* rinfo) {
#define PE(i) pe[(i) - 1]
#define LEN(i) len[(i) - 1]
#define IW(i) adj[(i) - 1]
#define NV(i) nv[(i) - 1]
#define ELEN(i) elen[(i) - 1]
#define LAST(i) last[(i) - 1]
#define DEGREE(i) degree[(i) - 1]
#define HEAD(i) head[(i) - 1]
#define NEXT(i) next[(i) - 1]
#define FLAG(i) flag[(i) - 1]
  const int64_t n = *n_;
  const int64_t iwlen = *adjlen;
  int64_t pfree = *pfree_;
  for (int k = 0; k < 10; ++k) {
    info[k] = 0;
    rinfo[k] = 0.0;
  }
  if (n < 1) return;
  const int64_t wbig = icntl[4];
  // Buckets run from 1 to n - 1 for n > 1, so hashing leaves HEAD(n), the dense list, alone; the
  // lower bound keeps the modulus from being zero at n = 1.
  const int64_t hmod = std::max<int64_t>(1, n - 1);

  int64_t nel = 0;
  for (int64_t i = 1; i <= n; ++i) {
    LAST(i) = 0;
    HEAD(i) = 0;
    NEXT(i) = 0;
    NV(i) = 1;
    DEGREE(i) = LEN(i);
  }
  for (int64_t i = 1; i <= n; ++i) {
    if (LEN(i) == 0) {
      ++nel;
      ELEN(i) = -nel;
      PE(i) = 0;
      FLAG(i) = 0;
    } else {
      FLAG(i) = 1;
      ELEN(i) = 0;
    }
  }
  const int64_t nnonempty = n - nel;

  int64_t wflg = 2;
  // Zero must survive a reset, as it marks an absorbed element; the rest drop to 1, below wflg =
  // 2, and so count as unmarked.
  auto resetFlags = [&]() {
    for (int64_t x = 1; x <= n; ++x)
      if (FLAG(x) != 0) FLAG(x) = 1;
    wflg = 2;
  };
  // Degree lists: list index max(d, 1); HEAD(n) is the dense list.
  auto lidx = [](int64_t d) { return d < 1 ? int64_t(1) : d; };
  auto degInsert = [&](int64_t i, int64_t d) {
    const int64_t idx = lidx(d);
    const int64_t inext = HEAD(idx);
    if (inext > 0) LAST(inext) = i;
    NEXT(i) = inext > 0 ? inext : 0;
    LAST(i) = 0;
    HEAD(idx) = i;
  };
  auto degRemove = [&](int64_t i) {
    // DEGREE(i) must still be the value i was inserted with, since it selects the head to repair
    // when i is first.
    const int64_t ilast = LAST(i), inext = NEXT(i);
    if (inext != 0) LAST(inext) = ilast;
    if (ilast != 0)
      NEXT(ilast) = inext;
    else
      HEAD(lidx(DEGREE(i))) = inext;
  };
  // Rows not known to be full go in front and full ones at the tail, so a full row at the head
  // means that the rest are full too.
  int64_t dtail = 0;
  auto densePushFront = [&](int64_t i) {
    const int64_t h = HEAD(n);
    NEXT(i) = h;
    LAST(i) = 0;
    if (h != 0)
      LAST(h) = i;
    else
      dtail = i;
    HEAD(n) = i;
  };
  auto denseAppend = [&](int64_t i) {
    NEXT(i) = 0;
    LAST(i) = dtail;
    if (dtail != 0)
      NEXT(dtail) = i;
    else
      HEAD(n) = i;
    dtail = i;
  };
  auto densePopFront = [&]() {
    const int64_t i = HEAD(n);
    const int64_t inext = NEXT(i);
    HEAD(n) = inext;
    if (inext != 0)
      LAST(inext) = 0;
    else
      dtail = 0;
    NEXT(i) = 0;
    LAST(i) = 0;
    return i;
  };

  if (nnonempty > 0) {
    // Dense threshold t: -1 no dense rows.
    const int64_t icntl4 = icntl[3];
    int64_t t;
    if (icntl4 < 0) {
      t = -1;
    } else if (icntl4 == 0) {
      t = n;
    } else {
      double sum = 0.0, sum2 = 0.0;
      for (int64_t i = 1; i <= n; ++i) {
        if (LEN(i) == 0) continue;
        const double l = double(LEN(i));
        sum += l;
        sum2 += l * l;
      }
      const double m = sum / double(nnonempty);
      const double s = std::sqrt(std::fabs(sum2 / double(nnonempty) - m * m));
      if (m >= s) {
        t = -1;
      } else {
        t = denseThreshold(m, s);
        if (t >= n)
          t = -1;
        else if (t == 0)
          t = n;
      }
    }
    int64_t ndense = 0, nfull = 0;
    for (int64_t i = 1; i <= n; ++i) {
      if (LEN(i) == 0) continue;
      const int64_t d = LEN(i);
      if (t >= 0 && (d + 1 >= t || d + 1 >= nnonempty)) {
        ++ndense;
        // Full means adjacent to each other non-empty row: with n = 10 and one empty row, 8
        // entries give DEGREE = 11, while a dense row of 6 entries gets 17.
        if (d + 1 == nnonempty) {
          ++nfull;
          DEGREE(i) = n + 1;
          denseAppend(i);
        } else {
          DEGREE(i) = n + 1 + d;
          densePushFront(i);
        }
      } else {
        degInsert(i, d);
      }
    }
    if (ndense == 0 && icntl4 >= 1) t = -1;
    int64_t mindeg = 1, dmax = 0;

    // Adds a variable to the dense rows (full ones at the tail).
    auto makeDense = [&](int64_t i, int64_t v, bool full) {
      for (int64_t p = PE(i); p < PE(i) + ELEN(i); ++p) NEXT(IW(p)) += v;
      ndense += v;
      if (full) {
        nfull += v;
        DEGREE(i) = n + 1;
        denseAppend(i);
      } else {
        densePushFront(i);
      }
    };

    // Re-examination of the dense rows once the sparse lists are empty:
    // recount their external degrees; rows that are no longer dense go back.
    auto reexamine = [&]() {
      ++info[1];
      if (wflg >= wbig - ndense) resetFlags();
      ++wflg;
      double s1 = 0.0, s2 = 0.0;
      while (HEAD(n) != 0 && DEGREE(HEAD(n)) != n + 1) {
        const int64_t i = densePopFront();
        const int64_t v = NV(i);
        FLAG(i) = wflg;
        int64_t deg = 0;
        const int64_t p1 = PE(i), plen = LEN(i);
        // Resolve every entry to the live object it stands for; count the
        // variables of each distinct element.
        for (int64_t p = p1; p < p1 + plen; ++p) {
          // Absorbed objects are followed through their negative PE links to the object that took
          // them in, so one survivor may turn up more than once; repeats are zeroed by the flag
          // tests.
          int64_t x = IW(p);
          while (PE(x) < 0) x = -PE(x);
          if (x == i) {
            IW(p) = 0;
            continue;
          }
          if (ELEN(x) < 0) {
            if (PE(x) == 0 || FLAG(x) == wflg) {
              IW(p) = 0;
              continue;
            }
            FLAG(x) = wflg;
            // Taken off for now on the assumption that i leaves the dense rows; if it stays, the
            // loop further down adds v back.
            NEXT(x) -= v;
            for (int64_t q = PE(x); q < PE(x) + LEN(x); ++q) {
              const int64_t j = IW(q);
              if (NV(j) > 0 && ELEN(j) >= 0 && FLAG(j) != wflg) {
                deg += NV(j);
                FLAG(j) = wflg;
              }
            }
          }
          IW(p) = x;
        }
        // Direct neighbours not reached through an element.
        for (int64_t p = p1; p < p1 + plen; ++p) {
          const int64_t x = IW(p);
          if (x == 0 || ELEN(x) < 0) continue;
          if (FLAG(x) == wflg || NV(x) <= 0) {
            IW(p) = 0;
            continue;
          }
          FLAG(x) = wflg;
          deg += NV(x);
        }
        // Compact, elements first.
        int64_t q = p1;
        for (int64_t p = p1; p < p1 + plen; ++p)
          if (IW(p) != 0) IW(q++) = IW(p);
        int64_t lo = p1, hi = q - 1;
        for (;;) {
          while (lo <= hi && ELEN(IW(lo)) < 0) ++lo;
          while (lo <= hi && ELEN(IW(hi)) >= 0) --hi;
          if (lo >= hi) break;
          std::swap(IW(lo), IW(hi));
        }
        ELEN(i) = lo - p1;
        LEN(i) = q - p1;
        if (LEN(i) == 0) PE(i) = 0;
        // The sparse lists were empty on entry, so ndense is the weight of what remains, and v +
        // deg falling short of it means that the row is not full.
        if (v + deg < ndense) {
          DEGREE(i) = std::max<int64_t>(deg, 1);
          degInsert(i, DEGREE(i));
          mindeg = std::min(mindeg, DEGREE(i));
          const double vd = double(v + deg);
          s1 += double(v) * vd;
          s2 += double(v) * vd * vd;
        } else {
          DEGREE(i) = n + 1;
          nfull += v;
          for (int64_t p = PE(i); p < PE(i) + ELEN(i); ++p) NEXT(IW(p)) += v;
          denseAppend(i);
        }
        ++wflg;
      }
      double m = 0.0, s = 0.0;
      if (ndense != nfull) {
        const double dn = double(ndense), df = double(nfull);
        m = (dn * df + s1) / dn;
        s = std::sqrt(std::fabs((dn * dn * df + s2) / dn - m * m));
      }
      if (m >= s) {
        t = -1;
      } else {
        t = denseThreshold(m, s);
        if (t >= ndense) t = n;
      }
      ndense = nfull;
    };

    while (nel < n) {
      // Pivot of least approximate degree, inserted last.
      int64_t d = mindeg, me = 0;
      for (; d <= n; ++d) {
        if (HEAD(d) > 0) {
          me = HEAD(d);
          break;
        }
      }
      if (me == 0) break;
      mindeg = d;
      if (d == n) {
        if (DEGREE(me) == n + 1) {
          // The remaining rows are all full dense rows: they form the root.
          int64_t wsum = 0;
          for (int64_t i = HEAD(n); i != 0; i = NEXT(i)) {
            wsum += NV(i);
            if (i == me) continue;
            PE(i) = -me;
            ELEN(i) = 0;
            NV(i) = 0;
          }
          for (int64_t x = 1; x <= n; ++x)
            if (ELEN(x) < 0 && PE(x) > 0) PE(x) = -me;
          ELEN(me) = -(nel + 1);
          NV(me) = wsum;
          PE(me) = 0;
          nel += wsum;
          break;
        }
        // mindeg is n at this point; the rows sent back lower it to their least degree before the
        // search resumes.
        reexamine();
        continue;
      }
      {
        const int64_t inext = NEXT(me);
        if (inext != 0) LAST(inext) = 0;
        HEAD(d) = inext;
      }
      const int64_t elenme = ELEN(me);
      ELEN(me) = -(nel + 1);
      int64_t nvpiv = NV(me);
      nel += nvpiv;
      NEXT(me) = 0;
      NV(me) = -nvpiv;
      int64_t degme = 0;

      // Negating NV doubles as a mark, so a variable found in several elements enters the new one
      // once. Dense rows stay in their list and are also counted in the element's dense weight.
      auto takeVar = [&](int64_t i, int64_t nvi) {
        degme += nvi;
        NV(i) = -nvi;
        if (DEGREE(i) > n)
          NEXT(me) += nvi;
        else
          degRemove(i);
      };

      // New element Lme.
      int64_t pme1, pme2;
      // With no elements the new one is built over me's own list, as it can only shrink; otherwise
      // the merged lists go to free space at pfree.
      if (elenme == 0) {
        pme1 = PE(me);
        pme2 = pme1 - 1;
        for (int64_t p = pme1; p <= pme1 + LEN(me) - 1; ++p) {
          const int64_t i = IW(p);
          const int64_t nvi = NV(i);
          if (nvi > 0) {
            takeVar(i, nvi);
            IW(++pme2) = i;
          }
        }
      } else {
        int64_t p = PE(me);
        pme1 = pfree;
        const int64_t slenme = LEN(me) - elenme;
        for (int64_t knt1 = 1; knt1 <= elenme + 1; ++knt1) {
          int64_t e, pj, ln;
          if (knt1 > elenme) {
            e = me;
            pj = p;
            ln = slenme;
          } else {
            e = IW(p++);
            pj = PE(e);
            ln = LEN(e);
          }
          for (int64_t knt2 = 1; knt2 <= ln; ++knt2) {
            const int64_t i = IW(pj++);
            const int64_t nvi = NV(i);
            if (nvi <= 0) continue;
            if (pfree > iwlen) {
              // Compress ADJ: the lists being read keep only what is left.
              if (e != me) {
                PE(me) = p;
                LEN(me) = (elenme - knt1) + slenme;
                if (LEN(me) == 0) PE(me) = 0;
              }
              PE(e) = pj;
              LEN(e) = ln - knt2;
              if (LEN(e) == 0) PE(e) = 0;
              ++info[0];
              for (int64_t j = 1; j <= n; ++j) {
                const int64_t pn = PE(j);
                if (pn > 0) {
                  // The list's first entry is parked in PE(j) and -j put in its place: entries are
                  // positive, so the sweep below recognises the start of a list by its sign and
                  // the owner by its value.
                  PE(j) = IW(pn);
                  IW(pn) = -j;
                }
              }
              int64_t psrc = 1, pdst = 1;
              const int64_t pend = pme1 - 1;
              while (psrc <= pend) {
                const int64_t j = -IW(psrc++);
                if (j > 0) {
                  IW(pdst) = PE(j);
                  PE(j) = pdst++;
                  const int64_t lenj = LEN(j);
                  for (int64_t knt3 = 0; knt3 <= lenj - 2; ++knt3) IW(pdst++) = IW(psrc++);
                }
              }
              const int64_t p1 = pdst;
              // The unfinished new element moves down behind the packed lists, after which pj and
              // p must be reloaded.
              for (psrc = pme1; psrc <= pfree - 1; ++psrc) IW(pdst++) = IW(psrc);
              pme1 = p1;
              pfree = pdst;
              pj = PE(e);
              p = PE(me);
            }
            takeVar(i, nvi);
            IW(pfree++) = i;
          }
          if (e != me) {
            PE(e) = -me;
            FLAG(e) = 0;
          }
        }
        pme2 = pfree - 1;
      }
      PE(me) = pme1;
      LEN(me) = pme2 - pme1 + 1;

      if (wflg > wbig - n) resetFlags();

      // |Le \ Lme| for every element e adjacent to Lme (non-dense part).
      for (int64_t pme = pme1; pme <= pme2; ++pme) {
        const int64_t i = IW(pme);
        if (DEGREE(i) > n) continue;
        const int64_t eln = ELEN(i);
        if (eln <= 0) continue;
        const int64_t nvi = -NV(i);
        for (int64_t p = PE(i); p <= PE(i) + eln - 1; ++p) {
          const int64_t e = IW(p);
          // The first visit sets FLAG(e) to the element's non-dense weight above wflg, and each
          // visit takes off nvi, so FLAG(e) - wflg ends as the weight outside Lme: with wflg = 50,
          // DEGREE 10, NEXT 2 and variables of weight 3 and 5 it goes to 55, then 50, hence
          // nothing outside.
          int64_t we = FLAG(e);
          if (we >= wflg)
            we -= nvi;
          else if (we != 0)
            we = DEGREE(e) - NEXT(e) + wflg - nvi;
          FLAG(e) = we;
        }
      }

      // Degree update, element absorption and mass elimination.
      for (int64_t pme = pme1; pme <= pme2; ++pme) {
        const int64_t i = IW(pme);
        if (NV(i) >= 0 || DEGREE(i) > n) continue;
        const int64_t p1 = PE(i);
        const int64_t p2 = p1 + ELEN(i) - 1;
        int64_t pn = p1;
        int64_t hash = 0, deg = 0;
        for (int64_t p = p1; p <= p2; ++p) {
          const int64_t e = IW(p);
          const int64_t we = FLAG(e) - wflg;
          if (we > 0) {
            deg += we;
            IW(pn++) = e;
            hash += e;
          } else if (we == 0) {
            // No sparse row of e lies outside Lme; if Lme also holds the whole dense weight, e
            // adds nothing and is absorbed, though not adjacent to me.
            if (NEXT(me) == ndense) {
              PE(e) = -me;
              FLAG(e) = 0;
            } else {
              IW(pn++) = e;
              hash += e;
            }
          }
        }
        ELEN(i) = pn - p1 + 1;
        const int64_t p3 = pn;
        const int64_t p4 = p1 + LEN(i);
        for (int64_t p = p2 + 1; p < p4; ++p) {
          const int64_t j = IW(p);
          const int64_t nvj = NV(j);
          // Members of Lme, and me itself, have negative weight at this point and are dropped, as
          // they are now reached through the new element.
          if (nvj > 0) {
            if (DEGREE(j) <= n) deg += nvj;
            IW(pn++) = j;
            hash += j;
          }
        }
        // No neighbour outside Lme: i is eliminated together with me, moving its weight from the
        // element to the pivot.
        if (deg == 0 && NEXT(me) == ndense) {
          PE(i) = -me;
          const int64_t nvi = -NV(i);
          degme -= nvi;
          nvpiv += nvi;
          nel += nvi;
          NV(i) = 0;
          ELEN(i) = 0;
        } else {
          deg += ndense - NEXT(me);
          DEGREE(i) = std::min(DEGREE(i), deg);
          // Puts me first without shifting the list: elements e1 e2 and variables v1 v2 become me
          // e2 e1 v2 v1. There is room because the entry that brought i into Lme has just been
          // dropped.
          IW(pn) = IW(p3);
          IW(p3) = IW(p1);
          IW(p1) = me;
          LEN(i) = pn - p1 + 1;
          // The sum ignores order, so equal lists share a bucket. HEAD also serves the degree
          // lists: a free slot takes the chain's start negated, and an occupied one leaves it in
          // LAST of the degree list's first variable, which is otherwise 0.
          const int64_t bucket = (hash % hmod) + 1;
          const int64_t j = HEAD(bucket);
          if (j <= 0) {
            NEXT(i) = -j;
            HEAD(bucket) = -i;
          } else {
            NEXT(i) = LAST(j);
            LAST(j) = i;
          }
          LAST(i) = bucket;
        }
      }
      DEGREE(me) = degme;
      dmax = std::max(dmax, degme);
      // Lifts wflg past the marks left by the weight counts, which exceed it by less than dmax, so
      // that they read as old.
      wflg += dmax;
      if (wflg >= wbig - n) resetFlags();

      // Supervariable detection: variables of one hash bucket with the same
      // lists are merged.
      for (int64_t pme = pme1; pme <= pme2; ++pme) {
        int64_t i = IW(pme);
        if (NV(i) >= 0 || DEGREE(i) > n) continue;
        const int64_t bucket = LAST(i);
        // The chain is detached on the first visit to its bucket, so later members of it find
        // nothing to do.
        const int64_t jh = HEAD(bucket);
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
          for (int64_t p = PE(i) + 1; p <= PE(i) + ln - 1; ++p) FLAG(IW(p)) = wflg;
          int64_t jlast = i, j = NEXT(i);
          while (j != 0) {
            bool ok = LEN(j) == ln && ELEN(j) == eln;
            // The first entry is me in both lists and is skipped; with equal lengths, finding each
            // entry of j flagged shows the sets to be equal.
            for (int64_t p = PE(j) + 1; ok && p <= PE(j) + ln - 1; ++p)
              if (FLAG(IW(p)) != wflg) ok = false;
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
          ++wflg;
          i = NEXT(i);
        }
      }

      // Finalise Lme: restore weights, new degrees, back into the lists.
      int64_t p = pme1;
      const int64_t nleft = n - nel;
      for (int64_t pme = pme1; pme <= pme2; ++pme) {
        const int64_t i = IW(pme);
        const int64_t nvi = -NV(i);
        if (nvi <= 0) continue;
        NV(i) = nvi;
        if (DEGREE(i) <= n) {
          // DEGREE(i) bounds the weight outside Lme and degme - nvi is the rest of Lme, capped by
          // what is left: 4 and 9 with nvi = 2 and nleft = 10 give min(11, 8) = 8.
          const int64_t deg = std::min(DEGREE(i) + degme - nvi, nleft - nvi);
          DEGREE(i) = deg;
          const bool fullRow = ELEN(i) <= 2 && nvi + deg == nleft && ndense == nfull;
          if (t < 0 || (nvi + deg < t && nvi + deg < nleft)) {
            degInsert(i, deg);
            mindeg = std::min(mindeg, lidx(deg));
          } else if (t == n) {
            if (fullRow) {
              makeDense(i, nvi, true);
            } else {
              degInsert(i, deg);
              mindeg = std::min(mindeg, lidx(deg));
            }
          } else if (fullRow) {
            makeDense(i, nvi, true);
          } else {
            DEGREE(i) = n + 1 + deg;
            makeDense(i, nvi, false);
          }
        }
        IW(p++) = i;
      }
      // An element's NV ends as its pivots plus the variables left in it, the order of its front.
      NV(me) = nvpiv + degme;
      LEN(me) = p - pme1;
      if (LEN(me) == 0) {
        PE(me) = 0;
        FLAG(me) = 0;
      }
      if (elenme != 0) pfree = p;
    }

    // Safety net: any live variable left (none in a consistent run) becomes
    // a root pivot, and every element still holding a list a root.
    if (nel < n) {
      for (int64_t i = 1; i <= n; ++i) {
        if (ELEN(i) >= 0 && NV(i) > 0 && PE(i) >= 0) {
          ELEN(i) = -(nel + 1);
          nel += NV(i);
          PE(i) = 0;
        }
      }
    }
    for (int64_t x = 1; x <= n; ++x)
      if (ELEN(x) < 0 && PE(x) > 0) PE(x) = 0;
  }

  // Final ordering: members of a supervariable and mass-eliminated variables
  // take consecutive positions before their pivot element.
  for (int64_t i = 1; i <= n; ++i) {
    if (ELEN(i) != 0) continue;
    int64_t e = -PE(i);
    while (ELEN(e) >= 0) e = -PE(e);
    // The pivot's position is the first of its group; members take it in turn and the pivot moves
    // behind them: with e at 5 and two members, they get 5 and 6 and e gets 7. The walk also
    // points each j passed straight at e, shortening later climbs.
    int64_t k = -ELEN(e);
    int64_t j = i;
    while (ELEN(j) >= 0) {
      const int64_t jnext = -PE(j);
      PE(j) = -e;
      if (ELEN(j) == 0) ELEN(j) = k++;
      j = jnext;
    }
    ELEN(e) = -k;
  }
  for (int64_t i = 1; i <= n; ++i) {
    ELEN(i) = ELEN(i) < 0 ? -ELEN(i) : ELEN(i);
    // Positions are positive from here: ELEN maps a variable to its place and LAST a place to its
    // variable.
    LAST(ELEN(i)) = i;
  }
  *pfree_ = pfree;
#undef PE
#undef LEN
#undef IW
#undef NV
#undef ELEN
#undef LAST
#undef DEGREE
#undef HEAD
#undef NEXT
#undef FLAG
}
