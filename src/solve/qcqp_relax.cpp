// Start point of a non-convex QCQP from a convex relaxation.
//
// Every quadratic part that is not known convex is relaxed: a term x_i*x_j
// becomes a new variable w bounded by the McCormick inequalities of the two
// variables' bounds (or tied to the term by a penalty), diagonal terms of
// the right sign may stay, and with the cvxquad strategy a whole quadratic
// part is split by its eigen-decomposition into a convex part B and one
// variable y >= (v^T x)^2 per negative eigenvalue, held by a cone row.
#include "solve/qcqp_relax.h"

#include <lapacke.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "core/bounds.h"
#include "core/context.h"
#include "eval/convexity.h"
#include "eval/sub_links.h"
#include "model/linear_structure.h"
#include "model/model.h"
#include "model/quadratic_structure.h"
#include "runtime/alloc.h"
#include "solve/meta_solvers.h"
#include "zoquel.h"

namespace {

// Builds a second context whose first n variables and m rows are those of the model, solves it and
// copies the first n values back as a start point. ncvxqp_solveRelaxation calls
// ncvxqpBuildRelaxation, which fills a Builder and runs build. There each quadratic part is kept
// whole if convex, split by eigenvalues, or handled term by term through its status. New variables
// and rows are appended behind the model's, so nextVar and nextCon must stay in step with the
// sub-context. Refused definition calls are noted in failed and examined once at the end.
constexpr int kSpectralTermLimit = 5000;
constexpr int kBlasPlatform = 1;  // blasoption: the linked platform BLAS/LAPACK

// kKept means that no new variable is made: it also covers removed terms, dropped objective terms
// and the terms of convex or split parts. build marks terms kMcCormick first, and strategies 2 and
// 3 then turn some of them into kPenalty.
enum TermStatus { kKept = 0, kMcCormick = 1, kPenalty = 2 };

// Everything the pieces of the relaxation share while it is being built.
struct Builder {
  ZQ_context* zq;
  ZQ_context* sub;
  const ZqQuad* quad;
  const ZqLinear* lin;
  int strategy;
  int n, m;
  double B;       // bndrange
  bool maximise;
  // Largest objective coefficient in absolute value, used as the weight of the penalties.
  double objScale;
  // Upper limit for (v^T x)^2 with a unit vector v, or B when some variable lacks a bound.
  double R2;
  // Must equal the index the next ZQ_add_var creates, so new variables have to go through addVar;
  // the same holds for nextCon and addCon.
  int nextVar;    // next variable index of the sub-context
  int nextCon;
  int failed = 0;  // some definition call on the sub-context was refused
  int objConvex = 0;
  int objRelaxed = 0;
  // Per constraint: nonzero for convex, 0 for not convex, and negative while still untested.
  std::vector<int> conConvex;
  // Per constraint: 1 once the spectral split has replaced its quadratic part.
  std::vector<int> conRelaxed;
  std::vector<int> status;     // per term of the record
  // Per term: 1 for a diagonal term that stays quadratic in the relaxation.
  std::vector<int> retained;
  std::vector<int> unbounded;  // per term; only objective terms are marked
  // Collected constraint entries: (constraint, variable, coefficient).
  std::vector<int> entCons, entVars;
  std::vector<double> entCoefs;
  // Objective linear terms of the new variables.
  std::vector<int> objNewVars;
  // A variable may occur more than once here; build sums the duplicates before passing them on.
  std::vector<double> objNewCoefs;

  // A lower bound at or below -B counts as absent, and so does an upper bound at or above B.
  bool finLo(double v) const { return v > -B; }
  bool finUp(double v) const { return v < B; }
  double xl(int j) const { return zq->app_xLoBnds[j]; }
  double xu(int j) const { return zq->app_xUpBnds[j]; }
  bool bounded(int j) const { return finLo(xl(j)) && finUp(xu(j)); }
  // A negative index marks a deleted term. Test this before using rows or cols as variable
  // indices.
  bool removed(int64_t t) const { return quad->rows[t] < 0 || quad->cols[t] < 0; }
  bool diagonal(int64_t t) const { return quad->rows[t] == quad->cols[t]; }
  // The term's coefficient in the model (diagonal terms are stored doubled).
  double coef(int64_t t) const { return diagonal(t) ? 0.5 * quad->vals[t] : quad->vals[t]; }
  int64_t objFirst() const { return quad->obj_range ? quad->obj_range[0] : 0; }
  int64_t objEnd() const { return quad->obj_range ? quad->obj_range[1] : 0; }
  int64_t conFirst(int i) const { return quad->con_row_ptr ? quad->con_row_ptr[i] : 0; }
  int64_t conEnd(int i) const { return quad->con_row_ptr ? quad->con_row_ptr[i + 1] : 0; }
  bool conQuadratic(int i) const { return zq->con_types && zq->con_types[i] == 2; }
  bool conEquality(int i) const { return zq->con_bnd_types && zq->con_bnd_types[i] == 4; }
  bool conLo(int i) const { return finLo(zq->con_lo_bnds[i]); }
  bool conUp(int i) const { return finUp(zq->con_up_bnds[i]); }
  int64_t liveTerms(int64_t first, int64_t end) const {
    int64_t c = 0;
    for (int64_t t = first; t < end; ++t) c += !removed(t);
    return c;
  }

