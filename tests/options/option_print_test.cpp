// The printers of non-default options and the copies of non-default options
// between contexts.
#include <cstring>
#include <string>
#include <vector>

#include "option_test_util.h"
#include "options/option_checks.h"
#include "options/option_copy.h"
#include "options/option_print.h"
#include "options/option_table.h"
#include "zoquel.h"

namespace {

using Printers = OptionsTest;

// Captures what printOptions writes to stdout, so the tests can compare whole lines with their
// newlines.
std::string printed(ZQ_context* zq) {
  return stdoutOf([&] { printOptions(zq); });
}

// The name and its colon are padded so that the value starts at index 25: "outlev:" takes 7
// characters and gets 18 spaces. A longer name is not cut; presolveop_varbnd_drop_redundant with
// its colon is 33 characters, and the value follows after one space.
TEST_F(Printers, LinesAndColumns) {
  zq->opt.outlev = 1;  // output on, and not its default
  EXPECT_EQ(printed(zq), "outlev:                  1\n");
  zq->opt.outlev = 3;
  EXPECT_EQ(printed(zq), "outlev:                  3\n");
  EXPECT_EQ(std::string("outlev:                  3").find('3'), 25u);  // column 26

  struct Case {
    void (*set)(ZQ_context*);
    const char* line;  // "" when nothing more is printed
  };
  // A line can depend on more than the option's own value. A bar_initmu of -5.0 prints nothing
  // while 0.1 does, ms_maxsolves is silent while ms_enable is off, and turning ms_enable on prints
  // ms_maxsolves even at its untouched 0.
  const std::vector<Case> cases = {
      {[](ZQ_context* h) { h->opt.honorbnds = 0; }, "honorbnds:               0\n"},
      {[](ZQ_context* h) { h->opt.algorithm = 1; }, "algorithm:               1\n"},
      {[](ZQ_context* h) { h->opt.bar_initmu = -5.0; }, ""},
      {[](ZQ_context* h) { h->opt.bar_initmu = 0.1; }, "bar_initmu:              0.1\n"},
      {[](ZQ_context* h) { h->opt.feastolabs = 2e-3; }, "feastol_abs:             0.002\n"},
      {[](ZQ_context* h) { h->opt.presolveop_substitution = 2; }, "presolveop_substitution: 2\n"},
      {[](ZQ_context* h) { h->opt.presolveop_varbnd_drop_redundant = 0; },
       "presolveop_varbnd_drop_redundant: 0\n"},
      {[](ZQ_context* h) { h->opt.ms_maxsolves = 7; }, ""},
      {[](ZQ_context* h) { h->opt.ms_enable = 1; }, "ms_enable:               1\nms_maxsolves:            0\n"},
      {[](ZQ_context* h) { h->opt.findiff_terminate = 0; }, ""},
  };
  // The trace carries the row index because the rows have no names. A new context for each row
  // keeps one setting from adding lines to the next row's output.
  for (std::size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(k);
    ZQ_context* h = ZQL_new();
    cases[k].set(h);
    EXPECT_EQ(printed(h), cases[k].line);
    ZQL_free(&h);
  }
  // The honorbnds value sits after a 24-character prefix.
  EXPECT_EQ(std::string("honorbnds:               0").substr(0, 24), "honorbnds:              ");

  // findiff_terminate, silent in the table above, is printed once gradopt is 2. It comes before
  // gradopt although it was set later, so the order of assignment does not decide the order of the
  // lines.
  ZQ_context* h = ZQL_new();
  h->opt.gradopt = 2;
  h->opt.findiff_terminate = 0;
  EXPECT_EQ(printed(h), "findiff_terminate:       0\ngradopt:                 2\n");
  // The library name alone adds no line; it appears once act_lpsolver is 2.
  ZQ_set_char_param(h, ZQ_PARAM_CPLEXLIBNAME, "libcplex.so");
  EXPECT_EQ(printed(h), "findiff_terminate:       0\ngradopt:                 2\n");
  h->opt.act_lpsolver = 2;
  EXPECT_EQ(printed(h),
            "act_lpsolver:            2\ncplexlibname:            libcplex.so\n"
            "findiff_terminate:       0\ngradopt:                 2\n");
  ZQL_free(&h);
}

// The default of feastolabs depends on the kind of context, so the same 1e-3 is silent in a host
// context and printed in a sub-problem context.
TEST_F(Printers, MipSubProblemDefaultOfFeastolAbs) {
  ZQ_context* host = ZQL_new();
  ZQ_context* sub = ZQL_new_puts_subproblem(nullptr, nullptr, 1);
  ASSERT_NE(sub, nullptr);
  for (ZQ_context* h : {host, sub}) ZQ_set_double_param(h, ZQ_PARAM_FEASTOLABS, 1e-3);
  EXPECT_EQ(printed(host), "");
  EXPECT_EQ(printed(sub), "feastol_abs:             0.001\n");
  ZQL_free(&host);
  ZQL_free(&sub);
}

TEST_F(Printers, MinlpAndTunerPrinters) {
  EXPECT_EQ(stdoutOf([&] { printMinlpOptions(zq); }), "");
  zq->opt.mip_cutoff = 12.5;
  zq->opt.mip_debug = 1;
  EXPECT_EQ(stdoutOf([&] { printMinlpOptions(zq); }),
            "mip_cutoff:              12.5\nmip_debug:               1\n");

  // The snapshot is taken after mip_cutoff was set and so carries 12.5. The tuner printer has its
  // own layout: integers start at index 22, and the cutoff is shown with five decimals. The
  // changed xtol_iters and mip_debug do not appear in its output.
  ZqOptions snap = zq->opt;
  snap.algorithm = 2;
  snap.xtol_iters = 3;
  snap.tuner = 1;
  snap.bar_conic_enable = 1;
  EXPECT_EQ(stdoutOf([&] { printTunerOptions(zq, &snap, nullptr); }),
            "algorithm:            2\ntuner:                1\nmip_cutoff:              12.50000\n");
  // bar_conic_enable only with L2-norm constraints and the direct algorithm.
  const ZqModelFacts facts{1, 0, 0};
  EXPECT_EQ(stdoutOf([&] { printTunerOptions(zq, &snap, &facts); }).find("bar_conic_enable:"), std::string::npos);
  // The condition is read from the context's effective algorithm, not from the snapshot, where
  // algorithm is still 2.
  zq->eff.algorithm = 1;
  EXPECT_NE(stdoutOf([&] { printTunerOptions(zq, &snap, &facts); }).find("bar_conic_enable:     1\n"),
            std::string::npos);
}

// ---- copies --------------------------------------------------------------------------

// A value different from the default for every option slot, and one equal
// to it. Strings get a text.
void setAllNonDefault(ZQ_context* zq, const std::string& dir) {
  for (const ZqOptDesc& d : kOptTable) {
    // The check loop of the copy test skips the same rows, so the two conditions must stay in
    // step.
    if (!zqOptHasSlot(d) || (d.flags & kOptAlias)) continue;
    switch (d.type) {
      case kOptInt: *zqOptIntSlot(zq->opt, d) = int(d.def) + 1; break;
      // Halving a default of 0 would give 0 again, hence the separate 0.25; a default of 1e-3
      // becomes 5e-4.
      case kOptDouble: *zqOptDoubleSlot(zq->opt, d) = d.def == 0.0 ? 0.25 : d.def * 0.5; break;
      default: ZQL_set_char_param(zq, d.id, d.id == ZQ_PARAM_OUTDIR ? dir.c_str() : "text"); break;
    }
  }
}

TEST(OptionCopies, TargetEqualsSourceOnTheCopiedOptions) {
  ZQ_context* src = ZQL_new();
  ZQ_context* dst = ZQL_new();
  const std::string dir = ::testing::TempDir();
  // tuner_optionsfile would read a file: set its slot directly.
  setAllNonDefault(src, dir);
  src->opt.tuner_optionsfile = strdup("file.tun");
  src->opt.outlev = 0;  // keep the target quiet and off the log
  src->opt.outmode = 0;
  // Some options are copied only while another one is on. With ms_enable off, for instance, a
  // changed ms_seed stays behind, as SpecialRules shows.
  src->opt.ms_enable = 1;
  src->opt.act_lpsolver = 2;
  // Differs from the value in src->opt, so the check can tell which of the two the copy reads.
  src->eff.hessopt = 5;
  // 5e-4 matches neither the host default of 1e-3 nor the sub-problem default of 1e-6.
  src->opt.feastolabs = 1e-3 * 0.5;
  // The copy is split in three, and the comparison below needs the three together: numthreads, for
  // one, is left out by the general copy and brought over by the parallel one.
  copyNondefaultOptions(src, dst);
  copyNondefaultMipOptions(src, dst);
  copyNondefaultParallelOptions(src, dst);

  // These options were changed in the source like the others, yet the target must still hold their
  // defaults afterwards.
  const std::vector<std::string> never = {"ma_outsub", "tuner_optionsfile", "mip_heuristic", "mip_skipfactor",
                                          "mip_maxsepcons", "dravixlibname"};
  for (const ZqOptDesc& d : kOptTable) {
    if (!zqOptHasSlot(d) || (d.flags & kOptAlias)) continue;
    SCOPED_TRACE(d.name);
    bool copied = *d.name != '\0';  // the unnamed option
    for (const std::string& n : never)
      if (n == d.name) copied = false;
    if (d.type == kOptInt) {
      int expect = copied ? *zqOptIntSlot(src->opt, d) : int(d.def);
      if (d.id == ZQ_PARAM_HESSOPT) expect = 5;  // the effective value
      EXPECT_EQ(*zqOptIntSlot(dst->opt, d), expect);
    } else if (d.type == kOptDouble) {
      // Exact comparison is right here, because a copied double must arrive unrounded.
      EXPECT_EQ(*zqOptDoubleSlot(dst->opt, d), copied ? *zqOptDoubleSlot(src->opt, d) : d.def);
    } else {
      const char* got = *zqOptStringSlot(dst->opt, d);
      if (!copied) {
        EXPECT_EQ(got, nullptr);
      } else {
        ASSERT_NE(got, nullptr);
        // Compares the texts, not the pointers.
        EXPECT_STREQ(got, *zqOptStringSlot(src->opt, d));
      }
    }
  }
  ZQL_free(&src);
  ZQL_free(&dst);
}

TEST(OptionCopies, SpecialRules) {
  struct Case {
    void (*set)(ZQ_context*);
    int id;
    double expect;  // the target's value after the general copy
    int kind = 0;   // sub-problem kind of the target, 0 a host context
  };
  // The feastolabs rows turn on the source's own default, which is 1e-6 when is_mip is set and
  // 1e-3 otherwise. A source value equal to that default is not copied, and the target keeps its
  // own: 1e-3 from a plain source leaves a sub-problem target at 1e-6.
  const std::vector<Case> cases = {
      {[](ZQ_context*) {}, ZQ_PARAM_HESSOPT, 0},  // effective hessopt still 0
      {[](ZQ_context* s) { s->opt.hessopt = 3; }, ZQ_PARAM_HESSOPT, 0},
      {[](ZQ_context* s) { s->opt.feastol = 1e-6 * (1 + 0x1p-54); }, ZQ_PARAM_FEASTOL, 1e-6},
      {[](ZQ_context* s) { s->opt.feastol = 2e-6; }, ZQ_PARAM_FEASTOL, 2e-6},
      {[](ZQ_context* s) { s->opt.feastolabs = 1e-3, s->mip.is_mip = 1; }, ZQ_PARAM_FEASTOLABS, 1e-3, 1},
      {[](ZQ_context* s) { s->opt.feastolabs = 1e-3; }, ZQ_PARAM_FEASTOLABS, 1e-6, 1},
      {[](ZQ_context* s) { s->opt.feastolabs = 1e-6, s->mip.is_mip = 1; }, ZQ_PARAM_FEASTOLABS, 1e-3},
      {[](ZQ_context* s) { s->opt.ms_seed = 5; }, ZQ_PARAM_MS_SEED, 0},
      {[](ZQ_context* s) { s->opt.ms_enable = 1, s->opt.ms_maxsolves = 0; }, ZQ_PARAM_MS_MAXSOLVES, 0},
      {[](ZQ_context* s) { s->opt.numthreads = 4; }, ZQ_PARAM_NUMTHREADS, -1},
      {[](ZQ_context* s) { s->opt.outlev = 0; }, ZQ_PARAM_OUTLEV, 0},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(k);
    ZQ_context* src = ZQL_new();
    ZQ_context* dst = cases[k].kind ? ZQL_new_puts_subproblem(nullptr, nullptr, cases[k].kind) : ZQL_new();
    cases[k].set(src);
    copyNondefaultOptions(src, dst);
    const ZqOptDesc* d = zqOptById(cases[k].id);
    // Integer values widen to double without loss, so one expect field serves both types.
    const double got = d->type == kOptInt ? *zqOptIntSlot(dst->opt, *d) : *zqOptDoubleSlot(dst->opt, *d);
    EXPECT_EQ(got, cases[k].expect);
    // The general copy has left numthreads at -1; the parallel copy then brings the 4 across.
    if (cases[k].id == ZQ_PARAM_NUMTHREADS) {
      copyNondefaultParallelOptions(src, dst);
      EXPECT_EQ(dst->opt.numthreads, 4);
    }
    ZQL_free(&src);
    ZQL_free(&dst);
  }
}

TEST(OptionCopies, OutmodeOpensTheTargetsLog) {
  ZQ_context* src = ZQL_new();
  ZQ_context* dst = ZQL_new();
  const std::string dir = ::testing::TempDir();
  ZQL_set_char_param(src, ZQ_PARAM_OUTDIR, dir.c_str());
  ZQL_set_char_param(src, ZQ_PARAM_OUTNAME, "copy_target.log");
  // A plain field write, which opens nothing in the source. The target's log must therefore be
  // opened by the copy itself, which acts on outmode instead of just storing it.
  src->opt.outmode = 1;
  copyNondefaultOptions(src, dst);
  EXPECT_NE(dst->log_file, nullptr);
  EXPECT_STREQ(dst->opt.outname, "copy_target.log");
  ZQL_free(&src);
  ZQL_free(&dst);
}

}  // namespace
