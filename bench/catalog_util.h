// The bench-data catalogue (catalog.csv): one instance a line, the cells
// split at commas, the heading line skipped.
#pragma once

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

inline std::vector<std::string> splitCsv(const std::string& line) {
  std::vector<std::string> out;
  std::string cell;
  std::stringstream s(line);
  while (std::getline(s, cell, ',')) out.push_back(cell);
  return out;
}

// Calls fn(cells) for every instance line of dir/catalog.csv.
template <class Fn>
void forCatalogLines(const std::string& dir, Fn&& fn) {
  std::ifstream in(dir + "/catalog.csv");
  std::string line;
  std::getline(in, line);
  while (std::getline(in, line)) fn(splitCsv(line));
}

}  // namespace bench
