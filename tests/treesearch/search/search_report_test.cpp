// The search's report and its small pieces: cut statistics lines, the
// "NLPBB" section, the publication after the run, the initial task's
// schedule text, and the cutoff of a node task.
#include <gtest/gtest.h>

#include <cjson/cJSON.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "treesearch/node/node_heuristics.h"
#include "treesearch/run/initial_task.h"
#include "treesearch/search/mip_fixture_util.h"
#include "treesearch/search/search_report.h"
#include "treesearch/search/solution.h"

namespace {

using mipfix::Host;
using mipfix::Machine;
using zoquel::CutType;
using TimeStampData = zoquel::MachineGlobalData::TimeStampData;

constexpr double kInf = std::numeric_limits<double>::infinity();

std::vector<std::string> keysOf(cJSON const* object) {
  std::vector<std::string> keys;
  // Follows cJSON's sibling list, so the keys come back in document order. A null object gives an
  // empty list. Only objects may be passed, because array items have no name to copy.
  for (cJSON const* item = object ? object->child : nullptr; item; item = item->next) keys.push_back(item->string);
  return keys;
}

TEST(MipSearchReport, CutInfoWritesSevenCountersInOrder) {
  zoquel::CutInfo info;
  info.root_generated = 1;
  info.root_added = 2;
  // The values 99 and 98 and the accumulated time do not fit the sequence 1 to 7 of the other
  // counters. If one of them were written, both the key list and the counting loop below would
  // fail.
  info.root_in = 99;
  info.root_active = 3;
  info.root_active_end = 4;
  info.tree_generated = 5;
  info.tree_added = 6;
  info.tree_in = 98;
  info.tree_active = 7;
  info.accumulated = 0.5;
  cJSON* object = cJSON_CreateObject();
  info.to_json(object);
  EXPECT_EQ(keysOf(object), (std::vector<std::string>{"RootGenerated", "RootAdded", "RootActive", "RootActiveEnd",
                                                      "TreeGenerated", "TreeAdded", "TreeActive"}));
  double expected = 1;
  // The expected value rises by one per item, so the loop checks each value and its position
  // together.
  for (cJSON const* item = object->child; item; item = item->next) EXPECT_EQ(item->valuedouble, expected++);
  cJSON_Delete(object);
}

TEST(MipSearchReport, CutStatisticsLinesByOutlev) {
  Host host;
  Machine m(host.zq, 1);
  TimeStampData T(m);
  auto& c = T.cut_infos[int(CutType::Gomory)];
  c.root_generated = 10;
  c.root_added = 4;
  c.root_in = 6;
  c.root_active = 3;
  c.root_active_end = 2;
  c.tree_generated = 20;
  c.tree_added = 8;
  c.tree_in = 5;
  c.tree_active = 1;
  T.number_of_counted_root_rounds = 2;
  T.number_of_counted_tree_nodes = 4;

  ZQ_set_int_param(host.zq, ZQ_PARAM_OUTLEV, 3);
  host.out.clear();
  zoquel::display_cut_statistics(host.zq, CutType::Gomory, zoquel::search_totals(&T, 0));
  // This level prints the tree counters alone, 20 and 8, and not sums with the root's 10 and 4.
  EXPECT_EQ(host.out, "Gomory cuts                         =  20 / 8\n");

  ZQ_set_int_param(host.zq, ZQ_PARAM_OUTLEV, 4);
  host.out.clear();
  zoquel::display_cut_statistics(host.zq, CutType::Gomory, zoquel::search_totals(&T, 0));
  // The averages divide the root sums by the 2 counted rounds, 6 / 2 = 3 and 3 / 2 = 1.5, and the
  // tree sums by the 4 counted nodes, 5 / 4 = 1.25 and 1 / 4 = 0.25. The last root figure is a
  // plain count.
  EXPECT_EQ(host.out,
            "Gomory cuts                         =  10 / 4 / 3.000000 / 1.500000 / 2\n"
            "                                       20 / 8 / 1.250000 / 0.250000\n");

  // No counted rounds: the averages are the IEEE results.
  T.number_of_counted_root_rounds = 0;
  host.out.clear();
  zoquel::display_cut_statistics(host.zq, CutType::Gomory, zoquel::search_totals(&T, 0));
  EXPECT_NE(host.out.find("10 / 4 / inf / inf / 2\n"), std::string::npos) << host.out;
}

TEST(MipSearchReport, NlpbbSectionHoldsTheEnabledFamiliesOnly) {
  Host host;
  ZQ_set_int_param(host.zq, ZQ_PARAM_OUT_JSONINFO, 1);
  for (int param : {ZQ_PARAM_MIP_KNAPSACK, ZQ_PARAM_MIP_CLIQUE, ZQ_PARAM_MIP_MIR, ZQ_PARAM_MIP_ZEROHALF,
                    ZQ_PARAM_MIP_GOMORY, ZQ_PARAM_MIP_LIFTPROJECT, ZQ_PARAM_MIP_CUT_FLOWCOVER})
    ZQ_set_int_param(host.zq, param, 0);
  ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_CUT_PROBING, 1);
  cJSON* doc = cJSON_CreateObject();
  host.zq->drv.json_root = doc;
  Machine m(host.zq, 1);
  TimeStampData T(m);
  T.highest_depth = 4;
  // The entry's depth of 6 exceeds the record's own 4 and is the one reported. Its 3 processed
  // nodes do not appear: the node count of 17 is read from the context.
  T.branch_and_bound_infos = {{3, 0, 6, 1}};
  T.cut_infos[int(CutType::Probing)].tree_added = 9;
  host.zq->mip.num_nodes = 17;
  zoquel::add_search_json(host.zq, -403, &T, 1);
  cJSON const* nlpbb = cJSON_GetObjectItem(doc, "NLPBB");
  ASSERT_TRUE(nlpbb);
  EXPECT_EQ(keysOf(nlpbb),
            (std::vector<std::string>{"Status", "NumberOfNodes", "HighestNodeDepth", "NumberOfRestarts", "Cuts"}));
  EXPECT_EQ(cJSON_GetObjectItem(nlpbb, "Status")->valuedouble, -403);
  EXPECT_EQ(cJSON_GetObjectItem(nlpbb, "NumberOfNodes")->valuedouble, 17);
  EXPECT_EQ(cJSON_GetObjectItem(nlpbb, "HighestNodeDepth")->valuedouble, 6);
  EXPECT_EQ(cJSON_GetObjectItem(nlpbb, "NumberOfRestarts")->valuedouble, 1);
  cJSON const* cuts = cJSON_GetObjectItem(nlpbb, "Cuts");
  // The list has one key because the other families were switched off above; a family that is off
  // gets no object at all, not one filled with zeros.
  EXPECT_EQ(keysOf(cuts), std::vector<std::string>{"Probing"});
  EXPECT_EQ(cJSON_GetObjectItem(cJSON_GetObjectItem(cuts, "Probing"), "TreeAdded")->valuedouble, 9);
  host.zq->drv.json_root = nullptr;
  cJSON_Delete(doc);
}

