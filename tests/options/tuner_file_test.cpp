// The tuner options file: the table it builds and the options it leaves alone.
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "option_test_util.h"
#include "options/tuner_file.h"
#include "options/tuner_table.h"
#include "runtime/alloc.h"
#include "zoquel.h"

namespace {

std::string writeFile(const std::string& name, const std::string& text) {
  const std::string path = ::testing::TempDir() + name;
  std::ofstream(path, std::ios::binary) << text;
  return path;
}

// Copies the values into a vector so that a whole list, its length included, can be compared in
// one check.
std::vector<double> valuesOf(const ZqTunerEntry& e) {
  std::vector<double> v;
  for (int64_t k = 0; k < e.num_values; ++k) v.push_back(e.values[k].value);
  return v;
}

using TunerFile = OptionsTest;

// The maxit line is reported and dropped, which leaves two entries. A bare hessopt line takes the
// option's whole value list, 1 to 6, while feastol keeps the two values given.
TEST_F(TunerFile, BuildsTheTableAndKeepsEveryOption) {
  const std::string path = writeFile("basic.tun", "maxit 5 6\nhessopt\nfeastol 1e-6 1e-8\n");
  // hessopt is set here and also listed in the file, so a value left behind by the reading would
  // show in the byte comparison below.
  zq->opt.hessopt = 2;
  ZqOptions before = zq->opt;
  int rc = -1;
  const std::string out = stdoutOf([&] { rc = ZQ_load_tuner_file(zq, path.c_str()); });
  EXPECT_EQ(rc, 0);
  EXPECT_EQ(out, "Zoquel Tuner ignoring option 'maxit', which is not a valid tuning option.\n");
  const ZqTunerTable* t = zq->tuner_table;
  ASSERT_NE(t, nullptr);
  ASSERT_EQ(t->num_entries, 2);
  EXPECT_STREQ(t->entries[0].name, "hessopt");
  EXPECT_EQ(t->entries[0].kind, 1);
  EXPECT_EQ(t->entries[0].stride, 1);
  EXPECT_EQ(valuesOf(t->entries[0]), (std::vector<double>{1, 2, 3, 4, 5, 6}));
  EXPECT_STREQ(t->entries[1].name, "feastol");
  EXPECT_EQ(t->entries[1].kind, 2);
  // The stride is the product of the value counts of the entries before it: 1 for the first entry,
  // 6 for feastol. Six values times two give the 12 combinations.
  EXPECT_EQ(t->entries[1].stride, 6);
  EXPECT_EQ(valuesOf(t->entries[1]), (std::vector<double>{1e-6, 1e-8}));
  EXPECT_EQ(t->num_combinations, 12);
  EXPECT_EQ(t->max_values, 6);
  EXPECT_EQ(t->algorithm_last, 0);
  EXPECT_EQ(zq->tuner_file_read, 1);
  // Every option as before, except the file name, recorded because it was unset.
  ASSERT_NE(zq->opt.tuner_optionsfile, nullptr);
  EXPECT_STREQ(zq->opt.tuner_optionsfile, path.c_str());
  // The recorded name is the one permitted difference, so its pointer is copied over before the
  // bytes are compared.
  before.tuner_optionsfile = zq->opt.tuner_optionsfile;
  EXPECT_EQ(std::memcmp(&before, &zq->opt, sizeof before), 0);

  // A second file leaves the recorded name; setting the option by
  // identifier reads the file just the same.
  const std::string other = writeFile("other.tun", "hessopt\nfeastol 1e-6 1e-8\n");
  ASSERT_EQ(ZQ_set_char_param(zq, ZQ_PARAM_TUNER_OPTIONSFILE, other.c_str()), 0);
  EXPECT_STREQ(zq->opt.tuner_optionsfile, path.c_str());
  EXPECT_EQ(zq->tuner_table->num_combinations, 12);
  // Still two entries after a second reading, so the new table replaces the old one and nothing
  // piles up.
  EXPECT_EQ(zq->tuner_table->num_entries, 2);
}

// Repeated lines are treated in two ways. For bar_murule the first line wins, while for algorithm
// the last one does, and its entry goes to the end of the table although it came first in the
// file.
TEST_F(TunerFile, LinesTheTunerSkipsOrHoldsAside) {
  const std::string path = writeFile("mixed.tun",
                                     "algorithm 1 3\n"
                                     "bar_murule\n"
                                     "feastol\n"
                                     "outdir /tmp\n"
                                     "bar_murule 2\n"
                                     "lmsize 5 10\n"
                                     "linsolver 4 exact\n"
                                     "algorithm 2 3\n"
                                     "hessopt nonsense\n");
  int rc = 0;
  const std::string out = stdoutOf([&] { rc = ZQ_load_tuner_file(zq, path.c_str()); });
  EXPECT_EQ(rc, ZQ_RC_BAD_PARAM_INPUT);  // the refused hessopt line
  // Only the presence of each message is checked, not the order or what else is printed.
  for (const char* m : {
           "Zoquel Tuner ignoring option 'feastol', which has no tuning value settings.\n",
           "Character type option 'outdir' defined in Tuner options file will be ignored.\n",
           "Tuning option 'bar_murule' has been set multiple times in the Tuner options file.\n"
           "Only the first setting will be used.\n",
           "Zoquel Tuner ignoring option 'lmsize', which is only valid for the LBFGS Hessian option.\n",
           "ZQL_load_tuner_file detects syntax error for 'hessopt', line 9\n",
       })
    EXPECT_NE(out.find(m), std::string::npos) << m;
  const ZqTunerTable* t = zq->tuner_table;
  ASSERT_EQ(t->num_entries, 3);
  EXPECT_STREQ(t->entries[0].name, "bar_murule");
  // Six values come from the bare first line; the later line with the single value 2 was ignored.
  EXPECT_EQ(valuesOf(t->entries[0]).size(), 6u);
  EXPECT_STREQ(t->entries[1].name, "linsolver");
  EXPECT_EQ(valuesOf(t->entries[1]), (std::vector<double>{4, 0}));  // a word reads as 0
  EXPECT_STREQ(t->entries[2].name, "algorithm");
  EXPECT_EQ(valuesOf(t->entries[2]), (std::vector<double>{2, 3}));
  // Six values of bar_murule times two of linsolver.
  EXPECT_EQ(t->entries[2].stride, 12);
  EXPECT_EQ(t->algorithm_last, 1);
  EXPECT_EQ(zq->opt.outdir, nullptr);

  // lmsize counts once hessopt is lbfgs when the reading begins; an empty
  // file empties the table.
  zq->opt.hessopt = 6;
  ASSERT_EQ(ZQ_load_tuner_file(zq, writeFile("lm.tun", "lmsize 5 10\n").c_str()), 0);
  EXPECT_EQ(zq->tuner_table->num_combinations, 2);
  ASSERT_EQ(ZQ_load_tuner_file(zq, writeFile("empty.tun", "").c_str()), 0);
  EXPECT_EQ(zq->tuner_table->num_entries, 0);
  // With no entries the product is empty, so the count is 1 and not 0.
  EXPECT_EQ(zq->tuner_table->num_combinations, 1);
}

TEST_F(TunerFile, OpenFailuresAndOverflow) {
  const std::string missing = ::testing::TempDir() + "none/x.tun";
  // The unary plus turns each lambda into a plain function pointer. Without it the three would
  // have different types and could not share one braced list. All three ways of naming the file
  // must give the same code and warning.
  for (auto set : {+[](ZQ_context* h, const char* p) { return ZQ_load_tuner_file(h, p); },
                   +[](ZQ_context* h, const char* p) { return ZQ_set_char_param(h, ZQ_PARAM_TUNER_OPTIONSFILE, p); },
                   +[](ZQ_context* h, const char* p) { return ZQ_set_char_param_by_name(h, "tuner_optionsfile", p); }})
    EXPECT_EQ(stdoutOf([&] { EXPECT_EQ(set(zq, missing.c_str()), ZQ_RC_OPEN_FILE_ERR); }),
              "WARNING: Zoquel could not open file '" + missing + "' for input.\n");
  // A file that cannot be opened is neither recorded as the option's value nor marked as read.
  EXPECT_EQ(zq->opt.tuner_optionsfile, nullptr);
  EXPECT_EQ(zq->tuner_file_read, 0);

  // Ten values on each of many lines: the product does not fit in 64 bits.
  std::string text;
  // Twenty names with ten values each give 10^20 combinations, while the largest unsigned 64-bit
  // number is about 1.8 * 10^19.
  for (const char* n : {"delta", "feastol", "opttol", "xtol", "bndrange", "objrange", "cg_stoptol", "bar_initmu",
                        "presolve_tol", "mip_cutoff", "mip_cutfactor", "mip_integer_tol", "bar_feasmodetol",
                        "bar_maxmu", "feastol_abs", "opttol_abs", "linsolver_pivottol", "findiff_relstepsize",
                        "bar_initshifttol", "cg_pmem"})
    text += std::string(n) + " 1 2 3 4 5 6 7 8 9 10\n";
  ASSERT_EQ(ZQ_load_tuner_file(zq, writeFile("big.tun", text).c_str()), 0);
  EXPECT_EQ(zq->tuner_table->num_entries, 20);
  // Overflow is only a flag: the reading succeeds and the table keeps all its entries.
  EXPECT_EQ(zq->tuner_table->combinations_overflow, 1);
}

TEST_F(TunerFile, OutOfMemoryLeavesEveryOptionAsBefore) {
  const std::string path = writeFile("oom.tun", "hessopt\n");
  zq->opt.outlev = 0;
  zq->opt.maxit = 77;
  const ZqOptions before = zq->opt;
  // The first attempt is the table; the second, the snapshot.
  for (int k : {1, 2}) {
    // Makes the k-th allocation from here fail. The hook is set back to 0 right after the call, so
    // that the checks and the final reading get their memory.
    zqAllocFailAt(k);
    EXPECT_EQ(ZQ_load_tuner_file(zq, path.c_str()), ZQ_RC_OUT_OF_MEMORY);
    zqAllocFailAt(0);
    EXPECT_EQ(std::memcmp(&before, &zq->opt, sizeof before), 0);
    // Getting the lock proves that the failed call released it. It is given back at once, since
    // the next call on this context needs it.
    EXPECT_EQ(pthread_mutex_trylock(&zq->mutex), 0);
    pthread_mutex_unlock(&zq->mutex);
  }
  EXPECT_EQ(ZQ_load_tuner_file(zq, path.c_str()), 0);
}

TEST_F(TunerFile, TuningOptionVerdicts) {
  int lo = 0, hi = 0;
  // The name matches in capitals too. The verdict is not the kind stored in the table: feastol
  // gives 1 here, but its entry has kind 2.
  EXPECT_EQ(isValidTunerOption(zq, "FEASTOL", &lo, &hi), 1);
  // Both bounds start at 0, so reading -1 shows that the call wrote them. Only linsolver reports a
  // real range, 2 to 8.
  EXPECT_EQ(lo, -1);
  EXPECT_EQ(isValidTunerOption(zq, "linsolver", &lo, &hi), 2);
  EXPECT_EQ(lo, 2);
  EXPECT_EQ(hi, 8);
  EXPECT_EQ(isValidTunerOption(zq, "maxit", &lo, &hi), 0);
  EXPECT_EQ(hi, -1);
}

}  // namespace
