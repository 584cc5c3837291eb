// Running the task framework: run(), the worker loop, starting and finishing
// tasks, moving a running task's target, the time-stamp advance and the stop
// tests.
#include <chrono>
#include <stdexcept>
#include <string>

#include "treesearch/framework/machine_global_data.h"
#include "treesearch/framework/decimal.h"
#include "treesearch/framework/sigint.h"

namespace treesearch {

// Drives tasks through the time stamps with worker loops that share their state under one mutex.
// run() prepares stamps -1 and 0, then each worker repeatedly takes a task from the current list,
// runs it without the lock and hands it back through finish_targeted_time_stamp(). That call
// updates the counters of the start and target records, releases successors and, when nothing
// holds back the next stamp, merges records and refills the list. stop_ and the SIGINT flag are
// atomics, so tasks can poll them without the mutex.
bool AbstractMachineGlobalData::needs_to_end() const {
  return stop_.load(std::memory_order_relaxed) || sigint_flag.load(std::memory_order_relaxed) == 1;
}

// The flag outlives the SigintScope in run(), so the answer still holds after run() returns, until
// a new outermost scope clears it.
bool AbstractMachineGlobalData::terminated_by_sigint() const {
  return sigint_flag.load(std::memory_order_relaxed) != 0;
}

void AbstractMachineGlobalData::run() {
  SigintScope sigint;
  Clock::time_point const run_start = Clock::now();
  task_manager_ = create_task_manager();
  // On a first run current_time_stamp_ is still -1 here, so the two merges carry record -1 into
  // record 0; both must exist beforehand.
  time_stamp_datas_[-1] = new_time_stamp_data();
  time_stamp_datas_[0] = new_time_stamp_data();
  merge_time_stamp_datas_0();
  merge_time_stamp_datas();
  current_time_stamp_ = 0;
  merge_tasks();

  long long const threads = parameters_.number_of_threads;
  if (threads == 1) {
    run_worker(0);
  } else {
#pragma omp parallel for schedule(static)
    for (long long id = 0; id < threads; ++id) run_worker(id);
  }
  run_seconds_ = std::chrono::duration<double>(Clock::now() - run_start).count();
  if (first_exception_) {
    std::exception_ptr failure = std::move(first_exception_);
    first_exception_ = nullptr;
    std::rethrow_exception(failure);
  }

  // Carries any records still ahead into the last one before the final callback. With stop_ set,
  // both are skipped.
  if (!stop_.load(std::memory_order_relaxed)) {
    while (time_stamp_datas_.count(current_time_stamp_ + 1)) {
      merge_time_stamp_datas_0();
      merge_time_stamp_datas();
      ++current_time_stamp_;
      merge_tasks();
    }
    time_stamp_change_callback();
  }
  if (!parameters_.gantt_prefix.empty()) write_gantt_chart_output();
}

// Nothing may leave a worker loop into the OpenMP region: the first failure is
// kept for run() to rethrow, and every other worker is told to stop.
void AbstractMachineGlobalData::run_worker(long long thread_id) noexcept {
  try {
    start_new_thread(thread_id);
  } catch (...) {
    {
      // Unwinding has already released the locks taken in the loop, so locking here cannot
      // deadlock. Setting stop_ under the mutex keeps a worker that has just tested its wait
      // condition from missing the notification.
      std::lock_guard<std::mutex> lock(mutex_);
      if (!first_exception_) first_exception_ = std::current_exception();
      stop_.store(true, std::memory_order_relaxed);
    }
    condition_variable_.notify_all();
  }
}

void AbstractMachineGlobalData::start_new_thread(long long thread_id) {
  auto stopped = [this] { return stop_.load(std::memory_order_relaxed) || sigint_flag.load(std::memory_order_relaxed) == 1; };
  for (;;) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (!have_all_tasks_terminated()) {
      condition_variable_.wait(
          lock, [&] { return !current_time_stamp_tasks_.empty() || stopped() || have_all_tasks_terminated(); });
    }
    // Each leaving worker wakes one more, which finds the same condition and wakes the next, so a
    // single wake-up empties the whole pool.
    if (stopped() || have_all_tasks_terminated()) {
      lock.unlock();
      condition_variable_.notify_one();
      return;
    }
    if (current_time_stamp_tasks_.empty()) continue;
    // The raw pointer stays valid without the lock because running_task_datas_ owns the task until
    // finish_task() erases it. task_ran() must therefore come before the finishing call.
    AbstractTask* task = start_task(thread_id);
    lock.unlock();
    Clock::time_point const start = Clock::now();
    task->run();
    Clock::time_point const end = Clock::now();
    long long const ran = std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count();
    task_ns_.fetch_add(ran, std::memory_order_relaxed);
    task_ran(*task, ran);
    finish_targeted_time_stamp(*task, -1);
    handover_ns_.fetch_add(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - end).count(),
                           std::memory_order_relaxed);
  }
}

