// Running the framework: the edge cases of the worker loop and of run(), the
// default trace, failures leaving tasks, and the task-schedule files.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/toy_harness_util.h"

namespace {

using toy::ScriptTask;
using toy::ToyMachine;

// An empty prefix leaves the run without schedule rows or files, as
// EmptyPrefixRecordsAndWritesNothing checks, so tests that read gantt_tasks() must pass one.
toy::Parameters parameters(long long threads, long long quota, std::string prefix = "") {
  toy::Parameters p;
  p.number_of_threads = threads;
  p.number_of_tasks_per_time_stamp = quota;
  p.gantt_prefix = std::move(prefix);
  return p;
}

// Creates the common directory but not the named entry, so the result can serve as a file prefix
// or as a directory that the caller makes or removes. Names must differ between tests, or their
// output files would overwrite each other.
std::string scratch(const char* name) {
  const char* base = std::getenv("ZQ_TEST_TMP");
  std::string dir = std::string(base ? base : "/tmp") + "/framework_run";
  std::filesystem::create_directories(dir);
  return dir + "/" + name;
}

// A file that can't be opened gives an empty string rather than an exception, so a missing
// schedule file shows up as a failed comparison with its header line.
std::string slurp(std::string const& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The schedule file with its START and END fields replaced by "S" and "E".
std::string withoutTimes(std::string const& tasks_csv) {
  std::istringstream in(tasks_csv);
  std::string line, out;
  // The header is copied unchanged, since its START and END are column names and not times.
  std::getline(in, line);
  out += line + '\n';
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    size_t from = 0;
    // Cuts at each semicolon and leaves the rest to the push after the loop, so empty trailing
    // fields survive: a row ending in "0;;" still yields empty father and extra fields.
    for (size_t at; (at = line.find(';', from)) != std::string::npos; from = at + 1) f.push_back(line.substr(from, at - from));
    f.push_back(line.substr(from));
    // Fields count from 0 as TASK, POSITION, START, END, so a row needs at least four of them for
    // these two writes.
    f[2] = "S";
    f[3] = "E";
    std::string joined;
    for (size_t i = 0; i < f.size(); ++i) joined += (i ? ";" : "") + f[i];
    out += joined + '\n';
  }
  return out;
}

// The character class also matches the full stop that ends the sentence, so the regex gives one
// back: in "Time: 0.0123." the number takes "0.0123" and the final dot matches the escaped one.
// Exponents such as 1e-05 are covered too.
std::string timeless(std::string const& trace) {
  return std::regex_replace(trace, std::regex("Time: [0-9.e+-]+\\."), "Time: T.");
}

// Blocks a task until another one sets the flag. The deadline keeps a broken schedule from hanging
// the test; on a timeout the assertion records a failure and returns from this helper alone, so
// the calling task carries on.
void spinUntil(std::atomic<bool> const& flag) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!flag.load() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
  ASSERT_TRUE(flag.load()) << "timed out";
}

// Builds a task body that adds the given number of children with empty bodies, then files one
// processed node and the children as created nodes. It captures by value because the body runs
// after this function has returned.
ScriptTask::Body adds(int children, long long target, std::string extra = "") {
  return [=](ScriptTask& task) {
    for (int i = 0; i < children; ++i) task.add_task(std::make_unique<ScriptTask>(task.toy(), target, ScriptTask::Body{}, std::vector<double>{}, extra));
    task.file(1, children, 0.0);
  };
}

