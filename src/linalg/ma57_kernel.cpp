// Multifrontal factorisation kernel of the sparse LDL^T solver. Walks the
// assembly tree, builds one dense front per node from the matrix entries and
// the children's contribution blocks, eliminates what the pivoting rules
// allow (ma57_front.cpp), stores the pivot rows as factor blocks at the
// bottom of FACT/IFACT and stacks the contribution block at the top. When an
// array is too small it compresses, and then either saves its whole state in
// HOLD and asks for a restart (10, 11) or goes on counting to report the
// length needed (-3, -4).
#include <algorithm>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstring>

#include "core/context.h"
#include "linalg/ma57_kernel.h"
#include "linalg/ma57_rows.h"
#include "linalg/ma57_util.h"

namespace {

// Sets a 64-bit count of doubles to zero (fronts above 46,340 variables
// have more than 2^31 entries).
void zeroReals(double* x, int64_t n) {
  if (n > 0) std::fill(x, x + n, 0.0);
}

// Everything the kernel keeps between nodes, and therefore in HOLD across a
// restart.
struct KernelState {
  int64_t stage = 0, nblk = 0, ndelay = 0, ncmpbi = 0, maxfrt = 0;
  int64_t iwpos = 6, fpos = 1, apos = 1, lr = 0, li = 0;
  int64_t rstkend = 0, istkend = 0, istktop = 0, rstktop = 0;
  int64_t inest = 0, rest = 0, nextmi = 0, nextmv = 0;
  int64_t kpos = 0, numorg = 0, nfront = 0, nass = 0, aux = 0, node = 1;
  int64_t inest0 = 0, rest0 = 0, lr0 = 0, li0 = 0, rstk = 0, istk = 0;
  int64_t z32 = 0, z33 = 0, z34 = 0;
  Ma57Counts cnt{};

  void save(One<int64_t> HOLD) const {
    const int64_t v[40] = {stage,    nblk,      cnt.ntwo,    ndelay,      ncmpbi,  cnt.neig,
                           maxfrt,   iwpos,     fpos,        apos,        lr,      li,
                           rstkend,  istkend,   istktop,     rstktop,     inest,   rest,
                           nextmi,   nextmv,    cnt.npivtot, kpos,        numorg,  nfront,
                           nass,     0,         aux,         node,        inest0,  rest0,
                           lr0,      li0,       rstk,        istk,        cnt.sign, cnt.phase,
                           z32,      z33,       z34,         cnt.nstatic};
    for (int k = 0; k < 40; ++k) HOLD(k + 1) = v[k];
  }
  void load(One<const int64_t> H) {
    stage = H(1);
    nblk = H(2);
    cnt.ntwo = H(3);
    ndelay = H(4);
    ncmpbi = H(5);
    cnt.neig = H(6);
    maxfrt = H(7);
    iwpos = H(8);
    fpos = H(9);
    apos = H(10);
    lr = H(11);
    li = H(12);
    rstkend = H(13);
    istkend = H(14);
    istktop = H(15);
    rstktop = H(16);
    inest = H(17);
    rest = H(18);
    nextmi = H(19);
    nextmv = H(20);
    cnt.npivtot = H(21);
    kpos = H(22);
    numorg = H(23);
    nfront = H(24);
    nass = H(25);
    aux = H(27);
    node = H(28);
    inest0 = H(29);
    rest0 = H(30);
    lr0 = H(31);
    li0 = H(32);
    rstk = H(33);
    istk = H(34);
    cnt.sign = H(35);
    cnt.phase = H(36);
    z32 = H(37);
    z33 = H(38);
    z34 = H(39);
    cnt.nstatic = H(40);
  }
};

// Copies the packed upper triangle of rows/columns r0+1 .. r0+m of the
// row-major front F (order nf) to DST, row by row. Source and destination
// may overlap. The destination offset of a row relative to its source falls
// from row to row, so the rows that move up (to higher addresses) come
// first and are copied from the last of them down, and the ones that move
// down are copied from the first of them up; a row never overlaps a row
// still to be copied, and within a row memmove handles the overlap.
void copyContribution(const double* f, int64_t nf, int64_t r0, int64_t m, double* dst) {
  auto src = [&](int64_t i) { return f + (r0 + i - 1) * nf + (r0 + i - 1); };
  auto dpos = [&](int64_t i) { return dst + (i - 1) * m - (i - 1) * (i - 2) / 2; };
  auto copyRow = [&](int64_t i) {
    std::memmove(dpos(i), src(i), size_t(m - i + 1) * sizeof(double));
  };
  int64_t isplit = m + 1;
  for (int64_t i = 1; i <= m; ++i) {
    if (dpos(i) < src(i)) {
      isplit = i;
      break;
    }
  }
  for (int64_t i = isplit - 1; i >= 1; --i) copyRow(i);
  for (int64_t i = isplit; i <= m; ++i) copyRow(i);
}

// Adds a child's contribution block (packed upper triangle by rows, NCB
// variables) into the upper triangle of the row-major front F of order NF.
// POS holds the front positions (1-based) of the block's variables. Every
// front entry receives at most one value of a block, so the order of the
// additions within a block does not matter.
void assembleChild(double* f, int64_t nf, const int64_t* pos, int64_t ncb, const double* cb) {
  bool increasing = true;
  for (int64_t i = 1; i < ncb && increasing; ++i) increasing = pos[i] > pos[i - 1];
  if (increasing) {
    // Row i of the block lands in front row pos[i], columns ascending.
    for (int64_t i = 0; i < ncb; ++i) {
      double* row = f + (pos[i] - 1) * nf - 1;
      const int64_t len = ncb - i;
      const int64_t* p = pos + i;
      for (int64_t j = 0; j < len; ++j) row[p[j]] += cb[j];
      cb += len;
    }
    return;
  }
  for (int64_t i = 0; i < ncb; ++i) {
    const int64_t pi = pos[i];
    for (int64_t j = i; j < ncb; ++j) {
      const int64_t pj = pos[j];
      const int64_t lo = pi < pj ? pi : pj, hi = pi < pj ? pj : pi;
      f[(lo - 1) * nf + (hi - 1)] += *cb++;
    }
  }
}

}  // namespace

