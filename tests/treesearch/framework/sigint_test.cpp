// The interrupt key during a run, checked in child processes: the child is
// this test program started afresh on one scenario, so no thread or OpenMP
// pool of the parent is carried over a fork.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "bench/toy_harness_util.h"
#include "treesearch/framework/sigint.h"

// The parent's environment, which runChild copies for the child with the scenario, output and mark
// variables replaced. The child finds its scenario there, runs it inside SigintChild, and reports
// back through its exit status and the mark file, which the Sigint tests check.
extern char** environ;

namespace {

using toy::ScriptTask;
using toy::ToyMachine;

// The quota equals the thread count, so a stamp starts at most as many tasks as there are workers;
// the bounds in firstSignalStopsTheRun rest on this.
toy::Parameters parameters(long long threads) {
  toy::Parameters p;
  p.number_of_threads = threads;
  p.number_of_tasks_per_time_stamp = threads;
  return p;
}

// A root with `children` children at stamp 1; child 0_0 raises SIGINT `signals`
// times, the others sleep a little.
void addInterruptedGraph(ToyMachine& machine, int children, int signals) {
  machine.add_task(nullptr, std::make_unique<ScriptTask>(machine, 1, [=](ScriptTask& root) {
                     for (int i = 0; i < children; ++i)
                       root.add_task(std::make_unique<ScriptTask>(root.toy(), 1, [=](ScriptTask& t) {
                         // raise delivers the signal to the calling worker thread and returns
                         // after the handler has returned, so a second raise finds the first
                         // already handled. The sleep of the others keeps them from draining the
                         // graph before the signal takes effect.
                         if (t.get_string_id() == "0_0")
                           for (int k = 0; k < signals; ++k) raise(SIGINT);
                         else
                           std::this_thread::sleep_for(std::chrono::milliseconds(2));
                       }));
                   }));
}

// Atomic because a signal handler changes it and the test reads it.
std::atomic<int> host_signals{0};
void hostHandler(int) { host_signals.fetch_add(1); }

// Passing a null new action makes sigaction report the current handler without changing it.
void (*installedHandler())(int) {
  struct sigaction now = {};
  sigaction(SIGINT, nullptr, &now);
  return now.sa_handler;
}

void firstSignalStopsTheRun() {
  ToyMachine machine(parameters(4));
  addInterruptedGraph(machine, 200, 1);
  machine.run();
  EXPECT_TRUE(machine.terminated_by_sigint());
  EXPECT_TRUE(machine.needs_to_end());
  // The root and at most the four tasks of stamp 1 started; none after.
  EXPECT_LE(machine.number_of_started_tasks(), 5);
  // At most 4 of the 200 children start, which leaves at least 196; the bound asks for one fewer.
  EXPECT_GE(machine.get_number_of_remaining_tasks(), 195);
}

// Installs a handler as a host program would, then checks that it is back after an interrupted
// run, a failing run and a normal run, in that order and in one process, so state left by one run
// would disturb the next.
void hostHandlerComesBack() {
  struct sigaction host = {};
  host.sa_handler = hostHandler;
  sigemptyset(&host.sa_mask);
  ASSERT_EQ(sigaction(SIGINT, &host, nullptr), 0);

  {
    ToyMachine interrupted(parameters(4));
    addInterruptedGraph(interrupted, 50, 1);
    interrupted.run();
    EXPECT_TRUE(interrupted.terminated_by_sigint());
  }
  EXPECT_EQ(installedHandler(), &hostHandler);
  raise(SIGINT);
  // Exactly 1: the signal raised inside the run must have gone to the framework's handler and not
  // to this one.
  EXPECT_EQ(host_signals.load(), 1);

  {
    ToyMachine failing(parameters(2));
    failing.add_task(nullptr, std::make_unique<ScriptTask>(failing, 1, [](ScriptTask&) {
                       throw std::runtime_error("toy failure");
                     }));
    // An exception leaving run() must restore the handler as well, not just a normal return.
    EXPECT_THROW(failing.run(), std::runtime_error);
  }
  EXPECT_EQ(installedHandler(), &hostHandler);

  // A later run starts afresh: every task runs, with the framework's handler
  // in place while it does.
  ToyMachine later(parameters(4));
  std::atomic<int> ran{0}, ours{0};
  later.add_task(nullptr, std::make_unique<ScriptTask>(later, 1, [&](ScriptTask& root) {
                   for (int i = 0; i < 20; ++i)
                     root.add_task(std::make_unique<ScriptTask>(root.toy(), 1, [&](ScriptTask&) { ++ran; }));
                   // Checked from inside a task, since the framework's handler is in place during
                   // run() and gone afterwards.
                   if (installedHandler() == &treesearch::sigint_handler) ++ours;
                 }));
  later.run();
  EXPECT_FALSE(later.terminated_by_sigint());
  EXPECT_EQ(ran.load(), 20);
  EXPECT_EQ(ours.load(), 1);
  EXPECT_EQ(later.get_number_of_remaining_tasks(), 0);
  // The machine still exists at this point, so it is run() itself, not the destructor, that puts
  // the handler back.
  EXPECT_EQ(installedHandler(), &hostHandler);
}

// Sends standard output to a file so the parent can read exactly what the second signal prints.
// Buffered text is flushed first, or it would end up in that file too.
void secondSignalEndsTheProcess(const char* out_path) {
  std::fflush(stdout);
  int fd = open(out_path, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  dup2(fd, STDOUT_FILENO);
  // Standard output keeps its own descriptor to the file after dup2, so the first one is no longer
  // needed.
  close(fd);
  ToyMachine machine(parameters(2));
  addInterruptedGraph(machine, 4, 2);
  machine.run();
  // A failed test also exits with 1, but its message would go to the redirected output, where the
  // parent expects a lone newline.
  ADD_FAILURE() << "the process survived a second signal";
}

// Entry of the child process; skipped unless started by runChild.
TEST(SigintChild, DISABLED_Scenario) {
  const char* scenario = std::getenv("ZQ_SIGINT_SCENARIO");
  if (!scenario) GTEST_SKIP();
  // The parent reads back which case ran (a child that ran nothing also
  // exits with 0).
  if (const char* mark = std::getenv("ZQ_SIGINT_MARK")) std::ofstream(mark) << scenario;
  // The mark file is already closed here, because the temporary stream ends with its statement; it
  // therefore remains even when the scenario ends the process.
  if (!std::strcmp(scenario, "first")) firstSignalStopsTheRun();
  if (!std::strcmp(scenario, "restore")) hostHandlerComesBack();
  if (!std::strcmp(scenario, "second")) secondSignalEndsTheProcess(std::getenv("ZQ_SIGINT_OUT"));
}

std::string scratch(std::string const& name) {
  const char* base = std::getenv("ZQ_TEST_TMP");
  std::string dir = std::string(base ? base : "/tmp") + "/framework_sigint";
  std::filesystem::create_directories(dir);
  return dir + "/" + name;
}

// Starts this program on one scenario and returns its wait status; the
// child must have run that scenario.
int runChild(std::string const& scenario, std::string const& out_path = "") {
  std::string const mark = scratch(scenario + ".ran");
  // A mark left by an earlier run would otherwise pass for one written by this child.
  std::filesystem::remove(mark);
  std::vector<std::string> env_strings;
  for (char** e = environ; *e; ++e)
    if (std::strncmp(*e, "ZQ_SIGINT_", 10) != 0) env_strings.push_back(*e);
  env_strings.push_back("ZQ_SIGINT_SCENARIO=" + scenario);
  env_strings.push_back("ZQ_SIGINT_OUT=" + out_path);
  env_strings.push_back("ZQ_SIGINT_MARK=" + mark);
  std::vector<char*> envp;
  // Pointers are taken after the last push_back, since a growing vector would move its strings and
  // leave earlier pointers dangling. execve needs the closing null.
  for (auto& s : env_strings) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::string self = std::filesystem::read_symlink("/proc/self/exe");
  std::string filter = "--gtest_filter=SigintChild.DISABLED_Scenario";
  char also[] = "--gtest_also_run_disabled_tests";
  char* argv[] = {self.data(), filter.data(), also, nullptr};

  // Everything the child needs is built before the fork, so it just calls execve or _exit.
  // Flushing first keeps buffered output from being duplicated.
  std::fflush(nullptr);
  pid_t pid = fork();
  if (pid == 0) {
    execve(self.c_str(), argv, envp.data());
    // Reached when execve fails; _exit skips the exit handlers and stream flushing inherited from
    // the parent.
    _exit(127);
  }
  EXPECT_GT(pid, 0);
  int status = 0;
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
  // Polls, because a blocking wait could not enforce the limit of 120 seconds. waitpid returns 0
  // while the child is still running.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      // Collects the killed child; its status then tells of a signal, so the caller's WIFEXITED
      // check fails too.
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "child " << scenario << " hung";
      break;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  std::ifstream ran(mark);
  std::string name;
  std::getline(ran, name);
  EXPECT_EQ(name, scenario) << "the child did not run its case";
  return status;
}

TEST(Sigint, FirstSignalStopsTakingTasks) {
  int status = runChild("first");
  // WEXITSTATUS has a meaning only after a normal exit, hence the assertion before it.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Sigint, HostHandlerIsBackAfterRunAndLaterRunsWork) {
  int status = runChild("restore");
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(Sigint, SecondSignalPrintsNewlineAndExitsWithOne) {
  const std::string out = scratch("second.out");
  std::filesystem::remove(out);
  int status = runChild("second", out);
  ASSERT_TRUE(WIFEXITED(status));
  // Exiting with 1 through the handler differs from death by SIGINT, for which WIFEXITED would be
  // false.
  EXPECT_EQ(WEXITSTATUS(status), 1);
  std::ifstream in(out);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "\n");
}

}  // namespace
