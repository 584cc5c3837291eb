/*
 * Decides how a branch-and-bound node is split and learns from the children already solved.
 * Objective changes become per-unit rates for each variable and direction, and the variable choice
 * combines these into a score when the branching rule asks for it. A node can also be split on a
 * whole group of variables, of which each child fixes one part to 0. Once a variable is fixed, its
 * groups may fix further members. The bound arrays lo and up carry the node's state: a variable
 * with equal bounds is settled and is passed over by the choices. Pseudo-costs need constructing
 * and initialising before their scores mean anything.
 */
#include "mip/bnb/bnb_branch.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "core/bounds.h"
#include "core/context.h"
#include "options/mip_values.h"
#include "options/option_rows.h"
#include "runtime/alloc.h"
#include "treesearch/search/gub.h"

namespace {

// Types 1 and 2 both count as integer; the guided dive below treats 2 as binary. Without a type
// array every variable is continuous.
bool isIntVar(const ZQ_context* zq, int j) {
  return zq->var_types && (zq->var_types[j] == 1 || zq->var_types[j] == 2);
}
// Tests the distance to the nearest integer on either side: 2.9995 passes with t = 0.001 because
// the ceiling is 0.0005 away.
bool integralWithin(double v, double t) { return v - std::floor(v) <= t || std::ceil(v) - v <= t; }
bool fixedAt(const double* lo, const double* up, int j) { return lo[j] == up[j]; }

}  // namespace

// ---- Pseudo-costs -------------------------------------------------------

void PseudoCostsConstruct(ZQ_context* zq, ZqPseudoCosts** out) {
  zql_malloc(zq, reinterpret_cast<void**>(out), sizeof(ZqPseudoCosts));
  ZqPseudoCosts* pc = *out;
  pc->zq = zq;
  pc->n = zq->app_n;
  // A negative average means that no gain has been recorded yet.
  pc->average = -1.0;
  // At least one element is requested, so a problem without variables still gets valid arrays.
  const int len = std::max(pc->n, 1);
  zqAlloc(zq, &pc->down_value, len);
  zqAlloc(zq, &pc->up_value, len);
  zqAlloc(zq, &pc->down_sum, len);
  zqAlloc(zq, &pc->up_sum, len);
  zqAlloc(zq, &pc->down_count, len);
  zqAlloc(zq, &pc->up_count, len);
}

void PseudoCostsDestruct(ZqPseudoCosts* pc) {
  if (!pc) return;
  zqFree(&pc->down_value);
  zqFree(&pc->up_value);
  zqFree(&pc->down_sum);
  zqFree(&pc->up_sum);
  zqFree(&pc->down_count);
  zqFree(&pc->up_count);
  zql_free(reinterpret_cast<void**>(&pc));
}

// Starts both directions from the gradient magnitude, or from 0 without a gradient; continuous
// variables get -1. The counts stay as they are, so these figures are mere estimates that the
// first recorded gain replaces.
void PseudoCostsInit(const double* g, ZqPseudoCosts* pc) {
  for (int j = 0; j < pc->n; ++j) {
    const double v = isIntVar(pc->zq, j) ? std::fabs(g ? g[j] : 0.0) : -1.0;
    pc->down_value[j] = pc->up_value[j] = v;
  }
  pc->initialised = 1;
}

// Keeps a running mean per direction: down gains 4 and 8 give sum 12, count 2 and value 6. Other
// values of dir record nothing but still refresh the average.
void PseudoCostsRecord(ZqPseudoCosts* pc, int j, int dir, double g) {
  if (dir == 1) {
    pc->down_sum[j] += g;
    pc->down_count[j] += 1;
    pc->down_value[j] = pc->down_count[j] == 1 ? g : pc->down_sum[j] / pc->down_count[j];
  } else if (dir == 2) {
    pc->up_sum[j] += g;
    pc->up_count[j] += 1;
    pc->up_value[j] = pc->up_count[j] == 1 ? g : pc->up_sum[j] / pc->up_count[j];
  }
  double sum = 0.0;
  int count = 0;
  // Each direction with records weighs the same, however many it has: a down value of 6 from two
  // gains and an up value of 3 from one average to 4.5. The whole array is scanned on each call.
  for (int k = 0; k < pc->n; ++k) {
    if (pc->down_count[k] > 0) sum += pc->down_value[k], ++count;
    if (pc->up_count[k] > 0) sum += pc->up_value[k], ++count;
  }
  if (count == 0) {
    pc->average = -1.0;
    return;
  }
  pc->average = sum / count;
  if (pc->average < 0.0) return;
  // Directions without records take the new average, overwriting the gradient estimate or an
  // earlier average. Recorded values are left alone.
  for (int k = 0; k < pc->n; ++k) {
    if (!isIntVar(pc->zq, k)) continue;
    if (pc->down_count[k] == 0) pc->down_value[k] = pc->average;
    if (pc->up_count[k] == 0) pc->up_value[k] = pc->average;
  }
}

