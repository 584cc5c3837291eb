// Diagnostic output of the task framework: the default trace printed at each
// time-stamp advance and the two task-schedule files.
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>

#include "treesearch/framework/machine_global_data.h"

namespace treesearch {

// Reports the progress of a run in two ways: a trace on standard output while stamps pass, and two
// semicolon-separated files written from the rows collected during the run. The trace reads the
// shared counters without locking, because the worker that advances the stamp already holds the
// mutex. run() writes the files after the worker loops have returned.
void AbstractMachineGlobalData::time_stamp_change_callback() {
  AbstractTimeStampData const& data = get_current_time_stamp_data();
  std::cout << "Pass to time stamp " << current_time_stamp_ << "; Time: " << get_elapsed_time() << ".\n";
  std::cout << "Tasks - Not yet: " << not_yet_available_tasks_.size() << "; Task manager: " << queued_task_count()
            << "; Current: " << current_time_stamp_tasks_.size() << "; Running: " << number_of_running_tasks_
            << "; Finished: " << number_of_finished_tasks_ << ".\n";
  std::cout << "Nodes - Created nodes: " << data.number_of_created_nodes
            << "; Processed nodes: " << data.number_of_processed_nodes
            << "; Unprocessed nodes: " << data.number_of_created_nodes - data.number_of_processed_nodes << "."
            << std::endl;
}

namespace {

std::ofstream openForWriting(std::string const& name) {
  std::ofstream out(name, std::ios::out | std::ios::trunc);
  if (!out) throw std::runtime_error("Unable to open file \"" + name + "\".");
  return out;
}

}  // namespace

void AbstractMachineGlobalData::write_gantt_chart_output() const {
  {
    std::ofstream out = openForWriting(parameters_.gantt_prefix + "_tasks.csv");
    out << "TASK;POSITION;START;END;THREAD;TIME_STAMP;TARGETED_TIME_STAMP;NODE_ID;FATHER_NODE_ID;EXTRA\n";
    // Rows are in start order, so POSITION counts up from 0. Fields are written unquoted, so ids
    // and extra text must contain no semicolon or line break.
    for (GanttTask const& row : gantt_tasks_)
      out << row.task << ';' << row.position << ';' << row.start << ';' << row.end << ';' << row.thread << ';'
          << row.time_stamp << ';' << row.targeted_time_stamp << ';' << row.node_id << ';' << row.father_node_id
          << ';' << row.extra << '\n';
  }
  std::ofstream out = openForWriting(parameters_.gantt_prefix + "_time_stamp_changes.csv");
  out << "TIME_STAMP;START\n";
  // Holds the advances made by advance_time_stamp(); stamp 0 and the closing merges in run() add
  // no row.
  for (auto const& [time_stamp, seconds] : time_stamp_changes_) out << time_stamp << ';' << seconds << '\n';
}

}  // namespace treesearch