// With one thread, requested targets have no effect: the root asks for 3, both at construction and
// through change_targeted_time_stamp, and its children ask for 4, yet each row must show its start
// stamp plus one.
TEST(Run, OneThreadTargetsTheNextStampWhateverTasksAsk) {
  ToyMachine machine(parameters(1, 2, scratch("one_thread")));
  machine.print_trace = true;
  machine.add_task(nullptr, std::make_unique<ScriptTask>(machine, 3, [](ScriptTask& task) {
                     task.toy().change_targeted_time_stamp(task, 3);
                     for (int i = 0; i < 2; ++i)
                       task.add_task(std::make_unique<ScriptTask>(task.toy(), 4, [](ScriptTask& t) { t.file(1, 0, 0); }));
                     task.file(1, 2, 0.0);
                   }));
  testing::internal::CaptureStdout();
  machine.run();
  std::string trace = testing::internal::GetCapturedStdout();

  ASSERT_EQ(machine.gantt_tasks().size(), 3u);
  for (auto const& row : machine.gantt_tasks()) EXPECT_EQ(row.targeted_time_stamp, row.time_stamp + 1) << row.task;
  // One callback for each of the passes to stamps 1 and 2, then a last one when the run ends,
  // still at stamp 2.
  EXPECT_EQ(machine.callback_stamps, (std::vector<long long>{1, 2, 2}));
  // Unprocessed is created minus processed. The root files 1 processed and 2 created, giving 1;
  // its two children bring processed to 3, giving -1, because the root itself was never filed as
  // created.
  EXPECT_EQ(timeless(trace),
            "Pass to time stamp 1; Time: T.\n"
            "Tasks - Not yet: 0; Task manager: 0; Current: 2; Running: 0; Finished: 1.\n"
            "Nodes - Created nodes: 2; Processed nodes: 1; Unprocessed nodes: 1.\n"
            "Pass to time stamp 2; Time: T.\n"
            "Tasks - Not yet: 0; Task manager: 0; Current: 0; Running: 0; Finished: 3.\n"
            "Nodes - Created nodes: 2; Processed nodes: 3; Unprocessed nodes: -1.\n"
            "Pass to time stamp 2; Time: T.\n"
            "Tasks - Not yet: 0; Task manager: 0; Current: 0; Running: 0; Finished: 3.\n"
            "Nodes - Created nodes: 2; Processed nodes: 3; Unprocessed nodes: -1.\n");
}

// Nothing else targets stamps 1 or 2, so the end of the single task lets the machine pass to 1, 2
// and 3 in a row. The changes are recorded stamp by stamp, while the callback and the trace see
// just the stamp reached.
TEST(Run, FirstTaskTargetingThreeAdvancesThreeStampsInOneFinish) {
  ToyMachine machine(parameters(2, 1, scratch("target_three")));
  machine.print_trace = true;
  std::vector<bool> records;
  machine.add_task(nullptr, std::make_unique<ScriptTask>(machine, 3, [&](ScriptTask& task) {
                     // Read while the task runs: records for stamps up to its target must already
                     // exist, and none beyond it.
                     for (long long s = 1; s <= 4; ++s) records.push_back(task.toy().has_time_stamp_data(s));
                     task.file(1, 0, 0.0);
                   }));
  testing::internal::CaptureStdout();
  machine.run();
  std::string trace = testing::internal::GetCapturedStdout();

  EXPECT_EQ(records, (std::vector<bool>{true, true, true, false}));
  EXPECT_EQ(machine.callback_stamps, (std::vector<long long>{3, 3}));
  ASSERT_EQ(machine.time_stamp_changes().size(), 3u);
  for (long long s = 1; s <= 3; ++s) EXPECT_EQ(machine.time_stamp_changes()[s - 1].first, s);
  const std::string block =
      "Pass to time stamp 3; Time: T.\n"
      "Tasks - Not yet: 0; Task manager: 0; Current: 0; Running: 0; Finished: 1.\n"
      "Nodes - Created nodes: 0; Processed nodes: 1; Unprocessed nodes: -1.\n";
  // The block appears twice, once for the advance and once for the end of the run, matching the
  // two callbacks at stamp 3.
  EXPECT_EQ(timeless(trace), block + block);
  EXPECT_EQ(std::count(machine.merge_log.begin(), machine.merge_log.end(), '\n'), 4);  // -1->0, 0->1, 1->2, 2->3
}