TEST(MipSearchReport, BlocksListExactlyTheEnabledFamilies) {
  Host host;
  ZQ_set_int_param(host.zq, ZQ_PARAM_OUTLEV, 2);
  for (int param : {ZQ_PARAM_MIP_KNAPSACK, ZQ_PARAM_MIP_CLIQUE, ZQ_PARAM_MIP_MIR, ZQ_PARAM_MIP_ZEROHALF,
                    ZQ_PARAM_MIP_GOMORY, ZQ_PARAM_MIP_LIFTPROJECT, ZQ_PARAM_MIP_CUT_PROBING})
    ZQ_set_int_param(host.zq, param, 0);
  ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_CUT_FLOWCOVER, 2);
  for (int param : {ZQ_PARAM_MIP_HEURISTIC_FEASPUMP, ZQ_PARAM_MIP_HEURISTIC_MPEC, ZQ_PARAM_MIP_HEURISTIC_MISQP,
                    ZQ_PARAM_MIP_HEURISTIC_LOCALSEARCH, ZQ_PARAM_MIP_ROUNDING})
    ZQ_set_int_param(host.zq, param, 0);
  ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_HEURISTIC_DIVING, 4);
  ZQ_set_int_param(host.zq, ZQ_PARAM_MIP_HEURISTIC_LNS, 2);
  // User cuts have no switch among the parameters set here; registering a routine is what gives
  // them their line.
  ZQ_set_mip_usercuts_callback(host.zq, [](ZQ_context*, double const*, double const*, void*) { return 0; }, nullptr);
  Machine m(host.zq, 1);
  TimeStampData T(m);
  // The fields are time, calls and successes, while the report prints calls, successes and time: 3
  // / 1 / 0.250s. The RINS line with zeros shows that an enabled heuristic is listed even if it
  // was not called.
  T.heuristic_infos[6] = {0.25, 3, 1};
  host.out.clear();
  zoquel::print_search_report(host.zq, zoquel::search_totals(&T, 0));
  std::string const expected =
      "Cuts statistics (gen / add)\n"
      "---------------------------\n"
      "Flow-cover cuts                     =  0 / 0\n"
      "User cuts                           =  0 / 0\n"
      "\n"
      "Heuristics statistics (calls / successes / time)\n"
      "------------------------------------------------\n"
      "Coefficient diving heuristic        =  3 / 1 / 0.250s\n"
      "RINS heuristic                      =  0 / 0 / 0.000s\n"
      "\n"
      "===========================================================================\n\n";
  // Only the end of the output is compared, so text before the two blocks does not matter. The
  // size is asserted first because the subtraction below is unsigned and would wrap around on
  // shorter output.
  ASSERT_GE(host.out.size(), expected.size());
  EXPECT_EQ(host.out.substr(host.out.size() - expected.size()), expected) << host.out;
}

