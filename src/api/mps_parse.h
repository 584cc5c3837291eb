// Text pieces of the MPS reader: reading a file line by line with the
// positions of the lines, splitting a line into blank-separated fields, and
// the hashed table from names to indices.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Longest field the reader accepts, and the line buffer (a longer line is
// split: its remainder is read as a line of its own).
inline constexpr int kMpsMaxField = 127;
inline constexpr int kMpsLineBuffer = 512;

// A line cut into fields. Up to kMaxKept fields are kept; count is the
// number of fields up to the end of the line (newline, carriage return or
// end of text). tooLong is set when any field is longer than kMpsMaxField.
struct MpsFields {
  static constexpr int kMaxKept = 5;
  int count = 0;
  bool tooLong = false;
  std::string field[kMaxKept];
  const char* get(int k) const { return k < count && k < kMaxKept ? field[k].c_str() : ""; }
};

// Number of blank-separated fields of a line.
int get_number_fields(const char* line);
// Splits line into fields.
void splitFields(const char* line, MpsFields* out);

// Kinds of lines.
inline bool mpsIsBlank(char c) { return c == ' ' || c == '\t'; }
// A comment or empty line: "*", "#", a line end or the end of the text in
// column 1.
inline bool mpsIsCommentOrEmpty(const char* line) {
  const char c = line[0];
  return c == '*' || c == '#' || c == '\n' || c == '\r' || c == '\0';
}
inline bool mpsIsDataLine(const char* line) { return mpsIsBlank(line[0]); }

// The line as text for a message: without its line end.
std::string mpsLineText(const char* line);

// Reads an open file line by line (up to kMpsLineBuffer - 1 characters per
// line) and tells the position where each line starts.
class MpsLineReader {
 public:
  explicit MpsLineReader(FILE* f) : f_(f) {}
  // Next line into line(); false at the end of the file.
  bool next();
  const char* line() const { return buf_; }
  // Where the current line started, and where the next one starts.
  long lineStart() const { return start_; }
  long nextStart() const { return std::ftell(f_); }
  void seek(long pos) { std::fseek(f_, pos, SEEK_SET); }

 private:
  FILE* f_;
  long start_ = 0;
  char buf_[kMpsLineBuffer] = {};
};

// Hashed table of names: each name keeps the index it was filed with. A name
// filed twice is found with its later index.
struct MpsNameTable {
  struct Entry {
    int64_t next;    // next entry of the bucket's chain, -1 at its end
    int64_t offset;  // of the name in `text`
    int index;
  };
  std::vector<int64_t> buckets;  // first entry of each chain, -1 when empty
  std::vector<Entry> entries;
  std::string text;              // the names, each followed by a zero byte
};

// A new table for `count` names: the first prime of the size table above
// max(count, 1024).
MpsNameTable create_hash_table(int64_t count);
// Files a copy of name with index.
void pushname(MpsNameTable* table, const char* name, int index);
// The index of name (compared byte for byte), or -1.
int gethashindex(const MpsNameTable& table, const char* name);
// Bucket of a name in a table of `size` buckets.
uint64_t mpsHashName(const char* name, uint64_t size);
