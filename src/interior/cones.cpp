// Identification of second-order cone constraints in the presolved problem,
// the cone block data, the rewriting of L2-norm constraints as quadratics
// and the release of both.
#include "interior/cones.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/context.h"
#include "core/output.h"
#include "interior/barrier.h"
#include "presolve/maps.h"
#include "model/conic.h"
#include "model/linear_structure.h"
#include "model/model.h"
#include "model/quadratic_structure.h"
#include "options/option_rows.h"
#include "presolve/presolve.h"
#include "runtime/alloc.h"
#include "runtime/numeric.h"
#include "zoquel.h"

namespace {

// Finds the constraints of the presolved problem that have the shape of a second-order cone and
// prepares the barrier's data for them. identifySOConeCons maps application indices to presolved
// ones, gathers linear and quadratic terms and collects one record per cone. The records then fill
// the cone blocks in setSOConeConsStuff; with cone handling off they are dropped, and
// setConicAsQuadratic reads any L2-norm constraints from the model again. Both set-ups change the
// shared constraint types, and the cone blocks also lift lower bounds of head variables. The two
// free routines put these back by reading the block data, so they do that before clearing it.
constexpr double kUnitTol = 4.440892098500626e-16;  // 2^-51
// Written as the lower bound of a head variable whose zero bound the cone already implies.
constexpr double kMinusInf = -1.7976931348623157e308;

// Maps between the application's and the presolved problem.
struct Maps {
  std::vector<int> var;     // application variable -> presolved, -1 removed
  std::vector<int> con;     // application constraint -> presolved, -1 removed
  std::vector<int> inv;     // presolved constraint -> application
};

// Numbers the kept variables and constraints consecutively. With three constraints and the middle
// one removed, con becomes 0, -1, 1.
Maps buildMaps(const ZQ_context* zq) {
  Maps m;
  m.var.assign(size_t(zq->app_n), -1);
  int k = 0;
  for (int i = 0; i < zq->app_n; ++i)
    if (!(zq->var_removed && zq->var_removed[i])) m.var[size_t(i)] = k++;
  const ZqPresolve* p = zq->presolve;
  m.con.assign(size_t(zq->app_m), -1);
  m.inv.assign(size_t(std::max(zq->pre_m, 0)), -1);
  int kept = 0;
  for (int j = 0; j < zq->app_m; ++j)
    if (!(zq->con_removed && zq->con_removed[j])) m.con[size_t(j)] = kept++;
  // Split constraints are numbered after the kept ones, replacing the index they had. If
  // constraint 0 of two kept ones is split, con[0] changes from 0 to 2, and presolved row 0 is
  // left with inverse -1. Users of inv must therefore test for a negative entry.
  int copies = kept;
  for (int j = 0; j < zq->app_m; ++j)
    if (p && p->l2_split && p->l2_split[j]) m.con[size_t(j)] = copies++;
  for (int j = 0; j < zq->app_m; ++j) {
    const int q = m.con[size_t(j)];
    // The upper test keeps the write inside inv, which has pre_m entries.
    if (q >= 0 && q < zq->pre_m) m.inv[size_t(q)] = j;
  }
  return m;
}

bool removed(const ZQ_context* zq, int v) { return zq->var_removed && zq->var_removed[v]; }

struct LinearTerm {
  int con, var;
  double coef;
};

// The linear constraint terms of the model (before a load the entries of
// linear kind, after it the leading linear part of the Jacobian list).
std::vector<LinearTerm> linearTerms(const ZQ_context* zq) {
  std::vector<LinearTerm> t;
  const ZqModel* mod = zq->model;
  const ZqJacList& j = mod->jac;
  const int64_t n = j.kinds ? j.total : (mod->lin ? mod->lin->con_nnz : 0);
  for (int64_t k = 0; k < n; ++k) {
    // While kinds exists the list mixes entry kinds and is filtered; without it, n already stops
    // at the linear part.
    if (j.kinds && j.kinds[k] != kEntryLinear) continue;
    t.push_back({j.cons[k], j.vars[k], j.vals[k]});
  }
  return t;
}

struct QuadTerm {
  int i, j;
  double q;
};

// Quadratic terms of every application constraint, in term order.
std::vector<std::vector<QuadTerm>> quadTerms(const ZQ_context* zq) {
  std::vector<std::vector<QuadTerm>> t(size_t(std::max(zq->app_m, 0)));
  const ZqModel* mod = zq->model;
  const ZqHessList& h = mod->hess;
  // After a load only the quadratic terms stay in the list (kinds gone).
  const int64_t n = h.kinds ? h.total : (mod->quad ? mod->quad->nnz : 0);
  for (int64_t k = 0; k < n; ++k) {
    if (h.kinds && h.kinds[k] != kEntryQuadratic) continue;
    const int o = h.owners[k];
    // Terms owned by something other than an application constraint are dropped, which also keeps
    // the index into t valid.
    if (o < 0 || o >= zq->app_m) continue;
    t[size_t(o)].push_back({h.rows[k], h.cols[k], h.vals[k]});
  }
  return t;
}

// Linear terms per presolved constraint (kept variable, nonzero coefficient).
std::vector<int> linearCounts(const ZQ_context* zq, const Maps& m,
                              const std::vector<LinearTerm>& lin) {
  std::vector<int> c(size_t(std::max(zq->pre_m, 0)), 0);
  for (const LinearTerm& t : lin) {
    const int p = m.con[size_t(t.con)];
    // setConicAsQuadratic reserves its linear slots from these counts and fills them under the
    // same tests. If the two drift apart, linear entries run into the slots of the norm entries.
    // Duplicate terms count separately in both places.
    if (p >= 0 && !removed(zq, t.var) && t.coef != 0.0) ++c[size_t(p)];
  }
  return c;
}

// Both conditions matter: the option alone does not guarantee that the factor array exists.
bool scaled(const ZQ_context* zq) {
  return zq->opt.scale != optWord("scale", "no") && zq->scale_factors != nullptr;
}

// Upper bound of presolved constraint p (unscaled) minus the application
// constraint's constant.
double headConstant(const ZQ_context* zq, int p, int app) {
  double up = zq->pre_con_up_bnds[p];
  // The bound is stored scaled but the constant is not, so the factor is taken out first. A stored
  // bound of 6 with factor 2 and constant 1 gives 6 / 2 - 1 = 2.
  if (scaled(zq)) up /= zq->scale_factors[p];
  return up - (zq->con_constants ? zq->con_constants[app] : 0.0);
}

void negativeBoundError(ZQ_context* zq, int app) {
  if (zq->con_names && zq->con_names[app])
    zql_printf(zq, "\nERROR: Constraint %s contains an L2 norm term with\n", zq->con_names[app]);
  else
    zql_printf(zq, "\nERROR: Constraint c[%d] contains an L2 norm term with\n", app);
  zql_printf(zq, "       a negative induced upper bound.\n");
}

// Records the failure in the context and hands the code back, so that a caller can return the
// result directly.
int failWith(ZQ_context* zq, int code) {
  zq->return_code = code;
  zq->request_code = 5;
  zq->sticky_error = 1;
  return code;
}

}  // namespace