void ma57pd_(double* fact, int64_t* ifact, int64_t* j1, int64_t* j2, const int64_t* itop,
             const int64_t* real) {
  if (*j2 == *itop) return;
  int64_t ipos = *itop - 1;
  for (int64_t jj = *j2 - 1; jj > *j1; --jj, --ipos) {
    if (*real != 0)
      fact[ipos - 1] = fact[jj - 1];
    else
      ifact[ipos - 1] = ifact[jj - 1];
  }
  *j2 = *itop;
  *j1 = ipos;
}

void ma57wd_(double* fact, const int64_t* /*lfact*/, const int64_t* ifact,
             const int64_t* /*lifact*/, int64_t* next) {
  One<double> FACT{fact};
  One<const int64_t> IFACT{ifact};
  int64_t q = 4, apos = 1;
  const int64_t nblk = IFACT(3);
  for (int64_t b = 1; b <= nblk; ++b) {
    const int64_t nc = std::abs(IFACT(q)), np = std::abs(IFACT(q + 1));
    bool prevFirst = false;
    for (int64_t k = 1; k <= np; ++k) {
      const int64_t v = IFACT(q + 1 + k);
      if (v < 0 && !prevFirst) {
        FACT(++*next) = FACT(apos + 1);
        FACT(apos + 1) = 0.0;
        prevFirst = true;
      } else {
        prevFirst = false;
      }
      for (int64_t i = 1; i <= np - k; ++i) FACT(apos + i) = -FACT(apos + i);
      apos += np - k + 1;
    }
    apos += np * (nc - np);
    q += nc + 2;
  }
}

