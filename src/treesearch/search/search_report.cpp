/*
 * Turns the counters of a search into the printed final statistics and a JSON object.
 * search_totals copies them out of a time stamp into a SearchTotals, which print_search_report
 * formats with one display_cut_statistics call for each enabled cut family; add_search_json reads
 * the time stamp directly. Both outputs take keys and option switches from the same family table.
 * Objective, bound, gaps and node count come from the host's context instead, so the search must
 * have stored them there first.
 */
#include "treesearch/search/search_report.h"

#include <cjson/cJSON.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <string>

#include "core/context.h"
#include "core/output.h"
#include "options/option_rows.h"
#include "runtime/profile.h"
#include "zoquel.h"

namespace zoquel {

namespace {

// Ties a cut type to its JSON key and to the option that switches it, held as a pointer to member
// so that one loop can test any family. An option value of 0 leaves the family out of the report
// and of the JSON object.
struct CutFamily {
  CutType type;
  char const* json_key;
  int ZqOptions::*option;
};

// The families in the order of the printed block, and of the JSON object.
constexpr CutFamily kPrintedFamilies[] = {
    {CutType::Knapsack, "Knapsack", &ZqOptions::mip_knapsack},
    {CutType::Clique, "Clique", &ZqOptions::mip_clique},
    {CutType::MixedIntegerRounding, "MIR", &ZqOptions::mip_mir},
    {CutType::Gomory, "Gomory", &ZqOptions::mip_gomory},
    {CutType::ZeroHalf, "ZeroHalf", &ZqOptions::mip_zerohalf},
    {CutType::LiftAndProject, "LiftAndProject", &ZqOptions::mip_liftproject},
    {CutType::FlowCover, "FlowCover", &ZqOptions::mip_cut_flowcover},
    {CutType::Probing, "Probing", &ZqOptions::mip_cut_probing},
};
// Differs from the printed order in one place: ZeroHalf comes before Gomory here.
constexpr CutType kJsonOrder[] = {CutType::Knapsack, CutType::Clique,         CutType::MixedIntegerRounding,
                                  CutType::ZeroHalf, CutType::Gomory,         CutType::LiftAndProject,
                                  CutType::FlowCover, CutType::Probing};

// A type missing from the table, such as CutType::User, would get the first family; the types in
// kJsonOrder are all listed, so the JSON loop does not reach that fallback.
CutFamily const& familyOf(CutType type) {
  for (CutFamily const& f : kPrintedFamilies)
    if (f.type == type) return f;
  return kPrintedFamilies[0];
}

// The overload is picked by the argument's type: counters print as integers, averages through the
// double version with six decimals.
std::string text(long long v) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%lld", v);
  return buffer;
}

std::string text(double v) {
  // Large enough for the longest finite double, which has 309 digits before the point under %f.
  char buffer[512];
  std::snprintf(buffer, sizeof buffer, "%f", v);
  return buffer;
}

// One row of the heuristics block. The format must take two ints and a double, in that order.
// `index` is the place in the record, which differs from the printed order: rounding is printed
// second but has index 3. Diving and neighbourhood heuristics are switched by bits, so
// mip_heuristic_diving = 5 (1 + 4) shows the fractional and the coefficient dive.
struct HeuristicLine {
  char const* format;
  int index;  // into the record's heuristic statistics
  bool (*enabled)(ZqOptions const&);
};

// Record order: feasibility pump, MPEC, MISQP, rounding, five dives, RENS,
// RINS, local branching, mutation, crossover, local search.
constexpr HeuristicLine kHeuristicLines[] = {
    {"Feasibility pump                    =  %i / %i / %.3fs\n", 0,
     [](ZqOptions const& o) { return o.mip_heuristic_feaspump == optWord("mip_heuristic_feaspump", "on"); }},
    {"Rounding heuristic                  =  %i / %i / %.3fs\n", 3,
     [](ZqOptions const& o) { return o.mip_rounding != 0; }},
    {"MPEC heuristic                      =  %i / %i / %.3fs\n", 1,
     [](ZqOptions const& o) { return o.mip_heuristic_mpec == optWord("mip_heuristic_mpec", "on"); }},
    {"MISQP heuristic                     =  %i / %i / %.3fs\n", 2,
     [](ZqOptions const& o) { return o.mip_heuristic_misqp == optWord("mip_heuristic_misqp", "on"); }},
    {"Fractional diving heuristic         =  %i / %i / %.3fs\n", 4,
     [](ZqOptions const& o) { return (o.mip_heuristic_diving & 1) != 0; }},
    {"Vectorlength diving heuristic       =  %i / %i / %.3fs\n", 5,
     [](ZqOptions const& o) { return (o.mip_heuristic_diving & 2) != 0; }},
    {"Coefficient diving heuristic        =  %i / %i / %.3fs\n", 6,
     [](ZqOptions const& o) { return (o.mip_heuristic_diving & 4) != 0; }},
    {"Guided diving heuristic             =  %i / %i / %.3fs\n", 7,
     [](ZqOptions const& o) { return (o.mip_heuristic_diving & 8) != 0; }},
    {"Line search diving heuristic        =  %i / %i / %.3fs\n", 8,
     [](ZqOptions const& o) { return (o.mip_heuristic_diving & 16) != 0; }},
    {"RENS heuristic                      =  %i / %i / %.3fs\n", 9,
     [](ZqOptions const& o) { return (o.mip_heuristic_lns & 1) != 0; }},
    {"RINS heuristic                      =  %i / %i / %.3fs\n", 10,
     [](ZqOptions const& o) { return (o.mip_heuristic_lns & 2) != 0; }},
    {"Local Branching heuristic           =  %i / %i / %.3fs\n", 11,
     [](ZqOptions const& o) { return (o.mip_heuristic_lns & 4) != 0; }},
    {"Mutation heuristic                  =  %i / %i / %.3fs\n", 12,
     [](ZqOptions const& o) { return (o.mip_heuristic_lns & 8) != 0; }},
    {"Crossover heuristic                 =  %i / %i / %.3fs\n", 13,
     [](ZqOptions const& o) { return (o.mip_heuristic_lns & 16) != 0; }},
    {"Local search heuristic              =  %i / %i / %.3fs\n", 14,
     [](ZqOptions const& o) { return o.mip_heuristic_localsearch == optWord("mip_heuristic_localsearch", "on"); }},
};

// Gives 0 without a profile, so the report lines need no test of their own.
float wallTotal(ZQ_context const* zq, int slot) { return zq->profile ? zq->profile->wall_total[slot] : 0.0f; }

}  // namespace

