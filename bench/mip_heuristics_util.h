// What the heuristics bench reads from a run and the figures it computes:
// the incumbent history of the statistics document (out_jsoninfo), the tag
// of a point in the search log, the primal gap against a known optimum, and
// the means of the summary.
#pragma once

#include <cjson/cJSON.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

namespace bench {

// One incumbent of the history: wall seconds of the search and objective.
struct HistoryPoint {
  double time = 0.0;
  double value = 0.0;
};

// The entries "Solution1", "Solution2", ... of the statistics document, in
// their number order; the final "Solution" entry and entries whose value is
// not a number (no incumbent) are left out. Text that does not parse gives
// no point.
inline std::vector<HistoryPoint> readSolutionHistory(const std::string& jsonText) {
  std::vector<std::pair<long, HistoryPoint>> numbered;
  cJSON* doc = cJSON_Parse(jsonText.c_str());
  if (!doc) return {};
  for (cJSON* e = doc->child; e; e = e->next) {
    const std::string key = e->string ? e->string : "";
    if (key.size() <= 8 || key.compare(0, 8, "Solution") != 0) continue;
    const std::string digits = key.substr(8);
    if (!std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c) != 0; })) continue;
    const cJSON* v = cJSON_GetObjectItemCaseSensitive(e, "Value");
    const cJSON* t = cJSON_GetObjectItemCaseSensitive(e, "Time");
    if (!cJSON_IsNumber(v) || !cJSON_IsNumber(t)) continue;
    numbered.push_back({std::atol(digits.c_str()), HistoryPoint{t->valuedouble, v->valuedouble}});
  }
  cJSON_Delete(doc);
  std::stable_sort(numbered.begin(), numbered.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<HistoryPoint> out;
  for (const auto& p : numbered) out.push_back(p.second);
  return out;
}

// A log line of the search that names the heuristic of a new incumbent:
// "  processed  open  incumbent TAG  bound  gap  [time]" (tree lines) or
// "  round  cuts  incumbent TAG  bound  gap  [time]" (root cut rounds).
struct TaggedLine {
  double value = 0.0;
  std::string tag;
};

namespace detail {

inline bool isInteger(const std::string& s) {
  if (s.empty()) return false;
  size_t i = s[0] == '-' ? 1 : 0;
  if (i == s.size()) return false;
  for (; i < s.size(); ++i)
    if (!std::isdigit(static_cast<unsigned char>(s[i]))) return false;
  return true;
}

inline bool isNumber(const std::string& s, double* v) {
  if (s.empty()) return false;
  char* end = nullptr;
  *v = std::strtod(s.c_str(), &end);
  return end == s.c_str() + s.size() && std::isfinite(*v);
}

// Heuristic tags are short words of capitals and digits, led by a capital.
inline bool isTag(const std::string& s) {
  if (s.empty() || s.size() > 4 || !std::isupper(static_cast<unsigned char>(s[0]))) return false;
  return std::all_of(s.begin(), s.end(), [](unsigned char c) { return std::isupper(c) || std::isdigit(c); });
}

}  // namespace detail

// Every tagged line of a log, in order.
inline std::vector<TaggedLine> taggedLogLines(const std::string& log) {
  std::vector<TaggedLine> out;
  std::istringstream in(log);
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::vector<std::string> w;
    std::string word;
    while (words >> word) w.push_back(word);
    double v = 0.0;
    if (w.size() < 4 || !detail::isInteger(w[0]) || !detail::isInteger(w[1]) || !detail::isNumber(w[2], &v) ||
        !detail::isTag(w[3]))
      continue;
    out.push_back({v, w[3]});
  }
  return out;
}

// The tag of the first log line that shows `value` (to the log's six
// significant digits), or "" when the log shows no line for it.
inline std::string tagOfPoint(const std::vector<TaggedLine>& lines, double value) {
  for (const TaggedLine& l : lines)
    if (std::fabs(l.value - value) <= 1e-5 * std::fabs(value) + 1e-9) return l.tag;
  return "";
}

// The heuristic lines of the search's final statistics, "NAME heuristic
// =  calls / successes / seconds", as "Name:calls/successes" joined by
// commas (the name's words joined), for the heuristics that were called; ""
// when the log has none.
inline std::string heuristicCounts(const std::string& log) {
  std::istringstream in(log);
  std::string line, out;
  while (std::getline(in, line)) {
    const size_t h = line.find(" heuristic ");
    const size_t eq = line.find('=');
    if (h == std::string::npos || eq == std::string::npos || eq < h) continue;
    long calls = 0, successes = 0;
    if (std::sscanf(line.c_str() + eq + 1, " %ld / %ld /", &calls, &successes) != 2 || calls == 0) continue;
    std::string name;
    for (char c : line.substr(0, h))
      if (!std::isspace(static_cast<unsigned char>(c))) name += c;
    if (name.empty()) continue;
    if (!out.empty()) out += ',';
    out += name + ':' + std::to_string(calls) + '/' + std::to_string(successes);
  }
  return out;
}

// |z - z*| / max(|z|, |z*|); 0 when both are 0; 1 without a point or with
// opposite signs.
inline double primalGap(bool found, double z, double zStar) {
  if (!found || std::isnan(z) || std::isnan(zStar)) return 1.0;
  if (z == 0.0 && zStar == 0.0) return 0.0;
  if ((z < 0.0 && zStar > 0.0) || (z > 0.0 && zStar < 0.0)) return 1.0;
  return std::min(1.0, std::fabs(z - zStar) / std::max(std::fabs(z), std::fabs(zStar)));
}

// The incumbent at `seconds`: the last history point not after it (the
// history only improves). False when there is none.
inline bool incumbentAt(const std::vector<HistoryPoint>& history, double seconds, double* value) {
  bool found = false;
  for (const HistoryPoint& p : history) {
    if (p.time > seconds) break;
    *value = p.value;
    found = true;
  }
  return found;
}

// exp(mean log(t + shift)) - shift.
inline double shiftedGeometricMean(const std::vector<double>& times, double shift) {
  if (times.empty()) return NAN;
  double sum = 0.0;
  for (double t : times) sum += std::log(std::max(t, 0.0) + shift);
  return std::exp(sum / double(times.size())) - shift;
}

inline double median(std::vector<double> v) {
  if (v.empty()) return NAN;
  std::sort(v.begin(), v.end());
  const size_t h = v.size() / 2;
  return v.size() % 2 ? v[h] : 0.5 * (v[h - 1] + v[h]);
}

inline double mean(const std::vector<double>& v) {
  if (v.empty()) return NAN;
  double s = 0.0;
  for (double x : v) s += x;
  return s / double(v.size());
}

}  // namespace bench