// M starts at 0 targeting 2 and, while stamp 1 is current, moves to 3: it keeps
// a worker busy through stamp 2, which therefore starts one task fewer.
TEST(Run, TargetMovedAwayLeavesItsStampOneTaskFewer) {
  // Two workers matter here: M holds one while it waits, and the other must run the second root
  // and its children for the flags to be set at all.
  ToyMachine machine(parameters(2, 2, scratch("moved_target")));
  std::atomic<bool> stamp1{false}, stamp2{false};
  machine.add_task(nullptr, std::make_unique<ScriptTask>(machine, 2, [&](ScriptTask& task) {
                     spinUntil(stamp1);
                     // The argument is not an absolute stamp: passing 1 takes M from target 2 to
                     // target 3. Until this call M holds back the pass to stamp 2, so stamp 1 is
                     // still current here.
                     task.toy().change_targeted_time_stamp(task, 1);
                     spinUntil(stamp2);
                   }));
  auto marker = [&](ScriptTask& task) {
    long long s = task.toy().start_time_stamp_of(task);
    if (s == 1) stamp1 = true;
    if (s == 2) stamp2 = true;
  };
  machine.add_task(nullptr, std::make_unique<ScriptTask>(machine, 1, [&](ScriptTask& task) {
                     for (int i = 0; i < 4; ++i) task.add_task(std::make_unique<ScriptTask>(task.toy(), 1, marker));
                   }));
  machine.run();

  std::map<long long, int> started_at;
  for (auto const& row : machine.gantt_tasks()) ++started_at[row.time_stamp];
  // Six tasks in all: M and the second root at stamp 0, two children at stamp 1, one at stamp 2
  // while M still runs, and the last at stamp 3.
  EXPECT_EQ(started_at, (std::map<long long, int>{{0, 2}, {1, 2}, {2, 1}, {3, 1}}));
  EXPECT_EQ(machine.gantt_tasks()[0].task, "0");
  // M was added first, so it has id 0 and the first row, which shows the target after the move.
  EXPECT_EQ(machine.gantt_tasks()[0].targeted_time_stamp, 3);
}

TEST(Run, TimeLimitZeroStopsWithoutCallbackAndStillWritesFiles) {
  const std::string prefix = scratch("time_limit");
  toy::Parameters p = parameters(1, 1, prefix);
  // The limit is already used up when the root finishes, so its three children stay queued and
  // count as remaining.
  p.time_limit = 0.0;
  ToyMachine machine(p);
  machine.add_task(nullptr, std::make_unique<ScriptTask>(machine, 1, adds(3, 1)));
  machine.run();
  EXPECT_TRUE(machine.callback_stamps.empty());
  EXPECT_TRUE(machine.needs_to_end());
  EXPECT_EQ(machine.get_number_of_remaining_tasks(), 3);
  EXPECT_EQ(withoutTimes(slurp(prefix + "_tasks.csv")),
            "TASK;POSITION;START;END;THREAD;TIME_STAMP;TARGETED_TIME_STAMP;NODE_ID;FATHER_NODE_ID;EXTRA\n"
            "0;0;S;E;0;0;1;0;;\n");
  // The header with its newline takes 17 characters and "1;" two more, so 19 stops just before the
  // time. The pass to stamp 1 is thus recorded even though no callback followed it.
  EXPECT_EQ(slurp(prefix + "_time_stamp_changes.csv").substr(0, 19), "TIME_STAMP;START\n1;");
}

// Runs once with a single worker and once with four, so the exception is also carried out of a
// parallel run. Targets cycle through 1, 2 and 3, which spreads the children over several stamps.
TEST(Run, ExceptionLeavingATaskIsRethrownByRun) {
  for (long long threads : {1LL, 4LL}) {
    SCOPED_TRACE(threads);
    ToyMachine machine(parameters(threads, threads));
    std::atomic<int> ran{0};
    machine.add_task(nullptr, std::make_unique<ScriptTask>(machine, 1, [&](ScriptTask& root) {
                       for (int i = 0; i < 40; ++i)
                         root.add_task(std::make_unique<ScriptTask>(root.toy(), 1 + i % 3, [&](ScriptTask& t) {
                           ++ran;
                           if (t.get_string_id() == "0_7") throw std::runtime_error("toy failure in 0_7");
                           // The pause and the added grandchild keep work pending, so that a
                           // machine that went on after the failure would reach all 40 children
                           // and break the check on ran.
                           std::this_thread::sleep_for(std::chrono::microseconds(200));
                           t.add_task(std::make_unique<ScriptTask>(t.toy(), 1));
                         }));
                     }));
    try {
      machine.run();
      ADD_FAILURE() << "run returned normally";
    } catch (std::runtime_error const& e) {
      EXPECT_STREQ(e.what(), "toy failure in 0_7");
    }
    EXPECT_TRUE(machine.needs_to_end());
    EXPECT_LT(ran.load(), 40);
  }
}