// Resets the counts but frees no array and leaves identified alone. With K at 0, loops over the
// cones do nothing. recs may be null when there are no records to drop.
void clearSOConeCnts(ZQ_context* zq, std::vector<ZqConeRecord>* recs) {
  ZqConeData& c = zq->bar->cone;
  c.K = 0;
  c.N = 0;
  c.matNnz = 0;
  c.kktNnz = 0;
  if (recs) recs->clear();
}

namespace {

// The quadratic test over the constraint's terms (see the public wrapper).
int translateTerms(ZQ_context* zq, int appCon, const std::vector<QuadTerm>& terms,
                   ZqConeRecord* rec, const int* varMap, const int* conMap) {
  // Tightened lower bounds are preferred. Without any bounds a head cannot be shown to be
  // nonnegative, so the form is refused.
  const double* lo = zq->app_xLoTight ? zq->app_xLoTight : zq->app_xLoBnds;
  if (!lo) return 0;
  auto loOk = [&](int v) { return lo[v] >= 0.0; };
  // A term with a variable the presolve removed (at 0) counts for nothing.
  auto hasRemoved = [&](const QuadTerm& t) { return removed(zq, t.i) || removed(zq, t.j); };
  // The first pass only tests. Accepted are one or more positive squares with exactly one negative
  // term, which is either a square or a product of two different variables. The record is left
  // untouched when the answer is 0.
  int pos = 0, heads = 0;
  bool rotated = false;
  for (const QuadTerm& t : terms) {
    if (hasRemoved(t)) {
      // A removed variable with a nonzero value would leave a linear or constant remainder, and
      // the form would no longer be a pure cone.
      if ((removed(zq, t.i) && zq->app_x[t.i] != 0.0) || (removed(zq, t.j) && zq->app_x[t.j] != 0.0))
        return 0;
      continue;
    }
    if (t.q == 0.0) continue;
    if (t.i == t.j) {
      if (t.q > 0) {
        ++pos;
      } else {
        ++heads;
        // Without a nonnegative head, x1^2 - x2^2 <= 0 describes two opposite cones instead of
        // one.
        if (!loOk(t.i)) return 0;
      }
    } else {
      if (t.q > 0) return 0;
      ++heads;
      rotated = true;
      // Both factors must be nonnegative, because the head of a rotated cone is a multiple of
      // their sum.
      if (!loOk(t.i) || !loOk(t.j)) return 0;
    }
    // A second negative term is refused even when it repeats the same variable, since duplicates
    // are not merged.
    if (heads > 1) return 0;
  }
  if (heads == 0 || pos == 0) return 0;
  *rec = ZqConeRecord{};
  rec->constraint = conMap[appCon];
  int square = 0;
  bool unit = true;
  // The form counts as unit while each coefficient noted equals 1 within the tolerance; a rotated
  // cone ignores the flag.
  auto note = [&](double c) { unit = unit && equalFloats(c, 1.0, kUnitTol) != 0; };
  for (const QuadTerm& t : terms) {
    if (hasRemoved(t) || t.q == 0.0) continue;
    if (t.i == t.j && t.q > 0) {
      // Diagonal values are second derivatives, so the term is q/2 x^2: a stored 2 gives
      // coefficient 1, a stored 8 gives 2.
      const double c = std::sqrt(t.q / 2.0);
      rec->tailVars.push_back(varMap[t.i]);
      // A rotated cone keeps tail row 0 for the difference of its two factors, so its squares
      // start at row 1.
      rec->tailRowsOwned.push_back(square++ + (rotated ? 1 : 0));
      rec->tailCoefsOwned.push_back(c);
      note(c);
    } else if (t.i == t.j) {
      const double c = std::sqrt(-t.q / 2.0);
      rec->headVars.push_back(varMap[t.i]);
      rec->headCoefs.push_back(c);
      note(c);
    } else {
      // Uses r^2 a b = (r/2 (a + b))^2 - (r/2 (a - b))^2. The sum becomes the head and the
      // difference tail row 0. For a stored -4, r is 2, the head is a + b, the tail a - b, and the
      // difference of their squares is 4ab.
      const double r = std::sqrt(-t.q);
      // Sorting the two indices fixes the sign of the difference, which has no effect on the norm.
      const int a = std::min(varMap[t.i], varMap[t.j]), b = std::max(varMap[t.i], varMap[t.j]);
      rec->headVars.insert(rec->headVars.end(), {a, b});
      rec->headCoefs.insert(rec->headCoefs.end(), {r / 2, r / 2});
      rec->tailVars.insert(rec->tailVars.end(), {a, b});
      rec->tailRowsOwned.insert(rec->tailRowsOwned.end(), {0, 0});
      rec->tailCoefsOwned.insert(rec->tailCoefsOwned.end(), {r / 2, -r / 2});
    }
  }
  rec->kind = rotated ? kConeRotated : (unit ? kConeQuadUnit : kConeQuadScaled);
  // One coordinate for each square and one for the head, plus the difference in a rotated cone.
  // Two squares and a product give dimension 4.
  rec->dimension = pos + (rotated ? 2 : 1);
  rec->tailCount = int(rec->tailVars.size());
  rec->headCount = int(rec->headVars.size());
  // Taken after the last push_back, since growth would move the buffers. Moving the record keeps
  // these pointers valid, but a copy would still point into the buffers of its source, so records
  // have to be moved.
  rec->tailRows = rec->tailRowsOwned.data();
  rec->tailCoefs = rec->tailCoefsOwned.data();
  rec->headConstant = 0.0;
  return 1;
}

}  // namespace

