// Gomory mixed-integer cuts from the final iterate of a direct barrier pass.
#include "cuts/gomory_barrier.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "core/context.h"
#include "cuts/gomory.h"
#include "cuts/postprocess.h"
#include "eval/convexity.h"
#include "interior/barrier.h"
#include "interior/linsys/kkt_newton.h"
#include "interior/linsys/kkt_system.h"
#include "linalg/lapack.h"
#include "linalg/linsys_work.h"
#include "model/model.h"
#include "model/quadratic_structure.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"

namespace {

// Builds tableau-like rows for fractional variables from the KKT system of the last barrier
// iterate, without a simplex basis. Rows judged active and the variables occurring in them play
// the part of the basis, and the difference between the two counts selects a correction. Each
// candidate gets row multipliers pi from a unit KKT solve, adjusted through small dense systems;
// pi then combines the Jacobian rows into the row handed to ggmiStoreCut. The dense factors are
// made for the first candidate and kept in GgmiBasis and GgmiHeldOut, so both must outlive the
// candidate loop.
constexpr double kEps = 2.220446049250313e-16;  // 2^-52
// The two limits act differently: with more held-out rows than this their correction is skipped,
// while a mismatch above kMaxMismatch gives up the whole pass.
constexpr int kMaxHeldOut = 999;
constexpr int kMaxMismatch = 1000;

bool convexProblem(const ZQ_context* zq) { return zq->pclass.isConvex == 1 || zq->pclass.isSOCP != 0; }

int rowCount(const ZqBarrier* b) { return b->numCons; }

// Presolved constraint of a general row (-1 for bound rows).
int rowConstraint(const ZqBarrier* b, int r) { return b->rowCon ? b->rowCon[r] : -1; }

int conType(const ZQ_context* zq, int con) {
  // A row without a presolved constraint, or a problem without constraint types, counts as type 1,
  // which the activity test treats as linear.
  if (con < 0 || !zq->pre_con_types) return 1;
  return zq->pre_con_types[con];
}

// Convexity test of a quadratic inequality row: its quadratic part must be
// concave when its constraint has a finite lower bound, convex otherwise.
bool quadraticRowConvex(ZQ_context* zq, int con) {
  if (con < 0 || !zq->pre_to_app_con || !zq->model) return false;
  const int i = zq->pre_to_app_con[con];
  const ZqQuad* quad = zq->model->quad;
  if (i < 0 || !quad || !quad->con_row_ptr || quad->con_row_ptr[i + 1] <= quad->con_row_ptr[i]) return false;
  const bool lower = zq->con_lo_bnds && std::abs(zq->con_lo_bnds[i]) < zq->opt.bndrange;
  ZqWork<int> iw1(zq, std::max(zq->app_n, 1)), iw2(zq, std::max(zq->app_n, 1));
  return quadTermsPosSemiDef(zq, quad, quad->con_row_ptr[i], quad->con_row_ptr[i + 1], lower ? 1 : 0, iw1.get(),
                             iw2.get()) == 1;
}

// The KKT solve with a unit right-hand side at position pos of the full
// system (primal unknowns, then one per row): primal part into p, dual part
// into pi (either may be NULL).
struct UnitSolver {
  ZQ_context* zq;
  int np, m, N;
  std::vector<double> v, x, lam, q, best, w;
  explicit UnitSolver(ZQ_context* c) : zq(c) {
    const ZqBarrier* b = zq->bar;
    np = b->numPrimal;
    m = b->numCons;
    // The factored system can have more unknowns than primal variables plus rows, so the work
    // vectors take the larger size.
    N = std::max(b->kkt.n, np + m);
    v.resize(size_t(std::max(N, np + m)));
    x.resize(size_t(std::max(np, 1)));
    lam.resize(size_t(std::max(m, 1)));
    q.resize(size_t(N));
    best.resize(size_t(N));
    w.resize(size_t(N));
  }
  void solve(int pos, double* p, double* pi) {
    // The solve replaces the right-hand side in v by the solution, so v must be cleared and set
    // again on each call.
    std::fill(v.begin(), v.end(), 0.0);
    v[size_t(pos)] = 1.0;
    barrierKKTsolve(zq, nullptr, x.data(), lam.data(), v.data(), q.data(), best.data(), w.data(), 1, 0);
    if (p) std::copy(v.begin(), v.begin() + np, p);
    if (pi) std::copy(v.begin() + np, v.begin() + np + m, pi);
  }
};

// pi -= sum_j y_j column_j, y solving matrix * y = g at the set's entries.
// LU factors of the d x d matrix of the basis correction; false (the basis
// marked singular) when it has none. Marks the basis factorised.
bool factorBasisMatrix(ZQ_context* zq, GgmiBasis* basis) {
  const int d = basis->d;
  if (d > 0) {
    int info = 0;
    cdgefa(zq, basis->matrix.data(), d, d, basis->pivots.data(), &info);
    if (info != 0) {
      basis->singular = 1;
      return false;
    }
  }
  // An empty correction (d = 0) also counts as factorised, so later candidates do not repeat the
  // search for the set.
  basis->factorized = 1;
  return true;
}

// Chooses y so that the corrected solution vanishes on the set. With one set row where pi is 6 and
// the column holds 2, y = 3 and the new entry is 6 - 3 * 2 = 0. g enters as the gathered values
// and leaves as y, so the caller must gather afresh for each candidate; the factors and columns
// are only read.
void applyCorrection(ZQ_context* zq, int d, int m, const std::vector<double>& matrix, const std::vector<int>& pivots,
                     std::vector<double>& g, const std::vector<double>& columns, double* pi) {
  cdgesl(zq, matrix.data(), d, d, pivots.data(), g.data(), 0);
  for (int j = 0; j < d; ++j) {
    const double y = g[size_t(j)];
    if (y == 0.0) continue;
    const double* col = columns.data() + int64_t(j) * m;
    for (int r = 0; r < m; ++r) pi[r] -= y * col[r];
  }
}

}  // namespace

