// Throughput of the task framework on a regular toy tree (two children per
// task, targets by depth as branch-and-bound nodes set them, as many tasks per
// time stamp as workers), with empty tasks and with tasks of about 50 us of
// arithmetic, beside a plain OpenMP loop over the same work items. For the
// largest worker count it also splits the workers' time into running tasks,
// finishing them (mutex wait and bookkeeping), waiting at time-stamp barriers
// and the rest of taking a task.
//   task_framework_perf [max_depth [profiled workers]]   (default 16: 131071 tasks; 15)
#include <omp.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "toy_harness_util.h"

namespace {

using Clock = std::chrono::steady_clock;
using treesearch::AbstractMachineGlobalData;

// Measures how much time the task framework adds to a tree of small tasks. The work per task is
// first calibrated to a target duration; each worker count then runs the tree with empty and with
// filled tasks, and a plain parallel loop repeats the same number of work items as a yardstick. A
// last run records its schedule, which this class exposes, and runFramework divides the workers'
// time from it.
class BenchMachine : public AbstractMachineGlobalData {
 public:
  using AbstractMachineGlobalData::AbstractMachineGlobalData;
  void time_stamp_change_callback() override {}
  std::vector<GanttTask> const& rows() const { return gantt_tasks_; }
  std::vector<std::pair<long long, double>> const& changes() const { return time_stamp_changes_; }
};

struct Measure {
  double seconds = 0.0;
  long long tasks = 0;
};

// Builds a machine, adds the root task and times run() until the tree is finished. The breakdown
// reads the recorded rows, so its caller also passes a prefix for the schedule.
Measure runFramework(long long workers, long long depth, long long iterations, std::string const& prefix = "",
                     std::map<std::string, double>* breakdown = nullptr) {
  omp_set_num_threads(static_cast<int>(workers));
  AbstractMachineGlobalData::Parameters p;
  p.number_of_threads = workers;
  p.number_of_tasks_per_time_stamp = workers;
  p.gantt_prefix = prefix;
  toy::BenchRule rule{depth, workers, iterations};
  BenchMachine machine(p);
  machine.add_task(nullptr, std::make_unique<toy::BenchTask>(machine, rule, 0));
  // The machine's own clock is used because the recorded start and end times are later measured
  // against t0 and must share its origin.
  const double t0 = machine.get_elapsed_time();
  machine.run();
  const double wall = machine.get_elapsed_time() - t0;
  Measure m{wall, machine.get_current_time_stamp_data().number_of_processed_nodes};
  if (breakdown) {
    std::map<long long, std::vector<AbstractMachineGlobalData::GanttTask const*>> per_thread;
    for (auto const& row : machine.rows()) per_thread[row.thread].push_back(&row);
    // The pair (stamp, -1.0) sorts before any change of that stamp with a real time, so the search
    // lands on its first entry. It relies on the changes being in ascending order. An unknown
    // stamp gives 0, which the clamp below turns into no waiting.
    auto changeTime = [&](long long stamp) {  // when `stamp` became current
      auto it = std::lower_bound(machine.changes().begin(), machine.changes().end(), std::make_pair(stamp, -1.0));
      return it != machine.changes().end() && it->first == stamp ? it->second : 0.0;
    };
    // Finds the stamp that was current at time t: the last change not later than t, or 0 before
    // the first one.
    auto stampAt = [&](double t) {
      long long stamp = 0;
      for (auto const& c : machine.changes()) {
        if (c.second > t) break;
        stamp = c.first;
      }
      return stamp;
    };
    // These five sums split workers times wall without overlap, so the printed shares add up to
    // 100 %.
    double run = 0, finish = 0, barrier = 0, take = 0, edges = 0;
    const double end_of_run = t0 + wall;
    for (auto& [thread, rows] : per_thread) {
      (void)thread;
      edges += rows.front()->start - t0;
      for (size_t i = 0; i < rows.size(); ++i) {
        // The extra field holds, as text, the time at which the task's own work ended; from there
        // to the row's end is finishing.
        const double run_end = std::atof(rows[i]->extra.c_str());
        run += run_end - rows[i]->start;
        finish += rows[i]->end - run_end;
        if (i + 1 == rows.size()) {
          edges += end_of_run - rows[i]->end;
          continue;
        }
        const double gap = rows[i + 1]->start - rows[i]->end;
        double wait = 0.0;
        // A gap counts as barrier waiting only if the next task's stamp was not yet current when
        // the thread became free. With an end at 1.00, the change at 1.03 and the next start at
        // 1.04, 0.03 is waiting and 0.01 is taking the task.
        if (rows[i + 1]->time_stamp > stampAt(rows[i]->end))
          wait = std::clamp(changeTime(rows[i + 1]->time_stamp) - rows[i]->end, 0.0, gap);
        barrier += wait;
        take += gap - wait;
      }
    }
    // A worker that never got a task has no rows, so its whole time is added here; otherwise the
    // shares would fall short.
    edges += static_cast<double>(workers - static_cast<long long>(per_thread.size())) * wall;
    const double total = static_cast<double>(workers) * wall;
    (*breakdown)["running tasks"] = run / total;
    (*breakdown)["finishing (mutex wait, bookkeeping, merges)"] = finish / total;
    (*breakdown)["waiting at time-stamp barriers"] = barrier / total;
    (*breakdown)["taking the next task (mutex wait, start)"] = take / total;
    (*breakdown)["before the first / after the last task"] = edges / total;
  }
  return m;
}

double runPlainLoop(long long workers, long long items, long long iterations) {
  omp_set_num_threads(static_cast<int>(workers));
  const auto t0 = Clock::now();
  double sink = 0.0;
#pragma omp parallel for reduction(+ : sink)
  for (long long i = 0; i < items; ++i) sink += toy::workUnit(iterations, static_cast<double>(i % 17));
  // Storing the sum gives the loop a visible result, so the compiler can't remove the work.
  toy::work_sink.store(sink);
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

// Multiplies the count by 4 until one run lasts over 20 ms, long enough for the clock, and scales
// down from there: 1024000 iterations in 0.04 s give 1280 for 50 us.
long long iterationsFor(double seconds) {
  long long n = 1000;
  for (;;) {
    const auto t0 = Clock::now();
    toy::work_sink.store(toy::workUnit(n, 1.0));
    const double took = std::chrono::duration<double>(Clock::now() - t0).count();
    if (took > 0.02) return static_cast<long long>(static_cast<double>(n) * seconds / took);
    n *= 4;
  }
}

}  // namespace

int main(int argc, char** argv) {
  const long long depth = argc > 1 ? std::atoll(argv[1]) : 16;
  const long long iterations = iterationsFor(50e-6);
  const long long workers_list[] = {1, 4, 15};
  std::printf("toy tree of depth %lld; 50 us task = %lld iterations\n\n", depth, iterations);
  std::printf("%-8s %-7s %10s %12s %12s %8s %12s %10s\n", "workers", "task", "tasks", "seconds", "tasks/s",
              "E(p)", "plain loop s", "fw/plain");
  double rate1[2] = {0, 0};
  for (long long workers : workers_list) {
    for (int kind = 0; kind < 2; ++kind) {
      const long long iters = kind == 0 ? 0 : iterations;
      Measure m = runFramework(workers, depth, iters);
      const double rate = static_cast<double>(m.tasks) / m.seconds;
      // The efficiencies of all rows divide by this rate, so the list of worker counts has to
      // begin with 1. Four workers at 3.2 times this rate give 0.80.
      if (workers == 1) rate1[kind] = rate;
      const double efficiency = rate / (static_cast<double>(workers) * rate1[kind]);
      if (kind == 0) {
        std::printf("%-8lld %-7s %10lld %12.3f %12.0f %8.2f %12s %10s", workers, "empty", m.tasks, m.seconds, rate,
                    efficiency, "-", "-");
        if (workers == 1) std::printf("   overhead %.2f us/task", 1e6 * m.seconds / static_cast<double>(m.tasks));
        std::printf("\n");
      } else {
        // Takes the number of tasks the framework really processed, so both sides do the same
        // work.
        const double plain = runPlainLoop(workers, m.tasks, iters);
        std::printf("%-8lld %-7s %10lld %12.3f %12.0f %8.2f %12.3f %10.2f\n", workers, "50us", m.tasks, m.seconds,
                    rate, efficiency, plain, m.seconds / plain);
      }
    }
  }
  const long long profiled = argc > 2 ? std::atoll(argv[2]) : workers_list[2];
  std::map<std::string, double> breakdown;
  // A separate run, so that recording the schedule doesn't weigh on the times in the table above.
  runFramework(profiled, depth, iterations, "/tmp/task_framework_perf", &breakdown);
  std::printf("\nwhere the time of %lld workers goes (50 us tasks, schedule recorded):\n", profiled);
  for (auto const& [what, share] : breakdown) std::printf("  %-48s %6.1f %%\n", what.c_str(), 100.0 * share);
  return 0;
}