void AbstractMachineGlobalData::task_ran(AbstractTask const&, long long) {}

AbstractMachineGlobalData::WorkerTimes AbstractMachineGlobalData::worker_times() const {
  WorkerTimes t;
  t.wall = run_seconds_;
  // Summed over workers, so it can exceed the wall time: four workers busy for 2 s each give 8 s.
  t.tasks = 1e-9 * double(task_ns_.load(std::memory_order_relaxed));
  t.handover = 1e-9 * double(handover_ns_.load(std::memory_order_relaxed));
  return t;
}

// Starts the last task of the current list; mutex held.
AbstractTask* AbstractMachineGlobalData::start_task(long long thread_id) {
  // The checks come before the task leaves the list, so a throw from them changes no list or
  // counter.
  AbstractTask* task = current_time_stamp_tasks_.back().get();
  if (!task) throw std::logic_error("Get 'nullptr' from current_time_stamp_tasks_.");
  if (!task->get_node()) throw std::logic_error("Get 'nullptr' from task->get_node().");
  long long const id = task->get_node()->id;
  if (running_task_datas_.count(id))
    throw std::logic_error("'running_task_datas_' already contains id '" + decimal(id) + ".");
  // A target below 1 would send the task's results into a record that other
  // tasks are reading, or into one already merged.
  long long const r = task->get_targeted_time_stamp();
  if (r < 1)
    throw std::invalid_argument(
        "A task can only target time stamps greater or equal to its starting time stamp + 1. Added task " +
        decimal(id) + " targets its starting time stamp + " + decimal(r) + ".");

  auto rec = std::make_unique<RunningTaskData>();
  rec->task = std::move(current_time_stamp_tasks_.back());
  current_time_stamp_tasks_.pop_back();
  // Also the index of the task's row in gantt_tasks_, since one row is appended per start;
  // finish_task() relies on this.
  rec->position = number_of_started_tasks_;
  rec->start_time_stamp = current_time_stamp_;
  rec->thread_id = thread_id;
  rec->start_time = Clock::now();
  rec->dynamic_data = task->new_dynamic_data();
  rec->dynamic_data->time_stamp_data = &get_current_time_stamp_data();
  // From stamp 5 with r = 3 the target is 8, but 6 with one thread.
  rec->targeted_time_stamp = current_time_stamp_ + (parameters_.number_of_threads == 1 ? 1 : r);
  ensure_time_stamp_datas_up_to(rec->targeted_time_stamp);
  ++get_current_time_stamp_data().number_of_running_tasks_started;
  ++get_time_stamp_data(rec->targeted_time_stamp).number_of_running_tasks_targeting;
  ++number_of_started_tasks_;
  ++number_of_running_tasks_;

  if (!parameters_.gantt_prefix.empty()) {
    GanttTask row;
    row.task = task->get_string_id();
    row.position = rec->position;
    row.start = std::chrono::duration_cast<std::chrono::nanoseconds>(rec->start_time - start_time_).count() / 1e9;
    row.thread = thread_id;
    row.time_stamp = current_time_stamp_;
    row.node_id = task->get_node()->get_string_id();
    if (task->get_node()->parent) row.father_node_id = task->get_node()->parent->get_string_id();
    gantt_tasks_.push_back(std::move(row));
  }
  running_task_datas_.emplace(id, std::move(rec));
  return task;
}

void AbstractMachineGlobalData::ensure_time_stamp_datas_up_to(long long time_stamp) {
  // Leaves no gap: advance_time_stamp() goes one stamp at a time and stops at a missing record. At
  // stamp 4, a target of 6 creates 5 and 6 unless present.
  for (long long s = current_time_stamp_ + 1; s <= time_stamp; ++s)
    if (!time_stamp_datas_.count(s)) time_stamp_datas_[s] = new_time_stamp_data();
}