TEST(MipSearchReport, FinalPublicationUpdatesTheContextSilently) {
  Host host;
  ZQ_set_int_param(host.zq, ZQ_PARAM_OUTLEV, 2);
  ZQ_set_int_param(host.zq, ZQ_PARAM_OUT_JSONINFO, 1);
  int calls = 0;
  // The comma expression counts the call and then returns 0, so the routine does not ask for a
  // stop.
  ZQ_set_mip_node_callback(
      host.zq, [](ZQ_context*, double const*, double const*, void* user) { return ++*static_cast<int*>(user), 0; },
      &calls);
  cJSON* doc = cJSON_CreateObject();
  host.zq->drv.json_root = doc;
  {
    // A local class is enough to reach the protected members and install a current record. The
    // inner scope destroys the machine before the document is deleted.
    class Running : public Machine {
     public:
      explicit Running(ZQ_context* host) : Machine(host, 4) {
        time_stamp_datas_[0] = new_time_stamp_data();
        current_time_stamp_ = 0;
      }
    } m(host.zq);
    auto root = m.create_root(0, 1);
    root->bound = -9.0;
    auto& T = m.get_current_time_stamp_data();
    T.branch_and_bound_infos = {{1, 1, 0, 1}};
    m.time_stamp_change_callback();
    // Taken after an ordinary callback, which may write entries and which calls the node routine
    // once. The final publication must leave both counts as they are.
    int const json_entries = cJSON_GetArraySize(doc);
    host.out.clear();
    EXPECT_EQ(host.zq->mip.inc_found, 0);
    // Results posted after the stop request.
    double const x[3] = {2, 0, 0.5}, c[2] = {2.5, 2.25};
    std::shared_ptr<zoquel::Solution> s(new zoquel::Solution(m, x, c, -7.0, 0.0, 0.0, "LEAF"));
    s->feasible = true;
    T.solution_pool->add_solution(s);
    T.branch_and_bound_infos[0].number_of_processed_nodes = 2;
    root->bound = -8.5;
    // The new incumbent, node count and bound are all published here, with a gap of -7.0 - (-8.5)
    // = 1.5, but without log text, history entries or a call of the node routine.
    m.publish_final_state();
    EXPECT_EQ(host.out, "");
    EXPECT_EQ(cJSON_GetArraySize(doc), json_entries);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(host.zq->mip.inc_found, 1);
    EXPECT_EQ(host.zq->mip.inc_obj, -7.0);
    EXPECT_EQ(host.zq->mip.num_nodes, 2);
    EXPECT_EQ(host.zq->mip.inc_bound, -8.5);
    EXPECT_EQ(host.zq->mip.abs_gap, 1.5);
  }
  host.zq->drv.json_root = nullptr;
  cJSON_Delete(doc);
}

