#include <sstream>

#include "solve/multistart_fixture.h"

namespace ms_test {

std::vector<Row> rowsOf(const std::string& log) {
  std::vector<Row> rows;
  const size_t head = log.find("--------  --------");
  if (head == std::string::npos) return rows;
  std::istringstream in(log.substr(log.find('\n', head) + 1));
  std::string line;
  // Rows until the closing line; the messages of the host's routines may
  // stand between them.
  while (std::getline(in, line) && line.rfind("Multistart stopping", 0) != 0) {
    Row r{};
    char rest = 0;
    if (line.size() < 40 || line[0] != ' ') continue;
    if (std::sscanf(line.c_str(), "%d %d %d %lf%c", &r.solve, &r.thread, &r.status, &r.obj, &rest) < 4) continue;
    rows.push_back(r);
  }
  return rows;
}

}  // namespace ms_test
