// The depth-first local node queue: what it pushes and sets aside, the
// order of pushed nodes by depth and priority, the pop and backtrack
// counts, each stop rule; and the machine data's factory of one.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "treesearch/search/local_node_manager.h"
#include "treesearch/search/mip_fixture_util.h"

namespace {

using treesearch::AbstractNode;
using treesearch::DfsLocalNodeManager;
using treesearch::DfsLocalNodeManagerParameters;

class PNode : public AbstractNode {
 public:
  explicit PNode(long long d, double p = 0.0, long long reverse = 0) : priority(p) {
    depth = d;
    reverse_child_index = reverse;
  }
  double get_priority() const override { return priority; }
  double priority;
};

std::shared_ptr<AbstractNode> node(long long depth, double priority = 0.0, long long reverse = 0) {
  return std::make_shared<PNode>(depth, priority, reverse);
}

TEST(LocalNodeManager, PushSetAsideAndOrder) {
  auto root = node(2);
  DfsLocalNodeManagerParameters p;
  p.maximum_relative_depth = 1;
  p.maximum_reverse_child_index = 0;
  DfsLocalNodeManager m(root, p);
  m.add_node(root);                  // the root itself: never set aside by its child index
  auto deep = node(4);               // 2 deeper than the root: set aside
  auto late = node(3, 0.0, 1);       // a later child: set aside
  auto a = node(3, 5.0);
  auto b = node(3, 1.0);             // moves below a (as deep, a's priority larger)
  m.add_node(deep);
  m.add_node(late);
  m.add_node(a);
  m.add_node(b);
  EXPECT_EQ(m.get_number_of_nodes(), 5);
  EXPECT_EQ(m.pop_best_node(), a);
  EXPECT_EQ(m.pop_best_node(), b);   // not deeper than a: a backtrack
  EXPECT_EQ(m.pop_best_node(), root);
  EXPECT_EQ(m.get_number_of_popped_nodes(), 3);
  // The stack is empty: the set-aside nodes come back last first, uncounted.
  EXPECT_TRUE(m.stop());
  EXPECT_EQ(m.pop_best_node(), late);
  EXPECT_EQ(m.pop_best_node(), deep);
  EXPECT_EQ(m.get_number_of_popped_nodes(), 3);
  EXPECT_EQ(m.get_number_of_nodes(), 0);
  EXPECT_EQ(m.get_parameters().maximum_relative_depth, 1);
}

TEST(LocalNodeManager, StopRules) {
  struct Case {
    DfsLocalNodeManagerParameters p;
    int pops;          // nodes popped before the test
    bool stop;
  };
  auto limits = [](long long maxPop, long long minPop, long long drop, long long backtracks) {
    DfsLocalNodeManagerParameters p;
    p.maximum_number_of_popped_nodes = maxPop;
    p.minimum_number_of_popped_nodes = minPop;
    p.maximum_depth_drop = drop;
    p.maximum_number_of_backtracks = backtracks;
    return p;
  };
  // Stack after the pushes (top last): depths 1, 3, 3; the deepest pushed 3.
  // One pop takes a depth-3 node; the top is then depth 3 (not deeper: a
  // backtrack would follow), two pops leave depth 1 on top.
  const Case cases[] = {
      {limits(-1, -1, -1, -1), 0, false},  // no limit
      {limits(1, -1, -1, -1), 1, true},    // popped limit reached
      {limits(2, -1, -1, -1), 1, false},
      {limits(-1, 3, 0, -1), 2, false},    // minimum not reached: goes on despite the drop
      {limits(-1, -1, 1, -1), 2, true},    // top depth 1 < 3 - 1
      {limits(-1, -1, 2, -1), 2, false},
      {limits(-1, -1, -1, 1), 2, true},    // one backtrack, top not deeper than the last popped
      {limits(-1, -1, -1, 2), 2, false},
  };
  for (const Case& c : cases) {
    DfsLocalNodeManager m(node(0), c.p);
    m.add_node(node(1));
    m.add_node(node(3));
    m.add_node(node(3));
    for (int k = 0; k < c.pops; ++k) m.pop_best_node();
    EXPECT_EQ(m.stop(), c.stop) << c.pops << " " << c.p.maximum_number_of_popped_nodes << " "
                                << c.p.minimum_number_of_popped_nodes << " " << c.p.maximum_depth_drop << " "
                                << c.p.maximum_number_of_backtracks;
  }
  DfsLocalNodeManager empty(node(0), DfsLocalNodeManagerParameters{});
  EXPECT_TRUE(empty.stop());
}

// The factory of the machine data: no node below the given one is pushed.
TEST(LocalNodeManager, MachineDataFactory) {
  mipfix::Host host;
  mipfix::Machine m(host.zq, 1);
  auto root = node(5);
  auto manager = m.create_node_manager(root);
  ASSERT_NE(manager, nullptr);
  const DfsLocalNodeManagerParameters p = manager->get_parameters();
  EXPECT_EQ(p.maximum_relative_depth, 0);
  EXPECT_EQ(p.maximum_reverse_child_index, -1);
  EXPECT_EQ(p.maximum_number_of_popped_nodes, -1);
  EXPECT_EQ(p.minimum_number_of_popped_nodes, -1);
  EXPECT_EQ(p.maximum_depth_drop, -1);
  EXPECT_EQ(p.maximum_number_of_backtracks, -1);
  manager->add_node(root);
  manager->add_node(node(6));
  EXPECT_EQ(manager->get_number_of_nodes(), 2);
  EXPECT_EQ(manager->pop_best_node(), root);
  EXPECT_TRUE(manager->stop());
}

}  // namespace
