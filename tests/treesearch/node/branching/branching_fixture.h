// Fixture of the branching tests: a loaded host of integer (or binary)
// variables with optional linear rows, the search state on it, a node and a
// node task with its dynamic data reading a record of its own.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "core/context.h"
#include "treesearch/node/node_task.h"
#include "treesearch/search/mip_fixture_util.h"
#include "treesearch/search/node.h"
#include "zoquel.h"

namespace branchfix {

struct LinearRow {
  std::vector<double> a;
  double lo;
  double up;
};

struct HostModel {
  ZQ_context* zq = nullptr;
  std::string out;

  HostModel(std::vector<int> const& types, std::vector<double> const& up, std::vector<double> const& c,
            std::vector<LinearRow> const& rows = {}, int goal = ZQL_OBJGOAL_MINIMIZE) {
    EXPECT_EQ(ZQ_new(&zq), 0);
    ZQ_set_puts_callback(zq, mipfix::collect, &out);
    ZQ_set_int_param(zq, ZQ_PARAM_OUTLEV, 0);
    int const n = int(types.size());
    EXPECT_EQ(ZQ_add_vars(zq, n, nullptr), 0);
    for (int j = 0; j < n; ++j) {
      EXPECT_EQ(ZQ_set_var_type(zq, j, types[std::size_t(j)]), 0);
      EXPECT_EQ(ZQ_set_var_lobnd(zq, j, 0.0), 0);
      EXPECT_EQ(ZQ_set_var_upbnd(zq, j, up[std::size_t(j)]), 0);
      if (c[std::size_t(j)] != 0) {
        EXPECT_EQ(ZQ_add_obj_linear_term(zq, j, c[std::size_t(j)]), 0);
      }
    }
    if (!rows.empty()) {
      EXPECT_EQ(ZQ_add_cons(zq, int(rows.size()), nullptr), 0);
      for (int i = 0; i < int(rows.size()); ++i) {
        LinearRow const& r = rows[std::size_t(i)];
        for (int j = 0; j < n; ++j) {
          if (r.a[std::size_t(j)] != 0) {
            EXPECT_EQ(ZQ_add_con_linear_term(zq, i, j, r.a[std::size_t(j)]), 0);
          }
        }
        EXPECT_EQ(ZQ_set_con_lobnd(zq, i, r.lo), 0);
        EXPECT_EQ(ZQ_set_con_upbnd(zq, i, r.up), 0);
      }
    }
    EXPECT_EQ(ZQ_set_obj_goal(zq, goal), 0);
    EXPECT_EQ(ZQ_update(zq), 0);
  }
  ~HostModel() { EXPECT_EQ(ZQ_free(&zq), 0); }
  HostModel(HostModel const&) = delete;
  HostModel& operator=(HostModel const&) = delete;

  void at(std::vector<double> const& x) { std::copy(x.begin(), x.end(), zq->app_x); }
};

// A node task of root id 0 and restart id 1 (unless told otherwise) on the
// search state of `host`, outside a run.
struct NodeTaskBench {
  mipfix::Machine machine;
  mipfix::TimeStampData record;
  std::shared_ptr<zoquel::NodeNLPBB> node;
  mipfix::FunctionTask creator;
  std::unique_ptr<zoquel::NodeTask> task;
  std::unique_ptr<zoquel::NodeTaskDynamicData> data;

  explicit NodeTaskBench(ZQ_context* host, long long restart_id = 1, long long depth = 0)
      : machine(host, 1), record(machine), node(new zoquel::NodeNLPBB()), creator(machine, {}, nullptr, -1) {
    creator.get_task_info().root_id = 0;
    creator.get_task_info().restart_id = restart_id;
    if (depth > 0) {
      std::shared_ptr<zoquel::NodeNLPBB> parent(new zoquel::NodeNLPBB());
      node->parent = parent;
      node->depth = depth;
      node->branching_decision = std::make_unique<zoquel::BranchingDecisionVariable>(0, 0.5, 1.0, 1.0, 0.0);
    }
    task = std::make_unique<zoquel::NodeTask>(creator, node, -1, nullptr);
    data = std::make_unique<zoquel::NodeTaskDynamicData>(task.get());
    data->time_stamp_data = &record;
    data->pseudo_costs.assign(std::size_t(host->app_n), zoquel::VariablePseudoCostInformation());
  }
};

}  // namespace branchfix
