// Known solutions of the model, read from files named by the debug options
// (section "MIP", keys "SolutionPathMiplib" and "SolutionPathZoquel"), so
// that the cut checks of the search can tell whether a cut removes them.
#pragma once

#include <memory>
#include <string>

namespace zoquel {

class MachineGlobalData;
class Solution;

// "name value" lines (empty lines and the "=obj= " line skipped; names that
// are no variable of the host ignored); unset variables are 0. A file that
// cannot be opened raises std::runtime_error "Unable to open file \"path\".".
std::shared_ptr<Solution> read_miplib_solution(MachineGlobalData& machine, std::string const& path);
// Three header words, then a word and a value per variable in index order.
std::shared_ptr<Solution> read_zoquel_solution(MachineGlobalData& machine, std::string const& path);
// Reads the files the host's debug options name into machine.debug_solution
// (the second form replacing the first) and reports each.
void load_known_solutions(MachineGlobalData& machine);

}  // namespace zoquel
