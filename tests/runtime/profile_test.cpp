#include "runtime/profile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "core/context.h"
#include "runtime/cpu_record.h"
#include "zoquel.h"

namespace {

TEST(Timer, ElapsedSecondsBorrowsAMicrosecondCarry) {
  struct Case {
    int64_t s0, us0, s1, us1;
    float expected;
  };
  const Case cases[] = {
      {10, 999999, 11, 1, 2e-6f},     // borrow across the second
      {5, 100, 7, 600100, 2.6f},      // no borrow
      {3, 250000, 3, 250000, 0.0f},   // no time passed
      {0, 999999, 2, 0, 1.000001f},   // borrow with a whole second left
  };
  for (const Case& c : cases) {
    EXPECT_FLOAT_EQ(zqElapsedSeconds(c.s0, c.us0, c.s1, c.us1), c.expected)
        << c.s0 << "." << c.us0 << " -> " << c.s1 << "." << c.us1;
  }
}

TEST(Timer, CpuStampCarriesOnlyAboveOneMillionMicroseconds) {
  struct Case {
    int64_t us, uus, ss, sus;
    int64_t sec;
    int32_t usec;
  };
  const Case cases[] = {
      {1, 600000, 2, 500000, 4, 100000},
      {1, 500000, 0, 500000, 1, 1000000},  // exactly one million: kept as is
      {0, 1, 0, 2, 0, 3},
  };
  for (const Case& c : cases) {
    const ZqCpuStamp s = zqCpuStampFromUsage(c.us, c.uus, c.ss, c.sus);
    EXPECT_EQ(s.sec, c.sec);
    EXPECT_EQ(s.usec, c.usec);
  }
  // A stored stamp of exactly one million microseconds still measures right.
  EXPECT_FLOAT_EQ(zqElapsedSeconds(1, 1000000, 2, 500000), 0.5f);
}

class ProfileTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(p_, nullptr); }
  void TearDown() override { zqProfileFree(&p_); }

  // Moves a wall slot's start stamp `seconds` into the past.
  void startWallAgo(int slot, int64_t seconds) {
    startTimer(p_, slot);
    p_->wall_start[slot].tv_sec -= seconds;
  }

  ZqProfile* p_ = zqProfileCreate();
};

TEST_F(ProfileTest, StartStopPairsAddUp) {
  startWallAgo(3, 2);
  EXPECT_NEAR(getElapsedTime(p_, 3), 2.0, 0.5);  // a running slot reads its time
  EXPECT_EQ(p_->wall_total[3], 0.0f);
  stopTimer(p_, 3);
  const float first = p_->wall_total[3];
  EXPECT_NEAR(first, 2.0, 0.5);
  startWallAgo(3, 3);
  stopTimer(p_, 3);
  EXPECT_NEAR(p_->wall_total[3], first + 3.0, 0.5);
  EXPECT_EQ(p_->wall_total[2], 0.0f);  // other slots untouched
}

TEST_F(ProfileTest, RestartOnlyMovesTheStartStamp) {
  startWallAgo(11, 100);
  startTimer(p_, 11);  // again, without stopping
  EXPECT_EQ(p_->wall_total[11], 0.0f);
  stopTimer(p_, 11);
  EXPECT_LT(p_->wall_total[11], 1.0f);
}

TEST_F(ProfileTest, CpuSlotsAddUp) {
  startTimerCPU(p_, 4);
  p_->cpu_start[4].sec -= 2;
  EXPECT_NEAR(getElapsedTimeCPU(p_, 4), 2.0, 0.5);
  stopTimerCPU(p_, 4);
  startTimerCPU(p_, 4);
  p_->cpu_start[4].sec -= 1;
  stopTimerCPU(p_, 4);
  EXPECT_NEAR(p_->cpu_total[4], 3.0, 0.5);
  EXPECT_EQ(p_->cpu_total[0], 0.0f);
}

TEST_F(ProfileTest, CpuLimitIsReachedOnlyBelowTheNoLimitValue) {
  startTimerCPU(p_, 1);
  p_->cpu_start[1].sec -= 5;  // five CPU seconds spent on the slot
  struct Case {
    double limit;
    bool reached;
  };
  const Case cases[] = {{0.0, true}, {4.0, true}, {1000.0, false}, {kZqCpuNoLimit, false}, {1e9, false}};
  for (const Case& c : cases) EXPECT_EQ(cpuTimeReached(p_, 1, c.limit), c.reached) << c.limit;
  // A spent time beyond the no-limit value is not reached either: that
  // limit is never read against the clock.
  p_->cpu_start[1].sec -= int64_t(2 * kZqCpuNoLimit);
  EXPECT_FALSE(cpuTimeReached(p_, 1, kZqCpuNoLimit));
  EXPECT_TRUE(cpuTimeReached(p_, 1, kZqCpuNoLimit - 1.0));
}

