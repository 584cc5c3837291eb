// Incomplete Cholesky preconditioner of the projected CG with its dense
// equality correction.
#include "interior/linsys/precond.h"

#include <cblas.h>

#include <algorithm>
#include <cmath>

#include "core/context.h"
#include "core/failure.h"
#include "core/output.h"
#include "interior/barrier.h"
#include "interior/linsys/kkt_assembly.h"
#include "interior/linsys/triangle_pattern.h"
#include "linalg/icfs.h"
#include "linalg/jacobian_qr.h"
#include "linalg/sparse_convert.h"
#include "linalg/sparse_products.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"

namespace {

// Maintains an incomplete Cholesky factor of the Hessian plus the weighted products of the
// inequality and bound rows, and a dense QR factor for the equality rows. precondInitialize fixes
// patterns and index maps, calling zqlMallocForPrecond first if the arrays are absent.
// formAndFactorPrecond then refills the values through those maps and factors them, which must
// happen before barrierAWsolveQR can solve with the QR part. All state lives in the barrier's
// precond record until barrierPrecondFree clears it. The preconditioner applies only when
// cg_precond is chol and the algorithm is direct or cg.
bool wanted(const ZQ_context* zq) {
  const int alg = zq->eff.algorithm;
  return zq->opt.cg_precond == optWord("cg_precond", "chol") &&
         (alg == optWord("algorithm", "direct") || alg == optWord("algorithm", "cg"));
}

}  // namespace

void zqlMallocForPrecond(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqPrecond& p = b->precond;
  if (!wanted(zq) || b->barrierMode == 3) return;
  p.nnzI = b->ineqJacNnz + b->numBndRows;
  p.rowsI = b->numIneqRows + b->numBndRows;
  // At least one entry is requested even when A_I is empty, because precondInitialize reads a null
  // rowI as "preconditioner not in use".
  const int64_t nI = std::max<int64_t>(p.nnzI, 1);
  zql_malloc_int(zq, &p.rowI, nI);
  zql_malloc_int(zq, &p.colI, nI);
  zql_malloc_nnzint(zq, &p.jacPos, nI);
  zql_malloc_nnzint(zq, &p.csrStart, p.rowsI + 1);
  zql_malloc_int(zq, &p.csrCol, nI);
  zql_malloc_nnzint(zq, &p.csrCol64, nI);
  zql_malloc_nnzint(zq, &p.csrPos, nI);
  zql_malloc_double(zq, &p.scaled, nI);
  zql_malloc_double(zq, &p.csrVal, nI);
  p.mq = b->numEqRows;
  p.hasEq = 0;
  if (p.mq > 0 && b->eqJacNnz > 0) {
    const int nx = b->numBarVars, mq = p.mq;
    p.nnzE = b->eqJacNnz;
    zql_malloc_int(zq, &p.rowE, p.nnzE);
    zql_malloc_int(zq, &p.colE, p.nnzE);
    zql_malloc_double(zq, &p.valE, p.nnzE);
    zql_malloc_nnzint(zq, &p.jacPosE, p.nnzE);
    p.nW = nx;
    // W is dense: 1000 variables and 20 equality rows take 20000 doubles, with 400 more for each
    // of G and Q.
    zql_malloc_double(zq, &p.W, int64_t(nx) * mq);
    zql_malloc_double(zq, &p.G, int64_t(mq) * mq);
    zql_malloc_double(zq, &p.Q, int64_t(mq) * mq);
    zql_malloc_int(zq, &p.jpvt, mq);
    zql_malloc_int(zq, &p.invperm, mq);
    zql_malloc_double(zq, &p.tau, mq);
    p.qrLwork = 66 * mq + 64;
    zql_malloc_double(zq, &p.qrWork, p.qrLwork);
    zql_malloc_double(zq, &p.awSol, mq);
  }
}

