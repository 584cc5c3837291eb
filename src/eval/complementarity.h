// Complementarity pairs of the host's problem: the interface entries that
// declare them (ZQL_set_compcons, ZQL_addcompcons in zoquel.h). A pair (a, b)
// states x_a >= 0, x_b >= 0 and x_a * x_b = 0; a variable belongs to one pair
// at most, and cc_partner in the context gives each variable's partner.
#pragma once

#include "zoquel.h"
