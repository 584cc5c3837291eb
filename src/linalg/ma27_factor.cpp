// Numerical factorisation of the MA27 routine family: the entries are
// sorted into input rows at the ends of IW and A, then the multifrontal
// elimination runs along the amalgamated steps with threshold 1x1 / 2x2
// pivoting (or none in the definite mode). Space is regained first by
// compressing a stack over the consumed input rows; when that is not enough
// the array of the caller's workspace is grown and the step resumes.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>

#include "core/context.h"
#include "linalg/linsys_work.h"
#include "linalg/ma27.h"
#include "linalg/ma27_print.h"
#include "linalg/ma57_util.h"
#include "runtime/alloc.h"

namespace {

constexpr int64_t kGrowNone = 0, kGrowInt = 1, kGrowReal = 2;

void errorHeader(int64_t code) {
  std::printf("**** ERROR return from ma27bd() **** INFO(1)=%lld\n", (long long)code);
}

// Makes *wsArr hold len entries beginning with the old entries of cur (the
// caller's array, which may not be the workspace's own) and points cur at it.
template <class T>
void growInto(ZQ_context* zq, T** wsArr, T*& cur, int64_t old, int64_t len,
              void (*alloc)(ZQ_context*, T**, int64_t)) {
  const bool foreign = *wsArr != cur;
  alloc(zq, wsArr, len);
  if (foreign) std::copy(cur, cur + old, *wsArr);
  cur = *wsArr;
}

// Moves positions top..old (1-based) up by shift, clearing what they vacate,
// and moves the stack and input positions along.
template <class T>
void shiftUp(T* arr, int64_t first, int64_t last, int64_t shift) {
  for (int64_t p = last; p >= first; --p) {
    arr[p - 1 + shift] = arr[p - 1];
    arr[p - 1] = T(0);
  }
}

template <class T>
void moveUp(T* arr, int64_t old, int64_t shift, int64_t& top, int64_t& bot, int64_t& in) {
  shiftUp(arr, top, old, shift);
  top += shift;
  bot += shift;
  in += shift;
}

template <class T>
void compress(T* arr, int64_t& top, int64_t& bot, int64_t in, int64_t& count) {
  const int64_t shift = (in - 1) - bot;
  if (shift <= 0) return;
  shiftUp(arr, top, bot, shift);
  if (top <= bot) ++count;
  top += shift;
  bot += shift;
}

// The elimination state. Positions are 1-based into IW and A.
struct Elim {
  ZQ_context* zq;
  int kind;
  int64_t n;
  double* a;
  int64_t* iw;
  int64_t la, liw;
  One<int64_t> ICNTL, INFO;
  const double* cntl;
  One<const int64_t> IPS, NE, NA;
  One<int64_t> POS;  // IW1: front position of each variable
  // Fill, stack top and bottom and input position of each array; between
  // a stack's bottom and its input position lies the gap of consumed rows.
  int64_t ifill = 2, afill = 1;
  int64_t itop = 0, atop = 0, iin = 0, ain = 0;
  int64_t ibot = 0, abot = 0;  // last position of each stack; empty when top = bottom + 1
  int64_t ncmpbr = 0, ncmpbi = 0, ntwo = 0, neig = 0, npivTotal = 0, nblk = 0;

  int64_t& A_IW(int64_t p) { return iw[p - 1]; }
  double& AA(int64_t p) { return a[p - 1]; }

  // Moves the stack of IW or A up to end at input position - 1 and clears
  // what it vacates; counts a compression when something moved.
  void compressInt() { compress(iw, itop, ibot, iin, ncmpbi); }
  void compressReal() { compress(a, atop, abot, ain, ncmpbr); }

