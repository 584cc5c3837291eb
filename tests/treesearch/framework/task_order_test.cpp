// Task-tree ids, the deterministic node order and the default queue's order.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "bench/toy_harness_util.h"
#include "treesearch/framework/abstract_node.h"
#include "treesearch/framework/task_manager.h"

namespace {

using treesearch::AbstractNode;
using treesearch::AbstractTask;
using treesearch::BfsMachineTaskManager;
using Node = AbstractTask::TaskNode;
using NodePtr = std::shared_ptr<Node>;

NodePtr root(long long id) {
  auto node = std::make_shared<Node>();
  node->id = id;
  return node;
}

NodePtr child(NodePtr const& parent, long long child_index, long long id = 99) {
  auto node = std::make_shared<Node>();
  node->id = id;
  node->parent = parent;
  node->depth = parent->depth + 1;
  node->child_index = child_index;
  return node;
}

toy::Parameters params() { return toy::Parameters{}; }

TEST(TaskTree, StringIds) {
  NodePtr r12 = root(12);
  EXPECT_EQ(r12->get_string_id(), "12");
  NodePtr n3_1 = child(root(3), 1);
  EXPECT_EQ(child(n3_1, 4)->get_string_id(), "3_1_4");
  NodePtr r0 = root(0);
  EXPECT_EQ(child(child(r0, 2), 0)->get_string_id(), "0_2_0");
}

TEST(TaskTree, CompareOrdersByShapeAndRootIds) {
  NodePtr r4 = root(4), r7 = root(7);
  NodePtr a = child(r4, 0), b = child(r4, 1);
  NodePtr a_deep = child(child(a, 3), 0);
  NodePtr r4_under = child(child(r4, 0), 5), r7_under = child(child(r7, 0), 0);
  struct Case {
    const char* name;
    NodePtr x, y;
    bool x_after_y;
  };
  const Case cases[] = {
      {"depth 1 against depth 3", a, a_deep, true},
      {"depth 3 against depth 1", a_deep, a, false},
      {"sibling 0 against sibling 1", a, b, false},
      {"sibling 1 against sibling 0", b, a, true},
      {"root 4 against root 7", r4, r7, false},
      {"root 7 against root 4", r7, r4, true},
      // At equal depth the root ids decide even against larger child indices.
      {"descendant of 4 against descendant of 7", r4_under, r7_under, false},
      {"descendant of 7 against descendant of 4", r7_under, r4_under, true},
      // The nearest common ancestor decides: a's line (index 0) before b's.
      {"cousins", child(a, 9), child(b, 0), false},
      {"itself", a_deep, a_deep, false},
      {"root itself", r4, r4, false},
  };
  for (const Case& c : cases) EXPECT_EQ(AbstractTask::compare(c.x, c.y), c.x_after_y) << c.name;
}

TEST(TaskQueue, EmptyQueue) {
  toy::ToyMachine machine(params());
  BfsMachineTaskManager queue(machine);
  EXPECT_EQ(queue.get_number_of_tasks(), 0);
  EXPECT_EQ(queue.pop_best_task(), nullptr);
  EXPECT_EQ(queue.get_best_task(), nullptr);
}

// Queue several tasks and read back the order they are served in.
std::vector<std::string> servedOrder(std::vector<std::pair<std::vector<double>, NodePtr>> const& tasks) {
  toy::ToyMachine machine(params());
  BfsMachineTaskManager queue(machine);
  for (size_t i = 0; i < tasks.size(); ++i) {
    auto task = std::make_unique<toy::ScriptTask>(machine, 1, toy::ScriptTask::Body{}, tasks[i].first,
                                                  std::to_string(i));
    task->set_node(tasks[i].second);  // nodes are given by the test, not by add_task
    queue.add_task(std::move(task));
  }
  std::vector<std::string> order;
  while (queue.get_number_of_tasks() > 0) {
    AbstractTask* front = queue.get_best_task();
    std::unique_ptr<AbstractTask> task = queue.pop_best_task();
    EXPECT_EQ(front, task.get());
    order.push_back(task->get_extra_info(treesearch::TaskDynamicData{}));
  }
  EXPECT_EQ(queue.pop_best_task(), nullptr);
  return order;
}

TEST(TaskQueue, PriorityVectorsServeTheLexicographicallySmallestFirst) {
  struct Case {
    const char* name;
    std::vector<double> first, second;  // first is served first
  };
  const double nan = std::nan("");
  const Case cases[] = {
      {"empty before {0}", {}, {0.0}},
      {"prefix before extension", {1, 2}, {1, 2, 0}},
      {"first element decides", {1, 3}, {2}},
      {"negative before positive", {-3.0, 5}, {0.0}},
      {"NaN vectors are unequal, later elements decide", {nan, 1}, {nan, 2}},
  };
  for (const Case& c : cases) {
    // The deeper node goes with the vector served second, so the tie-break
    // would give the opposite answer.
    NodePtr shallow = root(0), deep = child(child(root(1), 0), 0);
    EXPECT_EQ(servedOrder({{c.second, deep}, {c.first, shallow}}), (std::vector<std::string>{"1", "0"})) << c.name;
    EXPECT_EQ(servedOrder({{c.first, shallow}, {c.second, deep}}), (std::vector<std::string>{"0", "1"})) << c.name;
  }
}

TEST(TaskQueue, EqualPrioritiesFollowTheTaskTree) {
  NodePtr r0 = root(0), r3 = root(3);
  NodePtr r0_0 = child(r0, 0, 10), r0_1 = child(r0, 1, 5);
  // Labels are the insertion index; the expected order is deeper first, then
  // the lower child index at the nearest common ancestor, then the lower root.
  std::vector<std::pair<std::vector<double>, NodePtr>> tasks = {
      {{-0.0, 2}, r3},                // 0
      {{0.0, 2}, child(r0_1, 0, 1)},  // 1: depth 2 under child 1
      {{0.0, 2}, r0},                 // 2
      {{0.0, 2}, child(r0_0, 7, 2)},  // 3: depth 2 under child 0
      {{0.0, 2}, r0_1},               // 4
      {{0.0, 2}, child(r3, 0, 4)},    // 5: depth 1 under root 3
      {{0.0, 2}, r0_0},               // 6
  };
  EXPECT_EQ(servedOrder(tasks), (std::vector<std::string>{"3", "1", "6", "4", "5", "2", "0"}));
}

TEST(SearchNode, StringIds) {
  auto r = std::make_shared<AbstractNode>();
  auto third = std::make_shared<AbstractNode>();
  third->parent = r;
  third->depth = 1;
  third->child_index = 2;
  auto below = std::make_shared<AbstractNode>();
  below->parent = third;
  below->depth = 2;
  below->child_index = 1;
  EXPECT_EQ(r->get_string_id(), "0");
  EXPECT_EQ(third->get_string_id(), "0,2");
  EXPECT_EQ(below->get_string_id(), "0,2,1");
  EXPECT_EQ(r->get_priority(), 0.0);
}

}  // namespace
