// The bench-data catalogue (catalog.csv): one instance a line, the cells
// split at commas, the heading line skipped.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdlib>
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

// One instance of a type (LP, QP, ...): its file under dir, the published
// optimum and the alternative value the catalogue also accepts (NAN when
// none).
struct CatalogInstance {
  std::string name, file;
  double known = NAN, alt = NAN;
};

inline std::vector<CatalogInstance> catalogInstances(const std::string& dir, const std::string& type) {
  std::vector<CatalogInstance> out;
  forCatalogLines(dir, [&](const std::vector<std::string>& c) {
    if (c.size() < 11 || c[1] != type) return;
    CatalogInstance i;
    i.name = c[0];
    i.file = dir + "/" + c[2];
    if (!c[8].empty()) i.known = std::atof(c[8].c_str());
    if (!c[10].empty()) i.alt = std::atof(c[10].c_str());
    out.push_back(i);
  });
  return out;
}

// |v - ref| / max(1, |ref|) against the nearer of the published and the
// alternative value.
inline double relErrToKnown(double v, const CatalogInstance& i) {
  double e = NAN;
  for (double k : {i.known, i.alt}) {
    if (std::isnan(k)) continue;
    const double r = std::fabs(v - k) / std::max(1.0, std::fabs(k));
    e = std::isnan(e) ? r : std::min(e, r);
  }
  return e;
}

}  // namespace bench
