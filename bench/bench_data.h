// The benchmark data set's folder, for every bench program: the folder given
// on the command line, else the one the ZOQUEL_BENCH_DATA environment
// variable names, else ../shared/bench-data beside the source tree.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

namespace bench {

// `given` when not empty, else the variable's folder, else the default one.
inline std::string dataFolder(const std::string& given = "") {
  if (!given.empty()) return given;
  const char* env = std::getenv("ZOQUEL_BENCH_DATA");
  return env && *env ? env : ZQ_SOURCE_DIR "/../shared/bench-data";
}

// Whether `dir` is there; when it is not, says so on stderr (once a folder).
inline bool dataFolderFound(const std::string& dir) {
  if (std::filesystem::is_directory(dir)) return true;
  static std::set<std::string> told;
  if (told.insert(dir).second)
    std::fprintf(stderr, "No benchmark data set at %s: give its folder or set ZOQUEL_BENCH_DATA.\n", dir.c_str());
  return false;
}

// A part of the data set (lp, qp, ...) under the default folder; a missing
// data set is reported, and the caller finds no files there.
inline std::string dataSubfolder(const char* sub) {
  const std::string dir = dataFolder();
  dataFolderFound(dir);
  return dir + "/" + sub;
}

}  // namespace bench