// Gives each row a code (0 inactive, nonzero active) by testing its distance from the bound and
// its multiplier, and returns the number of rows counted as active. Mode 0 uses the feasibility
// and optimality tolerances; mode 1 uses a looser distance taken from the iterate. Nonlinear rows
// of nonconvex problems may be held out instead: they keep code 0 and are listed in held, which
// may be null.
int getActivities_GGMI(ZQ_context* zq, int* codes, GgmiHeldOut* held, int mode) {
  const ZqBarrier* b = zq->bar;
  const int rows = rowCount(b);
  const int neq = b->numEqRows, ineqEnd = b->numEqRows + b->numIneqRows;
  const double* h = b->cB;
  const double* z = b->xB;
  const double* lambda = b->lambdaB;
  const bool convex = convexProblem(zq);
  double tau = zq->opt.feastol, mu = zq->opt.opttol;
  if (mode == 1) {
    double largest = zq->opt.feastol;
    for (int r = neq; r < ineqEnd; ++r) {
      const int s = b->numBarVars + (r - neq);
      // Inequality rows own the slack unknowns in row order, so row r uses unknown numBarVars + r
      // - neq.
      largest = std::max(largest, std::abs(h[r] + z[s]));
    }
    // The threshold follows the farthest inequality row: a largest distance of 0.01 gives tau =
    // 0.003. With mu = 0 any nonzero multiplier then passes.
    tau = 0.3 * largest;
    mu = 0.0;
  }
  const bool scaled = zq->scaling_done && zq->scale_factors && zq->opt.scale != optWord("scale", "no");
  std::fill(codes, codes + rows, 0);
  int count = 0;
  std::vector<int> heldRows;
  for (int r = 0; r < rows; ++r) {
    const int con = r < ineqEnd ? rowConstraint(b, r) : -1;
    // The divisor is at least 1, so scaling can only shrink the measured distance and never makes
    // a row look farther from its bound.
    const double dr = (scaled && con >= 0) ? std::max(1.0, zq->scale_factors[con]) : 1.0;
    const double measure = r < neq ? std::abs(h[r]) : std::abs(h[r] + z[b->numBarVars + (r - neq)]);
    // Both conditions are needed: a row that touches its bound with a negligible multiplier stays
    // inactive.
    const bool near = measure / dr < tau && std::abs(lambda[r]) > mu;
    const int type = conType(zq, con);
    int code = 0;
    bool hold = false;
    if (r >= ineqEnd || type == 1) {
      // Bound rows and linear rows.
      code = near ? 1 : 0;
    } else if (r < neq) {
      // Nonlinear equality rows.
      if (convex) {
        code = near ? (mode == 0 ? 1 : 2) : 0;
      } else {
        hold = near && mode == 0;
      }
    } else if (type == 2) {
      // Quadratic inequality rows.
      if (convex) {
        code = mode == 0 ? (near ? 1 : 0) : 2;
      } else if (mode == 1 || near) {
        // The semidefiniteness test runs only for rows that could get a code, since it needs work
        // arrays and an analysis of the quadratic terms.
        if (quadraticRowConvex(zq, con)) {
          code = mode == 0 ? 1 : 2;
        } else {
          hold = mode == 0;
        }
      }
    } else {
      // Other nonlinear inequality rows.
      if (convex) {
        code = mode == 0 ? (near ? 1 : 0) : 2;
      } else {
        hold = near && mode == 0;
      }
    }
    codes[r] = code;
    // In a convex problem a nonlinear inequality row counts even with code 0, so the result can
    // exceed the number of nonzero codes.
    if (code != 0 || (convex && r >= neq && r < ineqEnd && type != 1)) ++count;
    if (hold && !convex) heldRows.push_back(r);
  }
  if (held) {
    *held = GgmiHeldOut{};
    if (mode == 0 && !convex) {
      held->count = int(heldRows.size());
      held->rows = heldRows;
    }
  }
  return count;
}

