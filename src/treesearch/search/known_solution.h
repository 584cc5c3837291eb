// Debugging aids of the search: the debug log, and known solutions of the
// model, read from files named by the debug options (section "MIP", keys
// "SolutionPathMiplib" and "SolutionPathZoquel"), so that the cut checks of
// the search can tell whether a cut removes them.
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
// The debug aids of a search, at the construction of its state: with
// mip_debug 1 the debug log "zdbg_mip.log" in the working directory (a log
// that cannot be opened is reported and the search runs without it), then
// the known solutions the host's debug options name, read into
// machine.debug_solution (the second form replacing the first) and each
// reported. A solution file that cannot be opened raises as above.
void set_up_debug_aids(MachineGlobalData& machine);

}  // namespace zoquel