// Tests the quadratic terms alone; linear terms, bounds and the constant are for the caller to
// check. Each call gathers the terms of all constraints again, which is why identifySOConeCons
// gathers them once and uses translateTerms.
int translateQuadToSOConeConsNewAPI(ZQ_context* zq, int appCon, ZqConeRecord* rec,
                                    const int* varMap, const int* conMap) {
  return translateTerms(zq, appCon, quadTerms(zq)[size_t(appCon)], rec, varMap, conMap);
}

// Returns 0 on success, -1 without a model, and otherwise the error code that was also stored in
// the context.
int identifySOConeCons(ZQ_context* zq) {
  ZqConeData& cd = zq->bar->cone;
  if (!zq->model) {
    clearSOConeCnts(zq, nullptr);
    return -1;
  }
  const ZqModel* mod = zq->model;
  const Maps maps = buildMaps(zq);
  const std::vector<LinearTerm> lin = linearTerms(zq);
  const std::vector<int> linCount = linearCounts(zq, maps, lin);
  const double inf = zq->opt.bndrange;
  std::vector<ZqConeRecord> recs;
  // Position in recs of the L2-norm cone on each presolved constraint, so that the linear terms
  // can find their record later.
  std::vector<int> coneOf(size_t(std::max(zq->pre_m, 0)), -1);
  auto fail = [&](int code) {
    clearSOConeCnts(zq, &recs);
    return failWith(zq, code);
  };
  if (mod->n_conic > 0) {
    std::vector<int> perCon(size_t(std::max(zq->pre_m, 0)), 0);
    for (int r = 0; r < mod->n_conic; ++r) {
      const int p = mod->conics[r]->con >= 0 ? maps.con[size_t(mod->conics[r]->con)] : -1;
      if (p >= 0) ++perCon[size_t(p)];
    }
    for (int r = 0; r < mod->n_conic; ++r) {
      const ZqConic* L = mod->conics[r];
      const int app = L->con;
      const int p = app >= 0 ? maps.con[size_t(app)] : -1;
      if (p < 0) continue;
      // A cone follows from one norm bounded from above. Two norms on the same constraint, or a
      // finite lower bound, do not fit that form and are rejected.
      if (perCon[size_t(p)] > 1 || zq->pre_con_lo_bnds[p] > -inf) return fail(ZQ_RC_BAD_CONSTRAINT);
      const double h = headConstant(zq, p, app);
      if (linCount[size_t(p)] == 0 && h < 0) {
        negativeBoundError(zq, app);
        return fail(ZQ_RC_INFEAS_CON_BOUNDS);
      }
      ZqConeRecord rec;
      rec.kind = kConeL2;
      rec.constraint = p;
      rec.dimension = L->n_coords + 1;
      rec.tailCount = int(L->nnz);
      for (int64_t k = 0; k < L->nnz; ++k) rec.tailVars.push_back(maps.var[size_t(L->vars[k])]);
      // These arrays are borrowed from the model and must stay in place until setSOConeConsStuff
      // has copied them.
      rec.tailRows = L->coords;
      rec.tailCoefs = L->coefs;
      rec.tailConstants = L->constants;
      rec.headVars.reserve(size_t(linCount[size_t(p)]));
      rec.headConstant = h;
      coneOf[size_t(p)] = int(recs.size());
      recs.push_back(std::move(rec));
    }
    for (const LinearTerm& t : lin) {
      const int p = maps.con[size_t(t.con)];
      if (p < 0 || coneOf[size_t(p)] < 0) continue;
      ZqConeRecord& rec = recs[size_t(coneOf[size_t(p)])];
      if (removed(zq, t.var)) {
        // A removed variable is fixed, so its term moves into the constant: a constant of 5 and a
        // term 2x with x fixed at 1 leave 3.
        rec.headConstant -= t.coef * zq->app_x[t.var];
      } else if (t.coef != 0.0) {
        rec.headVars.push_back(maps.var[size_t(t.var)]);
        // The constraint norm + a x <= h is read as norm <= h - a x, hence the changed sign.
        rec.headCoefs.push_back(-t.coef);
        ++rec.headCount;
      }
    }
  }
  const std::vector<std::vector<QuadTerm>> quads = quadTerms(zq);
  for (int p = 0; p < zq->pre_m; ++p) {
    const int app = maps.inv[size_t(p)];
    // Rows without an application constraint behind them, such as the old index of a split one,
    // are passed over.
    if (app < 0 || !zq->pre_con_types || zq->pre_con_types[p] != kStructQuadratic) continue;
    // The quadratic form is a cone only against zero: linear terms, a finite lower bound, a
    // nonzero upper bound or a constant each rule it out.
    if (linCount[size_t(p)] != 0 || zq->pre_con_lo_bnds[p] > -inf) continue;
    if (zq->pre_con_up_bnds[p] != 0.0) continue;
    if (zq->con_constants && zq->con_constants[app] != 0.0) continue;
    ZqConeRecord rec;
    if (translateTerms(zq, app, quads[size_t(app)], &rec, maps.var.data(), maps.con.data()))
      recs.push_back(std::move(rec));
  }
  // Set whether or not the cone blocks are used; K tells how many are in use.
  cd.identified = int(recs.size());
  if (!recs.empty())
    zql_printf(zq,
               recs.size() == 1
                   ? "\nZoquel identified %d second order cone constraint (after the presolve).\n"
                   : "\nZoquel identified %d second order cone constraints (after the presolve).\n",
               int(recs.size()));
  if (!recs.empty() && zq->opt.bar_conic_enable != optWord("bar_conic_enable", "none")) {
    setSOConeConsStuff(zq, recs);
    ZqConicQuad& q = zq->bar->coneQuad;
    // With cone blocks active the quadratic rewriting must appear empty, so that no constraint is
    // handled twice.
    q.count = 0;
    q.totalDim = 0;
    q.nnz = 0;
    return 0;
  }
  clearSOConeCnts(zq, &recs);
  // Quadratic cones simply stay quadratic constraints here, but L2-norm constraints need the
  // rewriting.
  if (mod->n_conic > 0) return setConicAsQuadratic(zq);
  return 0;
}