// Finds up to needed active rows whose pivots in the stored factorisation are missing or very
// small, taking them as dependent on the others. It reads the factor arrays directly, so they must
// still be those of the current KKT matrix. Each listed row loses its code and is inactive from
// then on. The result can be smaller than needed, and is 0 when the factors or the system form do
// not fit.
int determineDependentRows_GGMI(ZQ_context* zq, int* codes, int* list, int needed) {
  const ZqBarrier* b = zq->bar;
  const int rows = rowCount(b);
  const ZqLinSysWork* ws = zq->tail.linsys[kLinsysKktBarrier - 1];
  if (needed < 1 || !ws || !ws->iw || !ws->a) return 0;
  // KKT index (1-based) of barrier row r in the factored system.
  const int form = b->kkt.form;
  // Number of unknowns ahead of the first row in the factored system; it translates between pivot
  // indices and barrier rows.
  int rowBase;
  if (form == kFormFull) {
    rowBase = b->numPrimal;
  } else if (form == kFormSlacks) {
    rowBase = b->numBarVars;
  } else {
    return 0;
  }
  const int64_t N = b->kkt.n;
  const int64_t* ifact = ws->iw;
  const double* fact = ws->a;
  const int64_t nblk = ifact[2];
  const int64_t rank = ws->info[24];
  std::vector<char> marked(size_t(N + 1), 0);
  int found = 0;
  double bound = kEps, prev = 1e20;
  // The threshold starts at 2^-52 and rises to 1.1 times the smallest unmarked pivot of an active
  // row. If that pivot is 1e-9, the next pass uses 1.1e-9 and marks it, as 1e9 * 1.1e-9 > 1. The
  // loop ends when enough rows are found, the threshold reaches 1e-6 or the smallest pivot stops
  // changing; with no such pivot, pmin stays at 1e20 and the first pass is the last.
  while (bound < 1e-6) {
    double pmin = 1e20;
    int64_t q = 4, apos = 1, first = 0;  // first: elimination position of the block's first pivot
    bool full = found >= needed;
    for (int64_t blk = 1; blk <= nblk; ++blk) {
      const int64_t nc = std::abs(ifact[q - 1]), np = std::abs(ifact[q]);
      const int64_t* var = ifact + q + 1;
      const double* tri = fact + apos - 1;
      // Once enough rows are found, a block shows only its first pivot.
      const int64_t shown = full ? std::min<int64_t>(np, 1) : np;
      for (int64_t p = 0; p < shown; ++p) {
        const int64_t k = first + p;
        const int64_t signedIndex = var[p];
        const int64_t index = std::abs(signedIndex);
        if (index < 1 || index > N || marked[size_t(index)]) continue;
        // Diagonal entry p of a triangle packed by rows: for np = 3 the offsets are 0, 3 and 5.
        // The factors hold the inverse of D, so a large value here means a small pivot.
        const double D = tri[p * np - p * (p - 1) / 2];
        const int64_t row = index - 1 - rowBase;
        const bool activeRow = row >= 0 && row < rows && codes[row] != 0;
        bool mark = false;
        // Pivots eliminated at or after the rank are marked whatever their stored value.
        if (k >= rank) {
          mark = true;
        } else if (signedIndex > 0 && std::abs(D) * bound > 1.0) {
          // A negative index flags part of a 2 x 2 pivot in MA57, whose diagonal entry alone does
          // not measure the pivot, so the size test takes positive ones only.
          mark = true;
        } else if (signedIndex > 0 && activeRow && D != 0.0) {
          pmin = std::min(pmin, 1.0 / std::abs(D));
        }
        if (!mark) continue;
        marked[size_t(index)] = 1;
        // Indices of variables and inactive rows are marked too, so that later passes skip them,
        // but they do not count towards needed.
        if (activeRow) ++found;
        if (found >= needed) {
          full = true;
          break;  // the rest of this block is skipped
        }
      }
      first += np;
      // Steps over the packed triangle and the rectangle beside it: np = 2 and nc = 5 take 3 + 6 =
      // 9 values, and 7 integers (two counts and five indices).
      apos += np * (np + 1) / 2 + np * (nc - np);
      q += nc + 2;
    }
    if (std::abs(pmin - prev) <= kEps) break;
    bound = 1.1 * pmin;
    if (found >= needed) break;
    prev = pmin;
  }
  int listed = 0;
  // The list follows row order, not pivot size, and stops at needed even if more rows were marked.
  for (int r = 0; r < rows && listed < needed; ++r) {
    const int64_t index = int64_t(rowBase) + r + 1;
    if (codes[r] == 0 || index > N || !marked[size_t(index)]) continue;
    list[listed++] = r;
    codes[r] = 0;
  }
  return listed;
}