// Adds the counters to an object the caller owns. They go out as doubles, the number type of
// cJSON, which is exact for integers up to 2^53. The counts of cuts held in the LP (root_in,
// tree_in) are left to the printed report.
void CutInfo::to_json(cJSON* object) const {
  cJSON_AddNumberToObject(object, "RootGenerated", double(root_generated));
  cJSON_AddNumberToObject(object, "RootAdded", double(root_added));
  cJSON_AddNumberToObject(object, "RootActive", double(root_active));
  cJSON_AddNumberToObject(object, "RootActiveEnd", double(root_active_end));
  cJSON_AddNumberToObject(object, "TreeGenerated", double(tree_generated));
  cJSON_AddNumberToObject(object, "TreeAdded", double(tree_added));
  cJSON_AddNumberToObject(object, "TreeActive", double(tree_active));
}

// Copies values and keeps no pointer to T, so the result stays valid after the time stamp is gone.
// With a null T, `recorded` keeps its default and the report leaves out the cut lines; the restart
// count is set in either case.
SearchTotals search_totals(MachineGlobalData::TimeStampData const* T, long long restarts) {
  SearchTotals totals;
  totals.ended = true;
  totals.restarts = restarts;
  if (!T) return totals;
  totals.recorded = true;
  totals.root_cut_rounds = T->number_of_root_cut_rounds;
  totals.counted_root_rounds = T->number_of_counted_root_rounds;
  totals.counted_tree_nodes = T->number_of_counted_tree_nodes;
  totals.node_time = T->node_time;
  totals.strong_branching_evaluations = T->number_of_strong_branching_evaluations;
  totals.strong_branching_time = T->strong_branching_time;
  totals.lazy_constraints = (long long)T->lazy_constraints.size();
  totals.lazy_constraints_time = T->lazy_constraints_time;
  // Counts NLP and LP sub-solves together.
  totals.subproblems = T->nlp_statistics.number_of_nlp_solves + T->nlp_statistics.number_of_lp_solves;
  // The arrays in SearchTotals must be at least as long as those of the time stamp.
  std::copy(std::begin(T->cut_infos), std::end(T->cut_infos), totals.cut_infos);
  std::copy(std::begin(T->heuristic_infos), std::end(T->heuristic_infos), totals.heuristic_infos);
  return totals;
}

