// Machine data of the task framework: construction, task registration, the
// framework's merges and the lookups tasks and derived searches use.
#include "treesearch/framework/machine_global_data.h"
#include "treesearch/framework/decimal.h"

#include <algorithm>
#include <stdexcept>
#include <string>

namespace treesearch {

namespace {

// Keeps the tasks of a parallel tree search and moves them from stage to stage by time stamp.
// add_task gives a new task its node and parks it among the tasks not yet available. merge_tasks
// passes those that have become ready to the task manager and draws the tasks of the current time
// stamp from it. Running tasks are looked up by node id, and their results gather in the data of
// the time stamp they target. mutex_ guards the calls made on behalf of tasks; the plain lookups
// and the merges take no lock themselves.
[[noreturn]] void throwNoNode() { throw std::logic_error("Get 'nullptr' from task->get_node()."); }

// A task has no node until add_task gives it one, so a task that was never added ends in the
// exception.
long long nodeId(AbstractTask const& task) {
  if (!task.get_node()) throwNoNode();
  return task.get_node()->id;
}

// Reads the node without a check; its callers have already been through nodeId, which throws when
// there is none.
[[noreturn]] void throwNotRunning(AbstractTask const& task) {
  throw std::invalid_argument("'get_running_task_data' called for task with id '" +
                              decimal(task.get_node()->id) + "' and string id '" +
                              task.get_string_id() + "' which is not running.");
}

}  // namespace

AbstractMachineGlobalData::AbstractMachineGlobalData(Parameters const& parameters)
    : parameters_(parameters), start_time_(Clock::now()) {
  // Both limits are checked before any task exists, and a value below 1 makes the construction
  // fail.
  if (parameters_.number_of_tasks_per_time_stamp < 1)
    throw std::invalid_argument("The number of tasks per time stamp must be at least 1; got " +
                                decimal(parameters_.number_of_tasks_per_time_stamp) + ".");
  if (parameters_.number_of_threads < 1)
    throw std::invalid_argument("The number of threads must be at least 1; got " +
                                decimal(parameters_.number_of_threads) + ".");
}

// Spells out the order of destruction instead of leaving it to the order of the members: all tasks
// go first, whether running, current, queued or waiting, and the time stamp data last.
AbstractMachineGlobalData::~AbstractMachineGlobalData() {
  running_task_datas_.clear();
  while (!current_time_stamp_tasks_.empty()) current_time_stamp_tasks_.pop_back();
  task_manager_.reset();
  not_yet_available_tasks_.clear();
  time_stamp_datas_.clear();
}

std::unique_ptr<AbstractMachineTaskManager> AbstractMachineGlobalData::create_task_manager() {
  return std::make_unique<BfsMachineTaskManager>(*this);
}

std::unique_ptr<AbstractTimeStampData> AbstractMachineGlobalData::new_time_stamp_data() {
  return std::make_unique<AbstractTimeStampData>(*this);
}

void AbstractMachineGlobalData::merge_time_stamp_datas() {}

// Carries the running totals forward, so the next time stamp holds everything found so far. Counts
// and values add up while the depth takes the maximum: 3 processed nodes at depth 5 merged into 2
// at depth 4 give 5 nodes and depth 5. Both time stamps must have data, or the lookup throws.
void AbstractMachineGlobalData::merge_time_stamp_datas_0() {
  AbstractTimeStampData& cur = get_current_time_stamp_data();
  AbstractTimeStampData& next = get_next_time_stamp_data();
  for (auto const& solution : cur.solution_pool->solutions) next.solution_pool->add_solution(solution);
  next.number_of_processed_nodes += cur.number_of_processed_nodes;
  next.number_of_created_nodes += cur.number_of_created_nodes;
  next.highest_depth = std::max(next.highest_depth, cur.highest_depth);
  next.accumulated_value += cur.accumulated_value;
}

void AbstractMachineGlobalData::merge_tasks() {
  std::vector<std::unique_ptr<AbstractTask>> available;
  for (auto it = not_yet_available_tasks_.begin(); it != not_yet_available_tasks_.end();) {
    NotYetAvailableTaskData& waiting = *it->second;
    // A task waits for its predecessors and for its time stamp. One that becomes available at 7
    // stays in the map while the current time stamp is 6.
    if (waiting.number_of_predecessors == 0 && waiting.available_time_stamp <= current_time_stamp_) {
      // The task is moved out before the erase, which destroys the record that waiting refers to.
      available.push_back(std::move(waiting.task));
      it = not_yet_available_tasks_.erase(it);
    } else {
      ++it;
    }
  }
  // Hand them over in task-tree order, never in an order that depends on the
  // map's layout or on where the allocator put the nodes: a queue with limited
  // slots would otherwise see a different sequence from run to run.
  std::sort(available.begin(), available.end(), [](auto const& a, auto const& b) {
    // The arguments are swapped, so the sequence is the reverse of the order that compare defines.
    return AbstractTask::compare(b->get_node(), a->get_node());
  });
  for (auto& task : available) task_manager_->add_task(std::move(task));

  long long const quota = get_current_time_stamp_data().number_of_tasks_to_start;
  // Tasks already in the list count towards the quota: with a quota of 4 and one task present, at
  // most three are drawn.
  while (static_cast<long long>(current_time_stamp_tasks_.size()) < quota &&
         task_manager_->get_number_of_tasks() > 0) {
    std::unique_ptr<AbstractTask> task = task_manager_->pop_best_task();
    if (!task) break;
    current_time_stamp_tasks_.push_back(std::move(task));
  }
  // Tasks drawn into an empty list as a, b, c end up as c, b, a, so that taking from the back
  // yields the best one first.
  std::reverse(current_time_stamp_tasks_.begin(), current_time_stamp_tasks_.end());
}

void AbstractMachineGlobalData::add_task(AbstractTask const* father, std::unique_ptr<AbstractTask>&& task) {
  std::lock_guard<std::mutex> lock(mutex_);
  if (!task) throw std::invalid_argument("Input task must not be 'nullptr'.");
  // The target is relative to the starting time stamp. A value of 0 would aim at the time stamp in
  // which the task itself starts, so 1 is the least allowed.
  long long const r = task->get_targeted_time_stamp();
  if (r < 1)
    throw std::invalid_argument(
        "A task can only target time stamps greater or equal to its starting time stamp + 1. Added task " +
        decimal(next_task_id_) + " targets its starting time stamp + " + decimal(r) + ".");

  // The node is made first (the messages below name the task by it); the id
  // counter and the father's child count change only once the task is taken.
  // Not make_shared: its type-info tag would be a unique symbol exported by
  // the shared library.
  std::shared_ptr<AbstractTask::TaskNode> node(new AbstractTask::TaskNode);
  node->id = next_task_id_;
  long long available = 0;
  if (father) {
    std::shared_ptr<AbstractTask::TaskNode> const& father_node = father->get_node();
    if (!father_node) throwNoNode();
    node->parent = father_node;
    node->depth = father_node->depth + 1;
    // The count before this task is added serves as its index, so the third child gets 2.
    node->child_index = father_node->number_of_children;
  }
  task->node = node;
  if (father) {
    auto it = running_task_datas_.find(father->get_node()->id);
    if (it == running_task_datas_.end())
      throw std::invalid_argument("The father of a task must be a currently running task. Task '" +
                                  task->get_string_id() + "', id: '" + decimal(node->id) +
                                  "'. Father: '" + father->get_string_id() + "' id '" +
                                  decimal(father->get_node()->id) + "'.");
    // The child becomes available at the time stamp its father targets. A task without a father
    // keeps 0 and does not have to wait for a later one.
    available = it->second->targeted_time_stamp;
  }
  if (not_yet_available_tasks_.count(node->id))
    throw std::logic_error("'not_yet_available_tasks_' already contains id '" + decimal(node->id) + ".");

  // From here on no check can reject the task. A throw above leaves the id counter and the
  // father's child count as they were, and the task still with the caller.
  ++next_task_id_;
  if (node->parent) ++node->parent->number_of_children;
  auto waiting = std::make_unique<NotYetAvailableTaskData>();
  waiting->available_time_stamp = available;
  // Has to be read before the next line moves the task away.
  waiting->number_of_predecessors = task->number_of_predecessors;
  waiting->task = std::move(task);
  not_yet_available_tasks_.emplace(node->id, std::move(waiting));
}

void AbstractMachineGlobalData::update_next_targeted_time_stamp_data(
    AbstractTask const& task, std::function<void(AbstractTimeStampData&)> const& fn) {
  std::lock_guard<std::mutex> lock(mutex_);
  AbstractTimeStampData& target = get_time_stamp_data(get_running_task_data(task).targeted_time_stamp);
  // Runs with mutex_ held. The function must not call add_task, get_task_position or another
  // method that locks it, since a std::mutex cannot be taken twice by one thread.
  fn(target);
}

void AbstractMachineGlobalData::change_targeted_time_stamp(AbstractTask const& task, long long r) {
  if (r < 1)
    throw std::invalid_argument(
        "A task can only change for a targeted time stamps greater or equal to its current targeted time "
        "stamp + 1. Task " +
        decimal(nodeId(task)) + " changed its targeted time stamp to its current time stamp + " +
        decimal(r) + ".");
  // With one thread the request is only checked and the targeted time stamp stays as it is.
  if (parameters_.number_of_threads > 1) finish_targeted_time_stamp(task, r);
}

TaskDynamicData* AbstractMachineGlobalData::get_task_dynamic_data(AbstractTask const& task) {
  std::lock_guard<std::mutex> lock(mutex_);
  // The pointer outlives the lock but not the running task's record, which owns the data.
  return get_running_task_data(task).dynamic_data.get();
}

long long AbstractMachineGlobalData::get_task_position(AbstractTask const& task) {
  std::lock_guard<std::mutex> lock(mutex_);
  return get_running_task_data(task).position;
}

long long AbstractMachineGlobalData::get_task_thread_id(AbstractTask const& task) {
  std::lock_guard<std::mutex> lock(mutex_);
  return get_running_task_data(task).thread_id;
}

// Takes no lock, because the callers above already hold mutex_; locking here would block them. The
// reference is good until the task's record is removed.
AbstractMachineGlobalData::RunningTaskData& AbstractMachineGlobalData::get_running_task_data(
    AbstractTask const& task) const {
  auto it = running_task_datas_.find(nodeId(task));
  if (it == running_task_datas_.end()) throwNotRunning(task);
  return *it->second;
}

AbstractMachineGlobalData::NotYetAvailableTaskData& AbstractMachineGlobalData::get_not_yet_available_task_data(
    AbstractTask const& task) const {
  auto it = not_yet_available_tasks_.find(nodeId(task));
  if (it == not_yet_available_tasks_.end()) throwNotRunning(task);
  return *it->second;
}

AbstractTimeStampData& AbstractMachineGlobalData::get_time_stamp_data(long long time_stamp) const {
  // Searches with find so that an unknown time stamp throws and does not add an empty entry.
  auto it = time_stamp_datas_.find(time_stamp);
  if (it == time_stamp_datas_.end())
    throw std::out_of_range("'get_time_stamp_data' called for time stamp '" + decimal(time_stamp) +
                            "' but doesn't contain it.");
  return *it->second;
}

AbstractTimeStampData& AbstractMachineGlobalData::get_current_time_stamp_data() const {
  return get_time_stamp_data(current_time_stamp_);
}

AbstractTimeStampData& AbstractMachineGlobalData::get_next_time_stamp_data() const {
  return get_time_stamp_data(current_time_stamp_ + 1);
}

long long AbstractMachineGlobalData::queued_task_count() const {
  // Counts as empty while there is no task manager, so the count can be asked for before one is
  // made.
  return task_manager_ ? task_manager_->get_number_of_tasks() : 0;
}

bool AbstractMachineGlobalData::have_all_tasks_terminated() const {
  // Data for the next time stamp also keeps the search alive, even when no task is left in any of
  // the four places.
  return not_yet_available_tasks_.empty() && queued_task_count() == 0 && current_time_stamp_tasks_.empty() &&
         running_task_datas_.empty() && !time_stamp_datas_.count(current_time_stamp_ + 1);
}

long long AbstractMachineGlobalData::get_number_of_remaining_tasks() const {
  // Adds up the four places a task can be in: current list, queue, waiting map and running map. A
  // task moves from one to the next, so it is not counted twice.
  return static_cast<long long>(current_time_stamp_tasks_.size()) + queued_task_count() +
         static_cast<long long>(not_yet_available_tasks_.size()) + static_cast<long long>(running_task_datas_.size());
}

double AbstractMachineGlobalData::get_elapsed_time() const {
  // The division by 1e9 is done in double, which keeps the fraction of a second.
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - start_time_).count() / 1e9;
}

}  // namespace treesearch