// Copies the records into flat arrays and empties recs. Cone i owns the coordinates offsets[i] up
// to offsets[i + 1], the head first.
void setSOConeConsStuff(ZQ_context* zq, std::vector<ZqConeRecord>& recs) {
  ZqConeData& c = zq->bar->cone;
  const int K = int(recs.size());
  zql_malloc_int(zq, &c.savedBound, std::max(zq->pre_n, 1));
  std::fill(c.savedBound, c.savedBound + zq->pre_n, 0);
  for (const ZqConeRecord& r : recs) {
    if (zq->pre_con_types) zq->pre_con_types[r.constraint] = kStructConic;
    if (zq->conType) zq->conType[r.constraint] = kConTypeCone;
    // An L2-norm cone has an expression as its head, so no single variable's bound follows from
    // it. In a rotated cone a + b >= |a - b| implies that both factors are nonnegative.
    const int heads = r.kind == kConeRotated ? 2 : (r.kind == kConeL2 ? 0 : 1);
    for (int h = 0; h < heads && h < r.headCount; ++h) {
      const int v = r.headVars[size_t(h)];
      // Only a bound of exactly 0 is lifted, so the flag is enough to restore it. A variable that
      // heads a second cone no longer matches here and keeps its flag.
      if (v >= 0 && zq->pre_xLoBnds[v] == 0.0) {
        zq->pre_xLoBnds[v] = kMinusInf;
        c.savedBound[v] = 1;
      }
    }
  }
  presolveSetBndInfo(zq);
  c.K = K;
  zql_malloc_int(zq, &c.kinds, std::max(K, 1));
  zql_malloc_int(zq, &c.cons, std::max(K, 1));
  zql_malloc_int(zq, &c.dims, std::max(K, 1));
  zql_malloc_int(zq, &c.offsets, K + 1);
  zql_malloc_int(zq, &c.conToCone, std::max(zq->pre_m, 1));
  std::fill(c.conToCone, c.conToCone + zq->pre_m, -1);
  c.offsets[0] = 0;
  c.matNnz = 0;
  int dmin = 0, dmax = 0;
  int64_t sumSq = 0;
  for (int i = 0; i < K; ++i) {
    const ZqConeRecord& r = recs[size_t(i)];
    c.kinds[i] = r.kind;
    c.cons[i] = r.constraint;
    c.dims[i] = r.dimension;
    c.conToCone[r.constraint] = i;
    // Dimensions 3 and 4 give offsets 0, 3, 7 and N = 7.
    c.offsets[i + 1] = c.offsets[i] + r.dimension;
    c.matNnz += r.tailCount + r.headCount;
    dmin = i == 0 ? r.dimension : std::min(dmin, r.dimension);
    dmax = std::max(dmax, r.dimension);
    sumSq += int64_t(r.dimension) * r.dimension;
  }
  c.N = c.offsets[K];
  const int64_t nnzA = std::max<int64_t>(c.matNnz, 1);
  zql_malloc_int(zq, &c.matCols, nnzA);
  zql_malloc_int(zq, &c.matRows, nnzA);
  zql_malloc_double(zq, &c.matVals, nnzA);
  zql_malloc_double(zq, &c.constants, std::max(c.N, 1));
  zql_malloc_double(zq, &c.jordanE, std::max(c.N, 1));
  zql_malloc_double(zq, &c.corrWork, 10 * int64_t(c.N) + 2 * int64_t(K) + 1);
  int64_t q = 0;
  for (int i = 0; i < K; ++i) {
    const ZqConeRecord& r = recs[size_t(i)];
    const int off = c.offsets[i];
    const int64_t q0 = q;
    for (int h = 0; h < r.headCount; ++h) {
      c.matCols[q] = r.headVars[size_t(h)];
      // The head terms share the first coordinate of the block; tail rows count from 0 and so
      // start one further on.
      c.matRows[q] = off;
      c.matVals[q++] = r.headCoefs[size_t(h)];
    }
    for (int t = 0; t < r.tailCount; ++t) {
      c.matCols[q] = r.tailVars[size_t(t)];
      c.matRows[q] = off + 1 + r.tailRows[t];
      c.matVals[q++] = r.tailCoefs[t];
    }
    c.constants[off] = r.headConstant;
    for (int d = 1; d < r.dimension; ++d)
      c.constants[off + d] = r.tailConstants ? r.tailConstants[d - 1] : 0.0;
    for (int d = 0; d < r.dimension; ++d) c.jordanE[off + d] = d == 0 ? 1.0 : 0.0;
    if (scaled(zq)) {
      const double s = zq->scale_factors[r.constraint];
      // Multiplying the L2-norm constraint by s multiplies its coordinates by s. The quadratic
      // kinds square their coordinates, so these take the root: with s = 4 the coefficients double
      // and the form grows fourfold.
      const double f = r.kind == kConeL2 ? s : std::sqrt(s);
      for (int64_t k = q0; k < q; ++k) c.matVals[k] *= f;
      for (int d = 0; d < r.dimension; ++d) c.constants[off + d] *= f;
    }
  }
  recs.clear();
  // Two cones of dimensions 3 and 10 are expanded, since 10 > 12 / 10 + 3 = 4 in integer division.
  // Two of dimension 3 are not: no dimension reaches 4, and 18 squares stay under 3 * 6 + 4 * 2 =
  // 26.
  c.expanded = (dmin >= 4) || (dmax >= 4 && dmax > (6 * K) / dmax + 3) ||
               sumSq > 3 * int64_t(c.N) + 4 * int64_t(K);
}

