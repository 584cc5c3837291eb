// The tuner's completion, its reports and its summary files.
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>

#include "core/output.h"
#include "eval/sub_links.h"
#include "model/model_facts.h"
#include "options/option_print.h"
#include "runtime/profile.h"
#include "solve/tuner.h"
#include "zoquel.h"

namespace {

// Text to the solving context's log (file NULL) or to a file.
struct Sink {
  // Used only when file is NULL; a sink on a file never writes to the context.
  ZQ_context* zq;
  FILE* file;
  void operator()(const char* format, ...) const __attribute__((format(printf, 2, 3))) {
    // vsnprintf cuts a longer text at 511 characters; the headings and rules of the reports are
    // about 100 wide.
    char buf[512];
    va_list ap;
    va_start(ap, format);
    std::vsnprintf(buf, sizeof buf, format, ap);
    va_end(ap);
    if (file) {
      std::fputs(buf, file);
    } else {
      // The finished text goes through "%s", so a percent sign in it is not taken as a format
      // again.
      zql_printf(zq, "%s", buf);
    }
  }
};

std::string dashes(int n) { return std::string(size_t(n), '-'); }

// The statistics of all entries lie in one array. If entry i starts at offset 6, its value k = 2
// is element 8; k must be below the entry's num_values.
const ZqTunerStats& statsOf(const ZqTuner* t, int i, int k) { return t->stats[t->offset[i] + k]; }

// Both forms fill 32 columns (20 + 2 + 10), which keeps integer and real options under the same
// headings.
void nameAndValue(const Sink& out, const ZqTunerEntry& e, int k) {
  if (e.kind == 1) {
    out("%20s  %10d", e.name, static_cast<int>(e.values[k].value));
  } else {
    out("%20s  %10.2e", e.name, e.values[k].value);
  }
}

// tunerOptionApplied never applies linsolver 1, so its row would show no runs. It is dropped on
// the screen only; a log file still lists it.
bool hiddenOnScreen(const Sink& out, const ZqTunerEntry& e, int k) {
  return !out.file && strcasecmp(e.name, "linsolver") == 0 && e.values[k].value == 1;
}

// Statistics of a continuous run, on the screen or into the summary log.
void statisticsReport(const Sink& out, const ZqTuner* t) {
  const ZqTunerTable* table = t->table;
  out("\n");
  out("Summary Statistics\n");
  out("%s\n", dashes(87).c_str());
  out("                                            Percent     Average     Average     Average\n");
  out("    Option Name          Value      #Runs   Optimal      #Iters  #FuncEvals        Time\n");
  for (int i = 0; i < table->num_entries; ++i) {
    const ZqTunerEntry& e = table->entries[i];
    out("--------------------  ----------  --------  -------  ----------  ----------  ----------\n");
    for (int k = 0; k < e.num_values; ++k) {
      if (hiddenOnScreen(out, e, k)) continue;
      const ZqTunerStats& s = statsOf(t, i, k);
      nameAndValue(out, e, k);
      out("  %8d", s.runs);
      // Guards the division by the run count; a value that was skipped in every combination can
      // get here with no runs.
      if (s.runs < 1) {
        out("   ------");
      } else {
        out("  %7.2f", s.optimal / s.runs * 100.0);
      }
      // Tested apart from the run count, since a value can have runs of which none was optimal.
      // With 8 runs and 6 optimal ones the percentage is 75.00 and the three sums are divided by
      // 6, not by 8.
      if (s.optimal > 0) {
        out("  %10.1f  %10.1f  %10.3f\n", s.iter_sum / s.optimal, s.eval_sum / s.optimal, s.time_sum / s.optimal);
      } else {
        out("      ------      ------      ------\n");
      }
    }
  }
  out("%s\n", dashes(87).c_str());
}

void csvValue(FILE* csv, const ZqTunerEntry& e, int k) {
  if (e.kind == 1) {
    printCSVLine(csv, "%s,%d,", e.name, static_cast<int>(e.values[k].value));
  } else {
    printCSVLine(csv, "%s,%10.2e,", e.name, e.values[k].value);
  }
}

// Lists every value, linsolver 1 included, since hiddenOnScreen is not consulted.
void csvStatistics(FILE* csv, const ZqTuner* t) {
  if (!csv) return;
  const ZqTunerTable* table = t->table;
  printCSVLine(csv, "\nSummary Statistics\n");
  printCSVLine(csv, "Option Name,Value,#Runs,Percent Optimal,Average #Iters,Average #FuncEvals,Average Time\n");
  for (int i = 0; i < table->num_entries; ++i) {
    const ZqTunerEntry& e = table->entries[i];
    for (int k = 0; k < e.num_values; ++k) {
      const ZqTunerStats& s = statsOf(t, i, k);
      csvValue(csv, e, k);
      printCSVLine(csv, "%d,", s.runs);
      if (s.runs < 1) {
        // Missing figures become empty fields. Together with the two commas written below, a row
        // without runs still has its seven columns.
        printCSVLine(csv, ",");
      } else {
        printCSVLine(csv, "%7.2f,", s.optimal / s.runs * 100.0);
      }
      if (s.optimal > 0) {
        printCSVLine(csv, "%10.1f,%10.1f,%10.3f\n", s.iter_sum / s.optimal, s.eval_sum / s.optimal,
                     s.time_sum / s.optimal);
      } else {
        printCSVLine(csv, ",,\n");
      }
    }
  }
  std::fflush(csv);
}

void printSettings(ZQ_context* zq, const ZqTuner* t) {
  zql_printf(zq, "Tuner non-default option settings for this solve are:\n");
  // Without a snapshot only the heading above is printed.
  if (!t->snapshot) return;
  ZqModelFacts facts;
  const bool haveFacts = zqModelFacts(zq, &facts);
  // The facts are passed on only when zqModelFacts reports success; otherwise the printer gets a
  // null pointer.
  printTunerOptions(zq, t->snapshot, haveFacts ? &facts : nullptr);
}

}  // namespace

