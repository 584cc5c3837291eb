// Default task queue and the task order.
#include "treesearch/framework/task_manager.h"

#include <algorithm>

namespace treesearch {

namespace {

// An entry that is NaN compares unequal even to itself, so such vectors go on to the lexicographic
// test and not to the node order.
bool equalPriorities(std::vector<double> const& a, std::vector<double> const& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (!(a[i] == b[i])) return false;
  return true;
}

// True when b's vector is lexicographically less than a's.
bool lexicographicallyAfter(std::vector<double> const& a, std::vector<double> const& b) {
  for (size_t i = 0;; ++i) {
    // The end of a is tested before the end of b, so equal vectors and a proper prefix give false:
    // {1} is not after {1, 2}, but {1, 2} is after {1}.
    if (i == a.size()) return false;
    if (i == b.size()) return true;
    if (a[i] > b[i]) return true;
    if (b[i] > a[i]) return false;
  }
}

// The order of PriorityTaskComparator on the priorities and nodes of two
// tasks.
bool servedAfter(std::vector<double> const& pa, AbstractTask const& a, std::vector<double> const& pb,
                 AbstractTask const& b) {
  if (!equalPriorities(pa, pb)) return lexicographicallyAfter(pa, pb);
  return AbstractTask::compare(a.get_node(), b.get_node());
}

bool queuedAfter(QueuedTask const& a, QueuedTask const& b) { return servedAfter(a.priority, *a.task, b.priority, *b.task); }

}  // namespace

bool PriorityTaskComparator::operator()(std::unique_ptr<AbstractTask> const& a,
                                        std::unique_ptr<AbstractTask> const& b) const {
  return servedAfter(a->get_priority(), *a, b->get_priority(), *b);
}

BfsMachineTaskManager::~BfsMachineTaskManager() {
  while (!tasks.empty()) tasks.pop_back();
}

long long BfsMachineTaskManager::get_number_of_tasks() { return static_cast<long long>(tasks.size()); }

void BfsMachineTaskManager::add_task(std::unique_ptr<AbstractTask>&& task) {
  // The priority has to be read while task still owns the object; the next line moves it away.
  std::vector<double> priority = task->get_priority();
  tasks.push_back(QueuedTask{std::move(priority), std::move(task)});
  // The standard heap puts its greatest element in front, and "greater" under queuedAfter means
  // served earlier, so the front is the best task.
  std::push_heap(tasks.begin(), tasks.end(), queuedAfter);
}

std::unique_ptr<AbstractTask> BfsMachineTaskManager::pop_best_task() {
  if (tasks.empty()) return nullptr;
  // Swaps the best entry to the back and restores the heap on the rest; pop_back can then remove
  // it without breaking the heap.
  std::pop_heap(tasks.begin(), tasks.end(), queuedAfter);
  std::unique_ptr<AbstractTask> best = std::move(tasks.back().task);
  tasks.pop_back();
  return best;
}

AbstractTask* BfsMachineTaskManager::get_best_task() { return tasks.empty() ? nullptr : tasks.front().task.get(); }

}  // namespace treesearch