// Both children fit into stamp 1 under a quota of 2, so their rows share that stamp and follow the
// order in which they were added.
TEST(ScheduleFiles, RowsInStartOrderWithEmptyFatherAndExtra) {
  const std::string prefix = scratch("rows");
  ToyMachine machine(parameters(1, 2, prefix));
  machine.add_task(nullptr, std::make_unique<ScriptTask>(machine, 1, adds(2, 1, "{\"k\": 1}")));
  machine.run();
  EXPECT_EQ(withoutTimes(slurp(prefix + "_tasks.csv")),
            "TASK;POSITION;START;END;THREAD;TIME_STAMP;TARGETED_TIME_STAMP;NODE_ID;FATHER_NODE_ID;EXTRA\n"
            "0;0;S;E;0;0;1;0;;\n"
            "0_0;1;S;E;0;1;2;0_0;0;{\"k\": 1}\n"
            "0_1;2;S;E;0;1;2;0_1;0;{\"k\": 1}\n");
  std::string changes = slurp(prefix + "_time_stamp_changes.csv");
  // Exactly two changes are expected, to stamps 1 and 2; the pattern leaves the start times open.
  EXPECT_TRUE(std::regex_match(changes, std::regex("TIME_STAMP;START\n1;[0-9.e-]+\n2;[0-9.e-]+\n"))) << changes;
  for (size_t i = 0; i < machine.gantt_tasks().size(); ++i) {
    auto const& row = machine.gantt_tasks()[i];
    EXPECT_EQ(row.position, static_cast<long long>(i));
    EXPECT_LE(row.start, row.end);
  }
}

// Without tasks no stamp is ever passed, yet the callback still runs once, at stamp 0, and both
// files are written.
TEST(ScheduleFiles, NoTaskWritesHeadersOnly) {
  const std::string prefix = scratch("empty");
  ToyMachine machine(parameters(2, 1, prefix));
  machine.run();
  EXPECT_EQ(slurp(prefix + "_tasks.csv"),
            "TASK;POSITION;START;END;THREAD;TIME_STAMP;TARGETED_TIME_STAMP;NODE_ID;FATHER_NODE_ID;EXTRA\n");
  EXPECT_EQ(slurp(prefix + "_time_stamp_changes.csv"), "TIME_STAMP;START\n");
  EXPECT_EQ(machine.callback_stamps, (std::vector<long long>{0}));
}

TEST(ScheduleFiles, EmptyPrefixRecordsAndWritesNothing) {
  const std::filesystem::path dir = scratch("no_prefix_dir");
  std::filesystem::create_directories(dir);
  const auto cwd = std::filesystem::current_path();
  // Files with an empty prefix would land in the working directory, so the run happens inside a
  // directory of its own where a stray file would show. The old directory must be restored for the
  // tests that follow.
  std::filesystem::current_path(dir);
  ToyMachine machine(parameters(1, 1));
  machine.add_task(nullptr, std::make_unique<ScriptTask>(machine, 1, adds(2, 2)));
  machine.run();
  std::filesystem::current_path(cwd);
  EXPECT_TRUE(machine.gantt_tasks().empty());
  EXPECT_TRUE(machine.time_stamp_changes().empty());
  EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST(ScheduleFiles, MissingDirectoryRaisesAndWritesNoFile) {
  const std::string dir = scratch("missing_dir");
  // Removes what an earlier run may have left, so that opening the file has to fail.
  std::filesystem::remove_all(dir);
  const std::string prefix = dir + "/chart";
  ToyMachine machine(parameters(1, 1, prefix));
  machine.add_task(nullptr, std::make_unique<ScriptTask>(machine, 1));
  try {
    machine.run();
    ADD_FAILURE() << "run returned normally";
  } catch (std::runtime_error const& e) {
    EXPECT_EQ(std::string(e.what()), "Unable to open file \"" + prefix + "_tasks.csv\".");
  }
  // The run must not create the directory on its own; the message checked above names the tasks
  // file as the one that failed to open.
  EXPECT_FALSE(std::filesystem::exists(dir));
}

}  // namespace