  // Records the refusal and lets the build run on; ncvxqpBuildRelaxation discards the result
  // afterwards.
  void chk(int rc) {
    if (rc != 0) failed = 1;
  }
  int addVar(double lo, bool hasUp, double up) {
    const int v = nextVar++;
    chk(ZQ_add_var(sub, nullptr));
    chk(ZQ_set_var_lobnd(sub, v, lo));
    if (hasUp) chk(ZQ_set_var_upbnd(sub, v, up));
    return v;
  }
  int addCon() {
    const int c = nextCon++;
    chk(ZQ_add_con(sub, nullptr));
    return c;
  }
  void entry(int con, int var, double a) {
    entCons.push_back(con);
    entVars.push_back(var);
    entCoefs.push_back(a);
  }
  void objLinear(int var, double a) {
    objNewVars.push_back(var);
    objNewCoefs.push_back(a);
  }
};

// Fills in the convexity of the constraints not yet tested; the number of
// constraints found convex, those known before included.
int ncvxqp_checkpsd_con(Builder& b, int* conConvex, int* work) {
  int convex = 0;
  for (int i = 0; i < b.m; ++i) {
    // Results already known, 0 or 1, are kept; negative entries are worked out here.
    if (conConvex[i] < 0) {
      conConvex[i] = 0;
      // An equality with a quadratic part does not in general describe a convex set, so it stays
      // at 0 without a test.
      if (b.conQuadratic(i) && !b.conEquality(i) && b.conEnd(i) > b.conFirst(i)) {
        // The flag is 1 for a row with a lower bound, since q(x) >= l is convex when -q is. The
        // two halves of work make 2n integers in total.
        conConvex[i] = quadTermsPosSemiDef(b.zq, b.quad, b.conFirst(i), b.conEnd(i), b.conLo(i) ? 1 : 0, work,
                                           work + b.n);
      }
    }
    convex += conConvex[i] != 0;
  }
  return convex;
}

// The q negative eigenvalues (with their eigenvectors over the k marked
// variables `vars`) of s times a quadratic part: one variable y >= 0 and one
// cone row ||(1 - y, 2 v^T x)||_2 - y <= 1 each, and s*lambda*y in the
// target (-1 the objective, else that constraint).
void ncvxqp_handle_negativeeigenval_terms(Builder& b, int q, int k, const int* vars, const double* lambda,
                                          const double* vectors, double s, int target) {
  const int firstVar = b.nextVar;
  // The y variables are created in one run before any row refers to them, so that y is firstVar +
  // e in both loops below. R2 becomes their upper bound only if it is finite.
  for (int e = 0; e < q; ++e) b.addVar(0.0, b.R2 < b.B, b.R2);
  for (int e = 0; e < q; ++e) {
    const int y = firstVar + e;
    if (target < 0) {
      // lambda belongs to s times the part, so multiplying by s again restores the model's sign:
      // for 3x^2 maximised, s = -1 and lambda = -3 give +3y.
      b.objLinear(y, s * lambda[e]);
    } else {
      b.chk(ZQ_add_con_linear_term(b.sub, target, y, s * lambda[e]));
    }
    // Without a finite R2, y has no upper bound, so the objective gets a term that works against
    // large y.
    if (b.R2 >= b.B) b.objLinear(y, b.maximise ? -b.objScale : b.objScale);
  }
  std::vector<int> coords(size_t(k) + 1), cvars(size_t(k) + 1);
  std::vector<double> coefs(size_t(k) + 1);
  // Squaring ||(1 - y, 2 v^T x)|| <= 1 + y leaves (v^T x)^2 <= y. With v^T x = 3 and y = 9 the
  // norm of (-8, 6) is 10, exactly 1 + y.
  const double constants[2] = {1.0, 0.0};
  for (int e = 0; e < q; ++e) {
    const int y = firstVar + e;
    const int row = b.addCon();
    coords[0] = 0;
    cvars[0] = y;
    coefs[0] = -1.0;
    for (int a = 0; a < k; ++a) {
      coords[size_t(a) + 1] = 1;
      cvars[size_t(a) + 1] = vars[a];
      // Eigenvector e is column e of a k by k matrix stored by columns, hence the offset e * k.
      coefs[size_t(a) + 1] = 2.0 * vectors[int64_t(e) * k + a];
    }
    b.chk(ZQ_add_con_linear_term(b.sub, row, y, -1.0));
    b.chk(ZQ_add_con_L2norm(b.sub, row, 2, int64_t(k) + 1, coords.data(), cvars.data(), coefs.data(), constants));
    b.chk(ZQ_set_con_upbnd(b.sub, row, 1.0));
  }
}

// The spectral split of s times the terms [first, end): B = the positive
// eigen-part goes into the target as quadratic terms (times s), the negative
// eigenvalues become cone rows. 1 when done, 0 when dsyev failed.
int spectralRelax(Builder& b, int64_t first, int64_t end, double s, int target) {
  ZqWork<int> local(b.zq, b.n, -1);
  std::vector<int> vars;
  for (int64_t t = first; t < end; ++t) {
    // dsyev is told to read the upper triangle, so entries below the diagonal are passed over here
    // and in the second loop.
    if (b.removed(t) || b.quad->rows[t] > b.quad->cols[t]) continue;
    local[b.quad->rows[t]] = local[b.quad->cols[t]] = 0;
  }
  for (int j = 0; j < b.n; ++j) {
    if (local[j] == 0) {
      // Positions are given out in ascending variable order, so row <= col still holds after the
      // mapping and entries land in the triangle that dsyev reads.
      local[j] = int(vars.size());
      vars.push_back(j);
    }
  }
  const int k = int(vars.size());
  if (k == 0) return 1;
  // dsyev needs a workspace of at least 3k - 1 doubles, which 3k covers.
  ZqWork<double> A(b.zq, int64_t(k) * k), w(b.zq, k), work(b.zq, 3 * int64_t(k));
  for (int64_t t = first; t < end; ++t) {
    if (b.removed(t) || b.quad->rows[t] > b.quad->cols[t]) continue;
    const int64_t r = local[b.quad->rows[t]], c = local[b.quad->cols[t]];
    // The matrix must satisfy x^T A x = s * part. The term 3x^2 is stored as 6 and gives 3 on the
    // diagonal; 4*x_i*x_j is stored as 4 and gives 2, which symmetry counts twice.
    A[r + c * k] += s * b.quad->vals[t] * 0.5;
  }
  const lapack_int info =
      LAPACKE_dsyev_work(LAPACK_COL_MAJOR, 'V', 'U', k, A.get(), k, w.get(), work.get(), 3 * lapack_int(k));
  // Nothing has been added to the sub-context yet, so the caller can still treat this part term by
  // term.
  if (info != 0) return 0;
  // Columns of A are the eigenvectors, eigenvalues ascending.
  int negative = 0;
  while (negative < k && w[negative] < 0) ++negative;
  bool positive = false;
  for (int e = negative; e < k; ++e) positive = positive || w[e] > 0;
  // Without a positive eigenvalue B is zero and no quadratic terms are passed.
  if (positive) {
    std::vector<int> v1, v2;
    std::vector<double> bv;
    v1.reserve(size_t(k) * k);
    for (int a = 0; a < k; ++a) {
      // Writes the full symmetric B, k * k entries: an off-diagonal pair appears as (a, c) and (c,
      // a), which together make up 2*B_ac*x_a*x_c.
      for (int c = 0; c < k; ++c) {
        double sum = 0.0;
        for (int e = negative; e < k; ++e) {
          if (w[e] > 0) sum += w[e] * A[a + int64_t(e) * k] * A[c + int64_t(e) * k];
        }
        v1.push_back(vars[size_t(a)]);
        v2.push_back(vars[size_t(c)]);
        bv.push_back(s * sum);
      }
    }
    if (target < 0) {
      b.chk(ZQ_add_obj_quadratic_struct(b.sub, int64_t(bv.size()), v1.data(), v2.data(), bv.data()));
    } else {
      b.chk(ZQ_add_con_quadratic_struct_one(b.sub, int64_t(bv.size()), target, v1.data(), v2.data(), bv.data()));
    }
  }
  // Eigenvalues ascend, so the negative ones and their vectors are the leading entries of w and
  // the leading columns of A.
  if (negative > 0) ncvxqp_handle_negativeeigenval_terms(b, negative, k, vars.data(), w.get(), A.get(), s, target);
  return 1;
}

// A result of 0 leaves the objective to the term-by-term treatment. Maximising is handled as
// minimising the negated part, hence s = -1.
int ncvxqp_specrelax_obj(Builder& b) {
  if (b.zq->eff.blasoption != kBlasPlatform || b.objConvex || b.zq->obj_type != 2) return 0;
  const int64_t terms = b.liveTerms(b.objFirst(), b.objEnd());
  if (terms < 1 || terms > kSpectralTermLimit) return 0;
  return spectralRelax(b, b.objFirst(), b.objEnd(), b.maximise ? -1.0 : 1.0, -1);
}

// The caller has already checked the row's type and term count. A lower bound turns the row
// around, so the split is made of the negated part.
int ncvxqp_specrelax_con_one(Builder& b, int i) {
  if (b.zq->eff.blasoption != kBlasPlatform) return 0;
  return spectralRelax(b, b.conFirst(i), b.conEnd(i), b.conLo(i) ? -1.0 : 1.0, i);
}

// Objective terms that could make the relaxed objective unbounded.
int ncvxqp_checkunbddterms_obj(Builder& b) {
  int marked = 0;
  for (int64_t t = b.objFirst(); t < b.objEnd(); ++t) {
    if (b.removed(t)) continue;
    const double q = b.coef(t);
    const int i = b.quad->rows[t], j = b.quad->cols[t];
    const bool li = b.finLo(b.xl(i)), ui = b.finUp(b.xu(i)), lj = b.finLo(b.xl(j)), uj = b.finUp(b.xu(j));
    bool mark = false;
    // The objective pushes w down, so w needs an inequality from below, which takes both lower or
    // both upper bounds. x_i >= 0 and x_j >= 0 suffice without upper bounds.
    if ((!b.maximise && q > 0) || (b.maximise && q < 0)) {
      mark = !((li && lj) || (ui && uj));
    } else if (q != 0) {
      // Here w is pushed up and needs a limit from above: the lower bound of one variable together
      // with the upper bound of the other.
      mark = (!li || !uj) && (!ui || !lj);
    }
    b.unbounded[size_t(t)] = mark;
    marked += mark;
  }
  return marked;
}

// Diagonal terms of the right sign that the relaxation keeps.
int ncvxqp_get_psdterms(Builder& b) {
  int kept = 0;
  auto keep = [&](int64_t t, bool ok) {
    if (!b.removed(t) && b.diagonal(t) && ok) {
      b.retained[size_t(t)] = 1;
      ++kept;
    }
  };
  if (!b.objConvex && !b.objRelaxed) {
    // A square with a positive coefficient is convex when minimising, one with a negative
    // coefficient is concave and fits maximising.
    for (int64_t t = b.objFirst(); t < b.objEnd(); ++t) keep(t, b.maximise ? b.coef(t) < 0 : b.coef(t) > 0);
  }
  for (int i = 0; i < b.m; ++i) {
    if (b.conConvex[size_t(i)] || b.conRelaxed[size_t(i)]) continue;
    for (int64_t t = b.conFirst(i); t < b.conEnd(i); ++t) {
      // The same idea for rows: a positive square suits an upper bound and a negative square a
      // lower bound.
      keep(t, (b.conUp(i) && b.coef(t) > 0) || (b.conLo(i) && b.coef(t) < 0));
    }
  }
  return kept;
}

// True if either variable lacks a bound on either side, which leaves the McCormick set incomplete.
// Needs a term that is not removed.
bool termUnbounded(const Builder& b, int64_t t) { return !b.bounded(b.quad->rows[t]) || !b.bounded(b.quad->cols[t]); }

int ncvxqp_get_numpenterms_obj(Builder& b) {
  int turned = 0;
  for (int64_t t = b.objFirst(); t < b.objEnd(); ++t) {
    // The status test comes first because removed terms stay kKept, which keeps their negative
    // indices away from termUnbounded.
    if (b.status[size_t(t)] == kMcCormick && (b.strategy == 3 || termUnbounded(b, t))) {
      b.status[size_t(t)] = kPenalty;
      ++turned;
    }
  }
  return turned;
}

// Strategy 2 passes true and keeps McCormick for terms with full bounds; strategy 3 passes false
// and converts them all.
int ncvxqp_get_numpenterms_con(Builder& b, bool onlyUnbounded) {
  int turned = 0;
  for (int i = 0; i < b.m; ++i) {
    for (int64_t t = b.conFirst(i); t < b.conEnd(i); ++t) {
      if (b.status[size_t(t)] == kMcCormick && (!onlyUnbounded || termUnbounded(b, t))) {
        b.status[size_t(t)] = kPenalty;
        ++turned;
      }
    }
  }
  return turned;
}

// The four bound pairs of a McCormick inequality: (x_i bound, x_j bound),
// lower when false.
constexpr bool kPairs[4][2] = {{false, false}, {true, true}, {false, true}, {true, false}};

// Counts the rows that ncvxqp_form_rlt_ineq_one adds, without adding them. Both must use the same
// conditions, because the row statistics of ncvxqpBuildRelaxation rest on this number.
int ncvxqp_get_numrltineq(Builder& b) {
  int count = 0;
  for (size_t t = 0; t < b.status.size(); ++t) {
    if (b.status[t] != kMcCormick || b.diagonal(int64_t(t))) continue;
    const int i = b.quad->rows[t], j = b.quad->cols[t];
    for (const auto& p : kPairs) {
      const double bi = p[0] ? b.xu(i) : b.xl(i), bj = p[1] ? b.xu(j) : b.xl(j);
      const bool fi = p[0] ? b.finUp(bi) : b.finLo(bi), fj = p[1] ? b.finUp(bj) : b.finLo(bj);
      // A pair of two zero bounds becomes a bound on w and so adds no row.
      count += fi && fj && !(bi == 0 && bj == 0);
    }
  }
  return count;
}

// The McCormick inequalities of w = x_i * x_j.
void ncvxqp_form_rlt_ineq_one(Builder& b, int i, int j, int w) {
  // Each pair follows from the sign of (x_i - bi)(x_j - bj) with w put in for the product. For x_i
  // in [1, 3] and x_j in [2, 5], the lower pair gives w - 2x_i - x_j >= -2 and the pair (1, 5)
  // gives w - 5x_i - x_j <= -5. At (3, 5) that leaves w between 9 and 15, where the true product
  // is 15.
  for (int p = 0; p < 4; ++p) {
    const bool upI = kPairs[p][0], upJ = kPairs[p][1];
    const double bi = upI ? b.xu(i) : b.xl(i), bj = upJ ? b.xu(j) : b.xl(j);
    // A pair with a missing bound yields no inequality; the remaining pairs still hold on their
    // own.
    if (!(upI ? b.finUp(bi) : b.finLo(bi)) || !(upJ ? b.finUp(bj) : b.finLo(bj))) continue;
    const bool below = p < 2;  // w >= ... for the first two pairs, w <= ... for the others
    // With both bounds zero the row would read w >= 0 or w <= 0, so it is set as a bound on w.
    if (bi == 0 && bj == 0) {
      if (below) {
        b.chk(ZQ_set_var_lobnd(b.sub, w, 0.0));
      } else {
        b.chk(ZQ_set_var_upbnd(b.sub, w, 0.0));
      }
      continue;
    }
    const int row = b.addCon();
    b.entry(row, w, 1.0);
    b.entry(row, i, -bj);
    b.entry(row, j, -bi);
    if (below) {
      b.chk(ZQ_set_con_lobnd(b.sub, row, -bi * bj));
    } else {
      b.chk(ZQ_set_con_upbnd(b.sub, row, -bi * bj));
    }
  }
}

// New variables, their bounds, the McCormick and penalty rows of the terms
// of status 1 and 2, objective terms first.
void ncvxqp_form_newterms(Builder& b) {
  // The penalty must worsen the objective, so its weight is negative when maximising.
  const double p = b.maximise ? -b.objScale : b.objScale;
  auto form = [&](int64_t t, int con) {
    const int st = b.status[size_t(t)];
    if (st == kKept) return;
    const int i = b.quad->rows[t], j = b.quad->cols[t];
    const double q = b.coef(t);
    int w;
    if (i == j) {
      const double l = b.xl(i), u = b.xu(i);
      // Range of a square: x in [-3, 2] gives w in [0, 9], and x in [2, 5] gives [4, 25]. The
      // upper bound is set only when x is bounded on both sides.
      w = b.addVar(b.finLo(l) && l > 0 ? l * l : 0.0, b.bounded(i), std::max(l * l, u * u));
    } else {
      w = b.addVar(-kZqInfBound, false, 0.0);
    }
    if (con < 0) {
      b.objLinear(w, q);
    } else {
      b.entry(con, w, q);
    }
    if (st == kMcCormick) {
      // A diagonal term gets no rows; the bounds just set on w are its whole relaxation.
      if (i != j) ncvxqp_form_rlt_ineq_one(b, i, j, w);
      return;
    }
    double sigma;
    if (con < 0) {
      // sigma is chosen against the pull on w. Minimising with q >= 0 pulls w down, so sigma = 1
      // allows w <= x_i*x_j and the penalty charges for the gap.
      sigma = ((!b.maximise && q >= 0) || (b.maximise && q <= 0)) ? 1.0 : -1.0;
    } else {
      // For a row the pull comes from its bounds: an upper bound with q < 0, or a lower bound with
      // q > 0, favours a large w, so sigma = -1 requires w >= x_i*x_j.
      sigma = ((b.conUp(con) && q < 0) || (b.conLo(con) && q > 0)) ? -1.0 : 1.0;
    }
    const int row = b.addCon();
    b.chk(ZQ_add_con_quadratic_term(b.sub, row, i, j, sigma));
    b.entry(row, w, -sigma);
    b.chk(ZQ_set_con_lobnd(b.sub, row, 0.0));
    // Together with the linear part below this adds p * sigma * (x_i*x_j - w), which is zero when
    // w equals the product. Minimising with q = 2 and objScale = 4, w ends up with the coefficient
    // 2 - 4 = -2.
    b.chk(ZQ_add_obj_quadratic_term(b.sub, i, j, sigma * p));
    b.objLinear(w, -sigma * p);
  };
  for (int64_t t = b.objFirst(); t < b.objEnd(); ++t) form(t, -1);
  for (int i = 0; i < b.m; ++i) {
    for (int64_t t = b.conFirst(i); t < b.conEnd(i); ++t) form(t, i);
  }
}

// Adds the terms [first, end) that `take` selects to the objective (con -1)
// or to a constraint, with their model coefficients.
template <typename Take>
void addQuadTerms(Builder& b, int64_t first, int64_t end, int con, Take take) {
  std::vector<int> v1, v2;
  std::vector<double> c;
  for (int64_t t = first; t < end; ++t) {
    if (b.removed(t) || !take(t)) continue;
    v1.push_back(b.quad->rows[t]);
    v2.push_back(b.quad->cols[t]);
    // coef undoes the doubling of stored diagonal terms: 3x^2, stored as 6, is passed on as 3.
    c.push_back(b.coef(t));
  }
  if (c.empty()) return;
  if (con < 0) {
    b.chk(ZQ_add_obj_quadratic_struct(b.sub, int64_t(c.size()), v1.data(), v2.data(), c.data()));
  } else {
    b.chk(ZQ_add_con_quadratic_struct_one(b.sub, int64_t(c.size()), con, v1.data(), v2.data(), c.data()));
  }
}

void ncvxqp_add_posdefterms(Builder& b) {
  auto kept = [&](int64_t t) { return b.retained[size_t(t)] != 0; };
  addQuadTerms(b, b.objFirst(), b.objEnd(), -1, kept);
  // Row i of the model has the same index in the sub-context, so kept squares join the new
  // variables of their own row.
  for (int i = 0; i < b.m; ++i) addQuadTerms(b, b.conFirst(i), b.conEnd(i), i, kept);
}

// Steps before the first new variable: the model's variables, rows, bounds.
void copyModel(Builder& b) {
  ZQ_context* zq = b.zq;
  if (b.n > 0) {
    // Has to come before other variables are added: the model's variables then take the indices 0
    // to n - 1 and its index arrays can be passed on unchanged.
    b.chk(ZQ_add_vars(b.sub, b.n, nullptr));
    b.chk(ZQ_set_var_lobnds_all(b.sub, zq->app_xLoBnds));
    b.chk(ZQ_set_var_upbnds_all(b.sub, zq->app_xUpBnds));
  }
  if (b.m > 0) {
    b.chk(ZQ_add_cons(b.sub, b.m, nullptr));
    b.chk(ZQ_set_con_lobnds_all(b.sub, zq->con_lo_bnds));
    b.chk(ZQ_set_con_upbnds_all(b.sub, zq->con_up_bnds));
  }
  // The result serves as a start point, so tolerances a hundred times looser are enough.
  b.chk(ZQ_set_double_param(b.sub, ZQ_PARAM_FEASTOL, 100.0 * zq->opt.feastol));
  b.chk(ZQ_set_double_param(b.sub, ZQ_PARAM_OPTTOL, 100.0 * zq->opt.opttol));
}

double objectiveScale(const Builder& b) {
  double s = 0.0;
  bool any = false;
  for (int64_t t = b.objFirst(); t < b.objEnd(); ++t) {
    if (b.removed(t)) continue;
    // Uses the stored values, so a diagonal term counts double: 3x^2 enters as 6.
    s = std::max(s, std::fabs(b.quad->vals[t]));
    any = true;
  }
  if (b.lin) {
    for (int64_t k = 0; k < b.lin->obj_nnz; ++k) {
      s = std::max(s, std::fabs(b.lin->obj_coefs[k]));
      any = true;
    }
  }
  // An objective without linear or live quadratic terms gets the weight 1.
  return any ? s : 1.0;
}

double squaredRadius(const Builder& b) {
  double r2 = 0.0;
  for (int j = 0; j < b.n; ++j) {
    // One variable without a bound is enough to lose the radius. B then fails the R2 < B test that
    // decides about upper bounds on y.
    if (!b.bounded(j)) return b.B;
    const double r = std::max(std::fabs(b.xl(j)), std::fabs(b.xu(j)));
    // The bounds [-3, 2] and [0, 4] give 9 + 16 = 25.
    r2 += r * r;
  }
  return r2;
}

void decideConvexity(Builder& b) {
  ZQ_context* zq = b.zq;
  b.conConvex.assign(size_t(b.m), 0);
  if (b.strategy == 1 || zq->opt.convex == 0) return;  // convex 0: treat as not convex
  if (zq->obj_convex == 1) {
    b.objConvex = 1;
  } else if (zq->obj_convex < 0 && zq->obj_type == 2 && b.liveTerms(b.objFirst(), b.objEnd()) > 0) {
    ZqWork<int> iw(zq, 2 * int64_t(b.n));
    b.objConvex =
        quadTermsPosSemiDef(zq, b.quad, b.objFirst(), b.objEnd(), b.maximise ? 1 : 0, iw.get(), iw.get() + b.n);
  }
  if (!zq->pclass.is_qcqp || b.m == 0) return;
  // Without stored results the rows start at -1, which makes ncvxqp_checkpsd_con test them.
  for (int i = 0; i < b.m; ++i) b.conConvex[size_t(i)] = zq->con_convex ? zq->con_convex[i] : -1;
  ZqWork<int> iw(zq, 2 * int64_t(b.n));
  ncvxqp_checkpsd_con(b, b.conConvex.data(), iw.get());
}

void addLinearTerms(Builder& b) {
  const ZqLinear* lin = b.lin;
  if (!lin) return;
  std::vector<int> vars;
  std::vector<double> coefs;
  for (int64_t k = 0; k < lin->obj_nnz; ++k) {
    const double a = lin->obj_coefs[k];
    const int j = lin->obj_vars[k];
    const bool towardsLo = b.maximise ? a < 0 : a > 0;  // the objective improves as x_j falls
    // A linear term is left out when its variable has no bound in the direction in which the
    // objective improves, as it could make the relaxation unbounded: minimising 2x_j without a
    // lower bound on x_j is such a case.
    if (a == 0 || !(towardsLo ? b.finLo(b.xl(j)) : b.finUp(b.xu(j)))) continue;
    vars.push_back(j);
    coefs.push_back(a);
  }
  if (!coefs.empty()) b.chk(ZQ_add_obj_linear_struct(b.sub, int(coefs.size()), vars.data(), coefs.data()));
  if (lin->con_nnz > 0) b.chk(ZQ_add_con_linear_struct(b.sub, lin->con_nnz, lin->con_cons, lin->con_vars, lin->con_vals));
}

void build(Builder& b) {
  ZQ_context* zq = b.zq;
  copyModel(b);
  b.objScale = objectiveScale(b);
  decideConvexity(b);
  b.R2 = squaredRadius(b);
  b.conRelaxed.assign(size_t(b.m), 0);
  if (b.strategy == 4) {
    // The split runs before the terms get their status, because its result decides which parts are
    // still open. Its variables and rows thus come before those of single terms.
    b.objRelaxed = ncvxqp_specrelax_obj(b);
    if (zq->pclass.is_qcqp) {
      for (int i = 0; i < b.m; ++i) {
        const int64_t terms = b.liveTerms(b.conFirst(i), b.conEnd(i));
        if (b.conConvex[size_t(i)] || !b.conQuadratic(i) || b.conEquality(i) || terms < 1 ||
            terms > kSpectralTermLimit)
          continue;
        // If the split fails, the 0 stored here leaves the row to the term-by-term treatment
        // below.
        b.conRelaxed[size_t(i)] = ncvxqp_specrelax_con_one(b, i);
      }
    }
  }
  const bool objOpen = !b.objConvex && !b.objRelaxed;
  const size_t nq = size_t(std::max<int64_t>(b.quad->nnz, 0));
  b.status.assign(nq, kKept);
  b.retained.assign(nq, 0);
  b.unbounded.assign(nq, 0);
  if (objOpen) ncvxqp_checkunbddterms_obj(b);
  // Must run before the statuses are set, since a kept square gets no new variable.
  if (b.strategy >= 2) ncvxqp_get_psdterms(b);
  if (objOpen) {
    for (int64_t t = b.objFirst(); t < b.objEnd(); ++t) {
      // Strategies 1 and 4 have no penalty rows to hold such a term, so it is left out of the
      // objective. Strategies 2 and 3 keep it and penalise it further down.
      const bool dropped = (b.strategy == 1 || b.strategy == 4) && b.unbounded[size_t(t)];
      if (!b.removed(t) && !b.retained[size_t(t)] && !dropped) b.status[size_t(t)] = kMcCormick;
    }
  }
  for (int i = 0; i < b.m; ++i) {
    if (b.conConvex[size_t(i)] || b.conRelaxed[size_t(i)]) continue;
    for (int64_t t = b.conFirst(i); t < b.conEnd(i); ++t) {
      // Rows lose no terms: with missing bounds and no penalty, w just has fewer inequalities.
      if (!b.removed(t) && !b.retained[size_t(t)]) b.status[size_t(t)] = kMcCormick;
    }
  }
  if (b.strategy == 2 || b.strategy == 3) {
    ncvxqp_get_numpenterms_obj(b);
    ncvxqp_get_numpenterms_con(b, b.strategy == 2);
  }
  addLinearTerms(b);
  // Fills the collected objective terms and row entries, so the two blocks that pass them on must
  // follow.
  ncvxqp_form_newterms(b);
  if (!b.objNewCoefs.empty()) {
    // One coefficient per new variable: a penalised term contributes twice.
    std::vector<int> vars;
    std::vector<double> coefs;
    for (size_t k = 0; k < b.objNewVars.size(); ++k) {
      const auto at = std::find(vars.begin(), vars.end(), b.objNewVars[k]);
      if (at == vars.end()) {
        vars.push_back(b.objNewVars[k]);
        coefs.push_back(b.objNewCoefs[k]);
      } else {
        // A penalised objective term lists its w twice, once with q and once with the penalty, and
        // the two are summed here.
        coefs[size_t(at - vars.begin())] += b.objNewCoefs[k];
      }
    }
    b.chk(ZQ_add_obj_linear_struct(b.sub, int(vars.size()), vars.data(), coefs.data()));
  }
  if (!b.entCoefs.empty()) {
    b.chk(ZQ_add_con_linear_struct(b.sub, int64_t(b.entCoefs.size()), b.entCons.data(), b.entVars.data(),
                                   b.entCoefs.data()));
  }
  if (b.strategy >= 2) ncvxqp_add_posdefterms(b);
  auto all = [](int64_t) { return true; };
  for (int i = 0; i < b.m; ++i) {
    // Convex parts are passed on whole; their terms have status kKept and received no new
    // variables.
    if (b.conConvex[size_t(i)] && b.conQuadratic(i)) addQuadTerms(b, b.conFirst(i), b.conEnd(i), i, all);
  }
  if (b.objConvex) addQuadTerms(b, b.objFirst(), b.objEnd(), -1, all);
  b.chk(ZQ_set_obj_goal(b.sub, b.maximise ? 1 : 0));
  // The sub-solve gets the parent's full time limit, and the iteration limit below also bounds it.
  b.chk(ZQ_set_double_param(b.sub, ZQ_PARAM_MAXTIME_REAL, zq->opt.maxtime_real));
  b.chk(ZQ_set_int_param(b.sub, ZQ_PARAM_MAXIT, 1000));
}

// Frees the relaxation however the build ends (an allocation failure
// unwinds through here).
struct RelaxationGuard {
  // Setting this to null hands the relaxation over to the caller.
  ZqQcqpRelaxation* r;
  ~RelaxationGuard() {
    if (r) ncvxqpFreeRelaxation(r);
  }
};

}  // namespace

