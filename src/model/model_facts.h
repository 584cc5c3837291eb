// The model facts handed to the option dependency checks.
#pragma once

#include "options/option_checks.h"

struct ZQ_context;

// Fills *facts from the context's model record; false (facts untouched) for
// a context without one (older interface), whose checks then get NULL.
bool zqModelFacts(const ZQ_context* zq, ZqModelFacts* facts);