// Always returns 0, not the number of characters written, so the result cannot tell whether
// anything went out.
int printCSVLine(FILE* file, const char* format, ...) {
  if (!file) return 0;
  va_list ap;
  va_start(ap, format);
  std::vfprintf(file, format, ap);
  va_end(ap);
  return 0;
}

void tunerSummaryHeadings(ZQ_context*, const ZqTuner* tuner, FILE* log, FILE* csv) {
  const ZqTunerTable* t = tuner->table;
  if (log) {
    std::fputs("Zoquel Tuner Summary\n", log);
    std::fputs("--------------------\n\n", log);
    std::fputs(tuner->mip_mode
                   ? "  Solve   Status    Objective       Relaxation    Obj. gap    #Nodes    Real Time | "
                   : "  Solve   Status   Objective      FeasError   OptError  #FuncEvals  Real Time | ",
               log);
    for (int i = 0; i < t->num_entries; ++i) {
      const char* name = t->entries[i].name;
      if (std::strlen(name) < 11) {
        std::fprintf(log, "%12s ", name);
      } else {
        // Longer names are cut to twelve characters to fit the column: bar_directinterval appears
        // as bar_directin. The CSV heading keeps the full name.
        std::fprintf(log, "%.12s ", name);
      }
    }
    std::fputs("\n", log);
    std::fputs(tuner->mip_mode
                   ? "--------  ------ ---------------  -------------  ---------- ---------- ---------- | "
                   : "--------  ------ --------------  ----------  ---------- ---------- ---------- | ",
               log);
    for (int i = 0; i < t->num_entries; ++i) std::fputs("------------ ", log);
    std::fputs("\n", log);
    // Flushed at once, as is each row later, so the file can be followed while the solves are
    // still running.
    std::fflush(log);
  }
  if (csv) {
    std::fputs("Zoquel Tuner Summary\n\n", csv);
    std::fputs(tuner->mip_mode ? "Solve,Status,Objective,Relaxation,IntGap,#Nodes,Realtime,"
                               : "Solve,Status,Objective,FeasError,OptError,#FuncEvals,Real Time,",
               csv);
    for (int i = 0; i < t->num_entries; ++i) std::fprintf(csv, "%s,", t->entries[i].name);
    std::fputs("\n", csv);
    std::fflush(csv);
  }
}