// Computes the row multipliers pi (one per barrier row) for primal unknown k: a unit solve first,
// then the held-out correction, then the one for the basis mode. The first call also picks the
// correction set and factors its matrix, changing d, codes, status or cand in basis; later calls
// reuse it. Returns -2 once the basis matrix is singular, and at once on each later call.
int barrierComputeInverseBasisRow(ZQ_context* zq, int k, GgmiBasis* basis, double* pi, GgmiHeldOut* held) {
  if (basis->singular) return -2;
  const ZqBarrier* b = zq->bar;
  const int m = rowCount(b);
  UnitSolver unit(zq);
  std::vector<double> p(size_t(std::max(unit.np, 1)));
  unit.solve(k, p.data(), pi);
  // Held-out rows.
  if (held && held->count >= 1 && held->count <= kMaxHeldOut && !held->singular) {
    const int H = held->count;
    if (!held->factorized) {
      held->pivots.assign(size_t(H), 0);
      held->gathered.assign(size_t(H), 0.0);
      held->columns.assign(size_t(H) * size_t(m), 0.0);
      held->matrix.assign(size_t(H) * size_t(H), 0.0);
      for (int j = 0; j < H; ++j) {
        double* col = held->columns.data() + int64_t(j) * m;
        unit.solve(unit.np + held->rows[size_t(j)], nullptr, col);
        // Row i of the matrix holds what the unit solves leave at held-out row i, so solving with
        // it cancels pi at those rows.
        for (int i = 0; i < H; ++i) held->matrix[size_t(i * H + j)] = col[held->rows[size_t(i)]];
      }
      int info = 0;
      cdgefa(zq, held->matrix.data(), H, H, held->pivots.data(), &info);
      held->factorized = 1;
      if (info != 0) held->singular = 1;
    }
    if (!held->singular) {
      for (int i = 0; i < H; ++i) held->gathered[size_t(i)] = pi[held->rows[size_t(i)]];
      applyCorrection(zq, H, m, held->matrix, held->pivots, held->gathered, held->columns, pi);
    }
  }
  // More active rows than basic variables: the surplus rows are dropped by forcing pi to zero on
  // them.
  if (basis->mode == 2) {
    if (!basis->factorized) {
      basis->set.assign(size_t(std::max(basis->d, 1)), 0);
      int found = 0;
      // The pivot search reads MA57's own layout; with another solver nothing is found, d becomes
      // 0 and pi stays uncorrected.
      if (zq->tail.linsys_solver[1] == kSolverMa57)
        found = determineDependentRows_GGMI(zq, basis->codes.data(), basis->set.data(), basis->d);
      basis->set.resize(size_t(found));
      // d shrinks to the number of rows really found, and the arrays below are sized by that, not
      // by the original surplus.
      basis->d = found;
      const int d = found;
      basis->pivots.assign(size_t(d), 0);
      basis->gathered.assign(size_t(d), 0.0);
      basis->columns.assign(size_t(d) * size_t(m), 0.0);
      basis->matrix.assign(size_t(d) * size_t(d), 0.0);
      for (int j = 0; j < d; ++j) {
        double* col = basis->columns.data() + int64_t(j) * m;
        unit.solve(unit.np + basis->set[size_t(j)], nullptr, col);
        for (int i = 0; i < d; ++i) basis->matrix[size_t(i * d + j)] = col[basis->set[size_t(i)]];
      }
      if (!factorBasisMatrix(zq, basis)) return -2;
    }
    const int d = basis->d;
    if (d > 0) {
      for (int i = 0; i < d; ++i) basis->gathered[size_t(i)] = pi[basis->set[size_t(i)]];
      applyCorrection(zq, d, m, basis->matrix, basis->pivots, basis->gathered, basis->columns, pi);
    }
  } else if (basis->mode == 3) {
    const int n = zq->pre_n;
    if (!basis->factorized) {
      // Basic variables to demote: first those that are no candidates,
      // then those within 0.1 of an integer (which stop being candidates).
      std::vector<int> chosen;
      // Variables that are no candidates go first because demoting them costs no cut.
      for (int j = 0; j < n && int(chosen.size()) < basis->d; ++j) {
        if (basis->status[size_t(j)] == 'b' && !basis->cand[size_t(j)]) chosen.push_back(j);
      }
      for (int j = 0; j < n && int(chosen.size()) < basis->d; ++j) {
        if (basis->status[size_t(j)] != 'b' || !basis->cand[size_t(j)]) continue;
        const double x = b->xB[j];
        // At 3.05 the distance is 0.05 and the variable may be demoted; at 3.4 it stays a
        // candidate.
        if (std::min(x - std::floor(x), std::ceil(x) - x) < 0.1) {
          chosen.push_back(j);
          // The caller tests cand again for each variable, so a variable demoted here is passed
          // over if its loop has not reached it yet.
          basis->cand[size_t(j)] = 0;
        }
      }
      for (int j : chosen) basis->status[size_t(j)] = 'n';
      const int d = int(chosen.size());
      basis->d = d;
      basis->set = chosen;
      basis->pivots.assign(size_t(d), 0);
      basis->gathered.assign(size_t(d), 0.0);
      basis->columns.assign(size_t(d) * size_t(m), 0.0);
      basis->matrix.assign(size_t(d) * size_t(d), 0.0);
      std::vector<double> pj(size_t(std::max(unit.np, 1)));
      for (int j = 0; j < d; ++j) {
        double* col = basis->columns.data() + int64_t(j) * m;
        unit.solve(chosen[size_t(j)], pj.data(), col);
        // This matrix takes the primal parts of the solves, as the set holds variables here; the
        // dual parts go to the columns that update pi.
        for (int i = 0; i < d; ++i) basis->matrix[size_t(i * d + j)] = pj[size_t(chosen[size_t(i)])];
      }
      if (!factorBasisMatrix(zq, basis)) return -2;
    }
    const int d = basis->d;
    if (d > 0) {
      // Gathered from p rather than pi: y cancels the primal solution at the demoted variables,
      // and the same combination is applied to pi, the only part used afterwards.
      for (int i = 0; i < d; ++i) basis->gathered[size_t(i)] = p[size_t(basis->set[size_t(i)])];
      applyCorrection(zq, d, m, basis->matrix, basis->pivots, basis->gathered, basis->columns, pi);
    }
  }
  if (!convexProblem(zq)) {
    const int general = std::min(zq->pre_m, b->numEqRows + b->numIneqRows);
    for (int r = 0; r < general; ++r) {
      // Keeps inactive nonlinear rows of a nonconvex problem, held-out ones included, from
      // entering the combined row with their linearisation.
      if (basis->codes[size_t(r)] == 0 && conType(zq, rowConstraint(b, r)) != 1) pi[r] = 0.0;
    }
  }
  return 0;
}

