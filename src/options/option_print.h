// Printing the options that differ from their defaults, one line per
// option, so that a log shows the settings it was produced with. All output
// goes through zql_printf; nothing changes.
#pragma once

#include "options/options.h"

struct ZQ_context;

// The general options of a context (printed when a solve starts).
void printOptions(ZQ_context* zq);
// The mixed-integer options of a context.
void printMinlpOptions(ZQ_context* zq);
// The options of one setting explored by the tuner, held in a snapshot; the
// context gives the role flags, the model and the effective algorithm.
void printTunerOptions(ZQ_context* zq, const ZqOptions* snapshot);
