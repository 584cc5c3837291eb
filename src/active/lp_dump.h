// The LP subproblem written as a fixed-column MPS file just before it goes
// to the LP driver (act_lpdumpmps 1), one file per solve:
// "LP_<iteration>_<LP of the iteration>_<solve of that LP>.mps" in outdir.
#pragma once

struct ZQ_context;

// Writes the LP held in the active-set block. A file that cannot be opened
// is reported through the log and the solve goes on.
void dumpMPS(ZQ_context* zq);
