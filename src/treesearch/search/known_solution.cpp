/*
 * Prepares the debugging aids of a search on its machine state. set_up_debug_aids takes the debug
 * level, opens the log and then looks up the two solution paths; each path that is set goes
 * through its reader, and the result is stored on the machine and reported. Both readers fill a
 * zero vector of app_n values and wrap it in a Solution, and differ in how they match values to
 * variables: by name or by position. A missing solution file ends the setup with an exception,
 * while a log that cannot be opened only switches the debug level off.
 */
#include "treesearch/search/known_solution.h"

#include <fstream>
#include <sstream>
#include <stdexcept>
#include <unordered_map>
#include <vector>

#include "core/context.h"
#include "core/output.h"
#include "solve/json_stats.h"
#include "treesearch/search/machine_data.h"
#include "treesearch/search/solution.h"

namespace zoquel {

namespace {

std::ifstream openOrRaise(std::string const& path) {
  std::ifstream in(path);
  if (!in) throw std::runtime_error("Unable to open file \"" + path + "\".");
  return in;
}

// The feasibility error lets the user judge whether the file fits the model at hand.
void report(ZQ_context* host, Solution const& s) {
  zql_printf(host, "Objective value: %e.\n", s.objective);
  zql_printf(host, "Feasibility error: %e.\n", s.feasibility_error);
}

}  // namespace

std::shared_ptr<Solution> read_miplib_solution(MachineGlobalData& machine, std::string const& path) {
  ZQ_context* const host = machine.context;
  std::size_t const n = std::size_t(std::max(host->app_n, 0));
  std::unordered_map<std::string, std::size_t> index;
  // Without variable names the index stays empty, every line of the file is ignored and the point
  // is all zeros. For a repeated name, emplace keeps the first variable.
  if (host->var_names)
    for (std::size_t j = 0; j < n; ++j)
      if (host->var_names[j]) index.emplace(host->var_names[j], j);
  std::vector<double> x(n, 0.0);
  std::ifstream in = openOrRaise(path);
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line.rfind("=obj= ", 0) == 0) continue;
    std::istringstream words(line);
    std::string name;
    double value = 0.0;
    // Lines that do not start with a word and a number are passed over, and further words on a
    // line are ignored. If a name occurs on several lines, the last value wins.
    if (!(words >> name >> value)) continue;
    if (auto const it = index.find(name); it != index.end()) x[it->second] = value;
  }
  return std::shared_ptr<Solution>(new Solution(machine, x.data(), "DBG"));
}

std::shared_ptr<Solution> read_zoquel_solution(MachineGlobalData& machine, std::string const& path) {
  ZQ_context* const host = machine.context;
  std::size_t const n = std::size_t(std::max(host->app_n, 0));
  std::vector<double> x(n, 0.0);
  std::ifstream in = openOrRaise(path);
  std::string word;
  for (int k = 0; k < 3; ++k) in >> word;
  // The word before each value is read but not compared with the variable's name, so the file must
  // list the variables in the model's order. Reading stops at the first missing or unreadable
  // number: a file ending after 2 of 5 values leaves the last three at 0.
  for (std::size_t j = 0; j < n && in; ++j) {
    in >> word;
    double value = 0.0;
    if (in >> value) x[j] = value;
  }
  return std::shared_ptr<Solution>(new Solution(machine, x.data(), "DBG"));
}

void set_up_debug_aids(MachineGlobalData& machine) {
  ZQ_context* const host = machine.context;
  machine.debug_level = host->opt.mip_debug;
  // The nested searches of the heuristics copy the option; their contexts
  // are MIP sub-problems, and they leave the log to the search that opened
  // it rather than empty it under its feet.
  if (machine.debug_level == 1 && !host->role[kZqRoleMipSub]) {
    machine.debug_log.open("zdbg_mip.log", std::ios::out | std::ios::trunc);
    if (!machine.debug_log.is_open()) {
      zql_printf(host, "*** Could not open 'zdbg_mip.log' for output.\n");
      // Level 0 makes later tests of debug_level treat the log as absent.
      machine.debug_level = 0;
    }
  }
  // Maps a null answer to an empty string, so an unset option simply skips its block.
  auto option = [host](char const* key) {
    char const* value = getDebugOptionStringValue2(host, "MIP", key, "");
    return std::string(value ? value : "");
  };
  std::string const miplib = option("SolutionPathMiplib");
  if (!miplib.empty()) {
    zql_printf(host, "\nRead MIPLIB solution file...\n");
    machine.debug_solution = read_miplib_solution(machine, miplib);
    report(host, *machine.debug_solution);
  }
  std::string const own = option("SolutionPathZoquel");
  if (!own.empty()) {
    zql_printf(host, "\nRead Zoquel solution file...\n");
    // Runs even if the first form was read, so with both options set both files must open.
    machine.debug_solution = read_zoquel_solution(machine, own);
    report(host, *machine.debug_solution);
  }
}

}  // namespace zoquel
