// Reading and writing options files.
#include "options/param_file.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/context.h"
#include "core/entry_checks.h"
#include "options/option_entry.h"
#include "options/option_rows.h"
#include "options/option_table.h"
#include "options/param_parser.h"
#include "options/tuner_file.h"
#include "core/output.h"
#include "runtime/file_path.h"

namespace {

// ---- what the writer writes ---------------------------------------------------

// Options with a parser row that the writer leaves out.
inline constexpr int kNotWritten[] = {
    optRowOf("debugoptionsname"),
    optRowOf("linsolver_inexact"),
    optRowOf("mip_cut_strategy"),
    optRowOf("mip_maxsepcons"),
    optRowOf("mip_skipfactor"),
    optRowOf("out_jsoninfo"),
    optRowOf("out_jsonname"),
    optRowOf("presolve_dbg"),
    optRowOf("presolveop_substitution_tol"),
    optRowOf("presolveop_substitution_zero_tol"),
    optRowOf("presolveop_varbnd_abs_max_val"),
    optRowOf("presolveop_varbnd_drop_redundant"),
    optRowOf("presolveop_varbnd_rel_min_change"),
    optRowOf("simplex_maxit"),
};

// String options without a documentation block, written when set right
// after the line of another option.
struct Attached {
  int row;
  // Table row of the option whose line this one follows. It has to be a row that writerOrder()
  // keeps, because writeOption() looks for attachments while it writes that row.
  int after;
  const char* comment;
  // Used as a printf format with the option's text as its single argument, so it holds exactly one
  // %s.
  const char* format;
};
inline constexpr Attached kAttached[] = {
    {optRowOf("blasoptionlib"), optRowOf("blasoption"), "# Location of the dynamic BLAS/LAPACK library.\n",
     "blasoptionlib  %s\n"},
    {optRowOf("cplexlibname"), optRowOf("convex"), "# Location of the CPLEX library used as the LP solver.\n",
     "cplexlibname %s\n"},
    {optRowOf("tuner_optionsfile"), optRowOf("tuner"), "# Location of the Tuner options file.\n",
     "tuner_optionsfile %s\n"},
    {optRowOf("dravixlibname"), optRowOf("tuner_terminate"), "# Location of the DRAVIX library used as the LP solver.\n",
     "dravixlibname %s\n"},
};

// Integer values written as numbers although a word stands for them.
struct NumberValue {
  int row;
  int value;
};
inline constexpr NumberValue kWrittenAsNumber[] = {
    {optRowOf("derivcheck"), 2}, {optRowOf("derivcheck"), 3},     {optRowOf("hessopt"), 7},
    {optRowOf("mip_branchrule"), 3}, {optRowOf("mip_heuristic_terminate"), 2},
};

// Written first, and the one exception to the order of the names.
inline constexpr int kWrittenFirst = optRowOf("algorithm");
inline constexpr int kTightenRow = optRowOf("presolveop_tighten");
inline constexpr int kSubstitutionRow = optRowOf("presolveop_substitution");

inline constexpr const char* kPublisher = "Zoquel Developers";
inline constexpr const char* kDocAddress = "https://zoquel.example/doc/options.html";

// Width of the name column of the option lines.
inline constexpr int kNameColumn = 24;

// Attached options count as left out too: writeOption() prints them behind their anchor option,
// and keeping them in the main order would write them twice.
bool notWritten(int row) {
  for (int r : kNotWritten)
    if (r == row) return true;
  for (const Attached& a : kAttached)
    if (a.row == row) return true;
  return false;
}

// The main rows in the order of the file.
const std::vector<const ZqParseRow*>& writerOrder() {
  // Built on the first call and shared by all contexts afterwards. That works because the parser
  // rows are constants and the order depends on no option value.
  static const std::vector<const ZqParseRow*> order = [] {
    std::size_t count = 0;
    const ZqParseRow* rows = zqParseRows(&count);
    std::vector<const ZqParseRow*> v;
    for (std::size_t i = 0; i < count; ++i)
      if ((rows[i].flags & kRowMain) && rows[i].row != kWrittenFirst && !notWritten(rows[i].row))
        v.push_back(&rows[i]);
    auto key = [](const ZqParseRow* r) {
      // presolveop_tighten sorts just before presolveop_substitution.
      return r->row == kTightenRow ? zqParseMainRow(kSubstitutionRow)->name : r->name;
    };
    std::sort(v.begin(), v.end(), [&](const ZqParseRow* a, const ZqParseRow* b) {
      const int c = std::strcmp(key(a), key(b));
      return c != 0 ? c < 0 : a->row == kTightenRow;
    });
    // Inserted after the sort, so algorithm stays in front whatever its name compares to. The loop
    // above skipped its row, which keeps it from appearing twice.
    v.insert(v.begin(), zqParseMainRow(kWrittenFirst));
    return v;
  }();
  return order;
}

// The shortest text that reads back as v; "%g" when that is exact.
void formatDouble(double v, char* buf, std::size_t size) {
  // Six digits is what "%g" prints, and 17 significant digits are enough to bring back any IEEE
  // double. So 0.1 stops at once as "0.1", while 1.0/3 goes on to 16 digits, 0.3333333333333333.
  for (int digits = 6; digits <= 17; ++digits) {
    std::snprintf(buf, size, "%.*g", digits, v);
    const double back = std::strtod(buf, nullptr);
    // NaN compares unequal to itself, so it needs a test of its own to end the loop early.
    if (back == v || (std::isnan(v) && std::isnan(back))) return;
  }
}

bool writtenAsNumber(int row, int value) {
  for (const NumberValue& n : kWrittenAsNumber)
    if (n.row == row && n.value == value) return true;
  return false;
}

void writeValue(ZQ_context* zq, FILE* f, const ZqParseRow& r) {
  const ZqOptDesc& d = zqParseRowOption(r);
  char buf[64];
  if (d.type == kOptDouble) {
    formatDouble(*zqOptDoubleSlot(zq->opt, d), buf, sizeof buf);
    // The width pads short names to 24 columns but does not cut longer ones; the blank after it
    // still separates name and value.
    std::fprintf(f, "%-*s %s\n", kNameColumn, r.name, buf);
    return;
  }
  const int value = *zqOptIntSlot(zq->opt, d);
  std::size_t len = 0;
  // A null word sends the value out as a number. That happens for the pairs in kWrittenAsNumber
  // and for values without a word that reads back as the same value. The word is a slice of a '|'
  // list without a terminating zero, hence the length in the format below.
  const char* word = writtenAsNumber(r.row, value) ? nullptr : zqParseWordFor(r, value, &len);
  if (word)
    std::fprintf(f, "%-*s %.*s\n", kNameColumn, r.name, int(len), word);
  else
    std::fprintf(f, "%-*s %d\n", kNameColumn, r.name, value);
}

void writeOption(ZQ_context* zq, FILE* f, const ZqParseRow& r) {
  const ZqOptDesc& d = zqParseRowOption(r);
  std::fprintf(f, "\n%s", d.doc);
  if (d.type == kOptString) {
    // An unset string still gets a line, but one that starts with '#'. The reader skips it, so
    // loading the file leaves the option as it was instead of giving it an empty value.
    const char* text = *zqOptStringSlot(zq->opt, d);
    if (text)
      std::fprintf(f, "%-*s %s\n", kNameColumn, r.name, text);
    else
      std::fprintf(f, "#%-13s.\n", r.name);
  } else {
    writeValue(zq, f, r);
  }
  // Runs after the option's own line, so an attached option lands directly behind its anchor.
  // Unset ones leave no trace in the file, not even their comment.
  for (const Attached& a : kAttached) {
    if (a.after != r.row) continue;
    const char* text = *zqOptStringSlot(zq->opt, kOptTable[a.row]);
    if (!text) continue;
    std::fprintf(f, "\n%s", a.comment);
    std::fprintf(f, a.format, text);
  }
}

// Looks the name up the way the parser does, so letter case does not matter, and compares table
// rows rather than texts.
bool namesTunerFile(const char* name) {
  const ZqParseRow* r = zqParseRowByName(name);
  return r && r->row == optRowOf("tuner_optionsfile");
}

}  // namespace

