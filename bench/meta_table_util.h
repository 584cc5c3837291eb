// Reading the messages of the meta-solvers: lines, and the rows of a
// progress table. Free of the test framework, so that the benchmark
// programs read the tables as the tests do.
#pragma once

#include <sstream>
#include <string>
#include <vector>

namespace meta_test {

inline std::vector<std::string> linesOf(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream s(text);
  for (std::string l; std::getline(s, l);) lines.push_back(l);
  return lines;
}

// The rows of a progress table: the lines after the rule that begins with
// `rule` up to the first line that does not begin with a solve number.
inline std::vector<std::string> tableRows(const std::string& text, const std::string& rule) {
  std::vector<std::string> rows;
  bool in = false;
  for (const std::string& l : linesOf(text)) {
    if (!in) {
      in = l.rfind(rule, 0) == 0;
      continue;
    }
    if (l.size() < 8 || l[7] < '0' || l[7] > '9') break;
    rows.push_back(l);
  }
  return rows;
}

}  // namespace meta_test