// Turns one solved child into a gain per unit of distance. With parent value 2.5, down bound 2 and
// an objective going from 10 to 13, the gain is 3 / 0.5 = 6. The absolute change makes the sign of
// the objective irrelevant.
void PseudoCostsUpdate(ZqPseudoCosts* pc, int j, int dir, double xParent, double branchLo, double branchUp,
                       double childObj, double parentObj) {
  if (!pc || j < 0 || (dir != 1 && dir != 2)) return;
  const double delta = std::fabs(childObj - parentObj);
  const double range = pc->zq->opt.bndrange;
  if (dir == 1) {
    const double dist = xParent - branchUp;
    // A distance of 0 or less means the bound did not cut off the parent value, and it would also
    // spoil the division. Bounds at or beyond bndrange count as infinite and are not recorded.
    if (dist > 0.0 && branchUp < range) PseudoCostsRecord(pc, j, 1, delta / dist);
  } else {
    const double dist = branchLo - xParent;
    if (dist > 0.0 && branchLo > -range) PseudoCostsRecord(pc, j, 2, delta / dist);
  }
}

int PseudoCostsGetCount(const ZqPseudoCosts* pc, int j, int dir) {
  return dir == 1 ? pc->down_count[j] : pc->up_count[j];
}
double PseudoCostsGetValue(const ZqPseudoCosts* pc, int j, int dir) {
  return dir == 1 ? pc->down_value[j] : pc->up_value[j];
}

// up and down are the distances to the next integer each way. The smaller estimated change counts
// double, which favours variables that move both children: x = 2.25 with down value 4 and up value
// 2 gives d = 1, u = 1.5 and score 3.5.
double PseudoCostsGetScore(double up, double down, const ZqPseudoCosts* pc, int j) {
  const double d = down * pc->down_value[j];
  const double u = up * pc->up_value[j];
  return 2.0 * std::min(d, u) + std::max(d, u);
}

void PseudoCostsDump(FILE* file, const ZqPseudoCosts* pc, const char* title) {
  if (!file || !pc) return;
  std::fprintf(file, "--- BEGIN DUMP of MINLP pseudo-costs -----------------\n");
  if (title && *title) std::fprintf(file, "%s\n", title);
  for (int k = 0; k < pc->n; ++k) {
    std::fprintf(file, "var=%6d  Down value = %24.16e (%4d), Up value = %24.16e (%4d).\n", k, pc->down_value[k],
                 pc->down_count[k], pc->up_value[k], pc->up_count[k]);
  }
  std::fflush(file);
}

// ---- Ranges ---------------------------------------------------------------

int SEQBNBbranchRanges(double v, double lo, double up, double* downUp, double* upLo) {
  // For a fractional v the floor ends the down child and the ceiling starts the up child: 2.6 in
  // [0, 5] gives 2 and 3.
  double d = std::max(lo, std::floor(v));
  double e = std::min(up, std::ceil(v));
  // An integral v would put the same integer in both children, so one end moves by 1. In [0, 5], v
  // = 3 gives 3 and 4, while v = 5 has no room above and gives 4 and 5. The clamps afterwards keep
  // both ends within the bounds.
  if (d == e) {
    if (d != lo && up == e) {
      d -= 1.0;
    } else {
      e += 1.0;
    }
    d = std::max(lo, d);
    e = std::min(up, e);
  }
  *downUp = d;
  *upLo = e;
  return lo <= d && e <= up ? 1 : 0;
}

// Supplies a branching value from the bounds: the midpoint when both are finite, the finite one
// when only one is, and the clamped relaxation value when neither is. The midpoint is not rounded,
// so 2 and 5 give 3.5.
double SEQBNBfailedNodeValue(double lo, double up, double relaxValue) {
  const bool loInf = lo <= -kZqInfBound, upInf = up >= kZqInfBound;
  if (loInf && upInf) return std::min(std::max(relaxValue, lo), up);
  if (loInf) return up;
  if (upInf) return lo;
  return lo + (up - lo) * 0.5;
}

// ---- Choice ---------------------------------------------------------------

