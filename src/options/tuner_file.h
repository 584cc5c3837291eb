// The tuner options file, which fills the tuner option table of a context
// without changing any of its options, and the option snapshot with which
// the reader (and the tuner) keep and restore the options.
#pragma once

#include "options/options.h"

struct ZQ_context;

// The option snapshot is a copy of the option record; string options are
// held by reference to the context's texts.
using ZqOptionSnapshot = ZqOptions;

void storeOptions(ZQ_context* zq, ZqOptionSnapshot* snapshot);
void copyOptions(ZQ_context* zq, const ZqOptionSnapshot* snapshot);

// 0 when name is not a tuning option, 1 when it is one whose values must be
// listed, 2 when it is one with a range: then *low and *high receive the
// range, otherwise both receive -1.
int isValidTunerOption(ZQ_context* zq, const char* name, int* low, int* high);

// ZQL_load_tuner_file after the context check, inside the guard of the
// running entry: the sticky error and solving checks, the reading and its
// messages. 0, -505, -515 or -521; out of memory unwinds with every option
// as it was before the call.
int zqLoadTunerFileChecked(ZQ_context* zq, const char* path);

// State of one reading of a tuner options file, used by the line reader.
struct ZqTunerReading {
  int hessopt_at_start;  // hessopt when the reading began
  int num_algorithms;    // values of an `algorithm` line held aside; -1 none seen
  double algorithms[5];
};

// Collects one line that the parser accepted in tuner mode (kind as the
// parser reported it) into the context's tuner option table.
void zqTunerCollectLine(ZQ_context* zq, ZqTunerReading* reading, int count, char** words, int kind);
// Appends the `algorithm` entry held aside, if any.
void zqTunerFinish(ZQ_context* zq, ZqTunerReading* reading);