int precondInitialize(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqPrecond& p = b->precond;
  const int nx = b->numBarVars, mq = b->numEqRows;
  const int ineqEnd = b->numEqRows + b->numIneqRows, bndBegin = b->numCons - b->numBndRows;
  if (!p.rowI) zqlMallocForPrecond(zq);
  // Returns success with ready still 0, which turns formAndFactorPrecond into a no-op.
  if (!p.rowI) return 0;
  // Entries of the equality rows and of A_I (inequality rows, then bound
  // rows), in the barrier-variable columns.
  int64_t qI = 0, qE = 0;
  // Example with 2 equality rows, 3 inequality rows, 8 rows in all and 2 bound rows: ineqEnd is 5
  // and bndBegin is 6. Row 3 becomes A_I row 1, row 7 becomes A_I row 4, and row 5 belongs to
  // neither group and is passed over.
  for (int64_t e = 0; e < b->jacNnz; ++e) {
    const int row = b->jacRowB[e], col = b->jacColB[e];
    if (col >= nx) continue;
    if (row < mq && p.rowE && qE < p.nnzE) {
      p.rowE[qE] = row;
      p.colE[qE] = col;
      p.jacPosE[qE++] = e;
    } else if (row >= mq && row < ineqEnd && qI < p.nnzI) {
      p.rowI[qI] = row - mq;
      p.colI[qI] = col;
      p.jacPos[qI++] = e;
    } else if (row >= bndBegin && qI < p.nnzI) {
      p.rowI[qI] = b->numIneqRows + (row - bndBegin);
      p.colI[qI] = col;
      p.jacPos[qI++] = e;
    }
  }
  // The counts drop from allocated capacity to the entries actually found; later loops run over
  // these.
  p.nnzI = qI;
  p.nnzE = qE;
  p.hasEq = p.rowE && qE > 0 ? 1 : 0;
  // Compressed rows of A_I and the pattern of A_I' A_I.
  {
    ZqWork<int64_t> r64(zq, qI), c64(zq, qI);
    for (int64_t k = 0; k < qI; ++k) {
      r64[k] = p.rowI[k];
      c64[k] = p.colI[k];
    }
    int64_t out = 0;
    coordinateToCRSLowMem(zq, 1, 0, p.rowsI, nx, qI, r64.get(), c64.get(), &out, p.csrStart,
                          p.csrCol, p.csrPos);
    for (int64_t k = 0; k < qI; ++k) p.csrCol64[k] = p.csrCol[k];
  }
  int64_t ata = 0;
  int st = qI > 0 ? getNnzATA_CSR(zq, p.rowsI, nx, qI, p.csrStart, p.csrCol, p.csrCol64, &ata) : 0;
  if (st != 0) return st;
  p.ataNnz = ata;
  zql_malloc_int(zq, &p.ataRow, std::max<int64_t>(ata, 1));
  zql_malloc_int(zq, &p.ataCol, std::max<int64_t>(ata, 1));
  zql_malloc_double(zq, &p.ataVal, std::max<int64_t>(ata, 1));
  if (ata > 0) {
    // Only the pattern is wanted here, so ones stand in for the values; formAndFactorPrecond
    // overwrites them at each formation.
    std::fill(p.csrVal, p.csrVal + qI, 1.0);
    st = multiplyATA_CSR(zq, 0, p.rowsI, nx, qI, p.csrVal, p.csrStart, p.csrCol, p.csrCol64, nullptr,
                         ata, p.ataRow, p.ataCol, nullptr);
    if (st != 0) return st;
    ataPlanBuild(zq, &p.ataPlan, p.rowsI, nx, p.csrStart, p.csrCol64);
  }
  // Union of H and A_I' A_I as (row >= col) pairs; each input entry's place.
  p.unionNnz = lowerUnionPattern(zq, nx, b->hessNnzB, b->hessRowB, b->hessColB, ata, p.ataRow, p.ataCol, &p.uRow,
                                 &p.uCol);
  zql_malloc_double(zq, &p.uVal, std::max<int64_t>(p.unionNnz, 1));
  // Diagonal apart; strict lower triangle by columns, 1-based.
  zql_malloc_nnzint(zq, &p.diagPos, std::max(nx, 1));
  // -1 marks a variable without a diagonal entry in the union; the formation then uses 0 for it.
  std::fill(p.diagPos, p.diagPos + nx, int64_t(-1));
  p.offNnz = 0;
  for (int64_t k = 0; k < p.unionNnz; ++k) {
    if (p.uRow[k] == p.uCol[k])
      p.diagPos[p.uRow[k]] = k;
    else
      ++p.offNnz;
  }
  zql_malloc_nnzint(zq, &p.bColStart, nx + 1);
  zql_malloc_int(zq, &p.bRow, std::max<int64_t>(p.offNnz, 1));
  zql_malloc_double(zq, &p.bVal, std::max<int64_t>(p.offNnz, 1));
  zql_malloc_nnzint(zq, &p.offPos, std::max<int64_t>(p.offNnz, 1));
  zql_malloc_double(zq, &p.bDiag, std::max(nx, 1));
  std::fill(p.bColStart, p.bColStart + nx + 1, 0);
  int64_t q = 0;
  for (int64_t k = 0; k < p.unionNnz; ++k) {
    if (p.uRow[k] == p.uCol[k]) continue;
    // Each count goes one slot up so that the running sum turns counts into starts. Off-diagonals
    // (1,0), (2,0), (2,1) with nx = 3 give 0, 2, 1, 0, then 0, 2, 3, 3, and 1-based 1, 3, 4, 4.
    // Filling bRow in union order fits these starts only because the union is sorted by column.
    ++p.bColStart[p.uCol[k] + 1];
    p.bRow[q] = p.uRow[k] + 1;
    p.offPos[q++] = k;
  }
  for (int j = 0; j < nx; ++j) p.bColStart[j + 1] += p.bColStart[j];
  for (int j = 0; j <= nx; ++j) ++p.bColStart[j];
  // Room for L and the ICFS work.
  const int pm = std::max(zq->opt.cg_pmem, 0);
  // The factor may hold cg_pmem entries per column beyond those of B: nx = 100, cg_pmem = 5 and
  // 300 off-diagonals give room for 800.
  p.lCap = int64_t(nx) * pm + p.offNnz;
  zql_malloc_nnzint(zq, &p.lColStart, nx + 1);
  zql_malloc_int(zq, &p.lRow, std::max<int64_t>(p.lCap, 1));
  zql_malloc_double(zq, &p.lVal, std::max<int64_t>(p.lCap, 1));
  zql_malloc_double(zq, &p.lDiag, std::max(nx, 1));
  zql_malloc_int(zq, &p.iwa, std::max(3 * nx, 1));
  zql_malloc_double(zq, &p.wa1, std::max(nx, 1));
  zql_malloc_double(zq, &p.wa2, std::max(nx, 1));
  p.ready = 1;
  p.formed = 0;
  return 0;
}