// The words point into `line`, which is cut up with zeros, so they are valid only until the buffer
// is reused. The loader therefore has to finish with a line before its next fgets.
int zqSplitOptionLine(char* line, char** words) {
  auto separator = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  int count = 0;
  char* p = line;
  while (count < kOptionLineWords) {
    while (*p && separator(*p)) ++p;
    // '#' is tested only where a word would start: "outlev 3 # note" gives two words, whereas
    // "a#b" stays one word.
    if (!*p || *p == '#') break;
    words[count++] = p;
    // Leaving before the terminator is written is what lets the eleventh word keep its blanks and
    // the line end. Words one to ten are cut at the next separator.
    if (count == kOptionLineWords) break;  // the last word keeps the rest of the line
    while (*p && !separator(*p)) ++p;
    // Steps past the separator just overwritten. At the end of the text p stays on the zero, and
    // the next round stops there.
    if (*p) *p++ = '\0';
  }
  return count;
}

// In tuner mode `reading` is handed on to the tuner functions; in normal mode it is not used and
// may be null. `tuner_requested` is written in both modes and must point to an int.
int ZQL_load_param_filep(ZQ_context* zq, FILE* file, int mode, int* tuner_requested, ZqTunerReading* reading) {
  if (zql_magic_check(zq, 0, "ZQL_load_param_filep")) return ZQ_RC_BAD_CONTEXT;
  ZqLock lock(zq);
  *tuner_requested = 0;
  int result = 0;
  bool tunerFileNamed = false;
  char buf[kOptionLineSize];
  char* words[kOptionLineWords];
  // Lines count from 1 because zqParseLine() takes a negative line number as a call by name and
  // words its messages accordingly.
  for (int line = 1; std::fgets(buf, sizeof buf, file); ++line) {
    const int count = zqSplitOptionLine(buf, words);
    if (count == 0) continue;
    int kind = 0;
    // A refused line is reported and skipped, and reading goes on. The good lines before and after
    // it take effect although the result becomes -1.
    if (zqParseLine(zq, line, count, words, mode, &kind) < 0) {
      zql_printf(zq, "ERROR: Zoquel option '%s', was not set correctly.\n", words[0]);
      zql_printf(zq, "       This option will be ignored if the optimization continues.\n");
      result = -1;
      continue;
    }
    if (mode == kParseTuner)
      zqTunerCollectLine(zq, reading, count, words, kind);
    else if (namesTunerFile(words[0]))
      tunerFileNamed = true;
  }
  // The tuner option is looked at only after the last line, so the file may name the tuner options
  // file before or after the line that switches the tuner on.
  if (mode == kParseTuner)
    zqTunerFinish(zq, reading);
  else if (tunerFileNamed && zq->opt.tuner == optWord("tuner", "on"))
    *tuner_requested = 1;
  return result;
}