int SEQBNBgubImplications(ZQ_context* zq, const MinlpGubType* gub, int j, double* lo, double* up) {
  if (zq->opt.mip_implications == optWord("mip_implications", "no") || lo[j] != up[j]) return 0;
  const double v = lo[j];
  if (v != 0.0 && v != 1.0) return 0;
  int fixings = 0, cur = -1;
  // Only the groups containing j are visited. Members fixed here are not followed into their own
  // other groups; that takes a further call for each of them.
  for (int k = GUBiterNextGubWithVar(gub, j, &cur); k >= 0; k = GUBiterNextGubWithVar(gub, j, &cur)) {
    int vc = -1, candidates = 0, last = -1;
    for (int e = GUBiterNextVar(gub, k, &vc); e >= 0; e = GUBiterNextVar(gub, k, &vc)) {
      if (e == j || fixedAt(lo, up, e)) continue;
      if (v == 1.0) {
        // With j at 1 the other free members of the group go to 0. One whose lower bound is above
        // 0 keeps its bounds and is not counted.
        if (lo[e] <= 0.0) {
          lo[e] = up[e] = 0.0;
          ++fixings;
        }
      } else {
        ++candidates;
        last = e;
      }
    }
    if (v == 0.0 && GUBisEquality(gub, k) && candidates == 1 && up[last] >= 1.0) {
      lo[last] = up[last] = 1.0;
      ++fixings;
    }
  }
  return fixings;
}

int SEQBNBnoRelax(ZQ_context* zq, const double* lo, const double* up, double* guide) {
  if (zq->opt.mip_terminate != kZqTerminateDive) return 0;
  // The loop only looks for the first unfixed integer variable, and both exits inside it depend on
  // the strategy and not on j. If there is none, the result is 0 and *guide stays unchanged.
  for (int j = 0; j < zq->app_n; ++j) {
    if (!isIntVar(zq, j) || fixedAt(lo, up, j)) continue;
    const int h = zq->opt.mip_heuristic_strategy;
    // "basic" gives 1 whatever *guide holds; "advanced" does so below 2.0 and "extensive" below
    // 0.33. Otherwise *guide restarts from 0 and the result is 0.
    if (h == optWord("mip_heuristic_strategy", "basic") || (h == optWord("mip_heuristic_strategy", "advanced") && *guide < 2.0) ||
        (h == optWord("mip_heuristic_strategy", "extensive") && *guide < 0.33)) {
      return 1;
    }
    *guide = 0.0;
    return 0;
  }
  return 0;
}

int SEQBNBchooseGub(ZQ_context* zq, const MinlpGubType* gub, const double* x, const double* lo, const double* up,
                    ZqBranchChoice* out) {
  if (zq->opt.mip_gub_branch == optWord("mip_gub_branch", "no")) return 0;
  const int count = GUBgetNumberGubs(gub);
  const double tol = zq->opt.mip_integer_tol;
  int best = -1, bestLen = 0, bestFrac = 0;
  for (int g = 0; g < count; ++g) {
    if (!GUBisEquality(gub, g)) continue;
    int len = 0, frac = 0, cur = -1;
    for (int h = GUBiterNextVar(gub, g, &cur); h >= 0; h = GUBiterNextVar(gub, g, &cur)) {
      if (fixedAt(lo, up, h)) continue;
      ++len;
      if (!integralWithin(x[h], tol)) ++frac;
    }
    // Two fractional members are needed so that each side of the split gets one. Both children
    // then exclude the current x, since each fixes a nonzero member to 0.
    if (frac <= 1) continue;
    // The number of free members decides first and the fractional count only breaks ties: 6 free
    // with 2 fractional beats 5 free with 4. Full ties keep the earlier group.
    if (best < 0 || len > bestLen || (len == bestLen && frac > bestFrac)) {
      best = g;
      bestLen = len;
      bestFrac = frac;
    }
  }
  // bestLen is the largest length among the candidates, so this rejects them all when none has
  // more than three free members. `out` is untouched on this path.
  if (best < 0 || bestLen <= 3) return 0;
  // Members into A (fixed to 0 in the second child) and B (fixed to 0 in the
  // first): the first fractional member to A, the second to B, the others
  // to the smaller side (A on a tie).
  int sizeA = 0, sizeB = 0, fracSeen = 0, cur = -1;
  // Free members with values 0.5, 0, 0.5, 0 go to A, B, B, A: the first is fractional, the second
  // fills the smaller side, the third is the second fractional one, and the last meets sizes A 1
  // and B 2.
  for (int h = GUBiterNextVar(gub, best, &cur); h >= 0; h = GUBiterNextVar(gub, best, &cur)) {
    if (fixedAt(lo, up, h)) continue;
    bool toB;
    if (fracSeen < 2 && !integralWithin(x[h], tol)) {
      toB = fracSeen == 1;
      ++fracSeen;
    } else {
      toB = sizeB < sizeA;
    }
    if (toB) out->set0[sizeB++] = h;
    else out->set1[sizeA++] = h;
  }
  out->kind = 2;
  out->gub = best;
  out->size0 = sizeB;  // first child: B fixed to 0
  out->size1 = sizeA;  // second child: A fixed to 0
  return 1;
}