int ncvxqpBuildRelaxation(ZQ_context* zq, int strategy, ZqQcqpRelaxation* r) {
  *r = ZqQcqpRelaxation{};
  // -1 selects strategy 2: McCormick for terms with full bounds, penalties for the rest.
  if (strategy == -1) strategy = 2;
  // r has been cleared by now, so on this return it holds nothing to free.
  if (!zq->model || !zq->model->quad || strategy < 1 || strategy > 4) return 0;
  r->link = static_cast<ZqNestedLink*>(std::calloc(1, sizeof(ZqNestedLink)));
  if (!r->link) return 0;
  r->link->parent = zq;
  r->link->outmode = zq->opt.outmode;
  r->sub = zq->routines.new_subproblem(zq, cvxRelaxPuts, r->link, r->link, kZqKindQcqpRelax);
  if (!r->sub) {
    ncvxqpFreeRelaxation(r);
    return 0;
  }
  // From here on each early return frees sub and link; before this point that is done by hand.
  RelaxationGuard guard{r};
  Builder b{};
  b.zq = zq;
  b.sub = r->sub;
  b.quad = zq->model->quad;
  b.lin = zq->model->lin;
  b.strategy = strategy;
  b.n = zq->app_n;
  b.m = zq->app_m;
  b.B = zq->opt.bndrange;
  b.maximise = zq->obj_goal == 1;
  // New indices start behind the model's variables and rows, which copyModel adds first.
  b.nextVar = b.n;
  b.nextCon = b.m;
  build(b);
  if (b.failed) return 0;
  r->objRelaxed = b.objRelaxed;
  r->termVars = 0;
  for (const int st : b.status) r->termVars += st != kKept;
  // Each term that is not kept has one new variable, so the others come from the split: 5 new
  // variables with 3 such terms leave 2.
  r->eigenVars = b.nextVar - b.n - r->termVars;
  r->termRows = int(std::count(b.status.begin(), b.status.end(), int(kPenalty))) + ncvxqp_get_numrltineq(b);
  // What remains are the cone rows. This holds only while the McCormick count agrees with the rows
  // really added.
  r->coneRows = b.nextCon - b.m - r->termRows;
  guard.r = nullptr;
  return 1;
}

void ncvxqpFreeRelaxation(ZqQcqpRelaxation* r) {
  // sub goes first because it was created with link as its callback data. Clearing both pointers
  // lets a second call do nothing.
  if (r->sub) ZQ_free(&r->sub);
  std::free(r->link);
  r->sub = nullptr;
  r->link = nullptr;
}

// Returns 1 with the first app_n entries of x filled, or 0 with x untouched.
int ncvxqp_solveRelaxation(ZQ_context* zq, double* x) {
  ZqQcqpRelaxation r;
  if (!ncvxqpBuildRelaxation(zq, zq->eff.ncvx_qcqp_init, &r)) return 0;
  RelaxationGuard guard{&r};
  const int rc = ZQ_solve(r.sub);
  // Any nonzero code discards the point, whatever made the solve stop.
  if (rc != 0) return 0;
  int total = 0;
  ZQ_get_number_vars(r.sub, &total);
  // The solver returns the values of all variables, the added ones included, so the buffer has to
  // be longer than x.
  ZqWork<double> all(zq, total);
  if (ZQ_get_var_primal_values_all(r.sub, all.get()) != 0) return 0;
  std::copy(all.get(), all.get() + zq->app_n, x);
  return 1;
}
