/*
 * Turns the counters and timers of a solve into a record that can be summed and written back.
 * Construction reads one context and counts one solve, the addition combines records field by
 * field, and write puts the totals into a context. Building two records from the same solve would
 * therefore count it twice. Times come from the context's profile, and counts from its query
 * functions.
 */
#include "treesearch/search/nlp_statistics.h"

#include <stdexcept>
#include <string>

#include "active/active_block.h"
#include "core/context.h"
#include "treesearch/framework/decimal.h"
#include "runtime/profile.h"
#include "treesearch/search/solution.h"

namespace zoquel {

namespace {

// Zero means success. Any other code becomes an exception that names the query, so a failed count
// query does not enter the sums as a number.
void checkQuery(int rc, char const* query) {
  if (rc != 0)
    throw std::runtime_error(std::string("Error in ZoquelNlpStatistics; function: '") + query +
                             "'; zoquel_return_code: '" + treesearch::decimal(rc) + "'.'");
}

long long countOf(int (*query)(ZQ_context*, int*), ZQ_context* ctx, char const* name) {
  int value = 0;
  checkQuery(query(ctx, &value), name);
  return value;
}

// Without a profile the time is reported as 0.
double wallTotal(ZQ_context const* ctx, int slot) { return ctx->profile ? double(ctx->profile->wall_total[slot]) : 0.0; }

}  // namespace

ZoquelNlpStatistics::ZoquelNlpStatistics(ZQ_context* ctx) {
  ContextReaders const& read = *context_readers_seam().load();
  solve_time = wallTotal(ctx, kZqWallMipPhaseFirst);
  // The negated test also catches a NaN. A missing profile gives 0 and so leads to the query as
  // well.
  if (!(solve_time > 0.0)) checkQuery(read.get_solve_time_real(ctx, &solve_time), "ZQ_get_solve_time_real");
  // Each record counts its solve either as an LP or as an NLP, not both. An LP that has no active
  // block still counts as a solve, with 0 iterations.
  if (ctx->pclass.is_lp == 1 && ctx->eff.algorithm == 3) {
    number_of_lp_iterations += ctx->act ? ctx->act->lp_iters : 0;
    number_of_lp_solves += 1;
  } else {
    int iterations = 0;
    read.get_number_iters(ctx, &iterations);
    number_of_nlp_iterations += iterations;
    number_of_nlp_solves += 1;
  }
  number_of_fc_evaluations += countOf(read.get_number_FC_evals, ctx, "ZQ_get_number_FC_evals");
  fc_evaluation_time += wallTotal(ctx, kZqWallEvalFC);
  number_of_ga_evaluations += countOf(read.get_number_GA_evals, ctx, "ZQ_get_number_GA_evals");
  ga_evaluation_time += wallTotal(ctx, kZqWallEvalGA);
  number_of_h_evaluations += countOf(read.get_number_H_evals, ctx, "ZQ_get_number_H_evals");
  h_evaluation_time += wallTotal(ctx, kZqWallEvalH);
  number_of_hv_evaluations += countOf(read.get_number_HV_evals, ctx, "ZQ_get_number_HV_evals");
}

ZoquelNlpStatistics& ZoquelNlpStatistics::operator+=(ZoquelNlpStatistics const& o) {
  number_of_nlp_solves += o.number_of_nlp_solves;
  number_of_nlp_iterations += o.number_of_nlp_iterations;
  number_of_lp_solves += o.number_of_lp_solves;
  number_of_lp_iterations += o.number_of_lp_iterations;
  solve_time += o.solve_time;
  number_of_fc_evaluations += o.number_of_fc_evaluations;
  fc_evaluation_time += o.fc_evaluation_time;
  number_of_ga_evaluations += o.number_of_ga_evaluations;
  ga_evaluation_time += o.ga_evaluation_time;
  number_of_h_evaluations += o.number_of_h_evaluations;
  h_evaluation_time += o.h_evaluation_time;
  number_of_hv_evaluations += o.number_of_hv_evaluations;
  return *this;
}

// Values are assigned, not added, so what the context held before is overwritten and the records
// must be summed first. The LP counts are not written here.
void ZoquelNlpStatistics::write(ZQ_context* ctx) const {
  ctx->mip.num_solves = int(number_of_nlp_solves);
  ctx->num_iters = int(number_of_nlp_iterations);
  ctx->num_fc_evals = int(number_of_fc_evaluations);
  ctx->num_ga_evals = int(number_of_ga_evaluations);
  ctx->num_h_evals = int(number_of_h_evaluations);
  ctx->num_hv_evals = int(number_of_hv_evaluations);
  // The counts above reach the context even when there is no profile to take the times.
  if (!ctx->profile) return;
  ctx->profile->wall_total[kZqWallMipPhaseFirst] = float(solve_time);
  ctx->profile->wall_total[kZqWallEvalFC] = float(fc_evaluation_time);
  ctx->profile->wall_total[kZqWallEvalGA] = float(ga_evaluation_time);
  ctx->profile->wall_total[kZqWallEvalH] = float(h_evaluation_time);
  // The total covers the three timed evaluation kinds: 2, 3 and 1 seconds give 6. Only a count is
  // kept for the hv evaluations, so they add no time.
  ctx->profile->wall_total[kZqWallEvalTotal] = float(fc_evaluation_time + ga_evaluation_time + h_evaluation_time);
}

}  // namespace zoquel
