// File-name helpers: the position of a file name's extension and the
// insertion of a suffix before it.
#pragma once

#include <cstdio>

struct ZQ_context;

// fopen(path, "r") for an input file: a path that opens but is no regular
// file's (a directory, whose reads fail) is closed again and gives null, as a
// file that cannot be opened does.
std::FILE* zqOpenInputFile(const char* path);

// Position of the extension's "." in path: scanning backwards from the end
// (position 0 is never examined), the last ".", "\" or "/" decides; a "."
// not preceded by a separator gives its position, anything else (no such
// character, a separator, a dot right after a separator) the length of path.
int getFileExtensionIndex(const char* path);

// *out becomes a new string (typed allocator): path with suffix inserted at
// the extension position (appended when there is no extension). The old
// string in *out is freed; path may be that old string.
void addSuffixToFilePath(ZQ_context* zq, const char* path, const char* suffix, char** out);
// The same with the suffix "_<number>".
void addIntSuffixToFilePath(ZQ_context* zq, const char* path, int number, char** out);