void ma57od_(const int64_t* n_, const int64_t* expne_, double* fact, const int64_t* lfact_,
             int64_t* ifact, const int64_t* lifact_, const int64_t* lrow_, int64_t* perm_,
             const int64_t* nsteps_, const int64_t* nstk_, const int64_t* node_, double* diag,
             double* schnab, int64_t* ppos_, const double* cntl_, const int64_t* icntl_,
             int64_t* info_, double* rinfo_, int64_t* hold_, const double* biga,
             ZQ_context* zq) {
  One<double> FACT{fact}, RINFO{rinfo_}, DIAG{diag}, SCHNAB{schnab};
  One<int64_t> IFACT{ifact}, PPOS{ppos_}, INFO{info_}, HOLD{hold_};
  One<const int64_t> LROW{lrow_}, PERM{perm_}, NSTK{nstk_}, NODE{node_}, ICNTL{icntl_};
  One<const double> CNTL{cntl_};
  const int64_t n = *n_, expne = *expne_, lf = *lfact_, lif = *lifact_, nsteps = *nsteps_;

  Ma57FrontControls ctl;
  ctl.n = n;
  ctl.strategy = ICNTL(7);
  ctl.nbmin = std::max<int64_t>(ICNTL(11), 1);
  ctl.u0 = std::min(std::max(CNTL(1), 0.0), 0.5);
  ctl.tolzero = CNTL(2);
  ctl.utarg = 0.0;
  ctl.stctol = 0.0;
  ctl.neg_limit = zq ? zq->neg_pivot_limit : INT_MAX;
  const bool staticAllowed = CNTL(4) > 0.0;
  if (staticAllowed) {
    ctl.utarg = std::sqrt(ctl.u0 / CNTL(4)) * CNTL(4);
    ctl.stctol = *biga * CNTL(4);
  }
  const bool restartable = ICNTL(8) != 0;

  KernelState st;
  if (HOLD(1) >= 1) {
    st.load(One<const int64_t>{hold_});
    HOLD(1) = 0;
    INFO(1) = 0;
    INFO(23) = st.ndelay;
    INFO(32) = st.z32;
    INFO(33) = st.z33;
    INFO(34) = st.z34;
    INFO(35) = st.cnt.nstatic;
  } else {
    INFO(1) = 0;
    INFO(2) = 0;
    for (int k = 14; k <= 29; ++k) INFO(k) = 0;
    for (int k = 31; k <= 35; ++k) INFO(k) = 0;
    RINFO(3) = RINFO(4) = RINFO(5) = RINFO(14) = RINFO(15) = 0.0;
    for (int64_t v = 1; v <= n; ++v) PPOS(v) = n + 1;
    for (int k = 1; k <= 5; ++k) IFACT(k) = 0;
    st.rstktop = lf - expne;
    st.istktop = lif - expne;
    st.rstkend = st.nextmv = lf - expne + 1;
    st.istkend = st.nextmi = lif - expne + 1;
    st.rest = st.rest0 = expne;
    st.inest = st.inest0 = expne + 5 + n;
    st.lr = st.lr0 = st.li = st.li0 = expne;
    st.cnt.phase = 1;
    if (ctl.strategy == 4) {
      for (int64_t v = 1; v <= n; ++v) DIAG(v) = 0.0;
      int64_t q = st.nextmv, qi = st.nextmi;
      for (int64_t k = 1; k <= n; ++k) {
        const int64_t v = PERM(k);
        for (int64_t e = 0; e < LROW(k); ++e, ++q, ++qi)
          if (IFACT(qi) == v) DIAG(v) += FACT(q);
      }
      double gamma = 0.0, dmin = 0.0;
      for (int64_t v = 1; v <= n; ++v) {
        gamma = std::max(gamma, std::fabs(DIAG(v)));
        dmin = std::min(dmin, DIAG(v));
      }
      SCHNAB(1) = std::max(1.0, gamma);
      SCHNAB(2) = 6.055454452393343e-06;  // (2^-52)^(1/3)
      SCHNAB(3) = 0.10000000149011612;    // single-precision 0.1
      SCHNAB(4) = SCHNAB(1);
      SCHNAB(5) = dmin;
      RINFO(15) = DBL_MAX;
    }
  }
  st.cnt.static_on =
      staticAllowed && (CNTL(5) == 0.0 || double(st.ndelay) > double(n) * CNTL(5));
  bool counting = false;
  const int64_t one = 1, zero = 0;

  auto saveAndStop = [&](int64_t stage, int64_t code) {
    st.stage = stage;
    st.z32 = INFO(32);
    st.z33 = INFO(33);
    st.z34 = INFO(34);
    st.save(HOLD);
    INFO(1) = code;
    INFO(23) = st.ndelay;
    INFO(35) = st.cnt.nstatic;
  };
  auto reportEstimates = [&]() {
    INFO(17) = std::max(INFO(17), st.rest + (ctl.strategy == 4 ? n : 0));
    INFO(18) = std::max(INFO(18), st.inest);
    INFO(19) = std::max(INFO(19), st.rest0);
    INFO(20) = std::max(INFO(20), st.inest0);
  };

  int64_t stage = st.stage;
  st.stage = 0;
  if (stage != 3) {
    for (int64_t s = st.node; s <= nsteps; ++s) {
      st.node = s;
      const bool lastNode = s == nsteps;
      int64_t npiv = 0;
      if (stage == 0) {
        // Variables of the front: own, delayed from the children, the other
        // columns of the own rows, the other rows of the children.
        int64_t nf = 0;
        auto add = [&](int64_t v) {
          ++nf;
          PPOS(v) = nf;
          IFACT(st.iwpos + nf - 1) = v;
        };
        st.numorg = 0;
        while (st.kpos < n && NODE(PERM(st.kpos + 1)) <= s) {
          ++st.kpos;
          add(PERM(st.kpos));
          ++st.numorg;
        }
        int64_t q = st.istktop + 1;
        for (int64_t c = 1; c <= NSTK(s); ++c) {
          const int64_t m = IFACT(q);
          for (int64_t i = 1; i <= m; ++i) {
            const int64_t v = IFACT(q + i);
            if (NODE(v) <= s && PPOS(v) == n + 1) add(v);
          }
          q += m + 1;
        }
        st.nass = nf;
        int64_t qi = st.nextmi;
        for (int64_t k = st.kpos - st.numorg + 1; k <= st.kpos; ++k) {
          for (int64_t e = 0; e < LROW(k); ++e, ++qi) {
            const int64_t w = IFACT(qi);
            if (PPOS(w) == n + 1) add(w);
          }
        }
        q = st.istktop + 1;
        for (int64_t c = 1; c <= NSTK(s); ++c) {
          const int64_t m = IFACT(q);
          for (int64_t i = 1; i <= m; ++i) {
            const int64_t v = IFACT(q + i);
            if (PPOS(v) == n + 1) add(v);
          }
          q += m + 1;
        }
        st.nfront = nf;
        st.maxfrt = std::max(st.maxfrt, nf);
        st.aux = NSTK(s);
      }
      const int64_t nf = st.nfront, nass = st.nass;
      const int64_t nf2 = nf * nf;
      const int64_t tnass = nass * (nass + 1) / 2;
      if (stage == 0 || stage == 1) {
        stage = 0;
        // Room for the front below the real stack.
        st.fpos = counting ? 1 : st.apos + tnass;
        if (counting) {
          st.rest = std::max(st.rest, INFO(40) + tnass + nf2 + st.lr);
          st.rest0 = std::max(st.rest0, INFO(40) + tnass + nf2 + st.lr0);
        } else {
          st.rest = std::max(st.rest, st.fpos - 1 + nf2 + st.lr + INFO(40));
          st.rest0 = std::max(st.rest0, st.fpos - 1 + nf2 + st.lr0 + INFO(40));
        }
        if (st.fpos + nf2 - 1 > st.rstktop) {
          if (st.rstkend != st.nextmv) {
            ma57pd_(fact, ifact, &st.rstktop, &st.rstkend, &st.nextmv, &one);
            ++INFO(28);
          }
          if (st.fpos + nf2 - 1 > st.rstktop) {
            if (restartable) {
              zeroReals(FACT.at(st.apos), st.rstktop - st.apos + 1);
              saveAndStop(1, 10);
              return;
            }
            if (!counting) {
              counting = true;
              INFO(40) += st.fpos - 1;
              st.apos = 1;
              st.fpos = 1;
            }
            if (nf2 > st.rstktop) {
              INFO(1) = -3;
              INFO(2) = lf;
              reportEstimates();
              return;
            }
          }
        }
        double* F = FACT.at(st.fpos);
        auto Aref = [&](int64_t r, int64_t t) -> double& {
          return r <= t ? F[(r - 1) * nf + (t - 1)] : F[(t - 1) * nf + (r - 1)];
        };
        // Only the upper triangle holds the matrix; the strict lower one is
        // scratch of the elimination, written before it is read.
        for (int64_t r = 0; r < nf; ++r) zeroReals(F + r * nf + r, nf - r);
        // Own matrix rows.
        for (int64_t k = st.kpos - st.numorg + 1; k <= st.kpos; ++k) {
          const int64_t r = PPOS(PERM(k));
          for (int64_t e = 0; e < LROW(k); ++e) {
            const double x = FACT(st.nextmv++);
            const int64_t c = PPOS(IFACT(st.nextmi++));
            Aref(r, c) += x;
          }
          st.lr -= LROW(k);
          st.li -= LROW(k);
          RINFO(3) += double(LROW(k));
        }
        // Contribution blocks of the children, top of the stacks first.
        for (int64_t c = 1; c <= NSTK(s); ++c) {
          const int64_t m = IFACT(st.istktop + 1);
          // The popped list is not read again: its variables are replaced
          // by their front positions in place.
          int64_t* lst = IFACT.at(st.istktop + 2);
          for (int64_t i = 0; i < m; ++i) lst[i] = PPOS(lst[i]);
          assembleChild(F, nf, lst, m, FACT.at(st.rstktop + 1));
          const int64_t sz = m * (m + 1) / 2;
          st.rstktop += sz;
          st.istktop += m + 1;
          st.rstk -= sz;
          st.istk -= m + 1;
          st.lr -= sz;
          st.li -= m + 1;
          RINFO(3) += double(sz);
        }
        ctl.neg_limit = zq ? zq->neg_pivot_limit : INT_MAX;
        const Ma57FrontResult res =
            ma57EliminateFront(zq, F, nf, nass, IFACT.at(st.iwpos), ctl, st.cnt, diag, schnab,
                               info_, rinfo_, &npiv);
        if (res != Ma57FrontResult::kDone) {
          // Early stop on the negative-pivot limit (INFO(1) unchanged) or a
          // pivot failure of strategies 2 to 4: the factors are unusable.
          INFO(23) = st.ndelay;
          INFO(21) = st.maxfrt;
          INFO(22) = st.cnt.ntwo;
          INFO(25) = st.cnt.npivtot;
          INFO(35) = st.cnt.nstatic;
          reportEstimates();
          return;
        }
        if (!lastNode) {
          st.ndelay += nass - npiv;
          if (staticAllowed && double(st.ndelay) > double(n) * CNTL(5)) st.cnt.static_on = true;
        }
        st.aux = npiv;
      } else {
        // stage 2: the front was eliminated before the stop.
        stage = 0;
        npiv = st.aux;
      }
      const int64_t ncb = nf - npiv;
      const int64_t ptot = st.cnt.npivtot;
      // Room for this front's index list, the next front's list and the
      // contribution's list below the integer stack.
      if (!lastNode) {
        // Every node but the last pushes an index list, an empty one too, so
        // that a parent always pops as many lists as it has children.
        const int64_t need = n + st.iwpos + nf - ptot + 1 + ncb + 1;
        st.inest0 = std::max(st.inest0, st.li0 + need);
        st.inest = std::max(st.inest, st.li + need);
        if (st.istktop < need) {
          if (st.istkend != st.nextmi) {
            ma57pd_(fact, ifact, &st.istktop, &st.istkend, &st.nextmi, &zero);
            ++st.ncmpbi;
          }
          if (st.istktop < need) {
            if (restartable) {
              saveAndStop(2, 11);
              return;
            }
            INFO(1) = -4;
            INFO(2) = lif;
            reportEstimates();
            return;
          }
        }
      } else {
        st.inest = std::max(st.inest, st.li - 1 + st.iwpos + nf);
        st.inest0 = std::max(st.inest0, st.li0 - 1 + st.iwpos + nf);
      }
      double* F = FACT.at(st.fpos);
      const int64_t flist = st.iwpos;
      // Factor block: the pivot triangle, then the rectangle pivot by pivot.
      if (npiv > 0) {
        IFACT(st.iwpos - 2) = nf;
        IFACT(st.iwpos - 1) = npiv;
        st.iwpos += nf + 2;
        ++st.nblk;
        if (!counting) {
          double* out = FACT.at(st.apos);
          int64_t z32 = 0, z33 = 0;
          for (int64_t k = 1; k <= npiv; ++k) {
            z32 += ma57CopyCountZeros(out, F + (k - 1) * nf + (k - 1), npiv - k + 1);
            out += npiv - k + 1;
          }
          for (int64_t k = 1; k <= npiv; ++k) {
            z33 += ma57CopyCountZeros(out, F + (k - 1) * nf + npiv, nf - npiv);
            out += nf - npiv;
          }
          INFO(32) += z32;
          INFO(33) += z33;
          // A zero rectangle column: every pivot row of the copy is zero.
          const double* rect = FACT.at(st.apos + npiv * (npiv + 1) / 2);
          for (int64_t t = 0; t < ncb; ++t) {
            bool allZero = true;
            for (int64_t k = 0; k < npiv && allZero; ++k) allZero = rect[k * ncb + t] == 0.0;
            if (allZero) ++INFO(34);
          }
          st.apos += npiv * (npiv + 1) / 2 + npiv * ncb;
        } else {
          INFO(40) += npiv * (2 * nf - npiv + 1) / 2;
        }
      }
      // Contribution block and its index list onto the stacks.
      if (!lastNode) {
        const int64_t sz = ncb * (ncb + 1) / 2;
        if (sz > 0) copyContribution(F, nf, npiv, ncb, FACT.at(st.rstktop - sz + 1));
        st.rstktop -= sz;
        st.rstk += sz;
        st.lr += sz;
        st.lr0 += sz;
        st.istktop -= ncb + 1;
        IFACT(st.istktop + 1) = ncb;
        for (int64_t i = 1; i <= ncb; ++i) IFACT(st.istktop + 1 + i) = IFACT(flist + npiv + i - 1);
        st.istk += ncb + 1;
        st.li += ncb + 1;
        st.li0 += ncb + 1;
      }
      for (int64_t i = 0; i < nf; ++i) PPOS(std::abs(IFACT(flist + i))) = n + 1;
      IFACT(st.iwpos - 2) = 0;
      IFACT(st.iwpos - 1) = 0;
    }
  }

  // Final phase: zero-pivot blocks, the 2x2 list and the counts.
  const int64_t ptot = st.cnt.npivtot;
  INFO(35) = st.cnt.nstatic;
  INFO(23) = st.ndelay;
  if (counting) {
    st.rest = std::max(st.rest, INFO(40) + st.cnt.ntwo + n - ptot);
    INFO(1) = -3;
    INFO(2) = lf;
    reportEstimates();
    return;
  }
  if (ptot < n) INFO(1) = 4;
  const int64_t needI = st.iwpos - 3 + 3 * (n - ptot);
  const int64_t needR = st.cnt.ntwo + st.apos - 1 + (n - ptot);
  st.rest = std::max(st.rest, needR);
  st.rest0 = std::max(st.rest0, needR);
  st.inest = std::max(st.inest, needI);
  st.inest0 = std::max(st.inest0, needI);
  if (needI > lif || needR > lf) {
    if (restartable) {
      st.node = nsteps + 1;
      saveAndStop(3, needR > lf ? 10 : 11);
      return;
    }
    if (needI > lif) {
      INFO(1) = -4;
      INFO(2) = lif;
    } else {
      INFO(1) = -3;
      INFO(2) = lf;
    }
    reportEstimates();
    return;
  }
  if (ptot < n) {
    int64_t q = 4;
    for (int64_t b = 1; b <= st.nblk; ++b) {
      const int64_t nc = IFACT(q), np = IFACT(q + 1);
      for (int64_t i = 1; i <= np; ++i) PPOS(std::abs(IFACT(q + 1 + i))) = 0;
      q += nc + 2;
    }
    for (int64_t v = 1; v <= n; ++v) {
      if (PPOS(v) == 0) continue;
      IFACT(st.iwpos - 2) = 1;
      IFACT(st.iwpos - 1) = 1;
      IFACT(st.iwpos) = v;
      st.iwpos += 3;
      FACT(st.apos++) = 1.0;
      ++st.nblk;
    }
  }
  INFO(14) = st.apos - 1;
  IFACT(1) = st.apos;
  INFO(15) = st.apos - 1 + st.cnt.ntwo;
  IFACT(2) = INFO(15);
  IFACT(3) = st.nblk;
  INFO(31) = st.nblk;
  int64_t next = st.apos - 1;
  ma57wd_(fact, lfact_, ifact, lifact_, &next);
  INFO(16) = st.iwpos - 3;
  INFO(21) = st.maxfrt;
  INFO(22) = st.cnt.ntwo;
  INFO(24) = st.cnt.neig;
  INFO(25) = ptot;
  INFO(29) = st.ncmpbi;
  INFO(17) = st.rest;
  INFO(18) = st.inest;
  INFO(19) = st.rest0;
  INFO(20) = st.inest0;
  if (ctl.strategy == 4 && INFO(27) >= 1) {
    double dmax = 0.0;
    for (int64_t v = 1; v <= n; ++v) dmax = std::max(dmax, DIAG(v));
    RINFO(14) = dmax;
  }
  HOLD(1) = 0;
}