TEST_F(ProfileTest, NullProfileAndBadSlotsDoNothing) {
  startTimer(nullptr, 0);
  stopTimer(nullptr, 0);
  startTimerCPU(nullptr, 0);
  stopTimerCPU(nullptr, 0);
  EXPECT_EQ(getElapsedTime(nullptr, 0), 0.0f);
  EXPECT_EQ(getElapsedTimeCPU(nullptr, 0), 0.0f);
  const ZqProfile before = *p_;
  for (int slot : {-1, kZqWallSlots}) {
    startTimer(p_, slot);
    stopTimer(p_, slot);
    EXPECT_EQ(getElapsedTime(p_, slot), 0.0f);
  }
  for (int slot : {-1, kZqCpuSlots}) {
    startTimerCPU(p_, slot);
    stopTimerCPU(p_, slot);
    EXPECT_EQ(getElapsedTimeCPU(p_, slot), 0.0f);
  }
  EXPECT_EQ(std::memcmp(&before, p_, sizeof before), 0);
}

// ---- Profile report ------------------------------------------------------------

std::vector<std::string> splitLines(const std::string& s) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < s.size()) {
    const size_t nl = s.find('\n', start);
    lines.push_back(s.substr(start, nl - start));
    if (nl == std::string::npos) break;
    start = nl + 1;
  }
  return lines;
}

std::string readStream(FILE* f) {
  std::rewind(f);
  std::string s;
  char buf[512];
  size_t got;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) s.append(buf, got);
  return s;
}

class ProfileReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(zq_, nullptr);
    // A profile record of the test's own in place of the context's.
    saved_ = zq_->profile;
    zq_->profile = zqProfileCreate();
    ZqProfile* p = zq_->profile;
    // Slot 0 has been running for 10 s; the totals are chosen as exact
    // quarters of it so that the percentages are round.
    solveStartedTenSecondsAgo();
    startTimerCPU(p, kZqCpuSolve);
    p->wall_total[kZqWallEvalTotal] = 5.0f;
    p->wall_total[kZqWallEvalFC] = 2.5f;
    p->wall_total[kZqWallEvalGA] = 1.5f;
    p->wall_total[kZqWallEvalH] = 1.0f;
    p->wall_total[kZqWallInternalEval] = 0.25f;
    p->wall_total[kZqWallBlas] = 0.5f;
    p->wall_total[kZqWallLapack] = 0.125f;
    p->wall_total[kZqWallPresolve] = 0.75f;
    p->wall_total[kZqWallLoad] = 0.0625f;
    p->wall_total[kZqWallSetup] = 0.03125f;
    zq_->num_fc_evals = 12;
    zq_->num_ga_evals = 7;
    zq_->num_h_evals = 0;   // no Hessian: its line shows zeros whatever slot 4 holds
    zq_->num_hv_evals = 5;
    zq_->kernel_prof.calls[kZqWallLapack] = 1234567;
  }
  // Slot 0 started exactly 10 s before now: called right before a report,
  // so that the time the set-up took (long on a loaded machine) does not
  // move the percentages.
  void solveStartedTenSecondsAgo() {
    ZqProfile* p = zq_->profile;
    startTimer(p, kZqWallSolve);
    p->wall_start[kZqWallSolve].tv_sec -= 10;
  }
  void TearDown() override {
    zqProfileFree(&zq_->profile);
    zq_->profile = saved_;
    ZQL_free(&zq_);
  }

  ZQ_context_ptr zq_ = ZQL_new();
  ZqProfile* saved_ = nullptr;
};

const char* const kCommonTail[] = {
    "Total evaluation time .................      5.00000           (50.0% real time)",
    "  Function/constraint eval time/count .      2.50000 /     12  (25.0% )",
    "  Gradient/Jacobian eval time/count ...      1.50000 /      7  (15.0% )",
    "  Hessian evaluation time/count .......      0.00000 /      0  ( 0.0% )",
    "  Hessian-vector eval time/count ......      1.00000 /      5  (10.0% )",
    "Internal evaluation time ..............      0.25000",
    "Total BLAS time .......................      0.50000           ( 5.0% )",
    "Total LAPACK calls time/count . .......      0.12500 /1234567  ( 1.2% )",
    "Presolve time .........................      0.75000           ( 7.5% )",
    "Load time .............................      0.06250",
    "Setup time ............................      0.03125",
};

void expectCommonTimes(const std::string& text) {
  const std::vector<std::string> lines = splitLines(text);
  ASSERT_EQ(lines.size(), 1 + std::size(kCommonTail)) << text;
  // The first line carries the running wall and CPU times.
  EXPECT_EQ(lines[0].rfind("Total solution time (real) ............     10.0", 0), 0u) << lines[0];
  EXPECT_NE(lines[0].find("  (CPU time = "), std::string::npos) << lines[0];
  for (size_t i = 0; i < std::size(kCommonTail); ++i) EXPECT_EQ(lines[i + 1], kCommonTail[i]);
  EXPECT_EQ(text.back(), '\n');
}

TEST_F(ProfileReportTest, CommonTimesIntoAStream) {
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  solveStartedTenSecondsAgo();
  printProfileCommonTimes(zq_, f);
  expectCommonTimes(readStream(f));
  std::fclose(f);
}