// Tries the rules in order: priorities, guided dive, pseudo-cost score, then largest
// fractionality. Priorities and scores fall through when they find no candidate, but the guided
// dive ends the search either way. The result is 1 with *var and *value set, or 0 with both
// untouched.
int SEQBNBchooseVariable(ZQ_context* zq, const double* x, const double* lo, const double* up,
                         const ZqPseudoCosts* pc, double (*guideDist)(const void*, int, double),
                         const void* guideUser, int* var, double* value) {
  const ZqOptions& o = zq->opt;
  const int n = zq->app_n;
  // Priorities.
  const int* prio = zq->mip.branch_priorities;
  if (zq->mip.num_branch_priorities > 0 && prio) {
    int best = -1;
    for (int j = 0; j < n; ++j) {
      // Only positive priorities compete, and the variable must be fractional at x. Equal
      // priorities keep the lowest index.
      if (!isIntVar(zq, j) || prio[j] <= 0 || fixedAt(lo, up, j) || integralWithin(x[j], o.mip_integer_tol)) continue;
      if (best < 0 || prio[j] > prio[best]) best = j;
    }
    if (best >= 0) {
      *var = best;
      *value = x[best];
      return 1;
    }
  }
  if (o.mip_branchrule == kZqBranchDiveGuided) {
    int best = -1;
    double bestV = 0.0, bestD = 0.0;
    const int numGuides = zq->mip.guides ? zq->mip.num_guides : 0;
    // Keeps the best pair of variable and target value. A binary variable beats a general integer
    // whatever the distances; within one kind the smaller guideDist wins and ties keep the earlier
    // offer. The value 0 and values outside the rounded bounds are never taken.
    auto offer = [&](int j, double v, double l, double u) {
      if (v == 0.0 || v < l || v > u) return;
      const double d = guideDist(guideUser, j, v);
      const bool bin = zq->var_types[j] == 2;
      const bool bestBin = best >= 0 && zq->var_types[best] == 2;
      if (best < 0 || (!bestBin && bin) || (bin == bestBin && d < bestD)) {
        best = j;
        bestV = v;
        bestD = d;
      }
    };
    for (int j = 0; j < n; ++j) {
      if (!isIntVar(zq, j) || fixedAt(lo, up, j)) continue;
      // The slack absorbs rounding noise in the bounds: a lower bound of 2.000001 still rounds to
      // 2 and not to 3.
      const double l = std::ceil(lo[j] - 1e-5), u = std::floor(up[j] + 1e-5);
      if (u < l) continue;
      // Up to nine values, such as 0 to 8, are all offered. A wider range offers just the rounded
      // guide values and its two ends, which bounds the work per variable.
      if (u - l <= 8) {
        for (double v = l; v <= u; v += 1.0) offer(j, v, l, u);
      } else {
        for (int p = 0; p < numGuides; ++p) {
          offer(j, std::ceil(zq->mip.guides[p][j] - 1e-5), l, u);
          offer(j, std::floor(zq->mip.guides[p][j] + 1e-5), l, u);
        }
        offer(j, l, l, u);
        offer(j, u, l, u);
      }
    }
    if (best < 0) return 0;
    *var = best;
    *value = bestV;
    return 1;
  }
  if ((o.mip_branchrule == optWord("mip_branchrule", "pseudocost") || o.mip_branchrule == optWord("mip_branchrule", "strong")) && pc) {
    int best = -1;
    double bestScore = 0.0;
    for (int j = 0; j < n; ++j) {
      // This rule uses its own fixed tolerance of 1e-4 and not mip_integer_tol. "strong" is scored
      // here exactly like "pseudocost".
      if (!isIntVar(zq, j) || fixedAt(lo, up, j) || integralWithin(x[j], 1e-4)) continue;
      const double s = PseudoCostsGetScore(std::ceil(x[j]) - x[j], x[j] - std::floor(x[j]), pc, j);
      if (best < 0 || s > bestScore) {
        best = j;
        bestScore = s;
      }
    }
    if (best >= 0) {
      *var = best;
      *value = x[best];
      return 1;
    }
  }
  // There is no integrality tolerance here, and bestFrac starts below 0, so an unfixed variable
  // with an integral value can still be chosen. The result is 0 only when every integer variable
  // is fixed or there is none. A value of 2.5 scores 0.5 and beats 3.9 with about 0.1.
  int best = -1;
  double bestFrac = -1.0;
  for (int j = 0; j < n; ++j) {
    if (!isIntVar(zq, j) || fixedAt(lo, up, j)) continue;
    const double f = std::min(std::ceil(x[j]) - x[j], x[j] - std::floor(x[j]));
    if (f > bestFrac) {
      bestFrac = f;
      best = j;
    }
  }
  if (best < 0) return 0;
  *var = best;
  *value = x[best];
  return 1;
}