// Works in two passes over the L2-norm constraints: the first checks and counts, the second fills
// arrays of exactly the counted size.
int setConicAsQuadratic(ZQ_context* zq) {
  ZqConicQuad& q = zq->bar->coneQuad;
  const ZqModel* mod = zq->model;
  if (zq->opt.debug == optWord("debug", "problem") && zq->opt.outlev > 0)
    zql_printf(zq, "Reformulating conic constraints as quadratics.\n");
  const Maps maps = buildMaps(zq);
  const std::vector<LinearTerm> lin = linearTerms(zq);
  const std::vector<int> linCount = linearCounts(zq, maps, lin);
  const double inf = zq->opt.bndrange;
  std::vector<int> seen(size_t(std::max(zq->pre_m, 0)), 0);
  // Used only before the arrays are allocated, so resetting the counts is enough.
  auto fail = [&](int code) {
    q.count = 0;
    q.totalDim = 0;
    q.nnz = 0;
    return failWith(zq, code);
  };
  int count = 0, total = 0;
  int64_t nnz = 0;
  for (int r = 0; r < mod->n_conic; ++r) {
    const ZqConic* L = mod->conics[r];
    const int p = L->con >= 0 ? maps.con[size_t(L->con)] : -1;
    if (p < 0) continue;
    if (seen[size_t(p)] || zq->pre_con_lo_bnds[p] > -inf) return fail(ZQ_RC_BAD_CONSTRAINT);
    seen[size_t(p)] = 1;
    ++count;
    total += L->n_coords + 1;
    // Room for the norm's own entries and for the linear terms that form the head row.
    nnz += L->nnz + linCount[size_t(p)];
    if (linCount[size_t(p)] == 0 && headConstant(zq, p, L->con) < 0) {
      negativeBoundError(zq, L->con);
      return fail(ZQ_RC_INFEAS_CON_BOUNDS);
    }
  }
  q.count = count;
  q.totalDim = total;
  q.nnz = nnz;
  zql_malloc_int(zq, &q.cons, std::max(count, 1));
  zql_malloc_int(zq, &q.appCons, std::max(count, 1));
  zql_malloc_int(zq, &q.dims, std::max(count, 1));
  zql_malloc_int(zq, &q.offsets, count + 1);
  zql_malloc_int(zq, &q.conToBlock, std::max(zq->pre_m, 1));
  std::fill(q.conToBlock, q.conToBlock + zq->pre_m, -1);
  zql_malloc_int(zq, &q.entryVars, std::max<int64_t>(nnz, 1));
  zql_malloc_int(zq, &q.entryRows, std::max<int64_t>(nnz, 1));
  zql_malloc_double(zq, &q.entryVals, std::max<int64_t>(nnz, 1));
  zql_malloc_double(zq, &q.constants, std::max(total, 1));
  // Next free linear slot of each block. The linear terms arrive in model order, possibly mixed
  // between constraints, so each block needs its own cursor.
  std::vector<int64_t> nextLinear(size_t(std::max(count, 1)));
  int j = 0;
  int64_t e = 0;
  q.offsets[0] = 0;
  for (int r = 0; r < mod->n_conic; ++r) {
    const ZqConic* L = mod->conics[r];
    const int p = L->con >= 0 ? maps.con[size_t(L->con)] : -1;
    if (p < 0) continue;
    if (zq->pre_con_types) zq->pre_con_types[p] = kStructQuadratic;
    if (zq->conType) zq->conType[p] = kConTypeConeToQuad;
    q.conToBlock[p] = j;
    q.cons[j] = p;
    q.appCons[j] = L->con;
    q.dims[j] = L->n_coords + 1;
    q.offsets[j + 1] = q.offsets[j] + q.dims[j];
    nextLinear[size_t(j)] = e;
    // Linear slots come first in a block, then the norm entries. With 2 linear terms and 3 norm
    // entries starting at 0, the norm takes 2 to 4 and the next block starts at 5.
    e += linCount[size_t(p)];
    for (int64_t k = 0; k < L->nnz; ++k, ++e) {
      q.entryVars[e] = maps.var[size_t(L->vars[k])];
      q.entryRows[e] = q.offsets[j] + 1 + L->coords[k];
      q.entryVals[e] = L->coefs[k];
    }
    q.constants[q.offsets[j]] = headConstant(zq, p, L->con);
    for (int d = 0; d < L->n_coords; ++d)
      q.constants[q.offsets[j] + 1 + d] = L->constants ? L->constants[d] : 0.0;
    ++j;
  }
  for (const LinearTerm& t : lin) {
    const int p = maps.con[size_t(t.con)];
    if (p < 0 || q.conToBlock[p] < 0) continue;
    const int b = q.conToBlock[p];
    if (removed(zq, t.var)) {
      // The term of a fixed variable goes into the head constant and takes no slot, in line with
      // linearCounts.
      q.constants[q.offsets[b]] -= t.coef * zq->app_x[t.var];
    } else if (t.coef != 0.0) {
      const int64_t at = nextLinear[size_t(b)]++;
      q.entryVars[at] = maps.var[size_t(t.var)];
      q.entryRows[at] = q.offsets[b];
      q.entryVals[at] = -t.coef;
    }
  }
  if (scaled(zq))
    for (int b = 0; b < count; ++b) {
      const double s = zq->scale_factors[q.cons[b]];
      // Entries are picked by coordinate. The blocks' ranges do not overlap, so an entry is scaled
      // once.
      for (int64_t k = 0; k < e; ++k)
        if (q.entryRows[k] >= q.offsets[b] && q.entryRows[k] < q.offsets[b + 1]) q.entryVals[k] *= s;
      for (int d = q.offsets[b]; d < q.offsets[b + 1]; ++d) q.constants[d] *= s;
    }
  return 0;
}