// Builds the result columns once and sends them to the screen and the log; the option values
// follow in the files only. The columns must match those of tunerSummaryHeadings, which picks its
// layout by mip_mode in the same way.
void tunerSummaryRows(ZQ_context* zq, const ZqTuner* tuner, const ZqTunerResult& r, FILE* log, FILE* csv) {
  const ZqTunerTable* t = tuner->table;
  char line[256];
  // Combinations are numbered from 0 but shown from 1, so combination 0 is printed as solve 1.
  const long long solve = static_cast<long long>(r.combination + 1);
  if (tuner->mip_mode) {
    std::snprintf(line, sizeof line, "%8lld  %6d  %14.6e  %13.6e  %10.3e %10d %10.3f", solve, r.rc, r.obj,
                  r.mip_relax_bound, r.mip_rel_gap, r.mip_nodes, r.real_time);
  } else {
    std::snprintf(line, sizeof line, "%8lld  %6d %14.6e %11.3e %11.3e %10u %10.3f", solve, r.rc, r.obj,
                  r.errors.abs_feas, r.errors.abs_opt, unsigned(r.fc_evals), r.real_time);
  }
  zql_printf(zq, "%s\n", line);
  if (log) {
    std::fputs(line, log);
    for (int i = 0; i < t->num_entries; ++i) {
      const ZqTunerEntry& e = t->entries[i];
      // This is the value the combination number stands for, printed even where tunerOptionApplied
      // kept the option from being set, for example a bar_ option under algorithm 4.
      const double v = e.values[tunerValueIndex(e, r.combination)].value;
      if (e.kind == 1) {
        std::fprintf(log, "%12d ", static_cast<int>(v));
      } else {
        std::fprintf(log, "%12.2e ", v);
      }
    }
    std::fputs("\n", log);
    std::fflush(log);
  }
  if (csv) {
    if (tuner->mip_mode) {
      std::fprintf(csv, "%lld,%d,%14.6e,%14.6e,%11.3e,%u,%10.3f,", solve, r.rc, r.obj, r.mip_relax_bound,
                   r.mip_rel_gap, unsigned(r.mip_nodes), r.real_time);
    } else {
      std::fprintf(csv, "%lld,%d,%14.6e,%11.3e,%11.3e,%u,%10.3f,", solve, r.rc, r.obj, r.errors.abs_feas,
                   r.errors.abs_opt, unsigned(r.fc_evals), r.real_time);
    }
    // Runs in table order, like the heading loop, which is what puts each value under its own
    // name.
    for (int i = 0; i < t->num_entries; ++i) {
      const ZqTunerEntry& e = t->entries[i];
      const double v = e.values[tunerValueIndex(e, r.combination)].value;
      if (e.kind == 1) {
        std::fprintf(csv, "%d,", static_cast<int>(v));
      } else {
        std::fprintf(csv, "%12.2e,", v);
      }
    }
    std::fputs("\n", csv);
    std::fflush(csv);
  }
}

// Writes the screen table and the CSV rows side by side in one pass. A NULL csv only drops the CSV
// half, because printCSVLine ignores it.
int dumpMILPsolution(ZQ_context* zq, ZqTuner* t, FILE* csv) {
  const Sink out{zq, nullptr};
  const ZqTunerTable* table = t->table;
  out("\nThe fastest locally %s solution was found by Solve %lld\n", t->optimal_flag ? "optimal" : "feasible",
      static_cast<long long>(t->solve_no));
  printSettings(zq, t);
  out("\n");
  out("Summary Statistics\n");
  out("%s\n", dashes(98).c_str());
  out("                                            Percent    Percent     Average     Average     Average\n");
  out("    Option Name          Value      #Runs   Optimal   Feasible      ObjGap      #Nodes        Time\n");
  printCSVLine(csv, "OptionName,Value,#Runs,PercentOptimal,PercentFeasible,AveIntGap,AveNumNodes,AveTime\n");
  for (int i = 0; i < table->num_entries; ++i) {
    const ZqTunerEntry& e = table->entries[i];
    out("--------------------  ----------  --------  -------  ---------  ----------  ----------  ----------\n");
    for (int k = 0; k < e.num_values; ++k) {
      const ZqTunerStats& s = statsOf(t, i, k);
      nameAndValue(out, e, k);
      csvValue(csv, e, k);
      out("  %8d", s.runs);
      printCSVLine(csv, "%d,", s.runs);
      if (s.runs < 1) {
        // The screen shows dashes where the CSV gets zeros, so a reader of the CSV has to look at
        // #Runs to tell "never run" from "never optimal".
        out("   ------      ------");
        printCSVLine(csv, "0,0,");
      } else {
        out("  %7.2f  %9.2f", s.optimal / s.runs * 100.0, s.feasible / s.runs * 100.0);
        printCSVLine(csv, "%7.2f,%9.4f,", s.optimal / s.runs * 100.0, s.feasible / s.runs * 100.0);
      }
      // Averages are taken over the feasible runs. That count is a double, so node_sum, an int, is
      // not divided as an integer: 7 nodes over 2 runs give 3.5.
      if (s.feasible > 0) {
        out("  %10.3f  %10.1f  %10.3f\n", s.gap_sum / s.feasible, s.node_sum / s.feasible, s.time_sum / s.feasible);
        printCSVLine(csv, "%10.3f,%10.3f,%10.3f\n", s.gap_sum / s.feasible, s.node_sum / s.feasible,
                     s.time_sum / s.feasible);
      } else {
        // With no feasible run there is no gap to average: the screen shows "inf" and the CSV
        // "NA".
        out(" %10s      ------      ------\n", "inf");
        printCSVLine(csv, "NA,0,0\n");
      }
    }
  }
  out("%s\n", dashes(98).c_str());
  if (csv) std::fflush(csv);
  return 0;
}

