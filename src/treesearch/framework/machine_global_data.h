// Owner of one run of the task framework: parameters, the tasks in every
// state (waiting, queued, current, running), the per-time-stamp result
// records, the queue, the schedule records, one mutex and one condition
// variable.
//
// Determinism: a task starts at the current time stamp s, reads only the
// record of s and delivers its results only into the record of its targeted
// stamp s + r (r >= 1). The current stamp becomes s + 1 only when every task
// of the current list has started and no running task targets s + 1; a task
// added while the search runs is available at its father's targeted stamp and
// after its predecessors finished. For fixed parameters, which tasks start at
// each stamp, what they read and where their results go thus do not depend on
// thread timing.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <exception>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "treesearch/framework/task.h"
#include "treesearch/framework/task_manager.h"
#include "treesearch/framework/time_stamp_data.h"

namespace treesearch {

class AbstractMachineGlobalData {
 public:
  using AbstractTimeStampData = treesearch::AbstractTimeStampData;
  using Clock = std::chrono::steady_clock;

  struct Parameters {
    long long number_of_tasks_per_time_stamp = 1;  // >= 1
    double time_limit = std::numeric_limits<double>::infinity();  // seconds since construction
    long long number_of_threads = 1;  // >= 1; 1 runs on the caller's thread
    std::string gantt_prefix;         // empty: no task schedule
  };

  struct RunningTaskData {
    std::unique_ptr<AbstractTask> task;
    long long start_time_stamp = 0;
    long long targeted_time_stamp = 0;  // absolute
    long long position = 0;             // start order over the run
    long long thread_id = 0;
    Clock::time_point start_time;
    std::unique_ptr<TaskDynamicData> dynamic_data;  // destroyed before the task
  };

  struct NotYetAvailableTaskData {
    std::unique_ptr<AbstractTask> task;
    long long available_time_stamp = 0;
    long long number_of_predecessors = 0;  // not yet finished
  };

  // One row of the task schedule, in the order of the file's columns.
  struct GanttTask {
    std::string task;
    long long position = 0;
    double start = 0.0;
    double end = 0.0;
    long long thread = 0;
    long long time_stamp = 0;
    long long targeted_time_stamp = 0;
    std::string node_id;
    std::string father_node_id;
    std::string extra;
  };

  // Refuses a quota or a thread count below 1 (std::invalid_argument).
  explicit AbstractMachineGlobalData(Parameters const& parameters);
  AbstractMachineGlobalData(AbstractMachineGlobalData const&) = delete;
  AbstractMachineGlobalData& operator=(AbstractMachineGlobalData const&) = delete;

  virtual std::unique_ptr<AbstractMachineTaskManager> create_task_manager();
  virtual ~AbstractMachineGlobalData();
  virtual std::unique_ptr<AbstractTimeStampData> new_time_stamp_data();
  // Merges the derived record's own fields of the current stamp into the next.
  virtual void merge_time_stamp_datas();
  // After one or more time-stamp changes; the base prints a three-line trace.
  virtual void time_stamp_change_callback();
  // Framework merge of the current record into the next.
  virtual void merge_time_stamp_datas_0();
  // Queues the tasks that became available and fills the current list.
  virtual void merge_tasks();
  // After a task's run() returned, before it is finished, on its worker and
  // outside the mutex: the task and its run's nanoseconds.
  virtual void task_ran(AbstractTask const& task, long long nanoseconds);

  // Runs the search to its end. The SIGINT handler is installed for the
  // duration of the call (the host's handler is restored on every path). An
  // exception that leaves a task (or a merge or callback) stops the run and is
  // rethrown here once every worker loop has returned.
  void run();
  // One worker loop; returns when the run is over.
  void start_new_thread(long long thread_id);
  // r = -1: finish a task whose run() returned. r >= 1: move the running
  // task's target r stamps further.
  void finish_targeted_time_stamp(AbstractTask const& task, long long r);

  // Registers a task (father null for a task added from outside any task).
  void add_task(AbstractTask const* father, std::unique_ptr<AbstractTask>&& task);
  // Calls fn, under the mutex, on the record of the task's targeted stamp; fn
  // must not call back into an operation that takes the mutex.
  void update_next_targeted_time_stamp_data(AbstractTask const& task,
                                            std::function<void(AbstractTimeStampData&)> const& fn);
  // A running task delivers its results r >= 1 stamps later (no-op with one
  // thread).
  void change_targeted_time_stamp(AbstractTask const& task, long long r);

  TaskDynamicData* get_task_dynamic_data(AbstractTask const& task);
  long long get_task_position(AbstractTask const& task);
  long long get_task_thread_id(AbstractTask const& task);

  // Lookups without locking, for code that holds the mutex.
  RunningTaskData& get_running_task_data(AbstractTask const& task) const;
  NotYetAvailableTaskData& get_not_yet_available_task_data(AbstractTask const& task) const;
  AbstractTimeStampData& get_time_stamp_data(long long time_stamp) const;
  AbstractTimeStampData& get_current_time_stamp_data() const;
  AbstractTimeStampData& get_next_time_stamp_data() const;

  bool have_all_tasks_terminated() const;
  long long get_number_of_remaining_tasks() const;
  double get_elapsed_time() const;
  // Lock-free stop tests, polled by tasks from long computations.
  bool needs_to_end() const;
  bool terminated_by_sigint() const;

  // Writes "<prefix>_tasks.csv" and "<prefix>_time_stamp_changes.csv".
  void write_gantt_chart_output() const;

  // The workers' time of a finished run, in seconds: the run's wall time,
  // and over all workers the time inside tasks' run() and the time between a
  // task's end and the next wait (posting, merging, the stamp callbacks).
  struct WorkerTimes {
    double wall = 0.0;
    double tasks = 0.0;
    double handover = 0.0;
  };
  WorkerTimes worker_times() const;

 protected:
  friend class treesearch::AbstractTimeStampData;

  long long queued_task_count() const;
  void ensure_time_stamp_datas_up_to(long long time_stamp);
  AbstractTask* start_task(long long thread_id);
  void finish_task(RunningTaskData& rec);
  void move_targeted_time_stamp(RunningTaskData& rec, long long r);
  bool advance_time_stamp();
  void run_worker(long long thread_id) noexcept;

  Parameters parameters_;
  long long current_time_stamp_ = -1;
  Clock::time_point start_time_;
  std::unordered_map<long long, std::unique_ptr<AbstractTimeStampData>> time_stamp_datas_;
  long long next_task_id_ = 0;
  std::unordered_map<long long, std::unique_ptr<NotYetAvailableTaskData>> not_yet_available_tasks_;
  std::unique_ptr<AbstractMachineTaskManager> task_manager_;
  std::vector<std::unique_ptr<AbstractTask>> current_time_stamp_tasks_;  // next to start at the back
  std::unordered_map<long long, std::unique_ptr<RunningTaskData>> running_task_datas_;
  long long number_of_running_tasks_ = 0;
  long long number_of_finished_tasks_ = 0;
  long long number_of_started_tasks_ = 0;
  std::vector<GanttTask> gantt_tasks_;
  std::vector<std::pair<long long, double>> time_stamp_changes_;
  std::exception_ptr first_exception_;  // first failure of a worker loop
  std::condition_variable condition_variable_;
  std::atomic<bool> stop_{false};
  std::atomic<long long> task_ns_{0};
  std::atomic<long long> handover_ns_{0};
  double run_seconds_ = 0.0;
  mutable std::mutex mutex_;
};

}  // namespace treesearch