void formAndFactorPrecond(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  ZqPrecond& p = b->precond;
  if (!p.ready) return;
  const int nx = b->numBarVars, mq = p.mq;
  // Values of A_I: value / s and, in compressed order, sqrt(lambda / s) value.
  auto rowSlack = [&](int r) {
    // A_I rows are numbered like the slacks: inequality rows, then bound rows.
    return b->xB[barrierSlackPos(b, r)];
  };
  // Undoes the row numbering of precondInitialize: in the example there, A_I row 4 maps back to 8
  // - 2 + (4 - 3) = 7.
  auto rowLambda = [&](int r) {
    const int row = r < b->numIneqRows ? b->numEqRows + r
                                       : b->numCons - b->numBndRows + (r - b->numIneqRows);
    return b->lambdaB[row];
  };
  for (int64_t k = 0; k < p.nnzI; ++k) {
    const int r = p.rowI[k];
    p.scaled[k] = b->jacValB[p.jacPos[k]] / rowSlack(r);
  }
  for (int64_t k = 0; k < p.nnzI; ++k) {
    const int64_t src = p.csrPos[k];
    const int r = p.rowI[src];
    // The weight enters as a square root because the product A_I' A_I applies it twice: lambda 2,
    // slack 0.5 and entry 3 store 6, whose square 36 equals 3 * 4 * 3. The clamp at 0 keeps the
    // root real if a multiplier is negative.
    p.csrVal[k] = std::sqrt(std::max(0.0, rowLambda(r) / rowSlack(r))) * b->jacValB[p.jacPos[src]];
  }
  // B = H + A_I' D A_I on the union pattern.
  if (p.ataNnz > 0)
    ataPlanValues(p.ataPlan, p.rowsI, p.nnzI, p.csrStart, p.csrCol64, p.csrVal, p.ataNnz, p.ataRow, p.ataCol,
                  p.ataVal);
  std::fill(p.uVal, p.uVal + p.unionNnz, 0.0);
  // Binary search in the union, ordered by column and then row. Swapping to (row >= col) sends
  // entries of either triangle to the same place. The pair is not checked for presence, so callers
  // may pass only pairs that went into the union.
  auto find = [&](int r, int c) {
    const int hi = std::max(r, c), lo = std::min(r, c);
    int64_t a = 0, z = p.unionNnz;
    while (a < z) {
      const int64_t mid = (a + z) / 2;
      const bool less = p.uCol[mid] != lo ? p.uCol[mid] < lo : p.uRow[mid] < hi;
      if (less)
        a = mid + 1;
      else
        z = mid;
    }
    return a;
  };
  // Adding rather than assigning merges H with A_I' A_I and sums repeated entries, which is why
  // uVal is zeroed first.
  for (int64_t e = 0; e < b->hessNnzB; ++e) p.uVal[find(b->hessRowB[e], b->hessColB[e])] += b->hessValB[e];
  for (int64_t e = 0; e < p.ataNnz; ++e) p.uVal[find(p.ataRow[e], p.ataCol[e])] += p.ataVal[e];
  for (int j = 0; j < nx; ++j) p.bDiag[j] = p.diagPos[j] >= 0 ? p.uVal[p.diagPos[j]] : 0.0;
  for (int64_t k = 0; k < p.offNnz; ++k) p.bVal[k] = p.uVal[p.offPos[k]];
  // Incomplete Cholesky, the shift searched from 0.
  p.alpha = 0.0;
  // Must match the value that sized lCap in precondInitialize, or the factor could outgrow lRow
  // and lVal.
  const int pm = std::max(zq->opt.cg_pmem, 0);
  dicfs_(&nx, &p.offNnz, p.bVal, p.bDiag, p.bColStart, p.bRow, p.lVal, p.lDiag, p.lColStart,
         p.lRow, &pm, &p.alpha, p.iwa, p.wa1, p.wa2);
  p.formed = 1;
  if (!p.hasEq) return;
  // W = L^-1 A_E' (nx rows: relaxation columns beyond n included),
  // G = W'W, QR of G.
  std::fill(p.W, p.W + int64_t(nx) * mq, 0.0);
  for (int64_t k = 0; k < p.nnzE; ++k) {
    p.valE[k] = b->jacValB[p.jacPosE[k]];
    // Equality row i fills column i of W, and repeated entries add up. The triangular solves below
    // then overwrite each column in place.
    p.W[p.colE[k] + int64_t(p.rowE[k]) * nx] += p.valE[k];
  }
  const int task = 1;
  for (int i = 0; i < mq; ++i)
    dstrsol_(&nx, p.lVal, p.lDiag, p.lColStart, p.lRow, p.W + int64_t(i) * nx, &task);
  cblas_dgemm(CblasColMajor, CblasTrans, CblasNoTrans, mq, mq, nx, 1.0, p.W, nx, p.W, nx, 0.0, p.G,
              mq);
  double scale = 1.0;
  for (int i = 0; i < mq; ++i) scale = std::max(scale, std::fabs(p.G[i + int64_t(i) * mq]));
  // A positive qrRankTol is taken as it stands. Otherwise the tolerance follows the largest
  // diagonal of G but never falls below 1e-10: a largest diagonal of 50 gives 5e-9, and 0.01 gives
  // 1e-10.
  p.rankTol = b->qrRankTol > 0.0 ? b->qrRankTol : 1e-10 * scale;
  const int st = QRfactor(zq, mq, mq, p.G, p.Q, mq, p.rankTol, p.jpvt, p.invperm, p.tau, &p.rank,
                          p.qrWork, p.qrLwork);
  if (st < 0) {
    zql_printf(zq, "***** Dense QR in preconditioner projection failed with status %d\n", st);
    zqFail(zq, ZQ_RC_LINEAR_SOLVER_ERR);
  }
}

