// Counters of one or more sub-solves of the MIP search.
#pragma once

struct ZQ_context;

namespace zoquel {

struct ZoquelNlpStatistics {
  ZoquelNlpStatistics() = default;
  // The counters of one solved context; a failing query raises
  // std::runtime_error naming it.
  explicit ZoquelNlpStatistics(ZQ_context* ctx);

  ZoquelNlpStatistics& operator+=(ZoquelNlpStatistics const& other);
  // Stores the counters into the host's context (MIP solve and iteration
  // counts, evaluation counts, the profile's sub-solve and evaluation times).
  void write(ZQ_context* ctx) const;

  long long number_of_nlp_solves = 0;
  long long number_of_nlp_iterations = 0;
  long long number_of_lp_solves = 0;
  long long number_of_lp_iterations = 0;
  double solve_time = 0.0;
  long long number_of_fc_evaluations = 0;
  double fc_evaluation_time = 0.0;
  long long number_of_ga_evaluations = 0;
  double ga_evaluation_time = 0.0;
  long long number_of_h_evaluations = 0;
  double h_evaluation_time = 0.0;
  long long number_of_hv_evaluations = 0;
};

}  // namespace zoquel
