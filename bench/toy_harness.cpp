// Toy search shared by the framework tests and benchmark.
#include "toy_harness_util.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <sstream>
#include <thread>

namespace toy {

// Supplies toy tasks and a toy machine whose merge log makes two runs comparable as text. A task
// reads the record of its start stamp, computes from it and files its results into the record of
// its target stamp; the machine carries the toy sums forward when stamps merge. Graph tasks hash
// what they read and derive children, targets, links and solutions from that hash, so a difference
// in visible state spreads through the later search. Script tasks run a supplied function, and
// bench tasks build a regular binary tree around plain arithmetic.
std::atomic<double> work_sink{0.0};

// The order of the arguments matters, since only b gets the constant. Unsigned arithmetic wraps,
// so the result is the same on each platform.
uint64_t mix(uint64_t a, uint64_t b) {
  uint64_t z = a ^ (b + 0x9e3779b97f4a7c15ULL + (a << 6) + (a >> 2));
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

// Bytes are taken as unsigned char because a signed char would give other hashes for non-ASCII
// text.
uint64_t hashString(std::string const& text) {
  uint64_t h = 0xcbf29ce484222325ULL;
  for (unsigned char c : text) h = (h ^ c) * 0x100000001b3ULL;
  return mix(h, text.size());
}

bool ToySolution::operator<(treesearch::AbstractSolution const& other) const {
  return objective < static_cast<ToySolution const&>(other).objective;
}

bool ToyMachine::has_time_stamp_data(long long time_stamp) const { return time_stamp_datas_.count(time_stamp) != 0; }

// The stamp is copied out while the lock is held, so the caller must not already hold the mutex.
long long ToyMachine::start_time_stamp_of(AbstractTask const& task) {
  std::lock_guard<std::mutex> lock(mutex_);
  return get_running_task_data(task).start_time_stamp;
}

std::unique_ptr<AbstractTimeStampData> ToyMachine::new_time_stamp_data() {
  return std::make_unique<ToyTimeStampData>(*this);
}

// Adds only the toy sums into the next record; the other fields are logged as they stand there.
// The log names the stamp being entered: with 4 current, the line starts with 5.
void ToyMachine::merge_time_stamp_datas() {
  auto& cur = static_cast<ToyTimeStampData&>(get_current_time_stamp_data());
  auto& next = static_cast<ToyTimeStampData&>(get_next_time_stamp_data());
  next.hash_sum += cur.hash_sum;
  next.toy_tasks += cur.toy_tasks;
  std::ostringstream line;
  // 17 significant digits tell any two different doubles apart, so the log exposes even last-bit
  // differences.
  line.precision(17);
  line << current_time_stamp_ + 1 << ';' << next.number_of_processed_nodes << ';' << next.number_of_created_nodes
       << ';' << next.highest_depth << ';' << next.accumulated_value << ';' << next.hash_sum << ';'
       << next.toy_tasks << ';';
  for (auto const& solution : next.solution_pool->solutions)
    line << static_cast<ToySolution const&>(*solution).objective << ',';
  merge_log += line.str() + '\n';
}

void ToyMachine::time_stamp_change_callback() {
  callback_stamps.push_back(current_time_stamp_);
  if (print_trace) AbstractMachineGlobalData::time_stamp_change_callback();
}

void ToyMachine::merge_tasks() {
  AbstractMachineGlobalData::merge_tasks();
  if (after_merge_tasks) after_merge_tasks(*this);
}

// In the constructor body, priority and extra name the moved-from parameters, not the members.
ScriptTask::ScriptTask(ToyMachine& machine, long long target, Body body, std::vector<double> priority,
                       std::string extra)
    : AbstractTask(machine),
      target(target),
      priority(std::move(priority)),
      extra(std::move(extra)),
      toy_machine(machine),
      body(std::move(body)) {
  task_info = new_task_info();
}

// An empty body is allowed and makes the task do nothing; calling an empty std::function would
// throw.
void ScriptTask::run() {
  if (body) body(*this);
}

void ScriptTask::file(long long processed, long long created, double value) {
  machine.update_next_targeted_time_stamp_data(*this, [&](AbstractTimeStampData& data) {
    data.number_of_processed_nodes += processed;
    data.number_of_created_nodes += created;
    data.accumulated_value += value;
  });
}

namespace {

struct GraphDynamicData : TaskDynamicData {
  std::string read;
};

}  // namespace

// The rule is kept by reference and passed on to the children, so it must outlive the whole graph.
GraphTask::GraphTask(ToyMachine& machine, GraphRule const& rule, long long depth, long long target, double priority)
    : AbstractTask(machine), rule(rule), depth(depth), target(target), priority(priority) {
  task_info = new_task_info();
}

// run and get_extra_info cast to this type unchecked, so the three must change together.
std::unique_ptr<TaskDynamicData> GraphTask::new_dynamic_data() { return std::make_unique<GraphDynamicData>(); }

std::string GraphTask::get_extra_info(TaskDynamicData const& data) const {
  return static_cast<GraphDynamicData const&>(data).read;
}

void GraphTask::run() {
  auto& dynamic = static_cast<GraphDynamicData&>(*machine.get_task_dynamic_data(*this));
  auto const& seen = static_cast<ToyTimeStampData const&>(*dynamic.time_stamp_data);
  std::string const id = get_string_id();
  auto best = seen.solution_pool->get_best_solution();
  // Solution objectives are never negative here, so -1 unambiguously means that no solution was
  // visible.
  double const best_objective = best ? static_cast<ToySolution const&>(*best).objective : -1.0;
  uint64_t best_bits = 0;
  std::memcpy(&best_bits, &best_objective, sizeof best_bits);

  // The id separates tasks that read the same record. The accumulated value is reported below but
  // does not enter the hash.
  uint64_t h = mix(hashString(id), static_cast<uint64_t>(seen.number_of_processed_nodes));
  h = mix(h, static_cast<uint64_t>(seen.number_of_created_nodes));
  h = mix(h, seen.hash_sum);
  h = mix(h, best_bits);
  std::ostringstream read;
  read.precision(17);
  read << "{\"processed\": " << seen.number_of_processed_nodes << ", \"created\": " << seen.number_of_created_nodes
       << ", \"accumulated\": " << seen.accumulated_value << ", \"hash_sum\": " << seen.hash_sum
       << ", \"best\": " << best_objective << "}";
  dynamic.read = read.str();

  // Timing noise: a new seed each run.
  uint64_t const noise = mix(rule.sleep_seed, hashString(id));
  // One task in eight sleeps, for 0 to 19 microseconds; the noise never enters h.
  if (noise % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds((noise >> 8) % 20));

  // Counted work moves the target, never the clock.
  long long const units = static_cast<long long>(h % 48);
  // With 16 units per move, 40 units move the target twice, at 16 and 32. The divisor must not be
  // zero.
  for (long long unit = 1; unit <= units; ++unit)
    if (unit % rule.work_units_per_move == 0) machine.change_targeted_time_stamp(*this, 1);

  long long children = 0;
  if (depth < rule.max_depth) {
    children = 2 + ((h >> 8) % 32 == 0 ? 1 : 0);
    std::vector<std::unique_ptr<GraphTask>> made;
    for (long long i = 0; i < children; ++i) {
      uint64_t const c = mix(h, static_cast<uint64_t>(i));
      // Targets range from 1 to 3 and priorities from 0 to 2.
      made.push_back(std::make_unique<GraphTask>(static_cast<ToyMachine&>(machine), rule, depth + 1,
                                                 1 + static_cast<long long>(c % 3),
                                                 static_cast<double>((c >> 4) % 3)));
    }
    // Links run only from earlier to later siblings, so no cycle can arise. They must be set
    // before the loop below moves the children out.
    if ((h >> 16) % 3 == 0) made[1]->add_predecessor(*made[0]);
    if (children == 3 && (h >> 20) % 2 == 0) {
      made[2]->add_predecessor(*made[0]);
      made[2]->add_predecessor(*made[1]);
    }
    for (auto& child : made) add_task(std::move(child));
  }

  bool const has_solution = (h >> 24) % 4 == 0;
  // Dropping 11 bits leaves 53, which a double holds exactly.
  double const objective = static_cast<double>(hashString(id) >> 11);
  // Sums, wrapping sums and maxima give the same record whichever task files first.
  machine.update_next_targeted_time_stamp_data(*this, [&](AbstractTimeStampData& data) {
    auto& record = static_cast<ToyTimeStampData&>(data);
    record.number_of_processed_nodes += 1;
    record.number_of_created_nodes += children;
    record.highest_depth = std::max(record.highest_depth, depth);
    record.accumulated_value += static_cast<double>(h % 1024) / 1024.0;  // dyadic: exact in any order
    record.hash_sum += h;
    record.toy_tasks += 1;
    if (has_solution) record.solution_pool->add_solution(std::make_shared<ToySolution>(objective));
  });
}

// With 4 workers, depths 0 to 2 give 1, depths 3 and 4 give 2, depth 5 gives 3 and deeper nodes 4.
// The early return also keeps the shift in range.
long long nodeTarget(long long depth, long long workers) {
  if (depth >= 16) return 4;
  long long const width = 1LL << depth;
  if (width <= workers) return 1;
  if (width <= 4 * workers) return 2;
  if (width <= 8 * workers) return 3;
  return 4;
}

// Each step needs the previous x, so the iterations form one dependent chain.
double workUnit(long long iterations, double seed) {
  double x = seed;
  for (long long i = 0; i < iterations; ++i) x = x * 0.999999 + 1e-7 * static_cast<double>(i & 7);
  return x;
}

BenchTask::BenchTask(AbstractMachineGlobalData& machine, BenchRule const& rule, long long depth)
    : AbstractTask(machine), rule(rule), depth(depth) {}

std::string BenchTask::get_extra_info(TaskDynamicData const&) const { return std::to_string(run_end); }

void BenchTask::run() {
  if (rule.work_iterations > 0) {
    double const x = workUnit(rule.work_iterations, static_cast<double>(depth));
    // Relaxed order is enough because only the store itself matters; tasks may overwrite each
    // other's value.
    work_sink.store(x, std::memory_order_relaxed);
  }
  // A single root at depth 0 yields 2^(max_depth + 1) - 1 tasks, 131071 for a depth of 16.
  if (depth < rule.max_depth) {
    add_task(std::make_unique<BenchTask>(machine, rule, depth + 1));
    add_task(std::make_unique<BenchTask>(machine, rule, depth + 1));
  }
  machine.update_next_targeted_time_stamp_data(*this, [](AbstractTimeStampData& data) {
    data.number_of_processed_nodes += 1;
  });
  // Read last, so the time covers adding the children and filing the record.
  run_end = machine.get_elapsed_time();
}

}  // namespace toy