void display_cut_statistics(ZQ_context const* context, CutType type, SearchTotals const& totals) {
  // zql_printf takes a non-const context.
  auto* zq = const_cast<ZQ_context*>(context);
  CutInfo const& c = totals.cut_infos[int(type)];
  std::string const label = to_string(type) + " cuts";
  // Up to output level 3 a family gets a single line with the tree's generated and added counts.
  // The limit must match the one that picks the heading in print_search_report.
  if (zq->opt.outlev <= 3) {
    std::string const tree = text(c.tree_generated) + " / " + text(c.tree_added);
    zql_printf(zq, "%-35s =  %s\n", label.c_str(), tree.c_str());
    return;
  }
  // Doubles, so that the averages keep their fraction: 30 cuts held over 4 counted rounds print as
  // 7.500000. The "in" and "act" columns are such averages, per root round or per tree node; the
  // other columns are plain counts.
  double const rounds = double(totals.counted_root_rounds);
  double const nodes = double(totals.counted_tree_nodes);
  std::string const root = text(c.root_generated) + " / " + text(c.root_added) + " / " +
                           text(double(c.root_in) / rounds) + " / " + text(double(c.root_active) / rounds) + " / " +
                           text(c.root_active_end);
  std::string const tree = text(c.tree_generated) + " / " + text(c.tree_added) + " / " +
                           text(double(c.tree_in) / nodes) + " / " + text(double(c.tree_active) / nodes);
  zql_printf(zq, "%-35s =  %s\n                                       %s\n", label.c_str(), root.c_str(),
             tree.c_str());
}

// Adds the "NLPBB" object to the host's JSON document, and builds nothing when the option is off
// or there is no document. `data` may be null: the depth is then 0 and the enabled cut families
// are written with default counters.
void add_search_json(ZQ_context* zq, int code, MachineGlobalData::TimeStampData const* data, long long restarts) {
  if (zq->opt.out_jsoninfo != optWord("out_jsoninfo", "yes") || !zq->drv.json_root) return;
  cJSON* nlpbb = cJSON_CreateObject();
  cJSON_AddNumberToObject(nlpbb, "Status", code);
  cJSON_AddNumberToObject(nlpbb, "NumberOfNodes", zq->mip.num_nodes);
  // The deepest level seen by the stamp itself or by any of its trees: 7 in the stamp and 9 in one
  // tree give 9.
  long long depth = data ? data->highest_depth : 0;
  if (data)
    for (auto const& info : data->branch_and_bound_infos) depth = std::max(depth, info.highest_depth);
  cJSON_AddNumberToObject(nlpbb, "HighestNodeDepth", double(depth));
  cJSON_AddNumberToObject(nlpbb, "NumberOfRestarts", double(restarts));
  cJSON* cuts = cJSON_CreateObject();
  for (CutType type : kJsonOrder) {
    CutFamily const& f = familyOf(type);
    // Reads the option through the family's member pointer; families that are switched off get no
    // entry at all, rather than zeros.
    if (zq->opt.*f.option == 0) continue;
    cJSON* family = cJSON_CreateObject();
    (data ? data->cut_infos[int(type)] : CutInfo{}).to_json(family);
    cJSON_AddItemToObject(cuts, f.json_key, family);
  }
  cJSON_AddItemToObject(nlpbb, "Cuts", cuts);
  // Attaching hands ownership to the document, so nothing is deleted here.
  cJSON_AddItemToObject(static_cast<cJSON*>(zq->drv.json_root), "NLPBB", nlpbb);
}

