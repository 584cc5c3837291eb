// For a fixed thread count, which tasks start at each time stamp, what they
// read and where their results go must not depend on thread timing: a toy
// graph of a few thousand tasks, whose shape depends on what each task reads,
// is run repeatedly with different sleeps and its logs compared byte for byte.
#include <gtest/gtest.h>
#include <omp.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench/toy_harness_util.h"

namespace {

struct Logs {
  std::string tasks;    // "_tasks.csv" without START, END and THREAD
  std::string stamps;   // TIME_STAMP column of "_time_stamp_changes.csv"
  std::string merges;   // the toy merge log
  long long rows = 0;
  bool next_stamp_targets = true;  // every row targets TIME_STAMP + 1
};

std::vector<std::string> fields(std::string const& line) {
  std::vector<std::string> f;
  size_t from = 0;
  for (size_t at; (at = line.find(';', from)) != std::string::npos; from = at + 1) f.push_back(line.substr(from, at - from));
  f.push_back(line.substr(from));
  return f;
}

Logs runGraph(long long threads, uint64_t seed, std::string const& prefix) {
  toy::Parameters p;
  p.number_of_threads = threads;
  p.number_of_tasks_per_time_stamp = threads;
  p.gantt_prefix = prefix;
  toy::GraphRule rule;
  rule.sleep_seed = seed;
  // As the search entry does: the OpenMP team matches the worker count, so no
  // spare team thread spins beside the workers.
  omp_set_num_threads(static_cast<int>(threads));
  {
    toy::ToyMachine machine(p);
    machine.add_task(nullptr, std::make_unique<toy::GraphTask>(machine, rule, 0, 1, 0.0));
    machine.run();
    Logs logs;
    logs.merges = machine.merge_log;
    std::ifstream tasks(prefix + "_tasks.csv");
    std::string line;
    while (std::getline(tasks, line)) {
      std::vector<std::string> f = fields(line);
      EXPECT_EQ(f.size(), 10u) << line;
      if (f.size() != 10u) continue;
      logs.tasks += f[0] + ';' + f[1] + ';' + f[5] + ';' + f[6] + ';' + f[7] + ';' + f[8] + ';' + f[9] + '\n';
      if (logs.rows++ > 0 && std::stoll(f[6]) != std::stoll(f[5]) + 1) logs.next_stamp_targets = false;
    }
    --logs.rows;  // header
    std::ifstream stamps(prefix + "_time_stamp_changes.csv");
    while (std::getline(stamps, line)) logs.stamps += fields(line)[0] + '\n';
    return logs;
  }
}

std::string scratch() {
  const char* base = std::getenv("ZQ_TEST_TMP");
  std::string dir = std::string(base ? base : "/tmp") + "/framework_determinism";
  std::filesystem::create_directories(dir);
  return dir + "/graph";
}

TEST(Determinism, SameLogsAcrossRunsForEachThreadCount) {
  std::random_device device;
  const std::string prefix = scratch();
  for (long long threads : {1LL, 2LL, 4LL, 8LL}) {
    SCOPED_TRACE(threads);
    const int runs = threads == 1 ? 3 : 20;
    const Logs first = runGraph(threads, device(), prefix);
    ASSERT_GE(first.rows, 2000);
    EXPECT_EQ(first.next_stamp_targets, threads == 1);
    for (int run = 1; run < runs; ++run) {
      const Logs again = runGraph(threads, (uint64_t{device()} << 32) | device(), prefix);
      ASSERT_EQ(again.tasks, first.tasks) << "run " << run;
      ASSERT_EQ(again.stamps, first.stamps) << "run " << run;
      ASSERT_EQ(again.merges, first.merges) << "run " << run;
    }
  }
}

}  // namespace