int ZQL_load_param_file(ZQ_context_ptr zq, const char* path) {
  constexpr const char* fn = "ZQL_load_param_file";
  if (zql_magic_check(zq, 0, fn)) return ZQ_RC_BAD_CONTEXT;
  return zqGuard(zq, __func__, [&] {
    if (zq->sticky_error) return ZQ_RC_ILLEGAL_CALL;
    if (zqOptRefusedWhileSolving(zq, "ERROR: ", fn)) return ZQ_RC_ILLEGAL_CALL;
    if (!path) return ZQ_RC_NULL_POINTER;
    FILE* f = zqOpenInputFile(path);
    if (!f) {
      zql_printf(zq, "ERROR: Zoquel could not open file '%s' for input.\n", path);
      return ZQ_RC_OPEN_FILE_ERR;
    }
    // Closes the file on every way out of the lambda, including an exception thrown while lines
    // are parsed.
    struct Closer {
      FILE* f;
      ~Closer() { std::fclose(f); }
    } closer{f};
    int tunerRequested = 0;
    int rc = ZQL_load_param_filep(zq, f, kParseNormal, &tunerRequested, nullptr);
    // The tuner file is loaded after the options file has been read completely, with the path
    // stored by then. A failure there fails the whole load, but the options already set keep their
    // new values.
    if (tunerRequested && zqLoadTunerFileChecked(zq, zq->opt.tuner_optionsfile) != 0) rc = -1;
    return rc == 0 ? 0 : ZQ_RC_BAD_PARAM_INPUT;
  });
}

// The heading lines start with '#', so the reader passes over them. Write errors are not looked at
// here; the caller that owns the file has to check the stream, as ZQL_save_param_file() does.
int ZQL_save_param_filep(ZQ_context* zq, FILE* file) {
  if (zql_magic_check(zq, 0, "ZQL_save_param_filep")) return ZQ_RC_BAD_CONTEXT;
  char release[15];
  ZQL_get_release(14, release);
  std::fprintf(file, "\n# %s %s Options file\n", kPublisher, release);
  std::fprintf(file, "# %s\n", kDocAddress);
  for (const ZqParseRow* r : writerOrder()) writeOption(zq, file, *r);
  std::fprintf(file, "\n");
  return 0;
}

int ZQL_save_param_file(ZQ_context_ptr zq, const char* path) {
  if (zql_magic_check(zq, 0, "ZQL_save_param_file")) return ZQ_RC_BAD_CONTEXT;
  return zqGuard(zq, __func__, [&] {
    if (!path) return ZQ_RC_NULL_POINTER;
    FILE* f = std::fopen(path, "w");
    if (!f) {
      zql_printf(zq, "WARNING: Zoquel could not open file '%s' for output.\n", path);
      return ZQ_RC_OPEN_FILE_ERR;
    }
    // A file that could not be written completely is not a saved file.
    int rc = ZQL_save_param_filep(zq, f);
    // The error state has to be read before fclose, after which the stream may no longer be
    // touched.
    const bool writeFailed = std::ferror(f) != 0;
    // fclose comes first in the condition so that it runs in every case. Its own result counts as
    // well, because buffered text may be written out only now and fail, for instance on a full
    // disk.
    if (std::fclose(f) != 0 || writeFailed) {
      zql_printf(zq, "WARNING: Zoquel could not write file '%s'.\n", path);
      rc = ZQ_RC_OPEN_FILE_ERR;
    }
    return rc;
  });
}

int ZQ_load_param_file(ZQ_context_ptr zq, const char* path) { return ZQL_load_param_file(zq, path); }
int ZQ_save_param_file(ZQ_context_ptr zq, const char* path) { return ZQL_save_param_file(zq, path); }
