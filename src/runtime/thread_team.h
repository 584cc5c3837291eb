// Whether a team of threads can be started before an OpenMP region asks for
// it: the OpenMP runtime ends the process when it cannot create a thread.
#pragma once

// Starts threads - 1 threads beside the caller (with the default stack, as
// the OpenMP runtime starts its own), all alive at once, then lets them end.
// True when every one started; 1 or fewer threads always can.
bool zqThreadTeamCanStart(long long threads);
