// Text pieces of the MPS reader.
#include "api/mps_parse.h"

#include <cstring>

namespace {

// Sizes of the name tables.
constexpr int64_t kHashPrimes[] = {
    29,      229,     883,     1671,    2791,    4801,    8629,    10007,   15289,   25303,   34843,   65269,
    99709,   129403,  147673,  166669,  201403,  222163,  242729,  261431,  303491,  320237,  402761,  501131,
    602309,  701507,  800999,  900551,  1000619, 1100837, 1200359, 1300021, 1400017, 1500007, 1750009, 2000003,
    2500009, 3000017, 4000037, 5000011, 6000011, 7000003, 8000009, 9000011, 9999991};
// Counted from the array, so sizes can be added freely as long as they stay in ascending order,
// which create_hash_table relies on.
constexpr int kNumPrimes = sizeof kHashPrimes / sizeof kHashPrimes[0];

bool endOfLine(char c) { return c == '\0' || c == '\n' || c == '\r'; }

}  // namespace

int get_number_fields(const char* line) {
  int count = 0;
  const char* p = line;
  while (!endOfLine(*p)) {
    while (mpsIsBlank(*p)) ++p;
    if (endOfLine(*p)) break;
    ++count;
    while (!endOfLine(*p) && !mpsIsBlank(*p)) ++p;
  }
  return count;
}

// Counting goes on past the kept fields: a line of 7 fields gives count 7 with the first 5 stored.
// Entries of `field` beyond the count keep their text from an earlier line, so get(), which checks
// the count, is the way to read a field that may be absent.
void splitFields(const char* line, MpsFields* out) {
  out->count = 0;
  out->tooLong = false;
  const char* p = line;
  while (!endOfLine(*p)) {
    while (mpsIsBlank(*p)) ++p;
    if (endOfLine(*p)) break;
    const char* begin = p;
    while (!endOfLine(*p) && !mpsIsBlank(*p)) ++p;
    const size_t len = size_t(p - begin);
    if (len > size_t(kMpsMaxField)) out->tooLong = true;
    if (out->count < MpsFields::kMaxKept) out->field[out->count].assign(begin, len);
    ++out->count;
  }
}

std::string mpsLineText(const char* line) {
  size_t len = 0;
  while (!endOfLine(line[len])) ++len;
  return std::string(line, len);
}

bool MpsLineReader::next() {
  // Taken before the read, because afterwards the file position is already that of the next line.
  start_ = std::ftell(f_);
  if (!std::fgets(buf_, sizeof buf_, f_)) {
    buf_[0] = '\0';
    return false;
  }
  return true;
}

// Multiply-by-33 hash with wrapping unsigned arithmetic. The signed char cast gives bytes above
// 127 the same value on every platform. "A" in 1671 buckets: 5381 * 33 + 65 = 177638, bucket 512.
// `size` must not be 0.
uint64_t mpsHashName(const char* name, uint64_t size) {
  uint64_t h = 5381;
  for (const char* p = name; *p; ++p) h = h * 33 + uint64_t(int64_t(static_cast<signed char>(*p)));
  return h % size;
}

// A count of 5 is raised to 1024 and gets 1671 buckets; 2000 gets 2791. Counts beyond the list get
// the last size, and chains simply grow longer.
MpsNameTable create_hash_table(int64_t count) {
  const int64_t want = count > 1024 ? count : 1024;
  int64_t size = kHashPrimes[kNumPrimes - 1];
  for (int k = 0; k < kNumPrimes - 1; ++k) {
    if (kHashPrimes[k] > want) {
      size = kHashPrimes[k];
      break;
    }
  }
  MpsNameTable table;
  table.buckets.assign(size_t(size), -1);
  return table;
}

void pushname(MpsNameTable* table, const char* name, int index) {
  const uint64_t b = mpsHashName(name, table->buckets.size());
  const int64_t offset = int64_t(table->text.size());
  table->text.append(name, std::strlen(name) + 1);
  // The new entry goes to the head of its chain, so a later duplicate is found first. Names are
  // kept as offsets because `text` may move as it grows.
  table->entries.push_back({table->buckets[b], offset, index});
  table->buckets[b] = int64_t(table->entries.size()) - 1;
}

int gethashindex(const MpsNameTable& table, const char* name) {
  // A table that was never created has no buckets, and the hash would divide by zero.
  if (table.buckets.empty()) return -1;
  const uint64_t b = mpsHashName(name, table.buckets.size());
  for (int64_t e = table.buckets[b]; e >= 0; e = table.entries[size_t(e)].next) {
    const MpsNameTable::Entry& entry = table.entries[size_t(e)];
    if (std::strcmp(table.text.c_str() + entry.offset, name) == 0) return entry.index;
  }
  return -1;
}