// Prints the blocks in a fixed order: results and counts, cuts, heuristics, then the constraint
// and solution vectors at the higher output levels. It changes nothing in the totals and can work
// from ones without a recorded time stamp.
void print_search_report(ZQ_context* zq, SearchTotals const& totals) {
  ZqOptions const& o = zq->opt;
  zql_printf(zq, "\nFinal Statistics for MIP\n------------------------\n");
  zql_printf(zq, "Final objective value               =");
  // Without an incumbent the value is left blank, since obj_value then holds no solution's
  // objective.
  if (zq->mip.inc_found)
    zql_printf(zq, "  %.14e\n", zq->obj_value);
  else
    zql_printf(zq, "\n");
  zql_printf(zq, "Final bound value                   =  %.14e\n", zq->mip.inc_bound);
  zql_printf(zq, "Final optimality gap (abs / rel)    =");
  // Without an incumbent the stored absolute gap is DBL_MAX, so the word is printed instead of the
  // number.
  if (zq->mip.inc_found) {
    double const percent = 100.0 * zq->mip.rel_gap;
    zql_printf(zq, "  %.2e / %.2e", zq->mip.abs_gap, zq->mip.rel_gap);
    // A relative gap of 0.0123 prints as (1.23%); above 1e6 percent the exponent form keeps the
    // line short. Both formats take the same single double.
    zql_printf(zq, std::fabs(percent) > 1e6 ? " (%.2e%%)\n" : " (%.2f%%)\n", percent);
  } else {
    zql_printf(zq, "  Infinity\n");
  }
  zql_printf(zq, "# of root cutting plane rounds      =  %d\n", int(totals.root_cut_rounds));
  zql_printf(zq, "# of restarts                       =  %d\n", int(totals.restarts));
  zql_printf(zq, "# of nodes processed                =  %d (%.3fs)\n", zq->mip.num_nodes, totals.node_time);
  // The line appears for the two branching rules that report strong branching, whatever the count.
  if (o.mip_branchrule == optWord("mip_branchrule", "pseudocost") ||
      o.mip_branchrule == optWord("mip_branchrule", "strong"))
    zql_printf(zq, "# of strong branching evaluations   =  %d (%.3fs)\n",
               int(totals.strong_branching_evaluations), totals.strong_branching_time);
  // Shown if the host has set a lazy constraint callback, even when it added none.
  if (zq->zq_lazycons_fn)
    zql_printf(zq, "# of lazy constraints               =  %d (%.3fs)\n", int(totals.lazy_constraints),
               totals.lazy_constraints_time);
  zql_printf(zq, "# of function evaluations           =  %d (%.3fs)\n", zq->num_fc_evals,
             double(wallTotal(zq, kZqWallEvalFC)));
  zql_printf(zq, "# of gradient evaluations           =  %d (%.3fs)\n", zq->num_ga_evals,
             double(wallTotal(zq, kZqWallEvalGA)));
  zql_printf(zq, "# of hessian evaluations            =  %d (%.3fs)\n", zq->num_h_evals,
             double(wallTotal(zq, kZqWallEvalH)));
  zql_printf(zq, "# of hessian-vector evaluations     =  %d\n", zq->num_hv_evals);
  zql_printf(zq, "# of subproblems processed          =  %d (%.3fs)\n", int(totals.subproblems),
             double(wallTotal(zq, kZqWallMipPhaseFirst)));
  zql_printf(zq, "Total program time (secs)           =  %.5f (%.3f CPU time)\n",
             zq->profile ? double(getElapsedTime(zq->profile, kZqWallMip)) : 0.0,
             zq->profile ? double(getElapsedTimeCPU(zq->profile, kZqCpuMip)) : 0.0);
  zql_printf(zq, "Time spent in evaluations (secs)    =  %.5f\n", double(wallTotal(zq, kZqWallEvalTotal)));
  zql_printf(zq, "\n");

  // Same split as in display_cut_statistics: the short heading goes with one line per family, the
  // long one with a root and a tree line.
  if (o.outlev < 4) {
    zql_printf(zq, "Cuts statistics (gen / add)\n---------------------------\n");
  } else {
    zql_printf(zq, "Cuts statistics   - root: gen / add / in / act / end\n");
    zql_printf(zq, "---------------   - tree: gen / add / in / act \n");
    zql_printf(zq, "\n");
  }
  // Without a recorded time stamp the heading stands alone.
  if (totals.recorded) {
    for (CutFamily const& f : kPrintedFamilies)
      if (o.*f.option != 0) display_cut_statistics(zq, f.type, totals);
    // User cuts have no option of their own, so the host's callback decides whether their line is
    // shown.
    if (zq->zq_usercuts_fn) display_cut_statistics(zq, CutType::User, totals);
  }
  zql_printf(zq, "\n");

  zql_printf(zq, "Heuristics statistics (calls / successes / time)\n");
  zql_printf(zq, "------------------------------------------------\n");
  for (HeuristicLine const& h : kHeuristicLines) {
    // A heuristic that is off is left out; one that is on but was not called prints zeros.
    if (!h.enabled(o)) continue;
    HeuristicInfo const& info = totals.heuristic_infos[h.index];
    // The counters are cast to int because the formats use %i, and a variadic call does not
    // convert them.
    zql_printf(zq, h.format, int(info.number_of_calls), int(info.number_of_successes), info.time);
  }
  zql_printf(zq, "\n");

  bool const names_con = zq->con_names != nullptr;
  bool const names_var = zq->var_names != nullptr;
  // Needs the highest output level, at least one constraint and stored values.
  if (o.outlev == optWord("outlev", "all") && zq->app_m > 0 && zq->con_values) {
    zql_printf(zq, "Constraint Vector\n-----------------\n");
    for (int i = 0; i < zq->app_m; ++i) {
      // Names may be missing one by one: an unnamed constraint falls back to its zero-based index,
      // so the fourth prints as c[       3].
      if (names_con && zq->con_names[i])
        zql_printf(zq, "%25s = %19.11e\n", zq->con_names[i], zq->con_values[i]);
      else
        zql_printf(zq, "c[%8d] = %19.11e\n", i, zq->con_values[i]);
    }
    zql_printf(zq, "\n");
  }
  // The solution is also printed one level earlier, at "iter_x", where the constraints are not.
  if ((o.outlev == optWord("outlev", "iter_x") || o.outlev == optWord("outlev", "all")) && zq->app_x) {
    zql_printf(zq, "Solution Vector\n---------------\n");
    for (int j = 0; j < zq->app_n; ++j) {
      // Without a type array the variables count as type 0 and get no suffix.
      int const type = zq->var_types ? zq->var_types[j] : 0;
      char const* suffix = type == 1 ? "  (integer variable)" : type == 2 ? "  (binary variable)" : "";
      // Same fallback as for the constraints, with x in place of c.
      if (names_var && zq->var_names[j])
        zql_printf(zq, "%25s = %19.11e%s\n", zq->var_names[j], zq->app_x[j], suffix);
      else
        zql_printf(zq, "x[%8d] = %19.11e%s\n", j, zq->app_x[j], suffix);
    }
    zql_printf(zq, "\n");
  }
  zql_printf(zq, "===========================================================================\n\n");
}

}  // namespace zoquel