// v brings in the mq right-hand side entries and takes the solution back. G, Q, tau, invperm and
// rank must still be those of the last formation, and qrWork is shared with it as scratch space.
void barrierAWsolveQR(ZQ_context* zq, double* v) {
  ZqPrecond& p = zq->bar->precond;
  const int mq = p.mq;
  double* x = p.awSol;
  const int st = QRminNormSolve(zq, mq, mq, p.rank, p.G, p.Q, mq, p.invperm, p.tau, p.qrWork,
                                p.qrLwork, v, x);
  if (st < 0) {
    zql_printf(zq, "***** Dense QR solve returned error %d\n", st);
    zqFail(zq, ZQ_RC_LINEAR_SOLVER_ERR);
  }
  std::copy(x, x + mq, v);
}

void barrierPrecondFree(ZQ_context* zq) {
  if (!zq->bar) return;
  ZqPrecond& p = zq->bar->precond;
  for (int** a : {&p.rowI, &p.colI, &p.csrCol, &p.ataRow, &p.ataCol, &p.uRow, &p.uCol, &p.bRow,
                  &p.lRow, &p.iwa, &p.rowE, &p.colE, &p.jpvt, &p.invperm})
    zql_free_int(a);
  for (int64_t** a : {&p.jacPos, &p.csrStart, &p.csrCol64, &p.csrPos, &p.bColStart, &p.offPos, &p.diagPos,
                      &p.lColStart, &p.jacPosE})
    zql_free_nnzint(a);
  for (double** a : {&p.scaled, &p.csrVal, &p.ataVal, &p.uVal, &p.bVal, &p.bDiag, &p.lVal, &p.lDiag,
                     &p.wa1, &p.wa2, &p.valE, &p.W, &p.G, &p.Q, &p.tau, &p.qrWork, &p.awSol})
    zql_free_double(a);
  // Has to come before the reset below, which would otherwise lose the plan's pointers.
  ataPlanFree(&p.ataPlan);
  // Clears ready, formed and the counts along with the pointers, so a later precondInitialize
  // finds rowI null and allocates afresh.
  p = ZqPrecond{};
}
