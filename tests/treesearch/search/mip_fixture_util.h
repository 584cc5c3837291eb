// Fixture of the MIP search's records and contexts: host contexts of a small
// MINLP and a small MILP, machine data at 1 and 4 threads, and a task of the
// search that runs a given function inside a real framework run.
//
// MINLP (3 variables, 2 constraints), minimised:
//   (x0 - 2.5)^2 + x1 + x2,  x0 integer in [0, 10], x1 binary, x2 in [0, 5],
//   c0: x0 + x1 + x2 >= 1,   c1: x0 + x2^2 <= 20.
// MILP (2 variables, 1 constraint), minimised:
//   -x0 - 2 x1,  x0 integer in [0, 10], x1 binary,  c0: x0 + x1 <= 3.5.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/context.h"
#include "treesearch/search/machine_data.h"
#include "treesearch/search/node.h"
#include "treesearch/search/task_base.h"
#include "zoquel.h"

namespace mipfix {

using zoquel::MachineGlobalData;
using zoquel::ZoquelTask;
using TimeStampData = MachineGlobalData::TimeStampData;
using DynamicData = ZoquelTask::DynamicData;

inline int collect(char const* text, void* user) {
  static_cast<std::string*>(user)->append(text);
  return 0;
}

// A host context of one of the two models, loaded (ZQ_update) as the search
// finds it.
struct Host {
  ZQ_context* zq = nullptr;
  std::string out;

  enum class Kind { Minlp, Milp };

  explicit Host(Kind kind = Kind::Minlp, int goal = ZQL_OBJGOAL_MINIMIZE) {
    EXPECT_EQ(ZQ_new(&zq), 0);
    ZQ_set_puts_callback(zq, collect, &out);
    if (kind == Kind::Minlp) {
      EXPECT_EQ(ZQ_add_vars(zq, 3, nullptr), 0);
      int const idx[3] = {0, 1, 2};
      double const lo[3] = {0, 0, 0}, up[3] = {10, 1, 5};
      int const types[3] = {ZQL_VARTYPE_INTEGER, ZQL_VARTYPE_BINARY, ZQL_VARTYPE_CONTINUOUS};
      EXPECT_EQ(ZQ_set_var_lobnds(zq, 3, idx, lo), 0);
      EXPECT_EQ(ZQ_set_var_upbnds(zq, 3, idx, up), 0);
      EXPECT_EQ(ZQ_set_var_types(zq, 3, idx, types), 0);
      EXPECT_EQ(ZQ_add_cons(zq, 2, nullptr), 0);
      int const lc[5] = {0, 0, 0, 1, 1}, lv[5] = {0, 1, 2, 0, 0};
      double const lk[5] = {1, 1, 1, 1, 0};
      EXPECT_EQ(ZQ_add_con_linear_struct(zq, 4, lc, lv, lk), 0);
      EXPECT_EQ(ZQ_add_con_quadratic_term(zq, 1, 2, 2, 1.0), 0);
      EXPECT_EQ(ZQ_set_con_lobnd(zq, 0, 1.0), 0);
      EXPECT_EQ(ZQ_set_con_upbnd(zq, 1, 20.0), 0);
      int const ov[3] = {0, 1, 2};
      double const oc[3] = {-5.0, 1.0, 1.0};
      EXPECT_EQ(ZQ_add_obj_linear_struct(zq, 3, ov, oc), 0);
      EXPECT_EQ(ZQ_add_obj_quadratic_term(zq, 0, 0, 1.0), 0);
      EXPECT_EQ(ZQ_add_obj_constant(zq, 6.25), 0);
    } else {
      EXPECT_EQ(ZQ_add_vars(zq, 2, nullptr), 0);
      int const idx[2] = {0, 1};
      double const lo[2] = {0, 0}, up[2] = {10, 1};
      int const types[2] = {ZQL_VARTYPE_INTEGER, ZQL_VARTYPE_BINARY};
      EXPECT_EQ(ZQ_set_var_lobnds(zq, 2, idx, lo), 0);
      EXPECT_EQ(ZQ_set_var_upbnds(zq, 2, idx, up), 0);
      EXPECT_EQ(ZQ_set_var_types(zq, 2, idx, types), 0);
      EXPECT_EQ(ZQ_add_cons(zq, 1, nullptr), 0);
      int const lc[2] = {0, 0}, lv[2] = {0, 1};
      double const lk[2] = {1, 1};
      EXPECT_EQ(ZQ_add_con_linear_struct(zq, 2, lc, lv, lk), 0);
      EXPECT_EQ(ZQ_set_con_upbnd(zq, 0, 3.5), 0);
      int const ov[2] = {0, 1};
      double const oc[2] = {-1.0, -2.0};
      EXPECT_EQ(ZQ_add_obj_linear_struct(zq, 2, ov, oc), 0);
    }
    EXPECT_EQ(ZQ_set_obj_goal(zq, goal), 0);
    EXPECT_EQ(ZQ_set_int_param(zq, ZQ_PARAM_OUTLEV, 0), 0);
    EXPECT_EQ(ZQ_update(zq), 0);
    // The problem class that the presolve gives the model.
    zq->pclass.is_lp = kind == Kind::Milp ? 1 : 0;
  }
  ~Host() { EXPECT_EQ(ZQ_free(&zq), 0); }
  Host(Host const&) = delete;
  Host& operator=(Host const&) = delete;
};

// Machine data of the search, with access to the framework's stop flag and
// to a running task's targeted stamp.
class Machine : public MachineGlobalData {
 public:
  Machine(ZQ_context* host, long long threads) : MachineGlobalData(host, parametersFor(threads)) {}

