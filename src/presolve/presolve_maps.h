// What the solve driver calls of the presolve: the analysis before a solve,
// the maps between the host's problem and the presolved one around every
// algorithm pass, the postsolve, the repairs of eliminated variables and the
// tightened variable bounds.
#pragma once

#include "presolve/analyze.h"
#include "presolve/maps.h"
#include "presolve/postsolve.h"
#include "presolve/replay.h"
#include "presolve/singleton_vars.h"
#include "presolve/tight_bounds.h"