void AbstractMachineGlobalData::finish_targeted_time_stamp(AbstractTask const& task, long long r) {
  bool advanced = false;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    RunningTaskData& rec = get_running_task_data(task);
    AbstractTimeStampData& target = get_time_stamp_data(rec.targeted_time_stamp);
    if (r == 0 || r < -1)
      throw std::invalid_argument(
          "A task can only change for a targeted time stamps greater or equal to its current targeted time "
          "stamp + 1. Task " +
          decimal(task.get_node()->id) + " started at time stamp " + decimal(rec.start_time_stamp) +
          " targets its starting time stamp + " + decimal(rec.targeted_time_stamp) +
          " and changed its targeted time stamp to its current time stamp + " + decimal(r) + ".");
    // The task no longer holds back its old target; move_targeted_time_stamp() counts it again at
    // the new one. Either way the next stamp may now be free, hence the advance that follows.
    --target.number_of_running_tasks_targeting;
    if (r == -1)
      finish_task(rec);
    else
      move_targeted_time_stamp(rec, r);

    advanced = advance_time_stamp();
    if (sigint_flag.load(std::memory_order_relaxed) == 1 || get_elapsed_time() > parameters_.time_limit)
      stop_.store(true, std::memory_order_relaxed);
    else if (!stop_.load(std::memory_order_relaxed) && advanced) {
      // Runs with the mutex held, so an override must not call an operation that locks it. Passing
      // from stamp 4 to 7 in one advance gives one call, at 7.
      time_stamp_change_callback();
      // A running task still reads the record of its starting stamp through dynamic_data, so an
      // old record goes only once its started count is back to 0.
      for (auto it = time_stamp_datas_.begin(); it != time_stamp_datas_.end();) {
        if (it->first < current_time_stamp_ && it->second->number_of_running_tasks_started == 0)
          it = time_stamp_datas_.erase(it);
        else
          ++it;
      }
    }
  }
  if (advanced) condition_variable_.notify_all();
}

// Files the finished task's row, releases its successors and destroys it;
// mutex held.
void AbstractMachineGlobalData::finish_task(RunningTaskData& rec) {
  AbstractTask& task = *rec.task;
  if (!parameters_.gantt_prefix.empty()) {
    GanttTask& row = gantt_tasks_.at(static_cast<size_t>(rec.position));
    row.targeted_time_stamp = rec.targeted_time_stamp;
    row.extra = task.get_extra_info(*rec.dynamic_data);
    row.end = get_elapsed_time();
  }
  // A successor must not start before the results of all its predecessors are merged: with
  // predecessors targeting 5 and 8, it becomes available at 8.
  for (AbstractTask* successor : task.successors) {
    if (!successor) throw std::logic_error("A task successor cannot be 'nullptr'.");
    NotYetAvailableTaskData& waiting = get_not_yet_available_task_data(*successor);
    --waiting.number_of_predecessors;
    waiting.available_time_stamp = std::max(waiting.available_time_stamp, rec.targeted_time_stamp);
  }
  --get_time_stamp_data(rec.start_time_stamp).number_of_running_tasks_started;
  --number_of_running_tasks_;
  ++number_of_finished_tasks_;
  // Must stay last: it destroys the record and the task, leaving rec and task dangling.
  running_task_datas_.erase(task.get_node()->id);
}

// The task keeps a thread busy at its old target, which starts one task fewer;
// mutex held.
void AbstractMachineGlobalData::move_targeted_time_stamp(RunningTaskData& rec, long long r) {
  --get_time_stamp_data(rec.targeted_time_stamp).number_of_tasks_to_start;
  // Counted from the present target, not from the start: target 7 with r = 2 becomes 9.
  rec.targeted_time_stamp += r;
  ensure_time_stamp_datas_up_to(rec.targeted_time_stamp);
  ++get_time_stamp_data(rec.targeted_time_stamp).number_of_running_tasks_targeting;
}

// Passes every following stamp that no running task targets while the current
// list is empty; true when the stamp moved. Mutex held.
bool AbstractMachineGlobalData::advance_time_stamp() {
  bool advanced = false;
  // At stamp 3 with an empty list and a running task targeting 6, this passes 4 and 5 and stops
  // there, unless merge_tasks() supplies tasks earlier.
  while (current_time_stamp_tasks_.empty()) {
    auto next = time_stamp_datas_.find(current_time_stamp_ + 1);
    if (next == time_stamp_datas_.end() || next->second->number_of_running_tasks_targeting != 0) break;
    // Both merges work on the current and next records, so they precede the increment;
    // merge_tasks() fills the list for the new stamp, so it follows.
    merge_time_stamp_datas_0();
    merge_time_stamp_datas();
    ++current_time_stamp_;
    merge_tasks();
    if (!parameters_.gantt_prefix.empty()) time_stamp_changes_.emplace_back(current_time_stamp_, get_elapsed_time());
    advanced = true;
  }
  return advanced;
}

}  // namespace treesearch
