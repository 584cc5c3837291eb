// The map from presolved constraint rows back to the host's constraints.
#include "runtime/con_map.h"

#include <algorithm>

#include "core/context.h"
#include "runtime/alloc.h"
#include "runtime/profile.h"
#include "options/option_rows.h"

namespace {

constexpr int kBndRange = 3;  // bound type of a constraint with two different finite bounds

}  // namespace

void zqFillPreAppConIndex(int app_m, const int* conIndex, const int* rangeIndex,
                          const int* bndType, int pre_m, int* map) {
  if (!conIndex) return;
  for (int i = 0; i < app_m; ++i) {
    const int j = conIndex[i];
    if (j < 0) continue;
    if (j < pre_m) map[j] = i;
    if (rangeIndex && bndType && bndType[i] == kBndRange) {
      const int j2 = rangeIndex[i];
      if (j2 >= 0 && j2 < pre_m) map[j2] = i;
    }
  }
}

void getPreAppConIndex(ZQ_context* zq, int** map) {
  const int pre_m = std::max(zq->pre_m, 0);
  zql_malloc_int(zq, map, pre_m);
  // The fill counts as a vector primitive: timed on the BLAS slot in debug mode.
  const bool timed = zq->opt.debug == optWord("debug", "problem");
  if (timed) startTimer(zq->profile, kZqWallBlas);
  std::fill(*map, *map + pre_m, -1);
  if (timed) stopTimer(zq->profile, kZqWallBlas);
  zqFillPreAppConIndex(zq->app_m, zq->app_to_pre_con, zq->app_to_pre_con2, zq->con_bnd_types,
                       pre_m, *map);
}
