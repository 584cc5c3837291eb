// Printing the options that differ from their defaults, one line per
// option, so that a log shows the settings it was produced with. All output
// goes through zql_printf; nothing changes.
#pragma once

#include "options/options.h"

struct ZQ_context;
struct ZqModelFacts;

// The general options of a context (printed when a solve starts).
void printOptions(ZQ_context* zq);
// The mixed-integer options of a context.
void printMinlpOptions(ZQ_context* zq);
// The options of one setting explored by the tuner, held in a snapshot; the
// context gives the role flags and the effective algorithm, the model facts
// (NULL for a context without a model record) the L2-norm constraints.
void printTunerOptions(ZQ_context* zq, const ZqOptions* snapshot, const ZqModelFacts* facts);