// Undoes the markings of setSOConeConsStuff and releases the arrays. The loops need K, cons and
// savedBound, so they come before the counts are cleared and the memory is freed.
void freeSOConeConsStuff(ZQ_context* zq) {
  if (!zq->bar) return;
  ZqConeData& c = zq->bar->cone;
  for (int i = 0; i < c.K; ++i) {
    // L2-norm constraints keep the conic type, which is theirs without cone blocks too.
    if (c.kinds[i] != kConeL2 && zq->pre_con_types) zq->pre_con_types[c.cons[i]] = kStructQuadratic;
    if (zq->conType) zq->conType[c.cons[i]] = kConTypeUpper;
  }
  // A flag marks a bound that was exactly 0, so that value can be written back without having been
  // stored.
  if (c.savedBound)
    for (int v = 0; v < zq->pre_n; ++v)
      if (c.savedBound[v]) zq->pre_xLoBnds[v] = 0.0;
  clearSOConeCnts(zq, nullptr);
  presolveSetBndInfo(zq);
  for (int** p : {&c.kinds, &c.cons, &c.dims, &c.offsets, &c.matCols, &c.matRows, &c.conToCone,
                  &c.savedBound})
    zql_free_int(p);
  // coneVars and coneMults are left out because they refer to memory owned elsewhere.
  for (double** p : {&c.matVals, &c.constants, &c.jordanE, &c.sqrtVars, &c.scalingPoint,
                     &c.scalingDet, &c.sqrtScaling, &c.corrWork})
    zql_free_double(p);
}

void freeConicAsQuadratic(ZQ_context* zq) {
  if (!zq->bar) return;
  ZqConicQuad& q = zq->bar->coneQuad;
  // Constraints return to the conic type and a plain upper bound; this loop needs count and cons,
  // so it runs before both are reset.
  for (int b = 0; b < q.count; ++b) {
    if (zq->pre_con_types) zq->pre_con_types[q.cons[b]] = kStructConic;
    if (zq->conType) zq->conType[q.cons[b]] = kConTypeUpper;
  }
  q.count = 0;
  q.totalDim = 0;
  q.nnz = 0;
  for (int** p : {&q.cons, &q.appCons, &q.dims, &q.offsets, &q.entryVars, &q.entryRows,
                  &q.conToBlock})
    zql_free_int(p);
  for (double** p : {&q.entryVals, &q.constants}) zql_free_double(p);
}
