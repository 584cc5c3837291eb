// Includes point down the stack of rooms that src/README.md lays out: a file
// may include its own room, a lower room, or a leaf data header anywhere.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

// The rooms of a README's table, bottom first: rows "| `name/` | ... |".
std::vector<std::string> readRooms(const fs::path& readme) {
  std::ifstream in(readme);
  std::vector<std::string> rooms;
  const std::regex row(R"(^\|\s*`([a-z_]+)/`\s*\|)");
  std::string line;
  std::smatch m;
  while (std::getline(in, line))
    if (std::regex_search(line, m, row)) rooms.push_back(m[1]);
  return rooms;
}

struct Include {
  int line;
  std::string target;
};

// Every file of the tree with its quoted includes, by path relative to root.
std::map<std::string, std::vector<Include>> readTree(const fs::path& root) {
  std::map<std::string, std::vector<Include>> files;
  const std::regex inc(R"(^\s*#\s*include\s*"([^"]+)\")");
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    if (!e.is_regular_file()) continue;
    const std::string ext = e.path().extension().string();
    if (ext != ".h" && ext != ".cpp" && ext != ".c" && ext != ".def") continue;
    std::vector<Include>& incs = files[fs::relative(e.path(), root).generic_string()];
    std::ifstream in(e.path());
    std::string line;
    std::smatch m;
    for (int n = 1; std::getline(in, line); ++n)
      if (std::regex_search(line, m, inc)) incs.push_back({n, m[1]});
  }
  return files;
}

std::string roomOf(const std::string& path) { return path.substr(0, path.find('/')); }

// "file:line: includes target (room r above room s)" for each upward include.
std::vector<std::string> upwardIncludes(const fs::path& root, const std::vector<std::string>& rooms) {
  const auto files = readTree(root);
  auto rank = [&](const std::string& room) {
    return int(std::find(rooms.begin(), rooms.end(), room) - rooms.begin());
  };
  // A leaf data file includes only leaf data files of the project.
  std::map<std::string, int> leaf;  // 0 unknown, 1 yes, 2 no, 3 visiting
  auto isLeaf = [&](auto&& self, const std::string& f) -> bool {
    auto it = files.find(f);
    if (it == files.end()) return false;
    int& s = leaf[f];
    if (s == 1 || s == 2) return s == 1;
    if (s == 3) return false;  // a cycle is no leaf
    s = 3;
    bool ok = true;
    for (const Include& i : it->second)
      if (files.count(i.target) && !self(self, i.target)) ok = false;
    leaf[f] = ok ? 1 : 2;
    return ok;
  };
  std::vector<std::string> bad;
  for (const auto& [file, incs] : files) {
    const int own = rank(roomOf(file));
    for (const Include& i : incs) {
      if (!files.count(i.target)) continue;  // system or public header
      const int target = rank(roomOf(i.target));
      if (target > own && !isLeaf(isLeaf, i.target))
        bad.push_back(file + ":" + std::to_string(i.line) + ": includes " + i.target + " (room " +
                      roomOf(i.target) + " above room " + roomOf(file) + ")");
    }
  }
  return bad;
}

std::string joined(const std::vector<std::string>& v) {
  std::string s;
  for (const std::string& x : v) s += x + "\n";
  return s;
}

const fs::path kSource = ZQ_SOURCE_DIR;

TEST(IncludeDirection, EveryIncludeOfTheLibraryPointsDown) {
  const std::vector<std::string> rooms = readRooms(kSource / "src" / "README.md");
  ASSERT_GE(rooms.size(), 14u);
  EXPECT_EQ(rooms.front(), "core");
  EXPECT_EQ(rooms.back(), "api");
  const std::vector<std::string> bad = upwardIncludes(kSource / "src", rooms);
  EXPECT_TRUE(bad.empty()) << joined(bad);
}

TEST(IncludeDirection, TheMapNamesEveryRoomOfTheTree) {
  const std::vector<std::string> rooms = readRooms(kSource / "src" / "README.md");
  const std::set<std::string> mapped(rooms.begin(), rooms.end());
  EXPECT_EQ(mapped.size(), rooms.size()) << "a room is listed twice";
  for (const auto& e : fs::directory_iterator(kSource / "src")) {
    if (e.is_directory()) {
      EXPECT_TRUE(mapped.count(e.path().filename().string())) << e.path();
    }
  }
  // Every source file sits in a room.
  for (const auto& e : fs::directory_iterator(kSource / "src")) {
    if (e.is_regular_file()) {
      EXPECT_EQ(e.path().filename(), "README.md") << e.path();
    }
  }
}

// The checker itself, on a small tree with two upward includes and a leaf
// data header included from below.
TEST(IncludeDirection, CheckerNamesEachUpwardIncludeByFileAndLine) {
  const fs::path tree = kSource / "tests" / "fixtures" / "include_rooms";
  const std::vector<std::string> rooms = readRooms(tree / "README.md");
  ASSERT_EQ(rooms, (std::vector<std::string>{"core", "runtime", "api"}));
  const std::vector<std::string> bad = upwardIncludes(tree, rooms);
  EXPECT_EQ(bad, (std::vector<std::string>{
                     "core/low.h:2: includes api/top.h (room api above room core)",
                     "runtime/middle.cpp:4: includes api/top.h (room api above room runtime)",
                 }));
}

}  // namespace