TEST(MipSearchReport, InitialTaskIdentity) {
  Host host;
  Machine m(host.zq, 1);
  zoquel::InitialTask task(m);
  EXPECT_EQ(task.get_string_id(), "initial");
  EXPECT_EQ(task.get_targeted_time_stamp(), 1);
  // In the ordering of std::vector an empty priority is smaller than any non-empty one.
  EXPECT_TRUE(task.get_priority().empty());
  EXPECT_EQ(task.cutting_plane_round, -2);
  EXPECT_EQ(task.get_task_info().root_id, -1);
  EXPECT_EQ(task.get_task_info().restart_id, -1);
  zoquel::ZoquelTask::DynamicData data(&task);
  // With no solution in the dynamic data the text gives "inf". Once one is added, its objective
  // appears with six decimals.
  EXPECT_EQ(task.get_extra_info(data), "{\"SOLUTION_VALUE\": \"inf\", \"TYPE\": \"INITIAL\"}");
  double const x[3] = {2, 0, 0.5}, c[2] = {2.5, 2.25};
  data.solutions.emplace_back(new zoquel::Solution(m, x, c, 1.25, 0.0, 0.0, "INIT"));
  EXPECT_EQ(task.get_extra_info(data), "{\"SOLUTION_VALUE\": \"1.250000\", \"TYPE\": \"INITIAL\"}");
}

TEST(MipSearchReport, NodeCutoffBySenseSolutionAndOption) {
  struct Case {
    char const* name;
    int goal;
    double option;  // mip_cutoff; NaN keeps the default
    double solution;  // NaN: none
    bool feasible;
    double expected;
  };
  // NaN marks an absent value, since every ordinary number could be a real cutoff or objective. It
  // is not equal to itself, so it must be tested with std::isnan.
  double const none = std::numeric_limits<double>::quiet_NaN();
  Case const cases[] = {
      {"min, nothing", ZQL_OBJGOAL_MINIMIZE, none, none, true, kInf},
      {"max, nothing", ZQL_OBJGOAL_MAXIMIZE, none, none, true, -kInf},
      {"min, solution", ZQL_OBJGOAL_MINIMIZE, none, 7.0, true, 7.0},
      {"min, cutoff below solution", ZQL_OBJGOAL_MINIMIZE, 5.0, 7.0, true, 5.0},
      {"max, cutoff below solution", ZQL_OBJGOAL_MAXIMIZE, 5.0, 7.0, true, 7.0},
      {"min, infeasible solution ignored", ZQL_OBJGOAL_MINIMIZE, none, 7.0, false, kInf},
      {"max, cutoff alone", ZQL_OBJGOAL_MAXIMIZE, 5.0, none, true, 5.0},
  };
  for (Case const& c : cases) {
    SCOPED_TRACE(c.name);
    // The sense is fixed in Host's constructor, so each case builds its own host; this also keeps
    // a cutoff from carrying over.
    Host host(Host::Kind::Minlp, c.goal);
    if (!std::isnan(c.option)) ZQ_set_double_param(host.zq, ZQ_PARAM_MIP_CUTOFF, c.option);
    Machine m(host.zq, 1);
    std::unique_ptr<zoquel::Solution> s;
    if (!std::isnan(c.solution)) {
      double const x[3] = {2, 0, 0.5}, v[2] = {2.5, 2.25};
      s.reset(new zoquel::Solution(m, x, v, c.solution, 0.0, 0.0, "LEAF"));
      s->feasible = c.feasible;
    }
    // An empty pointer means that there is no solution. When minimising, the smaller of cutoff and
    // solution applies, min(5, 7) = 5; when maximising, the larger, max(5, 7) = 7. With neither,
    // the result is the infinity that excludes nothing.
    EXPECT_EQ(zoquel::compute_cutoff(host.zq, s.get()), c.expected);
  }
}

}  // namespace
