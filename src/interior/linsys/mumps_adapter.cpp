// The adapter over the sequential sparse direct solver: coordinate arrays
// per analysis, nested-dissection orders from METIS handed over as given
// orders, the ordering trial, factorisation with inertia and the cure of a
// working-space shortage, solves and release.
#include "interior/linsys/mumps_adapter.h"

#include <dmumps_c.h>
#include <metis.h>

#include <algorithm>
#include <cstring>
#include <mutex>

#include "core/failure.h"
#include "runtime/alloc.h"

#define ICNTL(I) icntl[(I) - 1]
#define INFOG(I) infog[(I) - 1]
#define RINFOG(I) rinfog[(I) - 1]

namespace {

constexpr int kJobInit = -1, kJobEnd = -2, kJobAnalyse = 1, kJobFactor = 2, kJobSolve = 3;
constexpr int kUseCommWorld = -987654;
constexpr int kInitialRelaxation = 20;  // percent of the forecast working space

// The sequential solver keeps state at module level: calls from different
// threads (sub-solves of the meta-solvers run side by side) go one at a time.
std::mutex gSolverCalls;

void callSolver(DMUMPS_STRUC_C* id) {
  std::lock_guard<std::mutex> lock(gSolverCalls);
  dmumps_c(id);
}

}  // namespace

struct ZqMumpsAdapter {
  DMUMPS_STRUC_C id;
  int live;             // id holds an initialised instance
  int n;
  int64_t nnz;
  int* irn;             // [nnz] coordinate arrays of the current analysis
  int* jcn;
  int* order;           // [n] given order (nested dissection)
  int relaxation;       // ICNTL(14) in force for the pass
  int analyses, factorisations;
  int forceShortage;
  int ordering;         // ordering kept
  double forecast;
};

namespace {

void initInstance(DMUMPS_STRUC_C& id) {
  std::memset(&id, 0, sizeof id);
  id.comm_fortran = kUseCommWorld;
  id.par = 1;
  id.sym = 2;  // general symmetric (indefinite)
  id.job = kJobInit;
  callSolver(&id);
  id.ICNTL(1) = -1;
  id.ICNTL(2) = -1;
  id.ICNTL(3) = -1;
  id.ICNTL(4) = 0;
  id.ICNTL(13) = 1;  // no parallel root: the inertia covers every pivot
  id.ICNTL(24) = 1;  // null pivot detection
}

void endInstance(DMUMPS_STRUC_C& id) {
  id.job = kJobEnd;
  callSolver(&id);
}

// Nested-dissection order of the pattern (both triangles, no diagonal) by
// METIS, as MUMPS's given order: order[v] = position of v (1-based).
void metisOrder(ZQ_context* zq, const ZqMumpsAdapter* ad, int* order) {
  const int n = ad->n;
  ZqWork<int64_t> deg(zq, n + 1);
  for (int64_t k = 0; k < ad->nnz; ++k)
    if (ad->irn[k] != ad->jcn[k]) {
      ++deg[ad->irn[k] - 1];
      ++deg[ad->jcn[k] - 1];
    }
  ZqWork<int> xadj(zq, n + 1), perm(zq, n), iperm(zq, n);
  int64_t total = 0;
  for (int i = 0; i < n; ++i) {
    xadj[i] = int(total);
    total += deg[i];
  }
  xadj[n] = int(total);
  ZqWork<int> adj(zq, total), fill(zq, n);
  for (int i = 0; i < n; ++i) fill[i] = xadj[i];
  for (int64_t k = 0; k < ad->nnz; ++k) {
    const int i = ad->irn[k] - 1, j = ad->jcn[k] - 1;
    if (i == j) continue;
    adj[fill[i]++] = j;
    adj[fill[j]++] = i;
  }
  idx_t nv = n, opts[METIS_NOPTIONS];
  METIS_SetDefaultOptions(opts);
  opts[METIS_OPTION_NUMBERING] = 0;
  const int rc = METIS_NodeND(&nv, xadj.get(), adj.get(), nullptr, opts, perm.get(), iperm.get());
  if (rc == METIS_ERROR_MEMORY) throwAllocError(zq);
  for (int i = 0; i < n; ++i) order[i] = rc == METIS_OK ? iperm[i] + 1 : i + 1;
}

// Analysis of the pattern in `id` with the given ordering; returns INFOG(1).
int analyseWith(ZQ_context* zq, ZqMumpsAdapter* ad, DMUMPS_STRUC_C& id, int ordering,
                const ZqMumpsSettings& s) {
  id.n = ad->n;
  id.nnz = ad->nnz;
  id.irn = ad->irn;
  id.jcn = ad->jcn;
  id.ICNTL(8) = s.scaling ? 77 : 0;
  id.ICNTL(22) = s.outOfCore ? 1 : 0;
  id.ICNTL(14) = ad->relaxation;
  if (ordering == kMumpsOrderMetis) {
    zql_malloc_int(zq, &ad->order, ad->n);
    metisOrder(zq, ad, ad->order);
    id.perm_in = ad->order;
    id.ICNTL(7) = 1;
  } else {
    id.perm_in = nullptr;
    id.ICNTL(7) = 0;
  }
  id.job = kJobAnalyse;
  callSolver(&id);
  ++ad->analyses;
  if (id.INFOG(1) == -13) throwAllocError(zq);
  return id.INFOG(1);
}

}  // namespace