  // Grows IW (isInt) or A of the workspace to need + need / divisor and moves
  // the stack, the gap and the input rows to the new end. False when there
  // is no workspace to grow (the status is then -3 / -4 with the need).
  bool grow(bool isInt, int64_t need) {
    INFO(1) = isInt ? -3 : -4;
    INFO(2) = need;
    const int64_t old = isInt ? liw : la;
    ICNTL(29) = old;
    ICNTL(30) = isInt ? kGrowInt : kGrowReal;
    ZqLinSysWork* w = (kind >= 1 && kind <= 4 && zq) ? zq->tail.linsys[kind - 1] : nullptr;
    if (!w) {
      ICNTL(30) = kGrowNone;
      return false;
    }
    const int64_t div = zq->growth_divisor > 0 ? zq->growth_divisor : 4;
    const int64_t len = need + need / div;
    if (isInt) {
      growInto(zq, &w->iw, iw, old, len, zql_malloc_hslint);
      w->liw = liw = len;
      moveUp(iw, old, len - old, itop, ibot, iin);
    } else {
      growInto(zq, &w->a, a, old, len, zql_malloc_double);
      w->la = la = len;
      moveUp(a, old, len - old, atop, abot, ain);
    }
    INFO(1) = 0;
    ICNTL(30) = kGrowNone;
    return true;
  }
};

// Packed upper triangle of the front, by rows, from position base.
struct Front {
  double* a;  // a[base - 1]
  int64_t f;
  double& operator()(int64_t p, int64_t q) const {  // 1-based, any order
    if (p > q) std::swap(p, q);
    return a[(p - 1) * f - (p - 1) * (p - 2) / 2 + (q - p)];
  }
};

// Interchanges front positions i < j (rows, columns and the index list).
void interchange(const Front& F, int64_t* list, One<int64_t> POS, int64_t i, int64_t j) {
  if (i == j) return;
  for (int64_t k = 1; k <= F.f; ++k)
    if (k != i && k != j) std::swap(F(i, k), F(j, k));
  std::swap(F(i, i), F(j, j));
  std::swap(list[i - 1], list[j - 1]);
  POS(list[i - 1]) = i;
  POS(list[j - 1]) = j;
}

void eliminate1(const Front& F, int64_t p, int64_t& neig) {
  const double d = 1.0 / F(p, p);
  F(p, p) = d;
  if (d < 0) ++neig;
  for (int64_t k = p + 1; k <= F.f; ++k) {
    const double m = -F(p, k) * d;
    if (m != 0.0)
      for (int64_t l = k; l <= F.f; ++l) F(k, l) += m * F(p, l);
    F(p, k) = m;
  }
}

void eliminate2(const Front& F, int64_t p, int64_t& neig) {
  const int64_t q = p + 1;
  const double app = F(p, p), apq = F(p, q), aqq = F(q, q);
  const double det = app * aqq - apq * apq;
  const double e11 = aqq / det, e12 = -apq / det, e22 = app / det;
  F(p, p) = e11;
  F(p, q) = e12;
  F(q, q) = e22;
  if (det < 0)
    neig += 1;
  else if (aqq < 0)
    neig += 2;
  for (int64_t k = q + 1; k <= F.f; ++k) {
    const double apk = F(p, k), aqk = F(q, k);
    const double m1 = -(e11 * apk + e12 * aqk), m2 = -(e12 * apk + e22 * aqk);
    for (int64_t l = k; l <= F.f; ++l) F(k, l) += m1 * F(p, l) + m2 * F(q, l);
    F(p, k) = m1;
    F(q, k) = m2;
  }
}

void entryDiagnostics(int64_t n, int64_t nz, const int* irn, const int* icn, const double* a,
                      int64_t la, int64_t liw, const int64_t* ikeep, int64_t nsteps, int64_t level,
                      double u) {
  std::printf("\n\n Entering ma27bd() n=%lld nz=%lld la=%lld liw=%lld nsteps=%lld u=%e\n",
              (long long)n, (long long)nz, (long long)la, (long long)liw, (long long)nsteps, u);
  if (nz > 0) {
    std::printf("matrix non-zeros\n");
    const int64_t k = level >= 2 ? nz : std::min<int64_t>(nz, 6);
    for (int64_t i = 0; i < k; ++i) std::printf("%e %d %d\n", a[i], irn[i], icn[i]);
  }
  int64_t k = level >= 2 ? n : std::min<int64_t>(n, 9);
  std::printf("ikeep(.,1)\n");
  for (int64_t i = 0; i < k; ++i) std::printf(" %lld", (long long)ikeep[i]);
  std::printf("\n");
  k = std::min(k, nsteps);
  for (int col = 1; col <= 2; ++col) {
    std::printf("ikeep(.,%d)\n", col + 1);
    for (int64_t i = 0; i < k; ++i) std::printf(" %lld", (long long)ikeep[col * n + i]);
    std::printf("\n");
  }
}

// The integer and real scratch of one factorisation, zero-filled: the
// workspace's own arrays, grown to the largest need and kept for the next
// factorisation of the structure, or arrays of the call's own without a
// workspace.
class Scratch {
 public:
  Scratch(ZQ_context* zq, int kind, int64_t n, int64_t nz) {
    // Row counts, row starts, the variable of each position, row fill and the
    // front list (n + 2 or n + 1 each), then the sorted rows (at most n + nz).
    const int64_t nInt = 5 * (n + 2) + n + nz;
    const int64_t nReal = std::max<int64_t>(n + nz, 1);
    ZqLinSysWork* w = (kind >= 1 && kind <= 4 && zq) ? zq->tail.linsys[kind - 1] : nullptr;
    if (w) {
      if (w->lscratch_i < nInt) {
        zql_malloc_hslint(zq, &w->scratch_i, nInt);
        w->lscratch_i = nInt;
      }
      if (w->lscratch_a < nReal) {
        zql_malloc_double(zq, &w->scratch_a, nReal);
        w->lscratch_a = nReal;
      }
      i_ = w->scratch_i;
      a_ = w->scratch_a;
    } else {
      i_ = ownI_.emplace(zq, nInt).get();
      a_ = ownA_.emplace(zq, nReal).get();
    }
    std::fill(i_, i_ + nInt, int64_t(0));
    std::fill(a_, a_ + nReal, 0.0);
    cnt = i_;
    start = cnt + (n + 2);
    var = start + (n + 2);
    fill = var + (n + 2);
    list = fill + (n + 2);
    rowI = list + (n + 2);
    rowA = a_;
  }
  int64_t *cnt, *start, *var, *fill, *list, *rowI;
  double* rowA;