// Runs the whole pass and fills the context's ggmi_cuts buffer. Returns -2 when the iterate is
// absent, the problem has rows or unknowns the method does not handle, or the mismatch is too
// large; -1 when variables are scaled or no candidate exists; 0 when the candidates were tried,
// even if no cut was stored.
int barrierPostprocess_GGMI(ZQ_context* zq) {
  ZqBarrier* b = zq->bar;
  if (!b || !b->xB || !b->cB || !b->lambdaB || !b->jacRowB) return -2;
  // Cones, penalty or relaxation unknowns, fixed variables kept as rows,
  // complementarity terms: the rows and unknowns are not those the cuts
  // assume.
  if (b->numCones > 0 || b->coneDim > 0 || b->numConicQuadCons > 0 || b->numPenVars > 0 || b->penaltyOn ||
      b->numRelaxEq > 0 || b->relaxEqOn || b->numFixRows > 0 || zq->pre_num_compcons > 0 ||
      b->numBarVars != zq->pre_n)
    return -2;
  const int n = zq->pre_n, m = rowCount(b), neq = b->numEqRows;
  GgmiBasis basis;
  GgmiHeldOut held;
  basis.codes.assign(size_t(std::max(m, 1)), 0);
  basis.active = getActivities_GGMI(zq, basis.codes.data(), &held, 0);
  if (zq->var_scale_factors || zq->var_scale_centers || zq->pre_var_scale_factors || zq->pre_var_scale_centers ||
      n == 0)
    return -1;
  std::vector<int> types(static_cast<size_t>(n));
  ggmiPresolvedTypes(zq, types.data());
  basis.cand.assign(size_t(n), 0);
  int candidates = 0;
  for (int j = 0; j < n; ++j) candidates += basis.cand[size_t(j)] = ggmiCandidate(types[size_t(j)], b->xB[j]);
  if (candidates == 0) return -1;
  // Basis: the variables that occur in an active row.
  basis.status.assign(size_t(n), 'n');
  for (int64_t e = 0; e < b->jacNnz; ++e) {
    const int j = b->jacColB[e];
    // Slack columns (j >= n) are passed over: only real variables can be basic here.
    if (j >= n || basis.codes[size_t(b->jacRowB[e])] == 0 || basis.status[size_t(j)] == 'b') continue;
    basis.status[size_t(j)] = 'b';
    ++basis.basic;
  }
  for (int j = 0; j < n; ++j) {
    // A variable that occurs in no active row has no basis row to read, so it stops being a
    // candidate even at a fractional value.
    if (basis.status[size_t(j)] == 'n') basis.cand[size_t(j)] = 0;
    basis.candidates += basis.cand[size_t(j)];
  }
  // Example: 5 basic variables and 7 active rows give mode 2 with d = 2 rows to drop; 7 basic and
  // 5 active give mode 3 with d = 2 variables to demote.
  if (basis.basic == basis.active) {
    basis.mode = 1;
    basis.d = 0;
  } else if (basis.basic < basis.active) {
    basis.mode = 2;
    basis.d = basis.active - basis.basic;
  } else {
    basis.mode = 3;
    basis.d = basis.basic - basis.active;
  }
  // The correction stores d columns of m entries and a dense d by d matrix, so this bound also
  // limits memory and factorisation time.
  if (basis.d > kMaxMismatch) return -2;
  ZqCutBuffer& buf = zq->mip.ggmi_cuts;
  // One slot per candidate is enough, as a candidate stores at most one cut and demotion can only
  // lower their number.
  cutBufferResize(zq, &buf, basis.candidates);
  const double range = zq->opt.bndrange;
  GgmiProblem p;
  p.n = n;
  p.lo = zq->pre_xLoBnds ? zq->pre_xLoBnds : b->varLo;
  p.up = zq->pre_xUpBnds ? zq->pre_xUpBnds : b->varUp;
  p.types = types.data();
  p.bndrange = range;
  p.neq = neq;
  p.slacks = b->numSlacks;
  p.ipNnz = b->jacNnz;
  p.ipRow = b->jacRowB;
  p.ipCol = b->jacColB;
  p.ipVal = b->jacValB;
  p.z = b->xB;
  p.h = b->cB;
  const int unknowns = n + b->numSlacks;
  std::vector<double> pi(static_cast<size_t>(std::max(m, 1))), t(static_cast<size_t>(unknowns)),
      g(static_cast<size_t>(std::max(n, 1)));
  auto freeVar = [&](int j) { return b->varLo[j] <= -range && b->varUp[j] >= range; };
  for (int k = 0; k < n; ++k) {
    // Tested at every step because the first inverse-row call may clear flags in mode 3.
    if (!basis.cand[size_t(k)]) continue;
    // A singular basis matrix makes this fail for the remaining candidates too, so the loop ends
    // without storing more cuts.
    if (barrierComputeInverseBasisRow(zq, k, &basis, pi.data(), &held) != 0) continue;
    if (freeVar(k)) continue;
    if (basis.mode == 3) {
      bool anyFree = false;
      // Checked after the solve because status 'n' must include the variables demoted by the first
      // call.
      for (int j = 0; j < n && !anyFree; ++j) anyFree = basis.status[size_t(j)] == 'n' && freeVar(j);
      if (anyFree) continue;
    }
    std::fill(t.begin(), t.end(), 0.0);
    for (int64_t e = 0; e < b->jacNnz; ++e) {
      const int r = b->jacRowB[e], j = b->jacColB[e];
      if (j < n) {
        // Forms t = -J'pi. A slack column carries the single entry -1, so the same product gives
        // plain pi for it, which is why the other branch assigns instead of summing.
        t[size_t(j)] -= b->jacValB[e] * pi[size_t(r)];
      } else if (j < unknowns) {
        t[size_t(j)] = pi[size_t(r)];
      }
    }
    // The constant of the row t.z = value under the linearised rows J (z - zbar) + h = 0, with
    // zbar the iterate. For one row with J = 2, pi = 0.5, zbar = 3 and h = 0.1, t is -1 and value
    // is 0.05 - 3 = -2.95.
    double value = 0.0;
    for (int r = 0; r < m; ++r) value += pi[size_t(r)] * b->cB[r];
    for (int j = 0; j < unknowns; ++j) value += t[size_t(j)] * b->xB[j];
    // The result is not needed: a row that yields no cut leaves its slot free for the next
    // candidate.
    ggmiStoreCut(zq, p, t.data(), value, kGgmiInterior, g.data(), &buf);
  }
  return 0;
}