TEST_F(ProfileReportTest, HessianLineShowsSlotFourOnlyWithHessians) {
  zq_->num_h_evals = 3;
  zq_->num_hv_evals = 0;
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  solveStartedTenSecondsAgo();
  printProfileCommonTimes(zq_, f);
  const std::vector<std::string> lines = splitLines(readStream(f));
  std::fclose(f);
  ASSERT_GE(lines.size(), 6u);
  EXPECT_EQ(lines[4], "  Hessian evaluation time/count .......      1.00000 /      3  (10.0% )");
  EXPECT_EQ(lines[5], "  Hessian-vector eval time/count ......      0.00000 /      0  ( 0.0% )");
}

TEST_F(ProfileReportTest, CommonTimesThroughTheOutputRoutineWithoutStream) {
  zq_->opt.outlev = 1;
  zq_->opt.outmode = 0;
  testing::internal::CaptureStdout();
  solveStartedTenSecondsAgo();
  printProfileCommonTimes(zq_, nullptr);
  expectCommonTimes(testing::internal::GetCapturedStdout());
}

TEST(ProfileReport, CpuInformationBlock) {
  ZqCpuRecord cpu{};
  std::strcpy(cpu.vendor, "GenuineIntel");
  std::strcpy(cpu.model, "Test CPU @ 3.00GHz");
  cpu.processors = 8;
  cpu.is_intel = 1;
  cpu.hyper_threaded = 1;
  cpu.sse = cpu.sse2 = cpu.sse3 = cpu.sse41 = cpu.sse42 = cpu.avx = 1;
  cpu.avx2 = 0;
  cpu.branch = 10;
  FILE* f = std::tmpfile();
  ASSERT_NE(f, nullptr);
  printProfileCPUinfo(nullptr, &cpu, f);
  EXPECT_EQ(readStream(f),
            "CPU information\n"
            "---------------------------------------\n"
            "vendor: GenuineIntel\n"
            "model:  Test CPU @ 3.00GHz\n"
            "isIntel: 1\n"
            "Number of processors = 8\n"
            "Hyper threaded: 1\n"
            "SSE:    1\n"
            "SSE2:   1\n"
            "SSE3:   1\n"
            "SSE41:  1\n"
            "SSE42:  1\n"
            "AVX:    1\n"
            "AVX2:   0\n"
            "branch: AVX2 (10)\n"
            "\n");
  std::fclose(f);
}

TEST(ProfileReport, CpuBranchLines) {
  struct Case {
    int branch;
    const char* line;
  };
  const Case cases[] = {
      {1, "branch: off (1)"},         {2, "branch: auto (2)"},
      {3, "branch: compatible (3)"},  {4, "branch: SSE2 (4)"},
      {5, "branch: SSE3 (5)"},        {6, "branch: SSSE3 (6)"},
      {7, "branch: SSE41 (7)"},       {8, "branch: SSE42 (8)"},
      {9, "branch: AVX (9)"},         {11, "branch: AVX512_MIC (11)"},
      {12, "branch: AVX512 (12)"},    {13, "branch: AVX512_MIC_E1 (13)"},
      {14, "branch: AVX512_E1 (14)"}, {0, "branch: 0"},
      {15, "branch: 15"},             {-3, "branch: -3"},
  };
  for (const Case& c : cases) {
    ZqCpuRecord cpu{};
    cpu.branch = c.branch;
    cpu.is_amd = 1;
    FILE* f = std::tmpfile();
    ASSERT_NE(f, nullptr);
    printProfileCPUinfo(nullptr, &cpu, f);
    const std::vector<std::string> lines = splitLines(readStream(f));
    std::fclose(f);
    ASSERT_EQ(lines.size(), 16u);
    EXPECT_EQ(lines[4], "isAMD:   1");  // and no isIntel line
    EXPECT_EQ(lines[14], c.line);
    EXPECT_EQ(lines[15], "");
  }
}

// ---- Resident memory -------------------------------------------------------------

TEST(MemoryUsage, ReportsBytesAndMegabytes) {
  // Touch 64 MB so that both measures must exceed it.
  constexpr size_t kBytes = size_t(64) << 20;
  std::vector<char> block(kBytes);
  for (size_t i = 0; i < kBytes; i += 4096) block[i] = char(i);
  const size_t current = MemoryUsageGetCurrentRSS();
  const size_t peak = MemoryUsageGetPeakRSS();
  EXPECT_GE(current, kBytes);
  // The peak is in bytes like the current size (not KiB): above the block,
  // and within a few MB of the current size or beyond it (the kernel's two
  // counters are not updated at the same instant).
  EXPECT_GE(peak, kBytes);
  EXPECT_GE(peak + (size_t(8) << 20), current);
  EXPECT_LT(peak, size_t(1) << 40);
  EXPECT_GE(MemoryUsageGetCurrentRSS_Mb(), kBytes / 1000000);
  EXPECT_GE(MemoryUsageGetPeakRSS_Mb(), kBytes / 1000000);
  EXPECT_LE(MemoryUsageGetPeakRSS_Mb(), MemoryUsageGetPeakRSS() / 1000000);
  EXPECT_NE(block[4096], 1);  // keeps the block alive
}

}  // namespace
