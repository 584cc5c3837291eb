// The options file: the line reader shared with the tuner options file, and
// the writer.
#pragma once

#include <cstdio>

struct ZQ_context;
struct ZqTunerReading;

// Longest line piece read at once, terminating zero included; a longer
// physical line is read in pieces that count as lines of their own.
inline constexpr int kOptionLineSize = 1024;
// Words of a line; the last one runs to the end of the line as read.
inline constexpr int kOptionLineWords = 11;

// Splits a line in place into at most kOptionLineWords words separated by
// blanks, tabs, carriage returns and line feeds; a word that begins with '#'
// ends the line. Returns the number of words.
int zqSplitOptionLine(char* line, char** words);

// Reads an open options file to its end through the option-line parser in
// normal or tuner mode, holding the context mutex. In normal mode
// *tuner_requested tells whether the file named a tuner options file and
// the tuner is on after it; in tuner mode the accepted lines are collected
// through `reading`. 0 when every line was accepted, -1 when at least one
// was refused, -516 for a bad context.
int ZQL_load_param_filep(ZQ_context* zq, FILE* file, int mode, int* tuner_requested, ZqTunerReading* reading);

// Writes every option with its documentation to an open file. 0, or -516.
int ZQL_save_param_filep(ZQ_context* zq, FILE* file);
