// The bench-data catalogue (catalog.csv): one instance a line, the cells
// split at commas, the heading line skipped.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdio>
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
// none), and whether it belongs to the harder set (its notes start
// "harder set", a later addition listed after the type's other rows).
struct CatalogInstance {
  std::string name, file;
  double known = NAN, alt = NAN;
  bool harder = false;
};

// Which instances of a type a program walks: the original ones (the default
// of the programs that walk the whole MIP catalogue, so that a quick run
// stays quick), the harder set, or both.
enum class CatalogGroup { original, harder, all };

// "original", "harder" or "all" into *group; false for any other word.
inline bool parseCatalogGroup(const std::string& word, CatalogGroup* group) {
  if (word == "original") *group = CatalogGroup::original;
  else if (word == "harder") *group = CatalogGroup::harder;
  else if (word == "all") *group = CatalogGroup::all;
  else return false;
  return true;
}

// The arguments after the program's name without the --group=WORD ones,
// whose word goes into *group; false (with a message) for a word that names
// no group.
inline bool takeCatalogGroup(int argc, char** argv, CatalogGroup* group, std::vector<std::string>* rest) {
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a.rfind("--group=", 0) != 0) {
      rest->push_back(a);
    } else if (!parseCatalogGroup(a.substr(8), group)) {
      std::fprintf(stderr, "--group wants original, harder or all\n");
      return false;
    }
  }
  return true;
}

inline const char* catalogGroupName(CatalogGroup group) {
  return group == CatalogGroup::original ? "original" : group == CatalogGroup::harder ? "harder" : "all";
}

inline std::vector<CatalogInstance> catalogInstances(const std::string& dir, const std::string& type,
                                                     CatalogGroup group = CatalogGroup::all) {
  std::vector<CatalogInstance> out;
  forCatalogLines(dir, [&](const std::vector<std::string>& c) {
    if (c.size() < 11 || c[1] != type) return;
    CatalogInstance i;
    i.name = c[0];
    i.file = dir + "/" + c[2];
    if (!c[8].empty()) i.known = std::atof(c[8].c_str());
    if (!c[10].empty()) i.alt = std::atof(c[10].c_str());
    // The notes are the last cell, quoted when they hold a comma.
    if (c.size() > 12) {
      const std::string& notes = c[12];
      i.harder = notes.rfind("harder set", 0) == 0 || notes.rfind("\"harder set", 0) == 0;
    }
    if (group == CatalogGroup::original && i.harder) return;
    if (group == CatalogGroup::harder && !i.harder) return;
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