  static Parameters parametersFor(long long threads) {
    Parameters p;
    p.number_of_threads = threads;
    // As many tasks start at a time stamp as there are workers.
    p.number_of_tasks_per_time_stamp = threads;
    return p;
  }
  void stop() { stop_ = true; }
  // Read by the running task itself: only its own thread writes the value.
  long long targeted_stamp(treesearch::AbstractTask const& task) const {
    return get_running_task_data(task).targeted_time_stamp;
  }
};

// A task of the search whose work is a function of the task and its dynamic
// data; its results are merged into its targeted record when the function
// returns.
class FunctionTask : public ZoquelTask {
 public:
  using Body = std::function<void(FunctionTask&, DynamicData&)>;

  FunctionTask(Machine& machine, Body body, std::shared_ptr<treesearch::AbstractNode> node = {},
               long long round = -1, long long target = 1)
      : treesearch::AbstractTask(machine),
        ZoquelTask(machine, std::move(node), round),
        body(std::move(body)),
        target(target),
        machine_(machine) {}

  long long get_targeted_time_stamp() override { return target; }
  std::string get_string_id() const override { return id; }
  void run() override {
    auto& data = static_cast<DynamicData&>(*machine_.get_task_dynamic_data(*this));
    body(*this, data);
    DynamicData const results(data);
    machine_.update_next_targeted_time_stamp_data(
        *this, [&results](treesearch::AbstractTimeStampData& r) { results.merge_into(static_cast<TimeStampData&>(r)); });
  }
  Machine& test_machine() { return machine_; }

  Body body;
  long long target;
  std::string id = "T";

 private:
  Machine& machine_;
};

// Runs the given bodies as tasks of one framework run.
inline void runTasks(Machine& machine, std::vector<FunctionTask::Body> const& bodies) {
  for (auto const& body : bodies) machine.add_task(nullptr, std::make_unique<FunctionTask>(machine, body));
  machine.run();
}

// A task and its dynamic data outside a run, reading `record` as its start
// record (for what needs no running framework).
struct OfflineTask {
  OfflineTask(Machine& machine, std::shared_ptr<treesearch::AbstractNode> node = {}, long long round = -1)
      : record(machine), task(machine, {}, std::move(node), round), data(&task) {
    data.time_stamp_data = &record;
  }
  TimeStampData record;
  FunctionTask task;
  DynamicData data;
};

}  // namespace mipfix