// Tests the stopping conditions in order of precedence and returns 0, with the context and the
// record untouched, while none holds. Once one holds, it copies the best result, the counts and,
// in MIP mode, the bound, gaps and node counts into the context, then prints the report.
int tunerComplete(ZQ_context* zq, ZqTuner* t, FILE* log, FILE* csv) {
  const double cpu = getElapsedTimeCPU(zq->profile, kZqCpuTuner);
  const double real = getElapsedTime(zq->profile, kZqWallTuner);
  auto say = [&](const char* text) {
    // The output level silences only the reason for stopping; the total time and the report below
    // do not depend on it.
    if (zq->opt.outlev > 1) zql_printf(zq, "%s", text);
  };
  const int term = zq->opt.tuner_terminate;
  if (term == 3 && t->solves >= 1) {
    say("Tuner stopping after first completed solve.\n");
  } else if (term == 1 && t->optimal_flag) {
    say("Tuner stopping, found local optimal solution.\n");
  } else if (term == 2 && t->feasible_flag) {
    say("Tuner stopping, found feasible solution estimate.\n");
  } else if (t->solves >= t->total || t->state == 2) {
    // Tested before the time limit, so a run that finishes its last solve just as the time expires
    // counts as completed and keeps its status.
    say("Tuner stopping, all solves have completed.\n");
  } else if (cpu >= zq->opt.tuner_maxtime_cpu || real >= zq->opt.tuner_maxtime_real) {
    // A best result with status 0 keeps it. Any other status becomes a time limit code, chosen by
    // whether a feasible point is known.
    if (t->best.status != 0) {
      t->best.status = zqMetaFlag(&zq->tuner_feasible) ? ZQ_RC_TIME_LIMIT_FEAS : ZQ_RC_TIME_LIMIT_INFEAS;
    }
    say("Tuner stopping, reached time limit.\n");
  } else {
    return 0;
  }
  // Comes after the time limit branch, so that the context receives the adjusted status.
  zqMetaBestStore(zq, t->best);
  zqMetaStoreCounts(zq, t->counts);
  if (zq->profile) zq->profile->wall_total[kZqWallEvalTotal] = t->eval_time;
  if (t->mip_mode) {
    zq->mip.inc_bound = t->mip_relax_bound;
    zq->mip.abs_gap = t->mip_abs_gap;
    zq->mip.rel_gap = t->mip_rel_gap;
    zq->mip.num_nodes = t->mip_nodes;
    zq->mip.num_solves = t->mip_solves;
  }
  zql_printf(zq, "Tuner total time (secs) =  %12.5f (%10.3f CPU time)\n", real, cpu);
  const long long solve = static_cast<long long>(t->solve_no);
  // The report follows tuner_terminate and the flags, not the reason for stopping. A run with
  // setting 0 that hit the time limit after an optimal solve still prints the fastest solution and
  // the statistics.
  if (term == 3 && t->solves >= 1) {
    zql_printf(zq, "\nThe first completed optimization was performed by Solve %lld\n", solve);
    printSettings(zq, t);
  } else if (term == 1 && t->optimal_flag) {
    zql_printf(zq, "\nThe first locally optimal solution was found by Solve %lld\n", solve);
    printSettings(zq, t);
  } else if (term == 2 && t->feasible_flag && !t->mip_mode) {
    zql_printf(zq, "\nThe first feasible solution estimate was found by Solve %lld\n", solve);
    printSettings(zq, t);
  } else if (term == 0 && t->feasible_flag && t->mip_mode) {
    dumpMILPsolution(zq, t, csv);
  } else if (term == 0 && t->optimal_flag) {
    zql_printf(zq, "\nThe fastest locally optimal solution was found by Solve %lld\n", solve);
    printSettings(zq, t);
    statisticsReport(Sink{zq, nullptr}, t);
    if (log) {
      // The log gets the same table as the screen, plus the linsolver 1 row if the table holds
      // that value.
      statisticsReport(Sink{zq, log}, t);
      std::fflush(log);
    }
    csvStatistics(csv, t);
  } else {
    zql_printf(zq, "\nTuner was unable to find a locally optimal solution.\n");
  }
  zql_printf(zq, "\n===============================================================================\n");
  return 1;
}