 private:
  int64_t* i_ = nullptr;
  double* a_ = nullptr;
  std::optional<ZqWork<int64_t>> ownI_;
  std::optional<ZqWork<double>> ownA_;
};

// Sorts the entries into input rows (pivot order) at the ends of IW and A.
// Returns false after -3 / -4.
bool sortEntries(Elim& e, Scratch& sc, int64_t nz, const int* irn, const int* icn, int64_t& E) {
  const int64_t n = e.n;
  One<int64_t> INFO = e.INFO;
  INFO(1) = 0;
  INFO(2) = 0;
  int64_t* cnt = sc.cnt;
  int64_t offd = 0;
  for (int64_t k = 0; k < nz; ++k) {
    const int64_t i = irn[k], j = icn[k];
    if (std::min(i, j) < 1 || std::max(i, j) > n) {
      INFO(1) = 1;
      ++INFO(2);
      if (e.ICNTL(2) > 0) {
        if (INFO(2) == 1)
          std::printf("*** WARNING MESSAGE FROM SUBROUTINE MA27BD  *** INFO(1) = %lld", 1LL);
        if (INFO(2) <= 10)
          std::printf("%lldTH NON-ZERO (IN ROW %d AND COLUMN %d) IGNORED\n", (long long)(k + 1),
                      irn[k], icn[k]);
      }
      continue;
    }
    if (i == j) continue;
    ++offd;
    ++cnt[std::min(e.IPS(i), e.IPS(j))];
  }
  E = n + offd;
  if (e.liw < E) {
    INFO(1) = -3;
    INFO(2) = E;
    return false;
  }
  if (e.la < n + E) {
    INFO(1) = -4;
    INFO(2) = n + E;
    return false;
  }
  // Rows in pivot order: row of position p starts at start[p] (0-based
  // offset within the input block of E entries).
  int64_t* start = sc.start;
  int64_t* var = sc.var;
  for (int64_t i = 1; i <= n; ++i) var[e.IPS(i)] = i;
  int64_t off = 0;
  for (int64_t p = 1; p <= n; ++p) {
    start[p] = off;
    off += 1 + cnt[p];
  }
  int64_t* rowI = sc.rowI;
  double* rowA = sc.rowA;
  int64_t* fill = sc.fill;
  for (int64_t p = 1; p <= n; ++p) {
    rowI[start[p]] = -var[p];
    fill[p] = start[p] + 1;
  }
  for (int64_t k = 0; k < nz; ++k) {
    const int64_t i = irn[k], j = icn[k];
    if (std::min(i, j) < 1 || std::max(i, j) > n) continue;
    if (i == j) {
      rowA[start[e.IPS(i)]] += e.AA(k + 1);
      continue;
    }
    const bool iFirst = e.IPS(i) < e.IPS(j);
    const int64_t p = iFirst ? e.IPS(i) : e.IPS(j);
    rowI[fill[p]] = iFirst ? j : i;
    rowA[fill[p]++] = e.AA(k + 1);
  }
  e.iin = e.liw - E + 1;
  e.ain = e.la - E + 1;
  for (int64_t k = 0; k < E; ++k) {
    e.A_IW(e.iin + k) = rowI[k];
    e.AA(e.ain + k) = rowA[k];
  }
  e.itop = e.iin;
  e.atop = e.ain;
  e.ibot = e.itop - 1;
  e.abot = e.atop - 1;
  return true;
}

}  // namespace

