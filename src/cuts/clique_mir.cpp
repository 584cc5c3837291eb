// Clique and mixed-integer rounding separators: they keep their call
// intervals and counters, which time the node pass, and add no cut; the
// root clique derivation counts its candidate rows and derives nothing.
#include <vector>

#include "core/context.h"
#include "cuts/row_set.h"
#include "cuts/separation.h"
#include "cuts/separators.h"
#include "runtime/profile.h"

namespace {

constexpr int kMaxCliqueRows = 10000;

bool mipTimeUp(ZQ_context* zq) {
  return cpuTimeReached(zq->profile, kZqCpuMip, zq->opt.mip_maxtimecpu) ||
         getElapsedTime(zq->profile, kZqWallMip) >= zq->opt.mip_maxtimereal;
}

int emptySeparator(ZQ_context* opts, ZqSepStats* s, const ZqSepRowSet* rows, int treeSearch) {
  if (!sepFrameEnter(opts, s, rows, treeSearch, true)) return 0;
  if (opts->opt.mip_skipfactor == -1) sepStatSet(s->interval, 32);
  return 0;
}

}  // namespace

int ZQ_cuts_callback_mir(ZQ_context* opts, ZQ_context* /*node*/, const double* /*x*/, const double* /*lambda*/,
                         void* /*unused*/, ZqCutPool* /*pool*/, ZqSepRowSet* rows, int treeSearch) {
  return emptySeparator(opts, &opts->mip.sep_stats[kZqSepMir], rows, treeSearch);
}

int ZQ_cuts_callback_clique(ZQ_context* opts, ZQ_context* /*node*/, const double* /*x*/, const double* /*lambda*/,
                            void* /*unused*/, ZqCutPool* /*pool*/, ZqSepRowSet* rows, int treeSearch) {
  return emptySeparator(opts, &opts->mip.sep_stats[kZqSepClique], rows, treeSearch);
}

int CUTSaddClique(ZQ_context* zq, const double* jacobianValues, int /*debugFlag*/, FILE* /*debugFile*/,
                  MipLc* /*store*/, int* examined, int* derived) {
  *examined = 0;
  *derived = 0;
  const int m = zq->app_m;
  if (m == 0) return -1;
  const int64_t nnz = zq->app_nnzJ;
  // per row: integer entries, -1 once a continuous entry excludes it
  std::vector<int> count(size_t(m), 0);
  for (int64_t t = 0; t < nnz; ++t) {
    if (mipTimeUp(zq)) return -1;
    const int i = zq->jac_index_cons[t];
    if (zq->con_types[i] != 1 || count[size_t(i)] < 0) continue;
    const int vt = zq->var_types[zq->jac_index_vars[t]];
    count[size_t(i)] = vt == 1 || vt == 2 ? count[size_t(i)] + 1 : -1;
  }
  std::vector<int> slot(size_t(m), -1);
  std::vector<int> start(1, 0);
  int rows = 0;
  for (int i = 0; i < m && rows < kMaxCliqueRows; ++i) {
    if (count[size_t(i)] <= 0) continue;
    slot[size_t(i)] = rows++;
    start.push_back(start.back() + count[size_t(i)]);
  }
  *examined = rows;
  // the candidates' entries, gathered for the clique detection
  std::vector<int> vars(size_t(start.back()));
  std::vector<double> vals(size_t(start.back()));
  std::vector<int> fill(start.begin(), start.end() - 1);
  for (int64_t t = 0; t < nnz; ++t) {
    if (mipTimeUp(zq)) return -1;
    const int c = slot[size_t(zq->jac_index_cons[t])];
    if (c < 0) continue;
    vars[size_t(fill[size_t(c)])] = zq->jac_index_vars[t];
    vals[size_t(fill[size_t(c)])] = jacobianValues[t];
    ++fill[size_t(c)];
  }
  sepStatSet(zq->mip.sep_stats[kZqSepClique].root_cuts, 0);
  return 0;
}