void mumpsEnsure(ZQ_context* zq, ZqMumpsAdapter** ad) {
  if (*ad) return;
  void* p = nullptr;
  zql_malloc(zq, &p, sizeof(ZqMumpsAdapter));
  *ad = static_cast<ZqMumpsAdapter*>(p);
  (*ad)->relaxation = kInitialRelaxation;
}

ZqMumpsResult mumpsAnalyse(ZQ_context* zq, ZqMumpsAdapter* ad, const ZqMumpsPattern& p,
                           const ZqMumpsSettings& s) {
  ZqMumpsResult r{};
  if (ad->live) {
    endInstance(ad->id);
    ad->live = 0;
  }
  const int n = p.n;
  const int64_t nnz = p.colStart64 ? p.colStart64[n] - 1 : int64_t(p.colStart32[n]) - 1;
  ad->n = n;
  ad->nnz = nnz;
  zql_malloc_int(zq, &ad->irn, std::max<int64_t>(nnz, 1));
  zql_malloc_int(zq, &ad->jcn, std::max<int64_t>(nnz, 1));
  for (int j = 0; j < n; ++j) {
    const int64_t b = p.colStart64 ? p.colStart64[j] : p.colStart32[j];
    const int64_t e = p.colStart64 ? p.colStart64[j + 1] : p.colStart32[j + 1];
    for (int64_t k = b - 1; k < e - 1; ++k) {
      ad->irn[k] = p.rowIdx64 ? int(p.rowIdx64[k]) : p.rowIdx32[k];
      ad->jcn[k] = j + 1;
    }
  }
  initInstance(ad->id);
  ad->live = 1;
  if (s.ordering != kMumpsOrderBest) {
    const int ord = s.ordering == kMumpsOrderAmd ? kMumpsOrderAmd : kMumpsOrderMetis;
    r.status = analyseWith(zq, ad, ad->id, ord, s);
    ad->ordering = ord;
  } else {
    // Both orderings; the smaller forecast wins, nested dissection on a tie.
    DMUMPS_STRUC_C trial;
    initInstance(trial);
    const int stAmd = analyseWith(zq, ad, trial, kMumpsOrderAmd, s);
    const int stNd = analyseWith(zq, ad, ad->id, kMumpsOrderMetis, s);
    const bool amdWins =
        stAmd >= 0 && (stNd < 0 || trial.RINFOG(1) < ad->id.RINFOG(1));
    if (amdWins) {
      endInstance(ad->id);
      ad->id = trial;
      ad->ordering = kMumpsOrderAmd;
      r.status = stAmd;
    } else {
      endInstance(trial);
      ad->ordering = kMumpsOrderMetis;
      r.status = stNd;
    }
  }
  ad->forecast = ad->id.RINFOG(1);
  r.forecast = ad->forecast;
  r.ordering = ad->ordering;
  return r;
}

ZqMumpsResult mumpsFactor(ZQ_context* zq, ZqMumpsAdapter* ad, const double* values) {
  ZqMumpsResult r{};
  DMUMPS_STRUC_C& id = ad->id;
  id.a = const_cast<double*>(values);  // read only by the solver
  for (;;) {
    id.ICNTL(14) = ad->relaxation;
    int st;
    if (ad->forceShortage) {
      ad->forceShortage = 0;
      st = -9;
    } else {
      id.job = kJobFactor;
      callSolver(&id);
      ++ad->factorisations;
      st = id.INFOG(1);
    }
    if (st == -8 || st == -9) {
      ad->relaxation = ad->relaxation * 2 + 20;  // kept for the rest of the pass
      continue;
    }
    if (st == -13) throwAllocError(zq);
    r.status = st < 0 ? st : 0;
    break;
  }
  r.negative = id.INFOG(12);
  r.nullPivots = id.INFOG(28);
  r.forecast = ad->forecast;
  r.ordering = ad->ordering;
  return r;
}

ZqMumpsResult mumpsSolve(ZQ_context* zq, ZqMumpsAdapter* ad, double* rhs) {
  ZqMumpsResult r{};
  DMUMPS_STRUC_C& id = ad->id;
  id.rhs = rhs;
  id.nrhs = 1;
  id.lrhs = ad->n;
  id.job = kJobSolve;
  callSolver(&id);
  if (id.INFOG(1) == -13) throwAllocError(zq);
  r.status = id.INFOG(1) < 0 ? id.INFOG(1) : 0;
  return r;
}

void mumpsRelease(ZqMumpsAdapter** ad) {
  if (!*ad) return;
  ZqMumpsAdapter* a = *ad;
  if (a->live) endInstance(a->id);
  zql_free_int(&a->irn);
  zql_free_int(&a->jcn);
  zql_free_int(&a->order);
  void* p = a;
  zql_free(&p);
  *ad = nullptr;
}

int mumpsAnalyses(const ZqMumpsAdapter* ad) { return ad ? ad->analyses : 0; }
int mumpsOrder(const ZqMumpsAdapter* ad) { return ad ? ad->n : 0; }
int mumpsFactorisations(const ZqMumpsAdapter* ad) { return ad ? ad->factorisations : 0; }
int mumpsWorkspaceRelaxation(const ZqMumpsAdapter* ad) { return ad ? ad->relaxation : 0; }
void mumpsForceShortage(ZqMumpsAdapter* ad) { ad->forceShortage = 1; }