int zql_ma27bd_(const int64_t* n_, const int64_t* nz_, const int* irn, const int* icn, double* a,
                int64_t* la, int64_t* iw, int64_t* liw, const int64_t* ikeep,
                const int64_t* nsteps_, int64_t* maxfrt, int64_t* iw1, int64_t* icntl,
                const double* cntl, int64_t* info, ZQ_context* zq, int kind) {
  One<int64_t> ICNTL{icntl}, INFO{info};
  const int64_t n = *n_, nz = *nz_, nsteps = *nsteps_;
  INFO(1) = 0;
  if (ICNTL(3) > 0 && ICNTL(2) > 0) entryDiagnostics(n, nz, irn, icn, a, *la, *liw, ikeep, nsteps, ICNTL(3), cntl[0]);
  auto fail = [&](int64_t code) {
    INFO(1) = code;
    if (ICNTL(1) <= 0) return;
    errorHeader(code);
    switch (code) {
      case -1: std::printf("VALUE OF N OUT OF RANGE ... = %lld\n", (long long)n); break;
      case -2: std::printf("VALUE OF NZ OUT OF RANGE .. = %lld\n", (long long)nz); break;
      case -3:
        std::printf("LIW TOO SMALL, MUST BE INCREASED FROM %lld TO AT LEAST %lld\n",
                    (long long)*liw, (long long)INFO(2));
        break;
      case -4:
        std::printf("LA TOO SMALL, MUST BE INCREASED FROM %lld TO AT LEAST %lld\n",
                    (long long)*la, (long long)INFO(2));
        break;
      case -5:
        std::printf("ZERO PIVOT AT STAGE %lld WHEN INPUT MATRIX DECLARED DEFINITE\n",
                    (long long)INFO(2));
        break;
      case -6:
        std::printf("CHANGE IN SIGN OF PIVOT ENCOUNTERED WHEN FACTORING ALLEGEDLY DEFINITE MATRIX\n");
        break;
      case -7: std::printf("NSTEPS is out of range\n"); break;
    }
  };
  if (n <= 0 || n > ICNTL(4)) return fail(-1), 0;
  if (nz < 0) return fail(-2), 0;
  if (*liw < nz) {
    INFO(2) = nz;
    return fail(-3), 0;
  }
  if (*la < n + nz) {
    INFO(2) = n + nz;
    return fail(-4), 0;
  }
  if (nsteps <= 0 || nsteps > n) return fail(-7), 0;

  Elim e{zq, kind, n, a, iw, *la, *liw, ICNTL, INFO, cntl,
         One<const int64_t>{ikeep}, One<const int64_t>{ikeep + n},
         One<const int64_t>{ikeep + 2 * n}, One<int64_t>{iw1}};
  int64_t E = 0;
  Scratch scratch(zq, kind, n, nz);
  if (!sortEntries(e, scratch, nz, irn, icn, E)) {
    fail(INFO(1));
    return 0;
  }
  ICNTL(30) = kGrowNone;
  double u = std::max(std::min(cntl[0], 0.5), -0.5);
  const double tiny = cntl[2];
  *maxfrt = 0;
  for (int64_t i = 1; i <= n; ++i) e.POS(i) = 0;
  int64_t* list = scratch.list;
  int64_t assembled = 0;  // input rows assembled at earlier steps
  int refSign = 0;
  bool stop = false;

  for (int64_t s = 1; s <= nsteps && !stop; ++s) {
    // Symbolic assembly: the topmost NA(s) stacked elements and the next
    // NE(s) input rows.
    int64_t F = 0, D = 0, T = 1;
    {
      int64_t p = e.itop;
      for (int64_t el = 0; el < e.NA(s); ++el) {
        const int64_t t = e.A_IW(p);
        if (el == 0) T = t * (t + 1) / 2;
        for (int64_t k = 1; k <= t; ++k) {
          const int64_t v = e.A_IW(p + k);
          if (e.POS(v) == 0) {
            e.POS(v) = 1;
            list[F++] = v;
            if (e.IPS(v) <= assembled) ++D;
          }
        }
        p += t + 1;
      }
      p = e.iin;
      for (int64_t r = 0; r < e.NE(s); ++r) {
        const int64_t v = -e.A_IW(p++);
        if (e.POS(v) == 0) {
          e.POS(v) = 1;
          list[F++] = v;
        }
        while (p <= e.liw && e.A_IW(p) > 0) {
          const int64_t w = e.A_IW(p++);
          if (e.POS(w) == 0) {
            e.POS(w) = 1;
            list[F++] = w;
          }
        }
      }
    }
    std::sort(list, list + F,
              [&](int64_t x, int64_t y) { return e.IPS(x) < e.IPS(y); });
    for (int64_t k = 0; k < F; ++k) e.POS(list[k]) = k + 1;
    const int64_t S = e.NE(s) + D;
    *maxfrt = std::max(*maxfrt, F);
    const bool fromStack = e.NA(s) > 0;
    if (!fromStack) T = 1;

    // Integer space for the block: header and F indices.
    if (!(e.ifill + 1 + F < e.itop)) {
      e.compressInt();
      if (!(e.ifill + 1 + F < e.itop) &&
          !e.grow(true, e.liw + e.ifill + F + 2 - e.itop)) {
        fail(-3);
        return 0;
      }
    }
    // Real space for the front, which may overlay the topmost element.
    const int64_t L = fromStack ? D * (2 * F - D + 1) / 2 : 0;
    auto realFits = [&] {
      const int64_t frontEnd = e.afill + F * (F + 1) / 2 - 1;
      return e.afill + L - 1 < e.atop && frontEnd < e.atop + T - 1;
    };
    if (!realFits()) {
      e.compressReal();
      if (!realFits()) {
        const int64_t frontEnd = e.afill + F * (F + 1) / 2 - 1;
        if (!e.grow(false, e.la + std::max(e.afill + L, frontEnd - T + 2) - e.atop)) {
          fail(-4);
          return 0;
        }
      }
    }
    // Numerical assembly.
    const int64_t frontEnd = e.afill + F * (F + 1) / 2 - 1;
    for (int64_t p = e.afill; p <= std::min(frontEnd, e.atop - 1); ++p) e.AA(p) = 0.0;
    const Front fr{e.a + (e.afill - 1), F};
    for (int64_t el = 0; el < e.NA(s); ++el) {
      const int64_t t = e.A_IW(e.itop);
      const int64_t* idx = &e.A_IW(e.itop + 1);
      int64_t q = e.atop;
      for (int64_t i = 0; i < t; ++i)
        for (int64_t j = i; j < t; ++j) {
          const double v = e.AA(q);
          e.AA(q++) = 0.0;
          fr(e.POS(idx[i]), e.POS(idx[j])) += v;
        }
      for (int64_t k = 0; k <= t; ++k) e.A_IW(e.itop + k) = 0;
      e.itop += t + 1;
      e.atop = q;
    }
    for (int64_t r = 0; r < e.NE(s); ++r) {
      const int64_t v = -e.A_IW(e.iin++);
      const int64_t pv = e.POS(v);
      fr(pv, pv) += e.AA(e.ain++);
      while (e.iin <= e.liw && e.A_IW(e.iin) > 0) {
        fr(pv, e.POS(e.A_IW(e.iin++))) += e.AA(e.ain++);
      }
    }
    assembled += e.NE(s);
    // An empty stack moves along with the input rows it sits on.
    if (e.itop > e.ibot) {
      e.itop = e.iin;
      e.ibot = e.iin - 1;
    }
    if (e.atop > e.abot) {
      e.atop = e.ain;
      e.abot = e.ain - 1;
    }

    // Pivoting on the S fully summed rows.
    int64_t P = 0;
    if (u > 0) {
      bool found = true;
      for (int64_t sweep = 0; sweep < S && found && P < S; ++sweep) {
        found = false;
        for (int64_t i = P + 1; i <= S; ++i) {
          double alpha = 0.0, rho = 0.0;
          int64_t j = 0;
          for (int64_t k = P + 1; k <= F; ++k) {
            if (k == i) continue;
            const double v = std::fabs(fr(i, k));
            rho = std::max(rho, v);
            if (k > i && k <= S && v > alpha) {
              alpha = v;
              j = k;
            }
          }
          const double aii = fr(i, i);
          if (std::fabs(aii) > std::max(tiny, u * rho)) {
            interchange(fr, list, e.POS, P + 1, i);
            eliminate1(fr, P + 1, e.neig);
            ++P;
            found = true;
            continue;
          }
          if (alpha <= tiny) continue;
          const double ajj = fr(j, j);
          const double det = aii * ajj - alpha * alpha;
          const double theta = std::fabs(det) / ((alpha + std::max(std::fabs(aii), std::fabs(ajj))) * u);
          if (rho >= theta) continue;
          double rhoj = 0.0;
          for (int64_t k = P + 1; k <= F; ++k)
            if (k != i && k != j) rhoj = std::max(rhoj, std::fabs(fr(j, k)));
          if (rhoj >= theta) continue;
          interchange(fr, list, e.POS, P + 1, i);
          interchange(fr, list, e.POS, P + 2, j == P + 1 ? i : j);
          eliminate2(fr, P + 1, e.neig);
          list[P] = -list[P];
          P += 2;
          ++e.ntwo;
          ++i;
          found = true;
        }
      }
    } else {
      for (int64_t i = 1; i <= S; ++i) {
        const double aii = fr(i, i);
        if (std::fabs(aii) <= tiny) {
          INFO(2) = e.npivTotal + P + 1;
          INFO(9) = INFO(10) = 0;
          fail(-5);
          stop = true;
          break;
        }
        const int sg = aii > 0 ? 1 : -1;
        if (refSign == 0) refSign = sg;
        if (sg != refSign) {
          INFO(2) = INFO(1) == 2 ? INFO(2) + 1 : 1;
          INFO(1) = 2;
          const int64_t num = e.npivTotal + P + 1;
          if (ICNTL(2) > 0 && INFO(2) <= 10)
            std::printf(
                "*** WARNING MESSAGE FROM SUBROUTINE MA27BD  *** INFO(1) = %lld\nPIVOT %lld HAS "
                "DIFFERENT SIGN FROM THE PREVIOUS ONE)\n",
                2LL, (long long)num);
          refSign = sg;
          if (u != 0.0) {
            INFO(2) = num;
            INFO(9) = INFO(10) = 0;
            fail(-6);
            stop = true;
            break;
          }
        }
        eliminate1(fr, i, e.neig);
        ++P;
      }
    }
    for (int64_t k = 0; k < F; ++k) e.POS(std::llabs(list[k])) = 0;
    if (stop) break;

    // The block of the elimination step: header, then the front's indices.
    if (P > 0) {
      int64_t p = e.ifill;
      if (P >= 2) {
        e.A_IW(p++) = F;
        e.A_IW(p++) = P;
      } else {
        e.A_IW(p++) = -F;
      }
      for (int64_t k = 0; k < F; ++k) e.A_IW(p++) = list[k];
      e.ifill = p;
      e.afill += P * (2 * F - P + 1) / 2;
      ++e.nblk;
      e.npivTotal += P;
    }
    // The remaining Schur complement becomes the new top element.
    const int64_t R = F - P;
    if (R > 0 && s < nsteps) {
      const int64_t len = R * (R + 1) / 2;
      const int64_t from = e.afill, to = e.atop - len;
      if (to != from) {
        for (int64_t k = len - 1; k >= 0; --k) {
          e.AA(to + k) = e.AA(from + k);
          if (from + k < to) e.AA(from + k) = 0.0;
        }
      }
      e.atop = to;
      if (e.ifill + R + 1 > e.itop - 1) {
        e.compressInt();
        if (e.ifill + R + 1 > e.itop - 1 && !e.grow(true, e.liw + e.ifill + R + 1 - e.itop + 1)) {
          fail(-3);
          return 0;
        }
      }
      const int64_t top = e.itop - (R + 1);
      e.A_IW(top) = R;
      for (int64_t k = 0; k < R; ++k) e.A_IW(top + 1 + k) = std::llabs(list[P + k]);
      e.itop = top;
    }
  }
  if (stop) {
    INFO(12) = e.ncmpbr;
    INFO(13) = e.ncmpbi;
    INFO(14) = e.ntwo;
    INFO(15) = e.neig;
    *la = e.la;
    *liw = e.liw;
    return 0;
  }
  e.A_IW(1) = e.ntwo > 0 ? -e.nblk : e.nblk;
  INFO(9) = e.afill - 1;
  INFO(10) = e.ifill - 1;
  if (e.npivTotal < n) {
    INFO(1) = 3;
    INFO(2) = e.npivTotal;
    if (ICNTL(3) > 0)
      std::printf("*** warning message from ma27b() ***\ninfo(1) = %lld matrix is singular rank=%lld ",
                  3LL, (long long)e.npivTotal);
  }
  INFO(12) = e.ncmpbr;
  INFO(13) = e.ncmpbi;
  INFO(14) = e.ntwo;
  INFO(15) = e.neig;
  *la = e.la;
  *liw = e.liw;
  if (ICNTL(3) > 0 && ICNTL(2) > 0 && INFO(1) >= 0)
    std::printf(
        "\n LEAVING MA27BD WITH MAXFRT=%lld INFO(1)=%lld NRLBDU=%lld NIRBDU=%lld NCMPBR=%lld "
        "NCMPBI=%lld NTWO=%lld IERROR=%lld\n",
        (long long)*maxfrt, (long long)INFO(1), (long long)INFO(9), (long long)INFO(10),
        (long long)INFO(12), (long long)INFO(13), (long long)INFO(14), (long long)INFO(2));
  if (ICNTL(3) > 0 && ICNTL(2) > 0 && INFO(1) >= 0 && e.nblk > 0)
    ma27PrintBlocks(e.a, e.iw, e.nblk, ICNTL(3), false);
  return 0;
}
